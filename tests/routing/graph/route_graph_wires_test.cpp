// Counting a route graph, and sketch wires added to a built one.

#include <gtest/gtest.h>

#include <vector>

#include "routing/graph/route_graph.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

MultilayerRouteGraph BuiltOver(const RoutePreview& preview) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}};
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return BuildMultilayerRouteGraph(board, config, preview, {}, nullptr);
}

RoutePreview OneSegment() {
  RoutePreview preview;
  preview.segments = {RouteSegment{{0, 0}, {10 * kMm, 0}, 0, 200000, 1}};
  return preview;
}

RouteGraphWire Wire(Point start, Point end, int32_t net = 1) {
  RouteGraphWire wire;
  wire.net = net;
  wire.start = start;
  wire.end = end;
  return wire;
}

TEST(RouteGraphAnalysisTest, EmptyGraphIsAllZeros) {
  const RouteGraphAnalysis analysis = AnalyzeMultilayerRouteGraph(MultilayerRouteGraph{});
  EXPECT_EQ(analysis.nets + analysis.nodes + analysis.pieces + analysis.chains + analysis.layer_joins +
                analysis.largest_degree + analysis.cells,
            0u);
}

TEST(RouteGraphAnalysisTest, CountsRingsWiresAndNets) {
  RoutePreview preview;
  preview.segments = {RouteSegment{{0, 0}, {kMm, 0}, 0, 1000, 0}, RouteSegment{{kMm, 0}, {kMm, kMm}, 0, 1000, 0},
                      RouteSegment{{kMm, kMm}, {0, 0}, 0, 1000, 0}};
  MultilayerRouteGraph graph = BuiltOver(preview);
  RouteGraphWire lost = Wire({5 * kMm, 0}, {6 * kMm, 0}, 7);
  lost.lost = true;
  RouteGraphWire removed = Wire({5 * kMm, 0}, {6 * kMm, 0}, 8);
  removed.removed = true;
  graph.wires = {lost, removed, Wire({5 * kMm, 0}, {6 * kMm, 0}, 9)};
  graph.cancelled = true;  // not looked at
  const RouteGraphAnalysis analysis = AnalyzeMultilayerRouteGraph(graph);
  EXPECT_EQ(analysis.nets, 4u);  // net 0 of the nodes and three wire nets
  EXPECT_EQ(analysis.laid_wires, 1u);
  EXPECT_EQ(analysis.nodes, 3u);
  EXPECT_EQ(analysis.anchored_nodes, 0u);
  EXPECT_EQ(analysis.pieces, 3u);
  EXPECT_EQ(analysis.chains, 1u);
  EXPECT_EQ(analysis.closed_chains, 1u);
  EXPECT_EQ(analysis.largest_degree, 2u);
}

TEST(RouteGraphAnalysisTest, DensityMapFillsTheLastThree) {
  DensityMap map;
  map.columns = 3;
  map.rows = 2;
  map.room_cap = 4;
  map.gaps.resize(1);
  map.gaps[0].traces = 1;
  map.room = {std::vector<uint32_t>(6, DensityMap::kNoGap), std::vector<uint32_t>(6, DensityMap::kNoGap)};
  map.room[1][2] = 0;  // cell 2 holds 4 + 1
  map.demand = {0, 9, 6, 8, 3, 0};
  const RouteGraphAnalysis analysis = AnalyzeMultilayerRouteGraph(BuiltOver(OneSegment()), map);
  EXPECT_EQ(analysis.cells, 6u);
  EXPECT_EQ(analysis.overflow_cells, 2u);  // 9 > 8 and 6 > 5; 8 fits in 8
  EXPECT_EQ(analysis.maximum_demand, 9u);
  EXPECT_EQ(analysis.nodes, 2u);
  // Without room lists every cell with demand overflows; without demand none.
  map.room.clear();
  EXPECT_EQ(map.OverflowCells(), 4u);
  map.demand.clear();
  EXPECT_EQ(map.OverflowCells(), 0u);
  EXPECT_EQ(map.MaximumDemand(), 0u);
}

