// Terminal access: the ways out of a pad, for the grid search and as exits
// for other stages, and the census of bare pads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

using maze_internal::AccessMeetsJointDisc;
using maze_internal::AccessRunsOnOwnPadTrack;
using maze_internal::BlockerMaps;
using maze_internal::BuildTerminalAccesses;
using maze_internal::FirstAllowedLayer;
using maze_internal::Terminal;
using maze_internal::TerminalAccess;
using maze_internal::TerminalAccessesForSearch;
using maze_internal::TerminalOf;
using maze_internal::TraceMeetsJointDisc;
using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::AddThroughPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;
using ::testing::ElementsAre;

// A through-hole pad of net 1 at `centre` on a 10 x 10 mm board.
Board ThroughPadBoard(Point centre) {
  Board board = FixtureBoard(10 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "J1", centre);
  AddThroughPad(board, f, "1", Point{0, 0}, 1700000, 1000000, 1);
  board.RebuildDerivedData();
  return board;
}

TEST(TerminalExitsTest, PadCentreOnTheGridIsItsOwnExit) {
  const Board board = ThroughPadBoard(Point{5 * kMm, 5 * kMm});
  const RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  TerminalExitDiagnostics diagnostics;
  const TerminalExitList exits = TerminalExits(board, config, geometry, 0, 0, &diagnostics, nullptr);
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_FALSE(exits.cancelled);
  EXPECT_EQ(exits[0], (TerminalExit{0, {Point{5 * kMm, 5 * kMm}}}));
  EXPECT_EQ(exits[1], (TerminalExit{1, {Point{5 * kMm, 5 * kMm}}}));
  EXPECT_EQ(diagnostics.exits, 2u);
  EXPECT_EQ(diagnostics.grid_sites, 2u);
  EXPECT_EQ(diagnostics.ring_passes, 2u);
  EXPECT_EQ(diagnostics.candidates, 2u);
  // One rule check before the exit rule and one before the hard-rule check.
  EXPECT_EQ(diagnostics.rule_checks, 4u);
  EXPECT_EQ(diagnostics.segment_checks, 0u);
  EXPECT_FALSE(diagnostics.cancelled);
}

TEST(TerminalExitsTest, OffGridCentreReachesTheFourSurroundingSites) {
  const Board board = ThroughPadBoard(Point{5200000, 5200000});
  RoutingConfig config = FixtureConfig();
  config.stackup.enabled = {true, false};
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  TerminalExitDiagnostics diagnostics;
  const TerminalExitList exits = TerminalExits(board, config, geometry, 0, 0, &diagnostics, nullptr);
  EXPECT_EQ(diagnostics.grid_sites, 4u);
  ASSERT_EQ(exits.size(), 4u);
  const Point c{5200000, 5200000};
  // Sites in (x, y) order; of two equally long L paths the one smaller under
  // the state order is kept.
  EXPECT_EQ(exits[0].path, (std::vector<Point>{c, {5 * kMm, 5200000}, {5 * kMm, 5 * kMm}}));
  EXPECT_EQ(exits[1].path, (std::vector<Point>{c, {5 * kMm, 5200000}, {5 * kMm, 5500000}}));
  EXPECT_EQ(exits[2].path, (std::vector<Point>{c, {5200000, 5 * kMm}, {5500000, 5 * kMm}}));
  EXPECT_EQ(exits[3].path, (std::vector<Point>{c, {5200000, 5500000}, {5500000, 5500000}}));

  // Any-angle adds the direct path, which is shorter.
  config.angle_policy = AnglePolicy::any_angle;
  const TerminalExitList direct = TerminalExits(board, config, geometry, 0, 0, nullptr, nullptr);
  ASSERT_EQ(direct.size(), 4u);
  EXPECT_EQ(direct[0].path, (std::vector<Point>{c, {5 * kMm, 5 * kMm}}));
}

TEST(TerminalExitsTest, IndicesThatNameNoPadGiveNoExits) {
  const Board board = ThroughPadBoard(Point{5 * kMm, 5 * kMm});
  const RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  for (const auto& [f, p] : std::vector<std::pair<uint64_t, uint64_t>>{{1, 0}, {0, 1}, {UINT64_MAX, UINT64_MAX}}) {
    TerminalExitDiagnostics diagnostics;
    diagnostics.exits = 9;
    const TerminalExitList exits = TerminalExits(board, config, geometry, f, p, &diagnostics, nullptr);
    EXPECT_TRUE(exits.empty()) << f << "," << p;
    EXPECT_EQ(diagnostics.exits, 0u);
    EXPECT_FALSE(exits.cancelled);
  }
}

