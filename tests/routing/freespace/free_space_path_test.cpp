#include "routing/freespace/free_space_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "routing/freespace/free_space_board_support.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;
using testing::RectangleBoard;

constexpr int64_t kMm = 1000000;
constexpr int64_t kReach = 100000 + 200000;  // half a 0.2 mm track plus the clearance
constexpr int32_t kNet = 7;

// A 20 mm board with a 2 mm square pad of net 5 at the centre, and more pads
// of net 5 in a row below it when asked.
RoutingGeometry PadGeometry(int extra_pads = 0, int32_t pad_net = 5) {
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  std::vector<Pad> pads = {MakePad("1", "smd", "rect", {0, 0}, {2 * kMm, 2 * kMm}, pad_net)};
  for (int i = 0; i < extra_pads; ++i) {
    pads.push_back(MakePad(std::to_string(i + 2), "smd", "rect", {(i - extra_pads / 2) * kMm, 5 * kMm},
                           {kMm / 2, kMm / 2}, pad_net));
  }
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm}, pads);
  return BuildRoutingGeometry(board, testing::ConfigWithClearance(board, 200000));
}

FreeSpacePathOptions CallerOptions() {
  FreeSpacePathOptions options;
  options.window_percents = {60, 200, 600};
  options.max_obstacles = 900;
  return options;
}

void ExpectLegalPath(const RoutingGeometry& g, const std::vector<Point>& path, Point from, Point to,
                     int32_t net = kNet) {
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.front(), from);
  EXPECT_EQ(path.back(), to);
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_TRUE(IsRoutingSegmentLegal(g, path[i - 1], path[i], 0, net, kReach, AnglePolicy::any_angle))
        << "segment " << i;
  }
}

struct Case {
  std::string name;
  Point from;
  Point to;
  AnglePolicy policy;
  uint64_t max_points;
  uint64_t max_expansions;
  bool path;
  uint64_t path_points;  // 0: not checked
  uint64_t windows;
  std::optional<uint64_t> segment_tests;
  std::optional<uint64_t> candidates;
  bool bounded;
};

TEST(FreeSpacePathTest, Cases) {
  const RoutingGeometry g = PadGeometry();
  const Point left{5 * kMm, 10 * kMm};
  const Point right{15 * kMm, 10 * kMm};
  const std::vector<Case> cases = {
      {"equal ends", left, left, AnglePolicy::any_angle, 0, 0, false, 0, 0, 0, 0, false},
      {"legal straight", {5 * kMm, 2 * kMm}, {15 * kMm, 2 * kMm}, AnglePolicy::any_angle, 0, 0, true, 2, 0, 1, 0,
       false},
      {"illegal straight, orthogonal", left, right, AnglePolicy::orthogonal, 0, 0, false, 0, 0, 1, 0, false},
      {"illegal straight, octilinear", left, right, AnglePolicy::octilinear, 0, 0, false, 0, 0, 1, 0, false},
      {"max_points 1 keeps the ends", left, right, AnglePolicy::any_angle, 1, 0, false, 0, 3, std::nullopt, 2, true},
      {"max_expansions", left, right, AnglePolicy::any_angle, 0, 1, false, 0, 1, std::nullopt, std::nullopt, true},
      {"detour", left, right, AnglePolicy::any_angle, 0, 0, true, 0, 1, std::nullopt, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeSpacePathOptions options = CallerOptions();
    options.max_points = c.max_points;
    options.max_expansions = c.max_expansions;
    const FreeSpacePathResult r = FindFreeSpacePath(g, c.from, c.to, 0, kNet, kReach, c.policy, options);
    EXPECT_EQ(!r.points.empty(), c.path);
    if (c.path) {
      ExpectLegalPath(g, r.points, c.from, c.to);
    }
    if (c.path_points != 0) {
      EXPECT_EQ(r.points.size(), c.path_points);
    }
    EXPECT_EQ(r.windows, c.windows);
    if (c.segment_tests) {
      EXPECT_EQ(r.segment_tests, *c.segment_tests);
    }
    if (c.candidates) {
      EXPECT_EQ(r.candidates, *c.candidates);
    }
    EXPECT_EQ(r.bounded, c.bounded);
    EXPECT_FALSE(r.cancelled);
    if (c.from == c.to) {
      EXPECT_EQ(r.obstacles + r.candidates + r.point_tests + r.expansions + r.points_beyond_length +
                    r.steps_beyond_length,
                0u);
    }
  }
}

TEST(FreeSpacePathTest, DetourPassesThePadByTwoNudgedCorners) {
  const RoutingGeometry g = PadGeometry();
  const Point from{5 * kMm, 10 * kMm};
  const Point to{15 * kMm, 10 * kMm};
  const FreeSpacePathResult r = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle,
                                                  CallerOptions());
  ExpectLegalPath(g, r.points, from, to);
  ASSERT_EQ(r.points.size(), 4u);
  EXPECT_EQ(r.obstacles, 1u);
  EXPECT_EQ(r.point_tests, 4u);
  // Both corners on one side of the pad, symmetric about its centre line.
  EXPECT_EQ(r.points[1].y, r.points[2].y);
  EXPECT_EQ(r.points[1].x + r.points[2].x, 20 * kMm);
  // The other direction gives the mirror path.
  const FreeSpacePathResult back = FindFreeSpacePath(g, to, from, 0, kNet, kReach, AnglePolicy::any_angle,
                                                     CallerOptions());
  ExpectLegalPath(g, back.points, to, from);
  EXPECT_EQ(back.points.size(), 4u);
}

