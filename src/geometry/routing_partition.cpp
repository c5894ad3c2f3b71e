#include "geometry/routing_partition.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "geometry/board_outline.h"
#include "geometry/predicates.h"
#include "geometry/triangulation_internal.h"

namespace router::geometry {

namespace {

constexpr int64_t kOutlineChordError = 10000;
constexpr int64_t kCoordinateLimit = 2147483647;
constexpr int kSnapPasses = 4;

struct Boundary {
  std::vector<Point> points;
  bool closed = false;
};

bool Stop(const PartitionCancel& cancel) { return cancel && cancel(); }

void GatherBoundary(std::vector<Boundary>& boundaries, std::vector<Point> points, bool closed) {
  if (points.size() > 2) boundaries.push_back({std::move(points), closed});
}

void GatherOutline(const Board& board, std::vector<Boundary>& boundaries, std::vector<std::string>& issues,
                   bool with_cutouts) {
  const BoardOutline outline = BuildBoardOutline(board, kOutlineChordError);
  if (outline.Valid()) {
    GatherBoundary(boundaries, outline.polygon, true);
    if (with_cutouts) {
      for (const auto& cutout : outline.cutouts) GatherBoundary(boundaries, cutout, true);
    }
    return;
  }
  issues.emplace_back("PARTITION_OUTLINE_UNUSABLE");
  // Fall back on the raw drawing as stored: arcs give their three points and
  // rectangles their two corners.
  for (const Graphic& graphic : board.graphics) {
    if (graphic.layer != "Edge.Cuts" || graphic.kind == GraphicKind::Circle) continue;
    const bool polygon = graphic.kind == GraphicKind::Polygon;
    if (graphic.points.size() >= (polygon ? 3u : 2u)) boundaries.push_back({graphic.points, polygon});
  }
}

bool InRange(Point p) {
  return p.x >= -kCoordinateLimit && p.x <= kCoordinateLimit && p.y >= -kCoordinateLimit && p.y <= kCoordinateLimit;
}

__int128 Cross(__int128 ux, __int128 uy, __int128 vx, __int128 vy) { return ux * vy - uy * vx; }

// The crossing of two properly crossing segments, as the exact parameter
// num / den along s. Only formed when all four ends lie in the coordinate
// range, where every product fits 128 bits.
struct Crossing {
  __int128 sdx, sdy, num, den;
  bool computable;
};

Crossing CrossingOf(Point sa, Point sb, Point qa, Point qb) {
  Crossing c{};
  c.computable = InRange(sa) && InRange(sb) && InRange(qa) && InRange(qb);
  if (!c.computable) return c;
  c.sdx = static_cast<__int128>(sb.x) - sa.x;
  c.sdy = static_cast<__int128>(sb.y) - sa.y;
  const __int128 qdx = static_cast<__int128>(qb.x) - qa.x;
  const __int128 qdy = static_cast<__int128>(qb.y) - qa.y;
  c.den = Cross(c.sdx, c.sdy, qdx, qdy);
  c.num = Cross(static_cast<__int128>(qa.x) - sa.x, static_cast<__int128>(qa.y) - sa.y, qdx, qdy);
  return c;
}

bool OnGrid(const Crossing& c) {
  return c.computable && c.den != 0 && (c.sdx * c.num) % c.den == 0 && (c.sdy * c.num) % c.den == 0;
}

struct Segment {
  Point a;
  Point b;
  uint64_t boundary = 0;
  uint64_t index = 0;  // position of `a` within its boundary
  int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

std::vector<Segment> MakeSegments(const std::vector<Boundary>& boundaries) {
  std::vector<Segment> segments;
  for (size_t k = 0; k < boundaries.size(); ++k) {
    const auto& points = boundaries[k].points;
    const size_t n = points.size();
    if (n < 2) continue;
    const size_t count = boundaries[k].closed ? n : n - 1;
    for (size_t j = 0; j < count; ++j) {
      const Point a = points[j], b = points[(j + 1) % n];
      segments.push_back({a, b, k, j, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)});
    }
  }
  std::stable_sort(segments.begin(), segments.end(), [](const Segment& l, const Segment& r) { return l.min_x < r.min_x; });
  return segments;
}

// Visits every properly crossing pair of segments of different boundaries:
// a sweep over segments sorted by their left end, with a y-range test
// before the exact predicate. `before_each` may stop the sweep.
template <typename BeforeEach, typename Visit>
void ForEachCrossing(const std::vector<Segment>& segments, BeforeEach before_each, Visit visit) {
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    if (!before_each()) return;
    const Segment& s = segments[i];
    for (size_t j = i + 1; j < segments.size(); ++j) {
      const Segment& q = segments[j];
      if (q.min_x > s.max_x) break;
      if (q.boundary == s.boundary) continue;
      if (q.min_y > s.max_y || s.min_y > q.max_y) continue;
      if (!mesh::ProperlyCrosses(s.a, s.b, q.a, q.b)) continue;
      visit(s, q);
    }
  }
}

struct OverlapPoints {
  std::vector<Point> points;
  uint64_t off_grid = 0;
};

OverlapPoints GatherOverlapPoints(const std::vector<Boundary>& boundaries, const PartitionCancel& cancel) {
  OverlapPoints found;
  if (boundaries.empty()) return found;
  const std::vector<Segment> segments = MakeSegments(boundaries);
  ForEachCrossing(
      segments, [&] { return !Stop(cancel); },
      [&](const Segment& s, const Segment& q) {
        const Crossing c = CrossingOf(s.a, s.b, q.a, q.b);
        if (OnGrid(c)) {
          found.points.push_back({s.a.x + static_cast<int64_t>(c.sdx * c.num / c.den),
                                  s.a.y + static_cast<int64_t>(c.sdy * c.num / c.den)});
        } else {
          ++found.off_grid;
        }
      });
  return found;
}

// Moves crossings of obstacle edges that fall between grid points onto the
// nearest grid point and inserts that point into both edges, so the
// partition can honour both boundaries. At most four passes.
void SnapCrossings(std::vector<Boundary>& boundaries) {
  for (int pass = 0; pass < kSnapPasses; ++pass) {
    const std::vector<Segment> segments = MakeSegments(boundaries);
    if (segments.empty()) return;
    std::map<std::pair<uint64_t, uint64_t>, std::vector<std::pair<double, Point>>> crossings;
    ForEachCrossing(
        segments, [] { return true; },
        [&](const Segment& s, const Segment& q) {
          const Crossing c = CrossingOf(s.a, s.b, q.a, q.b);
          if (!c.computable || c.den == 0 || OnGrid(c)) return;  // on-grid points join the partition later
          const double t = static_cast<double>(c.num) / static_cast<double>(c.den);
          const Point p{s.a.x + std::llround(static_cast<double>(c.sdx) * t),
                        s.a.y + std::llround(static_cast<double>(c.sdy) * t)};
          if (p != s.a && p != s.b) crossings[{s.boundary, s.index}].push_back({t, p});
          if (p != q.a && p != q.b) {
            const __int128 along_q =
                Cross(static_cast<__int128>(q.a.x) - s.a.x, static_cast<__int128>(q.a.y) - s.a.y, c.sdx, c.sdy);
            const double u = static_cast<double>(along_q) / static_cast<double>(c.den);
            crossings[{q.boundary, q.index}].push_back({u, p});
          }
        });
    if (crossings.empty()) return;
    for (size_t k = 0; k < boundaries.size(); ++k) {
      std::vector<Point> rebuilt;
      const auto& points = boundaries[k].points;
      for (size_t j = 0; j < points.size(); ++j) {
        rebuilt.push_back(points[j]);
        auto found = crossings.find({k, j});
        if (found == crossings.end()) continue;
        auto& list = found->second;
        std::stable_sort(list.begin(), list.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (const auto& [t, p] : list) {
          if (p != rebuilt.back()) rebuilt.push_back(p);
        }
      }
      boundaries[k].points = std::move(rebuilt);
    }
  }
}

struct PointHash {
  size_t operator()(const Point& p) const {
    uint64_t h = static_cast<uint64_t>(p.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(p.y) + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

// Twice the covered area, exactly: flips of strictly convex quadrilaterals
// never change it, so any difference means an inconsistent mesh.
__int128 TwiceArea(const std::vector<Triangle>& triangles, const std::vector<Point>& points) {
  __int128 sum = 0;
  for (const Triangle& t : triangles) {
    const Point a = points[t.a], b = points[t.b], c = points[t.c];
    const __int128 v = Cross(static_cast<__int128>(b.x) - a.x, static_cast<__int128>(b.y) - a.y,
                             static_cast<__int128>(c.x) - a.x, static_cast<__int128>(c.y) - a.y);
    sum += v < 0 ? -v : v;
  }
  return sum;
}

void PartitionBoundaries(const std::vector<Boundary>& boundaries, RoutingPartition& partition,
                         const std::vector<Point>& extra_points, const PartitionCancel& cancel) {
  auto cancelled = [&] {
    if (!Stop(cancel)) return false;
    partition.cancelled = true;
    return true;
  };
  std::vector<Point> all;
  for (const Boundary& b : boundaries) all.insert(all.end(), b.points.begin(), b.points.end());
  const OverlapPoints overlap = GatherOverlapPoints(boundaries, cancel);
  if (cancelled()) return;
  all.insert(all.end(), overlap.points.begin(), overlap.points.end());
  all.insert(all.end(), extra_points.begin(), extra_points.end());
  // The partition promises triangles over the whole convex hull. With the
  // enclosing corners at eight times the extent, the sweep leaves out the
  // flat triangles along a long hull edge (a board edge with parts a
  // millimetre or two inside it), and that edge can then never be
  // recovered. Corners as far out as exact arithmetic allows keep them.
  TriangulationResult triangulation = triangulation_detail::TriangulateEnclosed(std::move(all), true);
  if (cancelled()) return;
  const bool triangulated = triangulation.Valid();
  partition.points = std::move(triangulation.points);
  partition.triangles = std::move(triangulation.triangles);
  partition.issues.insert(partition.issues.end(), triangulation.issues.begin(), triangulation.issues.end());
  if (!triangulated) return;
  if (partition.points.size() > 4294967295ULL) {
    partition.issues.emplace_back("PARTITION_TOO_MANY_VERTICES");
    return;
  }
  const std::vector<Point>& points = partition.points;

  std::unordered_map<Point, uint64_t, PointHash> location;
  location.reserve(points.size());
  for (uint64_t i = 0; i < points.size(); ++i) location.emplace(points[i], i);
  mesh::EdgeSet constraints;
  for (const Boundary& b : boundaries) {
    const size_t n = b.points.size();
    if (n < 2) continue;
    const size_t count = b.closed ? n : n - 1;
    for (size_t j = 0; j < count; ++j) {
      const auto from = location.find(b.points[j]);
      const auto to = location.find(b.points[(j + 1) % n]);
      if (from == location.end() || to == location.end() || from->second == to->second) continue;
      mesh::InsertConstrainedEdge(constraints, points, from->second, to->second);
    }
  }
  partition.constrained.assign(constraints.begin(), constraints.end());

  mesh::Mesh mesh;
  mesh.incident.resize(points.size());
  mesh.triangles = partition.triangles;
  mesh.edges.reserve(mesh.triangles.size() * 2);
  for (uint64_t t = 0; t < mesh.triangles.size(); ++t) mesh.Attach(t);
  const __int128 area_before = TwiceArea(mesh.triangles, points);

  mesh::EdgeSet touched;
  for (const PartitionEdge& e : partition.constrained) {
    if (cancelled()) return;
    if (mesh.edges.count(mesh::EdgeKey(e.first, e.second)) != 0) continue;
    if (!mesh::RecoverEdge(mesh, points, e, constraints, touched, cancel)) partition.unrecovered.push_back(e);
  }
  if (cancelled()) return;
  mesh::RestoreDelaunay(mesh, points, constraints, touched, cancel);
  if (cancelled()) return;

  if (TwiceArea(mesh.triangles, points) != area_before) partition.issues.emplace_back("PARTITION_AREA_MISMATCH");
  for (Triangle& t : mesh.triangles) {
    uint64_t c[3] = {t.a, t.b, t.c};
    std::sort(c, c + 3);
    t = {c[0], c[1], c[2]};
  }
  std::sort(mesh.triangles.begin(), mesh.triangles.end(), [](const Triangle& l, const Triangle& r) {
    if (l.a != r.a) return l.a < r.a;
    if (l.b != r.b) return l.b < r.b;
    return l.c < r.c;
  });
  partition.triangles = std::move(mesh.triangles);
  if (overlap.off_grid > 0) partition.issues.emplace_back("PARTITION_OVERLAP_NOT_ON_GRID");
  if (!partition.unrecovered.empty()) partition.issues.emplace_back("PARTITION_CONSTRAINTS_UNRECOVERED");
}

}  // namespace

RoutingPartition BuildRoutingPartition(const Board& board, const PartitionCancel& cancel) {
  RoutingPartition partition;
  std::vector<Boundary> boundaries;
  GatherOutline(board, boundaries, partition.issues, true);
  for (const Footprint& footprint : board.footprints) {
    if (Stop(cancel)) {
      partition.cancelled = true;
      return partition;
    }
    for (const Pad& pad : footprint.pads) {
      const auto corners = board.PadBoardCorners(footprint, pad);
      boundaries.push_back({{corners.begin(), corners.end()}, true});
    }
  }
  for (const Keepout& keepout : board.keepouts) {
    if (Stop(cancel)) {
      partition.cancelled = true;
      return partition;
    }
    if (keepout.no_tracks) GatherBoundary(boundaries, keepout.polygon, true);
  }
  if (boundaries.empty()) {
    partition.issues.emplace_back("PARTITION_NO_FIXED_ELEMENTS");
    return partition;
  }
  if (Stop(cancel)) {
    partition.cancelled = true;
    return partition;
  }
  PartitionBoundaries(boundaries, partition, {}, cancel);
  return partition;
}

RoutingPartition BuildObstaclePartition(const Board& board, const std::vector<std::vector<Point>>& obstacles,
                                        const std::vector<Point>& extra_points) {
  RoutingPartition partition;
  std::vector<Boundary> boundaries;
  GatherOutline(board, boundaries, partition.issues, false);
  for (const auto& obstacle : obstacles) {
    if (obstacle.size() > 2) boundaries.push_back({obstacle, true});
  }
  if (boundaries.empty()) {
    partition.issues.emplace_back("PARTITION_NO_FIXED_ELEMENTS");
    return partition;
  }
  SnapCrossings(boundaries);
  PartitionBoundaries(boundaries, partition, extra_points, PartitionCancel{});
  return partition;
}

}  // namespace router::geometry
