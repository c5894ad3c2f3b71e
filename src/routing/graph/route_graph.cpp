#include "routing/graph/route_graph.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "geometry/int256.h"
#include "geometry/predicates.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

using geometry::Int256;

bool FitsInt64(__int128 value) {
  return value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
}

// Rounds numerator / denominator (denominator > 0) to the nearest integer,
// halves away from zero. |numerator| < 2^192 and the quotient is below
// 2^65 in magnitude, so a bit-by-bit long division with a 128-bit remainder
// (always below the denominator, itself below 2^127) is exact.
std::optional<__int128> RoundedQuotient(const Int256& numerator, __int128 denominator) {
  const bool negative = numerator.IsNegative();
  const Int256 magnitude = negative ? -numerator : numerator;
  const auto divisor = static_cast<unsigned __int128>(denominator);
  unsigned __int128 remainder = 0;
  unsigned __int128 quotient = 0;
  for (int bit = 255; bit >= 0; --bit) {
    const uint64_t word = magnitude.words[static_cast<size_t>(bit / 64)];
    remainder = (remainder << 1) | ((word >> (bit % 64)) & 1u);
    // Quotient bits above 2^100 mean the caller's bound was broken.
    if (quotient >> 100) return std::nullopt;
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  // Twice the remainder may need 128 bits: the remainder is below 2^127.
  if (remainder * 2 >= divisor) ++quotient;
  const auto q = static_cast<__int128>(quotient);
  return negative ? -q : q;
}

using NodeKey = std::tuple<int32_t, RoutingLayer, int64_t, int64_t>;
using NetLayer = std::pair<int32_t, RoutingLayer>;

struct ViaContact {
  int32_t net = 0;
  Point position;
  int64_t diameter = 0;
  std::vector<std::pair<RoutingLayer, uint64_t>> nodes;
};

// Via edges x -/+ d/2 in 128 bits: a via at the int64 ends must not wrap.
__int128 LeftEdge(const ViaContact& via) { return static_cast<__int128>(via.position.x) - via.diameter / 2; }
__int128 RightEdge(const ViaContact& via) { return static_cast<__int128>(via.position.x) + via.diameter / 2; }

bool ListsAllCopper(const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), "*.Cu") != names.end();
}

