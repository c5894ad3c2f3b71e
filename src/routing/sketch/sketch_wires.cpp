#include <algorithm>
#include <cmath>
#include <functional>

#include "core/pad_geometry.h"
#include "geometry/arc.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

__int128 FloorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

// The occurrence number of crossing i: which of the wire's own entries on
// that cut belongs to it.
uint64_t Occurrence(const RouteGraphWire& wire, uint64_t i) {
  if (wire.crossing_ranks.size() == wire.edges.size()) return wire.crossing_ranks[i];
  uint64_t earlier = 0;
  for (uint64_t j = 0; j < i; ++j) earlier += wire.edges[j] == wire.edges[i];
  return earlier;
}

// The index in the occupant list of the wire's m-th own entry; kNone when absent.
uint64_t PositionOf(const std::vector<uint64_t>& occupants, uint64_t wire_index, uint64_t m) {
  uint64_t seen = 0;
  for (uint64_t k = 0; k < occupants.size(); ++k) {
    if (occupants[k] != wire_index) continue;
    if (seen == m) return k;
    ++seen;
  }
  return kNone;
}

// A wire is named by its place in the graph's wire list; a record that is
// not one of them (a copy) occurs on no cut.
uint64_t IndexOf(const MultilayerRouteGraph& graph, const RouteGraphWire& wire) {
  const std::less<const RouteGraphWire*> before;
  const RouteGraphWire* first = graph.wires.data();
  if (before(&wire, first) || !before(&wire, first + graph.wires.size())) return kNone;
  return static_cast<uint64_t>(&wire - first);
}

}  // namespace

Point CrossingPoint(Point a, Point b, uint64_t k, uint64_t n) {
  // 4 (k + 1) (b - a) needs 64 + 65 + 2 bits only for occupant counts near
  // 2^62; the lists are short, so 128 bits are exact.
  auto coordinate = [&](int64_t from, int64_t to) {
    const __int128 q = 4 * (static_cast<__int128>(k) + 1) * (static_cast<__int128>(to) - from) +
                       2 * (static_cast<__int128>(n) + 1);
    return static_cast<int64_t>(from + FloorDiv(q, 4 * (static_cast<__int128>(n) + 1)));
  };
  return {coordinate(a.x, b.x), coordinate(a.y, b.y)};
}

Point Sketch::WirePoint(const RouteGraphWire& wire, uint64_t crossing) const {
  const LayerSketch& layer = layers[wire.layer];
  const uint64_t edge = wire.edges[crossing];
  const Point a = layer.partition.points[layer.edges[edge].first];
  const Point b = layer.partition.points[layer.edges[edge].second];
  const auto& occupants = layer.occupants[edge];
  const uint64_t wire_index = IndexOf(graph, wire);
  const uint64_t position = PositionOf(occupants, wire_index, Occurrence(wire, crossing));
  if (position == kNone) return a;
  return CrossingPoint(a, b, position, occupants.size());
}

std::vector<Point> Sketch::Polyline(const RouteGraphWire& wire) const {
  std::vector<Point> points;
  points.reserve(wire.edges.size() + 2);
  points.push_back(graph.WireStart(wire));
  for (uint64_t i = 0; i < wire.edges.size(); ++i) points.push_back(WirePoint(wire, i));
  points.push_back(graph.WireEnd(wire));
  return points;
}

std::vector<SketchConnectionReport::Crossing> Sketch::Crossings(const RouteGraphWire& wire) const {
  std::vector<SketchConnectionReport::Crossing> out;
  const LayerSketch& layer = layers[wire.layer];
  const uint64_t wire_index = IndexOf(graph, wire);
  for (uint64_t i = 0; i < wire.edges.size(); ++i) {
    const uint64_t edge = wire.edges[i];
    const auto& occupants = layer.occupants[edge];
    const uint64_t position = PositionOf(occupants, wire_index, Occurrence(wire, i));
    out.push_back({layer.partition.points[layer.edges[edge].first], layer.partition.points[layer.edges[edge].second],
                   position == kNone ? occupants.size() : position, occupants.size()});
  }
  return out;
}

