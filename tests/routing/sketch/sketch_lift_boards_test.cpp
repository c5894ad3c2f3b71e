#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "routing/sketch/sketch_lift_support.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::sketch {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Layer builds, lifts and the route graph's refresh after every insertion
// and removal are slow under sanitizers: there a sample of 100 pairs per
// layer on sketches of up to 4 layers and 30000 triangles; builds without
// sanitizers take 2000 pairs on every board.
constexpr uint64_t kPairs = kSanitized ? 100 : 2000;
constexpr uint64_t kSanitizedTriangles = 30000;
constexpr uint64_t kSanitizedLayers = 4;

// The owner of the test's via: no wire's connection.
constexpr uint64_t kViaOwner = ~uint64_t{0} - 7;

fs::path ProjectBoard(const fs::path& path) {
  std::string name = path.filename().string();
  const std::string routed = ".routed.kicad_pcb";
  if (name.size() > routed.size() && name.ends_with(routed)) {
    name = name.substr(0, name.size() - routed.size()) + ".kicad_pcb";
  }
  return path.parent_path() / name;
}

std::vector<fs::path> EveryBoard() {
  std::vector<fs::path> boards;
  for (const fs::path& folder : {::router::testing::BoardsDir(), ::router::testing::BoardsDir() / "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

// Every live wire stands in each cut's occupants once per crossing and in
// each triangle of its walk once; no other entry is listed.
void ExpectListsConsistent(const Sketch& sketch) {
  for (uint64_t l = 0; l < sketch.layers.size(); ++l) {
    const LayerSketch& layer = sketch.layers[l];
    std::vector<std::pair<uint64_t, uint64_t>> expected_cuts, listed_cuts, expected_walks, listed_walks;
    for (uint64_t w = 0; w < sketch.graph.wires.size(); ++w) {
      const RouteGraphWire& wire = sketch.graph.wires[w];
      if (wire.lost || wire.removed || wire.layer != l) continue;
      for (uint64_t e : wire.edges) expected_cuts.emplace_back(e, w);
      std::vector<uint64_t> walk = wire.triangles;
      std::sort(walk.begin(), walk.end());
      walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
      for (uint64_t t : walk) expected_walks.emplace_back(t, w);
    }
    for (uint64_t e = 0; e < layer.occupants.size(); ++e) {
      for (uint64_t w : layer.occupants[e]) listed_cuts.emplace_back(e, w);
    }
    for (uint64_t t = 0; t < layer.passing.size(); ++t) {
      for (uint64_t w : layer.passing[t]) listed_walks.emplace_back(t, w);
    }
    std::sort(expected_cuts.begin(), expected_cuts.end());
    std::sort(listed_cuts.begin(), listed_cuts.end());
    std::sort(expected_walks.begin(), expected_walks.end());
    std::sort(listed_walks.begin(), listed_walks.end());
    ASSERT_EQ(listed_cuts, expected_cuts) << layer.name;
    ASSERT_EQ(listed_walks, expected_walks) << layer.name;
  }
}

// A lift walks from triangle to adjacent triangle across the cut it names
// and ends in a triangle holding its end.
void ExpectWalk(const LayerSketch& layer, const Sketch::Lifted& lifted, Point end) {
  ASSERT_EQ(lifted.triangles.size(), lifted.edges.size() + 1);
  ASSERT_EQ(lifted.positions.size(), lifted.edges.size());
  for (uint64_t i = 0; i < lifted.edges.size(); ++i) {
    const auto& sides = layer.edge_triangles[lifted.edges[i]];
    const auto from = static_cast<int64_t>(lifted.triangles[i]);
    const auto to = static_cast<int64_t>(lifted.triangles[i + 1]);
    ASSERT_TRUE((sides[0] == from && sides[1] == to) || (sides[0] == to && sides[1] == from)) << i;
    ASSERT_GE(lifted.positions[i], 0.0);
    ASSERT_LE(lifted.positions[i], 1.0);
  }
  ASSERT_TRUE(layer.Contains(lifted.triangles.back(), end));
}

// Each crossing point lies on its cut, to the nanometre it is rounded to.
void ExpectPolylinesOnTheirCuts(const Sketch& sketch) {
  for (const RouteGraphWire& wire : sketch.graph.wires) {
    if (wire.lost || wire.removed) continue;
    const LayerSketch& layer = sketch.layers[wire.layer];
    const std::vector<Point> points = sketch.Polyline(wire);
    ASSERT_EQ(points.size(), wire.edges.size() + 2);
    for (uint64_t i = 0; i < wire.edges.size(); ++i) {
      const auto& edge = layer.edges[wire.edges[i]];
      ASSERT_LE(SegmentDistance(points[i + 1], layer.partition.points[edge.first],
                                layer.partition.points[edge.second]),
                0.71);
    }
  }
}

// The connections named are exactly those of the wires on occupied cuts,
// walls aside, that do not hold as they are.
void ExpectOverfullConnections(const Sketch& sketch) {
  std::set<uint64_t> failing;
  for (uint64_t l = 0; l < sketch.layers.size(); ++l) {
    const LayerSketch& layer = sketch.layers[l];
    for (uint64_t e = 0; e < layer.edges.size(); ++e) {
      if (layer.occupants[e].empty() || layer.wall_bits[e] || sketch.HoldsAsItIs(l, e)) continue;
      for (uint64_t w : layer.occupants[e]) failing.insert(sketch.graph.wires[w].connection);
    }
  }
  const std::vector<uint64_t> named = sketch.ConnectionsOnOverfullCuts();
  ASSERT_TRUE(std::is_sorted(named.begin(), named.end()));
  ASSERT_EQ(std::set<uint64_t>(named.begin(), named.end()), failing);
  ASSERT_EQ(named.size(), failing.size());
}

// For each layer of every board and routed original: lift the segments
// between the centroids of fixed triangle pairs, insert them at place
// 0, check the lists and crossing points, add a via and take it out again
// (every wire lifted again or lost with a reason), then remove every wire.
TEST(SketchLiftBoardsTest, LiftInsertRelayoutAndRemoveOnEveryLayer) {
  ROUTER_REQUIRE_BOARDS();
  std::vector<std::string> skipped;
  for (const fs::path& path : EveryBoard()) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const Board board = kicad::KicadReader().Read(path);
    const RoutingConfig config = ::router::app::BuildNativeRoutingConfig(
        board, ::router::testing::ProjectRoutingOptions(board, ProjectBoard(path)));
    Sketch sketch(board, config, 5000, 1000000, true);
    ASSERT_TRUE(sketch.Valid());
    uint64_t triangles = 0;
    for (const LayerSketch& layer : sketch.layers) triangles += layer.partition.triangles.size();
    if (kSanitized && (triangles > kSanitizedTriangles || sketch.layers.size() > kSanitizedLayers)) {
      skipped.push_back(name);
      continue;
    }

    uint64_t lifted_count = 0, failed = 0;
    for (uint64_t l = 0; l < sketch.layers.size(); ++l) {
      const auto pairs = testing::TrianglePairs(sketch.layers[l], kPairs);
      for (uint64_t i = 0; i < pairs.size(); ++i) {
        const LayerSketch& layer = sketch.layers[l];
        const Point from = testing::Centroid(layer, pairs[i].first);
        const Point to = testing::Centroid(layer, pairs[i].second);
        std::string why;
        const Sketch::Lifted lifted = Sketch::Lift(layer, {from, to}, why);
        if (!lifted.ok) {
          // Only a pair of one triangle with itself fails without a reason.
          ASSERT_EQ(why.empty(), from == to);
          failed += from != to;
          continue;
        }
        ++lifted_count;
        ExpectWalk(layer, lifted, to);
        RouteGraphWire wire;
        wire.net = static_cast<int32_t>(i % 5) + 1;
        wire.width = config.trace_width;
        wire.layer = l;
        wire.start = wire.copper_start = from;
        wire.end = wire.copper_end = to;
        wire.triangles = lifted.triangles;
        wire.edges = lifted.edges;
        wire.connection = sketch.graph.wires.size();
        sketch.Insert(std::move(wire), std::vector<uint64_t>(lifted.edges.size(), 0));
      }
    }
    EXPECT_GT(lifted_count, 0u);
    ExpectListsConsistent(sketch);
    ExpectPolylinesOnTheirCuts(sketch);
    ExpectOverfullConnections(sketch);

    // One via at the centroid of a middle triangle of the first layer.
    const LayerSketch& first = sketch.layers.front();
    const Point at = testing::Centroid(first, first.partition.triangles.size() / 2);
    const RoutingStackup& stackup = config.stackup;
    sketch.AddVias({RouteVia{at, config.via_diameter, config.via_drill, 1, stackup.Front(), stackup.Back()}},
                   kViaOwner);
    auto count_lost = [&] {
      uint64_t lost = 0;
      for (const RouteGraphWire& wire : sketch.graph.wires) {
        if (!wire.lost) continue;
        ++lost;
        EXPECT_FALSE(wire.note.empty());
      }
      return lost;
    };
    const uint64_t lost_with_via = count_lost();
    ExpectListsConsistent(sketch);
    ExpectPolylinesOnTheirCuts(sketch);
    sketch.RemoveVias(kViaOwner);
    EXPECT_TRUE(sketch.graph.topology_vias.empty());
    const uint64_t lost_after = count_lost();
    ExpectListsConsistent(sketch);
    ExpectOverfullConnections(sketch);
    std::fflush(stdout);
    std::printf("%s: %zu layers, %llu lifted, %llu not, %llu lost with the via, %llu after it went\n", name.c_str(),
                sketch.layers.size(), static_cast<unsigned long long>(lifted_count),
                static_cast<unsigned long long>(failed), static_cast<unsigned long long>(lost_with_via),
                static_cast<unsigned long long>(lost_after - lost_with_via));

    for (uint64_t w = 0; w < sketch.graph.wires.size(); ++w) sketch.Remove(w);
    for (const LayerSketch& layer : sketch.layers) {
      for (const auto& list : layer.occupants) ASSERT_TRUE(list.empty());
      for (const auto& list : layer.passing) ASSERT_TRUE(list.empty());
    }
    EXPECT_EQ(sketch.OverfullCuts(), 0u);
  }
  for (const std::string& name : skipped) std::printf("%s: left to builds without sanitizers\n", name.c_str());
}

// Every routed original's copper, all nets in focus: the hard issues are
// the whole check's findings but the disconnected terminals, in order.
TEST(SketchLiftBoardsTest, HardIssuesOfTheRoutedOriginals) {
  ROUTER_REQUIRE_BOARDS();
  const std::string suffix = ".routed.kicad_pcb";
  uint64_t dropped = 0, kept = 0;
  for (const fs::path& path : EveryBoard()) {
    const std::string file = path.filename().string();
    if (!file.ends_with(suffix)) continue;
    SCOPED_TRACE(file);
    const auto routed =
        routing::testing::LoadRoutedBoard(path.parent_path(), file.substr(0, file.size() - suffix.size()));
    std::vector<RoutingIssue> expected =
        ValidateRoutePreview(routed.board, routed.scope, routed.config, routed.preview).issues;
    const uint64_t all = expected.size();
    std::erase_if(expected, [](const RoutingIssue& i) { return i.code == "ROUTING_TERMINALS_DISCONNECTED"; });
    const auto hard =
        HardIssues(routed.board, routed.scope, routed.config, routed.preview, ValidationFocus{routed.scope.nets});
    EXPECT_EQ(hard, expected);
    dropped += all - expected.size();
    kept += expected.size();
  }
  std::printf("%llu findings kept, %llu disconnected terminals dropped\n", static_cast<unsigned long long>(kept),
              static_cast<unsigned long long>(dropped));
  EXPECT_GT(dropped, 0u);
}

}  // namespace
}  // namespace router::routing::sketch
