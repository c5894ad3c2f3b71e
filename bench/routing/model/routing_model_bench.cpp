#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "routing/model/routing_model.h"

namespace {

using namespace router;
using namespace router::routing;

// Arcs come from every curve a finishing stage proposes; the exact radius
// limits need 256-bit products.
void BM_ConstructRouteArc(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> c(-100000000, 100000000);
  std::vector<Point> pts(3 * 1024);
  for (auto& p : pts) p = Point{c(rng), c(rng)};
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = (i++ & 1023) * 3;
    benchmark::DoNotOptimize(ConstructRouteArc(pts[k], pts[k + 1], pts[k + 2], 0, 200000, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConstructRouteArc);

// Clearance lookups between nets with per-net and pair rules.
void BM_ClearanceBetween(benchmark::State& state) {
  RoutingConfig config;
  config.net_rules.resize(512);
  for (size_t n = 1; n < config.net_rules.size(); n += 7) config.net_rules[n].clearance = 200000 + n;
  for (int r = 0; r < 16; ++r) {
    NetPairClearance rule;
    for (int32_t n = r; n < 512; n += 37) rule.first.push_back(n);
    for (int32_t n = r + 3; n < 512; n += 41) rule.second.push_back(n);
    rule.clearance = 300000 + r;
    config.pair_clearances.push_back(rule);
  }
  SortRuleNetLists(config);
  int32_t a = 1, b = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(config.ClearanceBetween(a, b));
    a = (a * 17 + 3) & 511;
    b = (b * 13 + 5) & 511;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClearanceBetween);

void BM_SegmentLengths(benchmark::State& state) {
  std::mt19937_64 rng(12);
  std::uniform_int_distribution<int64_t> c(-100000000, 100000000);
  std::vector<Point> pts(2048);
  for (auto& p : pts) p = Point{c(rng), c(rng)};
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = (i++ & 1023) * 2;
    benchmark::DoNotOptimize(RouteSegmentLengthNm(pts[k], pts[k + 1]));
    benchmark::DoNotOptimize(RouteSegmentOctilinearLengthNm(pts[k], pts[k + 1]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentLengths);

}  // namespace
