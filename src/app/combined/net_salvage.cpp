#include "app/combined/net_salvage.h"

#include <map>
#include <memory>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"
#include "app/specctra/session_finishing.h"
#include "routing/pours/zone_fill_estimate.h"

namespace router::app {

namespace {

// Below this the output grid is every nanometre: nothing can move.
constexpr int64_t kSmallestGrid = 2;
constexpr int64_t kGuardCell = 50000;

std::map<int32_t, routing::RoutePreview> ByNet(const routing::RoutePreview& proposal) {
  std::map<int32_t, routing::RoutePreview> nets;
  for (const routing::RouteSegment& segment : proposal.segments) nets[segment.net].segments.push_back(segment);
  for (const routing::RouteArc& arc : proposal.arcs) nets[arc.net].arcs.push_back(arc);
  for (const routing::RouteVia& via : proposal.vias) nets[via.net].vias.push_back(via);
  return nets;
}

template <typename Item>
void Append(std::vector<Item>& to, const std::vector<Item>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

bool SessionCanHold(const Board& board, const routing::RoutingConfig& config) {
  if (config.output_resolution < kSmallestGrid) return true;
  const combined_detail::CopperAsProposal proposal = combined_detail::CopperOf(board, config);
  return SnapForSession(proposal.bare, proposal.scope, config, proposal.copper).held;
}

NetSalvage SalvageByNet(const Board& board, const routing::RoutePreview& proposal,
                        const routing::RoutingConfig& config) {
  const std::map<int32_t, routing::RoutePreview> nets = ByNet(proposal);
  NetSalvage result;
  result.offered = nets.size();
  result.board = board;
  result.board.RebuildDerivedData();
  uint64_t open = result.board.airwires.size();
  const uint64_t budget = HardFindingIssues(result.board, config, routing::ValidationFocus{}).size();
  std::unique_ptr<routing::PourIslandGuard> guard;
  if (config.pour_islands_mode != routing::PourIslandsMode::off && !config.poured_nets.empty()) {
    guard = std::make_unique<routing::PourIslandGuard>(result.board, config, config.poured_nets,
                                                       routing::ZoneFillParameters{kGuardCell});
  }
  for (const auto& [net, copper] : nets) {
    Board trial = result.board;
    ApplyRouteToBoard(trial, copper, config.stackup);
    trial.RebuildDerivedData();
    const uint64_t after = trial.airwires.size();
    if (after >= open) continue;
    if (HardFindingIssues(trial, config, routing::ValidationFocus{}).size() > budget) continue;
    if (!SessionCanHold(trial, config)) continue;
    if (guard) {
      const routing::PourIslandVerdict verdict = guard->Judge(copper);
      if (verdict.missing_after > verdict.missing_before) {
        if (config.pour_islands_mode == routing::PourIslandsMode::refuse) continue;
        // Cost: keep the net only when the connections it joins outweigh,
        // strictly, the pour connections it parts at weight/1000 each.
        const int64_t joined = static_cast<int64_t>(open - after);
        const int64_t parted = static_cast<int64_t>(verdict.missing_after - verdict.missing_before);
        if (joined * 1000 <= parted * config.pour_islands_weight_permille) continue;
      }
      guard->Commit(copper);
    }
    result.board = std::move(trial);
    result.joined += open - after;
    Append(result.preview.segments, copper.segments);
    Append(result.preview.arcs, copper.arcs);
    Append(result.preview.vias, copper.vias);
    ++result.kept;
    open = after;
  }
  return result;
}

}  // namespace router::app
