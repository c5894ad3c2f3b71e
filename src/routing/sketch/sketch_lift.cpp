#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

__int128 Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  return static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
}

// The exact side of p against the line through a and b: 1 left, -1 right, 0 on it.
int Side(Point a, Point b, Point p) {
  const __int128 c = Cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
  return (c > 0) - (c < 0);
}

struct Crossing {
  double t = 0.0;  // along the piece
  uint64_t edge = 0;
  double s = 0.0;  // along the edge, from its first vertex
};

Point EndOf(const LayerSketch& layer, uint64_t edge, bool second) {
  const auto& e = layer.edges[edge];
  return layer.partition.points[second ? e.second : e.first];
}

bool EndsAt(const LayerSketch& layer, uint64_t edge, Point p) {
  return EndOf(layer, edge, false) == p || EndOf(layer, edge, true) == p;
}

// The second point lies within 2 nm of a cut that leaves the first point:
// it adds nothing but a sliver crossing at the start.
bool Sliver(const LayerSketch& layer, Point end, Point next) {
  for (uint64_t e : layer.EdgesNear(next, next)) {
    if (EndsAt(layer, e, end) && !EndsAt(layer, e, next) &&
        SegmentDistance(next, EndOf(layer, e, false), EndOf(layer, e, true)) < 2.0) {
      return true;
    }
  }
  return false;
}

// The crossings of piece i of the polyline, sorted by where along the piece,
// then edge, then where along the edge.
std::vector<Crossing> PieceCrossings(const LayerSketch& layer, const std::vector<Point>& points, uint64_t i) {
  const Point p = points[i];
  const Point q = points[i + 1];
  std::vector<Crossing> found;
  for (uint64_t e : layer.EdgesNear(p, q)) {
    const Point a = EndOf(layer, e, false);
    const Point b = EndOf(layer, e, true);
    if (!ProperlyCross(p, q, a, b)) continue;
    const double d = static_cast<double>(Cross(q.x - p.x, q.y - p.y, b.x - a.x, b.y - a.y));
    const double t = static_cast<double>(Cross(a.x - p.x, a.y - p.y, b.x - a.x, b.y - a.y)) / d;
    const double s = static_cast<double>(Cross(a.x - p.x, a.y - p.y, q.x - p.x, q.y - p.y)) / d;
    found.push_back({t, e, s});
  }
  // A vertex of the polyline lying inside a cut, its neighbours on either
  // side, crosses that cut at the end of this piece.
  if (i + 2 < points.size()) {
    const Point after = points[i + 2];
    for (uint64_t e : layer.EdgesNear(q, q)) {
      const Point a = EndOf(layer, e, false);
      const Point b = EndOf(layer, e, true);
      if (a == q || b == q || Side(a, b, q) != 0 || !PointOnSegment(q, a, b)) continue;
      const int before_side = Side(a, b, p);
      const int after_side = Side(a, b, after);
      if (before_side == 0 || after_side == 0 || before_side == after_side) continue;
      const double dx = static_cast<double>(b.x - a.x);
      const double dy = static_cast<double>(b.y - a.y);
      const double s = (static_cast<double>(q.x - a.x) * dx + static_cast<double>(q.y - a.y) * dy) / (dx * dx + dy * dy);
      found.push_back({1.0, e, s});
    }
  }
  std::sort(found.begin(), found.end(), [](const Crossing& l, const Crossing& r) {
    return std::tie(l.t, l.edge, l.s) < std::tie(r.t, r.edge, r.s);
  });
  return found;
}

