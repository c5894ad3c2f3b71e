#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

constexpr int64_t kMaxNm = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinNm = std::numeric_limits<int64_t>::min();

// One entry of a cut's wire list.
struct Entry {
  int32_t net = 0;
  int64_t width = 0;
};

bool InRange(__int128 value) { return value >= kMinNm && value <= kMaxNm; }

int64_t Saturated(__int128 value) {
  return static_cast<int64_t>(std::clamp<__int128>(value, kMinNm, kMaxNm));
}

// What a wire list takes between its two ends but the ends' own rooms: the
// bundle widths, the clearances between neighbouring bundles of different
// nets and a margin in every gap. Widths, clearances and the margin come
// from rules and scripts without bounds, so the sum is held in 128 bits: a
// few thousand 64-bit terms cannot overflow it.
__int128 InnerNeed(const Sketch& sketch, const std::vector<Entry>& list) {
  __int128 need = 0;
  uint64_t bundles = 0;
  uint64_t i = 0;
  while (i < list.size()) {
    uint64_t j = i + 1;
    int64_t width = list[i].width;
    if (sketch.bundle_nets) {
      for (; j < list.size() && list[j].net == list[i].net; ++j) width = std::max(width, list[j].width);
    }
    need += width;
    if (i > 0 && list[i - 1].net != list[i].net) need += sketch.config.ClearanceBetween(list[i - 1].net, list[i].net);
    ++bundles;
    i = j;
  }
  return need + static_cast<__int128>(sketch.margin) * static_cast<__int128>(bundles + 1);
}

Point PointOf(const LayerSketch& layer, uint64_t vertex) { return layer.partition.points[vertex]; }

// The cut's squared length is at least the squared need. A need beyond the
// 64-bit range never fits (its square could leave 128 bits).
bool Fits(const LayerSketch& layer, uint64_t edge, __int128 need) {
  if (!InRange(need)) return false;
  const Point a = PointOf(layer, layer.edges[edge].first);
  const Point b = PointOf(layer, layer.edges[edge].second);
  // A coordinate difference is below 2^64, so each square fits 128 unsigned
  // bits; a square at least the need's (below 2^126) settles it before the
  // sum could leave them.
  auto square = [](int64_t from, int64_t to) {
    const __int128 d = static_cast<__int128>(to) - from;
    const auto magnitude = static_cast<unsigned __int128>(d < 0 ? -d : d);
    return magnitude * magnitude;
  };
  const auto need2 = static_cast<unsigned __int128>(need * need);
  const auto x2 = square(a.x, b.x);
  const auto y2 = square(a.y, b.y);
  return x2 >= need2 || y2 >= need2 || x2 + y2 >= need2;
}

// Where the copper at an end reaches past its vertex (a released neck end
// with a kept outline), all the wires and the full clearance must fit
// between the cut's other vertex and that copper.
bool EndPasses(const Sketch& sketch, const LayerSketch& layer, uint64_t end, uint64_t other, int32_t net,
               __int128 need) {
  if (layer.vertex_slack[end] >= 0 || layer.vertex_net[end] == net) return true;
  const auto outline = layer.pad_outlines.find(end);
  if (outline == layer.pad_outlines.end()) return true;
  const Point o = PointOf(layer, other);
  const std::vector<Point>& points = outline->second;
  double reach = std::numeric_limits<double>::infinity();
  for (uint64_t i = 0; i < points.size(); ++i) {
    reach = std::min(reach, SegmentDistance(o, points[i], points[(i + 1) % points.size()]));
  }
  const __int128 asked =
      need - sketch.VertexRoom(layer, end, net) + sketch.VertexClearance(layer, end, net);
  return !(static_cast<double>(asked) > reach);
}

// The full need of the list on the cut, first entry next to the first vertex.
__int128 CutNeed(const Sketch& sketch, const LayerSketch& layer, uint64_t edge, const std::vector<Entry>& list) {
  const auto& [u, v] = layer.edges[edge];
  return static_cast<__int128>(sketch.VertexRoom(layer, u, list.front().net)) +
         sketch.VertexRoom(layer, v, list.back().net) + InnerNeed(sketch, list);
}

