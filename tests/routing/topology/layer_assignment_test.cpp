#include "routing/topology/layer_assignment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_geometry_support.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing {
namespace {

// The square of the crossings tests: split by its diagonal (triangles 0 and
// 1) with a neighbour on every side (2 left, 3 right, 4 bottom, 5 top).
geometry::RoutingPartition Square() {
  geometry::RoutingPartition p;
  p.points = {{0, 0}, {60, 0}, {60, 60}, {0, 60}, {-60, 30}, {120, 60}, {30, -60}, {30, 120}};
  for (Point& q : p.points) q = Point{q.x * 100000, q.y * 100000};
  p.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {1, 2, 5}, {0, 1, 6}, {2, 3, 7}};
  return p;
}

TopologicalSection Section(int32_t net, std::vector<uint64_t> triangles, std::vector<geometry::PartitionEdge> edges,
                           uint64_t from, uint64_t to) {
  TopologicalSection s;
  s.net = net;
  s.triangles = std::move(triangles);
  s.edges = std::move(edges);
  s.from_terminal = from;
  s.to_terminal = to;
  return s;
}

// Sections 0 (left to right) and 1 (bottom to top) crossing in triangle 1;
// terminals beyond the terminal list, so no pad is asked.
TopologicalSearchResult CrossingSearch(const geometry::RoutingPartition& partition) {
  TopologicalSearchResult search;
  search.sections = {Section(1, {2, 1, 0, 3}, {{0, 3}, {0, 2}, {1, 2}}, 90, 91),
                     Section(2, {4, 0, 1, 5}, {{0, 1}, {0, 2}, {2, 3}}, 92, 93)};
  topology_search::CollectCrossings(partition, search.sections, 500000, search);
  return search;
}

Board TwoLayerBoard() { return testing::RectangleBoard(20000000, 20000000); }

RoutingConfig Config(const Board& board) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.trace_width = 1;  // the edges never run short of room here
  config.clearance = 1;
  return config;
}

TEST(LayerAssignmentTest, NoEnabledLayer) {
  const Board board = TwoLayerBoard();
  RoutingConfig config = Config(board);
  config.stackup.enabled.assign(config.stackup.enabled.size(), false);
  const auto partition = Square();
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const LayerAssignmentResult r =
      AssignLayers(board, partition, CrossingSearch(partition), config, {}, RoutingTraceContext(sink), {});
  EXPECT_EQ(r.status, LayerAssignmentStatus::no_enabled_layer);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].code, "ROUTING_LAYER_DISABLED");
  EXPECT_EQ(r.issues[0].message, "no layer of the stackup is enabled");
  EXPECT_TRUE(r.runs.empty());
  EXPECT_FALSE(r.Assigned());
  const auto results = sink.Of(TraceEvent::assignment_result);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->reason_code, "LAYER_NO_ENABLED_LAYER");
}

TEST(LayerAssignmentTest, TwoLayersSeparateACrossing) {
  const Board board = TwoLayerBoard();
  const auto partition = Square();
  const TopologicalSearchResult search = CrossingSearch(partition);
  ASSERT_EQ(search.crossings.size(), 1u);
  const LayerAssignmentResult r = AssignLayers(board, partition, search, Config(board), {}, {}, {});
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(r.splits, 0u);
  ASSERT_EQ(r.runs.size(), 2u);
  EXPECT_EQ(r.runs[0].layer, 0);  // the lower section index is coloured first
  EXPECT_EQ(r.runs[1].layer, 1);
  EXPECT_EQ(r.runs[0].last_position, 3u);
  EXPECT_TRUE(r.vias.empty());
}

TEST(LayerAssignmentTest, OneLayerLeavesTheCrossingUnresolvedUncut) {
  const Board board = TwoLayerBoard();
  RoutingConfig config = Config(board);
  config.stackup.enabled[1] = false;
  const auto partition = Square();
  const LayerAssignmentResult r = AssignLayers(board, partition, CrossingSearch(partition), config, {}, {}, {});
  EXPECT_EQ(r.status, LayerAssignmentStatus::assigned);
  EXPECT_TRUE(r.Assigned());
  EXPECT_FALSE(r.Complete());
  EXPECT_EQ(r.splits, 0u);
  ASSERT_EQ(r.unresolved_crossings.size(), 1u);
  ASSERT_EQ(r.bound_rules.size(), 1u);
  EXPECT_EQ(r.bound_rules[0].rule, "RULE_LAYER_DISABLED");
  EXPECT_EQ(r.bound_rules[0].detail, "1 layers enabled; 1 of 1 crossings unresolved");
}

