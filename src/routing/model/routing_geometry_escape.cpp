// Surface-pad escape: which directions a trace may leave a surface pad in,
// the points just outside the pad along them where a search starts, and
// whether a given path out of a pad obeys the rule.
//
// The escape direction is the pad side direction that best points away from
// the footprint's origin; when it runs along a row of like pads, or pads wall
// it on both sides, the pad escapes to the free side of the perpendicular
// direction instead.
//
// Directions are pad side vectors (corner differences), never normalised,
// and every decision on them is exact. Pads farther than 2^40 nm (about
// 1100 km) from the origin have no escape directions: within that range a
// side vector needs at most 42 bits, so every product below fits the 128 and
// 256 bits it is formed in, whatever the path's coordinates.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "geometry/board_outline.h"
#include "geometry/int256.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

using geometry::Int256;
using I128 = __int128;

constexpr int64_t kCoordinateLimit = int64_t{1} << 40;
constexpr double kPi = 3.141592653589793;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

bool InRange(Point p) {
  return p.x > -kCoordinateLimit && p.x < kCoordinateLimit && p.y > -kCoordinateLimit && p.y < kCoordinateLimit;
}

double ToDouble(const Int256& v) {
  const bool negative = v.IsNegative();
  const Int256 m = negative ? -v : v;
  double result = 0.0;
  for (size_t i = 4; i-- > 0;) result = result * 18446744073709551616.0 + static_cast<double>(m.words[i]);
  return negative ? -result : result;
}

int64_t RoundHalfAway(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;
  if (v <= -9223372036854775808.0) return kInt64Min;
  return std::llround(v);
}

// a x d and a . d for a step a (any int64 difference, 65 bits) and a
// direction d (at most 42 bits within the coordinate limit): below 2^106.
I128 Cross(I128 ax, I128 ay, const SmdEscapeDirection& d) { return ax * d.y - ay * d.x; }
I128 Dot(I128 ax, I128 ay, const SmdEscapeDirection& d) { return ax * d.x + ay * d.y; }

SmdEscapeDirection Negated(const SmdEscapeDirection& d) { return {-d.x, -d.y}; }

}  // namespace

// ---------------------------------------------------------------------------
// Module functions

PadAxes PadAxesInFootprint(const Pad& pad) {
  int64_t n = pad.rotation % 360000;
  if (n < 0) n += 360000;
  // Quarter turns are exact, so pads at right angles compare without error.
  switch (n) {
    case 0:
      return {1.0, 0.0, 0.0, 1.0};
    case 90000:
      return {0.0, -1.0, 1.0, 0.0};
    case 180000:
      return {-1.0, 0.0, 0.0, -1.0};
    case 270000:
      return {0.0, 1.0, -1.0, 0.0};
    default:
      break;
  }
  const double angle = static_cast<double>(n) * kPi / 180000.0;
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  return {c, -s, s, c};
}

SiblingSides SiblingsBeyond(const Footprint& footprint, const Pad& pad, bool along_x) {
  SiblingSides sides;
  const PadAxes axes = PadAxesInFootprint(pad);
  const double ax = along_x ? axes.xx : axes.yx, ay = along_x ? axes.xy : axes.yy;
  const double cx = along_x ? axes.yx : axes.xx, cy = along_x ? axes.yy : axes.xy;
  const double h_along = static_cast<double>(along_x ? pad.size.x : pad.size.y) / 2.0;
  const double h_across = static_cast<double>(along_x ? pad.size.y : pad.size.x) / 2.0;
  auto visit = [&](const Pad& q) {
    if (q.offset == pad.offset) return;  // the pad itself, or a pad stacked on it
    const double dx = static_cast<double>(static_cast<I128>(q.offset.x) - pad.offset.x);
    const double dy = static_cast<double>(static_cast<I128>(q.offset.y) - pad.offset.y);
    const PadAxes qa = PadAxesInFootprint(q);
    const double qsx = static_cast<double>(q.size.x), qsy = static_cast<double>(q.size.y);
    const double l_across = (std::abs(cx * qa.xx + cy * qa.xy) * qsx + std::abs(cx * qa.yx + cy * qa.yy) * qsy) / 2.0;
    const double l_along = (std::abs(ax * qa.xx + ay * qa.xy) * qsx + std::abs(ax * qa.yx + ay * qa.yy) * qsy) / 2.0;
    if (std::abs(dx * cx + dy * cy) + 0.5 >= h_across + l_across) return;  // outside the pad's band
    const double m = dx * ax + dy * ay;
    bool beyond = false;
    if (m > h_along) {
      sides.positive = true;
      beyond = true;
    } else if (m < -h_along) {
      sides.negative = true;
      beyond = true;
    }
    if (beyond && std::abs(l_across - h_across) < 1.0 && std::abs(l_along - h_along) < 1.0) ++sides.like_count;
  };
  for (const Pad& q : footprint.pads) visit(q);
  for (const Pad& q : footprint.extra_pads) visit(q);
  return sides;
}