bool ListFits(const Sketch& sketch, const LayerSketch& layer, uint64_t edge, const std::vector<Entry>& list) {
  const __int128 need = CutNeed(sketch, layer, edge, list);
  if (!Fits(layer, edge, need)) return false;
  const auto& [u, v] = layer.edges[edge];
  return EndPasses(sketch, layer, u, v, list.front().net, need) &&
         EndPasses(sketch, layer, v, u, list.back().net, need);
}

std::vector<Entry> AsItIs(const Sketch& sketch, const LayerSketch& layer, uint64_t edge) {
  std::vector<Entry> list;
  for (uint64_t w : layer.occupants[edge]) list.push_back({sketch.graph.wires[w].net, sketch.graph.wires[w].width});
  return list;
}

// The occupants with the new entry at `position`; an excluded occupant of
// another net is left out and listed once in `taken`. `counts` says which
// occupants take part at all.
template <typename Counts>
std::vector<Entry> WithNewWire(const Sketch& sketch, const std::vector<uint64_t>& occupants, uint64_t position,
                               int32_t net, int64_t width, const std::vector<bool>* excluded,
                               std::vector<uint64_t>* taken, Counts counts) {
  std::vector<Entry> list;
  for (uint64_t i = 0; i <= occupants.size(); ++i) {
    if (i == position) list.push_back({net, width});
    if (i == occupants.size()) break;
    const uint64_t w = occupants[i];
    const RouteGraphWire& wire = sketch.graph.wires[w];
    if (!counts(wire)) continue;
    if (excluded && w < excluded->size() && (*excluded)[w] && wire.net != net) {
      if (taken && std::find(taken->begin(), taken->end(), w) == taken->end()) taken->push_back(w);
      continue;
    }
    list.push_back({wire.net, wire.width});
  }
  return list;
}

bool OwnedBy(const LayerSketch& layer, uint64_t edge, int32_t net) {
  return layer.vertex_net[layer.edges[edge].first] == net && layer.vertex_net[layer.edges[edge].second] == net;
}

// The two cuts follow each other, either way, somewhere in the wire's walk.
bool Turns(const RouteGraphWire& wire, uint64_t a, uint64_t b) {
  for (uint64_t i = 0; i + 1 < wire.edges.size(); ++i) {
    if ((wire.edges[i] == a && wire.edges[i + 1] == b) || (wire.edges[i] == b && wire.edges[i + 1] == a)) return true;
  }
  return false;
}

}  // namespace

bool Sketch::HoldsAsItIs(uint64_t layer_index, uint64_t edge) const {
  const LayerSketch& layer = layers[layer_index];
  const auto& occupants = layer.occupants[edge];
  if (occupants.empty()) return true;
  const int32_t owner = layer.vertex_net[layer.edges[edge].first];
  if (owner == layer.vertex_net[layer.edges[edge].second] &&
      std::all_of(occupants.begin(), occupants.end(), [&](uint64_t w) { return graph.wires[w].net == owner; })) {
    return true;
  }
  return ListFits(*this, layer, edge, AsItIs(*this, layer, edge));
}

bool Sketch::Holds(uint64_t layer_index, uint64_t edge, uint64_t position, int32_t net, int64_t width,
                   const std::vector<bool>* excluded, std::vector<uint64_t>* taken) const {
  const LayerSketch& layer = layers[layer_index];
  if (OwnedBy(layer, edge, net)) return true;
  const auto list = WithNewWire(*this, layer.occupants[edge], position, net, width, excluded, taken,
                                [](const RouteGraphWire&) { return true; });
  return ListFits(*this, layer, edge, list);
}

