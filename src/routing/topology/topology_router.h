#pragma once

// The visibility-topology router: one two-pad net over a small visibility
// graph of the two pad positions and the grown corners of every obstacle's
// box on every legal layer, searched with A* over straight and one-bend links
// and through vias; and a batch that routes a scope's nets one after another
// on a working copy of the board.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"

namespace router::routing {

// 0 start terminal, 1 goal terminal, 2 obstacle corner.
enum class AnchorKind : int32_t { start_terminal = 0, goal_terminal = 1, obstacle_corner = 2 };

// "start_terminal", "goal_terminal", "obstacle_corner"; "unknown" otherwise.
std::string_view AnchorKindName(AnchorKind kind);

struct TopologyAnchor {
  AnchorKind kind = AnchorKind::start_terminal;
  uint64_t source_index = 0;  // 0 start, 1 goal, or the obstacle's ordinal
  uint64_t corner_index = 0;  // 0..3 for a corner
  RoutingLayer layer = 0;

  friend bool operator==(const TopologyAnchor&, const TopologyAnchor&) = default;
  friend bool operator<(const TopologyAnchor& a, const TopologyAnchor& b);
};

// 0 straight, 1 horizontal then vertical, 2 vertical then horizontal, 3 via.
enum class TransitionKind : int32_t {
  straight = 0,
  horizontal_then_vertical = 1,
  vertical_then_horizontal = 2,
  via = 3,
};

std::string_view TransitionKindName(TransitionKind kind);

struct PointLayer {
  Point point;
  RoutingLayer layer = 0;

  friend bool operator==(const PointLayer&, const PointLayer&) = default;
};

struct VisibilityNode {
  PointLayer position;
  TopologyAnchor anchor;
};

struct TopologyRouteResult {
  RouteRunStatus status = RouteRunStatus::blocked;
  int32_t net = 0;
  std::vector<TopologyAnchor> anchors;
  std::vector<TransitionKind> transitions;
  std::vector<Point> points;
  RoutePreview preview;
  RouteMetrics metrics;
  uint64_t graph_nodes = 0;
  uint64_t links_evaluated = 0;
  uint64_t expansions = 0;
  int64_t runtime_ns = 0;
  std::vector<RoutingIssue> issues;

  bool Complete() const { return status == RouteRunStatus::complete && issues.empty(); }
};

struct TopologyIntent {
  int32_t net = 0;
  std::vector<TopologyAnchor> anchors;
  std::vector<TransitionKind> transitions;
};

struct TopologyBatchResult {
  RouteRunStatus status = RouteRunStatus::blocked;
  std::vector<TopologyIntent> intents;
  std::vector<Point> points;
  RoutePreview preview;
  RouteMetrics metrics;
  uint64_t graph_nodes = 0;
  uint64_t links_evaluated = 0;
  uint64_t expansions = 0;
  int64_t runtime_ns = 0;
  std::vector<RoutingIssue> issues;

  bool Complete() const { return status == RouteRunStatus::complete && issues.empty(); }
};

// One node per distinct point and layer, ordered by x, y, then layer; each
// keeps the smallest anchor offered for it.
std::vector<VisibilityNode> BuildNodes(const RoutingGeometry& geometry, const std::vector<Point>& terminals,
                                       int32_t net, int64_t trace_expansion);

// Routes the scope's single net, which must have exactly two pads. Reads
// its inputs only; every failure is in the result.
TopologyRouteResult RouteTopologyTwoTerminalNet(const Board& board, const RoutingScope& scope,
                                                const RoutingConfig& config, const RoutingTraceContext& trace);

// Routes every net of the scope in its order on a working copy of the board
// that gains each routed net's copper, then validates the joined copper once.
TopologyBatchResult RouteTopologySelectedNets(const Board& board, const RoutingScope& scope,
                                              const RoutingConfig& config, const RoutingTraceContext& trace);

}  // namespace router::routing
