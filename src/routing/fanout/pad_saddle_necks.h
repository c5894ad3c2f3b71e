#pragma once

// Saddle necks: short, already validated pieces of copper that leave one of a
// net's surface pads at the neck-down width, thread between two neighbouring
// pads of other nets (a saddle point) or run to a via of the net, and end in
// one grid step at the net's full width. The component rejoin starts maze
// queries from their ends when it joins a net's copper under the neck-down
// rule.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct PadSaddleNeckResult {
  std::vector<RoutePreview> candidates;  // in the order accepted; segments only
  uint64_t pairs = 0;                    // foreign-pad pairs examined
  uint64_t points = 0;                   // saddle points generated plus vias considered
  uint64_t point_checks = 0;             // own point checks plus the path searches'
  uint64_t targets = 0;
  uint64_t directions = 0;  // exit directions tried
  uint64_t queries = 0;     // path searches run
  uint64_t edge_checks = 0;
  uint64_t settled_states = 0;
  uint64_t refused = 0;  // candidates refused by validation
  uint64_t truncated_searches = 0;
  bool bound_reached = false;  // a limit was 0 or was reached
  bool cancelled = false;
  std::map<std::string, uint64_t> refusal_codes;  // per validation code that refused a candidate

  friend bool operator==(const PadSaddleNeckResult&, const PadSaddleNeckResult&) = default;
};

// Neck candidates of `net` from its surface pads (only those listed in
// `terminals` when it is not empty), under the six limits of `bounds`; a
// negative limit never binds. The board is not changed. Runs on the caller's
// thread and only polls `control`.
PadSaddleNeckResult GeneratePadSaddleNecks(const Board& board, const RoutingConfig& config, int32_t net,
                                           const PadSaddleNeckBounds& bounds, const RoutingControl* control,
                                           std::span<const MazeTerminalRef> terminals);

}  // namespace router::routing
