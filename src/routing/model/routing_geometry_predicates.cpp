// Exact clearance and contact predicates over points, segments, boxes,
// polygons and the obstacles of a routing geometry, and keep-out entry of a
// segment.

#include <algorithm>
#include <array>
#include <limits>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "geometry/int256.h"
#include "geometry/predicates.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

using geometry::Int256;
using U128 = unsigned __int128;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Inside +-2^62 every coordinate difference stays below 2^63, so products of
// two differences stay below 2^126 and sums of two below 2^127: the whole
// computation fits signed 128 bits. Points outside take the wide path.
constexpr int64_t kFastLimit = int64_t{1} << 62;

bool InFastRange(Point p) {
  return p.x > -kFastLimit && p.x < kFastLimit && p.y > -kFastLimit && p.y < kFastLimit;
}

int64_t Clamp64(__int128 v) {
  if (v < kInt64Min) return kInt64Min;
  if (v > kInt64Max) return kInt64Max;
  return static_cast<int64_t>(v);
}

// ---- 512-bit magnitude comparison for the wide path.
//
// Beyond +-2^62 a cross product of two differences needs up to 130 bits, and
// its square 260: more than Int256 holds. The one comparison that squares it
// (c^2 < d^2 * L^2) is therefore made on unsigned 512-bit magnitudes.

using Limbs4 = std::array<uint64_t, 4>;
using Limbs8 = std::array<uint64_t, 8>;

Limbs4 MagnitudeOf(const Int256& v) { return v.IsNegative() ? (-v).words : v.words; }

Limbs8 MultiplyMagnitudes(const Limbs4& a, const Limbs4& b) {
  Limbs8 r{};
  for (size_t i = 0; i < 4; ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < 4; ++j) {
      const U128 cur = static_cast<U128>(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<uint64_t>(cur);
      carry = static_cast<uint64_t>(cur >> 64);
    }
    r[i + 4] = carry;
  }
  return r;
}