// A cancelled collection always says so, also without diagnostics: its
// list may be only part of the exits.
TEST(TerminalExitsTest, CancelledCollectionSaysSo) {
  const Board board = ThroughPadBoard(Point{5 * kMm, 5 * kMm});
  const RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  RoutingControl control;
  control.Cancel();
  TerminalExitDiagnostics diagnostics;
  const TerminalExitList with = TerminalExits(board, config, geometry, 0, 0, &diagnostics, &control);
  EXPECT_TRUE(with.cancelled);
  EXPECT_TRUE(diagnostics.cancelled);
  EXPECT_TRUE(with.empty());
  EXPECT_EQ(diagnostics.exits, 0u);
  const TerminalExitList without = TerminalExits(board, config, geometry, 0, 0, nullptr, &control);
  EXPECT_TRUE(without.cancelled);
}

TEST(TerminalExitsTest, PadWalledInHasNoExitAfterEveryRing) {
  Board board = ThroughPadBoard(Point{5 * kMm, 5 * kMm});
  Keepout keepout;
  keepout.layers = {"F.Cu", "B.Cu"};
  keepout.polygon = {{3 * kMm, 3 * kMm}, {7 * kMm, 3 * kMm}, {7 * kMm, 7 * kMm}, {3 * kMm, 7 * kMm}};
  keepout.name = "wall";
  board.keepouts.push_back(keepout);
  RoutingConfig config = FixtureConfig();
  config.terminal_access_rings = 3;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  TerminalExitDiagnostics diagnostics;
  EXPECT_TRUE(TerminalExits(board, config, geometry, 0, 0, &diagnostics, nullptr).empty());
  EXPECT_EQ(diagnostics.ring_passes, 2u * 4u);  // rings 0 to 3 on each layer
  EXPECT_EQ(diagnostics.grid_sites, 2u * (1u + 8u + 16u + 24u));
}

TEST(TerminalAccessTest, RefusalsByOtherNetsMovableCopperAreNoted) {
  // A small through pad at (5.25, 5.25) mm between tracks of net 2 at
  // x = 5 mm and x = 5.5 mm: every escape to the four sites around it runs
  // into a track.
  Board board = FixtureBoard(10 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "J1", Point{5250000, 5250000});
  AddThroughPad(board, f, "1", Point{0, 0}, 300000, 150000, 1);
  board.tracks.push_back(Track{{5 * kMm, 4 * kMm}, {5 * kMm, 6500000}, 100000, "F.Cu", 2, "B"});
  board.tracks.push_back(Track{{5500000, 4 * kMm}, {5500000, 6500000}, 100000, "F.Cu", 2, "B"});
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.terminal_access_rings = 0;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const Terminal terminal = *TerminalOf(board, 0, 0);
  BlockerMaps blockers;
  const std::vector<TerminalAccess> accesses = BuildTerminalAccesses(
      board, terminal, 0, config, geometry, 1, config.trace_width / 2 + config.clearance, blockers, {}, nullptr, nullptr);
  EXPECT_TRUE(accesses.empty());
  ASSERT_EQ(blockers.refusals.size(), 1u);
  EXPECT_EQ(blockers.refusals.at(2), 8u);  // two L paths to each of four sites
  const auto& [description, bounds] = blockers.first_conductors.at(2);
  EXPECT_EQ(description, "track");
  EXPECT_TRUE(bounds.valid);
  // The first refused escape runs from the centre towards the first site.
  EXPECT_EQ(blockers.first_points.at(2), (Point{5 * kMm, 5250000}));
  // The back layer is free of them.
  BlockerMaps back_blockers;
  EXPECT_EQ(BuildTerminalAccesses(board, terminal, 1, config, geometry, 1, config.trace_width / 2 + config.clearance,
                                  back_blockers, {}, nullptr, nullptr)
                .size(),
            4u);
  EXPECT_TRUE(back_blockers.refusals.empty());
}

