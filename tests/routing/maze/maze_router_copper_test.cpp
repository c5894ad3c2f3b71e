// The copper around one connection: movable blockers, a terminal's own
// copper, and the board a connection is validated against.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

using maze_internal::BlockerMaps;
using maze_internal::BoardForTerminalValidation;
using maze_internal::ComponentCopper;
using maze_internal::ComponentCopperOf;
using maze_internal::RecordMovableBlockers;
using maze_internal::Terminal;
using maze_internal::TerminalOf;
using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::AddThroughPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

TEST(RecordMovableBlockersTest, SummaryNamesTheMostRefusingNets) {
  struct Case {
    std::vector<std::pair<int32_t, uint64_t>> counts;
    std::string text;
    std::vector<int32_t> order;
  };
  const std::vector<Case> cases = {
      {{}, "", {}},
      {{{12, 3}}, "blocked by movable net 12 (3 refusals)", {12}},
      {{{4, 1}}, "blocked by movable net 4 (1 refusals)", {4}},
      {{{7, 2}, {5, 2}, {9, 4}}, "blocked by movable nets 9 (4 refusals), 5 (2 refusals), 7 (2 refusals)", {9, 5, 7}},
      {{{7, 2}, {5, 2}, {9, 4}, {-3, 1}},
       "blocked by movable nets 9 (4 refusals), 5 (2 refusals), 7 (2 refusals) and 1 more",
       {9, 5, 7, -3}},
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 9}},
       "blocked by movable nets 5 (9 refusals), 1 (1 refusals), 2 (1 refusals) and 2 more",
       {5, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    BlockerMaps maps;
    for (const auto& [net, count] : c.counts) maps.refusals[net] = count;
    MazeRouteResult result;
    EXPECT_EQ(RecordMovableBlockers(result, maps), c.text);
    std::vector<int32_t> order;
    for (const auto& b : result.blocking_nets) order.push_back(b.net);
    EXPECT_EQ(order, c.order) << c.text;
  }
}

TEST(RecordMovableBlockersTest, RecordsCarryTheFirstPointAndConductor) {
  BlockerMaps maps;
  maps.Note(6, Point{10, 20}, "track arc", Bounds{1, 2, 3, 4, true});
  maps.Note(6, Point{30, 40}, "via", Bounds{5, 6, 7, 8, true});
  maps.refusals[8] = 2;  // counted without a point or conductor
  MazeRouteResult result;
  result.blocking_nets.push_back(MazeRouteResult::BlockingNet{99, 1, {}, false, "", {}});
  RecordMovableBlockers(result, maps);
  ASSERT_EQ(result.blocking_nets.size(), 3u);
  const MazeRouteResult::BlockingNet& six = result.blocking_nets[1];
  EXPECT_EQ(six.net, 6);
  EXPECT_EQ(six.refusals, 2u);
  EXPECT_TRUE(six.has_point);
  EXPECT_EQ(six.first_point, (Point{10, 20}));
  EXPECT_EQ(six.description, "track arc");
  EXPECT_EQ(six.bounds, (Bounds{1, 2, 3, 4, true}));
  const MazeRouteResult::BlockingNet& eight = result.blocking_nets[2];
  EXPECT_EQ(eight.net, 8);
  EXPECT_FALSE(eight.has_point);
  EXPECT_EQ(eight.first_point, (Point{0, 0}));
  EXPECT_EQ(eight.description, "");
  EXPECT_FALSE(eight.bounds.valid);
  // Merging keeps the first side's firsts and adds the counts.
  BlockerMaps other;
  other.Note(6, Point{50, 60}, "via", Bounds{});
  other.Merge(maps);
  EXPECT_EQ(other.refusals.at(6), 3u);
  EXPECT_EQ(other.first_points.at(6), (Point{50, 60}));
  EXPECT_EQ(other.refusals.at(8), 2u);
}

// A board with pad R1:1 of net 1 at (5, 5) mm carrying its own copper.
Board CopperBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  const uint64_t g = AddFootprint(board, "R2", Point{15 * kMm, 5 * kMm});
  AddSmdPad(board, g, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  return board;
}

TEST(ComponentCopperTest, PadWithoutCopperHasNone) {
  Board board = CopperBoard();
  board.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();
  const ComponentCopper copper =
      ComponentCopperOf(board, *TerminalOf(board, 0, 0), 1, config, BuildRoutingGeometry(board, config));
  EXPECT_TRUE(copper.accesses.empty());
  EXPECT_TRUE(copper.goals.empty());
  // A terminal that does not point into the board has none either.
  Terminal stray;
  EXPECT_TRUE(ComponentCopperOf(board, stray, 1, config, BuildRoutingGeometry(board, config)).goals.empty());
}