bool LessMagnitude(const Limbs8& a, const Limbs8& b) {
  for (size_t i = 8; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// |p - q|^2 as an exact 256-bit value (any int64 points).
Int256 SquaredDistance(Point p, Point q) {
  const __int128 dx = static_cast<__int128>(p.x) - q.x;
  const __int128 dy = static_cast<__int128>(p.y) - q.y;
  return Int256::Square(dx) + Int256::Square(dy);
}

bool PointCloserThanToSegmentWide(Point p, Point a, Point b, int64_t d) {
  const __int128 dx = static_cast<__int128>(b.x) - a.x;
  const __int128 dy = static_cast<__int128>(b.y) - a.y;
  const __int128 px = static_cast<__int128>(p.x) - a.x;
  const __int128 py = static_cast<__int128>(p.y) - a.y;
  const Int256 d2 = Int256::Square(d);
  const Int256 t = Int256::Product(dx, px) + Int256::Product(dy, py);
  if (t.Sign() <= 0) return SquaredDistance(p, a) < d2;
  const Int256 length2 = Int256::Square(dx) + Int256::Square(dy);
  if (t >= length2) return SquaredDistance(p, b) < d2;
  const Int256 c = Int256::Product(px, dy) - Int256::Product(py, dx);
  const Limbs4 cm = MagnitudeOf(c);
  return LessMagnitude(MultiplyMagnitudes(cm, cm), MultiplyMagnitudes(d2.words, length2.words));
}

bool InClosedBoxOf(Point p, Point a, Point b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool InsideClosedBox(Point p, const Bounds& box) {
  return box.min_x <= p.x && p.x <= box.max_x && box.min_y <= p.y && p.y <= box.max_y;
}

// The four edges of a box in the order every box test walks them.
std::array<std::array<Point, 2>, 4> BoxEdges(const Bounds& box) {
  const Point p00{box.min_x, box.min_y};
  const Point p10{box.max_x, box.min_y};
  const Point p11{box.max_x, box.max_y};
  const Point p01{box.min_x, box.max_y};
  return {{{p00, p10}, {p10, p11}, {p11, p01}, {p01, p00}}};
}

// Signed projection f(X) of a point against the edge e0-e1:
// (X.y - e0.y)(e1.x - e0.x) - (X.x - e0.x)(e1.y - e0.y).
__int128 ProjectionFast(Point x, Point e0, Point e1) {
  return (static_cast<__int128>(x.y) - e0.y) * (static_cast<__int128>(e1.x) - e0.x) -
         (static_cast<__int128>(x.x) - e0.x) * (static_cast<__int128>(e1.y) - e0.y);
}

Int256 ProjectionWide(Point x, Point e0, Point e1) {
  return Int256::Product(static_cast<__int128>(x.y) - e0.y, static_cast<__int128>(e1.x) - e0.x) -
         Int256::Product(static_cast<__int128>(x.x) - e0.x, static_cast<__int128>(e1.y) - e0.y);
}

template <bool kWide>
bool ConvexOverlap(std::span<const Point> p, std::span<const Point> q) {
  auto separates = [&](Point e0, Point e1) {
    auto project = [&](Point x) {
      if constexpr (kWide) {
        return ProjectionWide(x, e0, e1);
      } else {
        return ProjectionFast(x, e0, e1);
      }
    };
    auto min_p = project(p[0]), max_p = min_p;
    for (const Point& x : p) {
      const auto f = project(x);
      min_p = std::min(min_p, f);
      max_p = std::max(max_p, f);
    }
    auto min_q = project(q[0]), max_q = min_q;
    for (const Point& x : q) {
      const auto f = project(x);
      min_q = std::min(min_q, f);
      max_q = std::max(max_q, f);
    }
    return min_q >= max_p || min_p >= max_q;
  };
  for (size_t i = 0; i < p.size(); ++i) {
    if (separates(p[i], p[(i + 1) % p.size()])) return false;
  }
  for (size_t i = 0; i < q.size(); ++i) {
    if (separates(q[i], q[(i + 1) % q.size()])) return false;
  }
  return true;
}

bool PointLess(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

}  // namespace

int64_t SaturatingAdd(int64_t a, int64_t b) {
  return Clamp64(static_cast<__int128>(a) + b);
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  return Clamp64(static_cast<__int128>(a) - b);
}

// ---------------------------------------------------------------------------
// Module functions

bool PointCloserThanToSegment(Point p, Point a, Point b, int64_t d) {
  if (d <= 0) return false;
  if (!(InFastRange(p) && InFastRange(a) && InFastRange(b))) {
    return PointCloserThanToSegmentWide(p, a, b, d);
  }
  const __int128 dx = static_cast<__int128>(b.x) - a.x;
  const __int128 dy = static_cast<__int128>(b.y) - a.y;
  const __int128 px = static_cast<__int128>(p.x) - a.x;
  const __int128 py = static_cast<__int128>(p.y) - a.y;
  const __int128 d2 = static_cast<__int128>(d) * d;
  const __int128 t = dx * px + dy * py;
  if (t <= 0) return px * px + py * py < d2;
  const __int128 length2 = dx * dx + dy * dy;
  if (t >= length2) {
    const __int128 qx = static_cast<__int128>(p.x) - b.x;
    const __int128 qy = static_cast<__int128>(p.y) - b.y;
    return qx * qx + qy * qy < d2;
  }
  // The foot falls inside the segment: distance^2 = c^2 / |b - a|^2.
  const __int128 c = px * dy - py * dx;
  return Int256::Square(c) < Int256::Product(d2, length2);
}

bool SegmentsCloserThan(Point a, Point b, Point c, Point e, int64_t d) {
  if (d <= 0) return false;
  const int o1 = geometry::Orientation(a, b, c);
  const int o2 = geometry::Orientation(a, b, e);
  const int o3 = geometry::Orientation(c, e, a);
  const int o4 = geometry::Orientation(c, e, b);
  if (o1 != o2 && o3 != o4) return true;
  if ((o1 == 0 && InClosedBoxOf(c, a, b)) || (o2 == 0 && InClosedBoxOf(e, a, b)) ||
      (o3 == 0 && InClosedBoxOf(a, c, e)) || (o4 == 0 && InClosedBoxOf(b, c, e))) {
    return true;
  }
  return PointCloserThanToSegment(a, c, e, d) || PointCloserThanToSegment(b, c, e, d) ||
         PointCloserThanToSegment(c, a, b, d) || PointCloserThanToSegment(e, a, b, d);
}

bool SegmentCloserThanToBox(Point a, Point b, const Bounds& box, int64_t d) {
  if (d <= 0 || !box.valid) return false;
  if (InsideClosedBox(a, box) || InsideClosedBox(b, box)) return true;
  for (const auto& edge : BoxEdges(box)) {
    if (SegmentsCloserThan(a, b, edge[0], edge[1], d)) return true;
  }
  return false;
}

bool SegmentCloserThanToObstacle(Point a, Point b, const RoutingObstacle& obstacle, int64_t d) {
  switch (obstacle.shape) {
    case ObstacleShape::Circle:
      return PointCloserThanToSegment(obstacle.a, a, b, SaturatingAdd(d, obstacle.radius));
    case ObstacleShape::Segment:
      return SegmentsCloserThan(a, b, obstacle.a, obstacle.b, SaturatingAdd(d, obstacle.radius));
    case ObstacleShape::Polygon:
      if (obstacle.polygon.size() >= 3) {
        const auto& polygon = obstacle.polygon;
        if (geometry::PointInOrOnPolygon(a, polygon) || geometry::PointInOrOnPolygon(b, polygon)) {
          return true;
        }
        // d + 1: a segment at exactly d from a polygon obstacle counts as closer.
        const int64_t bound = SaturatingAdd(d, 1);
        for (size_t i = 0; i < polygon.size(); ++i) {
          if (SegmentsCloserThan(a, b, polygon[i], polygon[(i + 1) % polygon.size()], bound)) {
            return true;
          }
        }
        return false;
      }
      return SegmentCloserThanToBox(a, b, obstacle.bounds, d);
    case ObstacleShape::Box:
    default:
      return SegmentCloserThanToBox(a, b, obstacle.bounds, d);
  }
}

namespace {

// The hull `SweptSquareInto` builds, written down directly for coordinates
// and half widths below 2^62, where no corner is clamped: a square, a
// rectangle for an axis-parallel segment, else a hexagon, counter-clockwise
// from the least corner (by x, then y) and without collinear points, as the
// monotone chain leaves it. False outside that range.
bool SweptSquareDirect(Point a, Point b, int64_t w, std::vector<Point>& out) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  auto small = [](int64_t v) { return v < kLimit && v > -kLimit; };
  if (!small(a.x) || !small(a.y) || !small(b.x) || !small(b.y) || !small(w)) return false;
  out.clear();
  const int64_t s = w < 0 ? -w : w;
  const Point p = PointLess(b, a) ? b : a;
  const Point q = PointLess(b, a) ? a : b;
  if (s == 0) {
    out.push_back(p);
    if (q != p) out.push_back(q);
    return true;
  }
  if (p.x == q.x) {  // a point or a vertical segment: q lies above p
    out.assign({Point{p.x - s, p.y - s}, Point{p.x + s, p.y - s}, Point{q.x + s, q.y + s}, Point{q.x - s, q.y + s}});
  } else if (p.y == q.y) {
    out.assign({Point{p.x - s, p.y - s}, Point{q.x + s, q.y - s}, Point{q.x + s, q.y + s}, Point{p.x - s, p.y + s}});
  } else if (q.y > p.y) {
    out.assign({Point{p.x - s, p.y - s}, Point{p.x + s, p.y - s}, Point{q.x + s, q.y - s}, Point{q.x + s, q.y + s},
                Point{q.x - s, q.y + s}, Point{p.x - s, p.y + s}});
  } else {
    out.assign({Point{p.x - s, p.y - s}, Point{q.x - s, q.y - s}, Point{q.x + s, q.y - s}, Point{q.x + s, q.y + s},
                Point{p.x + s, p.y + s}, Point{p.x - s, p.y + s}});
  }
  return true;
}

}  // namespace

void SweptSquareInto(Point a, Point b, int64_t w, std::vector<Point>& out) {
  if (SweptSquareDirect(a, b, w, out)) return;
  // Corners are formed in 128 bits and clamped, so a square around a point
  // near the int64 limits never wraps to the other side of the board.
  auto corner = [](Point p, int64_t sx, int64_t sy) {
    return Point{Clamp64(static_cast<__int128>(p.x) + sx), Clamp64(static_cast<__int128>(p.y) + sy)};
  };
  const __int128 w128 = w;
  const int64_t lo = Clamp64(-w128);
  const int64_t hi = Clamp64(w128);
  std::array<Point, 8> points{corner(a, lo, lo), corner(a, hi, lo), corner(a, hi, hi), corner(a, lo, hi),
                              corner(b, lo, lo), corner(b, hi, lo), corner(b, hi, hi), corner(b, lo, hi)};
  std::sort(points.begin(), points.end(), PointLess);
  const size_t count = static_cast<size_t>(std::unique(points.begin(), points.end()) - points.begin());
  out.clear();
  if (count <= 2) {
    out.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count));
    return;
  }

  // Monotone chain. The turn test uses the exact orientation, which holds for
  // every pair of int64 points (differences need 65 bits, products 130).
  for (size_t i = 0; i < count; ++i) {
    const Point& p = points[i];
    while (out.size() >= 2 && geometry::Orientation(out[out.size() - 2], out.back(), p) <= 0) out.pop_back();
    out.push_back(p);
  }
  const size_t lower = out.size() + 1;
  for (size_t i = count - 1; i-- > 0;) {
    const Point& p = points[i];
    while (out.size() >= lower && geometry::Orientation(out[out.size() - 2], out.back(), p) <= 0) out.pop_back();
    out.push_back(p);
  }
  out.pop_back();  // the first point again
}