// The triangle the polyline starts in: beside its first crossed cut on the
// start's side, else where a point just past the start lies, else the start's.
uint64_t StartTriangle(const LayerSketch& layer, const std::vector<Point>& points,
                       const std::vector<Crossing>& first_piece) {
  if (!first_piece.empty()) {
    const uint64_t e = first_piece.front().edge;
    const Point a = EndOf(layer, e, false);
    const Point b = EndOf(layer, e, true);
    const int side = Side(a, b, points[0]);
    if (side != 0) {
      for (int64_t t : layer.edge_triangles[e]) {
        if (t == -1) continue;
        const auto& corners = layer.partition.triangles[static_cast<uint64_t>(t)];
        for (uint64_t v : {corners.a, corners.b, corners.c}) {
          if (v == layer.edges[e].first || v == layer.edges[e].second) continue;
          if (Side(a, b, layer.partition.points[v]) == side) return static_cast<uint64_t>(t);
          break;
        }
      }
    }
  }
  const uint64_t near = layer.Locate(Along(points[0], points[1], 1, 4096));
  return near != kNone ? near : layer.Locate(points[0]);
}

Sketch::Lifted Failed(std::string& why, std::string reason) {
  why = std::move(reason);
  return {};
}

}  // namespace

Sketch::Lifted Sketch::Lift(const LayerSketch& layer, const std::vector<Point>& polyline, std::string& why) {
  std::vector<Point> points;
  for (Point p : polyline) {
    if (points.empty() || points.back() != p) points.push_back(p);
  }
  if (points.size() < 2) return {};
  while (points.size() > 2 && Sliver(layer, points[0], points[1])) points.erase(points.begin() + 1);
  while (points.size() > 2 && Sliver(layer, points.back(), points[points.size() - 2])) {
    points.erase(points.end() - 2);
  }

  Lifted lifted;
  for (uint64_t i = 0; i + 1 < points.size(); ++i) {
    const std::vector<Crossing> crossings = PieceCrossings(layer, points, i);
    if (i == 0) {
      const uint64_t start = StartTriangle(layer, points, crossings);
      if (start == kNone) return Failed(why, "start not located");
      lifted.triangles.push_back(start);
    }
    for (const Crossing& c : crossings) {
      if (!lifted.edges.empty() && lifted.edges.back() == c.edge) {
        // Straight back over the cut just crossed: the pair cancels.
        lifted.edges.pop_back();
        lifted.positions.pop_back();
        lifted.triangles.pop_back();
        continue;
      }
      const uint64_t current = lifted.triangles.back();
      const auto& sides = layer.triangle_edges[current];
      if (std::find(sides.begin(), sides.end(), c.edge) == sides.end()) {
        return Failed(why, "piece " + std::to_string(i) + ": a crossing off the walk");
      }
      const auto& beside = layer.edge_triangles[c.edge];
      const int64_t next = beside[0] == static_cast<int64_t>(current) ? beside[1] : beside[0];
      if (next == -1) return Failed(why, "piece " + std::to_string(i) + ": off the partition");
      lifted.edges.push_back(c.edge);
      lifted.positions.push_back(c.s);
      lifted.triangles.push_back(static_cast<uint64_t>(next));
    }
  }
  if (!layer.Contains(lifted.triangles.back(), points.back())) return Failed(why, "end not in the last triangle");
  lifted.ok = true;
  return lifted;
}

