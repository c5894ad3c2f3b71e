#include "core/pad_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/exact_products.h"

namespace router {
namespace {

using exact::Int128;
using exact::UInt128;

constexpr double kPi = 3.141592653589793;
constexpr double kMillidegreesPerPi = 180000.0;
// A point joins a pad's copper only this far inside its edge.
constexpr double kJoinMargin = 10000.0;
// The join margin times sqrt(2): how far a chamfer line moves inward,
// measured as |x| + |y|.
constexpr double kChamferJoinShift = 14142.135623730952;
constexpr double kPartsPerMillion = 1000000.0;
// The largest half-width and coordinate difference the exact track test takes.
constexpr Int128 kTrackLimit = 4294967295;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kInt64Max : kInt64Min;
  return out;
}

int64_t ClampToInt64(Int128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<int64_t>(v);
}

// Nearest integer, halves away from zero, saturating at the int64 ends (a
// plain llround of an out-of-range double has no defined result).
int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;  // 2^63 as a double
  if (v <= -9223372036854775808.0) return kInt64Min;
  return std::llround(v);
}

double Difference(int64_t a, int64_t b) { return detail::DifferenceAsDouble(a, b); }

// The pad's angle plus the footprint's, in millidegrees. Formed in 128 bits
// so that no pair of file values can overflow.
Int128 TotalRotation(const Footprint& footprint, const Pad& pad) {
  return static_cast<Int128>(pad.rotation) + footprint.rotation;
}

struct Rotation {
  double cos = 1.0;
  double sin = 0.0;
};

Rotation RotationOf(Int128 millidegrees) {
  const double radians = static_cast<double>(millidegrees) * kPi / kMillidegreesPerPi;
  return Rotation{std::cos(radians), std::sin(radians)};
}

// Placement rotation of the local vector (x, y), then a saturating move to
// `origin`: x' = round(x cos t + y sin t), y' = round(y cos t - x sin t).
Point Place(Point origin, double x, double y, const Rotation& r) {
  const int64_t rx = RoundToInt64(x * r.cos + y * r.sin);
  const int64_t ry = RoundToInt64(y * r.cos - x * r.sin);
  return Point{SaturatingAdd(origin.x, rx), SaturatingAdd(origin.y, ry)};
}

Point Place(Point origin, Point local, const Rotation& r) {
  return Place(origin, static_cast<double>(local.x), static_cast<double>(local.y), r);
}

bool IsNonPlatedHole(const Pad& pad) { return pad.type == "np_thru_hole"; }

// Corner radius of a rounded rectangle with smaller half side `a`.
double RoundRectRadius(const Pad& pad, double a) {
  if (!pad.roundrect_ratio) return a;
  return std::min(static_cast<double>(*pad.roundrect_ratio) * (a + a) / kPartsPerMillion, a);
}

// The join rule of ovals and rounded rectangles in the pad's local frame.
bool RoundedRectangleJoins(const Pad& pad, double lx, double ly, double hx, double hy, double q) {
  const double ax = std::abs(lx);
  const double ay = std::abs(ly);
  const double bx = hx - kJoinMargin;
  const double by = hy - kJoinMargin;
  if (bx <= 0 || by <= 0 || ax > bx || ay > by) return false;
  const double inner_radius = std::max(q - kJoinMargin, 0.0);
  if (ax > bx - inner_radius && ay > by - inner_radius) {
    const double ex = ax - (bx - inner_radius);
    const double ey = ay - (by - inner_radius);
    if (ex * ex + ey * ey > inner_radius * inner_radius) return false;
  }
  if (pad.chamfer_ratio != 0) {
    const double a = std::min(hx, hy);
    const double cut = hx + hy - (a + a) * static_cast<double>(pad.chamfer_ratio) / kPartsPerMillion - kChamferJoinShift;
    if (ax + ay > cut) return false;
  }
  return true;
}