std::vector<Point> SweptSquareSegment(Point a, Point b, int64_t w) {
  std::vector<Point> hull;
  hull.reserve(9);
  SweptSquareInto(a, b, w, hull);
  return hull;
}

Bounds BoundsOfPolygon(std::span<const Point> points) {
  // What including the points one by one gives, without a call and two
  // unpredictable branches per point: the classifiers ask this for every
  // probe polygon.
  Bounds box;
  if (points.empty()) return box;
  int64_t min_x = points[0].x;
  int64_t min_y = points[0].y;
  int64_t max_x = min_x;
  int64_t max_y = min_y;
  for (const Point& p : points.subspan(1)) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  box.min_x = min_x;
  box.min_y = min_y;
  box.max_x = max_x;
  box.max_y = max_y;
  box.valid = true;
  return box;
}

bool ConvexPolygonsOverlapInterior(std::span<const Point> p, std::span<const Point> q) {
  if (p.empty() || q.empty()) return false;
  const bool fast = std::all_of(p.begin(), p.end(), InFastRange) && std::all_of(q.begin(), q.end(), InFastRange);
  return fast ? ConvexOverlap<false>(p, q) : ConvexOverlap<true>(p, q);
}

bool PolygonInsideOutline(const std::vector<Point>& outline, const std::vector<Point>& polygon, int64_t margin) {
  if (outline.size() < 3 || polygon.size() < 3 || margin < 0) return false;
  // When no outline edge comes within the margin of the polygon's box (its
  // box is farther than the margin on some axis), the boundary does not
  // meet the box grown by the margin: no edge crosses, touches or comes
  // closer than the margin, no outline vertex lies in the polygon, and the
  // whole box lies on one side of the outline, which one vertex decides.
  const Bounds box = BoundsOfPolygon(polygon);
  const __int128 lo_x = static_cast<__int128>(box.min_x) - margin, hi_x = static_cast<__int128>(box.max_x) + margin;
  const __int128 lo_y = static_cast<__int128>(box.min_y) - margin, hi_y = static_cast<__int128>(box.max_y) + margin;
  const size_t n = outline.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& p = outline[i];
    const Point& q = outline[(i + 1) % n];
    const bool apart = std::max(p.x, q.x) < lo_x || std::min(p.x, q.x) > hi_x || std::max(p.y, q.y) < lo_y ||
                       std::min(p.y, q.y) > hi_y;
    if (!apart) return geometry::PolygonContainsPolygon(outline, polygon, margin);
  }
  return geometry::PointInOrOnPolygon(polygon.front(), outline);
}

