// Route graph builds of 10k to 1M segments, route comparison on 100k
// segments, and via minimisation of a route with 1,000 vias.

#include <benchmark/benchmark.h>

#include <vector>

#include "routing/graph/route_graph.h"
#include "routing/graph/route_optimisation.h"
#include "routing/graph/via_minimisation.h"

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;

// A comb of nets: each net a staircase of `steps` segments on its own row,
// so that every build meets corners, chains and no crossings between nets.
RoutePreview Staircases(int64_t segments) {
  RoutePreview route;
  constexpr int64_t kStep = 100000;
  const int64_t per_net = 1000;
  for (int64_t i = 0; i < segments; ++i) {
    const int64_t net = i / per_net;
    const int64_t k = i % per_net;
    const Point base{0, net * 2 * kMm};
    const Point a{base.x + (k + 1) / 2 * kStep, base.y + k / 2 * kStep / 100};
    const Point b = k % 2 == 0 ? Point{a.x + kStep, a.y} : Point{a.x, a.y + kStep / 100};
    route.segments.push_back(RouteSegment{a, b, 0, 150000, static_cast<int32_t>(net + 1)});
  }
  return route;
}

Board EmptyBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}};
  return board;
}

RoutingConfig TwoLayers() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return config;
}

void BM_BuildMultilayerRouteGraph(benchmark::State& state) {
  const RoutePreview route = Staircases(state.range(0));
  const Board board = EmptyBoard();
  const RoutingConfig config = TwoLayers();
  for (auto _ : state) {
    MultilayerRouteGraph graph = BuildMultilayerRouteGraph(board, config, route, {}, nullptr);
    benchmark::DoNotOptimize(graph.chains.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildMultilayerRouteGraph)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CompareRoutePreviews(benchmark::State& state) {
  const RoutePreview first = Staircases(100000);
  RoutePreview second = first;
  // One net rerouted: its segments differ, the rest are shared.
  for (size_t i = 0; i < 1000; ++i) second.segments[i].end.y += 1;
  for (auto _ : state) benchmark::DoNotOptimize(CompareRoutePreviews(first, second));
}
BENCHMARK(BM_CompareRoutePreviews)->Unit(benchmark::kMillisecond);

void BM_MinimiseVias(benchmark::State& state) {
  // 1,000 nets, each a front run, a via and a back run that could come up.
  Board board = EmptyBoard();
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-kMm, -kMm}, {110 * kMm, 110 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.layers.push_back({44, "Edge.Cuts", false});
  board.graphics.push_back(outline);
  board.nets.push_back({0, ""});
  RoutePreview route;
  RoutingScope scope;
  for (int32_t n = 0; n < 1000; ++n) {
    board.nets.push_back({n + 1, "N" + std::to_string(n + 1)});
    scope.nets.push_back(n + 1);
    const Point a{(n % 40) * 2 * kMm + kMm, (n / 40) * 4 * kMm + kMm};
    const Point via{a.x, a.y + kMm};
    const Point b{a.x, a.y + 2 * kMm};
    route.segments.push_back(RouteSegment{a, via, 0, 250000, n + 1});
    route.segments.push_back(RouteSegment{via, b, 1, 250000, n + 1});
    route.vias.push_back(RouteVia{via, 800000, 400000, n + 1, 0, 1});
  }
  board.RebuildDerivedData();
  const RoutingConfig config = TwoLayers();
  for (auto _ : state) {
    const ViaMinimisationResult result = MinimiseVias(board, scope, config, route);
    benchmark::DoNotOptimize(result.vias_after);
  }
}
BENCHMARK(BM_MinimiseVias)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
