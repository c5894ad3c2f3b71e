#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "routing/topology/layer_assignment.h"
#include "routing/topology/topological_search.h"
#include "routing/topology/topology_boards_support.h"

namespace router::routing {
namespace {

bool Same(const TopologicalSearchResult& a, const TopologicalSearchResult& b) {
  if (a.sections.size() != b.sections.size() || a.crossings.size() != b.crossings.size()) return false;
  for (size_t i = 0; i < a.sections.size(); ++i) {
    if (a.sections[i].edges != b.sections[i].edges || a.sections[i].triangles != b.sections[i].triangles) return false;
  }
  return a.expansions == b.expansions && a.refused_by_capacity == b.refused_by_capacity &&
         a.ConnectionsMade() == b.ConnectionsMade() && a.proximities.size() == b.proximities.size();
}

// Two searches over one board and partition at once, one of them with the
// other's sections anticipated, give what each gives alone.
TEST(TopologicalSearchThreadsTest, TwoSearchesOnOnePartitionEqualSequentialRuns) {
  ROUTER_REQUIRE_BOARDS();
  const auto path = ::router::testing::BoardsDir() / "ecc83-pp.kicad_pcb";
  const topology_testing::RealBoard real = topology_testing::LoadRealBoard(path);
  const TopologicalSearchResult plain =
      SearchTopology(real.board, real.partition, real.scope, real.config, {}, {}, {}, nullptr);
  const std::vector<EdgePenalty> penalties = {{plain.sections.front().edges.front(), 5000000}};
  const TopologicalSearchResult anticipating =
      SearchTopology(real.board, real.partition, real.scope, real.config, penalties, {}, plain.sections, nullptr);
  TopologicalSearchResult first;
  TopologicalSearchResult second;
  std::thread a([&] {
    first = SearchTopology(real.board, real.partition, real.scope, real.config, {}, {}, {}, nullptr);
  });
  std::thread b([&] {
    second = SearchTopology(real.board, real.partition, real.scope, real.config, penalties, {}, plain.sections, nullptr);
  });
  a.join();
  b.join();
  EXPECT_TRUE(Same(first, plain));
  EXPECT_TRUE(Same(second, anticipating));
}

}  // namespace
}  // namespace router::routing
