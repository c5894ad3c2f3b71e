#pragma once

// The sketch router's options. The router itself lives beside this record;
// the policy records read and write the fields that carry a rule parameter
// of the same name.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"

namespace router::routing {

struct SketchRouterOptions {
  // How a pad of a connection not laid yet keeps its way out.
  enum class ExitReservation : uint8_t {
    off = 0,
    observe = 1,
    soft = 2,
    hard = 3,
  };

  uint64_t maximum_expansions = 200000;
  uint64_t via_sites_tried = 24;
  uint64_t via_sites_kept = 4;
  uint64_t funnel_rounds = 256;
  int64_t margin = 5000;
  int64_t neck_reach = 1500000;
  bool vias = true;
  bool rip_up = true;
  uint64_t rip_up_wires = 4;
  bool reserve_exits = true;
  bool strict_terminals = true;
  uint64_t repair_rounds = 3;
  uint64_t order_seed = 0;
  bool order_by_room = false;
  bool fanout_only_where_needed = false;
  const Board* room_board = nullptr;  // not owned; null: the session's own board
  bool exclusive_exits = true;
  bool seal_pads = true;
  bool wall_cuts = true;
  bool fine_pitch_first = false;
  bool release_exits = true;
  bool exits_give_way = false;
  ExitReservation exit_reservation = ExitReservation::soft;
  uint64_t exit_reservation_exits = 1;
  bool exit_reservation_fine_pitch = false;
  uint64_t exit_reservation_retries = 3;
  uint64_t exit_reservation_expansions = 20000;
  int64_t wall_feet = 1000000;
  int64_t fanout_step = 50000;
  int64_t plane_lane = 1000000;
  bool bundle_nets = true;
  uint64_t via_retries = 0;
  bool replan = true;
  uint64_t replan_tries = 4;
  uint64_t island_tries = 4;
  uint64_t reroute = 0;
  uint64_t reroute_victims = 6;
  uint64_t reroute_hold = 12;
  bool negotiate = false;
  uint64_t negotiate_rounds = 8;
  uint64_t present_cost_permille = 10000;
  uint64_t history_cost_permille = 40000;
  bool negotiate_all = false;
  bool present_grows = false;
  bool keep_overfull = false;
  bool rip_up_vias = false;
  uint64_t rip_up_depth = 0;
  int64_t repair_avoid = 0;
  // (pad centre, end of that pad's fine-pitch fanout), one pair per fanned-out pad.
  std::vector<std::pair<Point, Point>> fanout_ends;
};

// "observe", "soft", "hard"; "off" for 0 and any other value.
std::string_view ExitReservationName(SketchRouterOptions::ExitReservation reservation);
// Exactly one of the four names, whole text and case; nothing otherwise.
std::optional<SketchRouterOptions::ExitReservation> ParseExitReservation(std::string_view text);

}  // namespace router::routing