TEST(ComponentCopperTest, TrackEndsBecomeAccessesUnlessInsideAPad) {
  Board board = CopperBoard();
  // From the pad centre (inside the pad) to (7, 5) mm on the grid, then on
  // to (7.2, 6) mm, which lies on a vertical grid line only.
  board.tracks.push_back(Track{{5 * kMm, 5 * kMm}, {7 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.tracks.push_back(Track{{7 * kMm, 5 * kMm}, {7 * kMm, 6200000}, 250000, "F.Cu", 1, "A"});
  // Copper of another component of the net plays no part.
  board.tracks.push_back(Track{{15 * kMm, 5 * kMm}, {15 * kMm, 7 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();
  const ComponentCopper copper =
      ComponentCopperOf(board, *TerminalOf(board, 0, 0), 1, config, BuildRoutingGeometry(board, config));
  ASSERT_EQ(copper.goals.size(), 2u);
  EXPECT_EQ(copper.goals[0], (CopperGoal{{5 * kMm, 5 * kMm}, {7 * kMm, 5 * kMm}, 0, true}));
  EXPECT_EQ(copper.goals[1], (CopperGoal{{7 * kMm, 5 * kMm}, {7 * kMm, 6200000}, 0, true}));
  // (7, 5) twice, once per track, each a one-point access of length 0; then
  // the corners around (7, 6.2): on its vertical line every path is one move.
  ASSERT_GE(copper.accesses.size(), 3u);
  EXPECT_EQ(copper.accesses[0].state, (State{7 * kMm, 5 * kMm, 0}));
  EXPECT_EQ(copper.accesses[0].path, (std::vector<State>{{7 * kMm, 5 * kMm, 0}}));
  EXPECT_EQ(copper.accesses[0].length, 0u);
  EXPECT_EQ(copper.accesses[1].state, (State{7 * kMm, 5 * kMm, 0}));
  EXPECT_LE(copper.accesses.size(), 2u + 4u);
  for (size_t i = 2; i < copper.accesses.size(); ++i) {
    const auto& a = copper.accesses[i];
    EXPECT_EQ(a.path.front(), (State{7 * kMm, 6200000, 0}));
    EXPECT_EQ(a.path.back(), a.state);
    EXPECT_EQ(a.state.x % 500000, 0);
    EXPECT_EQ(a.state.y % 500000, 0);
  }
}

TEST(ComponentCopperTest, ViasSpanTheirEnabledLayersAndArcsGiveTheirEnds) {
  Board board = CopperBoard();
  board.layers = {Layer{0, "F.Cu", true}, Layer{1, "In1.Cu", true}, Layer{2, "In2.Cu", true},
                  Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.tracks.push_back(Track{{5 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.vias.push_back(Via{{6 * kMm, 5 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
  board.arcs.push_back(TrackArc{{6 * kMm, 5 * kMm}, {6500000, 4 * kMm}, {7 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.stackup = RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, false, true});
  const ComponentCopper copper =
      ComponentCopperOf(board, *TerminalOf(board, 0, 0), 1, config, BuildRoutingGeometry(board, config));
  std::vector<CopperGoal> expected = {
      {{5 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, true},
      {{6 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, true},  // arc start
      {{7 * kMm, 5 * kMm}, {7 * kMm, 5 * kMm}, 0, true},  // arc end
      {{6 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 0, true},  // via, layer by layer
      {{6 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 1, true},
      {{6 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 3, true},
  };
  EXPECT_EQ(copper.goals, expected);
  std::vector<RoutingLayer> via_layers;
  for (const auto& a : copper.accesses) {
    if (a.state.x == 6 * kMm && a.state.y == 5 * kMm) via_layers.push_back(a.state.layer);
  }
  // The track end, the arc start and the via's three layers.
  EXPECT_EQ(via_layers, (std::vector<RoutingLayer>{0, 0, 0, 1, 3}));
}

TEST(BoardForTerminalValidationTest, KeepsOnlyTheReferencedPadsOfTheNet) {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "U1", Point{5 * kMm, 5 * kMm});
  for (int i = 0; i < 5; ++i) AddSmdPad(board, f, std::to_string(i + 1), Point{i * kMm, 0}, Point{500000, 500000}, 1);
  AddSmdPad(board, f, "6", Point{0, kMm}, Point{500000, 500000}, 2);
  const uint64_t g = AddFootprint(board, "J1", Point{15 * kMm, 5 * kMm});
  AddThroughPad(board, g, "1", Point{0, 0}, 1700000, 1000000, 2);
  board.tracks.push_back(Track{{5 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();

  const Board same = BoardForTerminalValidation(board, 1, {});
  EXPECT_EQ(same.footprints[0].pads.size(), 6u);
  EXPECT_EQ(same.airwires.size(), board.airwires.size());

  const std::vector<MazeTerminalRef> two = {{0, 1}, {0, 3}};
  const Board kept = BoardForTerminalValidation(board, 1, two);
  ASSERT_EQ(kept.footprints[0].pads.size(), 3u);
  EXPECT_EQ(kept.footprints[0].pads[0].number, "2");
  EXPECT_EQ(kept.footprints[0].pads[1].number, "4");
  EXPECT_EQ(kept.footprints[0].pads[2].number, "6");
  EXPECT_EQ(kept.footprints[1].pads.size(), 1u);
  EXPECT_EQ(kept.tracks.size(), 1u);
  // Derived data follows the pads: net 1 now has two pads to join.
  EXPECT_EQ(kept.joins.size(), 4u);

  const std::vector<MazeTerminalRef> one = {{0, 4}};
  EXPECT_EQ(BoardForTerminalValidation(board, 1, one).footprints[0].pads.size(), 2u);
  // References that name nothing keep nothing extra.
  const std::vector<MazeTerminalRef> stray = {{7, 0}, {0, 5}, {0, 99}};
  EXPECT_EQ(BoardForTerminalValidation(board, 1, stray).footprints[0].pads.size(), 1u);
}

}  // namespace
}  // namespace router::routing
