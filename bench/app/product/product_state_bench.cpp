// The product state: copying the state of the largest routed board, and
// folding a combined route into a run on every real board (grid stage alone,
// as the real-board tests route them).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/combined/combined_routing.h"
#include "app/product/product_boards_support.h"
#include "app/product/product_state.h"

namespace router::app {
namespace {

void BM_CopyRoutedState(benchmark::State& state) {
  if (::router::testing::BoardsDir().empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  const ProductState routed = testing::LoadedForRouting("StickHub.routed");
  for (auto _ : state) {
    ProductState copy = routed;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyRoutedState)->Unit(benchmark::kMillisecond);

void BM_Fold(benchmark::State& state, const std::string& name) {
  if (::router::testing::BoardsDir().empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  const ProductState product = testing::LoadedForRouting(name);
  BoardRoutingOptions options = product.NativeRoutingOptions();
  const CombinedRoutingOptions combined_options = product.CombinedStages(std::move(options));
  const CombinedRoutingResult combined = RouteBoardCombined(*product.board, combined_options);
  ProductRun base;
  base.config = combined.grid.config;
  base.comparison = combined.grid.comparison;
  if (!base.comparison) {
    state.SkipWithError("not routed");
    return;
  }
  for (auto _ : state) {
    ProductRun run = base;
    product.FoldCombinedRoute(run, combined, combined_options, combined.board);
    benchmark::DoNotOptimize(run);
  }
  state.counters["unrouted"] = static_cast<double>(base.Selected()->branch_metrics.unrouted_connections);
}

const bool kRegistered = [] {
  for (const char* name : {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "complex_hierarchy",
                           "pic_programmer", "StickHub", "carte_test", "corney_island_wireless", "dac2020_bm02",
                           "dac2020_bm04", "dac2020_bm07", "dac2020_bm08", "min_fr_test", "net_ties", "tastexx"}) {
    benchmark::RegisterBenchmark(("BM_Fold/" + std::string(name)).c_str(),
                                 [name](benchmark::State& state) { BM_Fold(state, name); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace router::app
