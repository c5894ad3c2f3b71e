#include <benchmark/benchmark.h>

#include <random>

#include "geometry/polygon_ops.h"

namespace {

using router::geometry::PathSet;

// `count` pad-like rectangles and octagons scattered over a square, with
// enough overlap that the union has real work to do.
PathSet Shapes(int64_t count) {
  std::mt19937_64 rng(9);
  int64_t side = 1;
  while (side * side < count) ++side;
  const int64_t pitch = 1000000;
  std::uniform_int_distribution<int64_t> jitter(-300000, 300000);
  std::uniform_int_distribution<int64_t> size(200000, 700000);
  PathSet shapes;
  shapes.reserve(count);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t cx = (i % side) * pitch + jitter(rng);
    const int64_t cy = (i / side) * pitch + jitter(rng);
    const int64_t w = size(rng), h = size(rng);
    if (i % 2 == 0) {
      shapes.push_back({{cx - w, cy - h}, {cx + w, cy - h}, {cx + w, cy + h}, {cx - w, cy + h}});
    } else {
      const int64_t c = w / 3;
      shapes.push_back({{cx - w + c, cy - w}, {cx + w - c, cy - w}, {cx + w, cy - w + c}, {cx + w, cy + w - c},
                        {cx + w - c, cy + w}, {cx - w + c, cy + w}, {cx - w, cy + w - c}, {cx - w, cy - w + c}});
    }
  }
  return shapes;
}

void BM_UnionOfPolygons(benchmark::State& state) {
  const PathSet shapes = Shapes(state.range(0));
  for (auto _ : state) {
    auto result = router::geometry::Union(shapes, router::geometry::FillRule::NonZero);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnionOfPolygons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RoundOffsetOfPolygons(benchmark::State& state) {
  const PathSet shapes = Shapes(state.range(0));
  const router::geometry::OffsetOptions options{router::geometry::OffsetJoin::Round, 2.0, 1000.0};
  for (auto _ : state) {
    auto result = router::geometry::Offset(shapes, 150000, options);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoundOffsetOfPolygons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
