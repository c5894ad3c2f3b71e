#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/triangulation.h"

namespace {

using router::Point;

std::vector<Point> UniformPoints(int64_t n) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int64_t> coordinate(0, 300000000);
  std::vector<Point> points;
  points.reserve(n);
  for (int64_t i = 0; i < n; ++i) points.push_back({coordinate(rng), coordinate(rng)});
  return points;
}

// A square lattice: every cell is cocircular, so the exact test decides
// most verdicts the filter cannot.
std::vector<Point> LatticePoints(int64_t n) {
  int64_t side = 1;
  while (side * side < n) ++side;
  std::vector<Point> points;
  points.reserve(side * side);
  for (int64_t i = 0; i < side; ++i) {
    for (int64_t j = 0; j < side; ++j) points.push_back({i * 100000, j * 100000});
  }
  std::shuffle(points.begin(), points.end(), std::mt19937_64(7));
  return points;
}

void BM_TriangulateUniform(benchmark::State& state) {
  const std::vector<Point> points = UniformPoints(state.range(0));
  for (auto _ : state) {
    auto result = router::geometry::Triangulate(points);
    benchmark::DoNotOptimize(result.triangles.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateUniform)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TriangulateLattice(benchmark::State& state) {
  const std::vector<Point> points = LatticePoints(state.range(0));
  for (auto _ : state) {
    auto result = router::geometry::Triangulate(points);
    benchmark::DoNotOptimize(result.triangles.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TriangulateLattice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
