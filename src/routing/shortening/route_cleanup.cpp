#include "routing/shortening/route_cleanup.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/derived_data.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "routing/graph/route_copper.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

int64_t SaturatingAdd(int64_t total, uint64_t amount) {
  const uint64_t room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - total);
  return amount > room ? std::numeric_limits<int64_t>::max() : total + static_cast<int64_t>(amount);
}

// Segment lengths plus each arc's lower length bound, saturating.
int64_t RouteLength(const RoutePreview& route) {
  int64_t total = 0;
  for (const RouteSegment& s : route.segments) {
    total = SaturatingAdd(total, static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(s.start, s.end))));
  }
  for (const RouteArc& a : route.arcs) total = SaturatingAdd(total, geometry::ArcLengthBoundsNm(a.start, a.mid, a.end).first);
  return total;
}

// Maximal stretches of consecutive segments that chain end to start with one
// layer, width and net.
std::vector<std::vector<RouteSegment>> Runs(const std::vector<RouteSegment>& segments) {
  std::vector<std::vector<RouteSegment>> runs;
  for (size_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& s = segments[i];
    const bool continues = i > 0 && s.start == segments[i - 1].end && s.layer == segments[i - 1].layer &&
                           s.width == segments[i - 1].width && s.net == segments[i - 1].net;
    if (!continues) runs.emplace_back();
    runs.back().push_back(s);
  }
  return runs;
}

int64_t ElapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

namespace cleanup_detail {

std::vector<Point> ProtectedSmdEscapePoints(const Board& board, const RoutingConfig& config) {
  std::vector<Point> points;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point centre = board.PadBoardPosition(footprint, pad);
      const auto corners = board.PadBoardCorners(footprint, pad);
      for (const bool reversed : {false, true}) {
        if (reversed && !config.smd_neck_either_end) break;
        if (const auto point = SmdPadEscapePoint(footprint, pad, centre, corners, config.trace_width / 2, reversed,
                                                 config.output_resolution)) {
          points.push_back(*point);
        }
      }
    }
  }
  std::sort(points.begin(), points.end(), [](Point a, Point b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

void CleanupRun(const RoutingGeometry& geometry, const RoutingConfig& config, const std::vector<RouteSegment>& run,
                std::span<const Point> protected_points, std::span<const RouteVia> vias, RoutePreview& out,
                RouteCleanupMetrics& metrics) {
  const RouteSegment& first = run.front();
  std::vector<Point> p;
  p.push_back(first.start);
  for (const RouteSegment& segment : run) p.push_back(segment.end);
  const size_t n = run.size();
  const auto is_protected = [&](Point point) {
    return std::find(protected_points.begin(), protected_points.end(), point) != protected_points.end();
  };
  size_t a = 0;
  size_t i = 1;
  while (i < n + 1) {
    size_t chosen = i;
    for (size_t j = n; j >= i; --j) {
      ++metrics.shortcuts_evaluated;
      bool refused = false;
      for (size_t k = i; k < j && !refused; ++k) refused = is_protected(p[k]);
      for (const RouteVia& via : vias) {
        if (refused) break;
        if (via.net != first.net) continue;
        refused = !ViaSegmentContactIsCentred(via.position, via.diameter / 2, p[a], p[j], first.width / 2);
      }
      refused = refused || !IsSupportedRouteSegment(p[a], p[j], config.angle_policy) ||
                !IsRoutingSegmentLegal(geometry, p[a], p[j], first.layer, first.net,
                                       first.width / 2 + config.clearance, config.angle_policy);
      if (!refused) {
        chosen = j;
        if (j > i) ++metrics.shortcuts_accepted;
        break;
      }
      if (j == i) break;
    }
    out.segments.push_back(RouteSegment{p[a], p[chosen], first.layer, first.width, first.net});
    a = chosen;
    i = a + 1;
  }
}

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
namespace {

RouteCleanupResult CleanupRoutePreview45Impl(const Board& board, const RoutingScope& scope,
                                             const RoutingConfig& config, const RoutePreview& route) {
  const auto started = std::chrono::steady_clock::now();
  RouteCleanupResult result;
  RouteCleanupMetrics& metrics = result.metrics;
  metrics.input_segments = route.segments.size();
  metrics.input_length_nm = RouteLength(route);
  result.preview.vias = route.vias;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const auto keep_input = [&]() {
    result.preview = route;
    result.validation = ValidateRoutePreview(board, scope, config, route);
    metrics.output_segments = metrics.input_segments;
    metrics.output_length_nm = metrics.input_length_nm;
  };
  if (!geometry.Valid()) {
    keep_input();
    result.rejection_issues = geometry.issues;
    metrics.runtime = ElapsedSince(started);
    return result;
  }
  const std::vector<Point> protected_points = cleanup_detail::ProtectedSmdEscapePoints(board, config);
  for (const std::vector<RouteSegment>& run : Runs(route.segments)) {
    cleanup_detail::CleanupRun(geometry, config, run, protected_points, route.vias, result.preview, metrics);
  }
  metrics.output_segments = result.preview.segments.size();
  metrics.output_length_nm = RouteLength(result.preview);
  result.validation = ValidateRoutePreview(board, scope, config, result.preview);
  const bool better = metrics.output_length_nm < metrics.input_length_nm ||
                      (metrics.output_length_nm == metrics.input_length_nm &&
                       metrics.output_segments < metrics.input_segments);
  if (better && result.validation.issues.empty()) {
    result.improved = true;
  } else {
    result.rejection_issues = result.validation.issues;
    keep_input();
    metrics.shortcuts_accepted = 0;
  }
  metrics.runtime = ElapsedSince(started);
  return result;
}

}  // namespace

RouteCleanupResult CleanupRoutePreview45(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                         const RoutePreview& route) {
  return CleanupRoutePreview45Impl(board, scope, config, route);
}

FinalSmoothingResult SmoothFinishedRoute45(const Board&, const RoutingScope&, const RoutingConfig&, const RoutePreview&,
                                           RoutingControl*, unsigned long long, unsigned long long, unsigned long long,
                                           unsigned long long, const PadEntryRepairLimits&) {
  throw std::logic_error("final smoothing is not built yet");
}

}  // namespace router::routing
