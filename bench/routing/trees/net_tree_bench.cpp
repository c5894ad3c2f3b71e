// Benchmarks of net-tree routing: tree intents of nets of 100, 1,000 and
// 3,000 pads; whole lattice boards of 50, 500 and 2,000 connections routed
// with 1, 4 and 8 net workers; and the largest real boards through the
// 45-degree comparison with 1, 4 and 8 passes, printing completion, vias and
// length beside the hand-routed copy. The real boards run with the default
// search budget once and with 20,000 expansions per search at every pass
// count: at the default budget a pass of carte_test takes minutes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kicad/kicad_reader.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/trees/net_tree_router.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

// One net of `pads` pads scattered by a fixed generator over a 100 mm square.
Board OneNetBoard(int pads) {
  Board board = maze_testing::LatticeBoard(2);
  board.footprints.clear();
  board.nets.resize(2);
  uint64_t state = 12345;
  for (int i = 0; i < pads; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    Footprint footprint;
    footprint.reference = fmt::format("P{}", i + 1);
    footprint.layer = "F.Cu";
    footprint.position = Point{static_cast<int64_t>((state >> 20) % 100000) * 1000,
                               static_cast<int64_t>((state >> 40) % 100000) * 1000};
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = Point{300000, 300000};
    pad.layers = {"F.Cu"};
    pad.net = 1;
    footprint.pads.push_back(pad);
    board.footprints.push_back(std::move(footprint));
  }
  board.RebuildDerivedData();
  return board;
}

void BM_TreeIntent(benchmark::State& state) {
  const Board board = OneNetBoard(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NetTreeIntent intent = BuildManhattanTreeIntent(board, 1, 0);
    benchmark::DoNotOptimize(intent);
  }
  state.counters["branches"] = static_cast<double>(BuildManhattanTreeIntent(board, 1, 0).branches.size());
}
BENCHMARK(BM_TreeIntent)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_RouteAllNetTreesLattice(benchmark::State& state) {
  const Board board = maze_testing::LatticeBoard(static_cast<int>(state.range(0)));
  RoutingConfig config;
  config.net_workers = static_cast<uint64_t>(state.range(1));
  TreeRoutingPolicy policy;
  policy.tidy = true;
  MazeTreeRouteResult result;
  for (auto _ : state) {
    result = RouteAllNetTrees(board, config, policy, RoutingTraceContext(), nullptr);
    benchmark::DoNotOptimize(result);
  }
  state.counters["routed"] = static_cast<double>(result.branch_metrics.routed_connections);
  state.counters["unrouted"] = static_cast<double>(result.branch_metrics.unrouted_connections);
  state.counters["batches"] = static_cast<double>(result.net_rounds);
  state.counters["recomputed"] = static_cast<double>(result.net_rounds_recomputed);
}
BENCHMARK(BM_RouteAllNetTreesLattice)
    ->ArgsProduct({{50, 500, 2000}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

struct Reference {
  double length_mm = 0;
  uint64_t vias = 0;
};

Reference HandRouted(const std::filesystem::path& routed) {
  Reference reference;
  if (!std::filesystem::exists(routed)) return reference;
  const Board board = kicad::KicadReader().Read(routed);
  double length = 0;
  for (const Track& track : board.tracks) {
    length += std::hypot(static_cast<double>(track.end.x - track.start.x), static_cast<double>(track.end.y - track.start.y));
  }
  reference.length_mm = length / 1e6;
  reference.vias = board.vias.size();
  return reference;
}

void BM_CompareRealBoard(benchmark::State& state, std::string name) {
  const std::filesystem::path root = ::router::testing::BoardsDir();
  if (root.empty()) {
    state.SkipWithError("the boards folder is absent");
    return;
  }
  std::filesystem::path path = root / (name + ".kicad_pcb");
  if (!std::filesystem::exists(path)) path = root / "modern" / (name + ".kicad_pcb");
  const Board board = kicad::KicadReader().Read(path);
  RoutingConfig config = ::router::testing::ProjectRoutingConfig(board, path);
  const uint64_t passes = static_cast<uint64_t>(state.range(0));
  config.search_expansions = static_cast<uint64_t>(state.range(1));
  TreeCleanupComparison comparison;
  for (auto _ : state) {
    comparison = CompareTree45Cleanup(board, config, RoutingTraceContext(), nullptr, passes,
                                      TreeNetOrder::MostTerminalsFirst, 0, false, false, 0);
  }
  const MazeTreeRouteResult& selected = comparison.Selected();
  const uint64_t connections = selected.branch_metrics.routed_connections + selected.branch_metrics.unrouted_connections;
  const Reference reference = HandRouted(path.parent_path() / (name + ".routed.kicad_pcb"));
  state.counters["completion_pct"] =
      connections == 0 ? 100.0 : 100.0 * static_cast<double>(selected.branch_metrics.routed_connections) / connections;
  state.counters["vias"] = static_cast<double>(selected.branch_metrics.via_count);
  state.counters["length_mm"] = static_cast<double>(selected.branch_metrics.route_length_nm) / 1e6;
  state.counters["hand_vias"] = static_cast<double>(reference.vias);
  state.counters["hand_length_mm"] = reference.length_mm;
  state.counters["accepted_45"] = comparison.accepted ? 1 : 0;
}

void RegisterRealBoards() {
  for (const char* name : {"carte_test", "StickHub", "pic_programmer", "complex_hierarchy", "dac2020_bm08"}) {
    benchmark::RegisterBenchmark(fmt::format("BM_CompareRealBoard/{}", name).c_str(), BM_CompareRealBoard, name)
        ->ArgNames({"passes", "expansions"})
        ->Args({1, 250000})
        ->ArgsProduct({{1, 4, 8}, {20000}})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
}

const bool registered = (RegisterRealBoards(), true);

}  // namespace
}  // namespace router::routing
