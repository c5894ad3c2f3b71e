#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/predicates.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

// Floor division of 128-bit values, den > 0.
__int128 FloorDiv(__int128 num, __int128 den) {
  __int128 q = num / den;
  if ((num % den != 0) && (num < 0)) --q;
  return q;
}

// The circumscribed octagon of a disc; one nanometre is added to the radius
// and every offset rounded up so that rounding never cuts into the disc.
void AppendOctagon(std::vector<Point>& out, Point c, int64_t r) {
  const double kPi = 3.14159265358979323846;
  const double big = static_cast<double>(r) / 0.9238795325112867 + 1.0;
  for (int i = 0; i < 8; ++i) {
    const double angle = kPi / 8.0 + i * kPi / 4.0;
    out.push_back({c.x + static_cast<int64_t>(std::ceil(big * std::cos(angle))),
                   c.y + static_cast<int64_t>(std::ceil(big * std::sin(angle)))});
  }
}

std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](Point l, Point r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<Point> hull;
  // Collinear points are dropped: a kept point must turn strictly left.
  auto chain = [&](auto begin, auto end) {
    const size_t floor = hull.size();
    for (auto it = begin; it != end; ++it) {
      while (hull.size() >= floor + 2 &&
             geometry::Orientation(hull[hull.size() - 2], hull.back(), *it) <= 0) {
        hull.pop_back();
      }
      hull.push_back(*it);
    }
    hull.pop_back();  // the next chain starts with this point
  };
  chain(points.begin(), points.end());
  chain(points.rbegin(), points.rend());
  return hull;
}

// Offers the feet of q on the other piece to the running best.
void Approach(Point q, const std::vector<Point>& other, double& best, Point& where) {
  auto offer = [&](Point foot) {
    const double d = std::hypot(static_cast<double>(q.x - foot.x), static_cast<double>(q.y - foot.y));
    if (d < best) {
      best = d;
      where = {(foot.x + q.x) / 2, (foot.y + q.y) / 2};
    }
  };
  if (other.size() == 1) {
    offer(other.front());
    return;
  }
  for (size_t i = 0; i + 1 < other.size(); ++i) {
    const Point a = other[i];
    const Point b = other[i + 1];
    const double dx = static_cast<double>(b.x - a.x);
    const double dy = static_cast<double>(b.y - a.y);
    const double len2 = dx * dx + dy * dy;
    double t = 0.0;
    if (len2 > 0) {
      t = (static_cast<double>(q.x - a.x) * dx + static_cast<double>(q.y - a.y) * dy) / len2;
      t = std::clamp(t, 0.0, 1.0);
    }
    offer({a.x + std::llround(t * dx), a.y + std::llround(t * dy)});
  }
}

double HalfOf(const NamedPiece& piece) {
  return piece.half_extent ? static_cast<double>(*piece.half_extent) : static_cast<double>(piece.width) * 0.5;
}

}  // namespace

bool ProperlyCross(Point a, Point b, Point c, Point d) {
  const int o1 = geometry::Orientation(a, b, c);
  const int o2 = geometry::Orientation(a, b, d);
  const int o3 = geometry::Orientation(c, d, a);
  const int o4 = geometry::Orientation(c, d, b);
  return o1 != 0 && o2 != 0 && o1 != o2 && o3 != 0 && o4 != 0 && o3 != o4;
}

Point Along(Point a, Point b, int64_t num, int64_t den) {
  // 2 * num * (b - a) needs up to 129 bits only for fractions far outside
  // [0, 1]; every caller asks within the segment, where 128 bits are exact.
  auto coordinate = [&](int64_t from, int64_t to) {
    const __int128 diff = static_cast<__int128>(to) - from;
    const __int128 twice = 2 * static_cast<__int128>(num) * diff + den;
    return static_cast<int64_t>(from + FloorDiv(twice, 2 * static_cast<__int128>(den)));
  };
  return {coordinate(a.x, b.x), coordinate(a.y, b.y)};
}

