// The public face of the grid maze router for one connection: the result's
// names and the entry point that retries with a widening search box.

#include "routing/maze/maze_router.h"

#include "routing/maze/maze_router_internal.h"

namespace router::routing {

std::string_view RouteRunStatusName(RouteRunStatus status) {
  switch (status) {
    case RouteRunStatus::complete:
      return "complete";
    case RouteRunStatus::partial:
      return "partial";
    case RouteRunStatus::failed:
      return "failed";
    case RouteRunStatus::cancelled:
      return "cancelled";
    case RouteRunStatus::blocked:
      break;
  }
  return "blocked";
}

bool MazeRouteResult::Complete() const { return status == RouteRunStatus::complete && issues.empty(); }

namespace {

// The net's own track width and via size, where its rule gives them.
void ApplyNetRule(RoutingConfig& copy, const RoutingConfig& config, const RoutingScope& scope) {
  if (scope.nets.size() != 1 || config.net_rules.empty()) return;
  const int32_t net = scope.nets.front();
  if (net < 1 || static_cast<uint64_t>(net) >= config.net_rules.size()) return;
  const NetRule& rule = config.net_rules[static_cast<size_t>(net)];
  copy.trace_width = rule.width > 0 ? rule.width : config.trace_width;
  copy.via_diameter = rule.via_diameter > 0 ? rule.via_diameter : config.via_diameter;
  copy.via_drill = rule.via_drill > 0 ? rule.via_drill : config.via_drill;
}

}  // namespace

MazeRouteResult RouteTwoTerminalNet(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                    const RoutingTraceContext& trace, const RoutingControl* control,
                                    std::span<const MazeTerminalRef> terminals,
                                    std::span<const Point> forbidden_via_sites,
                                    std::span<const CopperGoal> copper_goals,
                                    std::span<const SkeletonDisc> skeleton_discs) {
  return maze_internal::RouteTwoTerminalNetIn(nullptr, board, scope, config, trace, control, terminals,
                                              forbidden_via_sites, copper_goals, skeleton_discs);
}

namespace maze_internal {

MazeRouteResult RouteTwoTerminalNetIn(ScopeWorld* world, const Board& board, const RoutingScope& scope,
                                      const RoutingConfig& config, const RoutingTraceContext& trace,
                                      const RoutingControl* control, std::span<const MazeTerminalRef> terminals,
                                      std::span<const Point> forbidden_via_sites,
                                      std::span<const CopperGoal> copper_goals,
                                      std::span<const SkeletonDisc> skeleton_discs) {
  const int64_t margin = config.search_box_margin;
  if (margin <= 0) {
    if (!config.net_rules.empty() && scope.nets.size() == 1) {
      RoutingConfig copy = config;
      ApplyNetRule(copy, config, scope);
      return maze_internal::RouteTwoTerminalNetWith(board, scope, copy, trace, control, terminals,
                                                    forbidden_via_sites, copper_goals, skeleton_discs, world);
    }
    return maze_internal::RouteTwoTerminalNetWith(board, scope, config, trace, control, terminals,
                                                  forbidden_via_sites, copper_goals, skeleton_discs, world);
  }
  RoutingConfig copy = config;
  MazeRouteResult result;
  uint64_t expansions = 0;
  uint64_t attempt = 0;
  for (;; ++attempt) {
    // Margins m, 2m, 4m, then no box at all; a doubling that overflows
    // saturates rather than turning negative (which would also mean no box).
    if (attempt < 3) {
      const __int128 widened = static_cast<__int128>(margin) << attempt;
      copy.search_box_margin = widened > INT64_MAX ? INT64_MAX : static_cast<int64_t>(widened);
    } else {
      copy.search_box_margin = 0;
    }
    ApplyNetRule(copy, config, scope);
    result = maze_internal::RouteTwoTerminalNetWith(board, scope, copy, trace, control, terminals,
                                                    forbidden_via_sites, copper_goals, skeleton_discs, world);
    expansions += result.metrics.expansions;
    if (result.Complete() || result.status == RouteRunStatus::cancelled || attempt == 3) break;
  }
  result.metrics.expansions = expansions;
  result.metrics.search_box_widenings = attempt;
  return result;
}

}  // namespace maze_internal

RoutePreview BuildPreview(const std::vector<State>& path, const RoutingConfig& config, int32_t net) {
  RoutePreview preview;
  if (path.size() < 2) return preview;
  State run = path.front();
  for (size_t i = 1; i < path.size(); ++i) {
    const State& previous = path[i - 1];
    const State& current = path[i];
    if (current.layer == previous.layer) {
      const bool last = i + 1 == path.size();
      bool bend = last || path[i + 1].layer != current.layer;
      if (!bend) {
        // Exactly the midpoint of its neighbours: the run goes straight on.
        const State& next = path[i + 1];
        const __int128 sx = static_cast<__int128>(previous.x) + next.x;
        const __int128 sy = static_cast<__int128>(previous.y) + next.y;
        bend = sx != static_cast<__int128>(current.x) * 2 || sy != static_cast<__int128>(current.y) * 2;
      }
      if (bend) {
        preview.segments.push_back(
            RouteSegment{Point{run.x, run.y}, Point{current.x, current.y}, run.layer, config.trace_width, net});
        run = current;
      }
    } else {
      if (run.x != previous.x || run.y != previous.y) {
        preview.segments.push_back(
            RouteSegment{Point{run.x, run.y}, Point{previous.x, previous.y}, run.layer, config.trace_width, net});
      }
      preview.vias.push_back(RouteVia{Point{current.x, current.y}, config.via_diameter, config.via_drill, net,
                                      config.stackup.Front(), config.stackup.Back()});
      run = current;
    }
  }
  return preview;
}

}  // namespace router::routing
