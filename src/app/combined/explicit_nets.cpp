#include "app/combined/explicit_nets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"
#include "app/combined/rip_up_cuts.h"
#include "routing/trees/net_tree_router.h"

namespace router::app {

void ReorganizeExplicitNets(CombinedRoutingResult& result, const CombinedRoutingOptions& options) {
  if (!options.rip_up || options.rip_up_victim_nets.empty()) return;
  result.board.RebuildDerivedData();
  if (!result.board.airwires.empty()) return;  // only a complete board is reorganised

  std::vector<int32_t> nets = options.rip_up_victim_nets;
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());

  Board trial = result.board;
  for (const int32_t net : nets) RemoveNetCopper(trial, net);
  trial.RebuildDerivedData();

  const routing::RoutingConfig& config = result.grid.config;
  routing::RoutingConfig relay = config;
  relay.commit_with_violations = true;
  relay.angle_policy = routing::AnglePolicy::any_angle;
  routing::TreeRoutingPolicy policy;
  policy.net_order = routing::TreeNetOrder::BoundingBoxRules;
  policy.priority_nets = nets;
  policy.nets = nets;
  policy.tidy = true;
  const routing::RoutingTraceContext trace =
      options.board.trace != nullptr ? *options.board.trace : routing::RoutingTraceContext();
  const routing::MazeTreeRouteResult laid =
      routing::RouteAllNetTrees(trial, relay, policy, trace, options.board.control);
  ApplyRouteToBoard(trial, laid.preview, relay.stackup);
  trial.RebuildDerivedData();

  const routing::ValidationFocus whole_board;
  const size_t before = HardFindingIssues(result.board, config, whole_board).size();
  const size_t after = HardFindingIssues(trial, config, whole_board).size();
  if (trial.airwires.empty() && after < before) {
    result.board = std::move(trial);
    result.notes.push_back("explicit net reorganization kept " + std::to_string(nets.size()) +
                           " net(s): hard findings " + std::to_string(before) + " -> " + std::to_string(after));
    return;
  }
  result.notes.push_back("explicit net reorganization refused: open connections " +
                         std::to_string(trial.airwires.size()) + ", hard findings " + std::to_string(before) +
                         " -> " + std::to_string(after));
}

}  // namespace router::app