TEST(FreeSpacePathTest, OwnNetObstaclesAreIgnoredUnlessBothHaveNoNet) {
  const RoutingGeometry g = PadGeometry();
  const Point from{5 * kMm, 10 * kMm};
  const Point to{15 * kMm, 10 * kMm};
  // Net 5's own pad: the straight segment is legal.
  const FreeSpacePathResult own = FindFreeSpacePath(g, from, to, 0, 5, kReach, AnglePolicy::any_angle,
                                                    CallerOptions());
  EXPECT_EQ(own.points, (std::vector<Point>{from, to}));
  // A keep-out has no net (-1); a conductor without a net still goes round it.
  Board board = RectangleBoard(20 * kMm, 20 * kMm);
  Keepout keepout;
  keepout.name = "K";
  keepout.layers = {"F.Cu"};
  keepout.polygon = {{9 * kMm, 9 * kMm}, {11 * kMm, 9 * kMm}, {11 * kMm, 11 * kMm}, {9 * kMm, 11 * kMm}};
  board.keepouts.push_back(keepout);
  const RoutingGeometry fenced = BuildRoutingGeometry(board, testing::ConfigWithClearance(board, 200000));
  const FreeSpacePathResult none = FindFreeSpacePath(fenced, from, to, 0, -1, kReach, AnglePolicy::any_angle,
                                                     CallerOptions());
  EXPECT_GE(none.obstacles, 1u);
  ExpectLegalPath(fenced, none.points, from, to, -1);
  EXPECT_EQ(none.points.size(), 4u);
}

TEST(FreeSpacePathTest, ObstacleCap) {
  const RoutingGeometry g = PadGeometry(9);
  const Point from{5 * kMm, 10 * kMm};
  const Point to{15 * kMm, 10 * kMm};
  FreeSpacePathOptions options = CallerOptions();
  const FreeSpacePathResult all = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle, options);
  ExpectLegalPath(g, all.points, from, to);
  EXPECT_FALSE(all.bounded);
  ASSERT_GT(all.obstacles, 2u);

  options.max_obstacles = 2;
  const FreeSpacePathResult capped = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle,
                                                       options);
  EXPECT_EQ(capped.obstacles, 2u);
  EXPECT_TRUE(capped.bounded);
  ExpectLegalPath(g, capped.points, from, to);

  // No obstacle kept: only the ends and the extra points remain.
  options.max_obstacles = 0;
  options.extra_points = {{10 * kMm, 4 * kMm}, {10 * kMm, 19 * kMm + 500000}, {-50 * kMm, 0}};
  const FreeSpacePathResult bare = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle,
                                                     options);
  EXPECT_EQ(bare.obstacles, 0u);
  EXPECT_TRUE(bare.bounded);
  // (10, 4) mm is legal and in the corridor; the point beyond the outline
  // margin is refused; the far point lies outside every corridor.
  EXPECT_EQ(bare.candidates, 3u);
  EXPECT_EQ(bare.points, (std::vector<Point>{from, {10 * kMm, 4 * kMm}, to}));
}

TEST(FreeSpacePathTest, RegionExcludingAnEndTestsNothing) {
  const RoutingGeometry g = PadGeometry();
  FreeSpacePathOptions options = CallerOptions();
  options.region = Bounds{0, 0, 10 * kMm, 20 * kMm, true};
  const FreeSpacePathResult r = FindFreeSpacePath(g, {5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}, 0, kNet, kReach,
                                                  AnglePolicy::any_angle, options);
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(r.segment_tests, 0u);
  EXPECT_EQ(r.windows, 0u);
  options.region->valid = false;
  const FreeSpacePathResult invalid = FindFreeSpacePath(g, {kMm, kMm}, {2 * kMm, kMm}, 0, kNet, kReach,
                                                        AnglePolicy::any_angle, options);
  EXPECT_TRUE(invalid.points.empty());
  EXPECT_EQ(invalid.segment_tests, 0u);
}

TEST(FreeSpacePathTest, RegionKeepsTheSearchOnItsSide) {
  const RoutingGeometry g = PadGeometry();
  FreeSpacePathOptions options = CallerOptions();
  options.region = Bounds{0, 0, 20 * kMm, 10 * kMm, true};  // below the centre line only
  const Point from{5 * kMm, 10 * kMm};
  const Point to{15 * kMm, 10 * kMm};
  const FreeSpacePathResult r = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle, options);
  ExpectLegalPath(g, r.points, from, to);
  for (const Point& p : r.points) EXPECT_LE(p.y, 10 * kMm);
}

