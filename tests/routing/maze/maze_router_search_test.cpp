// What steers the grid search: step preferences, refusal history, keep-away
// discs, copper goals, the net's own copper and fan-out vias.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"
#include "routing/maze/refusal_history.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using maze_testing::kMm;
using maze_testing::Route;
using maze_testing::ScopeOf;
using maze_testing::TwoPadBoard;
using routing::testing::AddFootprint;
using routing::testing::AddThroughPad;
using routing::testing::Codes;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;

// Net 1 between through pads at (2, 5) mm and (18, 5) mm: both layers reach
// both pads.
Board ThroughPadBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t a = AddFootprint(board, "J1", Point{2 * kMm, 5 * kMm});
  AddThroughPad(board, a, "1", Point{0, 0}, 1200000, 600000, 1);
  const uint64_t b = AddFootprint(board, "J2", Point{18 * kMm, 5 * kMm});
  AddThroughPad(board, b, "1", Point{0, 0}, 1200000, 600000, 1);
  board.RebuildDerivedData();
  return board;
}

// The largest distance of the route's copper from the straight line y = 5 mm.
int64_t Detour(const RoutePreview& preview) {
  int64_t far = 0;
  for (const RouteSegment& s : preview.segments) {
    far = std::max({far, std::abs(s.start.y - 5 * kMm), std::abs(s.end.y - 5 * kMm)});
  }
  return far;
}

TEST(GridSearchTest, PreferredLayerAndAvoidDiscsAreCosts) {
  const Board board = ThroughPadBoard();
  RoutingConfig config = FixtureConfig();
  const MazeRouteResult plain = Route(board, 1, config);
  ASSERT_TRUE(plain.Complete());
  for (const RouteSegment& s : plain.preview.segments) EXPECT_EQ(s.layer, 0);
  EXPECT_EQ(Detour(plain.preview), 0);

  StepPreferences preferences;
  preferences.layers[1] = 1;
  preferences.off_layer_cost_permille = 3000;
  config.step_preferences = &preferences;
  const MazeRouteResult back = Route(board, 1, config);
  ASSERT_TRUE(back.Complete());
  for (const RouteSegment& s : back.preview.segments) EXPECT_EQ(s.layer, 1);

  // A preference for another net changes nothing; nor does a negative cost.
  preferences.layers = {{2, 1}};
  EXPECT_EQ(Route(board, 1, config).preview, plain.preview);
  preferences.layers = {{1, 1}};
  preferences.off_layer_cost_permille = -5000;
  EXPECT_EQ(Route(board, 1, config).preview, plain.preview);

  // A disc to avoid across the straight line: the route goes round it.
  preferences = StepPreferences{};
  preferences.avoids.push_back(StepAvoidDisc{10 * kMm, 5 * kMm, 2 * kMm});
  preferences.avoid_cost_permille = 10000;
  const MazeRouteResult round = Route(board, 1, config);
  ASSERT_TRUE(round.Complete());
  EXPECT_GT(Detour(round.preview), 2 * kMm);
  EXPECT_GT(round.metrics.route_length_nm, plain.metrics.route_length_nm);
}

TEST(GridSearchTest, RefusalHistorySteersAwayFromContestedCells) {
  const Board board = ThroughPadBoard();
  RoutingConfig config = FixtureConfig();
  config.stackup.enabled = {true, false};
  RefusalHistory history(100 * kMm);
  std::vector<RefusedCell> cells;
  for (int64_t y = 3 * kMm; y <= 7 * kMm; y += 500000) cells.push_back(RefusedCell{{10 * kMm, y}, 0});
  history.Charge(cells);
  config.refusal_history = &history;
  const MazeRouteResult result = Route(board, 1, config);
  ASSERT_TRUE(result.Complete());
  EXPECT_GT(Detour(result.preview), 2 * kMm);
  // The same history on the other layer costs nothing here.
  RefusalHistory elsewhere(100 * kMm);
  for (RefusedCell& cell : cells) cell.layer = 1;
  elsewhere.Charge(cells);
  config.refusal_history = &elsewhere;
  EXPECT_EQ(Detour(Route(board, 1, config).preview), 0);
}

TEST(GridSearchTest, SkeletonDiscsKeepTracksAndViasAway) {
  const Board board = ThroughPadBoard();
  RoutingConfig config = FixtureConfig();
  const std::vector<SkeletonDisc> discs = {SkeletonDisc{{10 * kMm, 5 * kMm}, kMm, true, false, 0, false}};
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const MazeRouteResult result = RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(sink), nullptr,
                                                     {}, {}, {}, discs);
  ASSERT_TRUE(result.Complete());
  EXPECT_GE(Detour(result.preview), kMm);
  bool refused = false;
  for (const auto* e : sink.Of(TraceEvent::transition_evaluated)) refused = refused || e->reason_code == "ROUTING_JOINT_CONSTRAINT";
  EXPECT_TRUE(refused);

  // A disc on layer 0 only: the route changes layer under it instead.
  const std::vector<SkeletonDisc> front_only = {SkeletonDisc{{10 * kMm, 5 * kMm}, 3 * kMm, true, false, 0, true}};
  const MazeRouteResult under =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, {}, {}, {}, front_only);
  ASSERT_TRUE(under.Complete());
  bool on_back = false;
  for (const RouteSegment& s : under.preview.segments) on_back = on_back || s.layer == 1;
  EXPECT_TRUE(on_back);
  // A disc that blocks vias keeps every via out of it.
  std::vector<SkeletonDisc> both = front_only;
  both.push_back(SkeletonDisc{{10 * kMm, 5 * kMm}, 5 * kMm, false, true, 0, false});
  const MazeRouteResult kept =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, {}, {}, {}, both);
  for (const RouteVia& v : kept.preview.vias) {
    const int64_t dx = v.position.x - 10 * kMm;
    const int64_t dy = v.position.y - 5 * kMm;
    EXPECT_GE(dx * dx + dy * dy, 25 * kMm * kMm);
  }
}

