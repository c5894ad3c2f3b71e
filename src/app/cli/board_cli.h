#pragma once

// The board command line: the record one command line parses into, and its
// parser. The parser never throws and never prints; a refusal is a value in
// the record (`ok`, `code`, `message`).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/product_settings.h"
#include "core/board.h"

namespace router::app {

struct BoardCliOptions {
  uint32_t command = 0;  // 0: the words are no board command
  std::filesystem::path input;
  std::filesystem::path output;
  int64_t trace_width = 250000;
  int64_t clearance = 250000;
  int64_t via_diameter = 800000;
  int64_t via_drill = 400000;
  int64_t grid_step = 500000;  // 0: chosen by the router
  bool relax = false;
  bool place_at_dead_end = false;
  std::filesystem::path placement_changes;
  std::filesystem::path play;
  std::filesystem::path record_out;
  std::optional<uint64_t> sample_placement;
  std::optional<int64_t> rounds;
  std::optional<int64_t> candidates;
  bool here = false;
  std::filesystem::path hotspots;
  std::filesystem::path density_map;
  int64_t density_cell = 0;
  int32_t max_expansions = 250000;
  uint64_t access_rings = 4;
  int32_t passes = 1;
  int32_t attempt_workers = 0;  // 0: as many as the machine has
  int32_t net_workers = 0;      // 0: the machine's own count
  int64_t search_box_margin = 0;  // 0: unbounded
  std::string broad_phase = "off";
  bool hand_over_residue = false;
  ProductSettings settings;
  bool explain_unrouted = false;
  bool explain_capacity = false;
  uint64_t sketch_variants = 0;
  uint64_t sketch_variants_top = 10;
  bool relaxed_connectivity = false;
  std::optional<int32_t> relaxed_net;
  std::optional<int32_t> topological_net;
  std::vector<int32_t> relocate_net;
  bool trace_width_given = false;
  bool clearance_given = false;
  bool via_diameter_given = false;
  bool via_drill_given = false;
  bool use_board_rules = true;
  bool progress = false;
  bool verbose_diagnostics = false;
  std::vector<std::string> poured;
  bool poured_from_zones = true;
  std::vector<std::string> no_route_layer;
  int32_t angle_policy = 0;  // 0 orthogonal, 1 octilinear, 2 any angle
  bool pattern_routing = false;
  bool diagonal_search = true;
  uint64_t fine_grid_retries = 2;
  int64_t fine_grid_retry_expansions = 0;
  int32_t negotiation_cache_percent = 90;
  int32_t negotiation_members = 1;
  std::vector<int64_t> variant_via_costs;
  bool variants = false;
  bool route_global_only = false;
  bool global_graph_target_only = false;
  bool global_graph_cascade = false;
  std::vector<int32_t> global_graph_cascade_order;
  std::filesystem::path global_graph_checkpoint_dir;
  std::string recipes;  // "all" or names separated by commas; empty: no race
  uint64_t recipe_workers = 3;
  std::string fab;
  bool fewest_vias_first = false;
  bool minimise_vias = false;
  bool vias_on_pads = false;
  int32_t via_in_pad = 0;  // 0 none, 1 filled-capped
  // grid, exposed, leaded, chips
  std::array<bool, 4> via_in_pad_families = {true, true, false, false};
  int64_t via_fill_drill_min = 0;
  int64_t via_fill_drill_max = 0;
  bool fanout_bga = false;
  bool escape_bga = false;
  bool breakout_first = false;
  bool bga_dogbone = false;
  bool fanout_fine_pitch = false;
  bool sketch_first = false;
  bool sketch_last = false;
  bool negotiate_first = false;
  bool legality_cache = true;
  bool join_package_pins = false;
  bool ignore_net_classes = false;
  bool ignore_custom_rules = false;
  bool smd_neck_either_end = true;
  bool reserve_last_exits = false;
  std::optional<int64_t> via_cost;
  std::optional<int64_t> history_cost;
  std::optional<int64_t> escape_via_cost;
  bool join_net_copper = false;
  std::optional<bool> obstacle_model;  // true: exact shapes
  bool commit_with_violations = false;
  uint64_t budget_retry = 1;
  bool mitigate = false;
  bool cross_surface_pads = false;
  bool gap_capacity_per_layer = false;
  int64_t topological_crossing_cost = 50000000;
  bool diagnose_coupled_realisation = false;
  bool diagnose_layer_feedback = false;
  bool diagnose_via_relaxation = false;
  bool shove = true;
  bool shove_moves_vias = true;
  bool roar = true;
  bool relaxation_report = false;
  bool sketch_router = false;
  std::optional<int64_t> sketch_repair_rounds;
  bool sketch_fine_pitch_first = false;
  bool sketch_keep_exits = false;
  std::optional<int64_t> sketch_reroute;  // steps
  std::optional<bool> sketch_negotiate;
  std::optional<bool> sketch_order_by_room;
  std::optional<bool> fanout_only_where_needed;
  std::optional<bool> relay_worst_nets;
  std::string move_order = "today";
  std::optional<int64_t> sketch_rip_up_wires;
  std::optional<int64_t> sketch_rip_up_depth;
  std::optional<int64_t> sketch_repair_avoid;  // micrometres
  std::optional<int64_t> sketch_order_seed;
  bool via_supply = false;
  uint32_t via_supply_step = 50;
  uint32_t via_supply_band = 2;
  bool rip_up_only = false;
  bool rip_up_completion = false;
  bool mutable_source_copper = false;
  bool rip_up_local_runs = false;
  std::optional<int64_t> rip_up_whole_net_limit;
  bool rip_up_cut_runs = false;
  bool rip_up_clear_terminals = false;
  bool rip_up_path_cut = false;
  bool rip_up_joint = false;
  int32_t rip_up_target_net = 0;  // 0: none
  std::vector<int32_t> rip_up_victim_nets;
  int64_t rip_up_blocker_rank = 1;
  int64_t rip_up_victim_count = 1;
  int64_t rip_up_queue_depth = 1;
  int64_t rip_up_queue_branching = 1;
  int64_t rip_up_queue_capacity = 1;
  int64_t rip_up_workers = 0;
  int64_t rip_up_budget = 0;
  int64_t rip_up_deepening = 0;
  bool rip_up_history = true;
  bool spread_layer_change_vias = false;
  bool spread_vias_across_portals = false;
  bool widen_via_hops = false;
  uint64_t topological_iterations = 12;
  std::filesystem::path source;  // the unrouted board
  bool blame = false;
  std::vector<std::filesystem::path> rules;
  std::optional<Bounds> region;
  std::filesystem::path compare;
  bool curvature_comb = false;
  std::string style = "clothoid,fillet";
  bool tidy = true;
  bool merge = true;
  bool taut = true;
  bool wrap = true;
  bool features = true;
  bool output_mode = false;  // true: segments, false: arcs
  int64_t chord_error = 2000;
  int64_t hole_clearance = 0;
  int64_t edge_clearance = 0;
  std::filesystem::path session;
  std::string stage = "manual";
  std::optional<int64_t> parent;
  std::string note;
  std::string state = "best";
  std::string resume;
  std::filesystem::path profile;
  std::filesystem::path report_html;
  bool fanout_poured = false;
  std::filesystem::path cluster_dir;
  std::string cluster_server;  // HOST:PORT
  bool whole_board_validation = false;
  bool check_scoped_validation = false;
  uint64_t cluster_idle = 30;  // seconds
  std::vector<std::string> words;
  uint64_t beam_variants = 4;
  uint64_t beam_width = 2;
  int64_t fit_tolerance = 1000;
  std::filesystem::path finish_report;
  bool final_45_pass = true;
  bool allow_incomplete = false;
  bool shorten_only = false;
  bool allow_acute_corners = false;
  bool via_frontier = false;
  std::filesystem::path frontier_output;
  std::filesystem::path optimise_report;
  // 0 ascending-id, 1 descending-id, 2 most-terminals-first,
  // 3 fewest-terminals-first, 4 bounding-box-rules, 5 shortest-first,
  // 6 seeded-shuffle
  int32_t net_order = 2;
  uint32_t tree_gamma = 0;
  uint64_t seed = 0;
  int32_t curves = 0;  // 0 off, 1 prefer, 2 require
  int32_t curve_strategy = 0;
  int64_t curve_radius = 500000;
  int64_t curve_min_radius = 100000;
  std::array<int64_t, 4> curve_tuning = {20000, 10000, 1000, 4096};
  std::filesystem::path trace;  // empty: no trace
  int32_t trace_level = 3;
  uint64_t trace_max_events = 1000000;  // 0: no bound
  uint64_t trace_max_bytes = 0;         // 0: no bound
  bool trace_required = false;
  std::vector<std::string> trace_options;  // every trace option word given, in order
  bool ok = true;
  std::string code;
  std::string message;
};

// A fresh record with the product settings applied, before any word: lengths
// in millimetres become nanometres (halves away from zero), and a few
// settings are held to their members' ranges.
BoardCliOptions OptionsFromDefaults(const ProductSettings& settings);

// The words of one board command line, command word first, over the product
// settings of `defaults` (settings.txt form; empty: the built-in settings).
BoardCliOptions ParseBoardCommand(std::span<const std::string_view> words, std::string_view defaults);

// True when some word of the command line, values included, equals `word`.
bool Typed(const BoardCliOptions& options, std::string_view word);

}  // namespace router::app
