#pragma once

// Joining the groups of a poured net's pads that its fill does not reach:
// a sketch-router wire from each such group to the net's main group, kept
// only when the pour model then misses fewer connections.

#include <cstdint>
#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/sketch/sketch_router.h"

namespace router::app {

struct PourIslandJoins {
  routing::RoutePreview copper;  // every kept join's copper, in the order kept
  uint64_t islands = 0;          // groups tried: every group after a poured net's first
  uint64_t joined = 0;           // groups whose join was kept
  uint64_t missing_before = 0;   // pour connections missing before any join
  uint64_t missing_after = 0;    // and after the kept joins; never above missing_before

  // "The sketch router joined J of I group(s) of pads ..."
  std::string Said() const;
};

// The joins on a board that already holds the copper to build on; the board
// receives every kept join.
PourIslandJoins JoinPourIslandsOn(Board& board, const routing::RoutingConfig& config,
                                  const std::vector<std::string>& poured_nets,
                                  const routing::SketchRouterOptions& sketch, routing::RoutingControl* control);

// The same after a route, on a private copy of the board with the
// configuration's poured nets.
PourIslandJoins JoinPourIslandsAfter(const Board& board, const routing::RoutingConfig& config,
                                     const routing::RoutePreview& route, const routing::SketchRouterOptions& sketch);

// The combined pipeline's pour repair: keeps the joins only when they add no
// hard finding; records the timing "pour_repair" whenever it ran.
void JoinPourIslands(CombinedRoutingResult& result, const CombinedRoutingOptions& options);

}  // namespace router::app
