#include <gtest/gtest.h>

#include <vector>

#include "routing/topology/topological_search.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing {
namespace {

using namespace topology_search;

TEST(TopologicalSpinesTest, FunnelKeepsCollinearCorners) {
  const std::vector<Point> path =
      Funnel({0, 0}, {Portal{{10, 10}, {10, -10}}, Portal{{20, 10}, {20, -20}}}, {30, -30});
  EXPECT_EQ(path, (std::vector<Point>{{0, 0}, {10, -10}, {20, -20}, {30, -30}}));
}

TEST(TopologicalSpinesTest, FunnelStraightCorridorAndACornerAtAMovedEnd) {
  const std::vector<Portal> corridor{{{10, 10}, {10, -10}}, {{20, 10}, {20, -10}}, {{30, 10}, {30, -10}}};
  EXPECT_EQ(Funnel({0, 0}, corridor, {40, 0}), (std::vector<Point>{{0, 0}, {40, 0}}));
  std::vector<Portal> moved = corridor;
  moved[1].right = {20, 5};  // the right end now lies above the line
  EXPECT_EQ(Funnel({0, 0}, moved, {40, 0}), (std::vector<Point>{{0, 0}, {20, 5}, {40, 0}}));
  EXPECT_EQ(Funnel({1, 1}, {}, {5, 5}), (std::vector<Point>{{1, 1}, {5, 5}}));
  EXPECT_EQ(Funnel({1, 1}, {}, {1, 1}), (std::vector<Point>{{1, 1}}));
}

// Two triangles sharing the edge from point 1 to point 2.
geometry::RoutingPartition TwoTriangles(Point p0, Point p1, Point p2, Point p3) {
  geometry::RoutingPartition partition;
  partition.points = {p0, p1, p2, p3};
  partition.triangles = {{0, 1, 2}, {1, 2, 3}};
  return partition;
}

TopologicalSection AcrossTheSharedEdge() {
  TopologicalSection section;
  section.net = 1;
  section.edges = {{1, 2}};
  section.triangles = {0, 1};
  return section;
}

TEST(TopologicalSpinesTest, PullTautSqueezesAShortEdgeAndNarrowsALongOne) {
  const TopologicalSection section = AcrossTheSharedEdge();
  // A vertical edge of 100000 nm: not longer than twice 60000.
  const auto vertical = TwoTriangles({-100000, 50000}, {0, 0}, {0, 100000}, {100000, 50000});
  const TautPath squeezed = PullTaut(vertical, section, {-50000, 50000}, {50000, 50000}, 60000, 0, ~uint64_t{0});
  EXPECT_TRUE(squeezed.squeezed);
  EXPECT_EQ(squeezed.narrowest_nm, 100000);
  EXPECT_EQ(squeezed.narrowest_edge, 0u);
  EXPECT_EQ(squeezed.points, (std::vector<Point>{{-50000, 50000}, {50000, 50000}}));

  // The diagonal of a 100000 nm square (141421 nm) loses 42426 nm per axis
  // at each end. A path that would pass beyond the (0, 0) end bends at
  // (42426, 42426); the corner then moves along its bisector into the right
  // angle by w / sin 45 degrees: 84852 nm, 59999 nm per axis after truncation.
  const auto diagonal = TwoTriangles({0, 100000}, {0, 0}, {100000, 100000}, {100000, 0});
  const TautPath narrowed =
      PullTaut(diagonal, section, {-57574, 42426}, {42426, -57574}, 60000, 0, ~uint64_t{0});
  EXPECT_FALSE(narrowed.squeezed);
  EXPECT_EQ(narrowed.narrowest_nm, 141421);
  EXPECT_EQ(narrowed.points, (std::vector<Point>{{-57574, 42426}, {42426 - 59999, 42426 - 59999}, {42426, -57574}}));
  // Without a clearance the corner is the edge's end itself.
  const TautPath bare = PullTaut(diagonal, section, {-57574, 0}, {0, -57574}, 0, 0, ~uint64_t{0});
  EXPECT_EQ(bare.points, (std::vector<Point>{{-57574, 0}, {0, 0}, {0, -57574}}));
  // An empty range is the straight path.
  const TautPath empty = PullTaut(diagonal, section, {1, 2}, {3, 4}, 60000, 1, 1);
  EXPECT_EQ(empty.points, (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(empty.narrowest_nm, 0);
  EXPECT_EQ(empty.narrowest_edge, 0u);
  EXPECT_FALSE(empty.squeezed);
}

TEST(TopologicalSpinesTest, PullTautZeroLengthEdge) {
  TopologicalSection section = AcrossTheSharedEdge();
  auto partition = TwoTriangles({-10, 0}, {0, 0}, {0, 0}, {10, 0});
  const TautPath r = PullTaut(partition, section, {-5, 0}, {5, 0}, 3, 0, 5);
  EXPECT_EQ(r.narrowest_nm, 0);
  EXPECT_TRUE(r.squeezed);
}

TEST(TopologicalSpinesTest, ChordAtBothMidpointsIsDecidedByCornerOrder) {
  const Chord chord{5, ChordEnd{0, EdgeFraction{1, 2}, 0}, ChordEnd{1, EdgeFraction{1, 2}, 0}};
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord}, 1, 0, 1, nullptr), 1u);
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 2, 1}, {chord}, 1, 0, 1, nullptr), 0u);
  // Own net and skipped nets never count.
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord}, 5, 0, 1, nullptr), 0u);
  const std::set<int32_t> skip{5};
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord}, 1, 0, 1, &skip), 0u);
  // A chord from side 0 near corner 0 to side 2 near corner 2 interleaves with paths between
  // side 2's midpoint and sides 0 or 1, not with a path from side 0 to side 1.
  const Chord chord_02{5, ChordEnd{0, EdgeFraction{1, 4}, 0}, ChordEnd{2, EdgeFraction{1, 4}, 0}};
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord_02}, 1, 0, 2, nullptr), 1u);
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord_02}, 1, 2, 1, nullptr), 1u);
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {chord_02}, 1, 0, 1, nullptr), 0u);
  // A nested chord (both ends outside the path's span) is not crossed.
  const Chord nested{5, ChordEnd{0, EdgeFraction{1, 4}, 0}, ChordEnd{2, EdgeFraction{3, 4}, 0}};
  EXPECT_EQ(CrossingsThrough(geometry::Triangle{0, 1, 2}, {nested}, 1, 0, 2, nullptr), 0u);
}