bool CircleJoins(double lx, double ly, double a) {
  if (!(a > kJoinMargin)) return false;
  const double r = a - kJoinMargin;
  return lx * lx + ly * ly <= r * r;
}

// The outline turns one way only. Collinear runs are skipped; an outline
// with no turn at all is not convex.
bool OutlineIsConvex(const std::vector<Point>& outline) {
  const size_t n = outline.size();
  int turn = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point a = outline[i];
    const Point b = outline[(i + 1) % n];
    const Point c = outline[(i + 2) % n];
    const int sign = exact::SignOfProductDifference(static_cast<Int128>(b.x) - a.x, static_cast<Int128>(c.y) - b.y,
                                                    static_cast<Int128>(b.y) - a.y, static_cast<Int128>(c.x) - b.x);
    if (sign == 0) continue;
    if (turn == 0) {
      turn = sign;
    } else if (sign != turn) {
      return false;
    }
  }
  return turn != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement

Point Board::FootprintBoardPosition(const Footprint& footprint, Point local) const {
  return Place(footprint.position, local, RotationOf(footprint.rotation));
}

Point Board::PadBoardPosition(const Footprint& footprint, const Pad& pad) const {
  return FootprintBoardPosition(footprint, pad.offset);
}

Point Board::PadCopperCentre(const Footprint& footprint, const Pad& pad) const {
  const Point anchor = PadBoardPosition(footprint, pad);
  if (pad.drill_offset.x == 0 && pad.drill_offset.y == 0) return anchor;
  return Place(anchor, pad.drill_offset, RotationOf(TotalRotation(footprint, pad)));
}

std::array<Point, 4> Board::PadBoardCorners(const Footprint& footprint, const Pad& pad) const {
  const Point centre = PadCopperCentre(footprint, pad);
  const Rotation r = RotationOf(TotalRotation(footprint, pad));
  const int64_t hx = pad.size.x / 2;
  const int64_t hy = pad.size.y / 2;
  return {Place(centre, Point{-hx, -hy}, r), Place(centre, Point{hx, -hy}, r), Place(centre, Point{hx, hy}, r),
          Place(centre, Point{-hx, hy}, r)};
}

std::vector<Point> Board::PadBoardPolygon(const Footprint& footprint, const Pad& pad) const {
  if (pad.outline.empty()) {
    const auto corners = PadBoardCorners(footprint, pad);
    return std::vector<Point>(corners.begin(), corners.end());
  }
  const Point centre = PadCopperCentre(footprint, pad);
  const Rotation r = RotationOf(TotalRotation(footprint, pad));
  std::vector<Point> placed;
  placed.reserve(pad.outline.size());
  for (const Point& local : pad.outline) placed.push_back(Place(centre, local, r));
  return placed;
}

int64_t PadCopperReach(const Pad& pad) {
  Int128 reach = std::max(pad.size.x, pad.size.y);
  for (const auto* points : {&pad.outline, &pad.padstack_polygon}) {
    for (const Point& p : *points) {
      reach = std::max(reach, static_cast<Int128>(exact::Magnitude(p.x)) + static_cast<Int128>(exact::Magnitude(p.y)));
    }
  }
  return ClampToInt64(reach);
}

// ---------------------------------------------------------------------------
// Polygon tests

