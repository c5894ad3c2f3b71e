#include <gtest/gtest.h>

#include <vector>

#include "routing/shortening/route_cleanup.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

using cleanup_detail::CleanupRun;

constexpr int64_t kMm = 1000000;

Board OpenBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}};
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-10 * kMm, -10 * kMm}, {20 * kMm, 20 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  board.RebuildDerivedData();
  return board;
}

RoutingConfig Octilinear() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = AnglePolicy::octilinear;
  return config;
}

RoutingScope NetOne() {
  RoutingScope scope;
  scope.nets = {1};
  return scope;
}

RouteSegment Segment(Point a, Point b) { return RouteSegment{a, b, 0, 250000, 1}; }

std::vector<RouteSegment> Staircase() {
  return {Segment({0, 0}, {kMm, 0}), Segment({kMm, 0}, {kMm, kMm}), Segment({kMm, kMm}, {2 * kMm, kMm}),
          Segment({2 * kMm, kMm}, {2 * kMm, 2 * kMm})};
}

TEST(LineShortcutsTest, StaircaseOnA45DegreeLineBecomesOneSegment) {
  RoutePreview route;
  route.segments = Staircase();
  const RouteCleanupResult result = CleanupRoutePreview45(OpenBoard(), NetOne(), Octilinear(), route);
  EXPECT_TRUE(result.improved);
  ASSERT_EQ(result.preview.segments.size(), 1u);
  EXPECT_EQ(result.preview.segments[0].start, (Point{0, 0}));
  EXPECT_EQ(result.preview.segments[0].end, (Point{2 * kMm, 2 * kMm}));
  EXPECT_EQ(result.metrics.input_segments, 4u);
  EXPECT_EQ(result.metrics.output_segments, 1u);
  EXPECT_EQ(result.metrics.input_length_nm, 4 * kMm);
  EXPECT_LT(result.metrics.output_length_nm, result.metrics.input_length_nm);
  EXPECT_EQ(result.metrics.shortcuts_evaluated, 1u);
  EXPECT_EQ(result.metrics.shortcuts_accepted, 1u);
  EXPECT_TRUE(result.rejection_issues.empty());
}

TEST(LineShortcutsTest, NothingBetterKeepsTheInputAndReportsNoAcceptedShortcut) {
  RoutePreview route;
  route.segments = {Segment({0, 0}, {kMm, 0})};
  const RouteCleanupResult result = CleanupRoutePreview45(OpenBoard(), NetOne(), Octilinear(), route);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.preview, route);
  EXPECT_EQ(result.metrics.shortcuts_evaluated, 1u);
  EXPECT_EQ(result.metrics.shortcuts_accepted, 0u);
  EXPECT_EQ(result.metrics.output_length_nm, result.metrics.input_length_nm);
}

TEST(LineShortcutsTest, ArcsAreCarriedAndMeasuredOnBothSides) {
  const RouteArc arc{{5 * kMm, 0}, {5 * kMm + 707107, 292893}, {6 * kMm, kMm}, 0, 250000, 1};
  RoutePreview route;
  route.segments = Staircase();
  route.arcs = {arc};
  const RouteCleanupResult result = CleanupRoutePreview45(OpenBoard(), NetOne(), Octilinear(), route);
  EXPECT_GT(result.metrics.input_length_nm, 4 * kMm);
  ASSERT_TRUE(result.improved);
  EXPECT_EQ(result.preview.arcs, route.arcs);
  EXPECT_EQ(result.preview.segments.size(), 1u);
  // Only the staircase's saving counts: the arc is in both lengths.
  EXPECT_EQ(result.metrics.input_length_nm - result.metrics.output_length_nm,
            4 * kMm - RouteSegmentLengthNm({0, 0}, {2 * kMm, 2 * kMm}));

  // Copper of arcs alone has no run to rebuild: nothing is better, nothing is lost.
  RoutePreview arcs_only;
  arcs_only.arcs = {arc};
  const RouteCleanupResult kept = CleanupRoutePreview45(OpenBoard(), NetOne(), Octilinear(), arcs_only);
  EXPECT_FALSE(kept.improved);
  EXPECT_EQ(kept.preview, arcs_only);
  EXPECT_EQ(kept.metrics.output_length_nm, kept.metrics.input_length_nm);
}

TEST(LineShortcutsTest, ProtectedPointsAndGrazedViasHoldTheRun) {
  const Board board = OpenBoard();
  const RoutingConfig config = Octilinear();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  ASSERT_TRUE(geometry.Valid());
  const std::vector<RouteSegment> stairs = Staircase();
  {
    // The middle corner is protected: the shortcut stops there.
    RoutePreview out;
    RouteCleanupMetrics metrics;
    const std::vector<Point> protect = {{kMm, kMm}};
    CleanupRun(geometry, config, stairs, protect, {}, out, metrics);
    ASSERT_EQ(out.segments.size(), 2u);
    EXPECT_EQ(out.segments[0].end, (Point{kMm, kMm}));
  }
  {
    // A same-net via the diagonal would graze off its centre refuses it; one
    // on the diagonal's centre line is crossed.
    RoutePreview grazed, centred;
    RouteCleanupMetrics metrics;
    const std::vector<RouteVia> off = {RouteVia{{kMm, 700000}, 600000, 300000, 1, 0, 1}};
    CleanupRun(geometry, config, stairs, {}, off, grazed, metrics);
    EXPECT_GT(grazed.segments.size(), 1u);
    const std::vector<RouteVia> on = {RouteVia{{kMm, kMm}, 600000, 300000, 1, 0, 1}};
    CleanupRun(geometry, config, stairs, {}, on, centred, metrics);
    EXPECT_EQ(centred.segments.size(), 1u);
  }
  {
    // A corner whose shortcut is no 45-degree line stays.
    const std::vector<RouteSegment> bend = {Segment({0, 0}, {2 * kMm, 0}), Segment({2 * kMm, 0}, {2 * kMm, kMm})};
    RoutePreview out;
    RouteCleanupMetrics metrics;
    CleanupRun(geometry, config, bend, {}, {}, out, metrics);
    EXPECT_EQ(out.segments, bend);
    EXPECT_EQ(metrics.shortcuts_evaluated, 3u);  // (0 to 2), (0 to 1), (1 to 2)
    EXPECT_EQ(metrics.shortcuts_accepted, 0u);
  }
}

TEST(LineShortcutsTest, RunsOnTwoLayersAreShortcutApart) {
  RoutePreview route;
  route.segments = Staircase();
  route.segments[2].layer = route.segments[3].layer = 1;
  route.vias = {RouteVia{{kMm, kMm}, 800000, 400000, 1, 0, 1}};
  const RouteCleanupResult result = CleanupRoutePreview45(OpenBoard(), NetOne(), Octilinear(), route);
  // Each two-step half becomes one diagonal on its own layer.
  ASSERT_EQ(result.preview.segments.size(), 2u)
      << (result.rejection_issues.empty() ? "" : result.rejection_issues[0].code);
  EXPECT_EQ(result.preview.segments[0].end, (Point{kMm, kMm}));
  EXPECT_EQ(result.preview.segments[1].layer, 1);
  EXPECT_EQ(result.preview.vias, route.vias);
}

}  // namespace
}  // namespace router::routing
