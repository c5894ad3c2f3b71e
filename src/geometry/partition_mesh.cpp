#include "geometry/partition_mesh.h"

#include <algorithm>
#include <deque>

#include "geometry/predicates.h"

namespace router::geometry::mesh {

namespace {

uint64_t Corner(const Triangle& t, int k) { return k == 0 ? t.a : (k == 1 ? t.b : t.c); }

// The first corner, in stored order, that is neither u nor v; kNone when none.
uint64_t OtherCorner(const Triangle& t, uint64_t u, uint64_t v) {
  for (int k = 0; k < 3; ++k) {
    const uint64_t c = Corner(t, k);
    if (c != u && c != v) return c;
  }
  return kNone;
}

bool Stop(const PartitionCancel& cancel) { return cancel && cancel(); }

}  // namespace

void Mesh::Attach(uint64_t t) {
  const Triangle& tri = triangles[t];
  const uint64_t c[3] = {tri.a, tri.b, tri.c};
  for (uint64_t corner : c) {
    if (corner < incident.size()) incident[corner].push_back(t);
  }
  for (int k = 0; k < 3; ++k) {
    EdgeSlots& slots = edges[EdgeKey(c[k], c[(k + 1) % 3])];
    if (slots.first == kNone) {
      slots.first = t;
    } else {
      slots.second = t;
    }
  }
}

void Mesh::Detach(uint64_t t) {
  const Triangle& tri = triangles[t];
  const uint64_t c[3] = {tri.a, tri.b, tri.c};
  for (uint64_t corner : c) {
    if (corner >= incident.size()) continue;
    auto& list = incident[corner];
    list.erase(std::remove(list.begin(), list.end(), t), list.end());
  }
  for (int k = 0; k < 3; ++k) {
    auto found = edges.find(EdgeKey(c[k], c[(k + 1) % 3]));
    if (found == edges.end()) continue;
    EdgeSlots& slots = found->second;
    if (slots.first == t) {
      slots.first = slots.second;
      slots.second = kNone;
    } else if (slots.second == t) {
      slots.second = kNone;
    }
    if (slots.first == kNone) edges.erase(found);
  }
}

bool ProperlyCrosses(Point a, Point b, Point c, Point d) {
  const int o1 = Orientation(a, b, c);
  const int o2 = Orientation(a, b, d);
  if (o1 == 0 || o2 == 0 || o1 == o2) return false;
  const int o3 = Orientation(c, d, a);
  const int o4 = Orientation(c, d, b);
  if (o3 == 0 || o4 == 0) return false;
  return o3 != o4;
}

void InsertConstrainedEdge(EdgeSet& constraints, const std::vector<Point>& points, uint64_t i, uint64_t j) {
  const Point pi = points[i];
  const Point pj = points[j];
  const int64_t x_lo = std::min(pi.x, pj.x), x_hi = std::max(pi.x, pj.x);
  const int64_t y_lo = std::min(pi.y, pj.y), y_hi = std::max(pi.y, pj.y);
  struct Kept {
    __int128 position;
    uint64_t index;
  };
  std::vector<Kept> kept;
  auto first = std::partition_point(points.begin(), points.end(), [&](const Point& p) { return p.x < x_lo; });
  for (auto it = first; it != points.end() && it->x <= x_hi; ++it) {
    const Point pk = *it;
    if (pk.y < y_lo || pk.y > y_hi) continue;
    if (Orientation(pi, pj, pk) != 0) continue;
    bool strictly_inside = false;
    if (pi.x == pj.x) {
      strictly_inside = pk.y > y_lo && pk.y < y_hi;
    } else if (pi.y == pj.y) {
      strictly_inside = pk.x > x_lo && pk.x < x_hi;
    } else {
      strictly_inside = pk.x > x_lo && pk.x < x_hi && pk.y > y_lo && pk.y < y_hi;
    }
    if (!strictly_inside) continue;
    const __int128 position = (static_cast<__int128>(pk.x) - pi.x) * (static_cast<__int128>(pj.x) - pi.x) +
                              (static_cast<__int128>(pk.y) - pi.y) * (static_cast<__int128>(pj.y) - pi.y);
    kept.push_back({position, static_cast<uint64_t>(it - points.begin())});
  }
  if (kept.empty()) {
    constraints.insert(Normalised(i, j));
    return;
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& l, const Kept& r) {
    return l.position < r.position || (l.position == r.position && l.index < r.index);
  });
  uint64_t previous = i;
  for (const Kept& k : kept) {
    constraints.insert(Normalised(previous, k.index));
    previous = k.index;
  }
  constraints.insert(Normalised(previous, j));
}

