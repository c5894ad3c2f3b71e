// The pre-route analyses on every real board: instance analysis, density
// map, dead terminals and narrow pads, each run whole (under the sanitisers
// in the test build), with their counts pinned down.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/placement/density_map.h"
#include "routing/placement/instance_analysis.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

std::vector<std::filesystem::path> RealBoards() {
  std::vector<std::filesystem::path> boards;
  const std::filesystem::path root = ::router::testing::BoardsDir();
  for (const std::filesystem::path& folder : {root, root / "modern"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

// What each board gives: gaps no trace passes and gaps one trace passes
// (under the default 0.25 mm width and clearance, as the route-board flow
// measures them), whether it is a crossing channel, the density map's cells,
// projected gaps and closed gaps shown; then, under the board's project
// rules, the bare terminals examined, the dead terminals and the narrow pads.
struct Expected {
  const char* board;
  uint64_t closed_gaps, single_trace_gaps;
  bool channel;
  uint64_t cells, projected_gaps, closed_gaps_shown;
  uint64_t bare_terminals, dead_terminals, narrow_pads;
};

TEST(PreRouteBoardsTest, CountsOnEveryRealBoard) {
  ROUTER_REQUIRE_BOARDS();
  const Expected expected[] = {
      {"StickHub.kicad_pcb", 341, 205, 0, 2754, 996, 341, 271, 0, 0},
      {"StickHub.routed.kicad_pcb", 341, 205, 0, 2754, 996, 341, 0, 0, 0},
      {"carte_test.kicad_pcb", 4, 264, 0, 40800, 289, 4, 260, 0, 0},
      {"carte_test.routed.kicad_pcb", 4, 264, 0, 40800, 289, 4, 0, 0, 0},
      {"complex_hierarchy.kicad_pcb", 0, 20, 0, 32522, 71, 0, 136, 0, 0},
      {"complex_hierarchy.routed.kicad_pcb", 0, 20, 0, 32522, 71, 0, 0, 0, 0},
      {"custom_pads_test.kicad_pcb", 0, 1, 0, 42897, 2, 0, 6, 0, 0},
      {"custom_pads_test.routed.kicad_pcb", 0, 1, 0, 42897, 2, 0, 0, 0, 0},
      {"ecc83-pp.kicad_pcb", 0, 0, 0, 9765, 10, 0, 22, 0, 0},
      {"ecc83-pp.routed.kicad_pcb", 0, 0, 0, 9765, 10, 0, 0, 0, 0},
      {"corney_island_wireless.kicad_pcb", 12, 2, 0, 7569, 20, 12, 6, 0, 0},
      {"dac2020_bm02.kicad_pcb", 44, 38, 0, 4692, 116, 44, 49, 0, 0},
      {"dac2020_bm02.routed.kicad_pcb", 44, 38, 0, 4692, 116, 44, 0, 0, 0},
      {"dac2020_bm04.kicad_pcb", 228, 174, 0, 6248, 577, 228, 187, 50, 0},
      {"dac2020_bm04.routed.kicad_pcb", 228, 174, 0, 6248, 577, 228, 0, 0, 0},
      {"dac2020_bm07.kicad_pcb", 114, 46, 0, 5445, 232, 114, 137, 0, 0},
      {"dac2020_bm07.routed.kicad_pcb", 114, 46, 0, 5445, 232, 114, 0, 0, 0},
      {"dac2020_bm08.kicad_pcb", 42, 27, 0, 1148, 86, 42, 34, 11, 0},
      {"dac2020_bm08.routed.kicad_pcb", 42, 27, 0, 1148, 86, 42, 0, 0, 0},
      {"min_fr_test.kicad_pcb", 0, 0, 1, 2745, 0, 0, 4, 0, 0},
      {"net_ties.kicad_pcb", 110, 68, 0, 32274, 1078, 110, 6, 0, 0},
      {"tastexx.kicad_pcb", 16, 26, 0, 21615, 56, 16, 26, 19, 0},
      {"pic_programmer.kicad_pcb", 5, 135, 0, 63879, 176, 5, 119, 1, 2},
      {"pic_programmer.routed.kicad_pcb", 5, 135, 0, 63879, 176, 5, 0, 0, 0},
      {"test_pads_inside_pads.kicad_pcb", 0, 0, 0, 11040, 5, 0, 14, 0, 0},
      {"test_pads_inside_pads.routed.kicad_pcb", 0, 0, 0, 11040, 5, 0, 0, 0, 0},
  };
  std::map<std::string, Expected> by_name;
  for (const Expected& e : expected) by_name.emplace(e.board, e);
  const auto boards = RealBoards();
  ASSERT_EQ(boards.size(), std::size(expected));
  for (const auto& path : boards) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    ASSERT_EQ(by_name.count(name), 1u);
    const Expected& e = by_name.at(name);
    const Board board = kicad::KicadReader().Read(path);
    RoutingConfig analysis;
    analysis.stackup = RoutingStackupForBoard(board);
    const InstanceAnalysis instance = AnalyseInstance(board, analysis, 8);
    EXPECT_EQ(instance.closed_gaps, e.closed_gaps);
    EXPECT_EQ(instance.single_trace_gaps, e.single_trace_gaps);
    EXPECT_EQ(instance.channel.found, e.channel);
    EXPECT_LE(instance.gaps.size(), 8u);
    const DensityMap map = BuildRoom(board, analysis, DensityMapParameters{});
    EXPECT_EQ(map.columns * map.rows, e.cells);
    EXPECT_EQ(map.gaps.size(), e.projected_gaps);
    EXPECT_EQ(map.ClosedGapsShown(), e.closed_gaps_shown);
    // Every closed gap of a built map shows.
    EXPECT_EQ(map.ClosedGapsShown(), instance.closed_gaps);
    const RoutingConfig run = ::router::testing::ProjectRoutingConfig(board, path);
    const DeadTerminalReport dead = FindDeadTerminals(board, run, nullptr);
    EXPECT_EQ(dead.bare_terminals, e.bare_terminals);
    EXPECT_EQ(dead.terminals.size(), e.dead_terminals);
    for (const DeadTerminal& terminal : dead.terminals) EXPECT_FALSE(DescribeDeadTerminal(terminal).empty());
    const std::vector<NarrowPad> narrow = FindNarrowPads(board, run);
    EXPECT_EQ(narrow.size(), e.narrow_pads);
    for (const NarrowPad& pad : narrow) EXPECT_FALSE(DescribeNarrowPad(pad).empty());
  }
}

}  // namespace
}  // namespace router::routing
