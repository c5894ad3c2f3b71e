// The repair stages on real boards: rip-out and reroute on every routed
// original (any angle, 4 sweeps, at most 6 runs a pad), violation mitigation
// on carte_test with 10 and 100 clashes injected, and the saddle necks of
// each of the 46 StickHub nets with surface pads under the rejoin's default
// limits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/fanout/fanout_routed_boards_support.h"
#include "routing/fanout/mitigate_violations.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/fanout/pad_saddle_necks.h"
#include "routing/fanout/rip_out_and_reroute.h"

namespace {

using namespace router;
using namespace router::routing;
using fanout_testing::RoutedOriginal;

const std::vector<RoutedOriginal>& Originals() {
  static const std::vector<RoutedOriginal> originals = [] {
    std::vector<RoutedOriginal> out = fanout_testing::RoutedOriginals(false);
    for (RoutedOriginal& large : fanout_testing::RoutedOriginals(true)) out.push_back(std::move(large));
    std::sort(out.begin(), out.end(), [](const RoutedOriginal& a, const RoutedOriginal& b) { return a.name < b.name; });
    return out;
  }();
  return originals;
}

const RoutedOriginal* Named(const std::string& name) {
  for (const RoutedOriginal& original : Originals()) {
    if (original.name == name) return &original;
  }
  return nullptr;
}

// Argument: the original's index in name order.
void BM_RipOutAndReroute(benchmark::State& state) {
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= Originals().size()) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  const RoutedOriginal& original = Originals()[index];
  RoarResult result;
  for (auto _ : state) {
    state.PauseTiming();
    Board board = original.board;
    state.ResumeTiming();
    result = RipOutAndReroute(board, original.config, {4, 0, 6, nullptr});
    benchmark::DoNotOptimize(board.tracks.size());
  }
  state.SetLabel(original.name);
  state.counters["sweeps"] = static_cast<double>(result.sweeps);
  state.counters["attempted"] = static_cast<double>(result.attempted);
  state.counters["kept"] = static_cast<double>(result.kept);
  state.counters["failed"] = static_cast<double>(result.reroutes_failed);
  state.counters["length_before_mm"] = static_cast<double>(result.length_before_nm) / 1e6;
  state.counters["length_after_mm"] = static_cast<double>(result.length_after_nm) / 1e6;
}
BENCHMARK(BM_RipOutAndReroute)->DenseRange(0, 10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// carte_test with `count` clashes added: a copy of every (tracks / count)-th
// track laid again for the net of the track after it.
Board WithClashes(const Board& routed, int64_t count) {
  Board board = routed;
  const size_t step = std::max<size_t>(1, routed.tracks.size() / static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const size_t at = (static_cast<size_t>(i) * step) % routed.tracks.size();
    Track clash = routed.tracks[at];
    const Track& other = routed.tracks[(at + 1) % routed.tracks.size()];
    if (other.net == clash.net) continue;
    clash.net = other.net;
    clash.net_name = other.net_name;
    board.tracks.push_back(clash);
  }
  board.RebuildDerivedData();
  return board;
}

// Argument: clashes injected.
void BM_MitigateViolations(benchmark::State& state) {
  const RoutedOriginal* original = Named("carte_test");
  if (original == nullptr) {
    state.SkipWithError("carte_test not found at ../shared/boards");
    return;
  }
  const Board injected = WithClashes(original->board, state.range(0));
  MitigationResult result;
  for (auto _ : state) {
    state.PauseTiming();
    Board board = injected;
    state.ResumeTiming();
    result = MitigateViolations(board, original->config, {3, 2});
    benchmark::DoNotOptimize(board.tracks.size());
  }
  state.counters["clashes_before"] = static_cast<double>(result.violations_before);
  state.counters["clashes_after"] = static_cast<double>(result.violations_after);
  state.counters["open_before"] = static_cast<double>(result.connections_open_before);
  state.counters["open_after"] = static_cast<double>(result.connections_open_after);
  state.counters["attempts"] = static_cast<double>(result.attempts);
  state.counters["kept"] = static_cast<double>(result.kept);
}
BENCHMARK(BM_MitigateViolations)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The StickHub nets with a surface pad a neck may leave, ascending.
std::vector<int32_t> SurfaceNets(const Board& board) {
  std::vector<int32_t> nets;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0 && NeckDownMayLeave(footprint, pad)) nets.push_back(pad.net);
    }
  }
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  return nets;
}

// Argument: the net's place among StickHub's surface-pad nets.
void BM_GeneratePadSaddleNecks(benchmark::State& state) {
  const RoutedOriginal* original = Named("StickHub");
  if (original == nullptr) {
    state.SkipWithError("StickHub not found at ../shared/boards");
    return;
  }
  const std::vector<int32_t> nets = SurfaceNets(original->board);
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= nets.size()) {
    state.SkipWithError("StickHub has fewer surface-pad nets");
    return;
  }
  RoutingConfig config = original->config;
  config.neck_down_allowed = true;
  config.neck_down_width = original->neck_width;
  PadSaddleNeckResult result;
  for (auto _ : state) {
    result = GeneratePadSaddleNecks(original->board, config, nets[index], {256, 128, 63, 32, 4, -1}, nullptr, {});
    benchmark::DoNotOptimize(result.candidates.size());
  }
  state.SetLabel("net " + std::to_string(nets[index]));
  state.counters["candidates"] = static_cast<double>(result.candidates.size());
  state.counters["pairs"] = static_cast<double>(result.pairs);
  state.counters["targets"] = static_cast<double>(result.targets);
  state.counters["queries"] = static_cast<double>(result.queries);
  state.counters["settled"] = static_cast<double>(result.settled_states);
  state.counters["refused"] = static_cast<double>(result.refused);
}
BENCHMARK(BM_GeneratePadSaddleNecks)->DenseRange(0, 45)->Unit(benchmark::kMillisecond);

}  // namespace
