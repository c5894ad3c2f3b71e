// Section spines, chords and taut paths: one funnel routine under exact
// integer arithmetic.

#include <algorithm>
#include <array>
#include <limits>

#include "geometry/int256.h"
#include "geometry/integer_sqrt.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing {

namespace topology_search {

namespace {

using geometry::Int256;

Point Tripled(Point p) { return Point{p.x * 3, p.y * 3}; }

uint64_t CornerIndex(const geometry::Triangle& t, uint64_t k) { return k == 0 ? t.a : (k == 1 ? t.b : t.c); }

Point TripledCentroid(const geometry::RoutingPartition& partition, const geometry::Triangle& t) {
  const Point& a = partition.points[t.a];
  const Point& b = partition.points[t.b];
  const Point& c = partition.points[t.c];
  return Point{a.x + b.x + c.x, a.y + b.y + c.y};
}

// (u.x * v.y - u.y * v.x) of two difference vectors.
__int128 CrossOf(__int128 ux, __int128 uy, __int128 vx, __int128 vy) { return ux * vy - uy * vx; }

int Sign(__int128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// The side of the triangle an edge is: the side whose corners, lower index
// first, are the edge's first and second points; 3 when none.
uint64_t SideOf(const geometry::Triangle& t, const geometry::PartitionEdge& edge) {
  for (uint64_t k = 0; k < 3; ++k) {
    const uint64_t p = CornerIndex(t, k);
    const uint64_t q = CornerIndex(t, (k + 1) % 3);
    if (std::min(p, q) == edge.first && std::max(p, q) == edge.second) return k;
  }
  return 3;
}

}  // namespace

int CompareFractions(const EdgeFraction& a, const EdgeFraction& b) {
  // Numerators and denominators are cross products of coordinate
  // differences, up to about 2^70 for board coordinates: their products need
  // more than 128 bits.
  return Int256::Compare(Int256::Product(a.numerator, b.denominator), Int256::Product(b.numerator, a.denominator));
}

int CompareChordEnds(const ChordEnd& a, const ChordEnd& b) {
  if (a.side != b.side) return a.side < b.side ? -1 : 1;
  const int order = CompareFractions(a.fraction, b.fraction);
  if (order != 0) return order;
  if (a.bias != b.bias) return a.bias < b.bias ? -1 : 1;
  return 0;
}

__int128 Cross(Point a, Point b, Point c) {
  return CrossOf(static_cast<__int128>(b.x) - a.x, static_cast<__int128>(b.y) - a.y,
                 static_cast<__int128>(c.x) - a.x, static_cast<__int128>(c.y) - a.y);
}

Portal SectionPortal(const geometry::RoutingPartition& partition, const TopologicalSection& section, uint64_t k,
                     bool tripled) {
  const geometry::PartitionEdge& edge = section.edges[k];
  const geometry::Triangle& t = partition.triangles[section.triangles[k]];
  uint64_t third = t.a;
  for (const uint64_t corner : {t.a, t.b, t.c}) {
    if (corner != edge.first && corner != edge.second) {
      third = corner;
      break;
    }
  }
  Point first = partition.points[edge.first];
  Point second = partition.points[edge.second];
  Point apex = partition.points[third];
  if (tripled) {
    first = Tripled(first);
    second = Tripled(second);
    apex = Tripled(apex);
  }
  if (Cross(apex, first, second) > 0) return Portal{second, first};
  return Portal{first, second};
}

std::vector<Point> Funnel(Point start, const std::vector<Portal>& portals, Point end) {
  std::vector<Portal> all = portals;
  all.push_back(Portal{end, end});
  const uint64_t count = all.size();  // portals 1..count; 0 stands for start
  Point apex = start, left = start, right = start;
  uint64_t left_index = 0, right_index = 0;
  std::vector<Point> path{start};
  uint64_t i = 1;
  const uint64_t max_passes = 4 * count + 16;
  for (uint64_t passes = 0; i <= count && passes < max_passes; ++passes) {
    const Point r = all[i - 1].right;
    if (right == apex || Cross(apex, right, r) > 0) {
      if (left == apex || Cross(apex, left, r) < 0) {
        right = r;
        right_index = i;
      } else {
        path.push_back(left);
        apex = right = left;
        right_index = left_index;
        i = left_index + 1;
        continue;
      }
    }
    const Point l = all[i - 1].left;
    if (left == apex || Cross(apex, left, l) < 0) {
      if (right == apex || Cross(apex, right, l) > 0) {
        left = l;
        left_index = i;
      } else {
        path.push_back(right);
        apex = left = right;
        left_index = right_index;
        i = right_index + 1;
        continue;
      }
    }
    ++i;
  }
  if (path.back() != end) path.push_back(end);
  return path;
}

std::vector<Point> Spine3(const geometry::RoutingPartition& partition, const TopologicalSection& section) {
  std::vector<Portal> portals;
  portals.reserve(section.edges.size());
  for (uint64_t k = 0; k < section.edges.size(); ++k) portals.push_back(SectionPortal(partition, section, k, true));
  const Point start = TripledCentroid(partition, partition.triangles[section.triangles.front()]);
  const Point end = TripledCentroid(partition, partition.triangles[section.triangles.back()]);
  return Funnel(start, portals, end);
}

std::vector<std::optional<EdgeFraction>> SpineParameters(const geometry::RoutingPartition& partition,
                                                         const TopologicalSection& section,
                                                         const std::vector<Point>& spine) {
  std::vector<std::optional<EdgeFraction>> out(section.edges.size());
  if (spine.size() < 2) return out;
  uint64_t j = 0;
  for (uint64_t k = 0; k < section.edges.size(); ++k) {
    const Point r = Tripled(partition.points[section.edges[k].first]);
    const Point s = Tripled(partition.points[section.edges[k].second]);
    const __int128 ex = static_cast<__int128>(s.x) - r.x, ey = static_cast<__int128>(s.y) - r.y;
    bool found = false;
    for (; j + 1 < spine.size(); ++j) {
      const Point p = spine[j];
      const Point q = spine[j + 1];
      const __int128 dx = static_cast<__int128>(q.x) - p.x, dy = static_cast<__int128>(q.y) - p.y;
      const __int128 rpx = static_cast<__int128>(r.x) - p.x, rpy = static_cast<__int128>(r.y) - p.y;
      const __int128 spx = static_cast<__int128>(s.x) - p.x, spy = static_cast<__int128>(s.y) - p.y;
      const int side_r = Sign(CrossOf(dx, dy, rpx, rpy));
      const int side_s = Sign(CrossOf(dx, dy, spx, spy));
      if (side_r != 0 && side_r == side_s) continue;
      const int side_p = Sign(CrossOf(ex, ey, -rpx, -rpy));
      const int side_q = Sign(CrossOf(ex, ey, static_cast<__int128>(q.x) - r.x, static_cast<__int128>(q.y) - r.y));
      if (side_p != 0 && side_p == side_q) continue;
      EdgeFraction f{CrossOf(dx, dy, rpx, rpy), CrossOf(ex, ey, dx, dy)};
      if (f.denominator < 0) {
        f.numerator = -f.numerator;
        f.denominator = -f.denominator;
      } else if (f.denominator == 0) {
        f = EdgeFraction{0, 1};
      }
      out[k] = f;
      found = true;
      break;
    }
    if (!found) break;
  }
  return out;
}

uint64_t PositionNear(const geometry::RoutingPartition& partition, const TopologicalSection& section, Point point) {
  uint64_t best = 0;
  __int128 best_distance = 0;
  for (uint64_t i = 0; i < section.triangles.size(); ++i) {
    const Point c = TripledCentroid(partition, partition.triangles[section.triangles[i]]);
    const __int128 dx = static_cast<__int128>(c.x) - point.x, dy = static_cast<__int128>(c.y) - point.y;
    const __int128 d = dx * dx + dy * dy;
    if (i == 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void AddChords(const geometry::RoutingPartition& partition, const TopologicalSection& section, ChordLists& chords) {
  if (section.edges.empty()) return;
  const std::vector<Point> spine = Spine3(partition, section);
  if (spine.size() < 2) return;
  const std::vector<std::optional<EdgeFraction>> fractions = SpineParameters(partition, section, spine);
  if (section.triangles.size() < 3) return;
  for (uint64_t i = 0; i + 3 <= section.triangles.size(); ++i) {
    const uint64_t triangle = section.triangles[i + 1];
    const geometry::Triangle& t = partition.triangles[triangle];
    auto end_of = [&](uint64_t edge_index) -> std::optional<ChordEnd> {
      const geometry::PartitionEdge& edge = section.edges[edge_index];
      const uint64_t side = SideOf(t, edge);
      if (side == 3 || !fractions[edge_index]) return std::nullopt;
      EdgeFraction f = *fractions[edge_index];
      if (edge.first != CornerIndex(t, side)) f.numerator = f.denominator - f.numerator;
      return ChordEnd{side, f, 0};
    };
    const std::optional<ChordEnd> entry = end_of(i);
    const std::optional<ChordEnd> exit = end_of(i + 1);
    if (!entry || !exit) continue;
    bool exit_first = false;
    if (exit->side != entry->side) {
      exit_first = exit->side < entry->side;
    } else {
      exit_first = CompareFractions(exit->fraction, entry->fraction) < 0;
    }
    Chord chord{section.net, exit_first ? *exit : *entry, exit_first ? *entry : *exit};
    if (triangle >= chords.size()) chords.resize(triangle + 1);
    chords[triangle].push_back(chord);
  }
}

uint64_t CrossingsThrough(const geometry::Triangle& triangle, const std::vector<Chord>& chords, int32_t net,
                          uint64_t entry, uint64_t exit, const std::set<int32_t>* skip) {
  auto bias_of = [&](uint64_t side) {
    return CornerIndex(triangle, side) < CornerIndex(triangle, (side + 1) % 3) ? -1 : 1;
  };
  const ChordEnd in{entry, EdgeFraction{1, 2}, bias_of(entry)};
  const ChordEnd out{exit, EdgeFraction{1, 2}, bias_of(exit)};
  const bool in_first = CompareChordEnds(in, out) <= 0;
  const ChordEnd& lo = in_first ? in : out;
  const ChordEnd& hi = in_first ? out : in;
  auto same = [](const ChordEnd& a, const ChordEnd& b) { return CompareChordEnds(a, b) == 0; };
  uint64_t count = 0;
  for (const Chord& chord : chords) {
    if (chord.net == net) continue;
    if (skip != nullptr && skip->count(chord.net) != 0) continue;
    if (same(chord.from, in) || same(chord.from, out) || same(chord.to, in) || same(chord.to, out)) continue;
    const bool a = CompareChordEnds(chord.from, lo) < 0 && CompareChordEnds(lo, chord.to) < 0 &&
                   CompareChordEnds(chord.to, hi) < 0;
    const bool b = CompareChordEnds(lo, chord.from) < 0 && CompareChordEnds(chord.from, hi) < 0 &&
                   CompareChordEnds(hi, chord.to) < 0;
    if (a || b) ++count;
  }
  return count;
}

}  // namespace topology_search

TautPath PullTaut(const geometry::RoutingPartition& partition, const TopologicalSection& section, Point start,
                  Point end, int64_t clearance, uint64_t first_edge, uint64_t end_edge) {
  using topology_search::Portal;
  TautPath out;
  out.narrowest_nm = std::numeric_limits<int64_t>::max();
  const uint64_t last = std::min<uint64_t>(end_edge, section.edges.size());
  const __int128 w = clearance;
  std::vector<Portal> portals;
  if (first_edge >= last) out.narrowest_nm = 0;
  for (uint64_t k = first_edge; k < last; ++k) {
    Portal portal = topology_search::SectionPortal(partition, section, k, false);
    const __int128 dx = static_cast<__int128>(portal.right.x) - portal.left.x;
    const __int128 dy = static_cast<__int128>(portal.right.y) - portal.left.y;
    if (dx != 0 || dy != 0) {
      const __int128 length = geometry::IntegerSqrt(dx * dx + dy * dy);
      if (length < out.narrowest_nm) {
        out.narrowest_nm = static_cast<int64_t>(length);
        out.narrowest_edge = k;
      }
      if (w > 0) {
        if (length > 2 * w) {
          const auto sx = static_cast<int64_t>(w * dx / length);
          const auto sy = static_cast<int64_t>(w * dy / length);
          portal.left = Point{portal.left.x + sx, portal.left.y + sy};
          portal.right = Point{portal.right.x - sx, portal.right.y - sy};
        } else {
          out.squeezed = true;
        }
      }
    } else {
      if (out.narrowest_nm > 0) {
        out.narrowest_nm = 0;
        out.narrowest_edge = k;
      }
      if (w > 0) out.squeezed = true;
    }
    portals.push_back(portal);
  }
  out.points = topology_search::Funnel(start, portals, end);
  if (w <= 0 || out.points.size() < 3) return out;

  // Each corner moves from its unmoved neighbours, so the moves do not chase
  // each other along the path.
  const std::vector<Point> pulled = out.points;
  constexpr __int128 kUnit = 1000000;
  constexpr __int128 kLimit = 4 * kUnit * kUnit;  // |a + b|^2 of two unit legs pointing one way
  for (size_t i = 1; i + 1 < pulled.size(); ++i) {
    const Point c = pulled[i];
    const __int128 ux = static_cast<__int128>(pulled[i - 1].x) - c.x, uy = static_cast<__int128>(pulled[i - 1].y) - c.y;
    const __int128 vx = static_cast<__int128>(pulled[i + 1].x) - c.x, vy = static_cast<__int128>(pulled[i + 1].y) - c.y;
    const __int128 lu = geometry::IntegerSqrt(ux * ux + uy * uy);
    const __int128 lv = geometry::IntegerSqrt(vx * vx + vy * vy);
    if (lu == 0 || lv == 0) continue;
    const __int128 sx = ux * kUnit / lu + vx * kUnit / lv;
    const __int128 sy = uy * kUnit / lu + vy * kUnit / lv;
    const __int128 squared = sx * sx + sy * sy;
    const __int128 ls = geometry::IntegerSqrt(squared);
    if (ls == 0 || ls * ls >= kLimit) continue;
    const __int128 m = geometry::IntegerSqrt(kLimit - ls * ls);
    if (m == 0) continue;
    const __int128 reach = std::min<__int128>(w * 2 * kUnit / m, 4 * w);
    out.points[i] = Point{c.x + static_cast<int64_t>(sx * reach / ls), c.y + static_cast<int64_t>(sy * reach / ls)};
  }
  return out;
}

}  // namespace router::routing