namespace detail {

bool PointInPolygon(Point p, const std::vector<Point>& polygon) {
  if (polygon.size() < 3) return false;
  bool inside = false;
  Point prev = polygon.back();
  for (const Point& cur : polygon) {
    if (EdgeCrossesRightOf(p, prev, cur)) inside = !inside;
    prev = cur;
  }
  return inside;
}

bool InsidePolygonBy(double x, double y, const std::vector<Point>& polygon, double margin) {
  if (polygon.size() < 3) return false;
  const double margin_squared = margin * margin;
  bool inside = false;
  Point prev = polygon.back();
  for (const Point& cur : polygon) {
    const double cx = static_cast<double>(cur.x);
    const double cy = static_cast<double>(cur.y);
    const double dx = Difference(prev.x, cur.x);
    const double dy = Difference(prev.y, cur.y);
    const double length_squared = dx * dx + dy * dy;
    double t = 0.0;
    if (length_squared > 0) t = std::clamp(((x - cx) * dx + (y - cy) * dy) / length_squared, 0.0, 1.0);
    const double ox = x - (cx + t * dx);
    const double oy = y - (cy + t * dy);
    if (ox * ox + oy * oy < margin_squared) return false;
    if ((cy > y) != (static_cast<double>(prev.y) > y)) {
      if ((y - cy) * dx / dy + cx > x) inside = !inside;
    }
    prev = cur;
  }
  return inside;
}

bool PointWithinTrack(Point p, int64_t r, Point a, Point b) {
  if (r <= 0 || r > kTrackLimit) return false;
  // Cheap box rejection first; 128-bit bounds never leave their range.
  const Int128 radius = r;
  if (p.x < std::min(a.x, b.x) - radius || p.x > std::max(a.x, b.x) + radius) return false;
  if (p.y < std::min(a.y, b.y) - radius || p.y > std::max(a.y, b.y) + radius) return false;
  const Int128 dx = static_cast<Int128>(b.x) - a.x;
  const Int128 dy = static_cast<Int128>(b.y) - a.y;
  const Int128 px = static_cast<Int128>(p.x) - a.x;
  const Int128 py = static_cast<Int128>(p.y) - a.y;
  for (Int128 v : {dx, dy, px, py}) {
    if (v < -kTrackLimit || v > kTrackLimit) return false;
  }
  const Int128 r2 = radius * radius;
  const Int128 dot = dx * px + dy * py;
  const Int128 length2 = dx * dx + dy * dy;
  if (dot <= 0 || length2 == 0) return px * px + py * py < r2;
  if (dot >= length2) {
    const Int128 bx = px - dx;
    const Int128 by = py - dy;
    return bx * bx + by * by < r2;
  }
  // The cross product needs 65 bits, its square 130 and r^2 * |D|^2 up to
  // 129: compare them as 256-bit magnitudes.
  const UInt128 cross = exact::Magnitude(dx * py - dy * px);
  return exact::Compare(exact::Multiply(cross, cross),
                        exact::Multiply(static_cast<UInt128>(r2), static_cast<UInt128>(length2))) < 0;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Pad copper

bool Board::PadCopperContains(const Footprint& footprint, const Pad& pad, Point point) const {
  if (!pad.outline.empty()) {
    if (detail::PointInPolygon(point, PadBoardPolygon(footprint, pad))) return true;
    const auto corners = PadBoardCorners(footprint, pad);
    return detail::PointInPolygon(point, std::vector<Point>(corners.begin(), corners.end()));
  }
  if (pad.shape == "rect") {
    const auto corners = PadBoardCorners(footprint, pad);
    return detail::PointInPolygon(point, std::vector<Point>(corners.begin(), corners.end()));
  }
  if (pad.shape == "circle") {
    const double r = static_cast<double>(std::min(pad.size.x, pad.size.y)) * 0.5;
    const Point c = PadCopperCentre(footprint, pad);
    const double dx = Difference(point.x, c.x);
    const double dy = Difference(point.y, c.y);
    return r * r > dx * dx + dy * dy;
  }
  return false;
}

bool Board::PadCopperJoins(const Footprint& footprint, const Pad& pad, Point point) const {
  if (IsNonPlatedHole(pad) || pad.padstack) return false;
  const Point c = PadCopperCentre(footprint, pad);
  const Int128 h = PadCopperReach(pad);
  const Int128 ox = static_cast<Int128>(point.x) - c.x;
  const Int128 oy = static_cast<Int128>(point.y) - c.y;
  if (ox > h || -ox > h || oy > h || -oy > h) return false;

  // Into the pad's local frame: the inverse of the placement rotation.
  const Rotation r = RotationOf(TotalRotation(footprint, pad));
  const double dx = static_cast<double>(ox);
  const double dy = static_cast<double>(oy);
  const double lx = dx * r.cos - dy * r.sin;
  const double ly = dx * r.sin + dy * r.cos;

  if (!pad.padstack_polygon.empty()) return detail::InsidePolygonBy(lx, ly, pad.padstack_polygon, kJoinMargin);

  const double hx = static_cast<double>(pad.size.x) * 0.5;
  const double hy = static_cast<double>(pad.size.y) * 0.5;
  const double a = std::min(hx, hy);
  if (pad.shape == "rect") return std::abs(lx) <= hx - kJoinMargin && std::abs(ly) <= hy - kJoinMargin;
  if (pad.shape == "oval") return RoundedRectangleJoins(pad, lx, ly, hx, hy, a);
  if (pad.shape == "roundrect") return RoundedRectangleJoins(pad, lx, ly, hx, hy, RoundRectRadius(pad, a));
  if (pad.shape == "circle") return CircleJoins(lx, ly, a);
  if (pad.shape == "custom") {
    if (pad.outline.empty()) return false;
    if (detail::InsidePolygonBy(lx, ly, pad.outline, kJoinMargin)) return true;
    return CircleJoins(lx, ly, a);
  }
  return false;
}

std::vector<Point> Board::PadExactCopper(const Footprint& footprint, const Pad& pad) const {
  if (IsNonPlatedHole(pad) || pad.padstack || !pad.padstack_polygon.empty() || pad.chamfer_ratio != 0) return {};
  if (TotalRotation(footprint, pad) % 90000 != 0) return {};
  if (pad.shape == "rect" && pad.size.x > 0 && pad.size.y > 0) {
    const auto corners = PadBoardCorners(footprint, pad);
    return std::vector<Point>(corners.begin(), corners.end());
  }
  if (pad.shape == "custom" && pad.outline.size() >= 3 && OutlineIsConvex(pad.outline)) {
    return PadBoardPolygon(footprint, pad);
  }
  return {};
}

std::vector<Point> Board::PadInnerCopper(const Footprint& footprint, const Pad& pad) const {
  if (IsNonPlatedHole(pad) || pad.padstack || !pad.padstack_polygon.empty() || pad.chamfer_ratio != 0) return {};
  double hx = static_cast<double>(pad.size.x) * 0.5 - kJoinMargin;
  double hy = static_cast<double>(pad.size.y) * 0.5 - kJoinMargin;
  const double a = static_cast<double>(std::min(pad.size.x, pad.size.y)) * 0.5;
  double radius = 0.0;
  if (pad.shape == "circle" || (pad.shape == "custom" && !pad.outline.empty())) {
    // The anchor circle.
    hx = hy = radius = a - kJoinMargin;
  } else if (pad.shape == "oval") {
    radius = std::max(a - kJoinMargin, 0.0);
  } else if (pad.shape == "rect") {
    radius = 0.0;
  } else if (pad.shape == "roundrect") {
    radius = std::max(RoundRectRadius(pad, a) - kJoinMargin, 0.0);
  } else {
    return {};
  }
  if (!(hx > 0) || !(hy > 0)) return {};

  const Point centre = PadCopperCentre(footprint, pad);
  const Rotation r = RotationOf(TotalRotation(footprint, pad));
  const double ex = hx - radius;
  const double ey = hy - radius;
  const double corner_x[4] = {ex, -ex, -ex, ex};
  const double corner_y[4] = {ey, ey, -ey, -ey};
  // Each rounded corner is a quarter turn in 8 steps (9 points).
  const int steps = radius > 0 ? 8 : 0;
  std::vector<Point> polygon;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j <= steps; ++j) {
      const double f = ((j * 0.125) + i) * kPi * 0.5;
      const Point placed = Place(centre, corner_x[i] + radius * std::cos(f), corner_y[i] + radius * std::sin(f), r);
      if (!polygon.empty() && (placed == polygon.back() || placed == polygon.front())) continue;
      polygon.push_back(placed);
    }
  }
  if (polygon.size() < 3) return {};
  return polygon;
}

