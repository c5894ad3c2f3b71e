#include "routing/finishing/finishing_metrics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/arc.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kNanometresPerMm = 1000000.0;

struct Direction {
  double x = 0.0;
  double y = 0.0;
};

struct Piece {
  Direction start_direction;
  Direction end_direction;
  double curvature = 0.0;  // 1/mm, positive counter-clockwise
};

struct End {
  uint64_t piece = 0;
  bool at_start = false;
};

double Diff(int64_t a, int64_t b) { return static_cast<double>(static_cast<__int128>(a) - b); }

}  // namespace

FinishingMetrics MeasureFinishing(const Board& board, const FinishingMetricsThresholds& thresholds) {
  FinishingMetrics m;
  m.tracks = board.tracks.size();
  m.arcs = board.arcs.size();
  m.vias = board.vias.size();
  std::vector<Piece> pieces;
  std::map<std::tuple<int32_t, std::string, int64_t, int64_t>, std::vector<End>> ends;
  auto register_ends = [&](int32_t net, const std::string& layer, Point start, Point end) {
    const uint64_t index = pieces.size() - 1;
    ends[{net, layer, start.x, start.y}].push_back(End{index, true});
    ends[{net, layer, end.x, end.y}].push_back(End{index, false});
  };

  for (const Track& track : board.tracks) {
    const double dx = Diff(track.end.x, track.start.x), dy = Diff(track.end.y, track.start.y);
    if (dx == 0.0 || dy == 0.0 || dx == dy || dx == -dy) ++m.octilinear_tracks;
    const double length = std::hypot(dx, dy);
    m.length_mm += length / kNanometresPerMm;
    if (length == 0.0) continue;
    pieces.push_back(Piece{{dx, dy}, {dx, dy}, 0.0});
    register_ends(track.net, track.layer, track.start, track.end);
  }
  for (const TrackArc& arc : board.arcs) {
    const double px = Diff(arc.mid.x, arc.start.x), py = Diff(arc.mid.y, arc.start.y);
    const double qx = Diff(arc.end.x, arc.start.x), qy = Diff(arc.end.y, arc.start.y);
    const double d = 2.0 * (px * qy - py * qx);
    if (d == 0.0) continue;
    const double p2 = px * px + py * py, q2 = qx * qx + qy * qy;
    const double cx = (qy * p2 - py * q2) / d, cy = (px * q2 - qx * p2) / d;
    const double r = std::hypot(cx, cy);
    if (!(r > 0.0) || !std::isfinite(r)) continue;
    // Centre relative to the start: S - centre = -c, E - centre = q - c.
    const double start_angle = std::atan2(-cy, -cx);
    const double end_angle = std::atan2(qy - cy, qx - cx);
    const double turn = px * (Diff(arc.end.y, arc.mid.y)) - py * (Diff(arc.end.x, arc.mid.x));
    double sweep = 0.0;
    double sign = 1.0;
    if (turn > 0.0) {
      sweep = end_angle - start_angle;
    } else {
      sweep = start_angle - end_angle;
      sign = -1.0;
    }
    while (sweep <= 0.0) sweep += kTwoPi;
    const double length = sweep * r / kNanometresPerMm;
    m.length_mm += length;
    m.arc_length_mm += length;
    const double r_mm = r / kNanometresPerMm;
    m.smallest_arc_radius_mm = m.smallest_arc_radius_mm == 0.0 ? r_mm : std::min(m.smallest_arc_radius_mm, r_mm);
    const auto [ts, te] = geometry::ArcEndpointTangents(arc.start, arc.mid, arc.end);
    pieces.push_back(Piece{{static_cast<double>(ts.x), static_cast<double>(ts.y)},
                           {static_cast<double>(te.x), static_cast<double>(te.y)},
                           sign / r_mm});
    register_ends(arc.net, arc.layer, arc.start, arc.end);
  }

  std::set<std::tuple<int32_t, int64_t, int64_t>> terminals;
  for (const Via& via : board.vias) terminals.insert({via.net, via.at.x, via.at.y});
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point at = board.PadBoardPosition(footprint, pad);
      terminals.insert({pad.net, at.x, at.y});
    }
  }

  for (const auto& [key, list] : ends) {
    const auto& [net, layer, x, y] = key;
    if (list.size() != 2 || terminals.count({net, x, y}) != 0) continue;
    ++m.joins;
    const Piece& a = pieces[list[0].piece];
    const Piece& b = pieces[list[1].piece];
    Direction in = list[0].at_start ? Direction{-a.start_direction.x, -a.start_direction.y} : a.end_direction;
    const double in_curvature = list[0].at_start ? -a.curvature : a.curvature;
    Direction out = list[1].at_start ? b.start_direction : Direction{-b.end_direction.x, -b.end_direction.y};
    const double out_curvature = list[1].at_start ? b.curvature : -b.curvature;
    const double turn = std::atan2(in.x * out.y - in.y * out.x, in.x * out.x + in.y * out.y);
    if (std::fabs(turn) > thresholds.g1_tolerance_radians) {
      ++m.g1_breaks;
      continue;
    }
    const double jump = std::fabs(in_curvature - out_curvature);
    m.largest_curvature_jump_per_mm = std::max(m.largest_curvature_jump_per_mm, jump);
    m.total_curvature_jump_per_mm += jump;
    if (jump > thresholds.g2_tolerance_per_mm) ++m.g2_breaks;
  }
  return m;
}

