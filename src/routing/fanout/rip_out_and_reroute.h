#pragma once

// Rip-out and reroute: sweep by sweep, at every pad, the runs of straight
// track that end at the pad or pass close to it are ripped out and laid
// again as the shortest free-space path between their two ends; the new
// copper stays only when the board's copper evaluation rates it better.
// Vias and arcs never move.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct RoarOptions {
  uint64_t max_sweeps = 0;  // 0 runs none
  // A run whose track passes within this distance of a pad is ripped at that
  // pad; 0: four times the configuration's trace width plus clearance.
  int64_t radius_nm = 0;
  uint64_t max_runs = 0;  // a pad with more candidate runs is passed over
  RoutingControl* control = nullptr;
};

struct RoarResult {
  uint64_t pads_visited = 0;
  uint64_t attempted = 0;  // pads at which runs were ripped out
  uint64_t kept = 0;
  uint64_t sweeps = 0;  // sweeps begun
  uint64_t reroutes_failed = 0;  // runs for which no free-space path was found
  uint64_t length_before_nm = 0;  // straight tracks at the start
  // As `length_before_nm` until a change is kept; then the copper length of
  // the last kept evaluation (arcs counted by their chords).
  uint64_t length_after_nm = 0;
  std::vector<std::string> issues;  // "ROAR_NO_COPPER" or "ROAR_NEEDS_ANY_ANGLE"

  friend bool operator==(const RoarResult&, const RoarResult&) = default;
};

// Edits `board` in place; on return it holds the kept copper and its derived
// data are current. Runs on the caller's thread; a pause holds it between
// pads, a cancel ends it keeping what was kept.
RoarResult RipOutAndReroute(Board& board, const RoutingConfig& config, const RoarOptions& options);

}  // namespace router::routing
