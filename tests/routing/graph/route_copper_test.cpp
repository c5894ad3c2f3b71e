#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/graph/route_copper.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Board FourLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {1, "In1.Cu", true}, {2, "In2.Cu", true}, {31, "B.Cu", true}};
  board.nets = {{0, ""}, {1, "A"}};
  board.tracks.push_back(Track{{0, 0}, {kMm, 0}, 200000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  return board;
}

RoutingStackup FourLayers() { return RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, true, true}); }

RoutingConfig FourLayerConfig() {
  RoutingConfig config;
  config.stackup = FourLayers();
  return config;
}

RoutePreview Route() {
  RoutePreview route;
  route.segments = {RouteSegment{{kMm, 0}, {2 * kMm, 0}, 2, 150000, 1}, RouteSegment{{2 * kMm, 0}, {3 * kMm, 0}, 9, 150000, 1}};
  route.arcs = {RouteArc{{10 * kMm, 0}, {7071068, 7071068}, {0, 10 * kMm}, 3, 200000, 1}};
  route.vias = {RouteVia{{2 * kMm, 0}, 600000, 300000, 1, 0, 1}, RouteVia{{5 * kMm, 0}, 600000, 300000, 1, 2, 2},
                RouteVia{{6 * kMm, 0}, 600000, 300000, 1, 3, 1}};
  return route;
}

using Names = std::vector<std::string>;

// The mapping every form shares: copper after the board's own, in route
// order, net names empty, layer names from the stack-up (empty past it).
void ExpectSharedMapping(const Board& out, bool with_arcs) {
  ASSERT_EQ(out.tracks.size(), 3u);
  EXPECT_EQ(out.tracks[0].net_name, "A");  // the board's own stays first
  EXPECT_EQ(out.tracks[1].start, (Point{kMm, 0}));
  EXPECT_EQ(out.tracks[1].width, 150000);
  EXPECT_EQ(out.tracks[1].net, 1);
  EXPECT_EQ(out.tracks[1].net_name, "");
  ASSERT_EQ(out.arcs.size(), with_arcs ? 1u : 0u);
  if (with_arcs) {
    EXPECT_EQ(out.arcs[0].layer, "B.Cu");
    EXPECT_EQ(out.arcs[0].mid, (Point{7071068, 7071068}));
  }
  ASSERT_EQ(out.vias.size(), 3u);
  EXPECT_EQ(out.vias[0].drill, 300000);
  EXPECT_EQ(out.vias[0].net_name, "");
  EXPECT_FALSE(out.track_components.empty());  // derived data rebuilt
}

TEST(RouteCopperTest, BoardWithRoute) {
  const Board out = BoardWithRoute(FourLayerBoard(), FourLayerConfig(), Route());
  ExpectSharedMapping(out, true);
  EXPECT_EQ(out.tracks[1].layer, "In2.Cu");
  EXPECT_EQ(out.tracks[2].layer, "");  // layer 9 is past the stack-up
  EXPECT_EQ(out.vias[0].layers, (Names{"F.Cu", "In1.Cu"}));
  EXPECT_EQ(out.vias[1].layers, (Names{"In2.Cu"}));
  EXPECT_TRUE(out.vias[2].layers.empty());  // bottom above top
  RoutePreview deep;
  deep.vias = {RouteVia{{0, 0}, 600000, 300000, 1, 0, 64}};
  EXPECT_THROW(BoardWithRoute(FourLayerBoard(), FourLayerConfig(), deep), std::out_of_range);
}

TEST(RouteCopperTest, BoardWithCopperPutsRunsOnTheirLayerAndViasOnEveryLayer) {
  const RoutePreview route = Route();
  routing::Run run{route.segments, 2, 1};
  run.segments[0].layer = 0;  // the run's layer wins over the segment's
  const Board out = BoardWithCopper(FourLayerBoard(), FourLayerConfig(), {run}, route.vias);
  ExpectSharedMapping(out, false);
  EXPECT_EQ(out.tracks[1].layer, "In2.Cu");
  EXPECT_EQ(out.tracks[2].layer, "In2.Cu");
  for (const Via& via : out.vias) EXPECT_EQ(via.layers, (Names{"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}));
}

TEST(RouteCopperTest, AppendChangesTheBoardAndCollectsTheCopper) {
  Board board = FourLayerBoard();
  RoutePreview collected;
  collected.segments = {RouteSegment{{0, 0}, {1, 1}, 0, 1, 1}};
  Append(board, collected, Route(), FourLayers());
  ExpectSharedMapping(board, true);
  EXPECT_EQ(board.vias[0].layers, (Names{"F.Cu", "In1.Cu"}));
  EXPECT_TRUE(board.vias[2].layers.empty());
  ASSERT_EQ(collected.segments.size(), 3u);
  EXPECT_EQ(collected.segments[1], Route().segments[0]);
  EXPECT_EQ(collected.arcs, Route().arcs);
  EXPECT_EQ(collected.vias, Route().vias);
  // Collecting into the route itself doubles it.
  RoutePreview self = Route();
  Board other = FourLayerBoard();
  Append(other, self, self, FourLayers());
  EXPECT_EQ(self.segments.size(), 4u);
  EXPECT_EQ(self.vias.size(), 6u);
  // An empty route leaves board copper and the collection as they were.
  Board same = FourLayerBoard();
  RoutePreview untouched = collected;
  Append(same, untouched, RoutePreview{}, FourLayers());
  EXPECT_EQ(same.tracks.size(), 1u);
  EXPECT_EQ(untouched, collected);
}

TEST(RouteCopperTest, WithCopperNamesViaSlicesAndEmptyNamesPastTheStack) {
  RoutePreview route = Route();
  route.vias.push_back(RouteVia{{7 * kMm, 0}, 600000, 300000, 1, 3, 5});
  const Board out = WithCopper(FourLayerBoard(), route, FourLayers());
  ASSERT_EQ(out.vias.size(), 4u);
  EXPECT_EQ(out.vias[1].layers, (Names{"In2.Cu"}));
  EXPECT_TRUE(out.vias[2].layers.empty());
  EXPECT_EQ(out.vias[3].layers, (Names{"B.Cu", "", ""}));
  EXPECT_EQ(out.arcs.size(), 1u);
}

}  // namespace
}  // namespace router::routing