TEST(TerminalAccessTest, FirstAllowedLayerFollowsTheStackupAndThePad) {
  Board board = ThroughPadBoard(Point{5 * kMm, 5 * kMm});
  const uint64_t f = AddFootprint(board, "R1", Point{2 * kMm, 2 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  const Terminal through = *TerminalOf(board, 0, 0);
  const Terminal smd = *TerminalOf(board, 1, 0);
  EXPECT_EQ(FirstAllowedLayer(through, config), 0);
  EXPECT_EQ(FirstAllowedLayer(smd, config), 0);
  config.stackup.enabled = {false, true};
  EXPECT_EQ(FirstAllowedLayer(through, config), 1);
  EXPECT_EQ(FirstAllowedLayer(smd, config), std::nullopt);
}

TEST(TerminalAccessTest, ViaInThePadOpensEveryEnabledLayer) {
  Board board = FixtureBoard(10 * kMm, 10 * kMm, {"A"});
  const uint64_t f = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.vias.push_back(Via{Point{5 * kMm, 5 * kMm}, 400000, 200000, {"F.Cu", "B.Cu"}, 1, "A"});
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const Terminal terminal = *TerminalOf(board, 0, 0);
  const int64_t margin = config.trace_width / 2 + config.clearance;
  auto layers_of = [&](const RoutingConfig& c) {
    BlockerMaps blockers;
    std::vector<RoutingLayer> layers;
    for (const TerminalAccess& a : TerminalAccessesForSearch(board, c, geometry, 1, margin, {})(terminal, 0, blockers)) {
      if (layers.empty() || layers.back() != a.state.layer) layers.push_back(a.state.layer);
    }
    return layers;
  };
  EXPECT_THAT(layers_of(config), ElementsAre(0));
  config.via_on_pad_allowed = true;
  EXPECT_THAT(layers_of(config), ElementsAre(0, 1));
}

TEST(TerminalAccessTest, AccessFilters) {
  Board board = FixtureBoard(10 * kMm, 10 * kMm, {"A"});
  const uint64_t f = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{2 * kMm, kMm}, 1);
  board.tracks.push_back(Track{{5500000, 5 * kMm}, {9 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  const RoutingStackup stackup({"F.Cu", "B.Cu"}, {true, true});
  const Terminal terminal = *TerminalOf(board, 0, 0);
  const TerminalAccess along{{5500000, 5 * kMm, 0}, {{5 * kMm, 5 * kMm, 0}, {5500000, 5 * kMm, 0}}, 500000};
  const TerminalAccess across{{5 * kMm, 6 * kMm, 0}, {{5 * kMm, 5 * kMm, 0}, {5 * kMm, 6 * kMm, 0}}, kMm};
  const TerminalAccess other_layer{{5500000, 5 * kMm, 1}, {{5 * kMm, 5 * kMm, 1}, {5500000, 5 * kMm, 1}}, 500000};
  EXPECT_TRUE(AccessRunsOnOwnPadTrack(along, terminal, board, stackup, 1));
  EXPECT_FALSE(AccessRunsOnOwnPadTrack(across, terminal, board, stackup, 1));
  EXPECT_FALSE(AccessRunsOnOwnPadTrack(other_layer, terminal, board, stackup, 1));
  EXPECT_FALSE(AccessRunsOnOwnPadTrack(along, terminal, board, stackup, 2));
  Terminal bare = terminal;
  bare.corners.clear();
  EXPECT_FALSE(AccessRunsOnOwnPadTrack(along, bare, board, stackup, 1));

  const SkeletonDisc traces{{5 * kMm, 6500000}, 600000, true, false, 0, true};
  const SkeletonDisc vias{{5500000, 5 * kMm}, 100000, false, true, 0, false};
  EXPECT_TRUE(TraceMeetsJointDisc({5 * kMm, 5 * kMm}, {5 * kMm, 6 * kMm}, 0, std::vector{traces}));
  EXPECT_FALSE(TraceMeetsJointDisc({5 * kMm, 5 * kMm}, {5 * kMm, 6 * kMm}, 1, std::vector{traces}));
  EXPECT_FALSE(TraceMeetsJointDisc({5 * kMm, 5 * kMm}, {5 * kMm, 5500000}, 0, std::vector{traces}));
  EXPECT_TRUE(AccessMeetsJointDisc(across, std::vector{traces}));
  EXPECT_FALSE(AccessMeetsJointDisc(along, std::vector{traces, vias}));  // same layer: vias disc ignored
  const TerminalAccess layer_change{{5500000, 5 * kMm, 1}, {{5500000, 5 * kMm, 0}, {5500000, 5 * kMm, 1}}, 0};
  EXPECT_TRUE(AccessMeetsJointDisc(layer_change, std::vector{vias}));
}

TEST(CountBareTerminalEscapesTest, CountsPadsOfOpenNetsWithoutCopper) {
  Board board = maze_testing::TwoPadBoard();
  const RoutingConfig config = FixtureConfig();
  const TerminalEscapeCountList counts = CountBareTerminalEscapes(board, config, nullptr);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].footprint_index, 0u);
  EXPECT_EQ(counts[1].footprint_index, 1u);
  EXPECT_EQ(counts[0].net, 1);
  EXPECT_GT(counts[0].exit_count, 0u);
  EXPECT_FALSE(counts.cancelled);

  // A track on the first pad takes it out of the census.
  board.tracks.push_back(Track{{2 * kMm, 5 * kMm}, {4 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  const TerminalEscapeCountList one = CountBareTerminalEscapes(board, config, nullptr);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].footprint_index, 1u);

  // A routed board has no open net.
  board.tracks.push_back(Track{{4 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  EXPECT_TRUE(CountBareTerminalEscapes(board, config, nullptr).empty());
}

TEST(CountBareTerminalEscapesTest, CancelledCensusIsEmptyAndSaysSo) {
  const Board board = maze_testing::TwoPadBoard();
  RoutingControl control;
  control.Cancel();
  const TerminalEscapeCountList counts = CountBareTerminalEscapes(board, FixtureConfig(), &control);
  EXPECT_TRUE(counts.empty());
  EXPECT_TRUE(counts.cancelled);
}

TEST(CountBareTerminalEscapesTest, NarrowNecksFindExitsWideTracksCannot) {
  // Pad 1 of a two-pad part at (4, 5) mm leaves to the left; a track of
  // net 2 at x = 3.28 mm leaves room for a 0.1 mm neck but not for a 0.5 mm
  // track, and tracks above and below close the side exits.
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B", "C"});
  const uint64_t r1 = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, r1, "1", Point{-kMm, 0}, Point{600000, 600000}, 1);
  AddSmdPad(board, r1, "2", Point{kMm, 0}, Point{600000, 600000}, 3);
  const uint64_t r2 = AddFootprint(board, "R2", Point{15 * kMm, 5 * kMm});
  AddSmdPad(board, r2, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.tracks.push_back(Track{{3280000, 4 * kMm}, {3280000, 6 * kMm}, 100000, "F.Cu", 2, "B"});
  board.tracks.push_back(Track{{3 * kMm, 4400000}, {5 * kMm, 4400000}, 100000, "F.Cu", 2, "B"});
  board.tracks.push_back(Track{{3 * kMm, 5600000}, {5 * kMm, 5600000}, 100000, "F.Cu", 2, "B"});
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.trace_width = 500000;
  config.clearance = 100000;
  config.neck_down_width = 0;
  config.smd_neck_either_end = false;  // the pad leaves to the left only
  const TerminalEscapeCountList wide = CountBareTerminalEscapes(board, config, nullptr);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].footprint_index, 0u);
  EXPECT_EQ(wide[0].exit_count, 0u);
  EXPECT_GT(wide[1].exit_count, 0u);
  config.neck_down_width = 100000;
  const TerminalEscapeCountList necked = CountBareTerminalEscapes(board, config, nullptr);
  ASSERT_EQ(necked.size(), 2u);
  EXPECT_GT(necked[0].exit_count, 0u);
  // An area rule with a track width governs instead of the neck-down width.
  AreaRule rule;
  rule.name = "wide";
  rule.polygon = {{0, 0}, {20 * kMm, 0}, {20 * kMm, 10 * kMm}, {0, 10 * kMm}};
  rule.track_width_min = 500000;
  config.area_rules.push_back(rule);
  EXPECT_EQ(CountBareTerminalEscapes(board, config, nullptr)[0].exit_count, 0u);
}

}  // namespace
}  // namespace router::routing
