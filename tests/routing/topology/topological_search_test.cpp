#include "routing/topology/topological_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_geometry_support.h"
#include "routing/model/routing_trace.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;

constexpr int64_t kW = 3000000;
constexpr int64_t kL = 750000;  // exactly clearance + width + clearance at the defaults

// A strip of four triangles over the board (0, 0)-(2W, L): 0 (0,2,1),
// 1 (1,2,3), 2 (2,4,3), 3 (3,4,5). The side between triangles 1 and 2 is L
// long: its room is L less the clearance, one conductor's worth.
geometry::RoutingPartition Strip() {
  geometry::RoutingPartition p;
  p.points = {{0, 0}, {0, kL}, {kW, 0}, {kW, kL}, {2 * kW, 0}, {2 * kW, kL}};
  p.triangles = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
  return p;
}

const Point kFirstCentroid{kW / 3, kL / 3};
const Point kLastCentroid{5 * kW / 3, 2 * kL / 3};

// Pads of 0.2 mm square at the given centres, net by net, surface pads only.
Board StripBoard(const std::vector<std::pair<int32_t, Point>>& pads) {
  Board board = testing::RectangleBoard(2 * kW, kL);
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "B"}};
  int n = 0;
  for (const auto& [net, at] : pads) {
    AddFootprint(board, "P" + std::to_string(++n), at, {MakePad("1", "smd", "rect", {0, 0}, {200000, 200000}, net)});
  }
  return board;
}

RoutingScope Scope(std::vector<int32_t> nets) {
  RoutingScope scope;
  scope.nets = std::move(nets);
  return scope;
}

RoutingConfig Config(const Board& board) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  return config;
}

std::vector<std::string> ReasonsOf(const MemoryTraceSink& sink, TraceEvent event) {
  std::vector<std::string> out;
  for (const RoutingTraceEnvelope* e : sink.Of(event)) out.push_back(e->reason_code);
  return out;
}

TEST(TopologicalSearchTest, ACrossingOfTheStripIsOneSectionThroughSharedEdges) {
  const Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}});
  const TopologicalSearchResult r =
      SearchTopology(board, Strip(), Scope({1}), Config(board), {}, {}, {}, nullptr);
  ASSERT_EQ(r.nets.size(), 1u);
  EXPECT_EQ(r.nets[0].status, TopologicalNetStatus::complete);
  EXPECT_EQ(r.nets[0].connections_wanted, 1u);
  ASSERT_EQ(r.sections.size(), 1u);
  EXPECT_EQ(r.sections[0].triangles, (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(r.sections[0].edges,
            (std::vector<geometry::PartitionEdge>{{1, 2}, {2, 3}, {3, 4}}));
  EXPECT_EQ(r.free_triangles, 4u);
  EXPECT_EQ(r.edge_occupancy.size(), 3u);
}

TEST(TopologicalSearchTest, ASideOfOneConductorsRoomPassesOneSectionThenRefusesByCapacity) {
  Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}, {2, kFirstCentroid}, {2, kLastCentroid}});
  RoutingConfig config = Config(board);
  config.surface_pads_block_search = false;  // surface pads of a two-layer board bind no triangle
  const TopologicalSearchResult r = SearchTopology(board, Strip(), Scope({1, 2}), config, {}, {}, {}, nullptr);
  ASSERT_EQ(r.nets.size(), 2u);
  EXPECT_EQ(r.nets[0].status, TopologicalNetStatus::complete);
  EXPECT_EQ(r.nets[1].status, TopologicalNetStatus::no_path);
  EXPECT_EQ(r.sections.size(), 1u);
  EXPECT_GE(r.refused_by_capacity, 1u);
}

TEST(TopologicalSearchTest, BudgetZeroFailsSearchedBranchesAndStillCountsSeedRefusals) {
  const Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}, {2, kFirstCentroid},
                                  {2, {kFirstCentroid.x + 100000, kFirstCentroid.y}}});
  RoutingConfig config = Config(board);
  config.search_expansions = 0;
  config.surface_pads_block_search = false;
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const RoutingTraceContext trace(sink);
  const TopologicalSearchResult r = SearchTopology(board, Strip(), Scope({1, 2}), config, {}, trace, {}, nullptr);
  EXPECT_EQ(r.nets[0].status, TopologicalNetStatus::no_path);
  // Net 2's pads share a triangle: no search is needed, so the budget does not matter.
  EXPECT_EQ(r.nets[1].status, TopologicalNetStatus::complete);
  ASSERT_EQ(r.sections.size(), 1u);
  EXPECT_TRUE(r.sections[0].edges.empty());
  EXPECT_EQ(r.sections[0].triangles, (std::vector<uint64_t>{0}));
  // The seeds out of triangle 0: its two outer sides lead off the world.
  EXPECT_EQ(r.refused_by_edge_of_world, 2u);
  EXPECT_EQ(r.expansions, 0u);
  const std::vector<std::string> reasons = ReasonsOf(sink, TraceEvent::section_result);
  EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "TOPOLOGY_EXPANSION_BUDGET_EXHAUSTED"), 1);
  EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "TOPOLOGY_TERMINALS_ALREADY_TOGETHER"), 1);
  EXPECT_EQ(reasons.back(), "TOPOLOGY_CONNECTIONS_INCOMPLETE");
}

