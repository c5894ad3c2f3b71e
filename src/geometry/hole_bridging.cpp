#include "geometry/hole_bridging.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "geometry/board_outline.h"
#include "geometry/int256.h"
#include "geometry/outline_internal.h"
#include "geometry/predicates.h"

namespace router::geometry {

namespace {

constexpr char kNoBridge[] = "no visible bridge for a fill hole";

bool PointLess(const Point& p, const Point& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); }

// Position of the hole's key vertex: the smallest (x, then y), first in
// stored order among equals.
size_t KeyPosition(const Path& hole) {
  size_t best = 0;
  for (size_t i = 1; i < hole.size(); ++i) {
    if (PointLess(hole[i], hole[best])) best = i;
  }
  return best;
}

bool OnSegment(Point p, Point a, Point b) {
  return Orientation(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
         p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

// The edge p-q meets the bridge h-v anywhere except at an endpoint the two
// share; the bridge itself (either direction) never blocks.
bool Blocks(Point p, Point q, Point h, Point v) {
  if (std::max(p.x, q.x) < std::min(h.x, v.x) || std::min(p.x, q.x) > std::max(h.x, v.x) ||
      std::max(p.y, q.y) < std::min(h.y, v.y) || std::min(p.y, q.y) > std::max(h.y, v.y)) {
    return false;
  }
  if ((p == h && q == v) || (p == v && q == h)) return false;
  const bool shares = p == h || p == v || q == h || q == v;
  if (!shares) {
    const int op = Orientation(h, v, p), oq = Orientation(h, v, q);
    const int oh = Orientation(p, q, h), ov = Orientation(p, q, v);
    const bool pq_same_side = op != 0 && op == oq;
    const bool hv_same_side = oh != 0 && oh == ov;
    return !pq_same_side && !hv_same_side;
  }
  return (p != h && p != v && OnSegment(p, h, v)) || (q != h && q != v && OnSegment(q, h, v)) ||
         (h != p && h != q && OnSegment(h, p, q)) || (v != p && v != q && OnSegment(v, p, q));
}

bool RingBlocks(const Path& ring, Point h, Point v) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    if (Blocks(ring[i], ring[(i + 1) % n], h, v)) return true;
  }
  return false;
}

}  // namespace

std::vector<Point> BridgeRegionHoles(const Region& region) {
  std::vector<Point> ring = region.outer;
  std::vector<size_t> order;
  for (size_t i = 0; i < region.holes.size(); ++i) {
    if (!region.holes[i].empty()) order.push_back(i);
  }
  // Bridged from left to right, by key vertex.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return PointLess(region.holes[a][KeyPosition(region.holes[a])], region.holes[b][KeyPosition(region.holes[b])]);
  });

  for (size_t hole_index : order) {
    const Path& hole = region.holes[hole_index];
    const size_t h = KeyPosition(hole);
    const Point key = hole[h];
    if (ring.empty()) throw std::runtime_error(kNoBridge);

    // Candidates nearest first (squared distances need up to 129 bits),
    // lower position first on ties.
    std::vector<Int256> distance(ring.size());
    for (size_t i = 0; i < ring.size(); ++i) {
      const __int128 dx = static_cast<__int128>(ring[i].x) - key.x;
      const __int128 dy = static_cast<__int128>(ring[i].y) - key.y;
      distance[i] = Int256::Square(dx) + Int256::Square(dy);
    }
    std::vector<size_t> candidates(ring.size());
    std::iota(candidates.begin(), candidates.end(), size_t{0});
    std::sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
      const int c = Int256::Compare(distance[a], distance[b]);
      return c < 0 || (c == 0 && a < b);
    });

    size_t accepted = ring.size();
    for (size_t c : candidates) {
      const Point v = ring[c];
      if (v == key) continue;
      if (!outline_detail::MidpointInOrOnPolygon(key, v, region.outer)) continue;
      bool in_hole = false;
      for (const Path& other : region.holes) {
        if (!other.empty() && outline_detail::MidpointInOrOnPolygon(key, v, other)) {
          in_hole = true;
          break;
        }
      }
      if (in_hole) continue;
      if (RingBlocks(ring, key, v)) continue;
      bool blocked = false;
      for (const Path& other : region.holes) {
        if (!other.empty() && RingBlocks(other, key, v)) {
          blocked = true;
          break;
        }
      }
      if (blocked) continue;
      accepted = c;
      break;
    }
    if (accepted == ring.size()) throw std::runtime_error(kNoBridge);

    // V, H, around the hole, H, V, and on.
    std::vector<Point> spliced;
    spliced.reserve(ring.size() + hole.size() + 2);
    spliced.insert(spliced.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(accepted) + 1);
    for (size_t k = 0; k <= hole.size(); ++k) spliced.push_back(hole[(h + k) % hole.size()]);
    spliced.push_back(ring[accepted]);
    spliced.insert(spliced.end(), ring.begin() + static_cast<std::ptrdiff_t>(accepted) + 1, ring.end());
    ring = std::move(spliced);
  }
  return ring;
}

}  // namespace router::geometry
