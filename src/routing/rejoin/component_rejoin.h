#pragma once

// Rejoining a net's separated copper: the joins to make between its copper
// components, and the result record its callers apply to their board (copper
// to add, floating and idle copper to remove).

#include <cstdint>
#include <optional>
#include <vector>

#include "core/board.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"

namespace router::routing {

// One join to make: from a pad of one copper component of the net to a pad
// of another, ending on any of `goals` (the copper of `to`'s component on
// the board the task was made for; may be empty).
struct ComponentJoinTask {
  int32_t net = 0;
  MazeTerminalRef from;
  MazeTerminalRef to;
  std::vector<CopperGoal> goals;
};

// The joins that bring every component of each net into one, along the net's
// Manhattan tree, nets in the given order. A branch whose in-tree pad lies in
// no component is skipped.
std::vector<ComponentJoinTask> ComponentJoinTasks(const Board& board, const std::vector<int32_t>& nets,
                                                  const RoutingStackup& stackup);

// The join from `from` to `to`; nothing when either pad lies in no
// component, both lie in one, or they are not both of one net above 0.
std::optional<ComponentJoinTask> MakeComponentJoinTask(const Board& board, MazeTerminalRef from, MazeTerminalRef to,
                                                       const RoutingStackup& stackup);

// The joins that restore, on `current`, every pad join `reference` has and
// `current` lacks. Both boards hold the same footprints and pads in order.
std::vector<ComponentJoinTask> ComponentRestorationTasks(const Board& current, const Board& reference,
                                                         const std::vector<int32_t>& nets,
                                                         const RoutingStackup& stackup);

// A neck remembered from an earlier join, keyed by the identity of the
// board and configuration it was made for and by its task. Owned by the
// caller; starts empty.
struct ComponentJoinSaddleCache {
  const Board* board = nullptr;
  const RoutingConfig* config = nullptr;
  int32_t net = 0;
  MazeTerminalRef from;
  MazeTerminalRef to;
  bool leaves_from_component = false;
  std::optional<RoutePreview> candidate;
};

// Routes one join on the board (which is not changed): the two direct maze
// queries, then queries between other pad pairs of the two components, each
// retried on finer grids. Complete exactly when a join was found; otherwise
// the first query's result. The metrics carry the whole call's counters. A
// task whose pads are missing, of another net or in no component fails with
// "ROUTING_JOIN_TASK_INVALID" and no copper.
MazeRouteResult RouteComponentJoin(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                   const RoutingTraceContext& trace, std::span<const Point> avoid_points,
                                   std::span<const SkeletonDisc> discs, RoutingControl* control,
                                   PadSaddleNeckBounds* bounds, ComponentJoinSaddleCache* cache);
MazeRouteResult RouteComponentJoin(const Board& board, const ComponentJoinTask& task, const RoutingConfig& config,
                                   const RoutingTraceContext& trace, std::span<const Point> avoid_points,
                                   std::span<const SkeletonDisc> discs, RoutingControl* control,
                                   PadSaddleNeckBounds* bounds);

struct RejoinResult {
  RoutePreview copper;                   // every successful join's copper, in join order
  std::vector<uint64_t> removed_tracks;  // the net's floating tracks, ascending board indices
  std::vector<uint64_t> removed_vias;    // the net's floating vias, ascending board indices
  // The net's idle vias, by position, in the via list left after `removed_vias`.
  std::vector<Point> removed_idle_vias;
  uint64_t components_before = 0;  // pad groups after the clean-up, before any join
  uint64_t components_after = 0;   // pad groups at the end
  uint64_t joins = 0;
  std::vector<RoutingIssue> issues;  // "ROUTING_REJOIN_FAILED" per failed join, "ROUTING_CANCELLED"
};

}  // namespace router::routing