bool TrySwap(Mesh& mesh, const std::vector<Point>& points, const PartitionEdge& edge, PartitionEdge& out) {
  const uint64_t a = edge.first, b = edge.second;
  const auto found = mesh.edges.find(EdgeKey(a, b));
  if (found == mesh.edges.end() || found->second.second == kNone) return false;
  const uint64_t t1 = found->second.first;
  const uint64_t t2 = found->second.second;
  const uint64_t d = OtherCorner(mesh.triangles[t1], a, b);
  const uint64_t f = OtherCorner(mesh.triangles[t2], a, b);
  if (d == kNone || f == kNone || d == f) return false;
  // The new diagonal must separate a from b strictly: the quadrilateral is
  // strictly convex.
  const int h = Orientation(points[d], points[f], points[a]);
  const int l = Orientation(points[d], points[f], points[b]);
  if (h == 0 || l == 0 || h == l) return false;
  mesh.Detach(t1);
  mesh.Detach(t2);
  mesh.triangles[t1] = {a, d, f};
  mesh.triangles[t2] = {b, d, f};
  mesh.Attach(t1);
  mesh.Attach(t2);
  out = Normalised(d, f);
  return true;
}

void RestoreDelaunay(Mesh& mesh, const std::vector<Point>& points, const EdgeSet& constraints, EdgeSet& work,
                     const PartitionCancel& cancel) {
  for (auto it = work.begin(); it != work.end();) {
    if (constraints.count(*it) != 0 || mesh.edges.find(EdgeKey(it->first, it->second)) == mesh.edges.end()) {
      it = work.erase(it);
    } else {
      ++it;
    }
  }
  uint64_t free_edges = 0;
  for (const auto& [key, slots] : mesh.edges) {
    if (constraints.count(PartitionEdge{key >> 32, key & 0xFFFFFFFFULL}) == 0) ++free_edges;
  }
  const uint64_t budget = 32 * (free_edges + 32);
  for (uint64_t r = 0; r < budget; ++r) {
    if (work.empty()) return;
    if (r % 64 == 0 && Stop(cancel)) return;
    const PartitionEdge e = *work.begin();
    work.erase(work.begin());
    const uint64_t a = e.first, b = e.second;
    const auto found = mesh.edges.find(EdgeKey(a, b));
    if (found == mesh.edges.end() || found->second.second == kNone) continue;
    const uint64_t f = OtherCorner(mesh.triangles[found->second.first], a, b);
    const uint64_t g = OtherCorner(mesh.triangles[found->second.second], a, b);
    if (f == kNone || g == kNone) continue;
    // The first three points never turn clockwise, so a positive verdict
    // means g lies strictly inside the circle through a, b and f.
    const int verdict = Orientation(points[a], points[b], points[f]) < 0
                            ? InCircle(points[b], points[a], points[f], points[g])
                            : InCircle(points[a], points[b], points[f], points[g]);
    if (verdict <= 0) continue;
    PartitionEdge flipped;
    if (!TrySwap(mesh, points, e, flipped)) continue;
    for (const PartitionEdge& outer : {Normalised(a, f), Normalised(a, g), Normalised(b, f), Normalised(b, g)}) {
      if (constraints.count(outer) == 0) work.insert(outer);
    }
  }
}