TEST(RouteGraphWiresTest, WireOnExistingNodesMakesNoNode) {
  MultilayerRouteGraph graph = BuiltOver(OneSegment());
  graph.InsertTopologyWire(Wire({0, 0}, {10 * kMm, 0}), 0);
  EXPECT_EQ(graph.nodes.size(), 2u);
  EXPECT_FALSE(graph.nodes[0].anchored);
  ASSERT_EQ(graph.node_wires.size(), 2u);
  EXPECT_EQ(graph.node_wires[0], (std::vector<uint64_t>{0}));
  EXPECT_EQ(graph.node_wires[1], (std::vector<uint64_t>{0}));
}

TEST(RouteGraphWiresTest, WireEndOnASegmentIsAnInteriorNode) {
  MultilayerRouteGraph graph = BuiltOver(OneSegment());
  graph.InsertTopologyWire(Wire({4 * kMm, 0}, {4 * kMm, 5 * kMm}), 0);
  ASSERT_EQ(graph.nodes.size(), 4u);
  EXPECT_TRUE(graph.nodes[2].anchored);
  EXPECT_FALSE(graph.nodes[3].anchored);
  EXPECT_EQ(graph.pieces.size(), 1u);
  EXPECT_EQ(graph.pieces[0].interior_nodes, (std::vector<uint64_t>{2}));
  EXPECT_TRUE(graph.chains[0].carries_nodes);
  // On the other layer the same point touches no piece.
  graph.InsertTopologyWire(Wire({5 * kMm, 0}, {5 * kMm, 5 * kMm}), 1);
  EXPECT_FALSE(graph.nodes[4].anchored);
  EXPECT_TRUE(graph.nodes[4].pieces.empty());
}

TEST(RouteGraphWiresTest, ClosedWireIsListedTwiceAndDeadWiresDropOut) {
  MultilayerRouteGraph graph = BuiltOver(OneSegment());
  graph.InsertTopologyWire(Wire({3 * kMm, 3 * kMm}, {3 * kMm, 3 * kMm}), 0);
  const uint64_t node = graph.wires[0].start_node;
  EXPECT_EQ(graph.wires[0].end_node, node);
  EXPECT_EQ(graph.node_wires[node], (std::vector<uint64_t>{0, 0}));
  graph.wires[0].removed = true;
  graph.RefreshTopologyLinks();
  EXPECT_TRUE(graph.node_wires[node].empty());
  EXPECT_EQ(graph.wires.size(), 1u);
}

TEST(RouteGraphWiresTest, TopologyViasJoinTheirLayersAndRefreshIsStable) {
  MultilayerRouteGraph graph = BuiltOver(OneSegment());
  graph.topology_vias = {RouteVia{{20 * kMm, 0}, 600000, 300000, 1, 0, 1},
                         RouteVia{{30 * kMm, 0}, 600000, 300000, 1, 1, 1}};
  graph.RefreshTopologyLinks();
  ASSERT_EQ(graph.layer_joins.size(), 1u);
  EXPECT_EQ(graph.layer_joins[0].size(), 2u);
  const auto joins = graph.layer_joins;
  const auto lists = graph.node_wires;
  graph.RefreshTopologyLinks();
  EXPECT_EQ(graph.layer_joins, joins);
  EXPECT_EQ(graph.node_wires, lists);
  // A via reaching layer 64 throws and leaves the wire lists as they were.
  graph.topology_vias.push_back(RouteVia{{40 * kMm, 0}, 600000, 300000, 1, 63, 64});
  EXPECT_THROW(graph.RefreshTopologyLinks(), std::out_of_range);
  EXPECT_EQ(graph.node_wires, lists);
  EXPECT_EQ(graph.layer_joins, joins);
}

TEST(RouteGraphWiresTest, WireEndsReadTheirNodesOnlyWhenAttached) {
  MultilayerRouteGraph graph = BuiltOver(OneSegment());
  RouteGraphWire loose = Wire({0, 0}, {1, 1});
  loose.start_node = 1;  // not attached: the stored point counts
  EXPECT_EQ(graph.WireStart(loose), (Point{0, 0}));
  loose.start_attached = true;
  EXPECT_EQ(graph.WireStart(loose), (Point{10 * kMm, 0}));
  EXPECT_EQ(graph.WireEnd(loose), (Point{1, 1}));
}

}  // namespace
}  // namespace router::routing
