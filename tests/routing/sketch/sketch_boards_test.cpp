#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::sketch {
namespace {

namespace fs = std::filesystem;

// The project file sits beside the unrouted board; a routed copy shares it.
fs::path ProjectBoard(const fs::path& path) {
  std::string name = path.filename().string();
  const std::string routed = ".routed.kicad_pcb";
  if (name.size() > routed.size() && name.ends_with(routed)) {
    name = name.substr(0, name.size() - routed.size()) + ".kicad_pcb";
  }
  return path.parent_path() / name;
}

// Every board and routed original: the size of each layer sketch, printed,
// and the tables that tie edges and triangles together.
TEST(SketchBoardsSurveyTest, EveryBoardsLayers) {
  ROUTER_REQUIRE_BOARDS();
  std::vector<fs::path> boards;
  for (const fs::path& folder : {::router::testing::BoardsDir(), ::router::testing::BoardsDir() / "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  ASSERT_FALSE(boards.empty());
  for (const fs::path& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    const RoutingConfig config = ::router::app::BuildNativeRoutingConfig(
        board, ::router::testing::ProjectRoutingOptions(board, ProjectBoard(path)));
    const auto start = std::chrono::steady_clock::now();
    const Sketch sketch(board, config, 5000, 1000000, true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu layers, valid %d, %.0f ms\n", path.filename().string().c_str(), sketch.layers.size(),
                sketch.Valid() ? 1 : 0, ms);
    for (const LayerSketch& layer : sketch.layers) {
      uint64_t walls = 0;
      for (bool wall : layer.wall_bits) walls += wall;
      std::printf("  %s: %zu vertices, %zu triangles, %zu edges, %llu walls, grid %lld x %lld of %lld nm, valid %d\n",
                  layer.name.c_str(), layer.partition.points.size(), layer.partition.triangles.size(),
                  layer.edges.size(), static_cast<unsigned long long>(walls), static_cast<long long>(layer.columns),
                  static_cast<long long>(layer.rows), static_cast<long long>(layer.cell_size),
                  layer.partition.Valid() ? 1 : 0);
      ASSERT_EQ(layer.vertex_net.size(), layer.partition.points.size());
      EXPECT_EQ(walls, layer.partition.constrained.size());
      for (uint64_t t = 0; t < layer.triangle_edges.size(); ++t) {
        for (uint64_t e : layer.triangle_edges[t]) {
          ASSERT_TRUE(layer.edge_triangles[e][0] == static_cast<int64_t>(t) ||
                      layer.edge_triangles[e][1] == static_cast<int64_t>(t));
        }
      }
    }
  }
}

// The remembered board test answers as the placement classifier and the pad
// copper test do, at a thousand candidates spread over the board, and asking
// again gives the remembered answer.
TEST(SketchBoardsSurveyTest, ViaSiteOnBoardAgreesWithTheClassifier) {
  ROUTER_REQUIRE_BOARDS();
  const fs::path path = ::router::testing::BoardsDir() / "pic_programmer.kicad_pcb";
  const Board board = kicad::KicadReader().Read(path);
  const RoutingConfig config =
      ::router::app::BuildNativeRoutingConfig(board, ::router::testing::ProjectRoutingOptions(board, path));
  const Sketch sketch(board, config, 5000, 1000000, true);
  const auto& points = sketch.layers[0].partition.points;
  Bounds box;
  for (Point p : points) box.Include(p);
  const int64_t diameter = config.via_diameter;
  uint64_t allowed = 0;
  for (uint64_t i = 0; i < 1000; ++i) {
    const Point p{box.min_x + static_cast<int64_t>((i * 7919) % 1000) * (box.max_x - box.min_x) / 1000,
                  box.min_y + static_cast<int64_t>((i * 104729) % 997) * (box.max_y - box.min_y) / 997};
    const int32_t net = static_cast<int32_t>(i % 5);
    bool expected = true;
    for (const LayerSketch& layer : sketch.layers) {
      expected = expected && ClassifyRoutingViaPlacement(sketch.geometry, p, layer.layer, net, diameter,
                                                         config.clearance)
                                     .legality == ConductorLegality::Legal;
    }
    if (expected && !config.via_on_pad_allowed) expected = !ViaOverlapsPadCopper(board, p, diameter / 2);
    ASSERT_EQ(sketch.ViaSiteOnBoard(p, net, diameter), expected) << p.x << "," << p.y;
    ASSERT_EQ(sketch.ViaSiteOnBoard(p, net, diameter), expected);
    allowed += expected;
  }
  EXPECT_GT(allowed, 0u);
  EXPECT_LT(allowed, 1000u);
}

}  // namespace
}  // namespace router::routing::sketch
