#include "geometry/arc_cover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

#include "geometry/arc.h"
#include "geometry/arc_internal.h"
#include "geometry/predicates.h"

namespace router::geometry {

using namespace arc_detail;

namespace {

constexpr std::string_view kDegenerate = "ARC_COVER_DEGENERATE";
constexpr std::string_view kRadiusTooSmall = "ARC_COVER_RADIUS_TOO_SMALL";
constexpr std::string_view kBudgetExceeded = "ARC_COVER_BUDGET_EXCEEDED";
constexpr std::string_view kVertexOffCircle = "ARC_COVER_VERTEX_OFF_CIRCLE";
constexpr std::string_view kSweepNotCovered = "ARC_COVER_SWEEP_NOT_COVERED";

// The radius rounded up to a whole nanometre: the smallest R with
// radius <= R. None when even the 64-bit maximum is too small.
std::optional<int64_t> RoundedUpRadius(const ArcCircle& circle) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const double r = std::hypot(static_cast<double>(circle.numerator_x) / static_cast<double>(circle.denominator),
                              static_cast<double>(circle.numerator_y) / static_cast<double>(circle.denominator));
  int64_t candidate = NearestSaturated(std::ceil(r));
  candidate = candidate > kMax - 2 ? kMax : candidate + 2;
  bool holds = false;
  for (int i = 0; i < 64; ++i) {
    if (candidate <= 0) return 0;
    if (RadiusAtMost(circle, candidate)) {
      holds = true;
      break;
    }
    if (candidate == kMax) break;
    ++candidate;
  }
  // A radius far beyond what doubles resolve: widen until it holds.
  while (!holds) {
    if (candidate == kMax) return std::nullopt;
    candidate = candidate > kMax / 2 ? kMax : candidate * 2;
    holds = RadiusAtMost(circle, candidate);
  }
  for (int i = 0; i < 64; ++i) {
    if (candidate == 0 || !RadiusAtMost(circle, candidate - 1)) return candidate;
    --candidate;
  }
  // Still holding 64 below the estimate: the smallest holding value lies in
  // [0, candidate]; the predicate is monotone, so bisect.
  int64_t failing = -1;
  int64_t holding = candidate;
  while (holding - failing > 1) {
    const int64_t mid = failing + (holding - failing) / 2;
    if (mid >= 0 && RadiusAtMost(circle, mid)) {
      holding = mid;
    } else {
      failing = mid;
    }
  }
  return holding;
}

// |p|^2 within [(den * low)^2, (den * high)^2].
bool WithinBand(const ArcCircle& circle, const ScaledVector& p, int64_t low, int64_t high) {
  const Int256 length = LengthSquared(p);
  return CompareScaledSquare(circle.denominator, low, length) <= 0 &&
         CompareScaledSquare(circle.denominator, high, length) >= 0;
}

bool ExactDistance(Point a, Point b, uint64_t floor) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return Int256::Square(static_cast<__int128>(floor)) == Int256::Square(dx) + Int256::Square(dy);
}

}  // namespace

