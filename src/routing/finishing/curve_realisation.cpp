#include "routing/finishing/curve_realisation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/derived_data.h"
#include "geometry/predicates.h"
#include "routing/finishing/curve_realisation_internal.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"

namespace router::routing {
namespace curve_detail {
namespace {

// (net, layer, x, y): the order corners come out in.
using SegmentKey = std::tuple<int32_t, RoutingLayer, int64_t, int64_t>;

SegmentKey KeyOf(int32_t net, RoutingLayer layer, Point p) { return {net, layer, p.x, p.y}; }

}  // namespace

std::vector<Corner> FindCorners(const RoutePreview& preview) {
  std::map<SegmentKey, std::vector<uint64_t>> ends;
  for (uint64_t i = 0; i < preview.segments.size(); ++i) {
    const RouteSegment& s = preview.segments[i];
    if (s.start == s.end) continue;
    ends[KeyOf(s.net, s.layer, s.start)].push_back(i);
    ends[KeyOf(s.net, s.layer, s.end)].push_back(i);
  }
  std::set<SegmentKey> arc_ends;
  for (const RouteArc& arc : preview.arcs) {
    arc_ends.insert(KeyOf(arc.net, arc.layer, arc.start));
    arc_ends.insert(KeyOf(arc.net, arc.layer, arc.end));
  }
  std::set<std::tuple<int32_t, int64_t, int64_t>> vias;
  for (const RouteVia& via : preview.vias) vias.insert({via.net, via.position.x, via.position.y});

  std::vector<Corner> corners;
  for (const auto& [key, indices] : ends) {
    if (indices.size() != 2) continue;
    if (arc_ends.count(key) != 0) continue;
    const auto& [net, layer, x, y] = key;
    if (vias.count({net, x, y}) != 0) continue;
    const Point point{x, y};
    const RouteSegment& m = preview.segments[indices[0]];
    const RouteSegment& n = preview.segments[indices[1]];
    corners.push_back(Corner{indices[0], indices[1], point, m.start == point ? m.end : m.start,
                             n.start == point ? n.end : n.start});
  }
  return corners;
}

std::vector<std::string> SortedCodes(const std::vector<RoutingIssue>& issues) {
  std::vector<std::string> codes;
  codes.reserve(issues.size());
  for (const RoutingIssue& issue : issues) codes.push_back(issue.code);
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string FirstNewCode(const std::vector<std::string>& before, const std::vector<std::string>& candidate) {
  // Both sorted: walk them together, each candidate code taking one equal
  // code of the copper before.
  size_t j = 0;
  for (const std::string& code : candidate) {
    while (j < before.size() && before[j] < code) ++j;
    if (j < before.size() && before[j] == code) {
      ++j;
      continue;
    }
    return code;
  }
  return std::string();
}

Board BoardWithCopper(const Board& board, const RoutingStackup& stackup, const RoutePreview& copper) {
  Board copy = board;
  for (const RouteSegment& s : copper.segments) {
    copy.tracks.push_back(Track{s.start, s.end, s.width, std::string(LayerName(stackup, s.layer)), s.net, ""});
  }
  for (const RouteArc& a : copper.arcs) {
    copy.arcs.push_back(TrackArc{a.start, a.mid, a.end, a.width, std::string(LayerName(stackup, a.layer)), a.net, ""});
  }
  for (const RouteVia& v : copper.vias) copy.vias.push_back(Via{v.position, v.diameter, v.drill, {}, v.net, ""});
  copy.RebuildDerivedData();
  return copy;
}

std::vector<int32_t> NetsLosingJoins(const Board& board, const RoutingStackup& stackup, const RoutePreview& before,
                                     const RoutePreview& after) {
  std::vector<int32_t> lost =
      NetsThatLostAJoin(BoardWithCopper(board, stackup, before), BoardWithCopper(board, stackup, after));
  std::sort(lost.begin(), lost.end());
  lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
  return lost;
}

}  // namespace curve_detail

std::string_view CurveStrategyName(CurveStrategy strategy) {
  return strategy == CurveStrategy::tangent ? "tangent" : "fillet";
}

std::string_view CurveModeName(CurveMode mode) {
  switch (mode) {
    case CurveMode::off:
      return "off";
    case CurveMode::prefer_curves:
      return "prefer_curves";
    case CurveMode::require_curves:
      return "require_curves";
  }
  return "unknown";
}

bool CurveRealisationResult::Changed() const {
  return corners_curved != 0 || (tangent.has_value() && tangent->runs_realised != 0);
}

uint64_t SharpInteriorJoins(const RoutePreview& preview) {
  // pi - 0.004: a turn of more than 0.004 rad is sharp.
  constexpr double kStraightestSharp = 3.137592653589793;
  uint64_t count = 0;
  for (const curve_detail::Corner& corner : curve_detail::FindCorners(preview)) {
    const double ax = static_cast<double>(corner.first_far.x) - static_cast<double>(corner.point.x);
    const double ay = static_cast<double>(corner.first_far.y) - static_cast<double>(corner.point.y);
    const double bx = static_cast<double>(corner.second_far.x) - static_cast<double>(corner.point.x);
    const double by = static_cast<double>(corner.second_far.y) - static_cast<double>(corner.point.y);
    const double la = std::hypot(ax, ay);
    const double lb = std::hypot(bx, by);
    if (la == 0.0 || lb == 0.0) continue;
    const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    if (std::acos(cosine) < kStraightestSharp) ++count;
  }
  return count;
}

int64_t JoinTangentErrorPpm(Point a, Point b) {
  const double ax = static_cast<double>(a.x), ay = static_cast<double>(a.y);
  const double bx = static_cast<double>(b.x), by = static_cast<double>(b.y);
  const double la = std::hypot(ax, ay);
  const double lb = std::hypot(bx, by);
  if (la == 0.0 || lb == 0.0) return 1000000;
  const double sine = std::fabs(ax * by - ay * bx) / (la * lb);
  return static_cast<int64_t>(std::ceil(sine * 1000000.0));
}

bool JoinWithinTangentError(Point a, Point b, int64_t limit) {
  return geometry::SineWithinPartsPerMillion(a, b, limit);
}

CurveRealisationResult RealiseCurves(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                     const RoutePreview& preview, const CurvePolicy& policy,
                                     const RoutingTraceContext& trace, RoutingControl* control) {
  if (policy.strategy == CurveStrategy::tangent && policy.mode != CurveMode::off) {
    // The stage's own fixed tangent settings; it does not read style.tangent.
    TangentRealisationOptions options;
    options.margin_nm = 2000;
    options.margin_multipliers = {1, 4, 16};
    options.iteration_budget = 256;
    options.maximum_runs = 4096;
    CurveRealisationResult tangent = RealiseTangentRoute(board, scope, config, preview, policy, options, trace);
    CurveRealisationResult result = FilletRoute(board, scope, config, tangent.preview, policy, trace, control);
    result.sharp_joins_before = tangent.sharp_joins_before;
    result.tangent = std::move(tangent.tangent);
    return result;
  }
  return FilletRoute(board, scope, config, preview, policy, trace, control);
}

}  // namespace router::routing
