#pragma once

// Small boards and routes for the final smoothing's tests: nets that each
// join two through-hole pads with a staircase the lines pass can straighten.

#include <cstdint>
#include <set>
#include <string>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/validation/routing_scope.h"

namespace router::routing::smoothing_testing {

constexpr int64_t kMm = 1000000;

// Nets 1..`nets`, net k with a pad at (0, 5k mm) and one at (2 mm, 5k + 2 mm),
// inside a wide outline.
Board StaircaseBoard(int32_t nets);

// A round through-hole pad of the net in a footprint of its own; the caller
// rebuilds the board's derived data.
void AddThroughPad(Board& board, Point at, int32_t net, const std::string& reference);

// Net `net`'s staircase of four 1 mm steps between its two pads.
std::vector<RouteSegment> Staircase(int32_t net);
// The straight 45-degree track between the same pads.
RouteSegment Diagonal(int32_t net);

// Every net's staircase, in net order.
RoutePreview StaircaseRoute(int32_t nets);

RoutingConfig OctilinearConfig();
RoutingScope ScopeOf(int32_t nets);

// Framed passes that change nothing, standing in for bodies not yet built.
cleanup_detail::ShorteningPasses PassesThatChangeNothing();
// The built passes, with the ones not built yet changing nothing.
cleanup_detail::ShorteningPasses BuiltPassesElseNothing();

// What one pass body needs, owned in one place, for calling a body alone.
struct PassHarness {
  Board board;
  RoutingScope scope;
  RoutingConfig config;
  RoutePreview route;
  FinalSmoothingResult result;
  std::set<int32_t> changed;
  RoutingControl* control = nullptr;

  cleanup_detail::ShorteningPassInputs Inputs() { return {board, scope, config, route, result, changed, control}; }
};

// An empty board for nets 1..`nets` inside a 30 mm square outline from
// (-10 mm, -10 mm); the caller adds pads and rebuilds derived data.
Board OpenBoard(int32_t nets);
// A rectangular surface pad of the net on "F.Cu" in a footprint of its own.
void AddSmdPad(Board& board, Point at, Point size, int32_t net, const std::string& reference);

// The default limits of the 45-degree cleanup comparison.
inline constexpr PadEntryRepairLimits kPadEntryLimits{1000000, 15000000, 1000000};

}  // namespace router::routing::smoothing_testing
