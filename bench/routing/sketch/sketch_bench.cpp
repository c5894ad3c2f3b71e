// Sketch construction on 1, 2 and 8 threads (and from the cache of built
// layers), point location, edges near a box and via candidates at coarse,
// fine and nanometre steps, over a 50 x 50 mm board of four layers carrying
// a 20 x 20 grid of pads; then construction of every real unrouted board
// (project rules) on 1, 2 and 8 threads, skipped when the boards are absent.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/thread_placement.h"
#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace {

using namespace router;
using namespace router::routing;
using namespace router::routing::sketch;

constexpr int64_t kMm = 1000000;

Board PadGrid() {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{1, "In1.Cu", true}, Layer{2, "In2.Cu", true},
                  Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  const Point corners[] = {{0, 0}, {50 * kMm, 0}, {50 * kMm, 50 * kMm}, {0, 50 * kMm}};
  for (int i = 0; i < 4; ++i) {
    Graphic edge;
    edge.points = {corners[i], corners[(i + 1) % 4]};
    edge.width = 100000;
    edge.layer = "Edge.Cuts";
    board.graphics.push_back(edge);
  }
  for (int32_t i = 0; i < 400; ++i) {
    board.nets.push_back(Net{i + 1, "N" + std::to_string(i + 1)});
    Footprint part;
    part.reference = "P" + std::to_string(i + 1);
    part.layer = "F.Cu";
    part.position = {5 * kMm / 2 + (i % 20) * 2 * kMm + (i / 20) * 100000, 5 * kMm / 2 + (i / 20) * 2 * kMm};
    Pad pad;
    pad.number = "1";
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.size = {kMm, kMm};
    pad.drill = 500000;
    pad.layers = {"*.Cu"};
    pad.net = i + 1;
    part.pads.push_back(pad);
    board.footprints.push_back(part);
  }
  board.RebuildDerivedData();
  return board;
}

RoutingConfig FourLayers() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, true, true});
  return config;
}

const Board& TheBoard() {
  static const Board board = PadGrid();
  return board;
}

const RoutingConfig& TheConfig() {
  static const RoutingConfig config = FourLayers();
  return config;
}

const Sketch& TheSketch() {
  static const Sketch sketch(TheBoard(), TheConfig(), 5000, kMm, true);
  return sketch;
}

void BM_SketchConstruction(benchmark::State& state) {
  auto placement = std::make_shared<ThreadPlacement>();
  placement->helper_threads = static_cast<uint64_t>(state.range(0));
  ScopedThreadPlacement guard(placement);
  for (auto _ : state) {
    Sketch sketch(TheBoard(), TheConfig(), 5000, kMm, true);
    benchmark::DoNotOptimize(sketch.layers.data());
  }
}
BENCHMARK(BM_SketchConstruction)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

// Rebuilding with the inputs of a kept build: a copy per layer (a hit)
// against a new terminal point on every round (a miss).
void BM_SketchRebuild(benchmark::State& state) {
  const bool hit = state.range(0) != 0;
  Sketch sketch(TheBoard(), TheConfig(), 5000, kMm, true);
  int64_t round = 0;
  for (auto _ : state) {
    std::vector<std::vector<TerminalPoint>> lists(sketch.layers.size());
    const int64_t x = hit ? 10 * kMm : 10 * kMm + (++round % 1000) * 1000;
    lists[0].push_back({{x, 1500000}, 1, 100000, {}});
    sketch.AddTerminals(lists);
  }
}
BENCHMARK(BM_SketchRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state) {
  const LayerSketch& layer = TheSketch().layers[0];
  uint64_t i = 0;
  for (auto _ : state) {
    const Point p{static_cast<int64_t>((i * 7919) % (50 * kMm)), static_cast<int64_t>((i * 104729) % (50 * kMm))};
    benchmark::DoNotOptimize(layer.Locate(p));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Locate);

void BM_EdgesNear(benchmark::State& state) {
  const LayerSketch& layer = TheSketch().layers[0];
  uint64_t i = 0;
  for (auto _ : state) {
    const Point p{static_cast<int64_t>((i * 7919) % (50 * kMm)), static_cast<int64_t>((i * 104729) % (50 * kMm))};
    benchmark::DoNotOptimize(layer.EdgesNear(p, {p.x + kMm, p.y + kMm}));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EdgesNear);

void BM_ViaCandidates(benchmark::State& state) {
  const LayerSketch& layer = TheSketch().layers[0];
  const int64_t step = state.range(0);
  uint64_t t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ViaCandidates(layer, t % layer.partition.triangles.size(), step, 24));
    ++t;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViaCandidates)->Arg(800000)->Arg(1000)->Arg(1);

// A real board read once, with the configuration its project asks for.
struct RealBoard {
  Board board;
  RoutingConfig config;
};

void BM_SketchConstructionRealBoard(benchmark::State& state, const std::filesystem::path& path) {
  // Read on first use, so that a filtered run reads only the boards it times.
  static std::map<std::filesystem::path, std::unique_ptr<RealBoard>> boards;
  std::unique_ptr<RealBoard>& real = boards[path];
  if (!real) {
    real = std::make_unique<RealBoard>();
    real->board = kicad::KicadReader().Read(path);
    real->config = ::router::testing::ProjectRoutingConfig(real->board, path);
  }
  auto placement = std::make_shared<ThreadPlacement>();
  placement->helper_threads = static_cast<uint64_t>(state.range(0));
  ScopedThreadPlacement guard(placement);
  uint64_t layers = 0;
  for (auto _ : state) {
    Sketch sketch(real->board, real->config, 5000, kMm, true);
    layers = sketch.layers.size();
    benchmark::DoNotOptimize(sketch.layers.data());
  }
  state.counters["layers"] = static_cast<double>(layers);
}

void BM_SketchConstructionRealBoardsAbsent(benchmark::State& state) {
  state.SkipWithError("real boards not found at ../shared/boards");
}

// One benchmark per unrouted board, named after it ("modern/x" for the
// modern folder's).
const bool kRealBoardsRegistered = [] {
  const std::filesystem::path root = ::router::testing::BoardsDir();
  if (root.empty()) {
    benchmark::RegisterBenchmark("BM_SketchConstructionRealBoard", BM_SketchConstructionRealBoardsAbsent);
    return false;
  }
  std::vector<std::filesystem::path> paths;
  for (const std::filesystem::path& folder : {root, root / "modern"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".kicad_pcb" && name.find(".routed.") == std::string::npos) {
        paths.push_back(entry.path());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  for (const std::filesystem::path& path : paths) {
    const std::string folder = path.parent_path() == root ? "" : "modern/";
    benchmark::RegisterBenchmark(("BM_SketchConstructionRealBoard/" + folder + path.stem().string()).c_str(),
                                 BM_SketchConstructionRealBoard, path)
        ->Arg(1)
        ->Arg(2)
        ->Arg(8)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
