#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "app/combined/combined_routing.h"
#include "app/product/copper_text.h"
#include "app/product/product_state.h"
#include "routing/graph/route_optimisation.h"
#include "routing/model/routing_control.h"
#include "routing/validation/routing_validator.h"

namespace router::app {
namespace {

// The detail up to its first "(", each run of digits as one "#", trailing
// spaces and commas dropped: details that differ only in numbers group.
std::string DetailShape(std::string_view detail) {
  const size_t open = detail.find('(');
  if (open != std::string_view::npos) detail = detail.substr(0, open);
  std::string shape;
  for (const char c : detail) {
    if (c >= '0' && c <= '9') {
      if (shape.empty() || shape.back() != '#') shape += '#';
    } else {
      shape += c;
    }
  }
  while (!shape.empty() && (shape.back() == ' ' || shape.back() == ',')) shape.pop_back();
  return shape;
}

// Open connections of the board whose net is in the scope.
uint64_t OpenInScope(const Board& board, const routing::RoutingScope& scope) {
  uint64_t open = 0;
  for (const Airwire& wire : board.airwires) {
    if (scope.Contains(wire.net)) ++open;
  }
  return open;
}

std::string Seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f", seconds);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, uint64_t>> RefusalKinds(const routing::RealisationResult& realisation) {
  std::map<std::string, uint64_t> counts;
  for (const routing::RealisedSection& section : realisation.sections) {
    if (section.outcome == routing::RealisationOutcome::Realised ||
        section.outcome == routing::RealisationOutcome::RealisedWithViolation) {
      continue;
    }
    std::string kind(routing::RealisationOutcomeName(section.outcome));
    const std::string shape = DetailShape(section.detail);
    if (!shape.empty()) kind += ": " + shape;
    ++counts[kind];
  }
  std::vector<std::pair<std::string, uint64_t>> kinds(counts.begin(), counts.end());
  std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return kinds;
}

void ProductState::FoldCombinedRoute(ProductRun& folded, const CombinedRoutingResult& combined,
                                     const CombinedRoutingOptions& options, const Board& final_board) const {
  routing::TreeCleanupComparison& comparison = *folded.comparison;
  routing::MazeTreeRouteResult& selected = comparison.accepted ? comparison.cleaned_candidate : comparison.baseline;
  const routing::RoutingStackup& stackup = folded.config.stackup;
  const Board working = board ? *board : Board{};
  const bool later_stages_ran = options.shove || options.rip_up;

  const uint64_t open_before = OpenInScope(working, selected.scope);
  auto open_with = [&](const routing::RoutePreview& copper) {
    Board with = working;
    ApplyRouteToBoard(with, copper, stackup);
    with.RebuildDerivedData();
    return with;
  };
  auto joined_by = [&](const routing::RoutePreview& copper) {
    const uint64_t open_after = OpenInScope(open_with(copper), selected.scope);
    return open_before - std::min(open_before, open_after);
  };

  const uint64_t grid_joined = joined_by(selected.preview);
  routing::RoutePreview copper = selected.preview;
  uint64_t hand_off_joined = grid_joined;

  if (combined.topological) {
    const routing::RealisationResult& realisation = combined.topological->realisation;
    if (combined.hand_off_kept) {
      copper.segments.insert(copper.segments.end(), realisation.copper.segments.begin(),
                             realisation.copper.segments.end());
      copper.arcs.insert(copper.arcs.end(), realisation.copper.arcs.begin(), realisation.copper.arcs.end());
      copper.vias.insert(copper.vias.end(), realisation.copper.vias.begin(), realisation.copper.vias.end());
      hand_off_joined = joined_by(copper);
    }
    HandOffSummary summary;
    summary.nets_handed_over = combined.hand_off_nets.size();
    summary.wanted = combined.topological->search.ConnectionsWanted();
    summary.found = combined.topological->search.ConnectionsMade();
    summary.realised = realisation.realised;
    summary.refused = realisation.refused;
    summary.connections_before = grid_joined;
    summary.connections_after = hand_off_joined;
    summary.kept = combined.hand_off_kept;
    if (!combined.hand_off_kept) summary.note = "Joined no more than the grid router; not kept.";
    summary.refusal_kinds = RefusalKinds(realisation);
    folded.hand_off = std::move(summary);
  } else if (options.hand_over_residue) {
    HandOffSummary summary;
    summary.connections_before = grid_joined;
    summary.connections_after = grid_joined;
    summary.note = combined.notes.empty() ? "Nothing to hand over." : combined.notes.front();
    folded.hand_off = std::move(summary);
  }

  AddedCopperResult added = AddedCopper(final_board, working, stackup);
  const uint64_t final_joined = open_before - std::min(open_before, OpenInScope(final_board, selected.scope));
  uint64_t joined_after = hand_off_joined;
  if (added.issues.empty()) {
    copper = std::move(added.copper);
    joined_after = final_joined;
  } else if (hand_off_joined < final_joined) {
    // The final board cannot be written as additions, but it joins more:
    // keep it whole beside its added copper.
    folded.replacement = final_board;
    copper = std::move(added.copper);
    joined_after = final_joined;
  }

  folded.room_notes = combined.room_notes;

  if (later_stages_ran) {
    LaterStagesSummary later;
    later.connections_before = hand_off_joined;
    later.connections_after = joined_after;
    later.shoved = combined.shoves_placed;
    later.rip_up_kept = combined.rip_up_kept;
    later.notes = combined.notes;
    for (const auto& [stage, seconds] : combined.stage_timings) {
      later.notes.push_back(stage + " took " + Seconds(seconds) + " s");
    }
    if (combined.negotiated) {
      later.negotiation_rounds = combined.negotiated->round_list;
      later.negotiated_members = combined.negotiated->members;
      later.kept_member = combined.negotiated->kept_member;
    }
    folded.later_stages = std::move(later);
  }

  folded.grid_metrics = selected.branch_metrics;

  if (open_before > 0) {
    selected.branch_metrics.routed_connections = joined_after;
    selected.branch_metrics.unrouted_connections = open_before - joined_after;
    std::set<int32_t> open_nets;
    for (const Airwire& wire : open_with(copper).airwires) {
      if (selected.scope.Contains(wire.net)) open_nets.insert(wire.net);
    }
    const uint64_t total = selected.routed_nets + selected.unrouted_nets;
    selected.unrouted_nets = std::min<uint64_t>(open_nets.size(), total);
    selected.routed_nets = total - selected.unrouted_nets;
  }

  selected.preview = std::move(copper);

  if (selected.status == routing::RouteRunStatus::cancelled || routing::CancelRequested(settings.routing_control)) {
    selected.status = routing::RouteRunStatus::cancelled;
    return;
  }

  routing::RoutingConfig config = folded.config;
  config.angle_policy = routing::AnglePolicy::any_angle;
  routing::RoutingScope scope = selected.scope;
  for (const Net& net : working.nets) {
    if (std::find(config.poured_nets.begin(), config.poured_nets.end(), net.name) != config.poured_nets.end()) {
      scope.nets.push_back(net.code);
    }
  }
  std::sort(scope.nets.begin(), scope.nets.end());
  scope.nets.erase(std::unique(scope.nets.begin(), scope.nets.end()), scope.nets.end());
  const std::vector<routing::RoutingIssue> previous = std::move(selected.validation.issues);
  selected.validation = routing::ValidateRoutePreview(working, scope, config, selected.preview);
  const bool all_joined = selected.branch_metrics.unrouted_connections == 0;
  std::erase_if(selected.issues, [&](const routing::RoutingIssue& issue) {
    const bool was_validation = std::any_of(previous.begin(), previous.end(), [&](const routing::RoutingIssue& p) {
      return p.code == issue.code && p.message == issue.message;
    });
    if (was_validation) return true;
    return all_joined && (issue.code == "ROUTING_NO_PATH" || issue.code == "ROUTING_TERMINAL_ACCESS_BLOCKED" ||
                          issue.code == "ROUTING_EXPANSION_BUDGET_EXHAUSTED" ||
                          issue.code == "ROUTING_TALLY_DISAGREES_WITH_BOARD");
  });

  const routing::RouteQuality quality = routing::MeasureRouteQuality(selected.preview);
  selected.branch_metrics.route_length_nm = quality.length_upper_nm;
  selected.branch_metrics.via_count = selected.preview.vias.size();

  if (all_joined && selected.validation.Valid() && selected.issues.empty()) {
    selected.status = routing::RouteRunStatus::complete;
  } else {
    selected.status = selected.routed_nets == 0 ? routing::RouteRunStatus::failed : routing::RouteRunStatus::partial;
  }
}

}  // namespace router::app
