// Detours around the boxes of colliding obstacles.

#include "routing/model/obstacle_detour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "routing/model/routing_geometry_internal.h"

namespace router::routing {

namespace {

struct Candidate {
  std::array<Point, 2> corners{};
  size_t count = 0;
  double length = 0.0;
};

double Distance(Point a, Point b) {
  const double dx = static_cast<double>(static_cast<__int128>(b.x) - a.x);
  const double dy = static_cast<double>(static_cast<__int128>(b.y) - a.y);
  return std::hypot(dx, dy);
}

bool PointLess(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

// Corner lists compared point by point, x before y; a prefix comes first.
bool CornersLess(const Candidate& a, const Candidate& b) {
  const size_t n = std::min(a.count, b.count);
  for (size_t i = 0; i < n; ++i) {
    if (a.corners[i] != b.corners[i]) return PointLess(a.corners[i], b.corners[i]);
  }
  return a.count < b.count;
}

uint64_t IllegalSegments(const RoutingGeometry& g, const std::vector<Point>& path, RoutingLayer layer, int32_t net,
                         int64_t reach, AnglePolicy policy) {
  uint64_t count = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i - 1] == path[i]) continue;
    if (!IsRoutingSegmentLegal(g, path[i - 1], path[i], layer, net, reach, policy)) ++count;
  }
  return count;
}

int64_t Halved(int64_t a, int64_t b) { return static_cast<int64_t>((static_cast<__int128>(a) + b) / 2); }

// The corners of the obstacle's box grown by the reach, each pushed 1 nm
// away from the box's centre so that a centre line from corner to corner
// keeps more than the reach from the box.
std::array<Point, 4> DetourCorners(const Bounds& bounds, int64_t reach) {
  const int64_t min_x = SaturatingSub(bounds.min_x, reach), max_x = SaturatingAdd(bounds.max_x, reach);
  const int64_t min_y = SaturatingSub(bounds.min_y, reach), max_y = SaturatingAdd(bounds.max_y, reach);
  const int64_t cx = Halved(min_x, max_x), cy = Halved(min_y, max_y);
  auto push = [](int64_t v, int64_t centre) { return v >= centre ? SaturatingAdd(v, 1) : SaturatingSub(v, 1); };
  const int64_t x0 = push(min_x, cx), x1 = push(max_x, cx);
  const int64_t y0 = push(min_y, cy), y1 = push(max_y, cy);
  return {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
}

}  // namespace

DetourResult DetourAroundObstacles(const RoutingGeometry& geometry, const std::vector<Point>& path,
                                   RoutingLayer layer, int32_t net, int64_t reach, AnglePolicy policy,
                                   uint64_t sweeps) {
  DetourResult result;
  result.path = path;
  if (path.size() < 2) return result;
  const uint64_t initial = IllegalSegments(geometry, path, layer, net, reach, policy);
  result.illegal_segments = initial;

  auto legal = [&](Point p, Point q) {
    return ClassifyRoutingSegment(geometry, p, q, layer, net, reach, policy).Legal();
  };

  std::vector<Point> current = path;
  uint64_t runs = 0;
  bool changed = true;
  while (sweeps > 0 && changed && result.illegal_segments != 0 && runs < sweeps) {
    ++runs;
    changed = false;
    std::vector<Point> next{current.front()};
    for (size_t i = 1; i < current.size(); ++i) {
      const Point p = next.back();
      const Point q = current[i];
      const ConductorVerdict v = ClassifyRoutingSegment(geometry, p, q, layer, net, reach, policy);
      if (v.Legal() || p == q || v.legality != ConductorLegality::Collides || !v.obstacle_bounds.valid) {
        next.push_back(q);
        continue;
      }
      const std::array<Point, 4> c = DetourCorners(v.obstacle_bounds, reach);
      std::vector<Candidate> candidates;
      candidates.reserve(8);
      for (const Point& corner : c) candidates.push_back({{corner, Point{}}, 1, 0.0});
      for (size_t k = 0; k < 4; ++k) {
        const Point first = c[k], second = c[(k + 1) % 4];
        // The corner nearer to p first; on equal distances c(k) first.
        if (Distance(p, second) < Distance(p, first)) {
          candidates.push_back({{second, first}, 2, 0.0});
        } else {
          candidates.push_back({{first, second}, 2, 0.0});
        }
      }
      for (Candidate& candidate : candidates) {
        candidate.length = Distance(p, candidate.corners[0]) +
                           (candidate.count == 2 ? Distance(candidate.corners[0], candidate.corners[1]) : 0.0) +
                           Distance(candidate.corners[candidate.count - 1], q);
      }
      std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.length != b.length) return a.length < b.length;
        return CornersLess(a, b);
      });
      const Candidate* taken = nullptr;
      for (const Candidate& candidate : candidates) {
        bool ok = true;
        Point from = p;
        for (size_t k = 0; k < candidate.count && ok; ++k) {
          if (from != candidate.corners[k]) ok = legal(from, candidate.corners[k]);
          from = candidate.corners[k];
        }
        if (!ok) continue;
        // The closing leg may still be refused by another obstacle; a later
        // sweep deals with that one.
        const ConductorVerdict w = ClassifyRoutingSegment(geometry, from, q, layer, net, reach, policy);
        if (w.Legal() || !w.obstacle_bounds.valid || w.obstacle_bounds != v.obstacle_bounds) {
          taken = &candidate;
          break;
        }
      }
      if (taken != nullptr) {
        for (size_t k = 0; k < taken->count; ++k) next.push_back(taken->corners[k]);
        ++result.detours;
        changed = true;
      }
      next.push_back(q);
    }
    current = std::move(next);
    result.path = current;
    result.illegal_segments = IllegalSegments(geometry, current, layer, net, reach, policy);
  }
  if (result.detours > 0 && result.illegal_segments < initial) return result;
  result.path = path;
  result.detours = 0;
  result.illegal_segments = initial;
  return result;
}

}  // namespace router::routing
