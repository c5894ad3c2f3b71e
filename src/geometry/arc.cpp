#include "geometry/arc.h"

#include <cmath>
#include <limits>

#include "geometry/arc_internal.h"
#include "geometry/predicates.h"

namespace router::geometry {

namespace arc_detail {

bool WithinArcDomain(Point p) {
  return p.x >= -kArcCoordinateLimit && p.x <= kArcCoordinateLimit && p.y >= -kArcCoordinateLimit &&
         p.y <= kArcCoordinateLimit;
}

int64_t NearestSaturated(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is the first double beyond the int64 range.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::llround(v));
}

std::optional<ScaledVector> ScaledVectorTo(const ArcCircle& circle, Point p) {
  const __int128 dx = static_cast<__int128>(p.x) - circle.origin.x;
  const __int128 dy = static_cast<__int128>(p.y) - circle.origin.y;
  ScaledVector v;
  if (__builtin_mul_overflow(circle.denominator, dx, &v.x) || __builtin_mul_overflow(circle.denominator, dy, &v.y) ||
      __builtin_sub_overflow(v.x, circle.numerator_x, &v.x) || __builtin_sub_overflow(v.y, circle.numerator_y, &v.y)) {
    return std::nullopt;
  }
  return v;
}

bool SquareReaches(const Int256& value, const Int256& target) {
  if (value.IsNegative()) return false;
  const bool fits128 = value.words[2] == 0 && value.words[3] == 0 && (value.words[1] >> 63) == 0;
  if (!fits128) return true;  // value >= 2^127, so value^2 >= 2^254 exceeds every target formed here
  const __int128 v = static_cast<__int128>((static_cast<unsigned __int128>(value.words[1]) << 64) | value.words[0]);
  return Int256::Square(v) >= target;
}

int CompareScaledSquare(__int128 denominator, int64_t k, const Int256& target) {
  __int128 product = 0;
  if (__builtin_mul_overflow(denominator, static_cast<__int128>(k), &product)) return 1;
  return Int256::Compare(Int256::Square(product), target);
}

bool RadiusAtMost(const ArcCircle& circle, int64_t a) {
  if (a < 0) return false;
  return CompareScaledSquare(circle.denominator, a, circle.ScaledRadiusSquared()) >= 0;
}

uint64_t ChordLengthFloor(Point p, Point q) {
  const uint64_t dx = p.x > q.x ? static_cast<uint64_t>(p.x) - static_cast<uint64_t>(q.x)
                                : static_cast<uint64_t>(q.x) - static_cast<uint64_t>(p.x);
  const uint64_t dy = p.y > q.y ? static_cast<uint64_t>(p.y) - static_cast<uint64_t>(q.y)
                                : static_cast<uint64_t>(q.y) - static_cast<uint64_t>(p.y);
  // dx^2 + dy^2 may need 129 bits.
  const Int256 d = Int256::Square(static_cast<__int128>(dx)) + Int256::Square(static_cast<__int128>(dy));
  const double estimate = std::trunc(std::hypot(static_cast<double>(dx), static_cast<double>(dy)));
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t r = estimate >= 18446744073709551616.0 ? kMax : (estimate > 0 ? static_cast<uint64_t>(estimate) : 0);
  while (r > 0 && Int256::Square(static_cast<__int128>(r)) > d) --r;
  while (r < kMax && Int256::Square(static_cast<__int128>(r) + 1) <= d) ++r;
  return r;
}

int CounterClockwiseHalf(const ScaledVector& ref, const ScaledVector& v) {
  const int cross = Cross(ref, v).Sign();
  if (cross < 0) return 2;
  if (cross > 0) return 0;
  return Dot(ref, v).Sign() < 0 ? 1 : -1;
}

bool CounterClockwiseAtMost(const ScaledVector& ref, const ScaledVector& a, const ScaledVector& b) {
  const int ca = CounterClockwiseHalf(ref, a);
  const int cb = CounterClockwiseHalf(ref, b);
  if (ca != cb) return ca < cb;
  if (ca == -1 || ca == 1) return true;
  return Cross(a, b).Sign() >= 0;
}

}  // namespace arc_detail

using namespace arc_detail;

