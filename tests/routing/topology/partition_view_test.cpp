#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "routing/topology/partition_view.h"
#include "routing/topology/topological_search.h"

namespace router::routing {
namespace {

using namespace topology_view;

// The square (0,0)-(30,30) as two triangles: 0 below the diagonal (0,0)-(30,30), 1 above it.
geometry::RoutingPartition Square() {
  geometry::RoutingPartition partition;
  partition.points = {{0, 0}, {0, 30}, {30, 0}, {30, 30}};
  partition.triangles = {{0, 2, 3}, {0, 3, 1}};
  partition.constrained = {{0, 1}, {0, 2}};
  return partition;
}

Region RegionOf(std::vector<Point> polygon, int32_t net, bool blocks, bool binds) {
  Region region;
  region.polygon = Tripled(polygon);
  region.box = topology_view::BoxOf(region.polygon);
  region.net = net;
  region.blocks = blocks;
  region.binds = binds;
  return region;
}

// Triangle 0's centroid is (20, 10); triangle 1's is (10, 20).
const std::vector<Point> kLowerRight{{15, 5}, {25, 5}, {25, 15}, {15, 15}};
const std::vector<Point> kUpperLeft{{5, 15}, {15, 15}, {15, 25}, {5, 25}};

TEST(PartitionViewTest, BindingPadsOfTwoNetsCloseATriangleToBoth) {
  const auto partition = Square();
  const Classification c = ClassifyTriangles(
      partition, {RegionOf(kLowerRight, 5, false, true), RegionOf(kLowerRight, 7, false, true)}, {}, false);
  EXPECT_FALSE(Enterable(c, 0, 5));
  EXPECT_FALSE(Enterable(c, 0, 7));
  EXPECT_TRUE(Enterable(c, 1, 5));
  EXPECT_EQ(c.region_nets[0], (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(c.region_triangles[0], std::vector<uint64_t>{0});
}

TEST(PartitionViewTest, BindingNonBindingAndBlockingRegions) {
  const auto partition = Square();
  const Classification c = ClassifyTriangles(
      partition, {RegionOf(kLowerRight, 5, false, true), RegionOf(kUpperLeft, 6, false, false),
                  RegionOf(kUpperLeft, 0, true, true)},
      {}, false);
  EXPECT_TRUE(Enterable(c, 0, 5));
  EXPECT_FALSE(Enterable(c, 0, 6));
  // Blocked by the keep-out, yet still listed under the pad region.
  EXPECT_TRUE(c.blocked[1]);
  EXPECT_FALSE(Enterable(c, 1, 6));
  EXPECT_EQ(c.region_nets[1], std::vector<int32_t>{6});
  EXPECT_TRUE(c.region_triangles[2].empty());
  EXPECT_FALSE(Enterable(c, 99, 5));
}

TEST(PartitionViewTest, OutlineDecidesInsideAndCentroidOnTheBoundaryCounts) {
  const auto partition = Square();
  // The outline's edge passes exactly through triangle 0's centroid (20, 10).
  const Classification c = ClassifyTriangles(partition, {}, Tripled({{0, 10}, {20, 10}, {20, 30}, {0, 30}}), true);
  EXPECT_TRUE(c.inside[0]);
  EXPECT_TRUE(c.inside[1]);
  const Classification away = ClassifyTriangles(partition, {}, Tripled({{0, 15}, {12, 15}, {12, 30}, {0, 30}}), true);
  EXPECT_FALSE(away.inside[0]);
  EXPECT_TRUE(away.inside[1]);
}

TEST(PartitionViewTest, DualPairsTrianglesAcrossEdges) {
  const Dual dual = BuildDual(Square());
  EXPECT_EQ(EdgeKey(3, 0), (uint64_t{0} << 32) + 3);
  const auto shared = dual.edge_triangles.at(EdgeKey(0, 3));
  EXPECT_EQ(shared[0], 0u);
  EXPECT_EQ(shared[1], 1u);
  const auto boundary = dual.edge_triangles.at(EdgeKey(0, 2));
  EXPECT_EQ(boundary[0], 0u);
  EXPECT_EQ(boundary[1], kNoTriangle);
  EXPECT_EQ(dual.constrained.size(), 2u);
  EXPECT_TRUE(dual.constrained.count(EdgeKey(0, 1)));
}

TEST(PartitionViewTest, TracePartitionReportsUnrecoveredEdges) {
  MemoryTraceSink sink(TraceLevel::decisions, {});
  RoutingTraceContext trace(sink);
  auto partition = Square();
  TracePartition(trace, partition);
  ASSERT_EQ(sink.CountOf(TraceEvent::partition_built), 1u);
  const RoutingTraceEnvelope& built = *sink.Of(TraceEvent::partition_built)[0];
  EXPECT_EQ(built.decision, TraceDecision::accepted);
  ASSERT_EQ(built.fields.size(), 5u);
  EXPECT_EQ(built.fields[4].name, "recovered_edges");
  EXPECT_EQ(sink.CountOf(TraceEvent::constraint_recovery), 0u);

  partition.unrecovered = {{0, 3}, {2, 77}};
  TracePartition(trace, partition);
  EXPECT_EQ(sink.Of(TraceEvent::partition_built)[1]->decision, TraceDecision::refused);
  const auto recovery = sink.Of(TraceEvent::constraint_recovery);
  ASSERT_EQ(recovery.size(), 2u);
  EXPECT_EQ(recovery[0]->reason_code, "PARTITION_EDGE_UNRECOVERED");
  EXPECT_EQ(recovery[0]->objects[0].id, "pedge:0-3");
  EXPECT_TRUE(std::holds_alternative<TracePathShape>(recovery[0]->geometry));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(recovery[1]->geometry));
  TracePartition(RoutingTraceContext(), partition);
}

TEST(TopologicalSearchRecordsTest, ConnectionSumsAndStatusLabels) {
  TopologicalSearchResult result;
  EXPECT_EQ(result.ConnectionsWanted(), 0u);
  EXPECT_EQ(result.ConnectionsMade(), 0u);
  result.nets.push_back(TopologicalNetResult{1, "A", TopologicalNetStatus::partial, 3, 1, {0}});
  result.nets.push_back(TopologicalNetResult{2, "B", TopologicalNetStatus::poured, 0, 0, {}});
  result.nets.push_back(TopologicalNetResult{3, "C", TopologicalNetStatus::complete, 2, 2, {1, 2}});
  EXPECT_EQ(result.ConnectionsWanted(), 5u);
  EXPECT_EQ(result.ConnectionsMade(), 3u);
  EXPECT_EQ(TopologicalNetStatusLabel(TopologicalNetStatus::no_path), "no-path");
  EXPECT_EQ(TopologicalNetStatusLabel(TopologicalNetStatus::complete), "");
}

}  // namespace
}  // namespace router::routing