ClearanceMargins MeasureClearanceMargins(const Board& board, const RoutingConfig& config, int64_t limit_nm) {
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  std::vector<int64_t> margins;
  auto margin_of = [limit_nm](auto&& legal_at) -> int64_t {
    if (!legal_at(0)) return 0;
    if (legal_at(limit_nm)) return limit_nm;
    if (limit_nm <= 1000) return 0;
    int64_t lo = 0, hi = limit_nm, h = limit_nm;
    for (;;) {
      h >>= 1;
      const int64_t mid = lo + h;
      if (legal_at(mid)) {
        lo = mid;
        h = hi - lo;
      } else {
        hi = mid;
      }
      if (h <= 1000) break;
    }
    return lo;
  };
  auto base_of = [&config](int64_t width) {
    int64_t base = 0;
    const int64_t half = static_cast<int64_t>((static_cast<__int128>(width) + 1) / 2);
    if (__builtin_add_overflow(config.clearance, half, &base)) base = INT64_MAX;
    return base;
  };
  auto reach = [](int64_t base, int64_t extra) {
    int64_t out = 0;
    return __builtin_add_overflow(base, extra, &out) ? INT64_MAX : out;
  };
  for (const Track& track : board.tracks) {
    const std::optional<RoutingLayer> layer = config.stackup.Find(track.layer);
    if (!layer || track.start == track.end) continue;
    const int64_t base = base_of(track.width);
    margins.push_back(margin_of([&](int64_t extra) {
      return ClassifyRoutingSegment(geometry, track.start, track.end, *layer, track.net, reach(base, extra),
                                    AnglePolicy::any_angle)
          .Legal();
    }));
  }
  for (const TrackArc& arc : board.arcs) {
    const std::optional<RoutingLayer> layer = config.stackup.Find(arc.layer);
    if (!layer) continue;
    const int64_t base = base_of(arc.width);
    margins.push_back(margin_of([&](int64_t extra) {
      return IsRoutingArcLegal(geometry, arc.start, arc.mid, arc.end, *layer, arc.net, reach(base, extra));
    }));
  }
  ClearanceMargins out;
  if (margins.empty()) return out;
  std::sort(margins.begin(), margins.end());
  out.measured = margins.size();
  out.smallest_nm = margins.front();
  out.median_nm = margins[margins.size() / 2];
  out.at_limit = static_cast<uint64_t>(std::count_if(margins.begin(), margins.end(), [](int64_t v) { return v < 1000; }));
  return out;
}

}  // namespace router::routing
