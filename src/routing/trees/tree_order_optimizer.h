#pragma once

// The whole board routed once under each of four fixed net orders, every
// result kept, and the best one selected.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/trees/net_tree_router.h"

namespace router::routing {

// One whole-board tree route and the net order it used.
struct TreeOrderCandidate {
  TreeNetOrder net_order = TreeNetOrder::AscendingId;
  MazeTreeRouteResult result;
};

struct OptimizedTreeRouteResult {
  std::vector<TreeOrderCandidate> candidates;  // in the order the runs were made
  uint64_t selected = 0;                       // index into candidates
  int64_t runtime = 0;                         // steady-clock nanoseconds of the whole call

  // The candidate at `selected`; std::out_of_range when there is none.
  const TreeOrderCandidate& Selected() const { return candidates.at(selected); }
};

// Routes the board with ascending id, descending id, most terminals first
// and fewest terminals first, in that order, each with the configuration as
// given and no 45-degree cleanup, and selects the best by completeness,
// routed nets, routed connections, validation findings, vias, length,
// segments and expansions; on equal keys the earlier run stays selected.
// Runs to its end: it takes no run control and publishes nothing.
OptimizedTreeRouteResult OptimizeTreeNetOrder(const Board& board, const RoutingConfig& config);

}  // namespace router::routing
