// The entry points of route validation: the focus, the working state of one
// call and the fixed order in which the checks run.

#include <algorithm>

#include <fmt/format.h>

#include "core/tickwarden.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing {

namespace validator_detail {

ValidationCall::ValidationCall(const Board& board_in, const RoutingScope& scope_in, const RoutingConfig& config_in,
                               const RoutePreview& preview_in, const ValidationFocus& focus_in,
                               const RoutingGeometry& geometry_in)
    : board(board_in),
      scope(scope_in),
      config(config_in),
      stackup(config_in.stackup),
      preview(preview_in),
      geometry(geometry_in),
      focus(focus_in),
      working_scope(scope_in) {
  // Every lookup in the focus is a binary search; a caller's unsorted list
  // must not make nets silently fall out of it.
  std::sort(focus.nets.begin(), focus.nets.end());
  focus.nets.erase(std::unique(focus.nets.begin(), focus.nets.end()), focus.nets.end());
  if (Focused()) {
    std::erase_if(working_scope.nets, [this](int32_t net) { return !focus.Includes(net); });
    focus_copper = CopperOfNets(preview, focus.nets);
  }
}

void ValidationCall::Add(std::string code, std::string message) {
  report.issues.push_back({std::move(code), std::move(message)});
}

const NetRule* NetRuleOf(const RoutingConfig& config, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size()) {
    return &config.net_rules[static_cast<size_t>(net)];
  }
  return nullptr;
}

std::string PointText(Point p) { return fmt::format("({},{})", p.x, p.y); }

}  // namespace validator_detail

using namespace validator_detail;

bool ValidationFocus::Includes(int32_t net) const {
  const auto it = std::lower_bound(nets.begin(), nets.end(), net);
  return it != nets.end() && *it == net;
}

int64_t SurfacePadTolerance(const RoutingConfig& config) {
  return config.output_resolution > 5 ? config.output_resolution >> 1 : 2;
}

BoardNetLists ListBoardNets(const Board& board) {
  BoardNetLists lists;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const std::vector<Pad>& pads = board.footprints[f].pads;
    for (uint64_t p = 0; p < pads.size(); ++p) lists.pads[pads[p].net].emplace_back(f, p);
  }
  for (uint64_t i = 0; i < board.arcs.size(); ++i) lists.arcs[board.arcs[i].net].push_back(i);
  for (uint64_t i = 0; i < board.zones.size(); ++i) lists.zones[board.zones[i].net].push_back(i);
  ListAppendedCopper(lists, board, 0, 0);
  return lists;
}

void ListAppendedCopper(BoardNetLists& lists, const Board& board, uint64_t first_track, uint64_t first_via) {
  for (uint64_t i = first_track; i < board.tracks.size(); ++i) lists.tracks[board.tracks[i].net].push_back(i);
  for (uint64_t i = first_via; i < board.vias.size(); ++i) lists.vias[board.vias[i].net].push_back(i);
}

RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview) {
  return ValidateRoutePreview(board, scope, config, preview, ValidationFocus{});
}

RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus) {
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  return ValidateRoutePreview(board, scope, config, preview, focus, geometry, true);
}

RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus, const RoutingGeometry& geometry,
                                           bool check_connectivity) {
  return ValidateRoutePreview(board, scope, config, preview, focus, geometry, check_connectivity,
                              ValidationKnowledge{});
}

RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus, const RoutingGeometry& geometry,
                                           bool check_connectivity, const ValidationKnowledge& known) {
  TICKWARDEN_SCOPE("ValidateRoutePreview");
  ValidationCall call(board, scope, config, preview, focus, geometry);
  call.pad_screen = known.pads;
  call.nets = known.nets;

  if (known.capabilities != nullptr) {
    call.report.issues = known.capabilities->issues;
  } else {
    for (RoutingIssue& issue : EvaluateRoutingCapabilities(board, config).issues) {
      call.report.issues.push_back(std::move(issue));
    }
  }
  if (!scope.Valid()) call.Add("ROUTING_SCOPE_UNRESOLVED", "");
  call.report.issues.insert(call.report.issues.end(), geometry.issues.begin(), geometry.issues.end());

  CheckProposedSegments(call);
  CheckRetracedSegments(call);
  CheckProposedArcs(call);
  CheckProposedVias(call);
  CheckProposedClearances(call);
  CheckAreaRules(call);

  const int64_t tolerance = SurfacePadTolerance(config);
  const SmdExitRule rule{config.smd_neck_either_end, config.smd_neck_side_exit_pads, tolerance};
  ValidateSurfacePadCoupling(board, call.stackup, call.working_scope, call.ConnectionPreview(), call.report, rule,
                             config.package_pin_join, tolerance, geometry, call.nets);

  if (check_connectivity) {
    for (int32_t net : call.working_scope.nets) {
      ValidateNetConnectivity(call.stackup, board, call.ConnectionPreview(), net, call.report, call.nets);
    }
  }

  CheckProposedViasAgainstBoardCopper(call);
  CheckBoardViasAgainstProposedCopper(call);
  return std::move(call.report);
}

std::vector<RoutingIssue> ValidateRoutePadCoupling(const Board& board, const RoutingScope& scope,
                                                   const RoutingConfig& config, const RoutePreview& preview,
                                                   const RoutingGeometry& geometry) {
  TICKWARDEN_SCOPE("ValidateRoutePadCoupling");
  RouteValidationReport report;
  const int64_t tolerance = SurfacePadTolerance(config);
  const SmdExitRule rule{config.smd_neck_either_end, config.smd_neck_side_exit_pads, tolerance};
  const RoutePreview cut = CopperOfNets(preview, scope.nets);
  ValidateSurfacePadCoupling(board, config.stackup, scope, cut, report, rule, config.package_pin_join, tolerance,
                             geometry);
  return std::move(report.issues);
}

}  // namespace router::routing
