#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "core/thread_placement.h"
#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "routing/sketch/sketch_lift_support.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::sketch {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kThreads = 8;
constexpr uint64_t kWiresPerLayer = 600;

struct Loaded {
  Board board;
  RoutingConfig config;
};

Loaded Load(const char* name) {
  const fs::path path = ::router::testing::BoardsDir() / name;
  Loaded loaded;
  loaded.board = kicad::KicadReader().Read(path);
  loaded.config =
      ::router::app::BuildNativeRoutingConfig(loaded.board, ::router::testing::ProjectRoutingOptions(loaded.board, path));
  return loaded;
}

// What the read-only queries answer about one cut.
struct CutAnswers {
  bool holds = false;
  int64_t overuse = 0;
  std::vector<int32_t> nets;
  bool holds_one_more = false;
  std::optional<std::pair<int64_t, double>> wall_need;

  friend bool operator==(const CutAnswers&, const CutAnswers&) = default;
};

struct Answers {
  std::vector<std::vector<CutAnswers>> cuts;  // per layer, per cut
  std::vector<std::vector<Point>> polylines;  // per wire
  std::vector<std::vector<uint64_t>> overfull;  // per task: the connections on overfull cuts
};

// The turn into cut e from the triangle's side before it, before its wall,
// when the triangle on e's first side has a wall side.
std::optional<std::pair<int64_t, double>> TurnAt(const Sketch& sketch, uint64_t l, uint64_t e, int64_t width) {
  const LayerSketch& layer = sketch.layers[l];
  const int64_t t = layer.edge_triangles[e][0];
  if (t < 0) return std::nullopt;
  const auto& sides = layer.triangle_edges[static_cast<uint64_t>(t)];
  for (uint64_t wall : sides) {
    if (wall == e || !layer.wall_bits[wall]) continue;
    for (uint64_t first : sides) {
      if (first != e && first != wall) return sketch.WallNeed(l, first, e, 0, wall, 1, width, nullptr, nullptr);
    }
  }
  return std::nullopt;
}

// Runs the queries for every cut index i with i % workers == w (all when
// workers is 1) and every wire likewise, writing into `out`.
void Ask(const Sketch& sketch, uint64_t w, uint64_t workers, int64_t width, Answers& out) {
  for (uint64_t l = 0; l < sketch.layers.size(); ++l) {
    for (uint64_t e = w; e < sketch.layers[l].edges.size(); e += workers) {
      CutAnswers& a = out.cuts[l][e];
      a.holds = sketch.HoldsAsItIs(l, e);
      a.overuse = sketch.OveruseAsItIs(l, e);
      a.nets = sketch.NetsAcross(l, e);
      a.holds_one_more = sketch.Holds(l, e, 0, 1, width, nullptr, nullptr);
      a.wall_need = TurnAt(sketch, l, e, width);
    }
  }
  for (uint64_t i = w; i < sketch.graph.wires.size(); i += workers) {
    out.polylines[i] = sketch.Polyline(sketch.graph.wires[i]);
  }
  out.overfull[w] = sketch.ConnectionsOnOverfullCuts();
}

Answers Empty(const Sketch& sketch, uint64_t tasks) {
  Answers answers;
  for (const LayerSketch& layer : sketch.layers) answers.cuts.emplace_back(layer.edges.size());
  answers.polylines.resize(sketch.graph.wires.size());
  answers.overfull.resize(tasks);
  return answers;
}

std::unique_ptr<Sketch> Laid(const Loaded& loaded, uint64_t helper_threads) {
  auto placement = std::make_shared<ThreadPlacement>();
  placement->helper_threads = helper_threads;
  ScopedThreadPlacement guard(placement);
  auto sketch = std::make_unique<Sketch>(loaded.board, loaded.config, 5000, 1000000, true);
  for (uint64_t l = 0; l < sketch->layers.size(); ++l) {
    testing::LayWires(*sketch, l, kWiresPerLayer, loaded.config.trace_width);
  }
  return sketch;
}

TEST(CutRuleThreadsTest, EightThreadsAnswerAsOne) {
  ROUTER_REQUIRE_BOARDS();
  const Loaded loaded = Load("ecc83-pp.kicad_pcb");
  const auto sketch = Laid(loaded, 1);
  const int64_t width = loaded.config.trace_width;
  ASSERT_GT(sketch->OverfullCuts(), 0u);

  Answers alone = Empty(*sketch, 1);
  Ask(*sketch, 0, 1, width, alone);
  Answers shared = Empty(*sketch, kThreads);
  std::vector<std::thread> threads;
  for (uint64_t w = 0; w < kThreads; ++w) {
    threads.emplace_back([&, w] { Ask(*sketch, w, kThreads, width, shared); });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_TRUE(shared.cuts == alone.cuts);
  EXPECT_EQ(shared.polylines, alone.polylines);
  ASSERT_FALSE(alone.overfull[0].empty());
  for (const auto& named : shared.overfull) EXPECT_EQ(named, alone.overfull[0]);
}

void ExpectSameWires(const Sketch& a, const Sketch& b) {
  ASSERT_EQ(a.graph.wires.size(), b.graph.wires.size());
  for (uint64_t w = 0; w < a.graph.wires.size(); ++w) {
    const RouteGraphWire& l = a.graph.wires[w];
    const RouteGraphWire& r = b.graph.wires[w];
    ASSERT_EQ(l.triangles, r.triangles) << w;
    ASSERT_EQ(l.edges, r.edges) << w;
    ASSERT_EQ(l.crossing_ranks, r.crossing_ranks) << w;
    ASSERT_EQ(l.lost, r.lost) << w;
    ASSERT_EQ(l.note, r.note) << w;
  }
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (uint64_t i = 0; i < a.layers.size(); ++i) {
    EXPECT_EQ(a.layers[i].partition.points, b.layers[i].partition.points) << i;
    EXPECT_EQ(a.layers[i].partition.triangles, b.layers[i].partition.triangles) << i;
    EXPECT_EQ(a.layers[i].occupants, b.layers[i].occupants) << i;
    EXPECT_EQ(a.layers[i].passing, b.layers[i].passing) << i;
  }
}

TEST(CutRuleThreadsTest, RelayoutOnEightHelperThreadsEqualsOne) {
  ROUTER_REQUIRE_BOARDS();
  const Loaded loaded = Load("ecc83-pp.kicad_pcb");
  auto one = Laid(loaded, 1);
  auto eight = Laid(loaded, kThreads);
  ExpectSameWires(*one, *eight);
  const LayerSketch& first = one->layers.front();
  const Point at = testing::Centroid(first, first.partition.triangles.size() / 3);
  const RoutingStackup& stackup = loaded.config.stackup;
  const RouteVia via{at, loaded.config.via_diameter, loaded.config.via_drill, 1, stackup.Front(), stackup.Back()};
  for (const auto& [sketch, threads] : {std::pair{one.get(), uint64_t{1}}, std::pair{eight.get(), kThreads}}) {
    auto placement = std::make_shared<ThreadPlacement>();
    placement->helper_threads = threads;
    ScopedThreadPlacement guard(placement);
    sketch->AddVias({via}, 1000000);
  }
  ExpectSameWires(*one, *eight);
  for (const auto& [sketch, threads] : {std::pair{one.get(), uint64_t{1}}, std::pair{eight.get(), kThreads}}) {
    auto placement = std::make_shared<ThreadPlacement>();
    placement->helper_threads = threads;
    ScopedThreadPlacement guard(placement);
    sketch->RemoveVias(1000000);
  }
  ExpectSameWires(*one, *eight);
}

}  // namespace
}  // namespace router::routing::sketch
