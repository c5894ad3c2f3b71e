#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

#include "routing/finishing/route_quantize.h"

namespace router::routing {
namespace {

TEST(SnapToQuantumTest, RoundsToTheNearestMultipleHalvesAwayFromZero) {
  const std::vector<std::tuple<int64_t, int64_t, int64_t>> cases{
      {5, 10, 10},  {-5, 10, -10}, {-15, 10, -20}, {15, 10, 20}, {14, 10, 10}, {-14, 10, -10},
      {4, 10, 0},   {3, 7, 0},     {4, 7, 7},      {-4, 7, -7},  {0, 10, 0},   {7, 0, 7},
      {7, 1, 7},    {7, -10, 7},   {-7, 1, -7}};
  for (const auto& [value, quantum, expected] : cases) {
    EXPECT_EQ(SnapToQuantum(value, quantum), expected) << value << " " << quantum;
  }
}

TEST(SnapToQuantumTest, SaturatesAtTheLimits) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(SnapToQuantum(max, 10), max);
  EXPECT_EQ(SnapToQuantum(min, 10), min);
  EXPECT_EQ(SnapToQuantum(max, max), max);
  EXPECT_EQ(SnapToQuantum(min + 1, max), min + 1);
  EXPECT_EQ(SnapToQuantum(min + 2, max), min + 1);
  EXPECT_EQ(SnapToQuantum(max - 3, 2), max - 3);
  EXPECT_EQ(SnapToQuantum(max - 1, 4), max);
}

TEST(QuantizeRouteTest, QuantumOneDropsOnlyZeroLengthSegments) {
  RoutePreview route;
  route.segments = {{{1, 2}, {3, 4}, 0, 100, 1}, {{5, 5}, {5, 5}, 1, 100, 1}};
  route.vias = {{{7, 9}, 600, 300, 1, 0, 1}};
  const QuantizedRoute out = QuantizeRoute(route, 1);
  EXPECT_EQ(out.segments_dropped, 1u);
  EXPECT_EQ(out.points_moved, 0u);
  EXPECT_EQ(out.largest_move_nm, 0);
  ASSERT_EQ(out.route.segments.size(), 1u);
  EXPECT_EQ(out.route.segments[0], route.segments[0]);
  EXPECT_EQ(out.route.vias, route.vias);
}

TEST(QuantizeRouteTest, SnapsCountsMovesAndKeepsArcsAndVias) {
  RoutePreview route;
  route.segments = {{{3, 3}, {6, 6}, 0, 100, 1}, {{11, 0}, {40, 0}, 0, 100, 1}};
  route.arcs = {{{1, 1}, {2, 3}, {5, 1}, 0, 50, 1}};
  route.vias = {{{4, 4}, 600, 300, 1, 0, 1}};
  const QuantizedRoute out = QuantizeRoute(route, 10);
  // (3,3) and (6,6) both snap to (0,0) and (10,10): kept; (11,0)->(10,0).
  EXPECT_EQ(out.segments_dropped, 0u);
  EXPECT_EQ(out.points_moved, 4u);
  EXPECT_EQ(out.largest_move_nm, 6);  // (4,4) -> (0,0): ceil(5.66)
  EXPECT_EQ(out.arcs_kept, 1u);
  EXPECT_EQ(out.route.arcs, route.arcs);
  ASSERT_EQ(out.route.vias.size(), 1u);
  EXPECT_EQ(out.route.vias[0].position, (Point{0, 0}));
  RoutePreview shorty;
  shorty.segments = {{{1, 1}, {3, 2}, 0, 100, 1}};
  EXPECT_EQ(QuantizeRoute(shorty, 10).segments_dropped, 1u);
}

TEST(ArcExactOnQuantumTest, NeedsGridEndsALatticeCentreAndAMinorSweep) {
  // Centre (0, 0), a quarter turn.
  EXPECT_TRUE(ArcExactOnQuantum(RouteArc{{50, 0}, {30, 40}, {0, 50}, 0, 10, 1}, 10));
  EXPECT_FALSE(ArcExactOnQuantum(RouteArc{{50, 0}, {30, 40}, {0, 50}, 0, 10, 1}, 20));
  // Half a turn is not exact.
  EXPECT_FALSE(ArcExactOnQuantum(RouteArc{{100, 0}, {0, 100}, {-100, 0}, 0, 10, 1}, 1));
  // Centre (1.5, y): not a lattice point.
  EXPECT_FALSE(ArcExactOnQuantum(RouteArc{{0, 0}, {1, 1}, {3, 0}, 0, 10, 1}, 1));
  // Ends on the 10 nm grid, centre (5, 5) only on the 5 nm one.
  const RouteArc arc{{10, 0}, {12, 6}, {10, 10}, 0, 10, 1};
  EXPECT_FALSE(ArcExactOnQuantum(arc, 10));
  EXPECT_TRUE(ArcExactOnQuantum(arc, 5));
  EXPECT_TRUE(ArcExactOnQuantum(arc, 1));
}

TEST(SplitAtJunctionsTest, SplitsAtInteriorEndsOfTheSameLayerAndNet) {
  RoutePreview route;
  route.segments = {{{0, 0}, {100, 0}, 0, 10, 1},
                    {{40, 0}, {40, 50}, 0, 10, 1},
                    {{70, 0}, {70, -50}, 0, 10, 1},
                    {{40, 0}, {40, -20}, 0, 10, 1},
                    {{20, 0}, {20, 9}, 1, 10, 1},
                    {{30, 0}, {30, 9}, 0, 10, 2}};
  EXPECT_EQ(SplitAtJunctions(route), 2u);
  ASSERT_EQ(route.segments.size(), 8u);
  EXPECT_EQ(route.segments[0].end, (Point{40, 0}));
  EXPECT_EQ(route.segments[1].start, (Point{40, 0}));
  EXPECT_EQ(route.segments[1].end, (Point{70, 0}));
  EXPECT_EQ(route.segments[2].end, (Point{100, 0}));
  RoutePreview reversed;
  reversed.segments = {{{100, 0}, {0, 0}, 0, 10, 1}, {{40, 0}, {40, 5}, 0, 10, 1}};
  reversed.arcs = {{{70, 0}, {75, 5}, {80, 0}, 0, 10, 1}};
  EXPECT_EQ(SplitAtJunctions(reversed), 3u);
  EXPECT_EQ(reversed.segments[0].end, (Point{80, 0}));
  EXPECT_EQ(reversed.segments[1].end, (Point{70, 0}));
  EXPECT_EQ(reversed.segments[2].end, (Point{40, 0}));
}

}  // namespace
}  // namespace router::routing