// ---------------------------------------------------------------------------
// Copper pieces

namespace {

// Corner radius of a rounded rectangle: the smaller side times the ratio,
// rounded half up as the design tool rounds it, and at most half that side.
int64_t PieceCornerRadius(const Pad& pad) {
  const Int128 smaller = std::max<int64_t>(std::min(pad.size.x, pad.size.y), 0);
  const Int128 ppm = pad.roundrect_ratio.value_or(250000);
  return ClampToInt64(std::min<Int128>((smaller * ppm + 500000) / 1000000, smaller / 2));
}

// Drops repeated neighbours (the last point neighbours the first), so a
// rectangle of zero width becomes the segment it is.
std::vector<Point> WithoutRepeats(std::vector<Point> points) {
  std::vector<Point> out;
  for (const Point& p : points) {
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

constexpr Int128 kPieceLimit = Int128{1} << 60;
// Below this half size in both directions a rounded rectangle is its disc.
constexpr int64_t kSmallestRoundedCore = 100;

int Orient(Point a, Point b, Point c) {
  return exact::SignOfProductDifference(static_cast<Int128>(b.x) - a.x, static_cast<Int128>(c.y) - a.y,
                                        static_cast<Int128>(b.y) - a.y, static_cast<Int128>(c.x) - a.x);
}

// c lies within the box of a-b (used once c is known to be collinear).
bool WithinBox(Point c, Point a, Point b) {
  return c.x >= std::min(a.x, b.x) && c.x <= std::max(a.x, b.x) && c.y >= std::min(a.y, b.y) &&
         c.y <= std::max(a.y, b.y);
}

// The closed segments a-b and c-d share a point (either may be one point).
bool SegmentsMeet(Point a, Point b, Point c, Point d) {
  const int o1 = Orient(a, b, c);
  const int o2 = Orient(a, b, d);
  const int o3 = Orient(c, d, a);
  const int o4 = Orient(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  if (o1 == 0 && WithinBox(c, a, b)) return true;
  if (o2 == 0 && WithinBox(d, a, b)) return true;
  if (o3 == 0 && WithinBox(a, c, d)) return true;
  if (o4 == 0 && WithinBox(b, c, d)) return true;
  return false;
}

// The squared distance from p to the segment a-b is below r2. Coordinate
// differences stay below 2^61, so every product below fits its width.
bool PointNearSegment(Point p, Point a, Point b, UInt128 r2) {
  const Int128 dx = static_cast<Int128>(b.x) - a.x;
  const Int128 dy = static_cast<Int128>(b.y) - a.y;
  const Int128 px = static_cast<Int128>(p.x) - a.x;
  const Int128 py = static_cast<Int128>(p.y) - a.y;
  const Int128 dot = dx * px + dy * py;
  const Int128 length2 = dx * dx + dy * dy;
  if (length2 == 0 || dot <= 0) return static_cast<UInt128>(px * px + py * py) < r2;
  if (dot >= length2) {
    const Int128 bx = px - dx;
    const Int128 by = py - dy;
    return static_cast<UInt128>(bx * bx + by * by) < r2;
  }
  const UInt128 cross = exact::Magnitude(dx * py - dy * px);
  return exact::Compare(exact::Multiply(cross, cross), exact::Multiply(r2, static_cast<UInt128>(length2))) < 0;
}

// p lies inside the polygon by the even-odd rule, decided exactly; points on
// the boundary may go either way (the edge tests settle them).
bool StrictlyInside(Point p, const std::vector<Point>& polygon) {
  bool inside = false;
  Point prev = polygon.back();
  for (const Point& cur : polygon) {
    if ((prev.y > p.y) != (cur.y > p.y)) {
      const int side = Orient(prev, cur, p);
      if (cur.y > prev.y ? side > 0 : side < 0) inside = !inside;
    }
    prev = cur;
  }
  return inside;
}

template <typename Visit>
bool AnyEdge(const std::vector<Point>& core, Visit&& visit) {
  if (core.size() == 1) return visit(core[0], core[0]);
  if (core.size() == 2) return visit(core[0], core[1]);
  for (size_t i = 0; i < core.size(); ++i) {
    if (visit(core[i], core[(i + 1) % core.size()])) return true;
  }
  return false;
}

}  // namespace

bool PadSpansItsLayers(const Pad& pad) { return pad.type != "smd" && pad.type != "connect" && !IsNonPlatedHole(pad); }

std::vector<CopperPiece> PadCopperPieces(const Board& board, const Footprint& footprint, const Pad& pad) {
  if (IsNonPlatedHole(pad) || pad.padstack || !pad.padstack_polygon.empty()) return {};
  const Point centre = board.PadCopperCentre(footprint, pad);
  const Rotation r = RotationOf(TotalRotation(footprint, pad));
  const auto placed = [&](int64_t x, int64_t y) { return Place(centre, Point{x, y}, r); };
  const int64_t sx = pad.size.x;
  const int64_t sy = pad.size.y;
  const int64_t hx = sx / 2;
  const int64_t hy = sy / 2;
  std::vector<CopperPiece> pieces;
  if (!pad.outline.empty()) {
    pieces.push_back(CopperPiece{WithoutRepeats(board.PadBoardPolygon(footprint, pad)), 0});
    if (std::min(sx, sy) > 1) pieces.push_back(CopperPiece{{centre}, std::min(sx, sy) / 2});
  } else if (pad.shape == "circle") {
    pieces.push_back(CopperPiece{{centre}, std::max<int64_t>(hx, 0)});
  } else if (pad.shape == "oval") {
    if (sx == sy) {
      pieces.push_back(CopperPiece{{centre}, std::max<int64_t>(hx, 0)});
    } else if (sx > sy) {
      const int64_t d = (sx - sy) / 2;
      pieces.push_back(CopperPiece{{placed(-d, 0), placed(d, 0)}, std::max<int64_t>(sy / 2, 0)});
    } else {
      const int64_t d = (sy - sx) / 2;
      pieces.push_back(CopperPiece{{placed(0, -d), placed(0, d)}, std::max<int64_t>(sx / 2, 0)});
    }
  } else if ((pad.shape == "rect" || pad.shape == "roundrect") && pad.chamfer_ratio != 0) {
    const Int128 smaller = std::max<int64_t>(std::min(sx, sy), 0);
    const int64_t c = ClampToInt64((smaller * pad.chamfer_ratio + 500000) / 1000000);
    pieces.push_back(CopperPiece{WithoutRepeats({placed(-hx + c, -hy), placed(hx - c, -hy), placed(hx, -hy + c),
                                                 placed(hx, hy - c), placed(hx - c, hy), placed(-hx + c, hy),
                                                 placed(-hx, hy - c), placed(-hx, -hy + c)}),
                                 0});
  } else if (pad.shape == "roundrect") {
    const int64_t radius = PieceCornerRadius(pad);
    const int64_t cx = std::max<int64_t>(hx - radius, 0);
    const int64_t cy = std::max<int64_t>(hy - radius, 0);
    if (cx < kSmallestRoundedCore && cy < kSmallestRoundedCore) {
      pieces.push_back(CopperPiece{{centre}, radius});
    } else {
      pieces.push_back(
          CopperPiece{WithoutRepeats({placed(-cx, -cy), placed(cx, -cy), placed(cx, cy), placed(-cx, cy)}), radius});
    }
  } else if (pad.shape == "rect") {
    const auto corners = board.PadBoardCorners(footprint, pad);
    pieces.push_back(CopperPiece{WithoutRepeats(std::vector<Point>(corners.begin(), corners.end())), 0});
  } else if (pad.shape == "custom" && std::min(sx, sy) > 1) {
    // A custom pad that draws nothing is its anchor.
    pieces.push_back(CopperPiece{{centre}, std::min(sx, sy) / 2});
  }
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const CopperPiece& p) { return p.core.empty(); }),
               pieces.end());
  return pieces;
}

