#include "routing/shortening/route_cleanup.h"

#include <tuple>
#include <utility>

#include "core/derived_data.h"
#include "core/tickwarden.h"
#include "routing/graph/route_copper.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace cleanup_detail {

std::optional<RoutingIssue> FirstIntroducedFinding(const RouteValidationReport& before,
                                                   const RouteValidationReport& after) {
  std::map<std::pair<std::string, std::string>, uint64_t> counts;
  for (const RoutingIssue& issue : before.issues) ++counts[{issue.code, issue.message}];
  for (const RoutingIssue& issue : after.issues) {
    uint64_t& count = counts[{issue.code, issue.message}];
    if (count == 0) return issue;
    --count;
  }
  return std::nullopt;
}

bool IntroducesFindings(const RouteValidationReport& before, const RouteValidationReport& after) {
  return FirstIntroducedFinding(before, after).has_value();
}

RoutePreview NetCopper(const RoutePreview& route, int32_t net) {
  RoutePreview copper;
  for (const RouteSegment& segment : route.segments) {
    if (segment.net == net) copper.segments.push_back(segment);
  }
  for (const RouteArc& arc : route.arcs) {
    if (arc.net == net) copper.arcs.push_back(arc);
  }
  for (const RouteVia& via : route.vias) {
    if (via.net == net) copper.vias.push_back(via);
  }
  return copper;
}

Board BoardWithRoutedCopper(const Board& board, const RoutingConfig& config, const RoutePreview& route) {
  TICKWARDEN_SCOPE("BoardWithRoutedCopper");
  return WithCopper(board, route, config.stackup);
}

void PublishShorteningCandidate(const RoutingControl* control, const RoutingConfig& config, int32_t net,
                                std::span<const RouteSegment> segments, uint64_t candidate) {
  if (!control) return;
  SearchPreview preview;
  preview.kind = "shortening";
  preview.label = "Shortening candidate on net " + std::to_string(net);
  preview.net_id = net;
  preview.ordinal = candidate;
  preview.expanded = 0;
  preview.active = true;
  preview.counter_label = "Candidate " + std::to_string(candidate);
  preview.candidate.assign(segments.begin(), segments.end());
  preview.layers = config.stackup.Names();
  control->PublishSearch(std::move(preview));
}

CandidateRejection::CandidateRejection(const RouteValidationReport& baseline_report, const Board& board,
                                       const RoutingScope& scope, const RoutingConfig& config,
                                       const RoutePreview& baseline)
    : baseline_report_(baseline_report), board_(board), scope_(scope), config_(config), baseline_(baseline) {}

std::optional<std::string> CandidateRejection::operator()(const RoutePreview& candidate) {
  const RouteValidationReport report = ValidateRoutePreview(board_, scope_, config_, candidate);
  if (const auto finding = FirstIntroducedFinding(baseline_report_, report)) {
    return finding->code + ": " + finding->message;
  }
  if (!baseline_board_) baseline_board_ = BoardWithRoutedCopper(board_, config_, baseline_);
  {
    const Board candidate_board = BoardWithRoutedCopper(board_, config_, candidate);
    const std::vector<int32_t> lost = NetsThatLostAJoin(*baseline_board_, candidate_board);
    if (!lost.empty()) return "JOIN_LOST: net " + std::to_string(lost.front());
  }
  if (config_.poured_nets.empty() || config_.pour_islands_mode == PourIslandsMode::off) return std::nullopt;
  const ZoneFillParameters parameters{50000};
  if (!baseline_missing_) {
    baseline_missing_ =
        EstimatePouredConnectivity(*baseline_board_, config_, config_.poured_nets, parameters).missing;
  }
  const uint64_t missing =
      EstimatePouredConnectivity(BoardWithRoutedCopper(board_, config_, candidate), config_, config_.poured_nets,
                                 parameters)
          .missing;
  if (missing > *baseline_missing_) {
    return "POUR_PARTED: " + std::to_string(missing - *baseline_missing_) + " poured connection(s)";
  }
  return std::nullopt;
}

NetJoinCheck::NetJoinCheck(const Board& board, const RoutingConfig& config) : board_(board), config_(config) {}

bool NetJoinCheck::Kept(int32_t net, const RoutePreview& before, const RoutePreview& after) {
  auto net_board = net_boards_.find(net);
  if (net_board == net_boards_.end()) {
    Board only = board_;
    std::erase_if(only.tracks, [&](const Track& track) { return track.net != net; });
    std::erase_if(only.arcs, [&](const TrackArc& arc) { return arc.net != net; });
    std::erase_if(only.vias, [&](const Via& via) { return via.net != net; });
    std::erase_if(only.zones, [&](const Zone& zone) { return zone.net != net; });
    net_board = net_boards_.emplace(net, std::move(only)).first;
  }
  auto before_board = before_boards_.find(net);
  if (before_board == before_boards_.end()) {
    before_board =
        before_boards_.emplace(net, BoardWithRoutedCopper(net_board->second, config_, NetCopper(before, net))).first;
  }
  const Board after_board = BoardWithRoutedCopper(net_board->second, config_, NetCopper(after, net));
  return NetsThatLostAJoin(before_board->second, after_board).empty();
}

}  // namespace cleanup_detail
}  // namespace router::routing