bool Lists(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class GraphBuilder {
 public:
  GraphBuilder(const Board& board, const RoutingConfig& config, const RoutePreview& preview,
               std::span<const Point> protected_points, RoutingControl* control)
      : board_(board),
        stackup_(config.stackup),
        preview_(preview),
        protected_points_(protected_points),
        control_(control),
        layer_count_(RepresentableLayerCount(config.stackup)) {}

  MultilayerRouteGraph Build() {
    LaidCopper();
    Pads();
    BoardViaStacks();
    PreviewViaStacks();
    IndexPieces();
    ViaContacts();
    ArcsAgainstCopper();
    BoardTracks();
    BoardArcs();
    ZoneFills();
    ProtectedPoints();
    SegmentCrossings();
    if (!graph_.pieces.empty()) {
      IndexNodes();
      if (!NodesOnPieces()) {
        graph_.cancelled = true;
        graph_.built_layer_joins = graph_.layer_joins.size();
        return std::move(graph_);
      }
      Split();
      Relist();
    }
    Chains();
    graph_.built_layer_joins = graph_.layer_joins.size();
    return std::move(graph_);
  }

 private:
  uint64_t FindOrMakeNode(int32_t net, RoutingLayer layer, Point point, bool anchored) {
    const auto [it, made] = node_map_.try_emplace(NodeKey{net, layer, point.x, point.y}, graph_.nodes.size());
    if (made) {
      graph_.nodes.push_back(RouteTreeNode{point, layer, net, anchored, {}});
    } else if (anchored) {
      graph_.nodes[it->second].anchored = true;
    }
    return it->second;
  }

  void AddPiece(Point start, Point end, RoutingLayer layer, int64_t width, int32_t net, std::optional<Point> mid,
                uint64_t source) {
    const uint64_t start_node = FindOrMakeNode(net, layer, start, false);
    const uint64_t end_node = FindOrMakeNode(net, layer, end, false);
    const uint64_t index = graph_.pieces.size();
    graph_.nodes[start_node].pieces.push_back(index);
    graph_.nodes[end_node].pieces.push_back(index);
    graph_.pieces.push_back(RouteTreePiece{start, end, layer, width, net, mid, source, start_node, end_node, {}});
  }

  void Join(std::vector<uint64_t> nodes) {
    if (nodes.size() >= 2) graph_.layer_joins.push_back(std::move(nodes));
  }

  std::vector<uint64_t> StackNodes(int32_t net, Point point, const std::vector<std::string>& names, bool join) {
    const bool all = ListsAllCopper(names);
    std::vector<uint64_t> collected;
    for (uint64_t index = 0; index < layer_count_; ++index) {
      const RoutingLayer layer = MakeRoutingLayer(index);
      if (!all && !Lists(names, stackup_.Name(layer))) continue;
      collected.push_back(FindOrMakeNode(net, layer, point, true));
    }
    if (join) Join(collected);
    return collected;
  }

  std::optional<RoutingLayer> Known(std::string_view name) const {
    const auto layer = stackup_.Find(name);
    if (!layer || *layer >= layer_count_) return std::nullopt;
    return layer;
  }

  // A board via's span: from the lowest to the highest of its layers the
  // stack-up knows when those are two or more different layers, else all.
  std::vector<RoutingLayer> ViaSpan(const Via& via) const {
    std::optional<RoutingLayer> low, high;
    for (const std::string& name : via.layers) {
      const auto layer = Known(name);
      if (!layer) continue;
      low = low ? std::min(*low, *layer) : *layer;
      high = high ? std::max(*high, *layer) : *layer;
    }
    std::vector<RoutingLayer> span;
    uint64_t from = 0, to = layer_count_;  // [from, to)
    if (low && high && *low != *high) {
      from = *low;
      to = static_cast<uint64_t>(*high) + 1;
    }
    for (uint64_t index = from; index < to; ++index) span.push_back(MakeRoutingLayer(index));
    return span;
  }

  // A preview via's layers, top to bottom; none when bottom lies above top.
  // The counter is wider than a layer so that a bottom of 255 ends the loop.
  static std::vector<RoutingLayer> PreviewViaLayers(const RouteVia& via) {
    std::vector<RoutingLayer> layers;
    for (uint64_t index = via.top; index <= via.bottom; ++index) layers.push_back(MakeRoutingLayer(index));
    return layers;
  }

  void LaidCopper() {
    for (uint64_t i = 0; i < preview_.segments.size(); ++i) {
      const RouteSegment& s = preview_.segments[i];
      AddPiece(s.start, s.end, s.layer, s.width, s.net, std::nullopt, i);
    }
    for (uint64_t i = 0; i < preview_.arcs.size(); ++i) {
      const RouteArc& a = preview_.arcs[i];
      AddPiece(a.start, a.end, a.layer, a.width, a.net, a.mid, i);
    }
  }

  void Pads() {
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) {
        const bool plated = pad.type != "np_thru_hole";
        const Point position = board_.PadBoardPosition(footprint, pad);
        const std::vector<uint64_t> pad_nodes = StackNodes(pad.net, position, pad.layers, plated);
        for (const uint64_t pad_node : pad_nodes) {
          const RoutingLayer layer = graph_.nodes[pad_node].layer;
          for (uint64_t other = 0; other < graph_.nodes.size(); ++other) {
            RouteTreeNode& node = graph_.nodes[other];
            if (other == pad_node || node.net != pad.net || node.layer != layer || node.pieces.empty()) continue;
            if (!board_.PadCopperJoins(footprint, pad, node.position)) continue;
            node.anchored = true;
            graph_.pad_contacts.emplace_back(pad_node, other);
          }
        }
      }
    }
  }

  void BoardViaStacks() {
    for (const Via& via : board_.vias) {
      std::vector<uint64_t> nodes;
      for (const RoutingLayer layer : ViaSpan(via)) nodes.push_back(FindOrMakeNode(via.net, layer, via.at, true));
      Join(std::move(nodes));
    }
  }

  void PreviewViaStacks() {
    for (const RouteVia& via : preview_.vias) {
      std::vector<uint64_t> nodes;
      for (const RoutingLayer layer : PreviewViaLayers(via)) {
        nodes.push_back(FindOrMakeNode(via.net, layer, via.position, true));
      }
      Join(std::move(nodes));
    }
  }

  void IndexPieces() {
    for (uint64_t i = 0; i < graph_.pieces.size(); ++i) {
      const RouteTreePiece& piece = graph_.pieces[i];
      (piece.mid ? arcs_ : segments_)[NetLayer{piece.net, piece.layer}].push_back(i);
    }
  }

  const std::vector<uint64_t>& PiecesOf(const std::map<NetLayer, std::vector<uint64_t>>& map, int32_t net,
                                        RoutingLayer layer) const {
    static const std::vector<uint64_t> kNone;
    const auto found = map.find(NetLayer{net, layer});
    return found == map.end() ? kNone : found->second;
  }

  void ViaContacts() {
    std::vector<ViaContact> contacts;
    for (const Via& via : board_.vias) {
      ViaContact contact{via.net, via.at, via.diameter, {}};
      for (const RoutingLayer layer : ViaSpan(via)) {
        contact.nodes.emplace_back(layer, FindOrMakeNode(via.net, layer, via.at, true));
      }
      contacts.push_back(std::move(contact));
    }
    for (const RouteVia& via : preview_.vias) {
      ViaContact contact{via.net, via.position, via.diameter, {}};
      for (const RoutingLayer layer : PreviewViaLayers(via)) {
        contact.nodes.emplace_back(layer, FindOrMakeNode(via.net, layer, via.position, true));
      }
      contacts.push_back(std::move(contact));
    }
    for (const ViaContact& contact : contacts) {
      for (const auto& [layer, via_node] : contact.nodes) {
        for (const uint64_t i : PiecesOf(segments_, contact.net, layer)) {
          const RouteTreePiece& piece = graph_.pieces[i];
          if (ViaTooCloseToSegment(contact.position, contact.diameter / 2, piece.start, piece.end, piece.width / 2)) {
            graph_.layer_joins.push_back({piece.start_node, via_node});
          }
        }
        for (const uint64_t i : PiecesOf(arcs_, contact.net, layer)) {
          const RouteTreePiece& piece = graph_.pieces[i];
          if (ArcTooCloseToVia(piece.start, *piece.mid, piece.end, piece.width / 2, contact.position,
                               contact.diameter / 2)) {
            graph_.layer_joins.push_back({piece.start_node, via_node});
          }
        }
      }
    }
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const ViaContact& a, const ViaContact& b) { return LeftEdge(a) < LeftEdge(b); });
    for (size_t i = 0; i < contacts.size(); ++i) {
      for (size_t j = i + 1; j < contacts.size(); ++j) {
        if (RightEdge(contacts[i]) < LeftEdge(contacts[j])) break;
        const ViaContact& a = contacts[i];
        const ViaContact& b = contacts[j];
        if (a.net != b.net || !ViaBordersOverlap(a.position, a.diameter, b.position, b.diameter)) continue;
        for (const auto& [layer, node] : a.nodes) {
          const auto other = std::find_if(b.nodes.begin(), b.nodes.end(), [&](const auto& e) { return e.first == layer; });
          if (other != b.nodes.end()) graph_.layer_joins.push_back({node, other->second});
        }
      }
    }
  }

  void ArcsAgainstCopper() {
    for (const auto& [key, arcs] : arcs_) {
      const std::vector<uint64_t>& segments = PiecesOf(segments_, key.first, key.second);
      for (const uint64_t a : arcs) {
        const RouteTreePiece& arc = graph_.pieces[a];
        for (const uint64_t s : segments) {
          const RouteTreePiece& seg = graph_.pieces[s];
          if (ArcTooCloseToSegment(arc.start, *arc.mid, arc.end, arc.width / 2, seg.start, seg.end, seg.width / 2)) {
            graph_.layer_joins.push_back({arc.start_node, seg.start_node});
          }
        }
      }
      for (size_t i = 0; i < arcs.size(); ++i) {
        for (size_t j = i + 1; j < arcs.size(); ++j) {
          const RouteTreePiece& p = graph_.pieces[arcs[i]];
          const RouteTreePiece& q = graph_.pieces[arcs[j]];
          if (ArcTooCloseToArc(p.start, *p.mid, p.end, q.start, *q.mid, q.end, p.width / 2, q.width / 2)) {
            graph_.layer_joins.push_back({p.start_node, q.start_node});
          }
        }
      }
    }
  }

  void AnchorNodesOn(int32_t net, std::string_view layer_name, auto&& lies_on) {
    for (RouteTreeNode& node : graph_.nodes) {
      if (node.net == net && stackup_.Name(node.layer) == layer_name && lies_on(node.position)) node.anchored = true;
    }
  }

  void BoardTracks() {
    for (const Track& track : board_.tracks) {
      const auto layer = Known(track.layer);
      if (!layer) continue;
      const uint64_t start_node = FindOrMakeNode(track.net, *layer, track.start, true);
      FindOrMakeNode(track.net, *layer, track.end, true);
      for (const uint64_t i : PiecesOf(segments_, track.net, *layer)) {
        const RouteTreePiece& piece = graph_.pieces[i];
        if (SegmentsTooClose(piece.start, piece.end, piece.width / 2, track.start, track.end, track.width / 2)) {
          graph_.layer_joins.push_back({piece.start_node, start_node});
        }
      }
      AnchorNodesOn(track.net, track.layer, [&](Point p) { return PointOnSegment(p, track.start, track.end); });
    }
  }

  void BoardArcs() {
    for (const TrackArc& arc : board_.arcs) {
      const auto layer = Known(arc.layer);
      if (!layer) continue;
      FindOrMakeNode(arc.net, *layer, arc.start, true);
      FindOrMakeNode(arc.net, *layer, arc.end, true);
      AnchorNodesOn(arc.net, arc.layer, [&](Point p) { return geometry::PointOnArc(arc.start, arc.mid, arc.end, p); });
    }
  }

  void ZoneFills() {
    for (const Zone& zone : board_.zones) {
      if (zone.net <= 0) continue;
      for (size_t k = 0; k < zone.fills.size(); ++k) {
        const std::vector<Point>& fill = zone.fills[k];
        const std::vector<Point> sorted = SortedByX(fill);
        std::vector<std::string> names = zone.layers;
        if (k < zone.fill_layers.size() && !zone.fill_layers[k].empty()) names = {zone.fill_layers[k]};
        for (const std::string& name : names) {
          const auto layer = Known(name);
          if (!layer) continue;
          std::optional<uint64_t> hub;
          const auto join_to_hub = [&](uint64_t node) {
            if (!hub) {
              hub = node;
            } else {
              graph_.layer_joins.push_back({*hub, node});
            }
          };
          for (uint64_t n = 0; n < graph_.nodes.size(); ++n) {
            RouteTreeNode& node = graph_.nodes[n];
            if (node.net != zone.net || node.layer != *layer || !PointInFill(node.position, fill)) continue;
            node.anchored = true;
            join_to_hub(n);
          }
          for (const Footprint& footprint : board_.footprints) {
            for (const Pad& pad : footprint.pads) {
              if (pad.net != zone.net || !(ListsAllCopper(pad.layers) || Lists(pad.layers, name))) continue;
              if (!board_.FillReachesPad(fill, sorted, footprint, pad)) continue;
              const Point at = board_.PadBoardPosition(footprint, pad);
              for (uint64_t n = 0; n < graph_.nodes.size(); ++n) {
                RouteTreeNode& node = graph_.nodes[n];
                if (node.net != zone.net || node.layer != *layer || node.position != at) continue;
                node.anchored = true;
                join_to_hub(n);
                break;
              }
            }
          }
        }
      }
    }
  }

  void ProtectedPoints() {
    if (protected_points_.empty()) return;
    for (RouteTreeNode& node : graph_.nodes) {
      if (std::find(protected_points_.begin(), protected_points_.end(), node.position) != protected_points_.end()) {
        node.anchored = true;
      }
    }
  }

  void SegmentCrossings() {
    std::vector<Bounds> boxes(graph_.pieces.size());
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < graph_.pieces.size(); ++i) {
      const RouteTreePiece& piece = graph_.pieces[i];
      if (piece.mid) continue;
      boxes[i].Include(piece.start, piece.width / 2);
      boxes[i].Include(piece.end, piece.width / 2);
      order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return boxes[a].min_x < boxes[b].min_x; });
    // Only pieces of one net and layer are ever paired, so the sweep runs
    // within each (net, layer) group; the outcomes are then applied in the
    // order one sweep over all pieces would meet them (first piece's place
    // in the order, then the second's), so nodes and joins come out the same
    // while nets that overlap in x no longer meet each other in the sweep.
    std::map<NetLayer, std::vector<size_t>> groups;
    for (size_t position = 0; position < order.size(); ++position) {
      const RouteTreePiece& piece = graph_.pieces[order[position]];
      groups[NetLayer{piece.net, piece.layer}].push_back(position);
    }
    struct Outcome {
      size_t first = 0;
      size_t second = 0;
      std::optional<Point> node;  // a crossing node, else a join of the two start nodes
    };
    std::vector<Outcome> outcomes;
    for (const auto& [key, positions] : groups) {
      for (size_t gi = 0; gi < positions.size(); ++gi) {
        const uint64_t i = order[positions[gi]];
        for (size_t gj = gi + 1; gj < positions.size(); ++gj) {
          const uint64_t j = order[positions[gj]];
          if (boxes[j].min_x > boxes[i].max_x) break;
          const RouteTreePiece& p = graph_.pieces[i];
          const RouteTreePiece& q = graph_.pieces[j];
          if (boxes[j].max_y < boxes[i].min_y || boxes[i].max_y < boxes[j].min_y) continue;
          if (!SegmentsTooClose(p.start, p.end, p.width / 2, q.start, q.end, q.width / 2)) continue;
          const auto crossing = RoundedSegmentCrossing(p.start, p.end, q.start, q.end);
          if (crossing && PointOnSegment(*crossing, p.start, p.end) && PointOnSegment(*crossing, q.start, q.end)) {
            outcomes.push_back({positions[gi], positions[gj], crossing});
          } else if (!PointOnSegment(p.start, q.start, q.end) && !PointOnSegment(p.end, q.start, q.end) &&
                     !PointOnSegment(q.start, p.start, p.end) && !PointOnSegment(q.end, p.start, p.end)) {
            outcomes.push_back({positions[gi], positions[gj], std::nullopt});
          }
        }
      }
    }
    std::sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) {
      return std::tie(a.first, a.second) < std::tie(b.first, b.second);
    });
    for (const Outcome& outcome : outcomes) {
      const RouteTreePiece& p = graph_.pieces[order[outcome.first]];
      const RouteTreePiece& q = graph_.pieces[order[outcome.second]];
      if (outcome.node) {
        FindOrMakeNode(p.net, p.layer, *outcome.node, false);
      } else {
        graph_.layer_joins.push_back({p.start_node, q.start_node});
      }
    }
  }

  void IndexNodes() {
    for (uint64_t n = 0; n < graph_.nodes.size(); ++n) {
      const RouteTreeNode& node = graph_.nodes[n];
      nodes_by_net_layer_[NetLayer{node.net, node.layer}].push_back(n);
    }
  }

  // False when the control asked to stop.
  bool NodesOnPieces() {
    for (uint64_t i = 0; i < graph_.pieces.size(); ++i) {
      if (CancelRequested(control_)) return false;
      RouteTreePiece& piece = graph_.pieces[i];
      const auto found = nodes_by_net_layer_.find(NetLayer{piece.net, piece.layer});
      if (found == nodes_by_net_layer_.end()) continue;
      for (const uint64_t n : found->second) {
        if (n == piece.start_node || n == piece.end_node) continue;
        RouteTreeNode& node = graph_.nodes[n];
        const bool on = piece.mid ? geometry::PointOnArc(piece.start, *piece.mid, piece.end, node.position)
                                  : PointOnSegment(node.position, piece.start, piece.end);
        if (!on) continue;
        piece.interior_nodes.push_back(n);
        node.pieces.push_back(i);
        if (piece.mid) node.anchored = true;
      }
    }
    return true;
  }

  void Split() {
    std::vector<RouteTreePiece> split;
    split.reserve(graph_.pieces.size());
    for (RouteTreePiece& piece : graph_.pieces) {
      if (piece.mid || piece.interior_nodes.empty()) {
        split.push_back(std::move(piece));
        continue;
      }
      std::vector<uint64_t> along = piece.interior_nodes;
      along.push_back(piece.start_node);
      along.push_back(piece.end_node);
      const bool vertical = piece.start.x == piece.end.x;
      const bool ascending = vertical ? piece.start.y < piece.end.y : piece.start.x < piece.end.x;
      std::sort(along.begin(), along.end(), [&](uint64_t a, uint64_t b) {
        const Point pa = graph_.nodes[a].position;
        const Point pb = graph_.nodes[b].position;
        const int64_t ka = vertical ? pa.y : pa.x;
        const int64_t kb = vertical ? pb.y : pb.x;
        return ascending ? ka < kb : ka > kb;
      });
      for (size_t k = 0; k + 1 < along.size(); ++k) {
        split.push_back(RouteTreePiece{graph_.nodes[along[k]].position, graph_.nodes[along[k + 1]].position,
                                       piece.layer, piece.width, piece.net, std::nullopt, piece.source, along[k],
                                       along[k + 1], {}});
      }
    }
    graph_.pieces = std::move(split);
  }

  void Relist() {
    for (RouteTreeNode& node : graph_.nodes) node.pieces.clear();
    for (uint64_t i = 0; i < graph_.pieces.size(); ++i) {
      const RouteTreePiece& piece = graph_.pieces[i];
      graph_.nodes[piece.start_node].pieces.push_back(i);
      graph_.nodes[piece.end_node].pieces.push_back(i);
      for (const uint64_t n : piece.interior_nodes) graph_.nodes[n].pieces.push_back(i);
    }
  }

  bool StopNode(uint64_t n) const {
    const RouteTreeNode& node = graph_.nodes[n];
    if (node.anchored || node.pieces.size() != 2) return true;
    const RouteTreePiece& a = graph_.pieces[node.pieces[0]];
    const RouteTreePiece& b = graph_.pieces[node.pieces[1]];
    return a.width != b.width || !a.interior_nodes.empty() || !b.interior_nodes.empty();
  }

  void WalkChain(uint64_t k, uint64_t n) {
    RouteTreeChain chain;
    chain.first_node = n;
    uint64_t current = n;
    while (true) {
      if (visited_[k]) break;
      visited_[k] = true;
      const RouteTreePiece& piece = graph_.pieces[k];
      const bool reversed = current == piece.end_node;
      chain.steps.push_back({k, reversed});
      if (!piece.interior_nodes.empty()) chain.carries_nodes = true;
      const uint64_t next = reversed ? piece.start_node : piece.end_node;
      current = next;
      if (StopNode(next)) break;
      const std::vector<uint64_t>& listed = graph_.nodes[next].pieces;
      k = listed[0] != k ? listed[0] : listed[1];
    }
    chain.last_node = current;
    graph_.chains.push_back(std::move(chain));
  }

  void Chains() {
    visited_.assign(graph_.pieces.size(), false);
    for (uint64_t n = 0; n < graph_.nodes.size(); ++n) {
      if (!StopNode(n)) continue;
      // A copy: the walk reads other nodes' lists but changes none.
      const std::vector<uint64_t> listed = graph_.nodes[n].pieces;
      for (const uint64_t k : listed) {
        const RouteTreePiece& piece = graph_.pieces[k];
        if (visited_[k] || (piece.start_node != n && piece.end_node != n)) continue;
        WalkChain(k, n);
      }
    }
    for (uint64_t k = 0; k < graph_.pieces.size(); ++k) {
      if (!visited_[k]) WalkChain(k, graph_.pieces[k].start_node);
    }
  }

  const Board& board_;
  const RoutingStackup& stackup_;
  const RoutePreview& preview_;
  std::span<const Point> protected_points_;
  RoutingControl* control_;
  uint64_t layer_count_;
  MultilayerRouteGraph graph_;
  std::map<NodeKey, uint64_t> node_map_;
  std::map<NetLayer, std::vector<uint64_t>> segments_;
  std::map<NetLayer, std::vector<uint64_t>> arcs_;
  std::map<NetLayer, std::vector<uint64_t>> nodes_by_net_layer_;
  std::vector<bool> visited_;
};

}  // namespace

