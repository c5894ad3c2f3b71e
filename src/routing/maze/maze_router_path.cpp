// What happens once the grid search reaches a goal: the path rebuilt and
// simplified, turned into copper and validated the way the rest of the
// system validates copper.

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/pad_geometry.h"
#include "geometry/board_outline.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/validation/routing_validator.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing::maze_internal {

namespace {

bool SameLayer(const State& a, const State& b, const State& c) { return a.layer == b.layer && b.layer == c.layer; }

bool SamePoint(const State& a, const State& b) { return a.x == b.x && a.y == b.y; }

// The index of the first spike: the path runs out to state i and straight
// back again.
std::optional<size_t> FirstUTurn(const std::vector<State>& path) {
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    const State& a = path[i - 1];
    const State& b = path[i];
    const State& c = path[i + 1];
    if (!SameLayer(a, b, c) || SamePoint(a, b) || SamePoint(b, c)) continue;
    const __int128 ux = static_cast<__int128>(b.x) - a.x;
    const __int128 uy = static_cast<__int128>(b.y) - a.y;
    const __int128 vx = static_cast<__int128>(c.x) - b.x;
    const __int128 vy = static_cast<__int128>(c.y) - b.y;
    if (ux * vy - uy * vx != 0) continue;
    if (ux * vx + uy * vy < 0) return i;
  }
  return std::nullopt;
}

}  // namespace

bool GridSearch::SurfacePadEscapePasses(const Terminal& terminal, const std::vector<State>& path) const {
  if (terminal.pad == nullptr || terminal.footprint == nullptr || terminal.corners.empty() || path.empty()) return true;
  if (path.front().x != terminal.position.x || path.front().y != terminal.position.y) return true;
  const RoutingLayer layer = path.front().layer;
  std::vector<Point> run;
  size_t i = 0;
  while (i < path.size() && path[i].layer == layer &&
         geometry::PointInOrOnPolygon(Point{path[i].x, path[i].y}, terminal.corners)) {
    run.push_back(Point{path[i].x, path[i].y});
    ++i;
  }
  if (i < path.size() && path[i].layer == layer) run.push_back(Point{path[i].x, path[i].y});
  const std::string_view layer_name = config.stackup.Name(layer);
  for (size_t j = 1; j < run.size(); ++j) {
    const Point p = run[j];
    if (p == terminal.position || !geometry::PointInOrOnPolygon(p, terminal.corners)) continue;
    for (const Track& track : board.tracks) {
      if (track.net == net && track.layer == layer_name && PointOnSegment(p, track.start, track.end)) return false;
    }
  }
  const int64_t tolerance = config.output_resolution <= 5 ? 2 : config.output_resolution / 2;
  const SmdExitRule rule{config.smd_neck_either_end, config.smd_neck_side_exit_pads, tolerance};
  return SmdPadEscapePathIsLegal(*terminal.footprint, *terminal.pad, terminal.position, terminal.corners, run, rule);
}

