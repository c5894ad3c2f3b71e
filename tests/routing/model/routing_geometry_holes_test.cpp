#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

DrilledHole ViaHole(int64_t x, int64_t y, int64_t drill, int32_t net) {
  return DrilledHole{{x, y}, static_cast<int64_t>((static_cast<__int128>(drill) + 1) / 2), net, true};
}

TEST(HoleTooCloseToTest, NothingToAskWithoutRulesOrHoles) {
  int asked = 0;
  const HoleFilter counting = [&](uint64_t) {
    ++asked;
    return true;
  };
  const std::vector<DrilledHole> holes = {ViaHole(0, 0, 300000, 1)};
  EXPECT_EQ(HoleTooCloseTo(holes, {}, {10, 0}, 2, 300000, counting), std::nullopt);
  EXPECT_EQ(HoleTooCloseTo({}, {{false, false, 200000}}, {10, 0}, 2, 300000, counting), std::nullopt);
  EXPECT_EQ(asked, 0);
  const HoleFilter none = [](uint64_t) { return false; };
  EXPECT_EQ(HoleTooCloseTo(holes, {{false, false, 200000}}, {10, 0}, 2, 300000, none), std::nullopt);
}

TEST(HoleTooCloseToTest, SpacingBoundaryIsExact) {
  // Radius 150000 each and 200000 of spacing: centres must keep 500000.
  const std::vector<HoleSpacing> rules = {{false, false, 200000}};
  struct Case {
    Point centre;
    bool too_close;
  };
  const std::vector<Case> cases = {
      {{499999, 0}, true},
      {{500000, 0}, false},
      {{-499999, 0}, true},
      {{0, 500000}, false},
      {{300000, 400000}, false},  // exactly 500000 on a diagonal
      {{300000, 399999}, true},
  };
  const std::vector<DrilledHole> holes = {ViaHole(0, 0, 300000, 1)};
  for (const auto& c : cases) {
    EXPECT_EQ(HoleTooCloseTo(holes, rules, c.centre, 2, 300000).has_value(), c.too_close)
        << c.centre.x << "," << c.centre.y;
  }
}

TEST(HoleTooCloseToTest, RuleKindsTable) {
  const std::vector<DrilledHole> holes = {
      ViaHole(0, 0, 300000, 5),
      DrilledHole{{0, 10}, 150000, 0, false},  // non-plated pad hole, net 0
      DrilledHole{{0, 20}, 150000, 6, false},  // plated pad hole of net 6
  };
  auto only = [](uint64_t keep) { return HoleFilter([keep](uint64_t i) { return i == keep; }); };
  struct Case {
    HoleSpacing rule;
    uint64_t hole;
    int32_t net;
    bool too_close;
  };
  const std::vector<Case> cases = {
      {{false, true, 200000}, 0, 5, false},  // same net: exempt
      {{false, true, 200000}, 0, 4, true},
      {{false, true, 200000}, 1, 0, true},   // net 0 counts as another net, even for net 0
      {{false, true, 200000}, 1, 5, true},
      {{true, false, 200000}, 2, 4, false},  // vias only: pad holes are ignored
      {{true, false, 200000}, 0, 4, true},
      {{false, false, -1}, 0, 4, false},     // a negative minimum never applies
      {{false, false, 0}, 0, 4, true},       // 0 forbids overlapping holes
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto& c = cases[k];
    const auto hit = HoleTooCloseTo(holes, {c.rule}, {100000, 0}, c.net, 300000, only(c.hole));
    EXPECT_EQ(hit.has_value(), c.too_close) << k;
    if (hit) {
      EXPECT_EQ(*hit, c.hole) << k;
    }
  }
}

TEST(HoleTooCloseToTest, TheNewViaItselfIsSkippedButAnotherNetsHoleThereIsNot) {
  const std::vector<HoleSpacing> rules = {{false, false, 0}};
  const std::vector<DrilledHole> own = {ViaHole(1000, 1000, 300000, 3)};
  EXPECT_EQ(HoleTooCloseTo(own, rules, {1000, 1000}, 3, 300000), std::nullopt);
  const std::vector<DrilledHole> other = {ViaHole(1000, 1000, 300000, 4)};
  EXPECT_EQ(HoleTooCloseTo(other, rules, {1000, 1000}, 3, 300000), uint64_t{0});
  const std::vector<DrilledHole> pad = {DrilledHole{{1000, 1000}, 150000, 3, false}};
  EXPECT_EQ(HoleTooCloseTo(pad, rules, {1000, 1000}, 3, 300000), uint64_t{0});
}

TEST(HoleTooCloseToTest, ReportsTheOffenderOfLeastXThenEarliest) {
  const std::vector<HoleSpacing> rules = {{false, false, 100000}};
  const std::vector<DrilledHole> holes = {
      ViaHole(-2000000, 0, 300000, 1),  // far away, outside the window
      ViaHole(-100000, 50, 300000, 1),
      ViaHole(-100000, -50, 300000, 1),
      ViaHole(50000, 0, 300000, 1),
      ViaHole(3000000, 0, 300000, 1),
  };
  EXPECT_EQ(HoleTooCloseTo(holes, rules, {0, 0}, 2, 300000), uint64_t{1});
}