namespace {

// The scaled vector from the centre to the start is simply -numerator.
ScaledVector ToStart(const ArcCircle& circle) { return {-circle.numerator_x, -circle.numerator_y}; }

// Within the arc domain the end's scaled vector always fits (below 2^100).
ScaledVector ToEnd(const ArcCircle& circle, Point end) { return *ScaledVectorTo(circle, end); }

bool WithinSweep(const ArcCircle& circle, Point end, bool counter_clockwise, const ScaledVector& direction) {
  const ScaledVector cs = ToStart(circle);
  const ScaledVector ce = ToEnd(circle, end);
  return counter_clockwise ? CounterClockwiseAtMost(cs, direction, ce) : CounterClockwiseAtMost(ce, direction, cs);
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

// The outermost lattice coordinate of the circle along one axis direction:
// for `positive` the smallest t with t >= centre + radius, otherwise the
// largest t with t <= centre - radius; saturated at the 64-bit limits.
int64_t AxisExtreme(const ArcCircle& circle, bool x_axis, bool positive) {
  const int64_t origin = x_axis ? circle.origin.x : circle.origin.y;
  const __int128 numerator = x_axis ? circle.numerator_x : circle.numerator_y;
  const Int256 radius_squared = circle.ScaledRadiusSquared();
  const Int256 numerator_wide = Int256::FromInt128(numerator);
  // Holds exactly when t lies at or beyond centre + radius (or at or below
  // centre - radius): the scaled offset from the centre points outward and
  // is at least as long as the scaled radius.
  auto reaches = [&](int64_t t) {
    Int256 offset = Int256::Product(circle.denominator, static_cast<__int128>(t) - origin) - numerator_wide;
    if (!positive) offset = -offset;
    return SquareReaches(offset, radius_squared);
  };
  const int64_t step = positive ? 1 : -1;
  const int64_t limit = positive ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();

  const double qx = static_cast<double>(circle.numerator_x) / static_cast<double>(circle.denominator);
  const double qy = static_cast<double>(circle.numerator_y) / static_cast<double>(circle.denominator);
  const double radius = std::hypot(qx, qy);
  const int64_t centre = SaturatingAdd(origin, NearestSaturated(x_axis ? qx : qy));
  int64_t t = positive ? SaturatingAdd(centre, NearestSaturated(std::ceil(radius) + 2))
                       : SaturatingAdd(centre, -NearestSaturated(std::trunc(radius) + 2));

  // Outward: the estimate is normally within a step or two.
  bool found = false;
  for (int i = 0; i < 64; ++i) {
    if (reaches(t)) {
      found = true;
      break;
    }
    if (t == limit) break;
    t += step;
  }
  // The predicate is monotone along the axis, so a bisection finds the exact
  // answer when a huge radius defeats the double estimate.
  auto bisect = [&](int64_t failing, int64_t holding) {
    // Invariant: reaches(failing) is false, reaches(holding) is true.
    while (failing != holding - step) {
      const __int128 mid = (static_cast<__int128>(failing) + holding) / 2;
      const auto m = static_cast<int64_t>(mid);
      if (reaches(m)) {
        holding = m;
      } else {
        failing = m;
      }
    }
    return holding;
  };
  if (!found) {
    if (t == limit || !reaches(limit)) return limit;
    return bisect(t, limit);
  }
  // Inward: tighten to the innermost coordinate that still reaches.
  const int64_t far_inside = positive ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  for (int i = 0; i < 64; ++i) {
    if (t == far_inside) return t;
    const int64_t inner = t - step;
    if (!reaches(inner)) return t;
    t = inner;
  }
  if (reaches(far_inside)) return far_inside;
  return bisect(far_inside, t);
}

uint64_t SaturatingMulAddDiv(uint64_t value, uint64_t factor) {
  // ceil(value * factor / 10000) with the product formed in 128 bits.
  const unsigned __int128 wide = (static_cast<unsigned __int128>(value) * factor + 9999) / 10000;
  return wide > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                     : static_cast<uint64_t>(wide);
}

Point ReduceDirection(__int128 x, __int128 y) {
  while (x > kArcCoordinateLimit || x < -kArcCoordinateLimit || y > kArcCoordinateLimit || y < -kArcCoordinateLimit) {
    x /= 2;  // truncates toward zero
    y /= 2;
  }
  return {static_cast<int64_t>(x), static_cast<int64_t>(y)};
}

}  // namespace

Int256 ArcCircle::ScaledRadiusSquared() const { return Int256::Square(numerator_x) + Int256::Square(numerator_y); }

std::optional<ArcCircle> CircleThrough(Point start, Point mid, Point end) {
  if (!WithinArcDomain(start) || !WithinArcDomain(mid) || !WithinArcDomain(end)) return std::nullopt;
  // Differences stay below 2^32, squared lengths below 2^65, numerators
  // below 2^98: all of it fits in 128 bits.
  const __int128 px = static_cast<__int128>(mid.x) - start.x;
  const __int128 py = static_cast<__int128>(mid.y) - start.y;
  const __int128 qx = static_cast<__int128>(end.x) - start.x;
  const __int128 qy = static_cast<__int128>(end.y) - start.y;
  const __int128 l1 = px * px + py * py;
  const __int128 l2 = qx * qx + qy * qy;
  const __int128 c = px * qy - py * qx;
  if (c == 0) return std::nullopt;
  ArcCircle circle;
  circle.origin = start;
  circle.numerator_x = qy * l1 - py * l2;
  circle.numerator_y = px * l2 - qx * l1;
  circle.denominator = 2 * c;
  if (c < 0) {
    circle.numerator_x = -circle.numerator_x;
    circle.numerator_y = -circle.numerator_y;
    circle.denominator = -circle.denominator;
  }
  return circle;
}

bool ArcOrientationOf(Point start, Point mid, Point end) { return Orientation(start, mid, end) > 0; }

ArcSweep ArcSweepOf(Point start, Point mid, Point end) {
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) return ArcSweep::Minor;
  const ScaledVector chord{static_cast<__int128>(end.x) - start.x, static_cast<__int128>(end.y) - start.y};
  // Side of the chord on which the centre lies.
  const int s1 = Cross(chord, {circle->numerator_x, circle->numerator_y}).Sign();
  if (s1 == 0) return ArcSweep::Half;
  // Side of the mid point.
  const ScaledVector to_mid{circle->denominator * (static_cast<__int128>(mid.x) - start.x),
                            circle->denominator * (static_cast<__int128>(mid.y) - start.y)};
  const int s2 = Cross(chord, to_mid).Sign();
  return s2 == s1 ? ArcSweep::Major : ArcSweep::Minor;
}