std::vector<uint64_t> Sketch::Crossings(uint64_t layer_index, uint64_t triangle, Point a, Point b, int32_t net,
                                        bool first_only) const {
  std::vector<uint64_t> met;
  for (uint64_t w : layers[layer_index].passing[triangle]) {
    const RouteGraphWire& wire = graph.wires[w];
    if (wire.net == net || wire.lost || wire.removed || wire.triangles.empty()) continue;
    const uint64_t last = wire.triangles.size() - 1;
    for (uint64_t i = 0; i <= last; ++i) {
      if (wire.triangles[i] != triangle) continue;
      const Point s = i == 0 ? graph.WireStart(wire) : WirePoint(wire, i - 1);
      const Point e = i == last ? graph.WireEnd(wire) : WirePoint(wire, i);
      if (ProperlyCross(a, b, s, e) || a == s || a == e || b == s || b == e) {
        met.push_back(w);
        if (first_only) return met;
        break;
      }
    }
  }
  return met;
}

void Sketch::Remove(uint64_t wire_index) {
  RouteGraphWire& wire = graph.wires[wire_index];
  if (wire.lost || wire.removed) return;
  LayerSketch& layer = layers[wire.layer];
  for (uint64_t edge : wire.edges) std::erase(layer.occupants[edge], wire_index);
  for (uint64_t triangle : wire.triangles) std::erase(layer.passing[triangle], wire_index);
  wire.removed = true;
  graph.RefreshTopologyLinks();
}

bool Sketch::ViaClearOfOwnCopper(Point centre, int32_t net, int64_t diameter) const {
  const int64_t radius = diameter / 2;
  for (const RouteTreePiece& piece : graph.pieces) {
    if (piece.net != net) continue;
    const int64_t half = piece.width / 2;
    if (!piece.mid) {
      if (!ViaSegmentContactIsCentred(centre, radius, piece.start, piece.end, half)) return false;
      continue;
    }
    if (geometry::PointOnArc(piece.start, *piece.mid, piece.end, centre)) continue;
    if (ArcTooCloseToVia(piece.start, *piece.mid, piece.end, half, centre, radius)) return false;
  }
  return true;
}

bool Sketch::ViaSite(Point p, int32_t net, int64_t diameter, int64_t drill) const {
  if (!ViaSiteOnBoard(p, net, diameter)) return false;
  if (!CheckViaOnPads(board, config, p, diameter, drill, net).allowed) return false;
  int64_t hole_gap = config.hole_clearance;
  for (const HoleSpacing& spacing : config.spacing_rules) hole_gap = std::max(hole_gap, spacing.minimum);
  for (const RouteVia& via : graph.topology_vias) {
    const double h = std::hypot(static_cast<double>(p.x - via.position.x), static_cast<double>(p.y - via.position.y));
    const int64_t clearance = via.net == net ? 0 : config.ClearanceBetween(net, via.net);
    if (h < static_cast<double>(via.diameter + diameter) * 0.5 + static_cast<double>(clearance + margin)) return false;
    if (h < static_cast<double>(drill + via.drill) * 0.5 + static_cast<double>(hole_gap)) return false;
  }
  for (const LayerSketch& layer : layers) {
    const uint64_t at = layer.Locate(p);
    if (at == kNone) return false;
    std::vector<uint64_t> triangles{at};
    for (uint64_t edge : layer.triangle_edges[at]) {
      for (int64_t t : layer.edge_triangles[edge]) {
        if (t != -1 && std::find(triangles.begin(), triangles.end(), static_cast<uint64_t>(t)) == triangles.end()) {
          triangles.push_back(static_cast<uint64_t>(t));
        }
      }
    }
    for (uint64_t t : triangles) {
      for (uint64_t w : layer.passing[t]) {
        const RouteGraphWire& wire = graph.wires[w];
        if (wire.lost || wire.removed) continue;
        if (wire.net != net) {
          const double reach = static_cast<double>(diameter) * 0.5 +
                               static_cast<double>(config.ClearanceBetween(net, wire.net)) +
                               static_cast<double>(wire.width) * 0.5 + static_cast<double>(margin);
          const auto points = Polyline(wire);
          for (size_t i = 0; i + 1 < points.size(); ++i) {
            if (reach > SegmentDistance(p, points[i], points[i + 1])) return false;
          }
        } else if (wire.neck) {
          const Point from = graph.WireStart(wire), to = graph.WireEnd(wire);
          if (!PointOnSegment(p, from, to) &&
              SegmentDistance(p, from, to) < static_cast<double>(diameter + wire.width) * 0.5 + 2000.0) {
            return false;
          }
        }
      }
    }
  }
  return true;
}

std::vector<RouteVia> OwnVias(const Sketch& sketch, const RouteGraphWire& wire) {
  std::vector<RouteVia> vias;
  for (const auto* list : {&sketch.graph.topology_vias, &sketch.board_vias}) {
    for (const RouteVia& via : *list) {
      if (via.net == wire.net) vias.push_back(via);
    }
  }
  return vias;
}

}  // namespace router::routing::sketch
