// A real-valued tangent path becomes integer copper: arcs worth drawing are
// split into quarter turns at most and rounded, arcs too small or too tight
// become a corner where their two tangent lines meet, and the joins left are
// measured against the tangent-error limit.

#include <cmath>
#include <optional>
#include <vector>

#include "geometry/arc.h"
#include "geometry/rounding.h"
#include "routing/finishing/tangent_realisation_internal.h"

namespace router::routing {
namespace tangent_detail {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCoordinateLimit = 2147483647.0;

struct Step {
  bool is_corner = false;
  TangentPoint corner;
  const TangentPiece* arc = nullptr;
};

class Laying {
 public:
  Laying(Quantised& out, Point from, RoutingLayer layer, int64_t width, int32_t net)
      : out_(out), current_(from), layer_(layer), width_(width), net_(net) {}

  Point Current() const { return current_; }

  // False when the step's direction leaves the 64-bit range.
  bool StraightTo(Point p) {
    if (p == current_) return true;
    Point direction;
    if (__builtin_sub_overflow(p.x, current_.x, &direction.x) ||
        __builtin_sub_overflow(p.y, current_.y, &direction.y)) {
      return false;
    }
    out_.segments.push_back(RouteSegment{current_, p, layer_, width_, net_});
    Join(direction, direction);
    current_ = p;
    return true;
  }

  // False when the arc cannot be built.
  bool ArcTo(Point mid, Point end) {
    const RouteArcConstructionResult arc = ConstructRouteArc(current_, mid, end, layer_, width_, net_);
    if (!arc.Valid()) return false;
    const auto [start_direction, end_direction] = geometry::ArcEndpointTangents(current_, mid, end);
    Join(start_direction, end_direction);
    out_.arcs.push_back(arc.arc);
    current_ = end;
    return true;
  }

  const std::vector<std::pair<Point, Point>>& Joins() const { return joins_; }

 private:
  void Join(Point start_direction, Point end_direction) {
    if (previous_) joins_.push_back({*previous_, start_direction});
    previous_ = end_direction;
  }

  Quantised& out_;
  Point current_;
  RoutingLayer layer_;
  int64_t width_;
  int32_t net_;
  std::optional<Point> previous_;
  std::vector<std::pair<Point, Point>> joins_;
};

}  // namespace

Quantised Quantise(const TangentPath& path, const std::vector<TangentDisc>& discs, Point from, Point to,
                   RoutingLayer layer, int64_t width, int32_t net, const CurvePolicy& policy) {
  Quantised out;
  out.length_nm = path.length_nm;
  auto refuse = [&out]() -> Quantised& {
    out.refusal = "TANGENT_ARC_CONSTRUCTION";
    return out;
  };
  const double minimum_arc = static_cast<double>(policy.minimum_arc_length_nm);
  const double minimum_radius = static_cast<double>(policy.minimum_radius_nm);

  std::vector<Step> plan;
  for (const TangentPiece& piece : path.pieces) {
    if (!piece.is_arc) continue;
    if (piece.disc >= discs.size()) return refuse();
    const TangentDisc& d = discs[piece.disc];
    const double r = d.radius_nm;
    const double s = piece.sweep_radians;
    if (r * s < minimum_arc || r < minimum_radius) {
      // The corner where the two tangent lines meet lies r / cos(s / 2) from
      // the centre: past half a turn it leaves every range and flips to the
      // wrong side, and the length correction below turns negative, so such
      // a flattening is refused rather than passed on as shorter copper.
      if (!(s < kPi)) return refuse();
      const double theta = std::atan2(piece.from.y - d.centre_y, piece.from.x - d.centre_x) + d.side * s / 2.0;
      const double reach = r / std::cos(s / 2.0);
      const TangentPoint corner{d.centre_x + reach * std::cos(theta), d.centre_y + reach * std::sin(theta)};
      if (!(std::fabs(corner.x) <= kCoordinateLimit) || !(std::fabs(corner.y) <= kCoordinateLimit)) return refuse();
      if (s > 1e-9) ++out.sharp_joins;
      out.length_nm += 2.0 * r * std::tan(s / 2.0) - r * s;
      plan.push_back(Step{true, corner, nullptr});
    } else {
      plan.push_back(Step{false, {}, &piece});
    }
  }

  Laying lay(out, from, layer, width, net);
  for (const Step& step : plan) {
    if (step.is_corner) {
      const std::optional<Point> corner = geometry::RoundToPoint(step.corner.x, step.corner.y);
      if (!corner || !lay.StraightTo(*corner)) return refuse();
      continue;
    }
    const TangentPiece& piece = *step.arc;
    const TangentDisc& d = discs[piece.disc];
    const double r = d.radius_nm;
    const double s = piece.sweep_radians;
    const Point current = lay.Current();
    if (std::hypot(piece.from.x - static_cast<double>(current.x), piece.from.y - static_cast<double>(current.y)) >=
        1000.0) {
      const std::optional<Point> start = geometry::RoundToPoint(piece.from.x, piece.from.y);
      if (!start || !lay.StraightTo(*start)) return refuse();
    }
    const double alpha0 = std::atan2(piece.from.y - d.centre_y, piece.from.x - d.centre_x);
    const double quarters = std::ceil(s / (kPi / 2.0));
    if (!(quarters <= 8.0)) return refuse();
    const int n = std::max(1, static_cast<int>(quarters));
    const double signed_sweep = d.side * s;
    for (int k = 0; k < n; ++k) {
      const double a = alpha0 + ((k + 0.5) / n) * signed_sweep;
      const std::optional<Point> mid =
          geometry::RoundToPoint(d.centre_x + r * std::cos(a), d.centre_y + r * std::sin(a));
      std::optional<Point> end;
      if (k == n - 1) {
        end = geometry::RoundToPoint(piece.to.x, piece.to.y);
      } else {
        const double b = alpha0 + (static_cast<double>(k + 1) / n) * signed_sweep;
        end = geometry::RoundToPoint(d.centre_x + r * std::cos(b), d.centre_y + r * std::sin(b));
      }
      if (!mid || !end || !lay.ArcTo(*mid, *end)) return refuse();
    }
    const std::optional<int64_t> radius = geometry::RoundToNanometre(r);
    if (!radius) return refuse();
    out.smallest_radius_nm = out.smallest_radius_nm == 0 ? *radius : std::min(out.smallest_radius_nm, *radius);
  }
  if (!lay.StraightTo(to)) return refuse();

  for (const auto& [u, v] : lay.Joins()) {
    if (!JoinWithinTangentError(u, v, policy.maximum_tangent_error_ppm)) {
      ++out.sharp_joins;
    } else {
      out.tangent_error_ppm = std::max(out.tangent_error_ppm, JoinTangentErrorPpm(u, v));
    }
  }
  return out;
}

}  // namespace tangent_detail

QuantisedTangentPath QuantiseTangentPath(const TangentPath& path, const std::vector<TangentDisc>& discs, Point from,
                                         Point to, RoutingLayer layer, int64_t width, int32_t net,
                                         const CurvePolicy& policy) {
  tangent_detail::Quantised q = tangent_detail::Quantise(path, discs, from, to, layer, width, net, policy);
  return QuantisedTangentPath{std::move(q.segments), std::move(q.arcs), q.sharp_joins, q.length_nm,
                              std::move(q.refusal)};
}

}  // namespace router::routing
