// The grid router on the real boards: every two-pad net in turn, under the
// board's project rules, and the copper it lays judged by the route
// validator and, for the boards KiCad 6 can load, by KiCad's own design-rule
// check (zones refilled) on the routed copy: it must find no kind of
// violation there that it does not already find on the unrouted board.
// The routed and unrouted counts of each board are recorded, so a change
// that leaves nets unrouted fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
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

struct RoutedCounts {
  uint64_t routed = 0;
  uint64_t unrouted = 0;

  friend bool operator==(const RoutedCounts&, const RoutedCounts&) = default;
};

void PrintTo(const RoutedCounts& counts, std::ostream* out) {
  *out << "{" << counts.routed << " routed, " << counts.unrouted << " unrouted}";
}

// What the grid router makes of each board's two-pad nets at 20000
// expansions a search (the default is 250000; fewer keep the test short),
// keyed by the board's path under the boards folder. A change that leaves
// more nets unrouted fails here; a change that routes more updates the
// counts, saying why in its commit. The nets left unrouted today: no path
// (StickHub 3, carte_test 3, dac2020_bm04 1, dac2020_bm07 4, net_ties 3),
// the expansions spent (carte_test 1, net_ties 2), and a terminal whose
// access rings find no way in on the grid (dac2020_bm04 19, dac2020_bm08 7,
// tastexx 7).
const std::map<std::string, RoutedCounts>& RecordedCounts() {
  static const std::map<std::string, RoutedCounts> counts = {
      {"StickHub", {12, 3}},
      {"carte_test", {55, 4}},
      {"complex_hierarchy", {23, 0}},
      {"custom_pads_test", {3, 0}},
      {"ecc83-pp", {2, 0}},
      {"pic_programmer", {14, 0}},
      {"test_pads_inside_pads", {1, 0}},
      {"modern/corney_island_wireless", {3, 0}},
      {"modern/dac2020_bm02", {8, 0}},
      {"modern/dac2020_bm04", {8, 20}},
      {"modern/dac2020_bm07", {39, 4}},
      {"modern/dac2020_bm08", {0, 7}},
      {"modern/min_fr_test", {2, 0}},
      {"modern/net_ties", {0, 5}},
      {"modern/tastexx", {0, 7}},
  };
  return counts;
}

std::string BoardKey(const std::filesystem::path& path) {
  std::filesystem::path key = std::filesystem::relative(path, ::router::testing::BoardsDir());
  key.replace_extension();
  return key.generic_string();
}

TEST(MazeRouterBoardsTest, TwoPadNetsOfEveryBoardRouteIntoCopperBothChecksAccept) {
  ROUTER_REQUIRE_BOARDS();
  const auto boards = UnroutedRealBoards();
  ASSERT_FALSE(boards.empty());
  if (!::router::testing::KicadCheckAvailable()) {
    std::cout << "[ NOTE     ] KiCad's Python module pcbnew does not import: the routed copies are judged by the "
                 "route validator alone\n";
  }
  ::router::testing::ScratchFolder folder;
  std::map<std::string, RoutedCounts> measured;
  uint64_t judged_by_kicad = 0;
  for (const auto& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    RoutingConfig config = ConfigFromProjectRules(board, path);
    config.search_expansions = 20000;
    const std::vector<int32_t> nets = TwoPadNets(board);
    RoutedCounts& counts = measured[BoardKey(path)];
    if (nets.empty()) continue;
    const RoutingScope scope = ScopeOf(nets);
    const MazeRouteResult result = RouteSelectedNets(board, scope, config);
    EXPECT_NE(result.status, RouteRunStatus::blocked);
    EXPECT_EQ(result.metrics.routed_connections + result.metrics.unrouted_connections, nets.size());
    counts = RoutedCounts{result.metrics.routed_connections, result.metrics.unrouted_connections};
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
  // Every board is recorded, and each gives its recorded counts.
  for (const auto& [board, counts] : measured) {
    const auto recorded = RecordedCounts().find(board);
    if (recorded == RecordedCounts().end()) {
      ADD_FAILURE() << board << " has no recorded counts; it gives " << ::testing::PrintToString(counts);
    } else {
      EXPECT_EQ(counts, recorded->second) << board;
    }
  }
  for (const auto& [board, counts] : RecordedCounts()) EXPECT_EQ(measured.count(board), 1u) << board << " is missing";
  if (::router::testing::KicadCheckAvailable()) {
    EXPECT_GT(judged_by_kicad, 0u);
  }
}

}  // namespace
}  // namespace router::routing
