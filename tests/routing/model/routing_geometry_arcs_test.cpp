#include <gtest/gtest.h>

#include <vector>

#include "geometry/arc_cover.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

// The upper half of the circle of radius 1 mm about the origin.
constexpr Point kStart{-1000000, 0};
constexpr Point kMid{0, 1000000};
constexpr Point kEnd{1000000, 0};

// Three collinear points: no circle, so no cover.
constexpr Point kFlatStart{0, 0};
constexpr Point kFlatMid{1000000, 0};
constexpr Point kFlatEnd{2000000, 0};

TEST(ArcClearanceTest, AFailedCoverIsTooCloseToEverythingButEntersNoKeepout) {
  RoutingGeometry g;
  RoutingObstacle keepout;
  keepout.net = -1;
  keepout.bounds = Bounds{-5000000, -5000000, 5000000, 5000000, true};
  g.obstacles.push_back(keepout);
  RebuildObstacleIndex(g);
  EXPECT_FALSE(ArcEntersKeepout(g, kFlatStart, kFlatMid, kFlatEnd, 0, 100000));
  EXPECT_TRUE(ArcEntersKeepout(g, kStart, kMid, kEnd, 0, 100000));
  EXPECT_TRUE(ArcTooCloseToSegment(kFlatStart, kFlatMid, kFlatEnd, 1, {0, 90000000}, {1, 90000000}, 1));
  EXPECT_TRUE(ArcTooCloseToVia(kFlatStart, kFlatMid, kFlatEnd, 1, {0, 90000000}, 1));
  EXPECT_TRUE(ArcTooCloseToArc(kStart, kMid, kEnd, kFlatStart, kFlatMid, kFlatEnd, 1, 1));
  EXPECT_TRUE(ArcTooCloseToArc(kFlatStart, kFlatMid, kFlatEnd, kStart, kMid, kEnd, 1, 1));
}

TEST(ArcClearanceTest, AnEmptyButValidSecondCoverIsNeverTooClose) {
  geometry::ArcCover empty;
  empty.valid = true;
  geometry::ArcCover failed;
  const geometry::ArcCover real = geometry::CoverArc(kStart, kMid, kEnd, 1000, 65536);
  ASSERT_TRUE(real.valid);
  EXPECT_FALSE(ArcTooCloseToArc(real, 1000000, empty, 1000000));
  EXPECT_FALSE(ArcTooCloseToArc(failed, 1000000, empty, 1000000));
  EXPECT_TRUE(ArcTooCloseToArc(empty, 1, failed, 1));
  EXPECT_FALSE(ArcTooCloseToArc(empty, 1000000, real, 1000000));
  EXPECT_FALSE(ArcTooCloseToSegment(empty, 1000000, {0, 0}, {1, 1}, 1000000));
  EXPECT_FALSE(ArcTooCloseToVia(empty, 1000000, {0, 0}, 1000000));
}

TEST(ArcClearanceTest, DistancesAroundTheTopOfTheArc) {
  // The arc's top is at y = 1 mm. Width terms 100000 + 150000; the cover adds
  // at most 1000 nm per piece, so a gap of the widths plus 2000 nm is clear
  // and anything below the widths collides.
  const int64_t wa = 100000, wb = 150000;
  const int64_t top = 1000000;
  auto segment_at = [&](int64_t gap) {
    return ArcTooCloseToSegment(kStart, kMid, kEnd, wa, {-300000, top + gap}, {300000, top + gap}, wb);
  };
  EXPECT_FALSE(segment_at(wa + wb + 2000));
  EXPECT_TRUE(segment_at(wa + wb - 1));
  EXPECT_TRUE(segment_at(0));
  EXPECT_FALSE(ArcTooCloseToVia(kStart, kMid, kEnd, wa, {0, top + wa + wb + 2000}, wb));
  EXPECT_TRUE(ArcTooCloseToVia(kStart, kMid, kEnd, wa, {0, top + wa + wb - 1}, wb));
  // A via at the centre of the circle, far inside the arc.
  EXPECT_FALSE(ArcTooCloseToVia(kStart, kMid, kEnd, wa, {0, 0}, wb));

  // A second arc: the same half circle lifted above the first.
  auto arc_lifted = [&](int64_t gap) {
    return ArcTooCloseToArc(kStart, kMid, kEnd, Point{kStart.x, kStart.y + gap}, Point{kMid.x, kMid.y + gap},
                            Point{kEnd.x, kEnd.y + gap}, wa, wb);
  };
  EXPECT_TRUE(arc_lifted(wa + wb - 1));
  EXPECT_FALSE(ArcTooCloseToArc(kStart, kMid, kEnd, Point{-1000000, 5000000}, Point{0, 6000000},
                                Point{1000000, 5000000}, wa, wb));
}

