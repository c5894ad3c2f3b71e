#include "routing/quality/net_copper_graph.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <queue>

#include "core/pad_geometry.h"

namespace router::routing {
namespace route_quality {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// |a - b| as 128 bits: reaches are compared against differences that may
// pass the int64 range.
__int128 Apart(int64_t a, int64_t b) {
  const __int128 d = static_cast<__int128>(a) - b;
  return d < 0 ? -d : d;
}

double Distance(Point a, Point b) {
  return std::hypot(static_cast<double>(a.x) - static_cast<double>(b.x),
                    static_cast<double>(a.y) - static_cast<double>(b.y));
}

std::optional<uint64_t> LayerIndex(const std::vector<std::string>& layers, const std::string& name) {
  const auto it = std::find(layers.begin(), layers.end(), name);
  if (it == layers.end()) return std::nullopt;
  return static_cast<uint64_t>(it - layers.begin());
}

Edge Joint(uint64_t from, uint64_t to, EdgeKind kind, uint64_t layer) {
  Edge edge;
  edge.from = from;
  edge.to = to;
  edge.kind = static_cast<int32_t>(kind);
  edge.layer = layer;
  return edge;
}

}  // namespace

uint64_t NetGraph::NodeAt(uint64_t layer, Point at) {
  const auto [it, inserted] = index.try_emplace({layer, at.x, at.y}, nodes.size());
  if (inserted) {
    nodes.push_back(Node{layer, at, false, {}});
    incident.emplace_back();
  }
  return it->second;
}

void NetGraph::Add(const Edge& edge) {
  const uint64_t e = edges.size();
  edges.push_back(edge);
  incident[edge.from].push_back(e);
  incident[edge.to].push_back(e);
}

ArcShape ShapeOf(const TrackArc& arc) {
  ArcShape shape;
  const double bx = static_cast<double>(static_cast<__int128>(arc.mid.x) - arc.start.x);
  const double by = static_cast<double>(static_cast<__int128>(arc.mid.y) - arc.start.y);
  const double cx = static_cast<double>(static_cast<__int128>(arc.end.x) - arc.start.x);
  const double cy = static_cast<double>(static_cast<__int128>(arc.end.y) - arc.start.y);
  const double d = 2.0 * (bx * cy - by * cx);
  if (std::fabs(d) < 1.0) {
    shape.length = Distance(arc.end, arc.start);
    return shape;
  }
  shape.is_arc = true;
  const double ox = ((bx * bx + by * by) * cy - (cx * cx + cy * cy) * by) / d;
  const double oy = ((cx * cx + cy * cy) * bx - (bx * bx + by * by) * cx) / d;
  shape.centre_x = static_cast<double>(arc.start.x) + ox;
  shape.centre_y = static_cast<double>(arc.start.y) + oy;
  shape.radius = std::hypot(ox, oy);
  const auto angle_of = [&](Point p) {
    return std::atan2(static_cast<double>(p.y) - shape.centre_y, static_cast<double>(p.x) - shape.centre_x);
  };
  shape.start_angle = angle_of(arc.start);
  const auto turned = [&](Point p) {
    double a = std::fmod(angle_of(p) - shape.start_angle, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a;
  };
  const double s = turned(arc.end);
  const double m = turned(arc.mid);
  shape.sweep = s > m ? s : s - kTwoPi;
  shape.length = std::fabs(shape.sweep) * shape.radius;
  return shape;
}

std::vector<std::string> CopperLayers(const Board& board) {
  std::vector<std::string> layers;
  for (const Layer& layer : board.layers) {
    if (layer.copper) layers.push_back(layer.name);
  }
  if (layers.empty()) layers = {"F.Cu", "B.Cu"};
  return layers;
}

std::vector<uint64_t> PadLayers(const std::vector<std::string>& layers, const Footprint& footprint, const Pad& pad) {
  std::vector<uint64_t> on;
  for (uint64_t i = 0; i < layers.size(); ++i) {
    bool lies = false;
    if (pad.layers.empty()) {
      lies = layers[i] == footprint.layer;
    } else {
      for (const std::string& name : pad.layers) lies = lies || name == layers[i] || name == "*.Cu";
    }
    if (lies) on.push_back(i);
  }
  return on;
}

NetGraph BuildGraph(const Board& board, const std::vector<std::string>& layers, NetParts& parts,
                    const std::vector<ArcShape>& shapes) {
  NetGraph graph;
  // 1. Each pad is a star around its node on its first layer.
  for (PadSlot& slot : parts.pads) {
    for (uint64_t k = 0; k < slot.layers.size(); ++k) {
      const uint64_t node = graph.NodeAt(slot.layers[k], slot.at);
      graph.nodes[node].pad = true;
      if (k == 0) {
        slot.node = node;
      } else {
        graph.Add(Joint(slot.node, node, EdgeKind::PadJoint, slot.layers[k]));
      }
    }
  }
  // 2. Pads joined without copper: shared copper or a jumper.
  for (uint64_t i = 0; i < parts.pads.size(); ++i) {
    const PadSlot& a = parts.pads[i];
    const Footprint& fa = board.footprints[a.footprint];
    const Pad& pa = fa.pads[a.pad];
    for (uint64_t k = i + 1; k < parts.pads.size(); ++k) {
      const PadSlot& b = parts.pads[k];
      const Footprint& fb = board.footprints[b.footprint];
      const Pad& pb = fb.pads[b.pad];
      const __int128 reach = static_cast<__int128>(PadCopperReach(pa)) + PadCopperReach(pb);
      const bool near = reach >= Apart(a.at.x, b.at.x) && reach >= Apart(a.at.y, b.at.y);
      const bool shared = near && board.PadsShareCopper(fa, pa, fb, pb);
      const bool jumpered = a.footprint == b.footprint && Board::PadsJumpered(fa, pa, pb);
      if (shared || jumpered) graph.Add(Joint(a.node, b.node, EdgeKind::PadJoint, graph.nodes[a.node].layer));
    }
  }
  // 3 and 4. Track and arc ends; arcs are whole edges at once.
  struct CopperEnd {
    uint64_t node;
    uint64_t layer;
    Point at;
  };
  std::vector<CopperEnd> ends;
  std::vector<std::pair<uint64_t, uint64_t>> track_layers;  // (track index, layer index)
  for (uint64_t t : parts.tracks) {
    const Track& track = board.tracks[t];
    const auto layer = LayerIndex(layers, track.layer);
    if (!layer) continue;
    track_layers.emplace_back(t, *layer);
    ends.push_back({graph.NodeAt(*layer, track.start), *layer, track.start});
    ends.push_back({graph.NodeAt(*layer, track.end), *layer, track.end});
  }
  for (uint64_t a : parts.arcs) {
    const TrackArc& arc = board.arcs[a];
    const auto layer = LayerIndex(layers, arc.layer);
    if (!layer) continue;
    const uint64_t from = graph.NodeAt(*layer, arc.start);
    const uint64_t to = graph.NodeAt(*layer, arc.end);
    ends.push_back({from, *layer, arc.start});
    ends.push_back({to, *layer, arc.end});
    Edge edge;
    edge.from = from;
    edge.to = to;
    edge.kind = static_cast<int32_t>(EdgeKind::Arc);
    edge.length = shapes[a].length;
    edge.layer = *layer;
    edge.start = arc.start;
    edge.end = arc.end;
    edge.item = a;
    graph.Add(edge);
  }
  // 5. Vias span every listed copper layer, whatever their own list says.
  for (uint64_t v : parts.vias) {
    const Point at = board.vias[v].at;
    uint64_t hub = 0;
    for (uint64_t k = 0; k < layers.size(); ++k) {
      const uint64_t node = graph.NodeAt(k, at);
      graph.nodes[node].vias.push_back(v);
      if (k == 0) {
        hub = node;
      } else {
        graph.Add(Joint(hub, node, EdgeKind::Via, k));
      }
    }
  }
  // 6. Copper ends inside a pad's copper enter the pad.
  for (const CopperEnd& end : ends) {
    for (const PadSlot& slot : parts.pads) {
      if (end.at == slot.at) continue;
      const Footprint& footprint = board.footprints[slot.footprint];
      const Pad& pad = footprint.pads[slot.pad];
      const __int128 reach = PadCopperReach(pad);
      if (reach < Apart(end.at.x, slot.at.x) || reach < Apart(end.at.y, slot.at.y)) continue;
      if (!std::binary_search(slot.layers.begin(), slot.layers.end(), end.layer)) continue;
      if (!board.PadCopperJoins(footprint, pad, end.at)) continue;
      graph.Add(Joint(end.node, graph.NodeAt(end.layer, slot.at), EdgeKind::PadEntry, end.layer));
    }
  }
  // 7. Per layer, the nodes sorted by x, then y, then index.
  std::vector<std::vector<std::pair<Point, uint64_t>>> by_layer(layers.size());
  for (uint64_t n = 0; n < graph.nodes.size(); ++n) {
    by_layer[graph.nodes[n].layer].emplace_back(graph.nodes[n].at, n);
  }
  for (auto& list : by_layer) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first.x, a.first.y, a.second) < std::tie(b.first.x, b.first.y, b.second);
    });
  }
  // 8. Each track joins every node lying on it, in order along it.
  for (const auto& [t, layer] : track_layers) {
    const Track& track = board.tracks[t];
    const auto& list = by_layer[layer];
    const int64_t lo = std::min(track.start.x, track.end.x);
    const int64_t hi = std::max(track.start.x, track.end.x);
    auto it = std::lower_bound(list.begin(), list.end(), lo, [](const auto& entry, int64_t x) {
      return entry.first.x < x;
    });
    std::vector<std::pair<double, uint64_t>> on;
    for (; it != list.end() && it->first.x <= hi; ++it) {
      if (PointOnSegment(it->first, track.start, track.end)) on.emplace_back(Distance(it->first, track.start), it->second);
    }
    std::sort(on.begin(), on.end());
    for (uint64_t k = 1; k < on.size(); ++k) {
      if (on[k - 1].second == on[k].second) continue;
      Edge edge;
      edge.from = on[k - 1].second;
      edge.to = on[k].second;
      edge.kind = static_cast<int32_t>(EdgeKind::TrackPiece);
      edge.length = on[k].first - on[k - 1].first;
      edge.layer = layer;
      edge.start = graph.nodes[edge.from].at;
      edge.end = graph.nodes[edge.to].at;
      edge.item = t;
      graph.Add(edge);
    }
  }
  return graph;
}