TEST(TopologicalSearchTest, NetStatuses) {
  const Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}, {2, kFirstCentroid}});
  RoutingConfig config = Config(board);
  config.poured_nets = {"A"};
  config.surface_pads_block_search = false;
  const TopologicalSearchResult r = SearchTopology(board, Strip(), Scope({1, 2}), config, {}, {}, {}, nullptr);
  ASSERT_EQ(r.nets.size(), 2u);
  EXPECT_EQ(r.nets[0].status, TopologicalNetStatus::poured);
  EXPECT_EQ(r.nets[0].connections_wanted, 0u);
  EXPECT_EQ(r.nets[0].net_name, "A");
  EXPECT_EQ(r.nets[1].status, TopologicalNetStatus::no_terminal);
  EXPECT_TRUE(r.sections.empty());
  EXPECT_EQ(r.terminals.size(), 3u);  // terminals are collected for every scope net
  // "a" is not "A": names match byte for byte.
  config.poured_nets = {"a"};
  const TopologicalSearchResult searched = SearchTopology(board, Strip(), Scope({1}), config, {}, {}, {}, nullptr);
  EXPECT_EQ(searched.nets[0].status, TopologicalNetStatus::complete);
}

TEST(TopologicalSearchTest, NoTrianglesAndUnsoundPartitionsFallBack) {
  const Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}, {2, kFirstCentroid}});
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const RoutingTraceContext trace(sink);
  const TopologicalSearchResult none =
      SearchTopology(board, geometry::RoutingPartition{}, Scope({1, 2}), Config(board), {}, trace, {}, nullptr);
  ASSERT_EQ(none.issues.size(), 1u);
  EXPECT_EQ(none.issues[0].code, "TOPOLOGY_NO_PARTITION");
  EXPECT_EQ(none.issues[0].message, "the partition has no triangles to search");
  ASSERT_EQ(none.nets.size(), 2u);
  EXPECT_EQ(none.nets[0].status, TopologicalNetStatus::no_path);
  EXPECT_EQ(none.nets[0].connections_wanted, 1u);
  EXPECT_EQ(none.nets[1].status, TopologicalNetStatus::no_terminal);
  EXPECT_EQ(none.ConnectionsMade(), 0u);
  EXPECT_EQ(ReasonsOf(sink, TraceEvent::section_result), (std::vector<std::string>{"TOPOLOGY_NO_PARTITION"}));

  geometry::RoutingPartition unsound = Strip();
  unsound.unrecovered = {{0, 3}, {1, 4}};
  const TopologicalSearchResult bad = SearchTopology(board, unsound, Scope({1}), Config(board), {}, {}, {}, nullptr);
  ASSERT_EQ(bad.issues.size(), 1u);
  EXPECT_EQ(bad.issues[0].code, "TOPOLOGY_PARTITION_UNSOUND");
  EXPECT_EQ(bad.issues[0].message, "2 boundaries were not recovered");
  EXPECT_TRUE(bad.terminals.empty());
}

TEST(TopologicalSearchTest, PenaltiesCountOnlyWhenKeyedLowerFirstAndCancelReturnsNothing) {
  const Board board = StripBoard({{1, kFirstCentroid}, {1, kLastCentroid}});
  const TopologicalSearchResult plain = SearchTopology(board, Strip(), Scope({1}), Config(board), {}, {}, {}, nullptr);
  // The only path crosses edge (2, 3); a penalty does not change it, but a
  // reversed key must not even be looked at.
  const TopologicalSearchResult reversed =
      SearchTopology(board, Strip(), Scope({1}), Config(board), {{{3, 2}, 1000000000}}, {}, {}, nullptr);
  EXPECT_EQ(reversed.sections[0].edges, plain.sections[0].edges);
  RoutingControl control;
  control.Cancel();
  const TopologicalSearchResult cancelled =
      SearchTopology(board, Strip(), Scope({1}), Config(board), {}, {}, {}, &control);
  EXPECT_TRUE(cancelled.nets.empty());
  EXPECT_TRUE(cancelled.issues.empty());
}

}  // namespace
}  // namespace router::routing
