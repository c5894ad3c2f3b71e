#include "routing/trees/tree_order_optimizer.h"

#include <chrono>
#include <iterator>
#include <utility>

#include "routing/trees/net_tree_internal.h"

namespace router::routing {
namespace trees {

bool BetterOrderCandidate(const MazeTreeRouteResult& candidate, const MazeTreeRouteResult& selected) {
  const bool complete = candidate.Complete();
  if (complete != selected.Complete()) return complete;
  const RouteMetrics& n = candidate.branch_metrics;
  const RouteMetrics& s = selected.branch_metrics;
  // The first two keys count what was laid (more is better), the rest what
  // it cost (less is better); the first key that differs decides.
  const std::pair<uint64_t, uint64_t> keys[] = {
      {candidate.routed_nets, selected.routed_nets},
      {n.routed_connections, s.routed_connections},
      {candidate.validation.issues.size(), selected.validation.issues.size()},
      {n.via_count, s.via_count},
      {n.route_length_nm, s.route_length_nm},
      {candidate.preview.segments.size(), selected.preview.segments.size()},
      {n.expansions, s.expansions},
  };
  for (size_t k = 0; k < std::size(keys); ++k) {
    if (keys[k].first != keys[k].second) return k < 2 ? keys[k].first > keys[k].second : keys[k].first < keys[k].second;
  }
  return false;
}

}  // namespace trees

OptimizedTreeRouteResult OptimizeTreeNetOrder(const Board& board, const RoutingConfig& config) {
  const auto start = std::chrono::steady_clock::now();
  OptimizedTreeRouteResult out;
  // Bounding-box rules, shortest first and the seeded shuffle are left to the
  // comparison's net-order attempts.
  for (const TreeNetOrder order : {TreeNetOrder::AscendingId, TreeNetOrder::DescendingId,
                                   TreeNetOrder::MostTerminalsFirst, TreeNetOrder::FewestTerminalsFirst}) {
    TreeRoutingPolicy policy;
    policy.net_order = order;
    policy.cleanup_45 = false;
    policy.prim_dijkstra_gamma = 0;
    policy.tidy = true;
    policy.publish_copper = true;
    out.candidates.push_back(
        TreeOrderCandidate{order, RouteAllNetTrees(board, config, policy, RoutingTraceContext(), nullptr)});
    const uint64_t last = out.candidates.size() - 1;
    if (last > 0 && trees::BetterOrderCandidate(out.candidates[last].result, out.candidates[out.selected].result)) {
      out.selected = last;
    }
  }
  out.runtime =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace router::routing
