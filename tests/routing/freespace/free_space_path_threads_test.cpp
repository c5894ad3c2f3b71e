#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "routing/freespace/free_space_board_support.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

using freespace_testing::kLatticePitch;

bool Same(const FreeSpacePathResult& a, const FreeSpacePathResult& b) {
  return a.points == b.points && a.obstacles == b.obstacles && a.candidates == b.candidates &&
         a.windows == b.windows && a.segment_tests == b.segment_tests && a.point_tests == b.point_tests &&
         a.expansions == b.expansions && a.bounded == b.bounded && a.cancelled == b.cancelled;
}

// Eight threads search one geometry at once, each a different pair of ends;
// every answer equals the one the same call gave alone.
TEST(FreeSpacePathThreadsTest, EightThreadsOnOneGeometryEqualSequentialRuns) {
  const int side = 8;
  const Board board = freespace_testing::WalledGoalBoard(side, false);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.clearance = 200000;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  ASSERT_TRUE(geometry.Valid());
  FreeSpacePathOptions options;
  options.window_percents = {60, 200, 600};
  options.max_obstacles = 900;
  const int64_t half = kLatticePitch / 2;
  std::vector<std::pair<Point, Point>> ends;
  for (int i = 0; i < 8; ++i) {
    // Across pads of the lattice: straight lines collide, detours exist.
    ends.push_back({{half, (i + 1) * kLatticePitch}, {(side + 1) * kLatticePitch - half, (8 - i) * kLatticePitch}});
  }
  const int64_t reach = 100000 + 200000;
  std::vector<FreeSpacePathResult> alone;
  for (const auto& [from, to] : ends) {
    alone.push_back(FindFreeSpacePath(geometry, from, to, 0, 1, reach, AnglePolicy::any_angle, options));
    EXPECT_GE(alone.back().points.size(), 2u);
  }
  std::vector<FreeSpacePathResult> together(ends.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ends.size(); ++i) {
    threads.emplace_back([&, i] {
      together[i] = FindFreeSpacePath(geometry, ends[i].first, ends[i].second, 0, 1, reach, AnglePolicy::any_angle,
                                      options);
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < ends.size(); ++i) EXPECT_TRUE(Same(alone[i], together[i])) << "pair " << i;
}

}  // namespace
}  // namespace router::routing
