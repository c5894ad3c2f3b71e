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

}  // namespace
}  // namespace router::routing::sketch