TEST(HoleTooCloseToTest, TheWindowUsesTheLargestAcceptedRadius) {
  // A big hole far to the left reaches the new hole; a small one between them
  // does not. The search window must reach back to the big one.
  const std::vector<HoleSpacing> rules = {{false, false, 0}};
  const std::vector<DrilledHole> holes = {
      DrilledHole{{-5000000, 0}, 5100000, 1, false},
      ViaHole(-600000, 0, 300000, 1),
  };
  EXPECT_EQ(HoleTooCloseTo(holes, rules, {0, 0}, 2, 300000), uint64_t{0});
}

// With the geometry's largest radius as the bound, the answer is the scan's,
// on random holes and rules, also as via holes are added one by one.
TEST(HoleTooCloseToTest, TheKeptLargestRadiusGivesTheScansAnswer) {
  std::mt19937_64 random(9);
  for (int round = 0; round < 40; ++round) {
    RoutingGeometry geometry;
    geometry.spacing_rules = {{round % 2 == 0, round % 3 == 0, static_cast<int64_t>(random() % 400000)}};
    for (int i = 0; i < 30; ++i) {
      AddViaHole(geometry, Point{static_cast<int64_t>(random() % 20000000), static_cast<int64_t>(random() % 20000000)},
                 100000 + static_cast<int64_t>(random() % (i % 7 == 0 ? 4000000 : 400000)),
                 static_cast<int32_t>(random() % 4));
      int64_t largest = 0;
      for (const DrilledHole& hole : geometry.holes) largest = std::max(largest, hole.radius);
      ASSERT_EQ(geometry.largest_hole_radius, largest);
      for (int q = 0; q < 20; ++q) {
        const Point centre{static_cast<int64_t>(random() % 20000000), static_cast<int64_t>(random() % 20000000)};
        const int32_t net = static_cast<int32_t>(random() % 4);
        const int64_t drill = 100000 + static_cast<int64_t>(random() % 600000);
        EXPECT_EQ(HoleTooCloseTo(geometry.holes, geometry.spacing_rules, centre, net, drill,
                                 geometry.largest_hole_radius),
                  HoleTooCloseTo(geometry.holes, geometry.spacing_rules, centre, net, drill));
      }
    }
  }
}

TEST(HoleTooCloseToTest, ExtremeCoordinatesAndDrillsDoNotOverflow) {
  const std::vector<HoleSpacing> rules = {{false, false, kMax}};
  const std::vector<DrilledHole> holes = {ViaHole(kMin, kMin, kMax, 1), ViaHole(kMax, kMax, kMax, 1)};
  // Everything is within an int64-sized spacing of everything.
  EXPECT_EQ(HoleTooCloseTo(holes, rules, {0, 0}, 2, kMax), uint64_t{0});
  const std::vector<HoleSpacing> small = {{false, false, 0}};
  const std::vector<DrilledHole> far = {ViaHole(kMin, kMin, 2, 1), ViaHole(kMax, kMax, 2, 1)};
  EXPECT_EQ(HoleTooCloseTo(far, small, {0, 0}, 2, 2), std::nullopt);
  EXPECT_EQ(HoleTooCloseTo(far, small, {kMax, kMax - 1}, 2, 2), uint64_t{1});
}

// Other nets' copper keeps exactly the hole clearance from a hole, also
// when the hole clearance is below the default clearance but above the
// clearance both nets' own rules ask: the pad's copper then keeps less from
// the track than its hole must.
TEST(HoleClearanceTest, TracksKeepExactlyTheHoleClearanceWhateverTheNetsClearances) {
  using testing::kMm;
  Board board = testing::FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t j1 = testing::AddFootprint(board, "J1", {10 * kMm, 5 * kMm});
  testing::AddThroughPad(board, j1, "1", {0, 0}, kMm, 800000, 2);
  board.RebuildDerivedData();
  RoutingConfig config = testing::FixtureConfig();
  config.clearance = 250000;
  config.hole_clearance = 220000;
  config.net_rules.resize(3);
  config.net_rules[1].clearance = 100000;
  config.net_rules[2].clearance = 100000;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  ASSERT_TRUE(geometry.Valid());
  // Pad copper asks 0.125 + 0.5 + 0.1 = 0.725 mm of the centre line, the
  // hole 0.125 + 0.4 + 0.22 = 0.745 mm.
  const int64_t reach = 125000 + config.clearance;
  for (const auto& [offset, legal] : std::vector<std::pair<int64_t, bool>>{{745000, true}, {744999, false}}) {
    SCOPED_TRACE(offset);
    const Point a{5 * kMm, 5 * kMm + offset};
    const Point b{15 * kMm, 5 * kMm + offset};
    const ConductorVerdict verdict = ClassifyRoutingSegment(geometry, a, b, 0, 1, reach, AnglePolicy::orthogonal);
    EXPECT_EQ(verdict.Legal(), legal);
    if (!legal) {
      EXPECT_EQ(verdict.obstacle_label, "hole of pad J1:1");
    }
  }
  // Without a hole clearance of its own the pad's copper decides.
  config.hole_clearance = 0;
  EXPECT_TRUE(ClassifyRoutingSegment(BuildRoutingGeometry(board, config), {5 * kMm, 5725000}, {15 * kMm, 5725000},
                                     0, 1, reach, AnglePolicy::orthogonal)
                  .Legal());
}

