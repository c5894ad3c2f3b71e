#include "core/board.h"

#include <benchmark/benchmark.h>

namespace {

// Bounding a board's drawing is done on every rebuild; keep it cheap.
void BM_BoundsIncludeWithMargin(benchmark::State& state) {
  std::vector<router::Point> points;
  for (int64_t i = 0; i < 4096; ++i) points.push_back({i * 7919 % 100000, i * 104729 % 100000});
  for (auto _ : state) {
    router::Bounds box;
    for (const auto& p : points) box.Include(p, 125000);
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_BoundsIncludeWithMargin);

}  // namespace
