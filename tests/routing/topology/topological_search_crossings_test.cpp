#include <gtest/gtest.h>

#include <vector>

#include "routing/topology/topological_search.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing {
namespace {

using topology_search::CollectCrossings;

// A 60 square split by its diagonal from point 0 to point 2 (triangle 0
// below it, 1 above), with a neighbour triangle on each side: left 2,
// right 3, bottom 4, top 5.
geometry::RoutingPartition Square() {
  geometry::RoutingPartition p;
  p.points = {{0, 0}, {60, 0}, {60, 60}, {0, 60}, {-60, 30}, {120, 60}, {30, -60}, {30, 120}};
  p.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {1, 2, 5}, {0, 1, 6}, {2, 3, 7}};
  return p;
}

TopologicalSection Section(int32_t net, std::vector<uint64_t> triangles, std::vector<geometry::PartitionEdge> edges) {
  TopologicalSection s;
  s.net = net;
  s.triangles = std::move(triangles);
  s.edges = std::move(edges);
  return s;
}

// Left to right, a little rising: it crosses the diagonal at x = 35.6.
TopologicalSection LeftToRight(int32_t net) { return Section(net, {2, 1, 0, 3}, {{0, 3}, {0, 2}, {1, 2}}); }
// Bottom to top along x = 30: it crosses the diagonal at its middle.
TopologicalSection BottomToTop(int32_t net) { return Section(net, {4, 0, 1, 5}, {{0, 1}, {0, 2}, {2, 3}}); }

TEST(TopologicalCrossingsTest, CrossingSectionsAndTheOrderAlongEdges) {
  const auto partition = Square();
  const std::vector<TopologicalSection> sections{LeftToRight(1), BottomToTop(2)};
  TopologicalSearchResult result;
  CollectCrossings(partition, sections, 500000, result);
  ASSERT_EQ(result.crossings.size(), 1u);
  EXPECT_EQ(result.crossings[0].first_section, 0u);
  EXPECT_EQ(result.crossings[0].second_section, 1u);
  EXPECT_EQ(result.crossings[0].triangle, 1u);
  EXPECT_TRUE(result.proximities.empty());  // a crossing pair is never also a proximity
  ASSERT_EQ(result.edge_occupancy.size(), 5u);
  const std::vector<std::pair<geometry::PartitionEdge, std::vector<uint64_t>>> expected = {
      {{0, 1}, {1}}, {{0, 2}, {1, 0}}, {{0, 3}, {0}}, {{1, 2}, {0}}, {{2, 3}, {1}}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.edge_occupancy[i].edge, expected[i].first) << i;
    EXPECT_EQ(result.edge_occupancy[i].occupants, expected[i].second) << i;
  }
}

TEST(TopologicalCrossingsTest, SameNetInterleavingIsACrossing) {
  const auto partition = Square();
  TopologicalSearchResult result;
  CollectCrossings(partition, {LeftToRight(4), BottomToTop(4)}, 500000, result);
  EXPECT_EQ(result.crossings.size(), 1u);
}

TEST(TopologicalCrossingsTest, SideBySideSectionsAreProximitiesOfOtherNetsOnly) {
  const auto partition = Square();
  // Both along one path: equal fractions everywhere, ordered by index.
  TopologicalSearchResult other;
  CollectCrossings(partition, {LeftToRight(1), LeftToRight(2)}, 500000, other);
  EXPECT_TRUE(other.crossings.empty());
  ASSERT_EQ(other.proximities.size(), 1u);
  EXPECT_EQ(other.proximities[0].first_section, 0u);
  EXPECT_EQ(other.proximities[0].second_section, 1u);
  EXPECT_EQ(other.proximities[0].first_position, 0u);
  EXPECT_EQ(other.edge_occupancy[1].occupants, (std::vector<uint64_t>{0, 1}));
  TopologicalSearchResult same;
  CollectCrossings(partition, {LeftToRight(1), LeftToRight(1)}, 500000, same);
  EXPECT_TRUE(same.proximities.empty());
}

TEST(TopologicalCrossingsTest, SectionsWithoutEdgesTakeNoPart) {
  const auto partition = Square();
  TopologicalSearchResult result;
  CollectCrossings(partition, {Section(1, {0}, {}), LeftToRight(2)}, 500000, result);
  EXPECT_TRUE(result.crossings.empty());
  EXPECT_TRUE(result.proximities.empty());
  for (const EdgeOccupancy& e : result.edge_occupancy) EXPECT_EQ(e.occupants, (std::vector<uint64_t>{1}));
}

// Far from the origin the fractions' cross-multiplied products pass 2^127;
// the order along the diagonal must still be the true one.
TEST(TopologicalCrossingsTest, OrderAlongEdgesStaysExactFarFromTheOrigin) {
  geometry::RoutingPartition partition = Square();
  const int64_t scale = 30000000;  // the square becomes 1.8 m wide
  for (Point& p : partition.points) p = Point{p.x * scale - 900000000, p.y * scale - 900000000};
  TopologicalSearchResult result;
  CollectCrossings(partition, {LeftToRight(1), BottomToTop(2)}, 500000, result);
  ASSERT_EQ(result.crossings.size(), 1u);
  EXPECT_EQ(result.crossings[0].triangle, 1u);
  ASSERT_EQ(result.edge_occupancy.size(), 5u);
  EXPECT_EQ(result.edge_occupancy[1].occupants, (std::vector<uint64_t>{1, 0}));
}

}  // namespace
}  // namespace router::routing