ArcCover CoverArc(Point start, Point mid, Point end, int64_t target_error_nm, uint64_t budget) {
  ArcCover cover;
  const auto circle = CircleThrough(start, mid, end);
  if (!circle) {
    cover.code = kDegenerate;
    return cover;
  }

  const auto rounded = RoundedUpRadius(*circle);
  if (!rounded) {
    // A radius beyond 2^63 nm: the three points are straight for every
    // practical purpose and no 64-bit cover vertex can be placed.
    cover.code = kDegenerate;
    return cover;
  }
  const int64_t R = *rounded;
  if (R <= 0) {
    cover.code = kRadiusTooSmall;
    return cover;
  }
  const int64_t c = R - 1;  // the largest integer below the radius
  if (c <= 7) {
    cover.code = kRadiusTooSmall;
    return cover;
  }
  cover.margin_nm = 2;

  // Sweep, in doubles: only used to place vertices, which are proved below.
  const double cx = static_cast<double>(circle->origin.x) +
                    static_cast<double>(circle->numerator_x) / static_cast<double>(circle->denominator);
  const double cy = static_cast<double>(circle->origin.y) +
                    static_cast<double>(circle->numerator_y) / static_cast<double>(circle->denominator);
  const double a0 = std::atan2(static_cast<double>(start.y) - cy, static_cast<double>(start.x) - cx);
  double sweep = std::atan2(static_cast<double>(end.y) - cy, static_cast<double>(end.x) - cx) - a0;
  const bool ccw = Orientation(start, mid, end) > 0;
  constexpr double kTwoPi = 2 * std::numbers::pi;
  if (!ccw) {
    while (sweep >= 0) sweep -= kTwoPi;
  } else {
    while (sweep <= 0) sweep += kTwoPi;
  }

  // A chord of length l stays within l^2 / 7c of a circle of radius above c
  // (with room to spare), so the target error allows chords of about
  // sqrt(error * 7c); 2 nm of the error and 4 nm of length go to rounding.
  const double cd = static_cast<double>(c);
  const double allowed_error = std::max<double>(1.0, static_cast<double>(std::max<int64_t>(target_error_nm, 1)) - 2.0);
  const double chord_limit = std::min(cd, std::sqrt(allowed_error * 7.0 * cd) - 4.0);
  const double abs_sweep = std::fabs(sweep);
  double needed = chord_limit <= 0
                      ? abs_sweep / 0.001
                      : abs_sweep / (2.0 * std::asin(std::min(chord_limit / (2.0 * static_cast<double>(R)), 1.0)));
  needed = std::max(needed, abs_sweep);  // no chord spans more than one radian
  uint64_t n = 0;
  if (needed < 2) {
    if (budget < 2) {
      cover.code = kBudgetExceeded;
      return cover;
    }
    n = 2;
  } else {
    const double rounded_up = std::ceil(needed);
    if (!(rounded_up <= static_cast<double>(budget))) {
      cover.code = kBudgetExceeded;
      return cover;
    }
    n = static_cast<uint64_t>(rounded_up);
  }

  std::vector<Point> vertices;
  vertices.reserve(n + 1);
  vertices.push_back(start);
  const double rd = static_cast<double>(R);
  const double step = sweep / static_cast<double>(n);
  for (uint64_t k = 1; k < n; ++k) {
    const double angle = static_cast<double>(k) * step + a0;
    const Point p{NearestSaturated(rd * std::cos(angle) + cx), NearestSaturated(rd * std::sin(angle) + cy)};
    if (p != vertices.back()) vertices.push_back(p);
  }
  if (end != vertices.back()) vertices.push_back(end);
  cover.chord_count = static_cast<int64_t>(vertices.size()) - 1;

  // Every vertex must lie in the band [R - 3, R + 2] around the exact centre
  // and advance monotonically through the sweep.
  const ScaledVector cs{-circle->numerator_x, -circle->numerator_y};
  const ScaledVector ce = *ScaledVectorTo(*circle, end);
  ScaledVector previous = cs;
  for (const Point& vertex : vertices) {
    const auto p = ScaledVectorTo(*circle, vertex);
    if (!p || (p->x == 0 && p->y == 0) || !WithinBand(*circle, *p, R - 3, R + 2)) {
      cover.code = kVertexOffCircle;
      return cover;
    }
    const bool ordered = ccw ? CounterClockwiseAtMost(cs, *p, ce) && CounterClockwiseAtMost(cs, previous, *p)
                             : CounterClockwiseAtMost(ce, *p, cs) && CounterClockwiseAtMost(ce, *p, previous);
    if (!ordered) {
      cover.code = kSweepNotCovered;
      return cover;
    }
    previous = *p;
  }

  // An arc of a circle of radius above c spanning a chord of length l < c
  // strays at most l^2 / 7c from it (the exact sagitta is about l^2 / 8r).
  const unsigned __int128 seven_c = static_cast<unsigned __int128>(7) * static_cast<uint64_t>(c);
  for (size_t i = 0; i + 1 < vertices.size(); ++i) {
    const Point a = vertices[i];
    const Point b = vertices[i + 1];
    const uint64_t floor = ChordLengthFloor(a, b);
    unsigned __int128 length = static_cast<unsigned __int128>(floor) + (ExactDistance(a, b, floor) ? 0 : 1) + 4;
    if (length > static_cast<unsigned __int128>(c)) {
      cover.code = kSweepNotCovered;
      return cover;
    }
    const unsigned __int128 deviation = (length * length + seven_c - 1) / seven_c + 2;
    const int64_t deviation_nm = static_cast<int64_t>(deviation);  // below c + 2
    cover.chords.push_back({a, b, deviation_nm});
    cover.max_deviation_nm = std::max(cover.max_deviation_nm, deviation_nm);
  }
  if (cover.chords.empty()) {
    cover.code = kDegenerate;
    return cover;
  }
  cover.valid = true;
  return cover;
}