bool RecoverEdge(Mesh& mesh, const std::vector<Point>& points, const PartitionEdge& edge, const EdgeSet& constraints,
                 EdgeSet& touched, const PartitionCancel& cancel) {
  const uint64_t a = edge.first, b = edge.second;
  const Point pa = points[a], pb = points[b];
  auto crosses = [&](uint64_t u, uint64_t v) {
    return u < points.size() && v < points.size() && ProperlyCrosses(pa, pb, points[u], points[v]);
  };

  // Walk from a through the triangles that ab crosses.
  EdgeSet crossing;
  bool walked = false;
  uint64_t current = kNone, w = kNone, h = kNone;
  if (a < mesh.incident.size()) {
    for (uint64_t t : mesh.incident[a]) {
      const Triangle& tri = mesh.triangles[t];
      uint64_t others[2];
      int count = 0;
      for (int k = 0; k < 3; ++k) {
        const uint64_t c = Corner(tri, k);
        if (c != a && count < 2) others[count++] = c;
      }
      if (count < 2 || others[0] == kNone || others[1] == kNone) continue;
      if (crosses(others[0], others[1])) {
        current = t;
        w = others[0];
        h = others[1];
        break;
      }
    }
  }
  if (current != kNone) {
    uint64_t steps = 0;
    while (true) {
      crossing.insert(Normalised(w, h));
      const auto found = mesh.edges.find(EdgeKey(w, h));
      if (found == mesh.edges.end()) break;
      const uint64_t neighbour = found->second.first == current ? found->second.second : found->second.first;
      if (neighbour == kNone) break;
      const uint64_t p = OtherCorner(mesh.triangles[neighbour], w, h);
      if (p == kNone) break;
      if (p == b) {
        walked = true;
        break;
      }
      const bool c1 = crosses(w, p);
      const bool c2 = crosses(p, h);
      if (c1 == c2) break;  // ab passes through p, or the mesh does not lead on
      ++steps;
      if (c1) {
        h = p;
      } else {
        w = p;
      }
      current = neighbour;
      if (steps >= mesh.triangles.size()) break;
    }
  }
  if (!walked) {
    // Fall back on a scan of every triangle edge.
    crossing.clear();
    const int64_t box_min_x = std::min(pa.x, pb.x), box_max_x = std::max(pa.x, pb.x);
    const int64_t box_min_y = std::min(pa.y, pb.y), box_max_y = std::max(pa.y, pb.y);
    for (const Triangle& tri : mesh.triangles) {
      const uint64_t c[3] = {tri.a, tri.b, tri.c};
      for (int k = 0; k < 3; ++k) {
        const PartitionEdge e = Normalised(c[k], c[(k + 1) % 3]);
        if (e.second >= points.size()) continue;
        const Point p = points[e.first], q = points[e.second];
        if (std::max(p.x, q.x) < box_min_x || std::min(p.x, q.x) > box_max_x || std::max(p.y, q.y) < box_min_y ||
            std::min(p.y, q.y) > box_max_y) {
          continue;
        }
        if (crosses(e.first, e.second)) crossing.insert(e);
      }
    }
  }

  std::deque<PartitionEdge> queue(crossing.begin(), crossing.end());
  const uint64_t budget = 64 * (crossing.size() + 1);
  for (uint64_t r = 0; r < budget; ++r) {
    if (queue.empty()) break;
    if (r % 64 == 0 && Stop(cancel)) return false;
    const PartitionEdge x = queue.front();
    queue.pop_front();
    if (mesh.edges.find(EdgeKey(x.first, x.second)) == mesh.edges.end() || !crosses(x.first, x.second)) continue;
    if (constraints.count(x) != 0) return false;  // ab crosses a constraint already in the mesh
    PartitionEdge y;
    if (!TrySwap(mesh, points, x, y)) {
      queue.push_back(x);
      continue;
    }
    const EdgeSlots slots = mesh.edges.at(EdgeKey(y.first, y.second));
    for (uint64_t t : {slots.first, slots.second}) {
      if (t == kNone) continue;
      const Triangle& tri = mesh.triangles[t];
      touched.insert(Normalised(tri.a, tri.b));
      touched.insert(Normalised(tri.b, tri.c));
      touched.insert(Normalised(tri.c, tri.a));
    }
    if (crosses(y.first, y.second)) queue.push_back(y);
  }
  return mesh.edges.find(EdgeKey(a, b)) != mesh.edges.end();
}

}  // namespace router::geometry::mesh
