#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "routing/model/obstacle_index.h"

namespace {

using router::Bounds;
using router::routing::ObstacleIndex;

// Side of the square board that holds `count` boxes: it grows with the count,
// so the density (and the answers per query) stays alike at every size.
int64_t BoardSide(int64_t count) { return 1000000 * static_cast<int64_t>(std::sqrt(static_cast<double>(count))); }

// Boxes of pad and track size scattered over a board of `side`.
std::vector<Bounds> BoardBoxes(int64_t count, int64_t side, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> pos(0, side);
  std::uniform_int_distribution<int64_t> size(100000, 1500000);
  std::vector<Bounds> boxes;
  boxes.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const int64_t x = pos(rng), y = pos(rng);
    boxes.push_back(Bounds{x, y, x + size(rng), y + size(rng), true});
  }
  return boxes;
}

void BM_ObstacleIndexBuild(benchmark::State& state) {
  const auto boxes = BoardBoxes(state.range(0), BoardSide(state.range(0)), 1);
  for (auto _ : state) {
    ObstacleIndex index(boxes);
    benchmark::DoNotOptimize(index.nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObstacleIndexBuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A query the size of a track probe (500 um square), at 4096 places spread
// over the whole board, so that every size is asked where its boxes lie.
void BM_ObstacleIndexQuery(benchmark::State& state) {
  const int64_t side = BoardSide(state.range(0));
  const auto boxes = BoardBoxes(state.range(0), side, 2);
  const ObstacleIndex index(boxes);
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int64_t> pos(0, side);
  std::vector<Bounds> probes(4096);
  for (Bounds& p : probes) {
    const int64_t x = pos(rng), y = pos(rng);
    p = Bounds{x, y, x + 500000, y + 500000, true};
  }
  std::vector<uint64_t> out;
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    index.Overlapping(probes[i++ & 4095], out);
    found += static_cast<int64_t>(out.size());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits_per_query"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ObstacleIndexQuery)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace
