#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "routing/topology/layer_assignment.h"
#include "routing/topology/topological_search.h"
#include "routing/topology/topology_boards_support.h"

namespace router::routing {
namespace {

bool HasCorners(const geometry::Triangle& t, uint64_t p, uint64_t q) {
  auto has = [&](uint64_t v) { return t.a == v || t.b == v || t.c == v; };
  return has(p) && has(q);
}

bool SameResult(const TopologicalSearchResult& a, const TopologicalSearchResult& b) {
  if (a.sections.size() != b.sections.size() || a.crossings.size() != b.crossings.size() ||
      a.proximities.size() != b.proximities.size() || a.edge_occupancy.size() != b.edge_occupancy.size()) {
    return false;
  }
  for (size_t i = 0; i < a.sections.size(); ++i) {
    if (a.sections[i].edges != b.sections[i].edges || a.sections[i].triangles != b.sections[i].triangles) return false;
  }
  for (size_t i = 0; i < a.edge_occupancy.size(); ++i) {
    if (a.edge_occupancy[i].occupants != b.edge_occupancy[i].occupants) return false;
  }
  return a.expansions == b.expansions && a.refused_by_capacity == b.refused_by_capacity &&
         a.refused_by_obstacle == b.refused_by_obstacle && a.refused_by_occupied == b.refused_by_occupied &&
         a.refused_by_edge_of_world == b.refused_by_edge_of_world;
}

TEST(TopologicalSearchBoardsTest, EveryRealBoardAllNets) {
  ROUTER_REQUIRE_BOARDS();
  for (const auto& path : topology_testing::UnroutedBoards()) {
    const topology_testing::RealBoard real = topology_testing::LoadRealBoard(path);
    SCOPED_TRACE(real.name);
    const TopologicalSearchResult r =
        SearchTopology(real.board, real.partition, real.scope, real.config, {}, {}, {}, nullptr);
    if (real.name == "tastexx") {
      ASSERT_EQ(r.issues.size(), 1u);
      EXPECT_EQ(r.issues[0].code, "TOPOLOGY_PARTITION_UNSOUND");
      EXPECT_EQ(r.issues[0].message, "8 boundaries were not recovered");
      EXPECT_TRUE(r.sections.empty());
      EXPECT_EQ(r.nets.size(), real.scope.nets.size());
      continue;
    }
    for (const TopologicalSection& s : r.sections) {
      ASSERT_EQ(s.triangles.size(), s.edges.size() + 1);
      for (size_t i = 0; i < s.edges.size(); ++i) {
        EXPECT_LT(s.edges[i].first, s.edges[i].second);
        EXPECT_TRUE(HasCorners(real.partition.triangles[s.triangles[i]], s.edges[i].first, s.edges[i].second));
        EXPECT_TRUE(HasCorners(real.partition.triangles[s.triangles[i + 1]], s.edges[i].first, s.edges[i].second));
      }
      const auto& from = r.terminals[s.from_terminal].triangles;
      const auto& to = r.terminals[s.to_terminal].triangles;
      EXPECT_NE(std::find(from.begin(), from.end(), s.triangles.front()), from.end());
      EXPECT_NE(std::find(to.begin(), to.end(), s.triangles.back()), to.end());
    }
    for (const TopologicalNetResult& n : r.nets) EXPECT_EQ(n.sections.size(), n.connections_made);
    const TopologicalSearchResult again =
        SearchTopology(real.board, real.partition, real.scope, real.config, {}, {}, {}, nullptr);
    EXPECT_TRUE(SameResult(r, again));
    const LayerAssignmentResult layers = AssignLayers(real.board, real.partition, r, real.config, {}, {}, {});
    EXPECT_EQ(layers.status, LayerAssignmentStatus::assigned);
    // Runs cover every position of every section exactly once, in order.
    size_t at = 0;
    for (uint64_t s = 0; s < r.sections.size(); ++s) {
      const uint64_t positions = std::max<uint64_t>(r.sections[s].triangles.size(), 1);
      uint64_t next = 0;
      while (at < layers.runs.size() && layers.runs[at].section == s) {
        EXPECT_EQ(layers.runs[at].first_position, next);
        EXPECT_LE(layers.runs[at].first_position, layers.runs[at].last_position);
        next = layers.runs[at].last_position + 1;
        ++at;
      }
      EXPECT_EQ(next, positions) << "section " << s;
    }
    EXPECT_EQ(at, layers.runs.size());
    const LayerAssignmentResult layers_again = AssignLayers(real.board, real.partition, r, real.config, {}, {}, {});
    EXPECT_EQ(layers_again.runs, layers.runs);
    EXPECT_EQ(layers_again.vias, layers.vias);
    std::cout << real.name << ": wanted " << r.ConnectionsWanted() << ", made " << r.ConnectionsMade()
              << ", refused obstacle " << r.refused_by_obstacle << " capacity " << r.refused_by_capacity
              << " occupied " << r.refused_by_occupied << " edge-of-world " << r.refused_by_edge_of_world
              << ", crossings " << r.crossings.size() << ", proximities " << r.proximities.size() << ", expansions "
              << r.expansions << "; layers: runs " << layers.runs.size() << ", splits " << layers.splits
              << ", unresolved crossings " << layers.unresolved_crossings.size() << " proximities "
              << layers.unresolved_proximities.size() << ", vias " << layers.vias.size() << "\n";
  }
}

}  // namespace
}  // namespace router::routing
