#pragma once

// Fixture boards for the grid maze router's tests, built on the route
// validator's fixture helpers: two surface pads on a 20 x 10 mm board, the
// same with a wall of another net's track between them, and shorthands to
// route and to apply routed copper.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::maze_testing {

using routing::testing::kMm;

// Net 1 ("A") joins pad R1:1 at (2 mm, 5 mm) and pad R2:1 at (18 mm, 5 mm),
// both 1 x 1 mm surface pads on F.Cu at their footprints' origins.
Board TwoPadBoard();

// The two-pad board with a track of net 2 ("WALL") across the whole board
// on F.Cu at x = 10 mm.
Board WallBoard();

// Net 1 from (1, 5) mm to (19, 5) mm, too near the edges to be passed at
// its ends, and net 2 from (10, 1.5) mm to (10, 8.5) mm, all surface pads on
// F.Cu: the two connections must cross.
Board CrossingBoard();

RoutingScope ScopeOf(std::vector<int32_t> nets);

// One connection of the scope's net with no terminals, forbidden sites,
// goals or discs, untraced and without a control.
MazeRouteResult Route(const Board& board, int32_t net, const RoutingConfig& config,
                      const RoutingTraceContext& trace = RoutingTraceContext());

// The board with the preview's segments and vias added as its own copper.
Board WithCopper(const Board& board, const RoutePreview& preview, const RoutingConfig& config);

// No function turns a board's project rules into a routing configuration
// yet, so the tests do it for what the router reads: the default class's
// width, clearance and via, the hole and edge clearances, the hole spacing,
// one net rule per net from its class, and the board's own stack-up.
RoutingConfig ConfigFromProjectRules(const Board& board, const std::filesystem::path& board_path);

// The unrouted real boards (`*.kicad_pcb` without ".routed."), in the
// boards folder and its `modern` folder, sorted by path.
std::vector<std::filesystem::path> UnroutedRealBoards();

// The nets of the board with exactly two pads, ascending.
std::vector<int32_t> TwoPadNets(const Board& board);

}  // namespace router::routing::maze_testing
