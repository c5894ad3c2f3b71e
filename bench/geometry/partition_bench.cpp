#include <benchmark/benchmark.h>

#include <random>

#include "core/board.h"
#include "geometry/routing_partition.h"

namespace {

// A board of `pads` rectangular pads in two-pad footprints on a 1.27 mm
// pitch, some turned, inside a rectangular outline.
router::Board PadBoard(int64_t pads) {
  router::Board board;
  int64_t columns = 1;
  while (columns * columns < pads) ++columns;
  const int64_t pitch = 1270000;
  router::Graphic outline;
  outline.kind = router::GraphicKind::Rect;
  outline.layer = "Edge.Cuts";
  outline.points = {{-4 * pitch, -4 * pitch}, {pitch * (columns + 4), pitch * (columns + 4)}};
  board.graphics.push_back(outline);
  std::mt19937_64 rng(3);
  for (int64_t i = 0; i + 1 < pads; i += 2) {
    router::Footprint fp;
    const int64_t cell = i / 2;
    fp.position = {(cell % (columns / 2)) * 2 * pitch, (cell / (columns / 2)) * pitch};
    fp.rotation = (rng() % 4 == 0) ? 180000 : 0;
    for (int k = 0; k < 2; ++k) {
      router::Pad pad;
      pad.size = {600000 + static_cast<int64_t>(rng() % 200000), 500000};
      pad.offset = {(2 * k - 1) * pitch / 2, 0};  // symmetric, so turned parts stay in their cell
      pad.rotation = (rng() % 8 == 0) ? 45000 : 0;
      fp.pads.push_back(pad);
    }
    board.footprints.push_back(fp);
  }
  return board;
}

void BM_RoutingPartition(benchmark::State& state) {
  const router::Board board = PadBoard(state.range(0));
  for (auto _ : state) {
    auto partition = router::geometry::BuildRoutingPartition(board, {});
    benchmark::DoNotOptimize(partition.triangles.data());
    if (!partition.Valid()) state.SkipWithError("partition not valid");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoutingPartition)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