// One section from a pad on B.Cu only to another: its run on F.Cu gives its
// end positions to B.Cu, with a via at each of the two boundaries.
TEST(LayerAssignmentTest, PadStretchesAndTheViaBudget) {
  Board board = TwoLayerBoard();
  using testing::MakePad;
  testing::AddFootprint(board, "J1", {0, 0}, {MakePad("1", "smd", "rect", {0, 0}, {100000, 100000}, 1, {"B.Cu"})});
  testing::AddFootprint(board, "J2", {0, 0}, {MakePad("1", "smd", "rect", {0, 0}, {100000, 100000}, 1, {"B.Cu"})});
  const auto partition = Square();
  TopologicalSearchResult search;
  for (uint64_t f = 0; f < 2; ++f) {
    TopologicalTerminal t;
    t.net = 1;
    t.footprint = f;
    t.reference = "J" + std::to_string(f + 1);
    t.pad_name = "1";
    t.triangles = {f == 0 ? 2u : 3u};
    search.terminals.push_back(t);
  }
  search.sections = {Section(1, {2, 1, 0, 3}, {{0, 3}, {0, 2}, {1, 2}}, 0, 1)};
  const RoutingConfig config = Config(board);
  const LayerAssignmentResult r = AssignLayers(board, partition, search, config, {}, {}, {});
  ASSERT_EQ(r.runs.size(), 3u);
  EXPECT_EQ(r.runs[0].layer, 1);
  EXPECT_EQ(r.runs[1].layer, 0);
  EXPECT_EQ(r.runs[1].first_position, 1u);
  EXPECT_EQ(r.runs[1].last_position, 2u);
  EXPECT_EQ(r.runs[2].layer, 1);
  EXPECT_EQ(r.vias.size(), 2u);
  EXPECT_EQ(r.splits, 0u);
  EXPECT_TRUE(r.Complete());

  RoutingRules rules;
  rules.maximum_vias = 1;
  const LayerAssignmentResult over = AssignLayers(board, partition, search, config, rules, {}, {});
  EXPECT_EQ(over.status, LayerAssignmentStatus::refused_by_rules);
  ASSERT_EQ(over.bound_rules.size(), 1u);
  EXPECT_EQ(over.bound_rules[0].rule, "RULE_VIA_BUDGET_EXHAUSTED");
  EXPECT_EQ(over.bound_rules[0].detail, "2 of 1");
  EXPECT_EQ(over.vias.size(), 2u);
  rules.maximum_vias = 2;
  EXPECT_EQ(AssignLayers(board, partition, search, config, rules, {}, {}).status, LayerAssignmentStatus::assigned);
}

TEST(LayerAssignmentTest, FeedbackKeepsTwoSectionsApartAndIsCheckedForRange) {
  const Board board = TwoLayerBoard();
  const auto partition = Square();
  TopologicalSearchResult search;
  // Two side-by-side sections of other nets: no crossing.
  search.sections = {Section(1, {2, 1, 0, 3}, {{0, 3}, {0, 2}, {1, 2}}, 90, 91),
                     Section(2, {2, 1, 0, 3}, {{0, 3}, {0, 2}, {1, 2}}, 92, 93)};
  RoutingConfig config = Config(board);
  config.stackup.enabled[1] = false;
  LayerAssignmentFeedback inside;
  inside.section = 0;
  inside.other_section = 1;
  inside.place = 2;
  inside.other_place = 2;
  inside.round = 3;
  LayerAssignmentFeedback beyond = inside;
  beyond.place = 4;  // the position count: skipped
  const LayerAssignmentResult r = AssignLayers(board, partition, search, config, {}, {}, {inside, beyond});
  ASSERT_EQ(r.unresolved_feedback.size(), 1u);
  EXPECT_EQ(r.unresolved_feedback[0], inside);
  EXPECT_EQ(r.bound_rules[0].detail, "1 layers enabled; 0 of 0 crossings unresolved");
  config.stackup.enabled[1] = true;
  const LayerAssignmentResult apart = AssignLayers(board, partition, search, config, {}, {}, {inside});
  EXPECT_TRUE(apart.Complete());
  EXPECT_NE(apart.runs.front().layer, apart.runs.back().layer);
}

TEST(LayerAssignmentTest, NoSections) {
  const Board board = TwoLayerBoard();
  const LayerAssignmentResult r = AssignLayers(board, Square(), {}, Config(board), {}, {}, {});
  EXPECT_EQ(r.status, LayerAssignmentStatus::assigned);
  EXPECT_TRUE(r.Complete());
}

}  // namespace
}  // namespace router::routing