bool DirectionWithinSweep(Point start, Point mid, Point end, Point direction) {
  const auto circle = CircleThrough(start, mid, end);
  if (!circle || (direction.x == 0 && direction.y == 0)) return false;
  return WithinSweep(*circle, end, ArcOrientationOf(start, mid, end), Widen(direction));
}

bool PointOnArc(Point start, Point mid, Point end, Point p) {
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) return false;
  const auto to_p = ScaledVectorTo(*circle, p);
  if (!to_p || LengthSquared(*to_p) != circle->ScaledRadiusSquared()) return false;
  if (p == start || p == end) return true;
  return WithinSweep(*circle, end, ArcOrientationOf(start, mid, end), *to_p);
}

Bounds ArcBounds(Point start, Point mid, Point end) {
  Bounds box;
  box.Include(start);
  box.Include(mid);
  box.Include(end);
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) return box;
  const bool ccw = ArcOrientationOf(start, mid, end);
  struct Axis {
    Point direction;
    bool x_axis;
    bool positive;
  };
  constexpr Axis kAxes[] = {{{1, 0}, true, true}, {{-1, 0}, true, false}, {{0, 1}, false, true}, {{0, -1}, false, false}};
  for (const Axis& axis : kAxes) {
    if (!WithinSweep(*circle, end, ccw, Widen(axis.direction))) continue;
    const int64_t extreme = AxisExtreme(*circle, axis.x_axis, axis.positive);
    box.Include(axis.x_axis ? Point{extreme, box.min_y} : Point{box.min_x, extreme});
  }
  return box;
}

std::pair<uint64_t, uint64_t> ArcLengthBoundsNm(Point start, Point mid, Point end) {
  const uint64_t a = ChordLengthFloor(start, mid);
  const uint64_t b = ChordLengthFloor(mid, end);
  uint64_t lower = 0;
  if (__builtin_add_overflow(a, b, &lower)) lower = std::numeric_limits<uint64_t>::max();
  if (ArcSweepOf(start, mid, end) == ArcSweep::Major) {
    const Bounds box = ArcBounds(start, mid, end);
    const uint64_t width = static_cast<uint64_t>(box.max_x) - static_cast<uint64_t>(box.min_x);
    const uint64_t height = static_cast<uint64_t>(box.max_y) - static_cast<uint64_t>(box.min_y);
    const uint64_t side = width > height ? width : height;
    const uint64_t around = SaturatingMulAddDiv(side, 31416);  // ceil(side * 3.1416)
    return {lower, around > lower ? around : lower};
  }
  // 1.5709, just above pi / 2: a minor arc is at most pi/2 times its two chords.
  return {lower, SaturatingMulAddDiv(lower, 15709)};
}

std::pair<Point, Point> ArcEndpointTangents(Point start, Point mid, Point end) {
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) return {Point{}, Point{}};
  const __int128 dx = static_cast<__int128>(end.x) - start.x;
  const __int128 dy = static_cast<__int128>(end.y) - start.y;
  __int128 sx = circle->numerator_y;
  __int128 sy = -circle->numerator_x;
  __int128 ex = circle->numerator_y - circle->denominator * dy;
  __int128 ey = circle->denominator * dx - circle->numerator_x;
  if (!ArcOrientationOf(start, mid, end)) {
    sx = -sx;
    sy = -sy;
    ex = -ex;
    ey = -ey;
  }
  return {ReduceDirection(sx, sy), ReduceDirection(ex, ey)};
}

std::optional<Point> IntegerCentre(Point start, Point mid, Point end) {
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) return std::nullopt;
  if (circle->numerator_x % circle->denominator != 0 || circle->numerator_y % circle->denominator != 0) {
    return std::nullopt;
  }
  const __int128 cx = start.x + circle->numerator_x / circle->denominator;
  const __int128 cy = start.y + circle->numerator_y / circle->denominator;
  if (cx > kArcCoordinateLimit || cx < -kArcCoordinateLimit || cy > kArcCoordinateLimit || cy < -kArcCoordinateLimit) {
    return std::nullopt;
  }
  return Point{static_cast<int64_t>(cx), static_cast<int64_t>(cy)};
}

}  // namespace router::geometry
