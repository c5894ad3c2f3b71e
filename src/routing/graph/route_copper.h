#pragma once

// Route copper put on a board: every segment, arc and via of a route becomes
// the board's own track, track arc or via after its existing copper, and the
// derived data is rebuilt so that joins and open connections see it. The
// four forms serve different callers and differ only where noted.

#include <vector>

#include "core/board.h"
#include "routing/graph/via_minimisation.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// A copy of the board with the route appended. A via's layers are made one
// index at a time with `MakeRoutingLayer` (which throws from 64 on).
Board BoardWithRoute(const Board& board, const RoutingConfig& config, const RoutePreview& route);

// A copy of the board with every run's segments as tracks on the run's own
// layer and every via on all stack-up layers. Runs hold no arcs.
Board BoardWithCopper(const Board& board, const RoutingConfig& config, const std::vector<Run>& runs,
                      const std::vector<RouteVia>& vias);

// Appends the route to the board in place and a copy of it to `collected`.
void Append(Board& board, RoutePreview& collected, const RoutePreview& route, const RoutingStackup& stackup);

// The board, taken by value, with the route appended.
Board WithCopper(Board board, const RoutePreview& route, const RoutingStackup& stackup);

}  // namespace router::routing