SmdEscapeAxes SmdPadEscapeAxes(const Footprint& footprint, const Pad& pad, Point centre,
                               std::span<const Point> corners) {
  SmdEscapeAxes none;
  if (pad.type != "smd" || pad.shape == "circle" || pad.offset == Point{} || corners.size() != 4) return none;
  if (!InRange(centre) || !InRange(footprint.position) ||
      !std::all_of(corners.begin(), corners.end(), InRange)) {
    return none;
  }
  const I128 vx = static_cast<I128>(centre.x) - footprint.position.x;
  const I128 vy = static_cast<I128>(centre.y) - footprint.position.y;
  const SmdEscapeDirection e1{static_cast<I128>(corners[1].x) - corners[0].x,
                              static_cast<I128>(corners[1].y) - corners[0].y};
  const SmdEscapeDirection e2{static_cast<I128>(corners[2].x) - corners[1].x,
                              static_cast<I128>(corners[2].y) - corners[1].y};
  const I128 k1 = e1.x * vx + e1.y * vy;
  const I128 k2 = e2.x * vx + e2.y * vy;
  // How nearly each side points along V, compared without division.
  const I128 sx = pad.size.x < 0 ? -static_cast<I128>(pad.size.x) : pad.size.x;
  const I128 sy = pad.size.y < 0 ? -static_cast<I128>(pad.size.y) : pad.size.y;
  const Int256 first = Int256::Product(k1 < 0 ? -k1 : k1, sy);
  const Int256 second = Int256::Product(k2 < 0 ? -k2 : k2, sx);
  bool along_x = first > second || (first == second && pad.size.x >= pad.size.y);
  if ((along_x ? k1 : k2) == 0) {
    if ((along_x ? k2 : k1) == 0) return none;
    along_x = !along_x;
  }
  const I128 k = along_x ? k1 : k2;
  const SmdEscapeDirection axis = k < 0 ? Negated(along_x ? e1 : e2) : (along_x ? e1 : e2);

  SmdEscapeAxes result;
  result.valid = true;
  result.primary = axis;
  const SiblingSides s = SiblingsBeyond(footprint, pad, along_x);
  if (s.like_count > 1 || (s.positive && s.negative)) {
    const SiblingSides t = SiblingsBeyond(footprint, pad, !along_x);
    const SmdEscapeDirection other = along_x ? e2 : e1;
    const I128 k_other = along_x ? k2 : k1;
    std::optional<SmdEscapeDirection> taken;
    if (k_other < 0) {
      if (!t.negative) {
        taken = Negated(other);
      } else if (!t.positive) {
        taken = other;
      }
    } else {
      if (!t.positive) {
        taken = other;
      } else if (!t.negative) {
        taken = Negated(other);
      }
    }
    if (taken) {
      result.primary = *taken;
      result.secondary = axis;
      result.has_secondary = true;
    }
  }
  return result;
}

std::optional<Point> EscapePointAlong(I128 dx, I128 dy, Point start, std::span<const Point> polygon, int64_t beyond,
                                      int64_t grid) {
  const double fx = static_cast<double>(dx), fy = static_cast<double>(dy);
  const double length = std::hypot(fx, fy);
  if (length == 0.0 || polygon.empty()) return std::nullopt;
  std::optional<double> nearest;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % n];
    const I128 ex = static_cast<I128>(q.x) - p.x, ey = static_cast<I128>(q.y) - p.y;
    const I128 wx = static_cast<I128>(p.x) - start.x, wy = static_cast<I128>(p.y) - start.y;
    const Int256 den = Int256::Product(dx, ey) - Int256::Product(dy, ex);
    if (den.Sign() == 0) continue;  // parallel
    const Int256 sigma = Int256::Product(wx, ey) - Int256::Product(wy, ex);
    const Int256 tau = Int256::Product(wx, dy) - Int256::Product(wy, dx);
    // sigma / den >= 0 and 0 <= tau / den <= 1, decided on the numerators.
    const bool positive = den.Sign() > 0;
    if (sigma.Sign() != 0 && (sigma.Sign() > 0) != positive) continue;
    if (positive ? (tau.Sign() < 0 || tau > den) : (tau.Sign() > 0 || tau < den)) continue;
    const double distance = ToDouble(sigma) / ToDouble(den) * length;
    if (!nearest || distance < *nearest) nearest = distance;
  }
  if (!nearest) return std::nullopt;
  const double k = *nearest + static_cast<double>(beyond) + 1.0;
  const int64_t ox = RoundHalfAway(fx / length * k);
  const int64_t oy = RoundHalfAway(fy / length * k);
  Point point{SaturatingAdd(start.x, ox), SaturatingAdd(start.y, oy)};
  if (grid > 1) {
    // Moved onto the grid away from the pad; an axis the point did not move
    // along stays where it is.
    auto snap = [grid](int64_t v, int64_t offset) {
      if (offset == 0) return v;
      I128 floor = (static_cast<I128>(v) / grid) * grid;
      if (floor > v) floor -= grid;
      if (offset > 0 && floor != v) floor += grid;
      return static_cast<int64_t>(std::clamp<I128>(floor, kInt64Min, kInt64Max));
    };
    point.x = snap(point.x, ox);
    point.y = snap(point.y, oy);
  }
  return point;
}

