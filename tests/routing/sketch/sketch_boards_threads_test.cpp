#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/thread_placement.h"
#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::sketch {
namespace {

namespace fs = std::filesystem;

struct Loaded {
  Board board;
  RoutingConfig config;
};

Loaded Load(const fs::path& path) {
  Loaded loaded;
  loaded.board = kicad::KicadReader().Read(path);
  loaded.config =
      ::router::app::BuildNativeRoutingConfig(loaded.board, ::router::testing::ProjectRoutingOptions(loaded.board, path));
  return loaded;
}

void ExpectSameLayers(const Sketch& a, const Sketch& b) {
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (size_t i = 0; i < a.layers.size(); ++i) {
    const LayerSketch& l = a.layers[i];
    const LayerSketch& r = b.layers[i];
    EXPECT_EQ(l.partition.points, r.partition.points) << i;
    EXPECT_EQ(l.partition.triangles, r.partition.triangles) << i;
    EXPECT_EQ(l.vertex_net, r.vertex_net) << i;
    EXPECT_EQ(l.vertex_label, r.vertex_label) << i;
    EXPECT_EQ(l.vertex_pad_clearance, r.vertex_pad_clearance) << i;
    EXPECT_EQ(l.edges, r.edges) << i;
    EXPECT_EQ(l.wall_bits, r.wall_bits) << i;
    EXPECT_EQ(l.triangle_cells, r.triangle_cells) << i;
    EXPECT_EQ(l.edge_cells, r.edge_cells) << i;
  }
}

std::unique_ptr<Sketch> BuildWith(const Loaded& loaded, uint64_t threads) {
  auto placement = std::make_shared<ThreadPlacement>();
  placement->helper_threads = threads;
  ScopedThreadPlacement guard(placement);
  return std::make_unique<Sketch>(loaded.board, loaded.config, 5000, 1000000, true);
}

TEST(SketchBoardsTest, LayersAreSoundAndFindTheirTriangles) {
  ROUTER_REQUIRE_BOARDS();
  for (const char* name : {"pic_programmer.kicad_pcb", "modern/dac2020_bm07.kicad_pcb"}) {
    SCOPED_TRACE(name);
    const Loaded loaded = Load(::router::testing::BoardsDir() / name);
    const Sketch sketch(loaded.board, loaded.config, 5000, 1000000, true);
    EXPECT_TRUE(sketch.Valid());
    for (const LayerSketch& layer : sketch.layers) {
      const auto& points = layer.partition.points;
      uint64_t walls = 0;
      for (bool wall : layer.wall_bits) walls += wall;
      EXPECT_EQ(walls, layer.partition.constrained.size());
      for (uint64_t t = 0; t < layer.partition.triangles.size(); ++t) {
        for (uint64_t e : layer.triangle_edges[t]) {
          const auto& slots = layer.edge_triangles[e];
          ASSERT_TRUE(slots[0] == static_cast<int64_t>(t) || slots[1] == static_cast<int64_t>(t));
        }
        const auto& tri = layer.partition.triangles[t];
        const __int128 sx = static_cast<__int128>(points[tri.a].x) + points[tri.b].x + points[tri.c].x;
        const __int128 sy = static_cast<__int128>(points[tri.a].y) + points[tri.b].y + points[tri.c].y;
        const Point centroid{static_cast<int64_t>(sx / 3), static_cast<int64_t>(sy / 3)};
        if (!layer.Contains(t, centroid)) continue;
        const auto found = layer.LocateAll(centroid);
        ASSERT_NE(std::find(found.begin(), found.end(), t), found.end()) << t;
      }
    }
  }
}

TEST(SketchBoardsTest, SameLayersOnAnyNumberOfThreads) {
  ROUTER_REQUIRE_BOARDS();
  const Loaded loaded = Load(::router::testing::BoardsDir() / "modern/dac2020_bm04.kicad_pcb");
  const auto one = BuildWith(loaded, 1);
  EXPECT_GT(one->layers.size(), 2u);
  ExpectSameLayers(*one, *BuildWith(loaded, 2));
  ExpectSameLayers(*one, *BuildWith(loaded, 8));
}

TEST(SketchBoardsTest, TwoSketchesAtOnceAndQueriesFromManyThreads) {
  ROUTER_REQUIRE_BOARDS();
  const Loaded loaded = Load(::router::testing::BoardsDir() / "pic_programmer.kicad_pcb");
  const auto reference = BuildWith(loaded, 1);
  std::unique_ptr<Sketch> first, second;
  std::thread a([&] { first = BuildWith(loaded, 2); });
  std::thread b([&] { second = BuildWith(loaded, 2); });
  a.join();
  b.join();
  ExpectSameLayers(*reference, *first);
  ExpectSameLayers(*reference, *second);

  const LayerSketch& layer = reference->layers[0];
  auto answers = [&] {
    std::vector<uint64_t> out;
    for (uint64_t v = 0; v < layer.partition.points.size(); v += 7) {
      const Point p = layer.partition.points[v];
      out.push_back(layer.Locate(p));
      out.push_back(layer.EdgesNear(p, {p.x + 200000, p.y + 200000}).size());
      out.push_back(static_cast<uint64_t>(reference->VertexRoom(layer, v, 1)));
    }
    return out;
  };
  const auto expected = answers();
  std::vector<std::vector<uint64_t>> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = answers(); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, expected);
}

}  // namespace
}  // namespace router::routing::sketch
