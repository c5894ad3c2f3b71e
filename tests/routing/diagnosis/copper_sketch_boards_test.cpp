#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <tuple>

#include "kicad/kicad_reader.h"
#include "routing/diagnosis/copper_sketch.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using PieceKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int32_t, int64_t>;

PieceKey KeyOf(Point a, Point b, int32_t net, int64_t width) {
  if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);
  return {a.x, a.y, b.x, b.y, net, width};
}

// Every routed original: on each layer, each track piece of non-zero length
// lies in exactly one wire, and the wires hold nothing else.
TEST(CopperSketchBoardsTest, RoutedOriginalsHoldEachTrackPieceInOneWire) {
  ROUTER_REQUIRE_BOARDS();
  for (const auto& entry : std::filesystem::directory_iterator(::router::testing::BoardsDir())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".routed.kicad_pcb") == std::string::npos) continue;
    SCOPED_TRACE(name);
    const Board board = kicad::KicadReader().Read(entry.path());
    const std::filesystem::path project = entry.path().parent_path() / (name.substr(0, name.find(".routed.")) + ".kicad_pcb");
    const RoutingConfig config = ::router::testing::ProjectRoutingConfig(board, project);
    uint64_t wires = 0;
    for (uint64_t l = 0; l < config.stackup.Count(); ++l) {
      const RoutingLayer layer = MakeRoutingLayer(l);
      const CopperSketch sketch = BuildCopperSketch(board, config, layer);
      ASSERT_TRUE(sketch.Valid()) << sketch.layer_name;
      std::map<PieceKey, int> expected;
      for (const Track& t : board.tracks) {
        if (t.layer == sketch.layer_name && t.start != t.end) ++expected[KeyOf(t.start, t.end, t.net, t.width)];
      }
      for (const TrackArc& a : board.arcs) {
        if (a.layer != sketch.layer_name) continue;
        if (a.start != a.mid) ++expected[KeyOf(a.start, a.mid, a.net, a.width)];
        if (a.mid != a.end) ++expected[KeyOf(a.mid, a.end, a.net, a.width)];
      }
      std::map<PieceKey, int> held;
      for (const SketchWire& w : sketch.wires) {
        for (size_t k = 1; k < w.points.size(); ++k) ++held[KeyOf(w.points[k - 1], w.points[k], w.net_id, w.width)];
      }
      EXPECT_EQ(held, expected) << sketch.layer_name;
      wires += sketch.wires.size();
    }
    std::cout << name << ": " << wires << " wires\n";
  }
}

}  // namespace
}  // namespace router::routing