bool CopperPiecesMeet(const CopperPiece& a, const CopperPiece& b) {
  if (a.core.empty() || b.core.empty() || a.radius < 0 || b.radius < 0) return false;
  if (a.radius >= kPieceLimit || b.radius >= kPieceLimit) return false;
  const Int128 reach = static_cast<Int128>(a.radius) + b.radius;
  Bounds box_a;
  Bounds box_b;
  for (const Point& p : a.core) box_a.Include(p);
  for (const Point& p : b.core) box_b.Include(p);
  if (static_cast<Int128>(box_a.min_x) - reach > box_b.max_x || static_cast<Int128>(box_b.min_x) - reach > box_a.max_x ||
      static_cast<Int128>(box_a.min_y) - reach > box_b.max_y || static_cast<Int128>(box_b.min_y) - reach > box_a.max_y) {
    return false;
  }
  // Every coordinate difference below stays under 2^61.
  const Int128 width = static_cast<Int128>(std::max(box_a.max_x, box_b.max_x)) - std::min(box_a.min_x, box_b.min_x);
  const Int128 height = static_cast<Int128>(std::max(box_a.max_y, box_b.max_y)) - std::min(box_a.min_y, box_b.min_y);
  if (width >= kPieceLimit || height >= kPieceLimit) return false;

  if (a.core.size() >= 3 && std::any_of(b.core.begin(), b.core.end(), [&](Point p) { return StrictlyInside(p, a.core); })) {
    return true;
  }
  if (b.core.size() >= 3 && std::any_of(a.core.begin(), a.core.end(), [&](Point p) { return StrictlyInside(p, b.core); })) {
    return true;
  }
  const UInt128 r2 = static_cast<UInt128>(reach) * static_cast<UInt128>(reach);
  return AnyEdge(a.core, [&](Point a0, Point a1) {
    return AnyEdge(b.core, [&](Point b0, Point b1) {
      if (SegmentsMeet(a0, a1, b0, b1)) return true;
      if (reach == 0) return false;
      return PointNearSegment(a0, b0, b1, r2) || PointNearSegment(a1, b0, b1, r2) ||
             PointNearSegment(b0, a0, a1, r2) || PointNearSegment(b1, a0, a1, r2);
    });
  });
}