std::optional<Point> RoundedSegmentCrossing(Point a, Point b, Point c, Point d) {
  const int o1 = geometry::Orientation(a, b, c);
  const int o2 = geometry::Orientation(a, b, d);
  const int o3 = geometry::Orientation(c, d, a);
  const int o4 = geometry::Orientation(c, d, b);
  if (o1 == 0 || o2 == 0 || o3 == 0 || o4 == 0 || o1 == o2 || o3 == o4) return std::nullopt;
  const __int128 abx = static_cast<__int128>(b.x) - a.x;
  const __int128 aby = static_cast<__int128>(b.y) - a.y;
  const __int128 cdx = static_cast<__int128>(d.x) - c.x;
  const __int128 cdy = static_cast<__int128>(d.y) - c.y;
  const __int128 acx = static_cast<__int128>(c.x) - a.x;
  const __int128 acy = static_cast<__int128>(c.y) - a.y;
  // With every difference within 64 bits the cross products stay below 2^127;
  // wider differences (coordinates beyond +-2^62) are not given a crossing
  // point, and callers treat the pair as merely overlapping.
  for (const __int128 v : {abx, aby, cdx, cdy, acx, acy}) {
    if (!FitsInt64(v)) return std::nullopt;
  }
  __int128 den = abx * cdy - aby * cdx;
  __int128 t = acx * cdy - acy * cdx;
  if (den < 0) {
    den = -den;
    t = -t;
  }
  // x = (a.x * den + t * (b.x - a.x)) / den, rounded as a whole so that
  // exact halves go away from zero. A coordinate times den and t times a
  // difference each need up to 191 bits, so both are formed in 256 bits. A
  // proper crossing has 0 < t < den, so the quotient lies between the ends.
  const auto x = RoundedQuotient(Int256::Product(a.x, den) + Int256::Product(t, abx), den);
  const auto y = RoundedQuotient(Int256::Product(a.y, den) + Int256::Product(t, aby), den);
  if (!x || !y || !FitsInt64(*x) || !FitsInt64(*y)) return std::nullopt;
  return Point{static_cast<int64_t>(*x), static_cast<int64_t>(*y)};
}