void GridSearch::Finish() {
  // The searched path, back from the reached state to a state without a
  // predecessor. The walk is bounded: the predecessor links form a tree.
  std::vector<State> searched{reached};
  for (uint64_t guard = 0; guard <= states.Size() + explicit_predecessors.size(); ++guard) {
    const std::optional<State> previous = Predecessor(searched.back());
    if (!previous) break;
    searched.push_back(*previous);
  }
  std::reverse(searched.begin(), searched.end());

  const auto origin = start_origin.find(searched.front());
  const uint64_t start_ordinal = origin == start_origin.end() ? 0 : origin->second;
  const auto goal = goal_index.find(searched.back());
  const uint64_t goal_ordinal = goal == goal_index.end() ? goal_accesses.size() : goal->second;

  std::vector<State> full;
  if (start_ordinal < start_accesses.size()) full = start_accesses[start_ordinal].path;
  if (full.empty()) full.push_back(searched.front());
  full.insert(full.end(), searched.begin() + 1, searched.end());
  if (goal != goal_index.end()) {
    const std::vector<State>& back = goal_accesses[goal_ordinal].path;
    for (size_t i = back.size(); i-- > 1;) full.push_back(back[i - 1]);
  }

  std::vector<State> simplified = full;
  bool removed = false;
  while (const std::optional<size_t> spike = FirstUTurn(simplified)) {
    const size_t i = *spike;
    const bool rejoin = i + 1 < simplified.size() && SamePoint(simplified[i + 1], simplified[i - 1]);
    simplified.erase(simplified.begin() + static_cast<std::ptrdiff_t>(i),
                     simplified.begin() + static_cast<std::ptrdiff_t>(i + (rejoin ? 2 : 1)));
    removed = true;
  }
  if (removed && simplified.size() < 2) {
    // The path only went out and came back over itself: the terminals meet
    // where they are, and any copper laid would be a stub whose end joins
    // nothing.
    full = std::move(simplified);
  } else if (removed) {
    std::vector<State> reversed(simplified.rbegin(), simplified.rend());
    if (SurfacePadEscapePasses(terminals[0], simplified) && SurfacePadEscapePasses(terminals[1], reversed)) {
      full = std::move(simplified);
    }
  }

  result.preview = BuildPreview(full, config, net);
  trace.Emit(TraceEvent::path_reconstructed, [&](RoutingTraceEnvelope& e) {
    e.decision = TraceDecision::accepted;
    e.fields = {TraceCount("grid_states", searched.size()), TraceCount("path_states", full.size()),
                TraceCount("start_access_ordinal", start_ordinal), TraceCount("goal_access_ordinal", goal_ordinal)};
    TracePathShape shape;
    shape.layer = full.front().layer;
    for (const State& s : full) shape.points_nm.push_back(Point{s.x, s.y});
    e.geometry = std::move(shape);
  });
  trace.Emit(TraceEvent::preview_checkpoint, [&](RoutingTraceEnvelope& e) {
    e.fields = {TraceCount("segments", result.preview.segments.size()),
                TraceCount("arcs", result.preview.arcs.size()), TraceCount("vias", result.preview.vias.size())};
  });
  trace.Emit(TraceEvent::validation_started, [&](RoutingTraceEnvelope& e) {
    e.fields = {TraceCount("segments", result.preview.segments.size())};
  });

  std::span<const MazeTerminalRef> refs = terminal_refs;
  if (ended_on_copper && terminal_refs.size() == 2) refs = terminal_refs.first(1);
  // Without references the validation board is the board itself, and the
  // search's obstacle model is the one validation would build for it.
  // The world's capability report and pad screen stand for this board: the
  // working board differs from the one they were made for only in tracks
  // and vias, which the world's lists by net take in as the run appends them.
  // References that name every pad of the net leave the board as it is too;
  // without a world the search's model is one built from this very board
  // (the cache's is rebuilt whenever its copper differs), so the copy and the
  // model rebuilt for it would only repeat what is at hand. A world's model
  // may have taken copper in by appending, which names refusing obstacles
  // in another order, so with a world only the reference-free case is taken.
  const bool board_as_is =
      refs.empty() || (world == nullptr && TerminalValidationKeepsBoard(board, net, refs));
  const RoutingCapabilityReport* capabilities = world != nullptr ? world_capabilities : &own_capabilities;
  RouteValidationReport report =
      board_as_is ? ValidateRoutePreview(board, scope, config, result.preview, ValidationFocus{}, *geometry, true,
                                         ValidationKnowledge{capabilities, pad_screen,
                                                             world != nullptr ? &world->nets : nullptr})
                  : ValidateRoutePreview(BoardForTerminalValidation(board, net, refs), scope, config, result.preview);
  for (size_t i = 0; i < result.preview.vias.size(); ++i) {
    const RouteVia& via = result.preview.vias[i];
    const ViaInPadCheck check =
        CheckViaOnPads(board, config, via.position, via.diameter, via.drill, net, pad_screen);
    if (check.allowed) continue;
    const bool known = std::any_of(report.issues.begin(), report.issues.end(),
                                   [&](const RoutingIssue& issue) { return issue.code == check.code; });
    if (!known) report.issues.push_back(RoutingIssue{check.code, fmt::format("via {}:pad {}", i, check.message)});
  }
  for (const RoutingIssue& issue : report.issues) {
    trace.Emit(TraceEvent::validation_finding, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::rejected;
      e.reason_code = issue.code;
      e.fields = {TraceText("detail", issue.message)};
    });
  }
  const bool valid = report.Valid();
  trace.Emit(TraceEvent::validation_ended, [&](RoutingTraceEnvelope& e) {
    e.decision = valid ? TraceDecision::accepted : TraceDecision::rejected;
    e.fields = {TraceCount("findings", report.issues.size()), TraceFlag("valid", valid)};
  });
  if (valid) {
    result.status = RouteRunStatus::complete;
    result.metrics.routed_connections = 1;
    uint64_t length = 0;
    for (const RouteSegment& segment : result.preview.segments) {
      length += static_cast<uint64_t>(RouteSegmentOctilinearLengthNm(segment.start, segment.end));
    }
    result.metrics.route_length_nm = length;
    result.metrics.via_count = result.preview.vias.size();
  } else {
    result.status = RouteRunStatus::failed;
    result.metrics.unrouted_connections = 1;
    result.issues = std::move(report.issues);
  }
}

}  // namespace router::routing::maze_internal