std::optional<std::pair<int64_t, double>> Sketch::WallNeed(uint64_t layer_index, uint64_t first, uint64_t second,
                                                           uint64_t position, uint64_t wall, int32_t net,
                                                           int64_t width, const std::vector<bool>* excluded,
                                                           std::vector<uint64_t>* taken) const {
  const LayerSketch& layer = layers[layer_index];
  if (OwnedBy(layer, wall, net)) return std::nullopt;
  const auto& a = layer.edges[first];
  const auto& b = layer.edges[second];
  const bool corner_first = b.first == a.first || b.first == a.second;
  const uint64_t corner = corner_first ? b.first : b.second;
  auto list = WithNewWire(*this, layer.occupants[second], position, net, width, excluded, taken,
                          [&](const RouteGraphWire& wire) { return Turns(wire, first, second); });
  if (!corner_first) std::reverse(list.begin(), list.end());

  const uint64_t w1 = layer.edges[wall].first;
  const uint64_t w2 = layer.edges[wall].second;
  const int32_t last = list.back().net;
  int64_t wall_clearance = 0;
  if (layer.vertex_net[w1] == last) {
    wall_clearance = std::max({layer.vertex_pad_clearance[w1], layer.vertex_pad_clearance[w2], int64_t{0}});
  } else {
    wall_clearance = std::max({layer.vertex_mask_margin[w1], layer.vertex_mask_margin[w2],
                               layer.vertex_pad_clearance[w1], layer.vertex_pad_clearance[w2],
                               OwnerClearance(layer.vertex_net[w1], last)});
  }
  const __int128 need =
      static_cast<__int128>(VertexRoom(layer, corner, list.front().net)) + wall_clearance + InnerNeed(*this, list);
  const double room = SegmentDistance(PointOf(layer, corner), PointOf(layer, w1), PointOf(layer, w2));
  // Beyond 64 bits the need saturates: such a turn never fits.
  return std::pair{Saturated(need), room};
}

int64_t Sketch::OveruseAsItIs(uint64_t layer_index, uint64_t edge) const {
  if (HoldsAsItIs(layer_index, edge)) return 0;
  const LayerSketch& layer = layers[layer_index];
  const __int128 need = CutNeed(*this, layer, edge, AsItIs(*this, layer, edge));
  const Point a = PointOf(layer, layer.edges[edge].first);
  const Point b = PointOf(layer, layer.edges[edge].second);
  // The length rounded half away from zero, as llround would, but held in
  // 128 bits: a cut between far corners may be longer than 2^63.
  const double length = std::round(std::hypot(static_cast<double>(static_cast<__int128>(b.x) - a.x),
                                              static_cast<double>(static_cast<__int128>(b.y) - a.y)));
  return Saturated(std::max<__int128>(need - static_cast<__int128>(length), 1000));
}

uint64_t Sketch::OverfullCuts() const {
  uint64_t count = 0;
  for (uint64_t l = 0; l < layers.size(); ++l) {
    for (uint64_t e = 0; e < layers[l].edges.size(); ++e) {
      if (layers[l].occupants[e].empty() || layers[l].wall_bits[e]) continue;
      count += !HoldsAsItIs(l, e);
    }
  }
  return count;
}

int64_t Sketch::TotalOveruse() const {
  __int128 total = 0;
  for (uint64_t l = 0; l < layers.size(); ++l) {
    for (uint64_t e = 0; e < layers[l].edges.size(); ++e) {
      if (layers[l].occupants[e].empty() || layers[l].wall_bits[e]) continue;
      // Each term is at most 2^63 - 1, so one step past the maximum is
      // still exact and the running total saturates there.
      total = std::min<__int128>(total + OveruseAsItIs(l, e), kMaxNm);
    }
  }
  return static_cast<int64_t>(total);
}

std::vector<int32_t> Sketch::NetsAcross(uint64_t layer_index, uint64_t edge) const {
  std::vector<int32_t> nets;
  for (uint64_t w : layers[layer_index].occupants[edge]) {
    const int32_t net = graph.wires[w].net;
    if (std::find(nets.begin(), nets.end(), net) == nets.end()) nets.push_back(net);
  }
  return nets;
}

std::vector<uint64_t> Sketch::ConnectionsOnOverfullCuts() const {
  std::set<uint64_t> connections;
  for (uint64_t l = 0; l < layers.size(); ++l) {
    for (uint64_t e = 0; e < layers[l].edges.size(); ++e) {
      if (layers[l].occupants[e].empty() || layers[l].wall_bits[e] || HoldsAsItIs(l, e)) continue;
      for (uint64_t w : layers[l].occupants[e]) connections.insert(graph.wires[w].connection);
    }
  }
  return {connections.begin(), connections.end()};
}

}  // namespace router::routing::sketch
