// Benchmarks of the grid maze router: lattice boards of 50, 500 and 2,000
// connections at grid steps of 0.5, 0.25 and 0.1 mm with the legality cache
// off and on (expansions per second and peak memory), every two-pad net of
// each real board (connections routed and failed, vias, length and time),
// and the broad phase and cache lookups underneath.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/board_routing_options.h"
#include "support/peak_memory.h"
#include "kicad/kicad_reader.h"
#include "routing/maze/broad_phase.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

namespace fs = std::filesystem;


using router::bench::PeakMemoryMiB;
using router::bench::ResetPeakMemory;

// ---------------------------------------------------------------------------
// Lattice boards (the boards themselves are shared with the golden tests)

using maze_testing::LatticeBoard;
using maze_testing::LongSearchBoard;

RoutingScope AllNets(const Board& board) { return maze_testing::AllNetsOf(board); }

void BM_LatticeBoard(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  const int64_t step = state.range(1);
  const bool cached = state.range(2) != 0;
  const Board board = LatticeBoard(connections);
  const RoutingScope scope = AllNets(board);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = step;
  config.use_legality_cache = cached;
  const auto broad_phase = compute::MakeCpuBroadPhase(0);
  if (cached) {
    config.broad_phase = broad_phase.get();
    config.prefill_threads = -1;
  }
  const bool peak_known = ResetPeakMemory();
  uint64_t expansions = 0;
  uint64_t routed = 0;
  uint64_t failed = 0;
  for (auto _ : state) {
    std::unique_ptr<LegalityCache> cache;
    RoutingConfig run = config;
    if (cached) {
      cache = std::make_unique<LegalityCache>(run);
      run.legality_cache = cache.get();
    }
    const MazeRouteResult result = RouteSelectedNets(board, scope, run);
    expansions += result.metrics.expansions;
    routed = result.metrics.routed_connections;
    failed = result.metrics.unrouted_connections;
    benchmark::DoNotOptimize(result.preview.segments.data());
  }
  state.counters["expansions_per_second"] = benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kIsRate);
  state.counters["routed"] = static_cast<double>(routed);
  state.counters["failed"] = static_cast<double>(failed);
  if (peak_known) state.counters["peak_memory_mib"] = PeakMemoryMiB();
}

void LatticeArguments(benchmark::internal::Benchmark* b) {
  for (const int64_t connections : {50, 500, 2000}) {
    for (const int64_t step : {500000, 250000, 100000}) {
      for (const int64_t cached : {0, 1}) b->Args({connections, step, cached});
    }
  }
  b->ArgNames({"connections", "step_nm", "cache"});
  b->Unit(benchmark::kMillisecond);
  b->Iterations(1);
  b->UseRealTime();  // prefill and broad-phase threads work beside the search
}
BENCHMARK(BM_LatticeBoard)->Apply(LatticeArguments);