std::optional<Point> LatticeMidOfMinorArc(Point first, Point second, Point centre, int64_t largest_hypotenuse) {
  if (!WithinArcDomain(first) || !WithinArcDomain(second) || !WithinArcDomain(centre)) return std::nullopt;
  const __int128 x1 = static_cast<__int128>(first.x) - centre.x;
  const __int128 y1 = static_cast<__int128>(first.y) - centre.y;
  const __int128 x2 = static_cast<__int128>(second.x) - centre.x;
  const __int128 y2 = static_cast<__int128>(second.y) - centre.y;
  const __int128 length1 = x1 * x1 + y1 * y1;
  if (length1 == 0 || length1 != x2 * x2 + y2 * y2) return std::nullopt;
  const __int128 turn = x1 * y2 - y1 * x2;
  if (turn == 0) return std::nullopt;
  if (largest_hypotenuse < 5) return std::nullopt;

  // Rational rotations from primitive Pythagorean triples: cos^2 + sin^2 =
  // hyp^2 exactly, so a rotated lattice vector that divides evenly keeps
  // its exact length.
  struct Rotation {
    __int128 cosine;
    __int128 sine;
    __int128 hypotenuse;
  };
  std::vector<Rotation> rotations;
  const __int128 h = largest_hypotenuse;
  for (__int128 i = 2; i * i < h; ++i) {
    for (__int128 j = 1; j < i && i * i + j * j <= h; ++j) {
      if ((i - j) % 2 == 0 || std::gcd(static_cast<int64_t>(i), static_cast<int64_t>(j)) != 1) continue;
      const __int128 a = i * i - j * j;
      const __int128 b = 2 * i * j;
      const __int128 d = i * i + j * j;
      rotations.push_back({a, b, d});
      rotations.push_back({a, -b, d});
      rotations.push_back({b, a, d});
      rotations.push_back({b, -a, d});
    }
  }
  std::stable_sort(rotations.begin(), rotations.end(),
                   [](const Rotation& l, const Rotation& r) { return l.hypotenuse < r.hypotenuse; });

  const int side = turn > 0 ? 1 : -1;
  for (const Rotation& rotation : rotations) {
    const __int128 nx = x1 * rotation.cosine - y1 * rotation.sine;
    const __int128 ny = x1 * rotation.sine + y1 * rotation.cosine;
    if (nx % rotation.hypotenuse != 0 || ny % rotation.hypotenuse != 0) continue;
    const __int128 rx = nx / rotation.hypotenuse;
    const __int128 ry = ny / rotation.hypotenuse;
    const __int128 before = x1 * ry - y1 * rx;
    const __int128 after = rx * y2 - ry * x2;
    const int before_side = before > 0 ? 1 : (before < 0 ? -1 : 0);
    const int after_side = after > 0 ? 1 : (after < 0 ? -1 : 0);
    if (before_side == side && after_side == side) {
      return Point{static_cast<int64_t>(centre.x + rx), static_cast<int64_t>(centre.y + ry)};
    }
  }
  return std::nullopt;
}

}  // namespace router::geometry
