// Applying routed copper to a board, the one road copper takes into a board.

#include <benchmark/benchmark.h>

#include "app/combined/combined_routing.h"

namespace {

using namespace router;

void BM_ApplyRouteToBoard(benchmark::State& state) {
  const routing::RoutingStackup stackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, true, true});
  routing::RoutePreview route;
  const int64_t count = state.range(0);
  for (int64_t i = 0; i < count; ++i) {
    route.segments.push_back(routing::RouteSegment{{i * 1000, 0}, {i * 1000, 5000}, static_cast<routing::RoutingLayer>(i % 4), 200, 1});
    if (i % 10 == 0) route.vias.push_back(routing::RouteVia{{i * 1000, 0}, 600, 300, 1, 0, 3});
  }
  for (auto _ : state) {
    Board board;
    app::ApplyRouteToBoard(board, route, stackup);
    benchmark::DoNotOptimize(board.tracks.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ApplyRouteToBoard)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
