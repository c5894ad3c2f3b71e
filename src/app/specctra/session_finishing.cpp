#include "app/specctra/session_finishing.h"

#include <string>
#include <string_view>

#include "app/combined/combined_routing.h"
#include "routing/finishing/route_quantize.h"
#include "routing/validation/routing_validator.h"

namespace router::app {

namespace {

struct Judgement {
  uint64_t findings = 0;
  uint64_t open = 0;
};

Judgement Judge(const Board& board, const routing::RoutingScope& scope, const routing::RoutingConfig& judging,
                const routing::RoutingConfig& config, const routing::RoutePreview& copper) {
  Judgement judgement;
  for (const routing::RoutingIssue& issue : routing::ValidateRoutePreview(board, scope, judging, copper).issues) {
    if (issue.code != "ROUTING_TERMINALS_DISCONNECTED") ++judgement.findings;
  }
  Board laid = board;
  ApplyRouteToBoard(laid, copper, config.stackup);
  laid.RebuildDerivedData();
  judgement.open = laid.airwires.size();
  return judgement;
}

routing::RoutingIssue Note(std::string_view code, std::string message) {
  return routing::RoutingIssue{std::string(code), std::move(message)};
}

}  // namespace

SessionSnap SnapForSession(const Board& board, const routing::RoutingScope& scope,
                           const routing::RoutingConfig& config, const routing::RoutePreview& preview) {
  const int64_t quantum = config.output_resolution < 1 ? 1 : config.output_resolution;
  routing::RoutingConfig judging = config;
  judging.angle_policy = routing::AnglePolicy::any_angle;

  routing::RoutePreview working;
  working.segments = preview.segments;
  working.vias = preview.vias;
  uint64_t chamfered = 0;
  for (const routing::RouteArc& arc : preview.arcs) {
    if (routing::ArcExactOnQuantum(arc, quantum)) {
      working.arcs.push_back(arc);
    } else {
      working.segments.push_back(routing::RouteSegment{arc.start, arc.end, arc.layer, arc.width, arc.net});
      ++chamfered;
    }
  }
  const uint64_t splits = routing::SplitAtJunctions(working);
  const uint64_t kept_arcs = working.arcs.size();
  routing::QuantizedRoute snapped = routing::QuantizeRoute(working, quantum);

  const std::string grid = std::to_string(quantum);
  const auto exact_note = [&] {
    return Note("SESSION_ARCS_EXACT", std::to_string(kept_arcs) + " arc(s) with ends and centre on the session's " +
                                          grid + " nm grid are written as arcs");
  };

  SessionSnap result;
  if (snapped.points_moved == 0 && snapped.segments_dropped == 0 && chamfered == 0 && splits == 0) {
    result.held = true;
    result.preview = preview;
    if (kept_arcs > 0) result.notes.push_back(exact_note());
    return result;
  }

  const Judgement before = Judge(board, scope, judging, config, preview);
  const Judgement after = Judge(board, scope, judging, config, snapped.route);
  if (after.findings <= before.findings && after.open <= before.open) {
    result.held = true;
    result.preview = std::move(snapped.route);
    if (kept_arcs > 0) result.notes.push_back(exact_note());
    if (splits > 0) {
      result.notes.push_back(Note("SESSION_JUNCTIONS_SPLIT",
                                  std::to_string(splits) +
                                      " trace(s) split where another trace of their net ends on them, so KiCad "
                                      "joins them at a shared vertex"));
    }
    if (chamfered > 0) {
      result.notes.push_back(Note("SESSION_ARCS_CHAMFERED",
                                  std::to_string(chamfered) +
                                      " arc(s) no chord chain could replace within the chord error were written as "
                                      "the straight chamfer between their ends"));
    }
    if (snapped.points_moved > 0) {
      result.notes.push_back(Note("SESSION_QUANTIZED", std::to_string(snapped.points_moved) +
                                                           " point(s) moved to the session's " + grid +
                                                           " nm grid, at most " +
                                                           std::to_string(snapped.largest_move_nm) +
                                                           " nm, and the copper judged again"));
    }
    return result;
  }
  result.rules_broken = after.findings > before.findings ? after.findings - before.findings : 0;
  result.connections_parted = after.open > before.open ? after.open - before.open : 0;
  return result;
}

}  // namespace router::app
