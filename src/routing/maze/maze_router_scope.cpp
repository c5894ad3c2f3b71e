// Routing the nets of a scope one after another on a working copy of the
// board.

#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "routing/maze/maze_router.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

namespace {

int64_t NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Whether a net's outcome may name a refusing obstacle that a rebuilt model
// would name otherwise: the blockers in the text of a blocked access, and
// the findings of copper that did not validate. Searches in a world whose
// model took copper in by appending judge every step as a rebuilt model
// would, so the copper, the counts and the expanded cells are the same, and
// an empty queue names its blockers from a rebuilt model by itself; the
// rest must come from a search on a rebuilt model.
bool MayNameObstacle(const MazeRouteResult& result) {
  if (result.Complete()) return false;
  for (const RoutingIssue& issue : result.issues) {
    if (issue.code != "ROUTING_EXPANSION_BUDGET_EXHAUSTED" && issue.code != "ROUTING_TWO_TERMINALS_REQUIRED" &&
        issue.code != "ROUTING_TERMINAL_LAYER_UNAVAILABLE" && issue.code != "ROUTING_NO_PATH") {
      return true;
    }
  }
  return false;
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
  // One obstacle model for the whole run, which each routed net's copper
  // extends, instead of one built (or prepared) from the whole board per net.
  maze_internal::ScopeWorld world;
  if (config.use_legality_cache && config.legality_cache != nullptr &&
      config.legality_cache->Prepare(working, config)) {
    world.cache = config.legality_cache;
  } else {
    world.geometry = BuildRoutingGeometry(working, config);
  }
  world.pads = PadBoxScreen(working);
  world.nets = ListBoardNets(working);
  RoutingConfig exact_config = config;
  exact_config.use_legality_cache = false;
  for (const int32_t net : scope.nets) {
    RoutingScope single;
    single.nets = {net};
    MazeRouteResult one =
        maze_internal::RouteTwoTerminalNetIn(&world, working, single, config, untraced, nullptr, {}, {}, {}, {});
    if (!world.exact && MayNameObstacle(one)) {
      // Searched again on a model built from the working board, as a search
      // without the world would; with or without the cache it finds the same.
      one = RouteTwoTerminalNet(working, single, exact_config, untraced, nullptr, {}, {}, {}, {});
    }
    result.metrics.expansions += one.metrics.expansions;
    result.expanded_cells.insert(result.expanded_cells.end(), one.expanded_cells.begin(), one.expanded_cells.end());
    if (one.Complete()) {
      ++result.metrics.routed_connections;
      result.metrics.route_length_nm += one.metrics.route_length_nm;
      result.metrics.via_count += one.metrics.via_count;
      const size_t first_track = working.tracks.size();
      const size_t first_via = working.vias.size();
      for (const RouteSegment& segment : one.preview.segments) {
        result.preview.segments.push_back(segment);
        working.tracks.push_back(Track{segment.start, segment.end, segment.width,
                                       std::string(LayerName(config.stackup, segment.layer)), segment.net, ""});
      }
      for (const RouteVia& via : one.preview.vias) {
        result.preview.vias.push_back(via);
        working.vias.push_back(Via{via.position, via.diameter, via.drill, layer_names, via.net, ""});
      }
      ListAppendedCopper(world.nets, working, first_track, first_via);
      if (world.cache != nullptr) {
        world.cache->AppendCopper(working, first_track, first_via, config);
      } else {
        AppendRoutedCopper(world.geometry, config,
                           std::span<const Track>(working.tracks).subspan(first_track),
                           std::span<const Via>(working.vias).subspan(first_via));
      }
      world.exact = false;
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