TEST(ArcKeepoutTest, BoxBasedAgainstNetlessTrackBlockers) {
  RoutingGeometry g;
  g.least_clearance = 100000;
  auto add = [&](Bounds box, int32_t net, ObstacleScope scope, RoutingLayer layer, bool edge, int64_t own) {
    RoutingObstacle o;
    o.bounds = box;
    o.net = net;
    o.scope = scope;
    o.layer = layer;
    o.board_edge = edge;
    o.own_clearance = own;
    g.obstacles.push_back(o);
  };
  // 200 um above the top of the arc (y = 1 mm): a net's copper, a via-only
  // keep-out and a keep-out on layer 1 never count on layer 0.
  add({-100000, 1200000, 100000, 1500000, true}, 3, ObstacleScope::Any, 0, false, 0);
  add({-100000, 1200000, 100000, 1500000, true}, -1, ObstacleScope::Via, 0, false, 0);
  add({-100000, 1200000, 100000, 1500000, true}, -1, ObstacleScope::Any, 1, false, 0);
  const int64_t reach = 250000;
  EXPECT_FALSE(ArcEntersKeepout(g, kStart, kMid, kEnd, 0, reach));
  EXPECT_TRUE(ArcEntersKeepout(g, kStart, kMid, kEnd, 1, reach));
  EXPECT_FALSE(ArcEntersKeepout(g, kStart, kMid, kEnd, 1, 150000));

  // A board edge 400 um above the top: its own clearance 300000 plus the
  // reach beyond the least clearance (150000) reaches 450000 > 400000 + cover.
  RoutingGeometry edge = g;
  edge.obstacles.clear();
  add({-100000, 1400000, 100000, 1500000, true}, -1, ObstacleScope::Any, 0, true, 300000);
  edge.obstacles.push_back(g.obstacles.back());
  EXPECT_TRUE(ArcEntersKeepout(edge, kStart, kMid, kEnd, 0, reach));
  edge.obstacles.back().own_clearance = 100000;  // 250000: clear of 400000
  EXPECT_FALSE(ArcEntersKeepout(edge, kStart, kMid, kEnd, 0, reach));
}

}  // namespace
}  // namespace router::routing

// ---------------------------------------------------------------------------
// Arc legality

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;
constexpr int64_t kReach = 100000 + 200000;

// The half circle of radius 3 mm about (5, 5) mm, from (2, 5) over (5, 8)
// to (8, 5); a via of net 6 near its start.
constexpr Point kArcStart{2 * kMm, 5 * kMm};
constexpr Point kArcMid{5 * kMm, 8 * kMm};
constexpr Point kArcEnd{8 * kMm, 5 * kMm};

Board ArcBoard(bool keepout_at_end) {
  Board board = testing::RectangleBoard(10 * kMm, 10 * kMm);
  board.vias.push_back(testing::MakeVia({2 * kMm, 5500000}, 500000, 250000, 6));
  if (keepout_at_end) {
    Keepout keepout;
    keepout.name = "end";
    keepout.layers = {"F.Cu"};
    keepout.polygon = {{7500000, 4500000}, {8500000, 4500000}, {8500000, 4800000}, {7500000, 4800000}};
    board.keepouts.push_back(keepout);
  }
  return board;
}

