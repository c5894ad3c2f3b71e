// The grid router on the real boards: every two-pad net in turn, under the
// board's project rules, and the copper it lays judged by the route
// validator and, for the boards KiCad 6 can load, by KiCad's own design-rule
// check (zones refilled) on the routed copy: it must find no kind of
// violation there that it does not already find on the unrouted board.

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "kicad/kicad_writer.h"
#include "routing/maze/maze_router_kicad_support.h"
#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"
#include "routing/validation/routing_validator.h"
#include "support/kicad_check.h"
#include "support/scratch_folder.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using maze_testing::ConfigFromProjectRules;
using maze_testing::ScopeOf;
using maze_testing::TwoPadNets;
using maze_testing::UnroutedRealBoards;

TEST(MazeRouterBoardsTest, TwoPadNetsOfEveryBoardRouteIntoCopperBothChecksAccept) {
  ROUTER_REQUIRE_BOARDS();
  const auto boards = UnroutedRealBoards();
  ASSERT_FALSE(boards.empty());
  if (!::router::testing::KicadCheckAvailable()) {
    std::cout << "[ NOTE     ] KiCad's Python module pcbnew does not import: the routed copies are judged by the "
                 "route validator alone\n";
  }
  ::router::testing::ScratchFolder folder;
  uint64_t routed_total = 0;
  uint64_t judged_by_kicad = 0;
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

    // Boards of later KiCad versions (modern/) do not load in KiCad 6.
    if (path.parent_path().filename() == "modern" || !::router::testing::KicadCheckAvailable()) continue;
    const auto copy = folder / path.filename().string();
    const kicad::RoutedCopyResult written =
        kicad::WriteRoutedCopy(path, copy, board, result.preview, config.stackup, {}, false);
    ASSERT_TRUE(written.written) << written.code << ": " << written.detail;
    const ::router::testing::KicadCheckResult on_input = ::router::testing::RunKicadCheck(path);
    const ::router::testing::KicadCheckResult on_copy = ::router::testing::RunKicadCheck(copy);
    ASSERT_TRUE(on_input.ran) << on_input.error << "\n" << on_input.output;
    ASSERT_TRUE(on_copy.ran) << on_copy.error << "\n" << on_copy.output;
    for (const std::string& type : maze_testing::NewFindingTypes(on_input, on_copy)) {
      for (const std::string& line : maze_testing::FindingsOfType(on_copy, type)) ADD_FAILURE() << line;
    }
    ++judged_by_kicad;
  }
  EXPECT_GT(routed_total, 0u);
  if (::router::testing::KicadCheckAvailable()) {
    EXPECT_GT(judged_by_kicad, 0u);
  }
}

}  // namespace
}  // namespace router::routing
