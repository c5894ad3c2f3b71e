// The pour models: preparing a raster plane, judging candidates against both
// guards, and the exact fill on the real boards and under many foreign tracks.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/pours/zone_fill_exact.h"
#include "routing/pours/zone_fill_raster.h"
#include "support/test_paths.h"

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;

// A 100 x 100 mm GND plane on F.Cu with a 10 x 10 grid of GND pads and
// `foreign` short tracks of other nets scattered over it.
Board PlaneBoard(int foreign) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}};
  board.nets = {{0, ""}, {1, "GND"}, {2, "A"}, {3, "B"}};
  Zone zone;
  zone.net = 1;
  zone.net_name = "GND";
  zone.layers = {"F.Cu"};
  zone.outline = {{0, 0}, {100 * kMm, 0}, {100 * kMm, 100 * kMm}, {0, 100 * kMm}};
  zone.thermal_gap = 300000;
  zone.thermal_bridge_width = 300000;
  board.zones.push_back(zone);
  for (int r = 0; r < 10; ++r) {
    for (int c = 0; c < 10; ++c) {
      Footprint footprint;
      footprint.reference = "P" + std::to_string(r * 10 + c);
      footprint.layer = "F.Cu";
      footprint.position = {5 * kMm + c * 10 * kMm, 5 * kMm + r * 10 * kMm};
      Pad pad;
      pad.number = "1";
      pad.type = "thru_hole";
      pad.shape = c % 2 == 0 ? "circle" : "rect";
      pad.size = {1500000, 1500000};
      pad.drill = 800000;
      pad.layers = {"*.Cu"};
      pad.net = 1;
      footprint.pads.push_back(pad);
      board.footprints.push_back(footprint);
    }
  }
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> where(1 * kMm, 99 * kMm);
  std::uniform_int_distribution<int64_t> step(-1500000, 1500000);
  for (int i = 0; i < foreign; ++i) {
    const Point a{where(rng), where(rng)};
    board.tracks.push_back(Track{a, {a.x + step(rng), a.y + step(rng)}, 150000, "F.Cu", 2 + i % 2, ""});
  }
  return board;
}

RoutingConfig PlaneConfig(bool exact) {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.clearance = 200000;
  config.poured_nets = {"GND"};
  config.pour_islands_exact_fill = exact;
  return config;
}

// Short candidate tracks of net A across the plane, one per judgement.
std::vector<RoutePreview> Candidates() {
  std::vector<RoutePreview> out;
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> where(2 * kMm, 98 * kMm);
  for (int i = 0; i < 256; ++i) {
    const Point a{where(rng), where(rng)};
    RoutePreview preview;
    preview.segments.push_back(RouteSegment{a, {a.x + 3 * kMm, a.y}, 0, 200000, 2});
    out.push_back(preview);
  }
  return out;
}

void BM_RasterPrepare(benchmark::State& state) {
  const Board board = PlaneBoard(0);
  const RoutingConfig config = PlaneConfig(false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pour_raster::Prepare(board, config, {"GND"}, ZoneFillParameters{state.range(0)}));
  }
  state.counters["cells"] = static_cast<double>(pour_raster::Prepare(board, config, {"GND"}, {state.range(0)})->cells);
}
BENCHMARK(BM_RasterPrepare)->Arg(50000)->Arg(25000)->Unit(benchmark::kMillisecond);

void BM_RasterJudge(benchmark::State& state) {
  PourIslandGuard guard(PlaneBoard(0), PlaneConfig(false), {"GND"}, ZoneFillParameters{state.range(0)});
  const auto candidates = Candidates();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(guard.Judge(candidates[i++ % candidates.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RasterJudge)->Arg(50000)->Arg(25000)->Unit(benchmark::kMicrosecond);

void BM_ExactFillForeignTracks(benchmark::State& state) {
  const Board board = PlaneBoard(static_cast<int>(state.range(0)));
  const RoutingConfig config = PlaneConfig(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FillPoursExact(board, config, {"GND"}, ExactFillOptions{}, nullptr));
  }
}
BENCHMARK(BM_ExactFillForeignTracks)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ExactJudgeForeignTracks(benchmark::State& state) {
  ExactPourGuard guard(PlaneBoard(static_cast<int>(state.range(0))), PlaneConfig(true), {"GND"}, ExactFillOptions{});
  const auto candidates = Candidates();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(guard.Judge(candidates[i++ % candidates.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactJudgeForeignTracks)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The real boards' hand-routed originals, their zone nets poured.
const std::vector<std::string> kBoards{"StickHub", "carte_test", "complex_hierarchy", "custom_pads_test",
                                       "ecc83-pp", "pic_programmer"};

bool LoadRouted(benchmark::State& state, Board& board, RoutingConfig& config) {
  const std::filesystem::path dir = router::testing::BoardsDir();
  if (dir.empty()) {
    state.SkipWithError("real boards not found");
    return false;
  }
  board = kicad::KicadReader().Read(dir / (kBoards[static_cast<size_t>(state.range(0))] + ".routed.kicad_pcb"));
  config.stackup = RoutingStackupForBoard(board);
  config.poured_nets = PouredNetsFromZones(board);
  config.pour_islands_exact_fill = true;
  state.SetLabel(kBoards[static_cast<size_t>(state.range(0))]);
  return true;
}

void BM_ExactFillBoard(benchmark::State& state) {
  Board board;
  RoutingConfig config;
  if (!LoadRouted(state, board, config)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FillPoursExact(board, config, config.poured_nets, ExactFillOptions{}, nullptr));
  }
}
BENCHMARK(BM_ExactFillBoard)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Judging each track of the board's own other-net copper in turn.
void BM_ExactJudgeBoard(benchmark::State& state) {
  Board board;
  RoutingConfig config;
  if (!LoadRouted(state, board, config)) return;
  std::vector<RoutePreview> candidates;
  for (const Track& track : board.tracks) {
    const auto layer = config.stackup.Find(track.layer);
    if (!layer) continue;
    RoutePreview preview;
    preview.segments.push_back(RouteSegment{track.start, track.end, *layer, track.width, track.net});
    candidates.push_back(preview);
  }
  Board bare = board;
  bare.tracks.clear();
  bare.arcs.clear();
  bare.vias.clear();
  ExactPourGuard guard(bare, config, config.poured_nets, ExactFillOptions{});
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(guard.Judge(candidates[i++ % candidates.size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactJudgeBoard)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