RoutingGeometry ArcGeometry(const Board& board) {
  return BuildRoutingGeometry(board, testing::ConfigWithClearance(board, 200000));
}

TEST(ArcLegalityTest, CopperThenKeepoutThenOutline) {
  const RoutingGeometry clear = ArcGeometry(ArcBoard(false));
  const RoutingGeometry walled = ArcGeometry(ArcBoard(true));
  EXPECT_EQ(ClassifyRoutingArc(clear, kArcStart, kArcMid, kArcEnd, 0, 6, kReach), ArcLegality::Legal);
  EXPECT_TRUE(IsRoutingArcLegal(clear, kArcStart, kArcMid, kArcEnd, 0, 6, kReach));
  EXPECT_EQ(ClassifyRoutingArc(clear, kArcStart, kArcMid, kArcEnd, 0, 7, kReach), ArcLegality::Collision);
  EXPECT_FALSE(IsRoutingArcLegal(clear, kArcStart, kArcMid, kArcEnd, 0, 7, kReach));
  // Copper early, a keep-out later: the keep-out decides.
  EXPECT_EQ(ClassifyRoutingArc(walled, kArcStart, kArcMid, kArcEnd, 0, 7, kReach), ArcLegality::KeepoutCollision);
  EXPECT_EQ(ClassifyRoutingArc(walled, kArcStart, kArcMid, kArcEnd, 1, 7, kReach), ArcLegality::Collision);
  // Copper early, then off the board (the arc about (6, 5) of radius 4 mm
  // ends on the right edge): the outline decides.
  EXPECT_EQ(ClassifyRoutingArc(clear, kArcStart, {6 * kMm, 9 * kMm}, {10 * kMm, 5 * kMm}, 0, 7, kReach),
            ArcLegality::OutsideOutline);
  // Hard rules tolerate copper of any net, not keep-outs.
  EXPECT_TRUE(ArcObeysHardRules(clear, kArcStart, kArcMid, kArcEnd, 0, kReach));
  EXPECT_FALSE(ArcObeysHardRules(walled, kArcStart, kArcMid, kArcEnd, 0, kReach));
}

TEST(ArcLegalityTest, CoversThatFailOrHoldNothing) {
  const RoutingGeometry g = ArcGeometry(ArcBoard(false));
  EXPECT_EQ(ClassifyRoutingArc(g, {3 * kMm, 3 * kMm}, {4 * kMm, 3 * kMm}, {5 * kMm, 3 * kMm}, 0, 7, kReach),
            ArcLegality::Unbounded);
  EXPECT_FALSE(ArcObeysHardRules(g, {3 * kMm, 3 * kMm}, {4 * kMm, 3 * kMm}, {5 * kMm, 3 * kMm}, 0, kReach));
  geometry::ArcCover empty;
  empty.valid = true;
  EXPECT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, empty, 0, 7, kReach), ArcLegality::Legal);
  geometry::ArcCover failed;
  EXPECT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, failed, 0, 7, kReach), ArcLegality::Unbounded);
}

TEST(ArcLegalityTest, AStaleIndexGivesTheSameAnswers) {
  RoutingGeometry g = ArcGeometry(ArcBoard(true));
  RoutingObstacle blocker;
  blocker.bounds = Bounds{4900000, 7900000, 5100000, 8100000, true};
  blocker.net = 9;
  blocker.label = "blocker";
  blocker.layer = 1;
  ASSERT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, 1, 6, kReach), ArcLegality::Legal);
  g.obstacles.push_back(blocker);
  EXPECT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, 1, 6, kReach), ArcLegality::Collision);
  RebuildObstacleIndex(g);
  EXPECT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, 1, 6, kReach), ArcLegality::Collision);
  g.obstacles.back().layer = 0;
  RebuildObstacleIndex(g);
  EXPECT_EQ(ClassifyRoutingArc(g, kArcStart, kArcMid, kArcEnd, 1, 6, kReach), ArcLegality::Legal);
}

}  // namespace
}  // namespace router::routing
