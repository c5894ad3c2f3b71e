// Benchmarks of the pre-route analyses: the pad-gap search and the density
// map's room on lattice boards of 1,000, 10,000 and 40,000 pads (time, gaps
// found, peak memory), and the dead-terminal search on the largest real
// board.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/placement/density_map.h"
#include "routing/placement/instance_analysis.h"
#include "support/board_routing_options.h"
#include "support/peak_memory.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

// A lattice board of `pads` pads (two per connection).
Board LatticeOfPads(int64_t pads) { return maze_testing::LatticeBoard(static_cast<int>(pads / 2)); }

void BM_FindPadGaps(benchmark::State& state) {
  const Board board = LatticeOfPads(state.range(0));
  RoutingConfig config;
  const bool peak_known = bench::ResetPeakMemory();
  uint64_t gaps = 0;
  for (auto _ : state) {
    const std::vector<PadGap> found = FindPadGaps(board, config);
    gaps = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["gaps"] = static_cast<double>(gaps);
  if (peak_known) state.counters["peak_memory_mib"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_FindPadGaps)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_BuildRoom(benchmark::State& state) {
  const Board board = LatticeOfPads(state.range(0));
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  const bool peak_known = bench::ResetPeakMemory();
  uint64_t gaps = 0;
  uint64_t cells = 0;
  for (auto _ : state) {
    const DensityMap map = BuildRoom(board, config, DensityMapParameters{});
    gaps = map.gaps.size();
    cells = map.columns * map.rows;
    benchmark::DoNotOptimize(map.room.data());
  }
  state.counters["projected_gaps"] = static_cast<double>(gaps);
  state.counters["cells"] = static_cast<double>(cells);
  if (peak_known) state.counters["peak_memory_mib"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_BuildRoom)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The real board with the most pads.
std::filesystem::path LargestRealBoard() {
  const std::filesystem::path root = ::router::testing::BoardsDir();
  std::filesystem::path largest;
  uint64_t most = 0;
  if (root.empty()) return largest;
  for (const std::filesystem::path& folder : {root, root / "modern"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".kicad_pcb" || name.find(".routed.") != std::string::npos) continue;
      const Board board = kicad::KicadReader().Read(entry.path());
      uint64_t pads = 0;
      for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
      if (pads > most || (pads == most && entry.path() < largest)) {
        most = pads;
        largest = entry.path();
      }
    }
  }
  return largest;
}

void BM_FindDeadTerminalsLargestBoard(benchmark::State& state) {
  const std::filesystem::path path = LargestRealBoard();
  if (path.empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  const Board board = kicad::KicadReader().Read(path);
  const RoutingConfig config = ::router::testing::ProjectRoutingConfig(board, path);
  state.SetLabel(path.filename().string());
  const bool peak_known = bench::ResetPeakMemory();
  DeadTerminalReport report;
  for (auto _ : state) {
    report = FindDeadTerminals(board, config, nullptr);
    benchmark::DoNotOptimize(report.terminals.data());
  }
  state.counters["bare_terminals"] = static_cast<double>(report.bare_terminals);
  state.counters["dead_terminals"] = static_cast<double>(report.terminals.size());
  if (peak_known) state.counters["peak_memory_mib"] = bench::PeakMemoryMiB();
}
BENCHMARK(BM_FindDeadTerminalsLargestBoard)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace router::routing