void Sketch::Insert(RouteGraphWire wire, const std::vector<uint64_t>& positions) {
  const uint64_t w = graph.wires.size();
  LayerSketch& layer = layers[wire.layer];
  // Per cut, this wire's places there so far (ascending) with their crossings.
  std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> placed;
  for (uint64_t i = 0; i < wire.edges.size(); ++i) {
    const uint64_t e = wire.edges[i];
    uint64_t p = i < positions.size() ? positions[i] : kNone;
    auto& mine = placed[e];
    // The requested place counts the occupants as they stood before this
    // wire: step past its own earlier entries at or before it.
    for (const auto& [place, crossing] : mine) {
      if (p >= place && p != kNone) ++p;
    }
    auto& occupants = layer.occupants[e];
    const uint64_t place = std::min<uint64_t>(p, occupants.size());
    occupants.insert(occupants.begin() + static_cast<std::ptrdiff_t>(place), w);
    for (auto& entry : mine) {
      if (entry.first >= place) ++entry.first;
    }
    mine.insert(std::upper_bound(mine.begin(), mine.end(), std::pair{place, i}), {place, i});
  }
  wire.crossing_ranks.assign(wire.edges.size(), 0);
  for (const auto& [edge, mine] : placed) {
    for (uint64_t k = 0; k < mine.size(); ++k) wire.crossing_ranks[mine[k].second] = k;
  }
  for (uint64_t i = 0; i < wire.triangles.size(); ++i) {
    const uint64_t t = wire.triangles[i];
    if (std::find(wire.triangles.begin(), wire.triangles.begin() + static_cast<std::ptrdiff_t>(i), t) ==
        wire.triangles.begin() + static_cast<std::ptrdiff_t>(i)) {
      layer.passing[t].push_back(w);
    }
  }
  graph.InsertTopologyWire(std::move(wire), layer.layer);
}

bool Sketch::InsertNeck(uint64_t layer_index, Point from, Point to, int32_t net, int64_t width,
                        uint64_t connection) {
  std::string why;
  const Lifted lifted = Lift(layers[layer_index], {from, to}, why);
  if (!lifted.ok) return false;
  std::vector<uint64_t> places;
  for (uint64_t i = 0; i < lifted.edges.size(); ++i) {
    const uint64_t n = layers[layer_index].occupants[lifted.edges[i]].size();
    uint64_t place = 0;
    // Occupant j sits at (j + 1) / (n + 1): a neck exactly at a slot goes before it.
    for (uint64_t k = 1; k <= n; ++k) {
      place += static_cast<double>(2 * k) / static_cast<double>(2 * n + 2) < lifted.positions[i];
    }
    places.push_back(place);
  }
  RouteGraphWire wire;
  wire.net = net;
  wire.width = width;
  wire.layer = layer_index;
  wire.start = wire.copper_start = from;
  wire.end = wire.copper_end = to;
  wire.triangles = lifted.triangles;
  wire.edges = lifted.edges;
  wire.connection = connection;
  wire.neck = true;
  Insert(std::move(wire), places);
  return true;
}

bool Sketch::NeckFree(uint64_t layer_index, Point a, Point b, int32_t net) const {
  if (a == b) return true;
  const LayerSketch& layer = layers[layer_index];
  std::string why;
  const Lifted lifted = Lift(layer, {a, b}, why);
  if (!lifted.ok) return false;
  Point q = a;
  for (uint64_t k = 0; k < lifted.edges.size(); ++k) {
    const Point first = EndOf(layer, lifted.edges[k], false);
    const Point second = EndOf(layer, lifted.edges[k], true);
    const double s = lifted.positions[k];
    const Point c{first.x + std::llround(static_cast<double>(second.x - first.x) * s),
                  first.y + std::llround(static_cast<double>(second.y - first.y) * s)};
    const uint64_t triangle = lifted.triangles[k];
    for (uint64_t w : layer.passing[triangle]) {
      const RouteGraphWire& wire = graph.wires[w];
      if (wire.net == net || wire.lost || wire.removed || wire.triangles.empty()) continue;
      const uint64_t last = wire.triangles.size() - 1;
      for (uint64_t f = 0; f <= last; ++f) {
        if (wire.triangles[f] != triangle) continue;
        const Point s0 = f == 0 ? graph.WireStart(wire) : WirePoint(wire, f - 1);
        const Point e0 = f == last ? graph.WireEnd(wire) : WirePoint(wire, f);
        if (ProperlyCross(q, c, s0, e0) || q == s0 || q == e0 || c == s0 || c == e0) return false;
      }
    }
    q = c;
  }
  return Crossings(layer_index, lifted.triangles.back(), q, b, net, true).empty();
}

