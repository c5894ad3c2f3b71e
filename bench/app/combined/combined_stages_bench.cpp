// The combined stages with the hand-off, the shove and the rip-up off, on
// every real unrouted board and on lattice boards of 50, 500 and 2,000
// connections: connections wanted and final, vias and the seconds of each
// stage (counters "s_<stage>"). The real boards use their project rules, the
// project's minimum track width as the neck width and 20,000 expansions per
// search, as the real-board test does.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_stages_boards_support.h"
#include "routing/maze/lattice_board_support.h"

namespace router::app {
namespace {

void Report(benchmark::State& state, const CombinedRoutingResult& result) {
  state.counters["wanted"] = static_cast<double>(result.connections_wanted);
  state.counters["final"] = static_cast<double>(result.connections_final);
  state.counters["vias"] = static_cast<double>(result.board.vias.size());
  state.counters["dead_terminals"] = static_cast<double>(result.dead_terminals.size());
  state.counters["necks"] = result.neck_escape ? static_cast<double>(result.neck_escape->escaped) : 0.0;
  for (const auto& [stage, seconds] : result.stage_timings) state.counters["s_" + stage] = seconds;
}

CombinedRoutingOptions GridAlone() {
  CombinedRoutingOptions options;
  options.hand_over_residue = false;
  options.shove = false;
  options.rip_up = false;
  return options;
}

void BM_CombinedLattice(benchmark::State& state) {
  const Board board = routing::maze_testing::LatticeBoard(static_cast<int>(state.range(0)));
  CombinedRoutingOptions options = GridAlone();
  options.board.neck_down_width = 100000;
  CombinedRoutingResult result;
  for (auto _ : state) {
    result = RouteBoardCombined(board, options);
    benchmark::DoNotOptimize(result.board.tracks.data());
  }
  Report(state, result);
}
BENCHMARK(BM_CombinedLattice)->Arg(50)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CombinedRealBoard(benchmark::State& state, std::string name) {
  std::vector<testing::CombinedBoard> boards = testing::CombinedBoards({name});
  if (boards.empty()) {
    state.SkipWithError("the board is absent");
    return;
  }
  testing::CombinedBoard& real = boards.front();
  real.options.board.maximum_expansions = 20000;
  CombinedRoutingResult result;
  for (auto _ : state) {
    result = RouteBoardCombined(real.board, real.options);
    benchmark::DoNotOptimize(result.board.tracks.data());
  }
  Report(state, result);
}

void RegisterRealBoards() {
  for (const char* name : {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "corney_island_wireless",
                           "dac2020_bm08", "min_fr_test", "net_ties", "tastexx", "StickHub", "carte_test",
                           "complex_hierarchy", "pic_programmer", "dac2020_bm02", "dac2020_bm04", "dac2020_bm07"}) {
    benchmark::RegisterBenchmark(fmt::format("BM_CombinedRealBoard/{}", name).c_str(), BM_CombinedRealBoard, name)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
}

const bool registered = (RegisterRealBoards(), true);

}  // namespace
}  // namespace router::app