double SegmentDistance(Point p, Point a, Point b) {
  const double dx = static_cast<double>(b.x - a.x);
  const double dy = static_cast<double>(b.y - a.y);
  const double len2 = dx * dx + dy * dy;
  double t = 0.0;
  if (len2 > 0) {
    t = std::clamp((static_cast<double>(p.x - a.x) * dx + static_cast<double>(p.y - a.y) * dy) / len2, 0.0, 1.0);
  }
  return std::hypot(static_cast<double>(p.x) - (static_cast<double>(a.x) + t * dx),
                    static_cast<double>(p.y) - (static_cast<double>(a.y) + t * dy));
}

std::vector<Point> ArcPoints(Point start, Point mid, Point end) {
  const double sx = static_cast<double>(start.x), sy = static_cast<double>(start.y);
  const double mx = static_cast<double>(mid.x), my = static_cast<double>(mid.y);
  const double ex = static_cast<double>(end.x), ey = static_cast<double>(end.y);
  const double det = 2.0 * (sx * (my - ey) + mx * (ey - sy) + ex * (sy - my));
  if (std::fabs(det) < 1e-9) return {start, mid, end};
  const double s2 = sx * sx + sy * sy, m2 = mx * mx + my * my, e2 = ex * ex + ey * ey;
  const double cx = ((sy - my) * e2 + (my - ey) * s2 + (ey - sy) * m2) / det;
  const double cy = (s2 * (ex - mx) + (sx - ex) * m2 + (mx - sx) * e2) / det;
  const double r = std::hypot(sx - cx, sy - cy);
  const double kTwoPi = 2.0 * 3.14159265358979323846;
  auto norm = [&](double t) {
    while (t < 0) t += kTwoPi;
    while (t >= kTwoPi) t -= kTwoPi;
    return t;
  };
  const double s = std::atan2(sy - cy, sx - cx);
  const double m = std::atan2(my - cy, mx - cx);
  const double e = std::atan2(ey - cy, ex - cx);
  const double to_mid = norm(m - s);
  const double sweep = norm(e - s) > to_mid ? norm(e - s) : -norm(s - e);
  std::vector<Point> out;
  out.reserve(17);
  for (int i = 0; i <= 16; ++i) {
    const double angle = s + i * sweep / 16.0;
    out.push_back({std::llround(cx + r * std::cos(angle)), std::llround(cy + r * std::sin(angle))});
  }
  return out;
}

std::vector<Point> OutlineOf(const RoutingObstacle& obstacle) {
  std::vector<Point> out;
  switch (obstacle.shape) {
    case ObstacleShape::Circle:
      AppendOctagon(out, obstacle.a, obstacle.radius);
      return out;
    case ObstacleShape::Segment:
      AppendOctagon(out, obstacle.a, obstacle.radius);
      AppendOctagon(out, obstacle.b, obstacle.radius);
      return ConvexHull(std::move(out));
    case ObstacleShape::Polygon:
      if (obstacle.polygon.size() >= 3) return obstacle.polygon;
      break;
    default:
      break;
  }
  const Bounds& box = obstacle.bounds;
  return {{box.min_x, box.min_y}, {box.max_x, box.min_y}, {box.max_x, box.max_y}, {box.min_x, box.max_y}};
}

NearestApproach NearestBetween(const NamedPiece& a, const NamedPiece& b) {
  double best = std::numeric_limits<double>::infinity();
  Point where;
  if (!b.points.empty()) {
    for (Point q : a.points) Approach(q, b.points, best, where);
  }
  if (!a.points.empty()) {
    for (Point q : b.points) Approach(q, a.points, best, where);
  }
  if (a.points.size() >= 2 && b.points.size() >= 2 && best > 0) {
    bool crossed = false;
    for (size_t i = 0; i + 1 < a.points.size() && !crossed; ++i) {
      for (size_t j = 0; j + 1 < b.points.size() && !crossed; ++j) {
        if (!ProperlyCross(a.points[i], a.points[i + 1], b.points[j], b.points[j + 1])) continue;
        crossed = true;
        best = 0;
        const __int128 sx = static_cast<__int128>(a.points[i].x) + a.points[i + 1].x + b.points[j].x + b.points[j + 1].x;
        const __int128 sy = static_cast<__int128>(a.points[i].y) + a.points[i + 1].y + b.points[j].y + b.points[j + 1].y;
        where = {static_cast<int64_t>(sx / 4), static_cast<int64_t>(sy / 4)};
      }
    }
  }
  return {where, best - (HalfOf(a) + HalfOf(b))};
}

}  // namespace router::routing::sketch
