// The shove: `ShoveRoute` on chains of 1, 4 and 12 conductors, each
// re-laid conductor displacing the next (with caps that let the longest
// settle); the line walk over 10,000 and 100,000 tracks; and the shove
// check of the routed originals, board by board (every two-pad net, up to
// 20, taken off and laid back on each shared layer).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "routing/shove/shove_board_support.h"
#include "routing/shove/shove_boards_support.h"
#include "routing/shove/shove_internal.h"
#include "routing/shove/shove_route.h"

namespace router::routing {
namespace {

void BM_ShoveRouteChain(benchmark::State& state) {
  const shove_testing::Chain chain = shove_testing::ChainBoard(static_cast<int>(state.range(0)));
  const ShoveOptions options{12, 12, true};
  ShoveResult result;
  for (auto _ : state) {
    Board copy = chain.board;
    result = ShoveRoute(copy, chain.config, chain.request, options);
    benchmark::DoNotOptimize(copy.tracks.data());
  }
  state.counters["settled"] = result.settled ? 1 : 0;
  state.counters["moved"] = static_cast<double>(result.moved);
  state.counters["most_pushes"] = static_cast<double>(result.most_pushes);
}
BENCHMARK(BM_ShoveRouteChain)->Arg(1)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_LinesOf(benchmark::State& state) {
  const Board board = shove_testing::TrackField(static_cast<uint64_t>(state.range(0)));
  const RoutingConfig config = shove_testing::AnyAngleConfig(board);
  std::vector<shove::Line> lines;
  for (auto _ : state) {
    lines = shove::LinesOf(board, config);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_LinesOf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ShoveRoutedOriginal(benchmark::State& state, std::string name) {
  const std::vector<shove_testing::RoutedOriginal> boards = shove_testing::RoutedOriginals({name});
  if (boards.size() != 1) {
    state.SkipWithError("the boards folder is absent");
    return;
  }
  const shove_testing::RoutedOriginal& real = boards[0];
  uint64_t attempts = 0;
  uint64_t settled = 0;
  uint64_t moved = 0;
  for (auto _ : state) {
    attempts = settled = moved = 0;
    for (const shove_testing::TwoPadNet& n : shove_testing::TwoPadNets(real.board, 20)) {
      const Board bare = shove_testing::WithoutNetCopper(real.board, n.net);
      for (const ShoveRequest& request : shove_testing::RequestsFor(bare, real.config, n)) {
        Board copy = bare;
        const ShoveResult result = ShoveRoute(copy, real.config, request, {3, 12, true});
        ++attempts;
        settled += result.settled ? 1 : 0;
        moved += result.moved;
      }
    }
  }
  state.counters["attempts"] = static_cast<double>(attempts);
  state.counters["settled"] = static_cast<double>(settled);
  state.counters["moved"] = static_cast<double>(moved);
}

void RegisterRoutedOriginals() {
  for (const char* name : {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "complex_hierarchy",
                           "pic_programmer", "StickHub", "carte_test", "modern/dac2020_bm02", "modern/dac2020_bm04",
                           "modern/dac2020_bm07", "modern/dac2020_bm08"}) {
    benchmark::RegisterBenchmark(fmt::format("BM_ShoveRoutedOriginal/{}", name).c_str(), BM_ShoveRoutedOriginal,
                                 name)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
}

const bool registered = (RegisterRoutedOriginals(), true);

}  // namespace
}  // namespace router::routing