// Fractions of board-sized cross products: the cross-multiplied products
// pass 2^127, which 128-bit arithmetic cannot hold.
TEST(TopologicalSpinesTest, FractionOrderStaysExactBeyondHundredTwentyEightBits) {
  const __int128 big = __int128{1} << 100;
  const EdgeFraction a{big, big + 1};
  const EdgeFraction b{big - 1, big};
  EXPECT_EQ(CompareFractions(a, b), 1);
  EXPECT_EQ(CompareFractions(b, a), -1);
  EXPECT_EQ(CompareFractions(EdgeFraction{big, 2 * big}, EdgeFraction{1, 2}), 0);
  EXPECT_EQ(CompareFractions(EdgeFraction{-big, big + 3}, EdgeFraction{0, 1}), -1);
}

TEST(TopologicalSpinesTest, SpineParametersAtAnEndAndAlongAnEdge) {
  const auto partition = TwoTriangles({-30, 0}, {0, 0}, {0, 30}, {30, 0});
  const TopologicalSection section = AcrossTheSharedEdge();
  // A spine through point 1 exactly.
  const auto at_end = SpineParameters(partition, section, {{-30, 0}, {30, 0}});
  ASSERT_TRUE(at_end[0].has_value());
  EXPECT_EQ(at_end[0]->numerator, 0);
  EXPECT_GT(at_end[0]->denominator, 0);
  // Along the edge itself.
  const auto along = SpineParameters(partition, section, {{0, -30}, {0, 120}});
  ASSERT_TRUE(along[0].has_value());
  EXPECT_EQ(along[0]->numerator, 0);
  EXPECT_EQ(along[0]->denominator, 1);
  // Missing the edge.
  const auto miss = SpineParameters(partition, section, {{-30, 0}, {-10, 0}});
  EXPECT_FALSE(miss[0].has_value());
}

TEST(TopologicalSpinesTest, PositionNearPicksTheEarliestNearestCentroid) {
  const auto partition = TwoTriangles({-30, 0}, {0, 0}, {0, 30}, {30, 0});
  const TopologicalSection section = AcrossTheSharedEdge();
  EXPECT_EQ(PositionNear(partition, section, {-30, 30}), 0u);  // tripled centroids (-30, 30) and (30, 30)
  EXPECT_EQ(PositionNear(partition, section, {30, 30}), 1u);
  EXPECT_EQ(PositionNear(partition, section, {0, 30}), 0u);    // a tie
}

}  // namespace
}  // namespace router::routing