TEST(FreeSpacePathTest, LengthBound) {
  const RoutingGeometry g = PadGeometry();
  const Point from{5 * kMm, 10 * kMm};
  const Point to{15 * kMm, 10 * kMm};
  FreeSpacePathOptions options = CallerOptions();
  options.max_length = 9 * kMm;  // below the straight distance
  const FreeSpacePathResult short_budget =
      FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle, options);
  EXPECT_TRUE(short_budget.points.empty());
  EXPECT_EQ(short_budget.windows, 3u);
  EXPECT_GT(short_budget.points_beyond_length, 0u);
  // A legal straight segment ignores the budget.
  const FreeSpacePathResult straight = FindFreeSpacePath(g, {5 * kMm, 2 * kMm}, {15 * kMm, 2 * kMm}, 0, kNet,
                                                         kReach, AnglePolicy::any_angle, options);
  EXPECT_EQ(straight.points.size(), 2u);
  // A generous budget finds the same path as none at all.
  options.max_length = 20 * kMm;
  const FreeSpacePathResult budget = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle,
                                                       options);
  const FreeSpacePathResult free = FindFreeSpacePath(g, from, to, 0, kNet, kReach, AnglePolicy::any_angle,
                                                     CallerOptions());
  EXPECT_EQ(budget.points, free.points);
}

TEST(FreeSpacePathTest, NoWindowsOrAllFailedGiveNoPathUnbounded) {
  const RoutingGeometry g = PadGeometry();
  FreeSpacePathOptions options = CallerOptions();
  options.window_percents.clear();
  const FreeSpacePathResult none = FindFreeSpacePath(g, {5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}, 0, kNet,
                                                     kReach, AnglePolicy::any_angle, options);
  EXPECT_TRUE(none.points.empty());
  EXPECT_EQ(none.windows, 0u);
  EXPECT_FALSE(none.bounded);
  // An end inside the pad: every window fails.
  const FreeSpacePathResult inside = FindFreeSpacePath(g, {5 * kMm, 10 * kMm}, {10 * kMm, 10 * kMm}, 0, kNet,
                                                       kReach, AnglePolicy::any_angle, CallerOptions());
  EXPECT_TRUE(inside.points.empty());
  EXPECT_EQ(inside.windows, 3u);
  EXPECT_FALSE(inside.bounded);
  EXPECT_FALSE(inside.cancelled);
}

TEST(FreeSpacePathTest, CancelEndsTheCallMarked) {
  const RoutingGeometry g = PadGeometry();
  RoutingControl control;
  control.Cancel();
  FreeSpacePathOptions options = CallerOptions();
  options.control = &control;
  const FreeSpacePathResult r = FindFreeSpacePath(g, {5 * kMm, 10 * kMm}, {15 * kMm, 10 * kMm}, 0, kNet, kReach,
                                                  AnglePolicy::any_angle, options);
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(r.segment_tests, 0u);
}

TEST(FreeSpacePathTest, CoordinatesNearTheLimitsDoNotOverflow) {
  const RoutingGeometry g = PadGeometry();
  const int64_t far = std::numeric_limits<int64_t>::max() / 2;
  const FreeSpacePathResult r = FindFreeSpacePath(g, {-far, -far}, {far, far}, 0, kNet, kReach,
                                                  AnglePolicy::any_angle, CallerOptions());
  EXPECT_TRUE(r.points.empty());
}

}  // namespace
}  // namespace router::routing

namespace router::routing {
namespace {

// Four bars close the goal in: every window searches its whole graph and
// fails, which is a proven absence (not bounded).
TEST(FreeSpacePathTest, WalledOffGoalFailsEveryWindowUnbounded) {
  const int side = 6;
  const Board board = freespace_testing::WalledGoalBoard(side);
  RoutingConfig config = testing::ConfigWithClearance(board, 200000);
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  const FreeSpacePathResult r = FindFreeSpacePath(g, freespace_testing::LatticeStart(),
                                                  freespace_testing::WalledGoal(side), 0, 1, kReach,
                                                  AnglePolicy::any_angle, CallerOptions());
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(r.windows, 3u);
  EXPECT_FALSE(r.bounded);
  EXPECT_EQ(r.obstacles, static_cast<uint64_t>(side * side));
  // Opening the walls lets the same call through.
  const Board open_board = freespace_testing::WalledGoalBoard(side, false);
  const RoutingGeometry open = BuildRoutingGeometry(open_board, config);
  const FreeSpacePathResult through = FindFreeSpacePath(open, freespace_testing::LatticeStart(),
                                                        freespace_testing::WalledGoal(side), 0, 1, kReach,
                                                        AnglePolicy::any_angle, CallerOptions());
  ExpectLegalPath(open, through.points, freespace_testing::LatticeStart(), freespace_testing::WalledGoal(side), 1);
}

}  // namespace
}  // namespace router::routing
