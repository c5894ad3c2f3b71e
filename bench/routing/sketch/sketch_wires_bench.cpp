// Wires in the sketch on real boards (project rules): lifting straight
// segments between triangle centroids, relayout with 100 and 1,000 wires on
// a 2-layer board (pic_programmer) and on dac2020_bm04 (16 layers), and the
// cut rule over 10,000 occupied cuts (OverfullCuts, TotalOveruse, and
// HoldsAsItIs one cut at a time). Skipped when the boards are absent.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "routing/sketch/sketch_lift_support.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace {

using namespace router;
using namespace router::routing;
using namespace router::routing::sketch;

constexpr int64_t kMm = 1000000;
namespace wires = router::routing::sketch::testing;

struct RealBoard {
  Board board;
  RoutingConfig config;
  std::unique_ptr<Sketch> sketch;  // bare
};

// Read and sketched on first use, so that a filtered run reads only what it times.
RealBoard* Real(const std::string& name) {
  static std::map<std::string, std::unique_ptr<RealBoard>> boards;
  const std::filesystem::path root = ::router::testing::BoardsDir();
  if (root.empty()) return nullptr;
  std::unique_ptr<RealBoard>& real = boards[name];
  if (!real) {
    const std::filesystem::path path = root / name;
    real = std::make_unique<RealBoard>();
    real->board = kicad::KicadReader().Read(path);
    real->config = ::router::testing::ProjectRoutingConfig(real->board, path);
    real->sketch = std::make_unique<Sketch>(real->board, real->config, 5000, kMm, true);
  }
  return real.get();
}

const char* const kTwoLayers = "pic_programmer.kicad_pcb";
const char* const kSixteenLayers = "modern/dac2020_bm04.kicad_pcb";

void BM_Lift(benchmark::State& state) {
  RealBoard* real = Real(kTwoLayers);
  if (!real) return state.SkipWithError("real boards not found at ../shared/boards");
  const LayerSketch& layer = real->sketch->layers[0];
  const auto pairs = wires::TrianglePairs(layer, 2000);
  uint64_t i = 0, crossings = 0;
  std::string why;
  for (auto _ : state) {
    const auto& [from, to] = pairs[i++ % pairs.size()];
    const Sketch::Lifted lifted =
        Sketch::Lift(layer, {wires::Centroid(layer, from), wires::Centroid(layer, to)}, why);
    crossings += lifted.edges.size();
    benchmark::DoNotOptimize(lifted.ok);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["crossings"] = benchmark::Counter(static_cast<double>(crossings) / static_cast<double>(i));
}
BENCHMARK(BM_Lift);

// Every layer rebuilt (from the cache of built layers: the change touches
// nothing) and every wire lifted again along its polyline.
void BM_Relayout(benchmark::State& state, const char* name) {
  RealBoard* real = Real(name);
  if (!real) return state.SkipWithError("real boards not found at ../shared/boards");
  Sketch sketch(*real->sketch);
  const auto wires = static_cast<uint64_t>(state.range(0));
  const uint64_t layers = sketch.layers.size();
  for (uint64_t l = 0; l < layers; ++l) {
    wires::LayWires(sketch, l, wires / layers + (l < wires % layers ? 1 : 0), real->config.trace_width);
  }
  for (auto _ : state) sketch.Relayout([] {});
  uint64_t lost = 0;
  for (const RouteGraphWire& wire : sketch.graph.wires) lost += wire.lost;
  state.counters["wires"] = static_cast<double>(sketch.graph.wires.size());
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK_CAPTURE(BM_Relayout, pic_programmer, kTwoLayers)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Relayout, dac2020_bm04, kSixteenLayers)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// 10,000 non-wall cuts of dac2020_bm04, each crossed by two wires of two
// nets as wide as the board's tracks; some fit, some do not.
struct OccupiedCuts {
  std::unique_ptr<Sketch> sketch;
  std::vector<std::pair<uint64_t, uint64_t>> cuts;
};

OccupiedCuts* Occupied() {
  static std::unique_ptr<OccupiedCuts> occupied;
  if (occupied) return occupied.get();
  RealBoard* real = Real(kSixteenLayers);
  if (!real) return nullptr;
  occupied = std::make_unique<OccupiedCuts>();
  occupied->sketch = std::make_unique<Sketch>(*real->sketch);
  Sketch& sketch = *occupied->sketch;
  for (uint64_t l = 0; l < sketch.layers.size() && occupied->cuts.size() < 10000; ++l) {
    LayerSketch& layer = sketch.layers[l];
    for (uint64_t e = 0; e < layer.edges.size() && occupied->cuts.size() < 10000; ++e) {
      if (layer.wall_bits[e]) continue;
      for (int32_t net : {1, 2}) {
        RouteGraphWire wire;
        wire.net = net + static_cast<int32_t>(e % 7);
        wire.width = real->config.trace_width;
        wire.layer = l;
        wire.edges = {e};
        layer.occupants[e].push_back(sketch.graph.wires.size());
        sketch.graph.wires.push_back(std::move(wire));
      }
      occupied->cuts.emplace_back(l, e);
    }
  }
  return occupied.get();
}

void BM_OverfullCuts(benchmark::State& state) {
  OccupiedCuts* occupied = Occupied();
  if (!occupied) return state.SkipWithError("real boards not found at ../shared/boards");
  uint64_t overfull = 0;
  for (auto _ : state) benchmark::DoNotOptimize(overfull = occupied->sketch->OverfullCuts());
  state.counters["overfull"] = static_cast<double>(overfull);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(occupied->cuts.size()));
}
BENCHMARK(BM_OverfullCuts)->Unit(benchmark::kMillisecond);

void BM_TotalOveruse(benchmark::State& state) {
  OccupiedCuts* occupied = Occupied();
  if (!occupied) return state.SkipWithError("real boards not found at ../shared/boards");
  int64_t overuse = 0;
  for (auto _ : state) benchmark::DoNotOptimize(overuse = occupied->sketch->TotalOveruse());
  state.counters["overuse_mm"] = static_cast<double>(overuse) / 1e6;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(occupied->cuts.size()));
}
BENCHMARK(BM_TotalOveruse)->Unit(benchmark::kMillisecond);

void BM_HoldsAsItIs(benchmark::State& state) {
  OccupiedCuts* occupied = Occupied();
  if (!occupied) return state.SkipWithError("real boards not found at ../shared/boards");
  uint64_t i = 0;
  for (auto _ : state) {
    const auto& [layer, cut] = occupied->cuts[i++ % occupied->cuts.size()];
    benchmark::DoNotOptimize(occupied->sketch->HoldsAsItIs(layer, cut));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoldsAsItIs);

}  // namespace
