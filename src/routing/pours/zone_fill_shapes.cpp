#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "geometry/board_outline.h"
#include "routing/pours/zone_fill_exact_internal.h"

namespace router::routing::pour_exact {

namespace {

int64_t Saturated(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// llround of a double that may lie outside the int64 range.
int64_t Rounded(double v) {
  if (!(v > -9.2e18)) return std::numeric_limits<int64_t>::min();
  if (!(v < 9.2e18)) return std::numeric_limits<int64_t>::max();
  return std::llround(v);
}

geometry::OffsetJoin JoinOf(uint8_t join) {
  if (join == 0) return geometry::OffsetJoin::Miter;
  if (join == 2) return geometry::OffsetJoin::Square;
  return geometry::OffsetJoin::Round;
}

}  // namespace

int64_t Sum(std::initializer_list<int64_t> terms) {
  __int128 total = 0;
  for (const int64_t term : terms) total += term;
  return Saturated(total);
}

bool Meets(const Box& a, const Box& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

Box GrownBox(const Box& box, int64_t m) {
  if (box.min_x > box.max_x || box.min_y > box.max_y) return box;
  return Box{Saturated(static_cast<__int128>(box.min_x) - m), Saturated(static_cast<__int128>(box.min_y) - m),
             Saturated(static_cast<__int128>(box.max_x) + m), Saturated(static_cast<__int128>(box.max_y) + m)};
}

Polygon Placed(const Board& board, const Footprint& footprint, const Pad& pad, const Polygon& points) {
  const Point c = board.PadCopperCentre(footprint, pad);
  const double a = static_cast<double>(footprint.rotation + pad.rotation) * std::numbers::pi / 180000.0;
  const double cs = std::cos(a);
  const double sn = std::sin(a);
  Polygon out;
  out.reserve(points.size());
  for (const Point& p : points) {
    const double x = static_cast<double>(p.x);
    const double y = static_cast<double>(p.y);
    out.push_back(Point{Saturated(static_cast<__int128>(c.x) + Rounded(cs * x + sn * y)),
                        Saturated(static_cast<__int128>(c.y) + Rounded(cs * y - sn * x))});
  }
  return out;
}

Polygon PadCopper(const Board& board, const Footprint& footprint, const Pad& pad, int64_t tolerance) {
  if (!pad.outline.empty()) return board.PadBoardPolygon(footprint, pad);
  const int64_t hx = pad.size.x / 2;
  const int64_t hy = pad.size.y / 2;
  const Polygon rectangle{{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  if (pad.shape == "circle" && pad.size.x > 1) {
    const Polygon circle = geometry::CirclePolygon(Point{0, 0}, static_cast<double>(hx), tolerance);
    if (!circle.empty()) return Placed(board, footprint, pad, circle);
  } else if (pad.shape == "oval" && pad.size.x > 1 && pad.size.y >= 2) {
    const int64_t r = std::min(hx, hy);
    const int64_t big = std::max(hx, hy);
    const geometry::Path core = hx < hy ? geometry::Path{{0, r - big}, {0, big - r}}
                                        : geometry::Path{{r - big, 0}, {big - r, 0}};
    const geometry::PathSet buffer = geometry::BufferPath(core, Sum({r, tolerance, 2}), static_cast<double>(tolerance));
    if (!buffer.empty()) return Placed(board, footprint, pad, buffer.front());
  } else if (pad.shape == "roundrect" && pad.roundrect_ratio && *pad.roundrect_ratio != 0) {
    const int64_t k = std::llround(static_cast<double>(std::min(pad.size.x, pad.size.y)) *
                                   static_cast<double>(*pad.roundrect_ratio) / 1000000.0);
    if (k > 0 && k < std::min(hx, hy)) {
      const geometry::PathSet core{{{k - hx, k - hy}, {hx - k, k - hy}, {hx - k, hy - k}, {k - hx, hy - k}}};
      const geometry::PathSet grown = geometry::Offset(
          core, Sum({tolerance, k, 2}), geometry::OffsetOptions{geometry::OffsetJoin::Round, 2.0, static_cast<double>(tolerance)});
      if (!grown.empty()) return Placed(board, footprint, pad, grown.front());
    }
  }
  return Placed(board, footprint, pad, rectangle);
}

Polygon SampleArc(const TrackArc& arc, int64_t tolerance) {
  const double sx = static_cast<double>(arc.start.x), sy = static_cast<double>(arc.start.y);
  const double mx = static_cast<double>(arc.mid.x), my = static_cast<double>(arc.mid.y);
  const double ex = static_cast<double>(arc.end.x), ey = static_cast<double>(arc.end.y);
  const double d = 2 * ((my - ey) * sx + (ey - sy) * mx + (sy - my) * ex);
  if (!(std::fabs(d) >= 1e-9)) return Polygon{arc.start, arc.end};
  const double s = sx * sx + sy * sy;
  const double m = mx * mx + my * my;
  const double e = ex * ex + ey * ey;
  const double cx = ((my - ey) * s + (ey - sy) * m + (sy - my) * e) / d;
  const double cy = ((ex - mx) * s + (sx - ex) * m + (mx - sx) * e) / d;
  const double rho = std::hypot(sx - cx, sy - cy);
  const double turn = 2 * std::numbers::pi;
  auto reduced = [&](double angle) {
    double r = std::fmod(angle, turn);
    if (r < 0) r += turn;
    return r;
  };
  const double a0 = std::atan2(sy - cy, sx - cx);
  const double am = reduced(std::atan2(my - cy, mx - cx) - a0);
  const double ae = reduced(std::atan2(ey - cy, ex - cx) - a0);
  const double sweep = ae >= am ? ae : ae - turn;
  const double t = std::acos(std::clamp(1 - static_cast<double>(tolerance) / rho, -1.0, 1.0));
  const double step = std::max(2 * t, 0.001);
  const double chords = std::ceil(std::fabs(sweep) / step);
  // A sweep below one full turn over a step of at least 0.001 rad bounds the
  // count by 6284, so the conversion is safe; NaN falls back to two chords.
  const int64_t n = chords >= 2 ? static_cast<int64_t>(std::min(chords, 1e7)) : 2;
  Polygon out;
  out.reserve(static_cast<size_t>(n) + 1);
  out.push_back(arc.start);
  for (int64_t i = 1; i < n; ++i) {
    const double angle = a0 + static_cast<double>(i) * sweep / static_cast<double>(n);
    out.push_back(Point{Rounded(cx + rho * std::cos(angle)), Rounded(cy + rho * std::sin(angle))});
  }
  out.push_back(arc.end);
  return out;
}

PolygonList Grown(const Polygon& polygon, int64_t distance, int64_t tolerance) {
  if (distance <= 0) return PolygonList{polygon};
  return geometry::Offset(PolygonList{polygon}, Sum({distance, tolerance, 2}),
                          geometry::OffsetOptions{geometry::OffsetJoin::Round, 2.0, static_cast<double>(tolerance)});
}

PolygonList Narrowest(const PolygonList& polygons, int64_t minimum_width, uint8_t join, int64_t tolerance) {
  if (minimum_width <= 0) return polygons;
  const int64_t h = minimum_width >> 1;
  const geometry::OffsetOptions options{JoinOf(join), 2.0, static_cast<double>(tolerance)};
  const PolygonList shrunk = geometry::Offset(polygons, -h, options);
  const PolygonList back = geometry::Offset(shrunk, h, options);
  return geometry::Intersection(polygons, back, geometry::FillRule::NonZero);
}

PolygonList Rectangle(const Box& box) {
  return PolygonList{{{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y}, {box.min_x, box.max_y}}};
}

Box BoxOf(const PolygonList& polygons) {
  Box box;
  for (const Polygon& ring : polygons) {
    for (const Point& p : ring) {
      box.min_x = std::min(box.min_x, p.x);
      box.min_y = std::min(box.min_y, p.y);
      box.max_x = std::max(box.max_x, p.x);
      box.max_y = std::max(box.max_y, p.y);
    }
  }
  return box;
}

}  // namespace router::routing::pour_exact