// ---------------------------------------------------------------------------
// Track, via and segment tests

bool PointOnSegment(Point p, Point a, Point b) {
  if (p.x < std::min(a.x, b.x) || p.x > std::max(a.x, b.x)) return false;
  if (p.y < std::min(a.y, b.y) || p.y > std::max(a.y, b.y)) return false;
  return exact::SignOfProductDifference(static_cast<Int128>(p.y) - a.y, static_cast<Int128>(b.x) - a.x,
                                        static_cast<Int128>(b.y) - a.y, static_cast<Int128>(p.x) - a.x) == 0;
}

bool CopperEndInsideTrack(Point end, Point a, Point b, int64_t width) {
  if (width <= 0) return false;
  return detail::PointWithinTrack(end, width / 2, a, b);
}

bool CopperEndInsideVia(Point end, const Via& via) {
  if (via.diameter <= 0) return false;
  const UInt128 dx = exact::Magnitude(static_cast<Int128>(end.x) - via.at.x);
  const UInt128 dy = exact::Magnitude(static_cast<Int128>(end.y) - via.at.y);
  // d < 2^63, so d^2 < 2^126 and any offset of 2^62 or more on one axis is
  // already outside; below that 4 (dx^2 + dy^2) < 2^127 fits.
  constexpr UInt128 kOutside = UInt128{1} << 62;
  if (dx >= kOutside || dy >= kOutside) return false;
  const UInt128 d = static_cast<UInt128>(via.diameter);
  return 4 * (dx * dx + dy * dy) < d * d;
}

}  // namespace router
