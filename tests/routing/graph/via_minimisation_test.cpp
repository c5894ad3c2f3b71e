#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/graph/via_minimisation.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;
const Point kVia{10 * kMm, 10 * kMm};

Board OutlinedBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}};
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-5 * kMm, -5 * kMm}, {30 * kMm, 30 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  board.RebuildDerivedData();
  return board;
}

void AddSmdPad(Board& board, Point at, const std::string& layer) {
  Footprint footprint;
  footprint.reference = "P" + std::to_string(board.footprints.size());
  footprint.layer = layer;
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = "rect";
  pad.size = {1500000, 1500000};
  pad.layers = {layer};
  pad.net = 1;
  pad.net_name = "A";
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
  board.RebuildDerivedData();
}

RoutingConfig Config() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.trace_width = 200000;
  config.clearance = 200000;
  return config;
}

RoutingScope NetOne() {
  RoutingScope scope;
  scope.nets = {1};
  return scope;
}

RouteSegment Segment(Point a, Point b, RoutingLayer layer) { return RouteSegment{a, b, layer, 200000, 1}; }

// Three runs through one via, on layers 0, 0 and 1.
RoutePreview ThreeRuns(Point third_end = {10 * kMm, 20 * kMm}) {
  RoutePreview route;
  route.segments = {Segment({0, 10 * kMm}, kVia, 0), Segment(kVia, {20 * kMm, 10 * kMm}, 0),
                    Segment(kVia, third_end, 1)};
  // The first two chain end to end and would make one run; a different
  // width keeps them two.
  route.segments[1].width = 250000;
  route.vias = {RouteVia{kVia, 600000, 300000, 1, 0, 1}};
  return route;
}

TEST(ViaMinimisationTest, TheOddRunMovesAndTheViaGoes) {
  const RoutePreview route = ThreeRuns();
  const ViaMinimisationResult result = MinimiseVias(OutlinedBoard(), NetOne(), Config(), route);
  EXPECT_TRUE(result.improved) << result.outcome;
  EXPECT_EQ(result.outcome, "");
  // Only the layer-1 run has a negative delta (-1); moving a layer-0 run to
  // layer 1 saves nothing and is never tried.
  EXPECT_EQ(result.flips_tried, 1u);
  EXPECT_EQ(result.flips_applied, 1u);
  EXPECT_EQ(result.vias_before, 1u);
  EXPECT_EQ(result.vias_after, 0u);
  EXPECT_TRUE(result.route.vias.empty());
  ASSERT_EQ(result.route.segments.size(), 3u);
  for (const RouteSegment& segment : result.route.segments) EXPECT_EQ(segment.layer, 0);
}

TEST(ViaMinimisationTest, NothingToRemove) {
  RoutePreview route = ThreeRuns();
  route.vias.clear();
  const ViaMinimisationResult result = MinimiseVias(OutlinedBoard(), NetOne(), Config(), route);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.outcome, "there are no vias to remove");
  EXPECT_EQ(result.route, route);
}

TEST(ViaMinimisationTest, ViaOfOneRunIsNeverCountedNorRemoved) {
  RoutePreview route;
  route.segments = {Segment({0, 10 * kMm}, kVia, 0)};
  route.vias = {RouteVia{kVia, 600000, 300000, 1, 0, 1}};
  const ViaMinimisationResult result = MinimiseVias(OutlinedBoard(), NetOne(), Config(), route);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.outcome, "no run could change layer");
  EXPECT_EQ(result.vias_after, result.vias_before);
  EXPECT_EQ(result.route, route);
}

TEST(ViaMinimisationTest, ViaBetweenRunsOfOneLayerGoesWithoutAFlip) {
  RoutePreview route = ThreeRuns();
  route.segments[2].layer = 0;
  const ViaMinimisationResult result = MinimiseVias(OutlinedBoard(), NetOne(), Config(), route);
  EXPECT_TRUE(result.improved) << result.outcome;
  EXPECT_EQ(result.flips_applied, 0u);
  EXPECT_TRUE(result.route.vias.empty());
}

TEST(ViaMinimisationTest, PadAnchorsPinARunToTheirLayer) {
  // The odd run ends on the anchor of a back-only pad: it may not move, and
  // moving a front run to the back saves nothing.
  Board board = OutlinedBoard();
  AddSmdPad(board, {10 * kMm, 20 * kMm}, "B.Cu");
  const ViaMinimisationResult result = MinimiseVias(board, NetOne(), Config(), ThreeRuns());
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.flips_tried, 0u);
  EXPECT_EQ(result.outcome, "no run could change layer");
}

TEST(ViaMinimisationTest, ARefusedReductionNamesTheNewFinding) {
  // The odd run ends inside a back-only pad but off its anchor, so nothing
  // pins it; on the front it no longer reaches the pad.
  Board board = OutlinedBoard();
  AddSmdPad(board, {10 * kMm, 20 * kMm}, "B.Cu");
  AddSmdPad(board, {0, 10 * kMm}, "F.Cu");
  const RoutePreview route = ThreeRuns({10 * kMm, 20 * kMm - 300000});
  const ViaMinimisationResult result = MinimiseVias(board, NetOne(), Config(), route);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.flips_applied, 1u);
  const std::string prefix = "reassigning layers introduced 1 x ";
  ASSERT_EQ(result.outcome.rfind(prefix, 0), 0u) << result.outcome;
  const std::string code = result.outcome.substr(prefix.size());
  EXPECT_TRUE(std::any_of(result.findings.begin(), result.findings.end(),
                          [&](const RoutingIssue& issue) { return issue.code == code; }));
  EXPECT_EQ(result.route, route);
  EXPECT_EQ(result.vias_after, 1u);
}

}  // namespace
}  // namespace router::routing