void Sketch::RemoveVias(uint64_t connection) {
  Relayout([this, connection] {
    std::vector<RouteVia> vias;
    std::vector<uint64_t> owners;
    for (uint64_t i = 0; i < graph.topology_vias.size(); ++i) {
      const uint64_t owner = i < graph.topology_via_owners.size() ? graph.topology_via_owners[i] : kNone;
      if (owner == connection) continue;
      vias.push_back(graph.topology_vias[i]);
      owners.push_back(owner);
    }
    graph.topology_vias = std::move(vias);
    graph.topology_via_owners = std::move(owners);
  });
}

void Sketch::AddVias(const std::vector<RouteVia>& vias, uint64_t connection) {
  Relayout([this, &vias, connection] {
    // Owners run parallel to the vias; a list left short names no owner.
    graph.topology_via_owners.resize(graph.topology_vias.size(), kNone);
    for (const RouteVia& via : vias) {
      graph.topology_vias.push_back(via);
      graph.topology_via_owners.push_back(connection);
    }
  });
}

void Sketch::RelayoutWith(const std::function<void()>& change) {
  TICKWARDEN_SCOPE("SketchRelayout");
  std::vector<RouteGraphWire>& wires = graph.wires;
  std::vector<std::vector<Point>> recorded(wires.size());
  for (uint64_t w = 0; w < wires.size(); ++w) {
    if (!wires[w].lost && !wires[w].removed) recorded[w] = Polyline(wires[w]);
  }
  change();
  for (LayerSketch& layer : layers) layer = LayerSketch(layer.layer);
  BuildLayers();

  // Per layer and cut, (where along the cut, wire) in the order gathered.
  std::vector<std::vector<std::vector<std::pair<double, uint64_t>>>> along(layers.size());
  for (uint64_t l = 0; l < layers.size(); ++l) along[l].resize(layers[l].edges.size());
  for (uint64_t w = 0; w < wires.size(); ++w) {
    RouteGraphWire& wire = wires[w];
    if (wire.lost || wire.removed) continue;
    std::string why;
    Lifted lifted = Lift(layers[wire.layer], recorded[w], why);
    if (!lifted.ok) {
      wire.lost = true;
      wire.note = why;
      continue;
    }
    wire.triangles = std::move(lifted.triangles);
    wire.edges = std::move(lifted.edges);
    const auto& positions = lifted.positions;
    wire.crossing_ranks.assign(wire.edges.size(), 0);
    for (uint64_t i = 0; i < wire.edges.size(); ++i) {
      for (uint64_t j = 0; j < wire.edges.size(); ++j) {
        if (j == i || wire.edges[j] != wire.edges[i]) continue;
        wire.crossing_ranks[i] += positions[j] < positions[i] || (positions[j] == positions[i] && j < i);
      }
      along[wire.layer][wire.edges[i]].emplace_back(positions[i], w);
    }
  }
  for (uint64_t l = 0; l < layers.size(); ++l) {
    for (uint64_t e = 0; e < along[l].size(); ++e) {
      auto& entries = along[l][e];
      if (entries.empty()) continue;
      std::stable_sort(entries.begin(), entries.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      auto& occupants = layers[l].occupants[e];
      for (const auto& entry : entries) occupants.push_back(entry.second);
    }
  }
  for (uint64_t w = 0; w < wires.size(); ++w) {
    const RouteGraphWire& wire = wires[w];
    if (wire.lost || wire.removed) continue;
    auto& passing = layers[wire.layer].passing;
    for (uint64_t i = 0; i < wire.triangles.size(); ++i) {
      const auto begin = wire.triangles.begin();
      if (std::find(begin, begin + static_cast<std::ptrdiff_t>(i), wire.triangles[i]) ==
          begin + static_cast<std::ptrdiff_t>(i)) {
        passing[wire.triangles[i]].push_back(w);
      }
    }
  }
  graph.RefreshTopologyLinks();
}

}  // namespace router::routing::sketch