// The cache's own ground: every connection of a lattice board searched
// against the unchanged board (as net-tree branches and rip-up passes do),
// so that later searches find the steps and vias of earlier ones.
void BM_LatticeConnectionsOnOneBoard(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  const bool cached = state.range(1) != 0;
  const Board board = LatticeBoard(connections);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = 250000;
  config.use_legality_cache = cached;
  const bool peak_known = ResetPeakMemory();
  uint64_t expansions = 0;
  uint64_t routed = 0;
  for (auto _ : state) {
    std::unique_ptr<LegalityCache> cache;
    RoutingConfig run = config;
    if (cached) {
      cache = std::make_unique<LegalityCache>(run);
      run.legality_cache = cache.get();
    }
    routed = 0;
    for (const Net& net : board.nets) {
      if (net.code < 1) continue;
      RoutingScope scope;
      scope.nets = {net.code};
      const MazeRouteResult result = RouteTwoTerminalNet(board, scope, run, RoutingTraceContext(), nullptr, {}, {}, {}, {});
      expansions += result.metrics.expansions;
      routed += result.metrics.routed_connections;
    }
  }
  state.counters["expansions_per_second"] = benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kIsRate);
  state.counters["routed"] = static_cast<double>(routed);
  if (peak_known) state.counters["peak_memory_mib"] = PeakMemoryMiB();
}
BENCHMARK(BM_LatticeConnectionsOnOneBoard)
    ->Args({500, 0})
    ->Args({500, 1})
    ->ArgNames({"connections", "cache"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One long search: a connection across a 60 x 60 mm board whose straight way
// is cut by staggered walls of another net on both layers, at a 0.1 mm grid.
void BM_LongSearch(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  const Board board = LongSearchBoard();
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = 100000;
  config.search_expansions = 5000000;
  config.use_legality_cache = cached;
  const auto broad_phase = compute::MakeCpuBroadPhase(0);
  if (cached) {
    config.broad_phase = broad_phase.get();
    config.prefill_threads = -1;
  }
  RoutingScope scope;
  scope.nets = {1};
  uint64_t expansions = 0;
  for (auto _ : state) {
    std::unique_ptr<LegalityCache> cache;
    RoutingConfig run = config;
    if (cached) {
      cache = std::make_unique<LegalityCache>(run);
      run.legality_cache = cache.get();
    }
    const MazeRouteResult result = RouteTwoTerminalNet(board, scope, run, RoutingTraceContext(), nullptr, {}, {}, {}, {});
    expansions += result.metrics.expansions;
    state.counters["routed"] = static_cast<double>(result.metrics.routed_connections);
  }
  state.counters["expansions_per_second"] = benchmark::Counter(static_cast<double>(expansions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LongSearch)->Arg(0)->Arg(1)->ArgName("cache")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---------------------------------------------------------------------------
// Real boards

RoutingScope TwoPadNets(const Board& board) {
  std::map<int32_t, int> pads;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0) ++pads[pad.net];
    }
  }
  RoutingScope scope;
  for (const auto& [net, count] : pads) {
    if (count == 2) scope.nets.push_back(net);
  }
  return scope;
}

void RealBoard(benchmark::State& state, const fs::path& path) {
  const Board board = kicad::KicadReader().Read(path);
  RoutingConfig config =
      ::router::app::BuildNativeRoutingConfig(board, ::router::testing::ProjectRoutingOptions(board, path));
  const RoutingScope scope = TwoPadNets(board);
  const auto broad_phase = compute::MakeCpuBroadPhase(0);
  config.broad_phase = broad_phase.get();
  config.prefill_threads = -1;
  MazeRouteResult result;
  for (auto _ : state) {
    LegalityCache cache(config);
    RoutingConfig run = config;
    run.legality_cache = &cache;
    result = RouteSelectedNets(board, scope, run);
  }
  state.counters["routed"] = static_cast<double>(result.metrics.routed_connections);
  state.counters["failed"] = static_cast<double>(result.metrics.unrouted_connections);
  state.counters["vias"] = static_cast<double>(result.metrics.via_count);
  state.counters["length_mm"] = static_cast<double>(result.metrics.route_length_nm) / 1e6;
  state.counters["expansions"] = static_cast<double>(result.metrics.expansions);
}

// One benchmark per unrouted real board, when the boards are there.
const bool kRealBoardsRegistered = [] {
  const fs::path root = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return false;
  std::vector<fs::path> boards;
  for (const fs::path& folder : {root, root / "modern"}) {
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".kicad_pcb" && name.find(".routed.") == std::string::npos) {
        boards.push_back(entry.path());
      }
    }
  }
  std::sort(boards.begin(), boards.end());
  for (const fs::path& path : boards) {
    benchmark::RegisterBenchmark(fmt::format("BM_RealBoardTwoPadNets/{}", path.stem().string()).c_str(),
                                 [path](benchmark::State& state) { RealBoard(state, path); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  }
  return true;
}();

// ---------------------------------------------------------------------------
// Underneath the search

void BM_BroadPhaseWholeLattice(benchmark::State& state) {
  const Board board = LatticeBoard(500);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = state.range(0);
  const auto backend = compute::MakeCpuBroadPhase(static_cast<uint64_t>(state.range(1)));
  config.broad_phase = backend.get();
  LegalityCache cache(config);
  cache.Prepare(board, config);
  const compute::BroadPhaseRequest request = cache.RasterRequest(375000);
  const compute::CellWindow window{0, 0, static_cast<uint32_t>(cache.Columns()), static_cast<uint32_t>(cache.Rows())};
  for (auto _ : state) benchmark::DoNotOptimize(backend->Certify(request, window).data());
  state.counters["steps_per_second"] = benchmark::Counter(
      static_cast<double>(cache.Columns() * cache.Rows() * 2 * 8), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BroadPhaseWholeLattice)
    ->Args({250000, 1})
    ->Args({250000, 0})
    ->Args({100000, 0})
    ->ArgNames({"step_nm", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CachedStepVerdicts(benchmark::State& state) {
  const Board board = LatticeBoard(500);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  LegalityCache cache(config);
  cache.Prepare(board, config);
  const int64_t step = config.grid_step;
  const Point origin = cache.Origin();
  // Warm every step of a window once, then ask again and again.
  for (auto _ : state) {
    uint64_t legal = 0;
    for (uint64_t r = 0; r < 40; ++r) {
      for (uint64_t c = 0; c < 40; ++c) {
        const Point p{origin.x + static_cast<int64_t>(c + 4) * step, origin.y + static_cast<int64_t>(r + 4) * step};
        for (size_t d = 0; d < 4; ++d) legal += cache.StepLegal(1, 0, p, d, 375000, AnglePolicy::orthogonal) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(legal);
  }
  state.counters["lookups_per_second"] =
      benchmark::Counter(40.0 * 40.0 * 4.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CachedStepVerdicts);

}  // namespace
}  // namespace router::routing
