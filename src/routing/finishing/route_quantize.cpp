#include "routing/finishing/route_quantize.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "core/exact_products.h"
#include "geometry/arc.h"

namespace router::routing {

namespace {

// |v| + floor(q / 2) may pass the int64 range, so the rounding is done in
// 128 bits and the result held to the int64 limits.
int64_t Saturated(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

Point Snapped(Point p, int64_t q) { return Point{SnapToQuantum(p.x, q), SnapToQuantum(p.y, q)}; }

// The move from `from` to `to`, rounded up to a whole nanometre.
int64_t MoveLength(Point from, Point to) {
  const long double dx = static_cast<long double>(to.x) - from.x;
  const long double dy = static_cast<long double>(to.y) - from.y;
  const long double length = std::ceil(std::sqrt(dx * dx + dy * dy));
  if (!(length < 9.2e18L)) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(length);
}

}  // namespace

int64_t SnapToQuantum(int64_t value, int64_t quantum) {
  if (quantum < 2) return value;
  const __int128 v = value;
  const __int128 c = (v < 0 ? -v : v) + (quantum >> 1);
  const __int128 r = c % quantum;
  return Saturated(value >= 0 ? c - r : r - c);
}

QuantizedRoute QuantizeRoute(const RoutePreview& route, int64_t quantum_nm) {
  QuantizedRoute out;
  auto move = [&](Point from) {
    const Point to = Snapped(from, quantum_nm);
    if (to != from) {
      ++out.points_moved;
      out.largest_move_nm = std::max(out.largest_move_nm, MoveLength(from, to));
    }
    return to;
  };
  for (const RouteSegment& segment : route.segments) {
    RouteSegment snapped = segment;
    snapped.start = move(segment.start);
    snapped.end = move(segment.end);
    if (snapped.start == snapped.end) {
      ++out.segments_dropped;
      continue;
    }
    out.route.segments.push_back(snapped);
  }
  out.route.arcs = route.arcs;
  out.arcs_kept = route.arcs.size();
  for (const RouteVia& via : route.vias) {
    RouteVia snapped = via;
    snapped.position = move(via.position);
    out.route.vias.push_back(snapped);
  }
  return out;
}

bool ArcExactOnQuantum(const RouteArc& arc, int64_t quantum_nm) {
  const bool grid = quantum_nm >= 2;
  auto on_grid = [&](Point p) { return p.x % quantum_nm == 0 && p.y % quantum_nm == 0; };
  if (grid && (!on_grid(arc.start) || !on_grid(arc.end))) return false;
  const auto centre = geometry::IntegerCentre(arc.start, arc.mid, arc.end);
  if (!centre) return false;
  if (grid && !on_grid(*centre)) return false;
  return geometry::ArcSweepOf(arc.start, arc.mid, arc.end) == geometry::ArcSweep::Minor;
}

uint64_t SplitAtJunctions(RoutePreview& route) {
  using Key = std::pair<RoutingLayer, int32_t>;
  std::map<Key, std::vector<std::pair<int64_t, int64_t>>> junctions;
  for (const RouteSegment& segment : route.segments) {
    auto& list = junctions[{segment.layer, segment.net}];
    list.emplace_back(segment.start.x, segment.start.y);
    list.emplace_back(segment.end.x, segment.end.y);
  }
  for (const RouteArc& arc : route.arcs) {
    auto& list = junctions[{arc.layer, arc.net}];
    list.emplace_back(arc.start.x, arc.start.y);
    list.emplace_back(arc.end.x, arc.end.y);
  }
  for (auto& [key, list] : junctions) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  uint64_t extra = 0;
  std::vector<RouteSegment> out;
  out.reserve(route.segments.size());
  for (const RouteSegment& segment : route.segments) {
    const Point s = segment.start;
    const Point e = segment.end;
    // Differences of two int64 need 65 bits; the cross and dot products are
    // compared exactly on 128-bit differences.
    const __int128 ex = static_cast<__int128>(e.x) - s.x;
    const __int128 ey = static_cast<__int128>(e.y) - s.y;
    std::vector<std::pair<Point, std::pair<__int128, __int128>>> inside;
    for (const auto& [x, y] : junctions[{segment.layer, segment.net}]) {
      const __int128 px = static_cast<__int128>(x) - s.x;
      const __int128 py = static_cast<__int128>(y) - s.y;
      if (exact::SignOfProductDifference(px, ey, py, ex) != 0) continue;
      // 0 < (X - S) . (E - S) < |E - S|^2, both signs exact.
      const int along = exact::SignOfProductDifference(px, ex, -py, ey);
      if (along <= 0) continue;
      if (exact::SignOfProductDifference(px - ex, ex, -(py - ey), ey) >= 0) continue;
      inside.push_back({Point{x, y}, {px, py}});
    }
    if (inside.empty()) {
      out.push_back(segment);
      continue;
    }
    // Collinear points strictly inside are ordered along the segment by
    // their distance from the start along its dominant axis.
    const bool by_x = ex != 0;
    const bool forward = by_x ? ex > 0 : ey > 0;
    std::sort(inside.begin(), inside.end(), [&](const auto& a, const auto& b) {
      const __int128 da = by_x ? a.second.first : a.second.second;
      const __int128 db = by_x ? b.second.first : b.second.second;
      return forward ? da < db : da > db;
    });
    Point from = s;
    for (const auto& [point, offset] : inside) {
      RouteSegment piece = segment;
      piece.start = from;
      piece.end = point;
      out.push_back(piece);
      from = point;
    }
    RouteSegment last = segment;
    last.start = from;
    out.push_back(last);
    extra += inside.size();
  }
  route.segments = std::move(out);
  return extra;
}

}  // namespace router::routing
