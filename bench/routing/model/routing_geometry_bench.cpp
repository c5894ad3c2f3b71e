// Legality verdicts per second on a geometry of about 100k obstacles, on one
// and on sixteen threads, and the geometry build of the largest real board.
//
// Every query benchmark counts the heap allocations its timed loop makes
// (the counter "allocs_per_query"): a warm classifier keeps its candidate
// lists and probe polygons per thread and should allocate nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/board_routing_options.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_geometry.h"

namespace {

thread_local uint64_t allocations = 0;

}  // namespace

// Counting replacements of the global allocation functions; every form
// funnels into these. Kept out of line so that the compiler does not pair
// the inlined malloc and free with the allocating expressions it sees.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;
constexpr int64_t kClearance = 200000;
constexpr int64_t kReach = 125000 + kClearance;

Track MakeTrack(Point a, Point b, const char* layer, int32_t net) {
  Track track;
  track.start = a;
  track.end = b;
  track.width = 250000;
  track.layer = layer;
  track.net = net;
  return track;
}

// A 400 mm square two-layer board: 50k tracks, 20k vias on both layers and
// 10k surface pads: 110k obstacles in all.
struct DenseBoard {
  Board board;
  RoutingConfig config;
  RoutingGeometry geometry;
  std::vector<std::pair<Point, Point>> probes;

  DenseBoard() {
    board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
    Graphic edge;
    edge.kind = GraphicKind::Rect;
    edge.points = {{0, 0}, {400 * kMm, 400 * kMm}};
    edge.layer = "Edge.Cuts";
    board.graphics.push_back(edge);
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int64_t> pos(2 * kMm, 398 * kMm);
    std::uniform_int_distribution<int64_t> step(-3 * kMm, 3 * kMm);
    std::uniform_int_distribution<int32_t> net(1, 2000);
    for (int i = 0; i < 50000; ++i) {
      const Point a{pos(rng), pos(rng)};
      const Point b = i % 2 ? Point{a.x + step(rng), a.y} : Point{a.x, a.y + step(rng)};
      board.tracks.push_back(MakeTrack(a, b, i % 2 ? "F.Cu" : "B.Cu", net(rng)));
    }
    for (int i = 0; i < 20000; ++i) {
      Via via;
      via.at = {pos(rng), pos(rng)};
      via.diameter = 600000;
      via.drill = 300000;
      via.net = net(rng);
      board.vias.push_back(via);
    }
    for (int f = 0; f < 5000; ++f) {
      Footprint footprint;
      footprint.reference = "R" + std::to_string(f + 1);
      footprint.position = {pos(rng), pos(rng)};
      footprint.layer = "F.Cu";
      for (int p = 0; p < 2; ++p) {
        Pad pad;
        pad.number = std::to_string(p + 1);
        pad.type = "smd";
        pad.shape = "rect";
        pad.offset = {p == 0 ? -750000 : 750000, 0};
        pad.size = {600000, 900000};
        pad.net = net(rng);
        pad.layers = {"F.Cu"};
        footprint.pads.push_back(pad);
      }
      board.footprints.push_back(footprint);
    }
    config.stackup = RoutingStackupForBoard(board);
    config.clearance = kClearance;
    config.spacing_rules.push_back(HoleSpacing{false, true, 250000});
    geometry = BuildRoutingGeometry(board, config);
    for (int i = 0; i < 4096; ++i) {
      const Point a{pos(rng), pos(rng)};
      probes.push_back({a, i % 2 ? Point{a.x + step(rng), a.y} : Point{a.x + 1000000, a.y + 1000000}});
    }
  }
};

const DenseBoard& Dense() {
  static const DenseBoard dense;
  return dense;
}

template <typename Query>
void RunQueries(benchmark::State& state, Query query) {
  const DenseBoard& d = Dense();
  const auto& probes = d.probes;
  // Warm this thread's lists before counting.
  for (size_t i = 0; i < 64; ++i) benchmark::DoNotOptimize(query(d, probes[i]));
  size_t i = static_cast<size_t>(state.thread_index()) * 613;
  const uint64_t before = allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(query(d, probes[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_query"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                          benchmark::Counter::kAvgIterations);
}

void BM_ClassifyRoutingPoint(benchmark::State& state) {
  RunQueries(state, [](const DenseBoard& d, const std::pair<Point, Point>& p) {
    return ClassifyRoutingPoint(d.geometry, p.first, 0, 7, kReach).legality;
  });
}
BENCHMARK(BM_ClassifyRoutingPoint)->Threads(1)->Threads(16)->UseRealTime();

void BM_ClassifyRoutingSegment(benchmark::State& state) {
  RunQueries(state, [](const DenseBoard& d, const std::pair<Point, Point>& p) {
    return ClassifyRoutingSegment(d.geometry, p.first, p.second, 0, 7, kReach, AnglePolicy::octilinear).legality;
  });
}
BENCHMARK(BM_ClassifyRoutingSegment)->Threads(1)->Threads(16)->UseRealTime();

void BM_ClassifyViaLanding(benchmark::State& state) {
  RunQueries(state, [](const DenseBoard& d, const std::pair<Point, Point>& p) {
    return ClassifyViaLanding(d.geometry, d.geometry.stackup, p.first, 7, 600000, kClearance).legality;
  });
}
BENCHMARK(BM_ClassifyViaLanding)->Threads(1)->Threads(16)->UseRealTime();

void BM_ClassifyRoutingArc(benchmark::State& state) {
  RunQueries(state, [](const DenseBoard& d, const std::pair<Point, Point>& p) {
    const Point end{p.first.x + 2 * kMm, p.first.y};
    const Point mid{p.first.x + kMm, p.first.y + kMm};
    return ClassifyRoutingArc(d.geometry, p.first, mid, end, 0, 7, kReach);
  });
}
BENCHMARK(BM_ClassifyRoutingArc)->Threads(1)->Threads(16)->UseRealTime();

void BM_BuildDenseGeometry(benchmark::State& state) {
  const DenseBoard& d = Dense();
  for (auto _ : state) benchmark::DoNotOptimize(BuildRoutingGeometry(d.board, d.config).obstacles.size());
  state.counters["obstacles"] = static_cast<double>(d.geometry.obstacles.size());
}
BENCHMARK(BM_BuildDenseGeometry)->Unit(benchmark::kMillisecond);

// The largest board file of the real boards, under its own project rules'
// default clearance and widths.
void BM_BuildRealBoardGeometry(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  fs::path largest;
  uintmax_t largest_size = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".kicad_pcb") continue;
    const uintmax_t size = entry.file_size(ec);
    if (!ec && size > largest_size) {
      largest_size = size;
      largest = entry.path();
    }
  }
  const Board board = kicad::KicadReader().Read(largest);
  const RoutingConfig config =
      ::router::app::BuildNativeRoutingConfig(board, ::router::testing::ProjectRoutingOptions(board, largest));
  state.SetLabel(largest.filename().string());
  size_t obstacles = 0;
  for (auto _ : state) {
    const RoutingGeometry g = BuildRoutingGeometry(board, config);
    obstacles = g.obstacles.size();
    benchmark::DoNotOptimize(obstacles);
  }
  state.counters["obstacles"] = static_cast<double>(obstacles);
}
BENCHMARK(BM_BuildRealBoardGeometry)->Unit(benchmark::kMillisecond);

}  // namespace
