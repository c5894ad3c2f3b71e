#include <gtest/gtest.h>

#include <vector>

#include "routing/model/obstacle_detour.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;
using testing::RectangleBoard;

constexpr int64_t kMm = 1000000;
constexpr int64_t kReach = 100000 + 200000;

// A 20 mm board with a 1 mm pad of net 5 at (10, 10) mm and a keep-out
// square from (3, 15) to (4, 16) mm.
RoutingGeometry DetourGeometry(bool second_pad = false) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  std::vector<Pad> pads = {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 5)};
  if (second_pad) pads.push_back(MakePad("2", "smd", "rect", {0, 5 * kMm}, {9 * kMm, kMm}, 6));
  AddFootprint(board, "R1", {10 * kMm, 10 * kMm}, pads);
  Keepout keepout;
  keepout.name = "K";
  keepout.layers = {"F.Cu"};
  keepout.polygon = {{3 * kMm, 15 * kMm}, {4 * kMm, 15 * kMm}, {4 * kMm, 16 * kMm}, {3 * kMm, 16 * kMm}};
  board.keepouts.push_back(keepout);
  return BuildRoutingGeometry(board, testing::ConfigWithClearance(board, 200000));
}

uint64_t Illegal(const RoutingGeometry& g, const std::vector<Point>& path, AnglePolicy policy) {
  uint64_t n = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i - 1] != path[i] && !IsRoutingSegmentLegal(g, path[i - 1], path[i], 0, 7, kReach, policy)) ++n;
  }
  return n;
}

TEST(ObstacleDetourTest, TrivialPaths) {
  const RoutingGeometry g = DetourGeometry();
  const std::vector<Point> single = {{kMm, kMm}};
  const DetourResult one = DetourAroundObstacles(g, single, 0, 7, kReach, AnglePolicy::any_angle, 4);
  EXPECT_EQ(one.path, single);
  EXPECT_EQ(one.detours, 0u);
  EXPECT_EQ(one.illegal_segments, 0u);
  const std::vector<Point> clear = {{kMm, kMm}, {5 * kMm, kMm}, {5 * kMm, 5 * kMm}};
  const DetourResult legal = DetourAroundObstacles(g, clear, 0, 7, kReach, AnglePolicy::any_angle, 4);
  EXPECT_EQ(legal.path, clear);
  EXPECT_EQ(legal.detours, 0u);
  EXPECT_EQ(legal.illegal_segments, 0u);
  const std::vector<Point> blocked = {{5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}};
  const DetourResult none = DetourAroundObstacles(g, blocked, 0, 7, kReach, AnglePolicy::any_angle, 0);
  EXPECT_EQ(none.path, blocked);
  EXPECT_EQ(none.detours, 0u);
  EXPECT_EQ(none.illegal_segments, 1u);
}

TEST(ObstacleDetourTest, PassesAPadByItsGrownCorners) {
  const RoutingGeometry g = DetourGeometry();
  const std::vector<Point> blocked = {{5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}};
  const DetourResult r = DetourAroundObstacles(g, blocked, 0, 7, kReach, AnglePolicy::any_angle, 4);
  EXPECT_EQ(r.detours, 1u);
  EXPECT_EQ(r.illegal_segments, 0u);
  EXPECT_EQ(Illegal(g, r.path, AnglePolicy::any_angle), 0u);
  // The pad's box grown by the reach and pushed out by 1 nm: a corner pair
  // on one side (the lower side sorts first on equal lengths).
  const std::vector<Point> expected = {{5 * kMm, 10 * kMm}, {9199999, 9199999}, {10800001, 9199999}, {15 * kMm, 10 * kMm}};
  EXPECT_EQ(r.path, expected);
}

TEST(ObstacleDetourTest, KeepoutsAndTheEdgeAreNeverDetoured) {
  const RoutingGeometry g = DetourGeometry();
  const std::vector<Point> keepout = {{kMm, 15500000}, {6 * kMm, 15500000}};
  const DetourResult k = DetourAroundObstacles(g, keepout, 0, 7, kReach, AnglePolicy::any_angle, 4);
  EXPECT_EQ(k.path, keepout);
  EXPECT_EQ(k.detours, 0u);
  EXPECT_EQ(k.illegal_segments, 1u);
  const std::vector<Point> edge = {{kMm, kMm}, {21 * kMm, kMm}};
  EXPECT_EQ(DetourAroundObstacles(g, edge, 0, 7, kReach, AnglePolicy::any_angle, 4).detours, 0u);
}

TEST(ObstacleDetourTest, KeepsADetourThatLowersTheCount) {
  const RoutingGeometry g = DetourGeometry();
  // One segment through the pad (detourable), one into the keep-out (not).
  const std::vector<Point> path = {{5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}, {15 * kMm, 15500000},
                                   {3500000, 15500000}};
  const DetourResult r = DetourAroundObstacles(g, path, 0, 7, kReach, AnglePolicy::any_angle, 4);
  EXPECT_EQ(r.detours, 1u);
  EXPECT_EQ(r.illegal_segments, 1u);
  EXPECT_EQ(r.path.size(), path.size() + 2);
}

TEST(ObstacleDetourTest, ReturnsTheInputWhenNothingImproves) {
  // Under the octilinear policy every leg to a grown corner of the pad is
  // refused (none runs at 0, 45 or 90 degrees), so no detour is made and the
  // input comes back with its own count.
  const RoutingGeometry g = DetourGeometry(true);
  const std::vector<Point> blocked = {{5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}};
  const DetourResult r = DetourAroundObstacles(g, blocked, 0, 7, kReach, AnglePolicy::octilinear, 4);
  EXPECT_EQ(r.path, blocked);
  EXPECT_EQ(r.detours, 0u);
  EXPECT_EQ(r.illegal_segments, 1u);
}

}  // namespace
}  // namespace router::routing
