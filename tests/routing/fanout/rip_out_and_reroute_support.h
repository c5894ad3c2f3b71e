#pragma once

// A board for rip-out and reroute on which one net at a time can be
// shortened: four vertical two-pad nets side by side, the last bent far
// enough to block its neighbour, and each other net laid as the shortest
// free-space path round its neighbour's copper. Pads are visited left to
// right, so each sweep straightens exactly one more net.

#include <string>
#include <vector>

#include "core/board.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/model/routing_model.h"

namespace router::routing::roar_testing {

struct ChainBoard {
  Board board;
  RoutingConfig config;
};

inline ChainBoard MakeChainBoard() {
  constexpr int64_t kUm = 1000;
  ChainBoard chain;
  Board& board = chain.board;
  board = testing::RectangleBoard(20000 * kUm, 20000 * kUm);
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}};
  std::vector<Pad> pads;
  std::vector<std::pair<Point, Point>> ends;
  for (int32_t net = 1; net <= 4; ++net) {
    const int64_t x = 3000 * kUm + (net - 1) * 350 * kUm;
    const Point low{x, (1000 + 1000 * net) * kUm};
    const Point high{x, (19000 - 1000 * net) * kUm};
    ends.emplace_back(low, high);
    pads.push_back(testing::MakePad(std::to_string(2 * net - 1), "smd", "rect", low, {300 * kUm, 300 * kUm}, net));
    pads.push_back(testing::MakePad(std::to_string(2 * net), "smd", "rect", high, {300 * kUm, 300 * kUm}, net));
  }
  testing::AddFootprint(board, "J1", {0, 0}, pads);
  chain.config = testing::ConfigWithClearance(board, 100 * kUm);
  RoutingConfig& config = chain.config;
  config.trace_width = 100 * kUm;
  config.angle_policy = AnglePolicy::any_angle;
  const auto track = [&](Point a, Point b, int32_t net) {
    board.tracks.push_back(testing::MakeTrack(a, b, config.trace_width, "F.Cu", net));
  };
  // D bends left across C's straight line.
  const Point bend{3500 * kUm, 10000 * kUm};
  track(ends[3].first, bend, 4);
  track(bend, ends[3].second, 4);
  for (int32_t net = 3; net >= 1; --net) {
    board.RebuildDerivedData();
    const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
    FreeSpacePathOptions options;
    options.window_percents = {60, 200, 600};
    options.max_obstacles = 900;
    const FreeSpacePathResult path =
        FindFreeSpacePath(geometry, ends[static_cast<size_t>(net - 1)].first,
                          ends[static_cast<size_t>(net - 1)].second, 0, net,
                          config.trace_width / 2 + config.clearance, AnglePolicy::any_angle, options);
    for (size_t p = 0; p + 1 < path.points.size(); ++p) track(path.points[p], path.points[p + 1], net);
  }
  board.RebuildDerivedData();
  return chain;
}

}  // namespace router::routing::roar_testing