// ---------------------------------------------------------------------------
// Outline screen

namespace {

// Cells on each side of the screen at most.
constexpr uint64_t kScreenCells = 128;
// A box spanning more cells than this is left to the exact test.
constexpr __int128 kScreenProbeCells = 64;

}  // namespace

OutlineScreen MakeOutlineScreen(const std::vector<Point>& outline) {
  OutlineScreen screen;
  if (outline.size() < 3) return screen;
  const Bounds area = BoundsOfPolygon(outline);
  const __int128 width = static_cast<__int128>(area.max_x) - area.min_x + 1;
  const __int128 height = static_cast<__int128>(area.max_y) - area.min_y + 1;
  const __int128 side = std::max(width, height);
  const __int128 cell = (side + kScreenCells - 1) / kScreenCells;
  if (cell > std::numeric_limits<int64_t>::max() / 4) return screen;
  screen.area = area;
  screen.cell = static_cast<int64_t>(cell);
  screen.columns = static_cast<uint64_t>((width + cell - 1) / cell);
  screen.rows = static_cast<uint64_t>((height + cell - 1) / cell);
  screen.outline_size = outline.size();
  screen.first = outline.front();
  screen.last = outline.back();

  // Blocked: a cell one of whose neighbours or itself an edge's box meets;
  // the extra ring keeps boxes that only touch a cell's side counted.
  const uint64_t columns = screen.columns;
  const uint64_t rows = screen.rows;
  std::vector<uint8_t> blocked(columns * rows, 0);
  auto index = [&](int64_t v, int64_t origin, uint64_t count) {
    const __int128 k = (static_cast<__int128>(v) - origin) / cell;
    return static_cast<uint64_t>(std::clamp<__int128>(k, 0, static_cast<__int128>(count) - 1));
  };
  for (size_t i = 0; i < outline.size(); ++i) {
    const Point& p = outline[i];
    const Point& q = outline[(i + 1) % outline.size()];
    const uint64_t c0 = index(std::min(p.x, q.x), area.min_x, columns);
    const uint64_t c1 = index(std::max(p.x, q.x), area.min_x, columns);
    const uint64_t r0 = index(std::min(p.y, q.y), area.min_y, rows);
    const uint64_t r1 = index(std::max(p.y, q.y), area.min_y, rows);
    for (uint64_t r = r0 == 0 ? 0 : r0 - 1; r <= std::min(r1 + 1, rows - 1); ++r) {
      for (uint64_t c = c0 == 0 ? 0 : c0 - 1; c <= std::min(c1 + 1, columns - 1); ++c) blocked[r * columns + c] = 1;
    }
  }

  // Side-sharing clear cells share a side no edge meets, so they lie on one
  // side of the outline: one exact test decides each group.
  screen.inside.assign(columns * rows, 0);
  std::vector<uint8_t> seen(columns * rows, 0);
  std::vector<uint64_t> group;
  std::vector<uint64_t> stack;
  for (uint64_t start = 0; start < columns * rows; ++start) {
    if (blocked[start] != 0 || seen[start] != 0) continue;
    group.clear();
    stack.assign(1, start);
    seen[start] = 1;
    while (!stack.empty()) {
      const uint64_t k = stack.back();
      stack.pop_back();
      group.push_back(k);
      const uint64_t r = k / columns;
      const uint64_t c = k % columns;
      auto visit = [&](uint64_t n) {
        if (blocked[n] == 0 && seen[n] == 0) {
          seen[n] = 1;
          stack.push_back(n);
        }
      };
      if (c > 0) visit(k - 1);
      if (c + 1 < columns) visit(k + 1);
      if (r > 0) visit(k - columns);
      if (r + 1 < rows) visit(k + columns);
    }
    const Point corner{static_cast<int64_t>(area.min_x + static_cast<__int128>(start % columns) * cell),
                       static_cast<int64_t>(area.min_y + static_cast<__int128>(start / columns) * cell)};
    if (geometry::PointInOrOnPolygon(corner, outline)) {
      for (const uint64_t k : group) screen.inside[k] = 1;
    }
  }
  return screen;
}

