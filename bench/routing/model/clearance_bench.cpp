#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace {

using namespace router;
using namespace router::routing;

struct Probe {
  Point p, a, b, c;
};

// Copper-sized segments and points on a board-sized area; about half the
// probes are closer than the bound, so both outcomes are exercised.
std::vector<Probe> Probes(int64_t spread) {
  std::mt19937_64 rng(21);
  std::uniform_int_distribution<int64_t> base(-50000000, 50000000);
  std::uniform_int_distribution<int64_t> off(-spread, spread);
  std::vector<Probe> probes(4096);
  for (auto& pr : probes) {
    const Point o{base(rng), base(rng)};
    auto near = [&] { return Point{o.x + off(rng), o.y + off(rng)}; };
    pr = Probe{near(), near(), near(), near()};
  }
  return probes;
}

void BM_PointCloserThanToSegment(benchmark::State& state) {
  const auto probes = Probes(1000000);
  size_t i = 0;
  for (auto _ : state) {
    const Probe& pr = probes[i++ & 4095];
    benchmark::DoNotOptimize(PointCloserThanToSegment(pr.p, pr.a, pr.b, 400000));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointCloserThanToSegment);

void BM_SegmentsCloserThan(benchmark::State& state) {
  const auto probes = Probes(1000000);
  size_t i = 0;
  for (auto _ : state) {
    const Probe& pr = probes[i++ & 4095];
    benchmark::DoNotOptimize(SegmentsCloserThan(pr.p, pr.a, pr.b, pr.c, 400000));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentsCloserThan);

// The same questions beyond +-2^62, where the wide arithmetic decides.
void BM_PointCloserThanToSegmentFarOut(benchmark::State& state) {
  auto probes = Probes(1000000);
  const int64_t far = int64_t{1} << 62;
  for (auto& pr : probes) {
    for (Point* q : {&pr.p, &pr.a, &pr.b}) q->x += q->x < 0 ? -far : far;
  }
  size_t i = 0;
  for (auto _ : state) {
    const Probe& pr = probes[i++ & 4095];
    benchmark::DoNotOptimize(PointCloserThanToSegment(pr.p, pr.a, pr.b, 400000));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointCloserThanToSegmentFarOut);

// Keep-out entry on a board with a few thousand keep-out and cut-out shapes.
void BM_SegmentEntersKeepout(benchmark::State& state) {
  std::mt19937_64 rng(22);
  std::uniform_int_distribution<int64_t> pos(0, 100000000);
  std::uniform_int_distribution<int64_t> size(200000, 3000000);
  RoutingGeometry geometry;
  geometry.least_clearance = 200000;
  for (int i = 0; i < state.range(0); ++i) {
    RoutingObstacle o;
    const int64_t x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    o.net = -1;
    o.scope = ObstacleScope::Track;
    o.shape = ObstacleShape::Polygon;
    o.polygon = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    o.bounds = Bounds{x, y, x + w, y + h, true};
    geometry.obstacles.push_back(std::move(o));
  }
  RebuildObstacleIndex(geometry);
  std::vector<std::pair<Point, Point>> segments(4096);
  std::uniform_int_distribution<int64_t> step(-2000000, 2000000);
  for (auto& s : segments) {
    const Point a{pos(rng), pos(rng)};
    s = {a, Point{a.x + step(rng), a.y + step(rng)}};
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ & 4095];
    benchmark::DoNotOptimize(SegmentEntersKeepout(geometry, s.first, s.second, 0, 325000));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentEntersKeepout)->Arg(1000)->Arg(10000);

}  // namespace