// ---------------------------------------------------------------------------
// Public functions

bool SmdSideExitsAllowed(const Footprint& footprint, uint64_t side_exit_pads) {
  uint64_t count = 0;
  for (const auto* list : {&footprint.pads, &footprint.extra_pads}) {
    for (const Pad& pad : *list) count += pad.type != "np_thru_hole" ? 1 : 0;
  }
  return count >= 1 && count <= side_exit_pads;
}

std::optional<Point> SmdPadEscapePoint(const Footprint& footprint, const Pad& pad, Point centre,
                                       std::span<const Point> corners, int64_t beyond, bool reversed, int64_t grid) {
  const SmdEscapeAxes axes = SmdPadEscapeAxes(footprint, pad, centre, corners);
  if (!axes.valid) return std::nullopt;
  const SmdEscapeDirection d = reversed ? Negated(axes.primary) : axes.primary;
  return EscapePointAlong(d.x, d.y, centre, corners, beyond, grid);
}

std::vector<Point> SmdPadSideEscapePoints(const Footprint& footprint, const Pad& pad, Point centre,
                                          std::span<const Point> corners, uint64_t side_exit_pads, int64_t beyond,
                                          int64_t grid, bool both) {
  std::vector<Point> points;
  const SmdEscapeAxes axes = SmdPadEscapeAxes(footprint, pad, centre, corners);
  if (!axes.valid) return points;
  auto add = [&](I128 dx, I128 dy) {
    if (const auto p = EscapePointAlong(dx, dy, centre, corners, beyond, grid)) points.push_back(*p);
  };
  if (SmdSideExitsAllowed(footprint, side_exit_pads)) {
    add(-axes.primary.y, axes.primary.x);
    add(axes.primary.y, -axes.primary.x);
  } else if (axes.has_secondary) {
    add(axes.secondary.x, axes.secondary.y);
    if (both) add(-axes.secondary.x, -axes.secondary.y);
  }
  return points;
}

bool SmdPadEscapePathIsLegal(const Footprint& footprint, const Pad& pad, Point centre,
                             std::span<const Point> corners, std::span<const Point> path, SmdExitRule rule) {
  const SmdEscapeAxes axes = SmdPadEscapeAxes(footprint, pad, centre, corners);
  if (!axes.valid) return true;  // the rule does not constrain this pad
  if (path.size() < 2 || path[0] != centre) return false;

  // v lies within the tolerance for direction d: v^2 <= tol^2 |d|^2, both
  // sides exact (v^2 below 2^212, tol^2 |d|^2 below 2^209).
  const I128 tolerance2 = static_cast<I128>(rule.axis_tolerance) * rule.axis_tolerance;
  auto within = [&](I128 v, const SmdEscapeDirection& d) {
    return Int256::Square(v) <= Int256::Product(tolerance2, d.x * d.x + d.y * d.y);
  };

  const I128 sx = static_cast<I128>(path[1].x) - centre.x;
  const I128 sy = static_cast<I128>(path[1].y) - centre.y;
  const bool step_is_zero = sx == 0 && sy == 0;
  SmdEscapeDirection dir = axes.primary;
  bool checked_along = false;
  if (axes.has_secondary && !within(Cross(sx, sy, axes.primary), axes.primary) &&
      within(Dot(sx, sy, axes.primary), axes.primary)) {
    // Across the turned-aside primary: along the pad's own axis.
    dir = axes.secondary;
    if (rule.either_end && Dot(sx, sy, axes.secondary) < 0) dir = Negated(dir);
  } else {
    if (rule.either_end && Dot(sx, sy, axes.primary) < 0) dir = Negated(dir);
    if (SmdSideExitsAllowed(footprint, rule.side_exit_pads)) {
      if (within(Cross(sx, sy, dir), dir)) {
        if (step_is_zero) return false;
        checked_along = true;
      } else if (!within(Dot(sx, sy, dir), dir)) {
        return false;
      } else {
        // A side exit: turn a quarter toward the step.
        const I128 q = dir.y * sx - dir.x * sy;
        dir = q >= 0 ? SmdEscapeDirection{dir.y, -dir.x} : SmdEscapeDirection{-dir.y, dir.x};
      }
    }
  }
  if (!checked_along && (step_is_zero || !within(Cross(sx, sy, dir), dir))) return false;
  if (Dot(sx, sy, dir) <= 0) return false;  // the first step must move outward

  thread_local std::vector<Point> outline;
  outline.assign(corners.begin(), corners.end());
  for (size_t i = 1; i < path.size(); ++i) {
    const I128 tx = static_cast<I128>(path[i].x) - centre.x;
    const I128 ty = static_cast<I128>(path[i].y) - centre.y;
    if (!within(Cross(tx, ty, dir), dir) || Dot(tx, ty, dir) <= 0) return false;
    if (!geometry::PointInOrOnPolygon(path[i], outline)) return true;
  }
  return false;  // it never left the pad
}

}  // namespace router::routing