bool OutlineScreen::SurelyInside(const std::vector<Point>& outline, const Bounds& box, int64_t margin) const {
  if (cell <= 0 || !box.valid || outline.size() != outline_size || outline.front() != first ||
      outline.back() != last) {
    return false;
  }
  const __int128 lo_x = static_cast<__int128>(box.min_x) - margin, hi_x = static_cast<__int128>(box.max_x) + margin;
  const __int128 lo_y = static_cast<__int128>(box.min_y) - margin, hi_y = static_cast<__int128>(box.max_y) + margin;
  if (lo_x < area.min_x || hi_x > area.max_x || lo_y < area.min_y || hi_y > area.max_y) return false;
  const __int128 c0 = (lo_x - area.min_x) / cell, c1 = (hi_x - area.min_x) / cell;
  const __int128 r0 = (lo_y - area.min_y) / cell, r1 = (hi_y - area.min_y) / cell;
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > kScreenProbeCells) return false;
  for (__int128 r = r0; r <= r1; ++r) {
    for (__int128 c = c0; c <= c1; ++c) {
      if (inside[static_cast<uint64_t>(r) * columns + static_cast<uint64_t>(c)] == 0) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Public predicates

bool SegmentsTooClose(Point a, Point b, int64_t wa, Point c, Point e, int64_t wc) {
  return SegmentsCloserThan(a, b, c, e, SaturatingAdd(wa, wc));
}

bool ViaTooCloseToSegment(Point centre, int64_t r, Point a, Point b, int64_t w) {
  return PointCloserThanToSegment(centre, a, b, SaturatingAdd(r, w));
}

bool SegmentEntersKeepout(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer,
                          int64_t reach) {
  TICKWARDEN_SCOPE("SegmentEntersKeepout");
  thread_local std::vector<Point> swept;
  SweptSquareInto(a, b, reach, swept);
  const Bounds probe = BoundsOfPolygon(swept);
  const int64_t extra =
      geometry.least_clearance < reach ? SaturatingSub(reach, geometry.least_clearance) : reach;

  // Candidates go into a list of the calling thread's own, reused from call
  // to call so that a query allocates nothing once it has grown.
  thread_local std::vector<uint64_t> candidates;
  const bool index_current =
      !geometry.index.nodes.empty() && geometry.index.box_count == geometry.obstacles.size();
  if (index_current) {
    geometry.index.Overlapping(probe, candidates);
    candidates.insert(candidates.end(), geometry.unbounded_obstacles.begin(),
                      geometry.unbounded_obstacles.end());
  } else {
    candidates.clear();
    for (uint64_t i = 0; i < geometry.obstacles.size(); ++i) candidates.push_back(i);
  }

  for (const uint64_t i : candidates) {
    if (i >= geometry.obstacles.size()) continue;
    const RoutingObstacle& obstacle = geometry.obstacles[i];
    if (obstacle.layer != layer || obstacle.net != -1) continue;
    if (obstacle.scope != ObstacleScope::Any && obstacle.scope != ObstacleScope::Track) continue;
    const Bounds& box = obstacle.bounds;
    if (!(probe.min_x < box.max_x && box.min_x < probe.max_x && probe.min_y < box.max_y &&
          box.min_y < probe.max_y)) {
      continue;
    }
    const int64_t threshold = obstacle.board_edge ? SaturatingAdd(obstacle.own_clearance, extra) : reach;
    if (SegmentCloserThanToObstacle(a, b, obstacle, threshold)) return true;
  }
  return false;
}

bool SegmentTouchesPolygon(Point a, Point b, const std::vector<Point>& polygon) {
  if (polygon.size() < 3) return false;
  if (geometry::PointInOrOnPolygon(a, polygon) || geometry::PointInOrOnPolygon(b, polygon)) return true;
  for (size_t i = 0; i < polygon.size(); ++i) {
    if (SegmentsCloserThan(a, b, polygon[i], polygon[(i + 1) % polygon.size()], 1)) return true;
  }
  return false;
}

bool BoxesShareAPoint(const Bounds& a, const Bounds& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

bool BoxTouchesPolygon(const Bounds& box, const std::vector<Point>& polygon) {
  if (polygon.size() < 3) return false;
  for (const Point& p : polygon) {
    if (InsideClosedBox(p, box)) return true;
  }
  for (const auto& edge : BoxEdges(box)) {
    if (SegmentTouchesPolygon(edge[0], edge[1], polygon)) return true;
  }
  return false;
}

bool DiscTouchesPadOutline(const std::array<Point, 4>& corners, Point centre, int64_t r) {
  // The polygon test takes a list; the calling thread's own list is reused so
  // that the check allocates nothing once it has run.
  thread_local std::vector<Point> outline;
  outline.assign(corners.begin(), corners.end());
  if (geometry::PointInOrOnPolygon(centre, outline)) return true;
  for (size_t i = 0; i < 4; ++i) {
    if (PointCloserThanToSegment(centre, corners[i], corners[(i + 1) % 4], r)) return true;
  }
  return false;
}

bool ViaSegmentContactIsCentred(Point centre, int64_t r, Point a, Point b, int64_t w) {
  if (PointOnSegment(centre, a, b)) return true;
  return !PointCloserThanToSegment(centre, a, b, SaturatingAdd(r, w));
}

bool SegmentContactsSameNetViasOnlyAtCentres(const Board& board, int32_t net, Point a, Point b,
                                             int64_t w) {
  for (const Via& via : board.vias) {
    if (via.net != net) continue;
    if (PointOnSegment(via.at, a, b)) continue;
    if (PointCloserThanToSegment(via.at, a, b, SaturatingAdd(w, via.diameter / 2))) return false;
  }
  return true;
}

}  // namespace router::routing
