// Routing the nets of a scope one after another on a working copy of the
// board.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "routing/maze/maze_router.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

namespace {

int64_t NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

MazeRouteResult RouteSelectedNets(const Board& board, const RoutingScope& scope, const RoutingConfig& config) {
  const auto start = std::chrono::steady_clock::now();
  MazeRouteResult result;
  result.seed = config.seed;
  const RoutingCapabilityReport capabilities = EvaluateRoutingCapabilities(board, config);
  if (!capabilities.Allowed()) {
    result.issues = capabilities.issues;
    result.metrics.runtime = NanosecondsSince(start);
    return result;
  }
  if (!scope.Valid()) {
    result.issues.push_back(RoutingIssue{"ROUTING_SCOPE_UNRESOLVED", ""});
    result.metrics.runtime = NanosecondsSince(start);
    return result;
  }
  Board working = board;
  const RoutingTraceContext untraced;
  const std::vector<std::string>& layer_names = config.stackup.Names();
  for (const int32_t net : scope.nets) {
    RoutingScope single;
    single.nets = {net};
    MazeRouteResult one = RouteTwoTerminalNet(working, single, config, untraced, nullptr, {}, {}, {}, {});
    result.metrics.expansions += one.metrics.expansions;
    result.expanded_cells.insert(result.expanded_cells.end(), one.expanded_cells.begin(), one.expanded_cells.end());
    if (one.Complete()) {
      ++result.metrics.routed_connections;
      result.metrics.route_length_nm += one.metrics.route_length_nm;
      result.metrics.via_count += one.metrics.via_count;
      for (const RouteSegment& segment : one.preview.segments) {
        result.preview.segments.push_back(segment);
        working.tracks.push_back(Track{segment.start, segment.end, segment.width,
                                       std::string(LayerName(config.stackup, segment.layer)), segment.net, ""});
      }
      for (const RouteVia& via : one.preview.vias) {
        result.preview.vias.push_back(via);
        working.vias.push_back(Via{via.position, via.diameter, via.drill, layer_names, via.net, ""});
      }
    } else {
      ++result.metrics.unrouted_connections;
      for (const RoutingIssue& issue : one.issues) {
        std::string message = fmt::format("net {}", net);
        if (!issue.message.empty()) message += ": " + issue.message;
        result.issues.push_back(RoutingIssue{issue.code, std::move(message)});
      }
    }
  }
  if (result.metrics.unrouted_connections == 0) {
    result.status = RouteRunStatus::complete;
  } else {
    result.status = result.metrics.routed_connections == 0 ? RouteRunStatus::failed : RouteRunStatus::partial;
  }
  result.metrics.runtime = NanosecondsSince(start);
  return result;
}

}  // namespace router::routing
