#include "geometry/triangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "geometry/triangulation_internal.h"

namespace router::geometry {

namespace {

constexpr int64_t kCoordinateLimit = 2147483647;
// 2^-45: the relative error allowance of the floating filter.
constexpr double kRelative = 1.0 / 35184372088832.0;

bool PointLess(const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

bool TriangleLess(const Triangle& l, const Triangle& r) {
  if (l.a != r.a) return l.a < r.a;
  if (l.b != r.b) return l.b < r.b;
  return l.c < r.c;
}

struct Edge {
  uint64_t first = 0;
  uint64_t second = 0;
};

struct EdgeCompare {
  bool operator()(const Edge& l, const Edge& r) const {
    return l.first < r.first || (l.first == r.first && l.second < r.second);
  }
};

struct WorkingTriangle {
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t c = 0;  // counter-clockwise, the newest point last
  bool circle_known = false;
  double centre_x = 0;
  double centre_y = 0;
  double radius = 0;
  double tolerance = 0;  // error allowance of the cached circle, nanometres
};

enum class Verdict { Keep, Retire, Cavity, Undecided };

// The cached circle answers only where its error allowance leaves no doubt;
// everything else goes to the exact in-circle test.
Verdict Filter(const WorkingTriangle& t, const Point& p) {
  const double px = static_cast<double>(p.x);
  if (px > t.centre_x + t.radius + 2 * t.tolerance) return Verdict::Retire;
  const double dx = px - t.centre_x;
  const double dy = static_cast<double>(p.y) - t.centre_y;
  const double a1 = (std::fabs(dx) + std::fabs(dy)) * kRelative + 3 * t.tolerance + t.radius;
  if (std::fabs(dx) > a1 || std::fabs(dy) > a1) return Verdict::Keep;
  const double s = dx * dx + dy * dy;
  const double dist = s > std::numeric_limits<double>::max() ? std::hypot(dx, dy) : std::sqrt(s);
  const double a2 = dist * kRelative + 3 * t.tolerance;
  if (dist > t.radius + a2) return Verdict::Keep;
  if (dist < t.radius - a2) return Verdict::Cavity;
  return Verdict::Undecided;
}

void SetCircle(WorkingTriangle& t, const Point& a, const Point& b, const Point& p) {
  // Every coordinate difference stays below 2^41 (enclosing corners
  // included), so squared lengths stay below 2^83 and the numerators below
  // 2^125.
  const __int128 d1x = static_cast<__int128>(b.x) - a.x;
  const __int128 d1y = static_cast<__int128>(b.y) - a.y;
  const __int128 d2x = static_cast<__int128>(p.x) - a.x;
  const __int128 d2y = static_cast<__int128>(p.y) - a.y;
  const __int128 cross = d1x * d2y - d1y * d2x;
  const __int128 l1 = d1x * d1x + d1y * d1y;
  const __int128 l2 = d2x * d2x + d2y * d2y;
  const double k = static_cast<double>(2 * cross);
  const double ux = static_cast<double>(d2y * l1 - d1y * l2) / k;
  const double uy = static_cast<double>(d1x * l2 - d2x * l1) / k;
  t.radius = std::hypot(ux, uy);
  t.centre_x = static_cast<double>(a.x) + ux;
  t.centre_y = static_cast<double>(a.y) + uy;
  t.tolerance = 2 + (std::fabs(ux) + std::fabs(uy) + t.radius) * kRelative;
  constexpr double kMax = std::numeric_limits<double>::max();
  t.circle_known = std::fabs(t.centre_x) <= kMax && std::fabs(t.centre_y) <= kMax && t.radius <= kMax;
}

bool AllCollinear(const std::vector<Point>& points) {
  const Point p0 = points[0];
  const Point p1 = points[1];
  const __int128 ex = static_cast<__int128>(p1.x) - p0.x;
  const __int128 ey = static_cast<__int128>(p1.y) - p0.y;
  for (const Point& q : points) {
    if (ey * (static_cast<__int128>(q.x) - p0.x) != ex * (static_cast<__int128>(q.y) - p0.y)) return false;
  }
  return true;
}

}  // namespace

TriangulationResult triangulation_detail::TriangulateEnclosed(std::vector<Point> points, bool far_corners) {
  TriangulationResult result;
  for (const Point& p : points) {
    if (p.x < -kCoordinateLimit || p.x > kCoordinateLimit || p.y < -kCoordinateLimit || p.y > kCoordinateLimit) {
      result.issues.emplace_back("TRIANGULATION_COORDINATE_OUT_OF_RANGE");
      return result;
    }
  }
  std::sort(points.begin(), points.end(), PointLess);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  result.points = points;
  const uint64_t n = points.size();
  if (n < 3) {
    result.issues.emplace_back("TRIANGULATION_TOO_FEW_POINTS");
    return result;
  }
  if (AllCollinear(points)) {
    result.issues.emplace_back("TRIANGULATION_ALL_COLLINEAR");
    return result;
  }

  // Enclosing triangle, far enough out that its corners stay out of the way:
  // 8 m by default (corners within about 2^37), or 2^39 when asked for, the
  // farthest that keeps every coordinate difference below 2^41, where the
  // in-circle test is exact (3 * 2^39 + 2^32 < 2^41).
  int64_t min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
  for (const Point& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const int64_t m = std::max(max_x - min_x, max_y - min_y) + 1;
  const int64_t d = far_corners ? std::max<int64_t>(8 * m, int64_t{1} << 39) : 8 * m;
  std::vector<Point>& w = points;  // the working list: points, then the three corners
  w.push_back({min_x - d, min_y - d});
  w.push_back({max_x + 2 * d, min_y - d});
  w.push_back({min_x - d, max_y + 2 * d});

  std::vector<WorkingTriangle> active;
  std::vector<WorkingTriangle> retired;
  active.push_back({n, n + 1, n + 2});
  std::map<Edge, uint64_t, EdgeCompare> cavity_edges;

  for (uint64_t i = 0; i < n; ++i) {
    const Point p = w[i];
    cavity_edges.clear();
    size_t kept = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const WorkingTriangle& t = active[k];
      Verdict verdict = t.circle_known ? Filter(t, p) : Verdict::Undecided;
      if (verdict == Verdict::Undecided) {
        verdict = InCircle(w[t.a], w[t.b], w[t.c], p) == 1 ? Verdict::Cavity : Verdict::Keep;
      }
      switch (verdict) {
        case Verdict::Retire:
          retired.push_back(t);
          break;
        case Verdict::Cavity: {
          const Edge edges[3] = {{std::min(t.a, t.b), std::max(t.a, t.b)},
                                 {std::min(t.b, t.c), std::max(t.b, t.c)},
                                 {std::min(t.a, t.c), std::max(t.a, t.c)}};
          for (const Edge& e : edges) ++cavity_edges[e];
          break;
        }
        case Verdict::Keep:
        case Verdict::Undecided:
          if (kept != k) active[kept] = t;
          ++kept;
          break;
      }
    }
    active.resize(kept);
    for (const auto& [edge, count] : cavity_edges) {
      if (count != 1) continue;
      const int o = Orientation(w[edge.first], w[edge.second], p);
      if (o == 0) continue;
      WorkingTriangle t;
      if (o > 0) {
        t.a = edge.first;
        t.b = edge.second;
      } else {
        t.a = edge.second;
        t.b = edge.first;
      }
      t.c = i;
      SetCircle(t, w[edge.first], w[edge.second], p);
      active.push_back(t);
    }
  }

  for (const auto* list : {&active, &retired}) {
    for (const WorkingTriangle& t : *list) {
      if (t.a >= n || t.b >= n || t.c >= n) continue;
      uint64_t c[3] = {t.a, t.b, t.c};
      std::sort(c, c + 3);
      result.triangles.push_back({c[0], c[1], c[2]});
    }
  }
  std::sort(result.triangles.begin(), result.triangles.end(), TriangleLess);
  result.triangles.erase(std::unique(result.triangles.begin(), result.triangles.end()), result.triangles.end());
  if (result.triangles.empty()) result.issues.emplace_back("TRIANGULATION_EMPTY");
  return result;
}

TriangulationResult Triangulate(std::vector<Point> points) {
  return triangulation_detail::TriangulateEnclosed(std::move(points), false);
}

}  // namespace router::geometry