MultilayerRouteGraph BuildMultilayerRouteGraph(const Board& board, const RoutingConfig& config,
                                               const RoutePreview& preview, std::span<const Point> protected_points,
                                               RoutingControl* control) {
  TICKWARDEN_SCOPE("BuildMultilayerRouteGraph");
  return GraphBuilder(board, config, preview, protected_points, control).Build();
}

namespace {

// The node of (net, layer, point) after the build, when its node map is
// gone: found by a linear search, or made and then listed on every piece of
// its net and layer it lies on. Pieces are not split, so such a node is an
// interior node and anchored, and the chains over its pieces carry nodes.
uint64_t TopologyNode(MultilayerRouteGraph& graph, int32_t net, RoutingLayer layer, Point point) {
  for (uint64_t n = 0; n < graph.nodes.size(); ++n) {
    const RouteTreeNode& node = graph.nodes[n];
    if (node.net == net && node.layer == layer && node.position == point) return n;
  }
  const uint64_t index = graph.nodes.size();
  graph.nodes.push_back(RouteTreeNode{point, layer, net, false, {}});
  for (uint64_t i = 0; i < graph.pieces.size(); ++i) {
    RouteTreePiece& piece = graph.pieces[i];
    if (piece.net != net || piece.layer != layer) continue;
    const bool on = piece.mid ? geometry::PointOnArc(piece.start, *piece.mid, piece.end, point)
                              : PointOnSegment(point, piece.start, piece.end);
    if (!on) continue;
    piece.interior_nodes.push_back(index);
    graph.nodes[index].pieces.push_back(i);
    graph.nodes[index].anchored = true;
    for (RouteTreeChain& chain : graph.chains) {
      for (const auto& step : chain.steps) {
        if (step.piece == i) chain.carries_nodes = true;
      }
    }
  }
  return index;
}

}  // namespace