ShortestPaths Dijkstra(const NetGraph& graph, uint64_t source) {
  ShortestPaths paths;
  paths.distance.assign(graph.nodes.size(), std::numeric_limits<double>::infinity());
  paths.previous_edge.assign(graph.nodes.size(), kNoEdge);
  paths.distance[source] = 0;
  // Least distance first; on equal distance the smaller node index.
  using Entry = std::pair<double, uint64_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
  heap.push({0.0, source});
  while (!heap.empty()) {
    const auto [d, n] = heap.top();
    heap.pop();
    if (d > paths.distance[n]) continue;  // stale
    for (uint64_t e : graph.incident[n]) {
      const Edge& edge = graph.edges[e];
      const uint64_t other = edge.from == n ? edge.to : edge.from;
      const double c = d + edge.length;
      if (paths.distance[other] > c) {
        paths.previous_edge[other] = e;
        paths.distance[other] = c;
        heap.push({c, other});
      }
    }
  }
  return paths;
}

}  // namespace route_quality

CopperPath CopperPathBetween(const Board& board, int32_t net, uint64_t footprint_a, uint64_t pad_a,
                             uint64_t footprint_b, uint64_t pad_b) {
  using namespace route_quality;
  CopperPath path;
  const std::vector<std::string> layers = CopperLayers(board);
  NetParts parts;
  for (const auto& [f, p] : {std::pair{footprint_a, pad_a}, std::pair{footprint_b, pad_b}}) {
    if (f >= board.footprints.size() || p >= board.footprints[f].pads.size()) return path;
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    if (pad.net != net) return path;
    std::vector<uint64_t> on = PadLayers(layers, footprint, pad);
    if (on.empty()) return path;
    parts.pads.push_back(PadSlot{f, p, board.PadBoardPosition(footprint, pad), std::move(on), 0});
  }
  std::vector<ArcShape> shapes;
  shapes.reserve(board.arcs.size());
  for (const TrackArc& arc : board.arcs) shapes.push_back(ShapeOf(arc));
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    if (board.tracks[i].net == net) parts.tracks.push_back(i);
  }
  for (uint64_t i = 0; i < board.arcs.size(); ++i) {
    if (board.arcs[i].net == net) parts.arcs.push_back(i);
  }
  for (uint64_t i = 0; i < board.vias.size(); ++i) {
    if (board.vias[i].net == net) parts.vias.push_back(i);
  }
  const NetGraph graph = BuildGraph(board, layers, parts, shapes);
  const uint64_t from = parts.pads[0].node;
  const uint64_t to = parts.pads[1].node;
  const ShortestPaths paths = Dijkstra(graph, from);
  if (!(std::fabs(paths.distance[to]) <= std::numeric_limits<double>::max())) return path;
  path.found = true;
  const auto add = [](std::vector<uint64_t>& list, uint64_t item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  };
  for (uint64_t node = to; node != from;) {
    const uint64_t e = paths.previous_edge[node];
    if (e == kNoEdge) break;
    const Edge& edge = graph.edges[e];
    switch (static_cast<EdgeKind>(edge.kind)) {
      case EdgeKind::TrackPiece:
        add(path.tracks, edge.item);
        break;
      case EdgeKind::Arc:
        add(path.arcs, edge.item);
        break;
      case EdgeKind::Via:
        // The via's layer-0 node lists every via of the net at that point.
        for (uint64_t v : graph.nodes[edge.from].vias) add(path.vias, v);
        break;
      default:
        break;
    }
    node = edge.from == node ? edge.to : edge.from;
  }
  std::sort(path.tracks.begin(), path.tracks.end());
  std::sort(path.arcs.begin(), path.arcs.end());
  std::sort(path.vias.begin(), path.vias.end());
  return path;
}

}  // namespace router::routing