// A new via's own hole keeps the hole clearance from other nets' copper on
// every layer; its copper keeps the copper clearance.
TEST(HoleClearanceTest, ANewViasHoleKeepsTheHoleClearance) {
  using testing::kMm;
  Board board = testing::FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  board.tracks.push_back(Track{{2 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 250000, "B.Cu", 2, "B"});
  board.RebuildDerivedData();
  RoutingConfig config = testing::FixtureConfig();
  config.clearance = 100000;
  config.hole_clearance = 250000;
  config.via_diameter = 600000;
  config.via_drill = 400000;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  // Copper asks 0.125 + 0.1 + 0.3 = 0.525 mm of the track's centre line, the
  // hole 0.125 + 0.25 + 0.2 = 0.575 mm.
  for (const auto& [offset, legal] :
       std::vector<std::pair<int64_t, bool>>{{575000, true}, {574999, false}, {525000, false}}) {
    SCOPED_TRACE(offset);
    const Point at{10 * kMm, 5 * kMm + offset};
    uint64_t layer = 99;
    const ConductorVerdict verdict =
        ClassifyViaLanding(geometry, config.stackup, at, 1, config.via_diameter, config.clearance, &layer);
    EXPECT_EQ(verdict.Legal(), legal);
    EXPECT_EQ(ClassifyViaHole(geometry, at, 1, 1, config.via_drill).Legal(), legal);
    if (!legal) {
      EXPECT_EQ(layer, 1u);
      EXPECT_EQ(verdict.obstacle_label, "track");
    }
    // The track is on B.Cu only; a hole of the track's own net is never asked.
    EXPECT_TRUE(ClassifyViaHole(geometry, at, 0, 1, config.via_drill).Legal());
    EXPECT_TRUE(ClassifyViaHole(geometry, at, 1, 2, config.via_drill).Legal());
  }
}

TEST(AddViaHoleTest, KeepsXOrderAndEmptiesTheMemo) {
  RoutingGeometry g;
  g.holes = {ViaHole(0, 0, 300000, 1), ViaHole(100, 0, 300000, 2), ViaHole(200, 0, 300000, 3)};
  g.verdict_memo.Store({}, 1);
  AddViaHole(g, {100, 7}, 0, 9);
  EXPECT_EQ(g.holes.size(), 3u);
  EXPECT_EQ(g.verdict_memo.Size(), 0u);

  g.verdict_memo.Store({}, 1);
  AddViaHole(g, {100, 7}, 301, 9);
  EXPECT_EQ(g.verdict_memo.Size(), 0u);
  ASSERT_EQ(g.holes.size(), 4u);
  EXPECT_EQ(g.holes[2], (DrilledHole{{100, 7}, 151, 9, true}));  // after the older hole at x = 100
  EXPECT_EQ(g.holes[1].net, 2);
  AddViaHole(g, {-5, 0}, 10, 4);
  EXPECT_EQ(g.holes[0].centre.x, -5);
  AddViaHole(g, {kMax, 0}, kMax, 4);
  EXPECT_EQ(g.holes.back().radius, int64_t{1} << 62);
}

TEST(RebuildObstacleIndexTest, ListsUnboundedObstaclesAndMakesTheIndexCurrent) {
  RoutingGeometry g;
  for (int i = 0; i < 12; ++i) {
    RoutingObstacle o;
    o.bounds = Bounds{i * 100, 0, i * 100 + 50, 50, i % 5 != 2};
    g.obstacles.push_back(o);
  }
  g.verdict_memo.Store({}, 1);
  RebuildObstacleIndex(g);
  EXPECT_EQ(g.unbounded_obstacles, (std::vector<uint64_t>{2, 7}));
  EXPECT_EQ(g.index.box_count, 12u);
  EXPECT_EQ(g.verdict_memo.Size(), 0u);
  std::vector<uint64_t> out;
  g.index.Overlapping(Bounds{0, 0, 1200, 50, true}, out);
  EXPECT_EQ(out.size(), 10u);

  g.obstacles.clear();
  RebuildObstacleIndex(g);
  EXPECT_TRUE(g.unbounded_obstacles.empty());
  EXPECT_TRUE(g.index.nodes.empty());
  EXPECT_EQ(g.index.box_count, 0u);
}

}  // namespace
}  // namespace router::routing