TEST(GridSearchTest, SearchEndsOnCopperGoals) {
  // The goal pad carries a track of its net up to (14, 5) mm; the search may
  // end anywhere on it.
  Board board = ThroughPadBoard();
  board.tracks.push_back(Track{{14 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();
  const std::vector<MazeTerminalRef> refs = {{0, 0}, {1, 0}};
  const std::vector<CopperGoal> goals = {CopperGoal{{14 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 0, true}};
  const MazeRouteResult result =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, refs, {}, goals, {});
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
  ASSERT_FALSE(result.preview.segments.empty());
  EXPECT_EQ(result.preview.segments.back().end.x, 14 * kMm);
  EXPECT_EQ(result.metrics.route_length_nm, 12000000u);

  // With the references the other way round the search starts at J2 and
  // ends on the copper nearest J2's far side, which it is given as a point.
  const std::vector<MazeTerminalRef> reversed = {{1, 0}, {0, 0}};
  Board left = ThroughPadBoard();
  left.tracks.push_back(Track{{2 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  left.RebuildDerivedData();
  const std::vector<CopperGoal> point = {CopperGoal{{6 * kMm, 5 * kMm}, {6 * kMm, 5 * kMm}, 1, false}};
  const MazeRouteResult from_right =
      RouteTwoTerminalNet(left, ScopeOf({1}), config, RoutingTraceContext(), nullptr, reversed, {}, point, {});
  ASSERT_TRUE(from_right.Complete()) << ::testing::PrintToString(Codes(from_right.issues));
  EXPECT_EQ(from_right.preview.segments.front().start, (Point{18 * kMm, 5 * kMm}));
  EXPECT_EQ(from_right.metrics.route_length_nm, 12000000u);
}

// Two pads of the net on one spot off the grid: each terminal's way onto the
// grid runs out to the same grid point, so the path goes out and comes back
// over the same cells. No stub of it is laid: the pads meet where they are.
TEST(GridSearchTest, APathOutAndBackOverItselfLaysNoStub) {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A"});
  const Point spot{6920000, 4900000};
  for (const char* reference : {"R1", "R2"}) {
    const uint64_t f = AddFootprint(board, reference, spot);
    routing::testing::AddSmdPad(board, f, "1", Point{0, 0}, Point{100000, 100000}, 1);
  }
  board.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();
  const std::vector<MazeTerminalRef> refs = {{0, 0}, {1, 0}};
  const MazeRouteResult result =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, refs, {}, {}, {});
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
  EXPECT_TRUE(result.preview.segments.empty()) << ::testing::PrintToString(result.preview.segments);
  EXPECT_TRUE(result.preview.vias.empty());
}

TEST(GridSearchTest, JoiningTheNetsCopperStartsFromIt) {
  Board board = ThroughPadBoard();
  board.tracks.push_back(Track{{2 * kMm, 5 * kMm}, {12 * kMm, 5 * kMm}, 250000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.pattern_routing = true;
  const MazeRouteResult apart = Route(board, 1, config);
  ASSERT_TRUE(apart.Complete());
  config.join_net_copper = true;
  const MazeRouteResult joined = Route(board, 1, config);
  ASSERT_TRUE(joined.Complete()) << ::testing::PrintToString(Codes(joined.issues));
  EXPECT_LT(joined.metrics.route_length_nm, apart.metrics.route_length_nm);
  EXPECT_EQ(joined.metrics.route_length_nm, 6000000u);
  EXPECT_EQ(joined.preview.segments.front().start, (Point{12 * kMm, 5 * kMm}));
  const Board routed = maze_testing::WithCopper(board, joined.preview, config);
  EXPECT_THAT(Codes(ValidateRoutePreview(routed, ScopeOf({1}), config, RoutePreview{}).issues), ::testing::ElementsAre());
}

TEST(GridSearchTest, FanoutViasOpenRingsAroundThem) {
  // A front surface pad with a fan-out via of its net on a stub 2 mm away,
  // and a goal pad on the back: the fan-out record opens rings of sites
  // around the via on both layers.
  Board board = TwoPadBoard();
  board.footprints[0].pads[0].layers = {"F.Cu"};
  board.tracks.push_back(Track{{2 * kMm, 5 * kMm}, {2 * kMm, 7 * kMm}, 250000, "F.Cu", 1, "A"});
  board.vias.push_back(Via{{2 * kMm, 7 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
  board.footprints[1].pads[0].layers = {"B.Cu"};
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  MemoryTraceSink without_sink(TraceLevel::full_geometry, {});
  const MazeRouteResult without = Route(board, 1, config, RoutingTraceContext(without_sink));
  config.pad_fanouts.push_back(PadFanout{0, 0, Point{2 * kMm, 7 * kMm}});
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult result = Route(board, 1, config, RoutingTraceContext(sink));
  EXPECT_GT(sink.CountOf(TraceEvent::access_candidate), without_sink.CountOf(TraceEvent::access_candidate));
  bool from_via = false;
  for (const auto* e : sink.Of(TraceEvent::access_geometry)) {
    const auto& path = std::get<TracePathShape>(e->geometry);
    from_via = from_via || (path.points_nm.size() == 2 && path.points_nm[0] == Point{2 * kMm, 7 * kMm} && path.layer == 1);
  }
  EXPECT_TRUE(from_via);
  EXPECT_TRUE(without.Complete());
  EXPECT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
}

}  // namespace
}  // namespace router::routing
