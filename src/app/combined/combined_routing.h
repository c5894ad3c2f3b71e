#pragma once

// Routed copper enters a board only here: routers return a RoutePreview and
// the caller applies what it keeps to its own copy of the board.

#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "core/board.h"
#include "routing/fanout/plane_fanout.h"
#include "routing/model/routing_model.h"

namespace router::app {

// Appends the route's segments, arcs and vias to the board, in that order and
// in the route's order, with empty net names. Every via goes through every
// stack-up layer. No de-duplication, no merging; a layer the stack-up lacks
// gives an empty layer name. Derived data is not rebuilt: callers that read
// airwires or joins afterwards call Board::RebuildDerivedData.
void ApplyRouteToBoard(Board& board, const routing::RoutePreview& route, const routing::RoutingStackup& stackup);

// Replaces the board's poured-net list and rebuilds its derived data: a net
// on the list counts as joined by its pour and gets no airwires.
void MarkPouredNets(Board& board, const std::vector<std::string>& poured_nets);

// Runs the plane fanout for the poured nets, applies its copper to the board
// and rebuilds the derived data; returns the whole result for the report.
// The stage runner calls it only when the options name a poured net.
routing::PlaneFanoutResult FanOutPouredPads(Board& board, const routing::RoutingConfig& config,
                                            const std::vector<std::string>& poured_nets);

// The staged pipeline's public entry: a cancel before any work gives the
// input board with "Stopped before preparation."; otherwise the stages, then
// the closing sketch pass, the pour-island joins, the global-graph repair and
// a trace checkpoint of the copper the run added. The input board and the
// options are never changed.
CombinedRoutingResult RouteBoardCombined(const Board& board, const CombinedRoutingOptions& options);

}  // namespace router::app
