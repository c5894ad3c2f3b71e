// Topological search and layer assignment on lattice boards of crossing
// two-pad nets and on every real board, and the crossings pass over 10,000
// sections.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "geometry/routing_partition.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/topology/layer_assignment.h"
#include "routing/topology/topological_search.h"
#include "routing/topology/topological_search_internal.h"
#include "routing/topology/topology_boards_support.h"

namespace {

using namespace router;
using namespace router::routing;

struct Prepared {
  Board board;
  RoutingConfig config;
  geometry::RoutingPartition partition;
  RoutingScope scope;
};

Prepared Lattice(int connections) {
  Prepared p;
  p.board = maze_testing::LatticeBoard(connections);
  p.config.stackup = RoutingStackupForBoard(p.board);
  // The room of a 0.6 mm pad side (its length less the clearance) must hold
  // one conductor for a connection to leave its pad.
  p.config.trace_width = 150000;
  p.config.clearance = 150000;
  p.partition = geometry::BuildRoutingPartition(p.board, {});
  p.scope = maze_testing::AllNetsOf(p.board);
  return p;
}

void Report(benchmark::State& state, const TopologicalSearchResult& search, const LayerAssignmentResult* layers) {
  state.counters["wanted"] = static_cast<double>(search.ConnectionsWanted());
  state.counters["made"] = static_cast<double>(search.ConnectionsMade());
  state.counters["expansions"] = static_cast<double>(search.expansions);
  state.counters["crossings"] = static_cast<double>(search.crossings.size());
  if (layers != nullptr) {
    state.counters["vias"] = static_cast<double>(layers->vias.size());
    state.counters["unresolved"] =
        static_cast<double>(layers->unresolved_crossings.size() + layers->unresolved_proximities.size());
  }
}

void BM_SearchTopologyLattice(benchmark::State& state) {
  const Prepared p = Lattice(static_cast<int>(state.range(0)));
  TopologicalSearchResult last;
  for (auto _ : state) {
    last = SearchTopology(p.board, p.partition, p.scope, p.config, {}, {}, {}, nullptr);
    benchmark::DoNotOptimize(last.sections.data());
  }
  Report(state, last, nullptr);
}
BENCHMARK(BM_SearchTopologyLattice)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_AssignLayersLattice(benchmark::State& state) {
  const Prepared p = Lattice(static_cast<int>(state.range(0)));
  const TopologicalSearchResult search = SearchTopology(p.board, p.partition, p.scope, p.config, {}, {}, {}, nullptr);
  LayerAssignmentResult last;
  for (auto _ : state) {
    last = AssignLayers(p.board, p.partition, search, p.config, {}, {}, {});
    benchmark::DoNotOptimize(last.runs.data());
  }
  Report(state, search, &last);
}
BENCHMARK(BM_AssignLayersLattice)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Search then layers on every real board, all nets, the project's rules.
void BM_SearchAndLayersRealBoard(benchmark::State& state, std::filesystem::path path) {
  const topology_testing::RealBoard real = topology_testing::LoadRealBoard(path);
  TopologicalSearchResult search;
  LayerAssignmentResult layers;
  for (auto _ : state) {
    search = SearchTopology(real.board, real.partition, real.scope, real.config, {}, {}, {}, nullptr);
    layers = AssignLayers(real.board, real.partition, search, real.config, {}, {}, {});
    benchmark::DoNotOptimize(layers.runs.data());
  }
  Report(state, search, &layers);
}

const bool kRealBoardsRegistered = [] {
  for (const auto& path : topology_testing::UnroutedBoards()) {
    benchmark::RegisterBenchmark(("BM_SearchAndLayersRealBoard/" + path.stem().string()).c_str(),
                                 BM_SearchAndLayersRealBoard, path)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The sections of the 2,000-connection lattice five times over: 10,000.
void BM_CollectCrossings(benchmark::State& state) {
  const Prepared p = Lattice(2000);
  const TopologicalSearchResult search = SearchTopology(p.board, p.partition, p.scope, p.config, {}, {}, {}, nullptr);
  std::vector<TopologicalSection> sections;
  while (sections.size() < 10000) {
    for (const TopologicalSection& s : search.sections) {
      if (sections.size() < 10000) sections.push_back(s);
    }
  }
  const int64_t separation = p.config.trace_width + p.config.clearance;
  TopologicalSearchResult last;
  for (auto _ : state) {
    last = TopologicalSearchResult{};
    topology_search::CollectCrossings(p.partition, sections, separation, last);
    benchmark::DoNotOptimize(last.crossings.data());
  }
  state.counters["sections"] = static_cast<double>(sections.size());
  state.counters["crossings"] = static_cast<double>(last.crossings.size());
  state.counters["proximities"] = static_cast<double>(last.proximities.size());
}
BENCHMARK(BM_CollectCrossings)->Unit(benchmark::kMillisecond);

}  // namespace
