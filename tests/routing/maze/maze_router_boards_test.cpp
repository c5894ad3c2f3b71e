// The grid router on the real boards: every two-pad net in turn, and the
// copper it lays judged by the route validator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"
#include "routing/validation/routing_validator.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using maze_testing::ConfigFromProjectRules;
using maze_testing::ScopeOf;
using maze_testing::TwoPadNets;
using maze_testing::UnroutedRealBoards;

TEST(MazeRouterBoardsTest, TwoPadNetsOfEveryBoardRouteIntoValidCopper) {
  ROUTER_REQUIRE_BOARDS();
  const auto boards = UnroutedRealBoards();
  ASSERT_FALSE(boards.empty());
  uint64_t routed_total = 0;
  for (const auto& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    RoutingConfig config = ConfigFromProjectRules(board, path);
    config.search_expansions = 20000;
    const std::vector<int32_t> nets = TwoPadNets(board);
    if (nets.empty()) continue;
    const RoutingScope scope = ScopeOf(nets);
    const MazeRouteResult result = RouteSelectedNets(board, scope, config);
    EXPECT_NE(result.status, RouteRunStatus::blocked);
    EXPECT_EQ(result.metrics.routed_connections + result.metrics.unrouted_connections, nets.size());
    routed_total += result.metrics.routed_connections;
    // The copper breaks no rule; nets left unrouted are only disconnected.
    const RouteValidationReport report = ValidateRoutePreview(board, scope, config, result.preview);
    for (const RoutingIssue& issue : report.issues) {
      if (issue.code == "ROUTING_TERMINALS_DISCONNECTED") continue;
      ADD_FAILURE() << issue.code << ": " << issue.message;
    }
    // Every finding of an unrouted net names it.
    for (const RoutingIssue& issue : result.issues) EXPECT_EQ(issue.message.rfind("net ", 0), 0u) << issue.message;
  }
  EXPECT_GT(routed_total, 0u);
}

}  // namespace
}  // namespace router::routing