void MultilayerRouteGraph::InsertTopologyWire(RouteGraphWire wire, RoutingLayer layer) {
  wire.start_node = TopologyNode(*this, wire.net, layer, wire.start);
  wire.start_attached = true;
  wire.end_node = TopologyNode(*this, wire.net, layer, wire.end);
  wire.end_attached = true;
  wires.push_back(std::move(wire));
  RefreshTopologyLinks();
}

void MultilayerRouteGraph::RefreshTopologyLinks() {
  layer_joins.resize(built_layer_joins);
  for (const RouteVia& via : topology_vias) {
    std::vector<uint64_t> collected;
    // Wider than a layer, so that a bottom of 255 still ends the loop.
    for (uint64_t index = via.top; index <= via.bottom; ++index) {
      collected.push_back(TopologyNode(*this, via.net, MakeRoutingLayer(index), via.position));
    }
    if (collected.size() >= 2) layer_joins.push_back(std::move(collected));
  }
  // Refreshed after every change of a wire: clearing keeps each list's
  // storage, so a refresh allocates only for lists that grow.
  for (std::vector<uint64_t>& list : node_wires) list.clear();
  node_wires.resize(nodes.size());
  for (uint64_t w = 0; w < wires.size(); ++w) {
    const RouteGraphWire& wire = wires[w];
    if (wire.lost || wire.removed || !wire.start_attached || !wire.end_attached) continue;
    node_wires[wire.start_node].push_back(w);
    node_wires[wire.end_node].push_back(w);
  }
}

