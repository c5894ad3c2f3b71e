#include "geometry/convex_hull.h"

#include <algorithm>

#include "geometry/predicates.h"

namespace router::geometry {

std::vector<Point> ConvexHull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() <= 2) return points;
  // A point stays only where the chain turns strictly left.
  std::vector<Point> hull;
  hull.reserve(points.size() + 1);
  for (const Point& p : points) {
    while (hull.size() >= 2 && Orientation(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  const size_t lower = hull.size();
  for (size_t i = points.size() - 1; i-- > 0;) {
    const Point& p = points[i];
    while (hull.size() > lower && Orientation(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  hull.pop_back();  // the closing repetition of the first point
  return hull;
}

}  // namespace router::geometry