Point MultilayerRouteGraph::WireStart(const RouteGraphWire& wire) const {
  return wire.start_attached && wire.start_node < nodes.size() ? nodes[wire.start_node].position : wire.start;
}

Point MultilayerRouteGraph::WireEnd(const RouteGraphWire& wire) const {
  return wire.end_attached && wire.end_node < nodes.size() ? nodes[wire.end_node].position : wire.end;
}

RouteGraphAnalysis AnalyzeMultilayerRouteGraph(const MultilayerRouteGraph& graph) {
  RouteGraphAnalysis analysis;
  std::set<int32_t> nets;
  for (const RouteTreeNode& node : graph.nodes) {
    nets.insert(node.net);
    if (node.anchored) ++analysis.anchored_nodes;
    analysis.largest_degree = std::max<uint64_t>(analysis.largest_degree, node.pieces.size());
  }
  for (const RouteGraphWire& wire : graph.wires) {
    nets.insert(wire.net);
    if (!wire.lost && !wire.removed) ++analysis.laid_wires;
  }
  analysis.nets = nets.size();
  analysis.nodes = graph.nodes.size();
  analysis.pieces = graph.pieces.size();
  analysis.chains = graph.chains.size();
  analysis.layer_joins = graph.layer_joins.size();
  for (const RouteTreeChain& chain : graph.chains) {
    if (chain.carries_nodes) ++analysis.chains_carrying_nodes;
    if (chain.first_node == chain.last_node) ++analysis.closed_chains;
  }
  return analysis;
}

RouteGraphAnalysis AnalyzeMultilayerRouteGraph(const MultilayerRouteGraph& graph, const DensityMap& map) {
  RouteGraphAnalysis analysis = AnalyzeMultilayerRouteGraph(graph);
  analysis.cells = map.columns * map.rows;
  analysis.overflow_cells = map.OverflowCells();
  analysis.maximum_demand = map.MaximumDemand();
  return analysis;
}

}  // namespace router::routing
