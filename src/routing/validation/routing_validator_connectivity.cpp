// Whether the board's copper and the proposed copper of a net join all of
// the net's pads into one conductor.

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <tuple>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing::validator_detail {

namespace {

// Union-find over node numbers: full path compression, the root of the
// second argument is hung below the root of the first.
class DisjointSet {
 public:
  explicit DisjointSet(uint64_t count) : parent(count) { std::iota(parent.begin(), parent.end(), uint64_t{0}); }

  uint64_t Find(uint64_t node) {
    uint64_t root = node;
    while (parent[root] != root) root = parent[root];
    while (parent[node] != root) {
      const uint64_t next = parent[node];
      parent[node] = root;
      node = next;
    }
    return root;
  }

  void Join(uint64_t a, uint64_t b) {
    const uint64_t ra = Find(a);
    const uint64_t rb = Find(b);
    if (ra != rb) parent[rb] = ra;
  }

 private:
  std::vector<uint64_t> parent;
};

struct StraightLine {
  Point start;
  Point end;
  RoutingLayer layer = 0;
  int64_t width = 0;
  int32_t net = 0;
  Bounds bounds;
};

StraightLine MakeLine(Point start, Point end, RoutingLayer layer, int64_t width, int32_t net) {
  StraightLine line{start, end, layer, width, net, {}};
  line.bounds.Include(start, width / 2);
  line.bounds.Include(end, width / 2);
  return line;
}

struct Node {
  Point at;
  RoutingLayer layer = 0;
};

// Nodes are points on layers, equal only when equal to the nanometre.
class NodeTable {
 public:
  uint64_t At(Point p, RoutingLayer layer) {
    const auto [it, added] = numbers.try_emplace(std::make_tuple(p.x, p.y, layer), nodes.size());
    if (added) nodes.push_back(Node{p, layer});
    return it->second;
  }
  uint64_t Count() const { return nodes.size(); }
  const Node& operator[](uint64_t n) const { return nodes[n]; }

 private:
  std::map<std::tuple<int64_t, int64_t, RoutingLayer>, uint64_t> numbers;
  std::vector<Node> nodes;
};

struct TerminalPad {
  const Footprint* footprint = nullptr;
  const Pad* pad = nullptr;
  Point at;
  std::vector<uint64_t> nodes;  // front layer first
};

// Nodes grouped by layer and sorted by x, for range questions.
class NodesByLayer {
 public:
  NodesByLayer(const NodeTable& table, const std::vector<uint64_t>& members) {
    for (uint64_t n : members) layers[table[n].layer].push_back({table[n].at.x, n});
    for (auto& [layer, list] : layers) std::sort(list.begin(), list.end());
  }

  // Calls `visit` for every member on the layer with min_x <= x <= max_x.
  template <typename Visit>
  void ForRange(RoutingLayer layer, int64_t min_x, int64_t max_x, Visit&& visit) const {
    const auto found = layers.find(layer);
    if (found == layers.end()) return;
    const auto& list = found->second;
    auto it = std::lower_bound(list.begin(), list.end(), std::pair<int64_t, uint64_t>{min_x, 0});
    for (; it != list.end() && it->first <= max_x; ++it) visit(it->second);
  }

 private:
  std::map<RoutingLayer, std::vector<std::pair<int64_t, uint64_t>>> layers;
};

bool WithinBox(Point p, const Bounds& box) {
  return box.valid && p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

Bounds BoxOf(const std::vector<Point>& points) {
  Bounds box;
  for (const Point& p : points) box.Include(p);
  return box;
}

// |a - b| <= d on both axes, without overflowing.
bool NearWithin(Point a, Point b, int64_t d) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx <= d && -dx <= d && dy <= d && -dy <= d;
}

}  // namespace

uint64_t WalkedLayerCount(const RoutingStackup& stackup) { return RepresentableLayerCount(stackup); }

RoutingLayer BackLayer(const RoutingStackup& stackup) {
  const uint64_t count = WalkedLayerCount(stackup);
  return count == 0 ? RoutingLayer{0} : MakeRoutingLayer(count - 1);
}

std::optional<RoutingLayer> FindLayer(const RoutingStackup& stackup, std::string_view name) {
  const uint64_t count = WalkedLayerCount(stackup);
  for (uint64_t i = 0; i < count; ++i) {
    if (std::string_view(stackup.names[i]) == name) return MakeRoutingLayer(i);
  }
  return std::nullopt;
}

RoutePreview CopperOfNets(const RoutePreview& preview, const std::vector<int32_t>& nets) {
  auto in = [&nets](int32_t net) { return std::binary_search(nets.begin(), nets.end(), net); };
  RoutePreview out;
  for (const auto& s : preview.segments) {
    if (in(s.net)) out.segments.push_back(s);
  }
  for (const auto& a : preview.arcs) {
    if (in(a.net)) out.arcs.push_back(a);
  }
  for (const auto& v : preview.vias) {
    if (in(v.net)) out.vias.push_back(v);
  }
  return out;
}

bool HasConnectionAt(const RoutingStackup& stackup, const Board& board, const RoutePreview& preview, Point point,
                     RoutingLayer layer, int32_t net, const BoardNetLists* lists) {
  TICKWARDEN_SCOPE("HasConnectionAt");
  for (const auto& s : preview.segments) {
    if (s.net == net && s.layer == layer && PointOnSegment(point, s.start, s.end)) return true;
  }
  for (const auto& a : preview.arcs) {
    if (a.net == net && a.layer == layer && geometry::PointOnArc(a.start, a.mid, a.end, point)) return true;
  }
  if (ForNetTracks(board, lists, net, [&](const Track& t) {
        return FindLayer(stackup, t.layer) == layer && PointOnSegment(point, t.start, t.end);
      })) {
    return true;
  }
  if (ForNetArcs(board, lists, net, [&](const TrackArc& a) {
        return FindLayer(stackup, a.layer) == layer && geometry::PointOnArc(a.start, a.mid, a.end, point);
      })) {
    return true;
  }
  return ForNetPads(board, lists, net, [&](const Footprint& footprint, const Pad& pad) {
    return PadOnLayer(stackup, pad, footprint, layer) && board.PadBoardPosition(footprint, pad) == point;
  });
}

void ValidateNetConnectivity(const RoutingStackup& stackup, const Board& board, const RoutePreview& preview,
                             int32_t net, RouteValidationReport& report, const BoardNetLists* lists) {
  TICKWARDEN_SCOPE("ValidateNetConnectivity");
  if (board.footprints.empty()) return;
  const uint64_t layer_count = WalkedLayerCount(stackup);

  NodeTable nodes;
  std::vector<std::pair<uint64_t, uint64_t>> joins;

  // Terminal pads: one node per layer at the anchor; a plated pad is one
  // conductor through all its layers, a non-plated hole's layers stay apart.
  std::vector<TerminalPad> pads;
  ForNetPads(board, lists, net, [&](const Footprint& footprint, const Pad& pad) {
    TerminalPad terminal{&footprint, &pad, board.PadBoardPosition(footprint, pad), {}};
    for (uint64_t i = 0; i < layer_count; ++i) {
      const RoutingLayer layer = MakeRoutingLayer(i);
      if (PadOnLayer(stackup, pad, footprint, layer)) terminal.nodes.push_back(nodes.At(terminal.at, layer));
    }
    if (pad.type != "np_thru_hole") {
      for (size_t k = 1; k < terminal.nodes.size(); ++k) joins.push_back({terminal.nodes[0], terminal.nodes[k]});
    }
    pads.push_back(std::move(terminal));
  });
  if (pads.size() < 2) return;

  // Pads that touch or are jumpered. Two pads share copper only when their
  // copper centres lie within both copper reaches on each axis; that first
  // test of the sharing check is made here from centres placed once per pad,
  // so that a net of many pads does not place both pads of every pair again.
  struct PadSpot {
    Point centre;
    __int128 reach = 0;
  };
  std::vector<PadSpot> spots;
  spots.reserve(pads.size());
  for (const TerminalPad& terminal : pads) {
    spots.push_back({board.PadCopperCentre(*terminal.footprint, *terminal.pad), PadCopperReach(*terminal.pad)});
  }
  const auto within_reach = [&spots](size_t i, size_t j) {
    const __int128 reach = spots[i].reach + spots[j].reach;
    const __int128 dx = static_cast<__int128>(spots[i].centre.x) - spots[j].centre.x;
    const __int128 dy = static_cast<__int128>(spots[i].centre.y) - spots[j].centre.y;
    return !(dx > reach || -dx > reach || dy > reach || -dy > reach);
  };
  for (size_t i = 0; i < pads.size(); ++i) {
    if (pads[i].nodes.empty()) continue;
    for (size_t j = i + 1; j < pads.size(); ++j) {
      if (pads[j].nodes.empty()) continue;
      const bool joined =
          (within_reach(i, j) &&
           board.PadsShareCopper(*pads[i].footprint, *pads[i].pad, *pads[j].footprint, *pads[j].pad)) ||
          (pads[i].footprint == pads[j].footprint &&
           Board::PadsJumpered(*pads[i].footprint, *pads[i].pad, *pads[j].pad));
      if (joined) joins.push_back({pads[i].nodes[0], pads[j].nodes[0]});
    }
  }

  // Copper ends. Board copper on a layer the stack-up does not name takes no
  // part anywhere in this check.
  struct BoardTrack {
    const Track* track;
    RoutingLayer layer;
  };
  struct BoardArc {
    const TrackArc* arc;
    RoutingLayer layer;
  };
  std::vector<BoardTrack> tracks;
  std::vector<BoardArc> arcs;
  ForNetTracks(board, lists, net, [&](const Track& t) {
    if (const auto layer = FindLayer(stackup, t.layer)) tracks.push_back({&t, *layer});
  });
  ForNetArcs(board, lists, net, [&](const TrackArc& a) {
    if (const auto layer = FindLayer(stackup, a.layer)) arcs.push_back({&a, *layer});
  });
  std::vector<uint64_t> ends;
  for (const auto& t : tracks) {
    ends.push_back(nodes.At(t.track->start, t.layer));
    ends.push_back(nodes.At(t.track->end, t.layer));
  }
  for (const auto& a : arcs) {
    ends.push_back(nodes.At(a.arc->start, a.layer));
    ends.push_back(nodes.At(a.arc->end, a.layer));
  }
  for (const auto& s : preview.segments) {
    if (s.net != net) continue;
    ends.push_back(nodes.At(s.start, s.layer));
    ends.push_back(nodes.At(s.end, s.layer));
  }
  for (const auto& a : preview.arcs) {
    if (a.net != net) continue;
    ends.push_back(nodes.At(a.start, a.layer));
    ends.push_back(nodes.At(a.end, a.layer));
  }

  // Straight copper whose bodies overlap, found by a sweep over minimum x.
  std::vector<StraightLine> lines;
  for (const auto& t : tracks) lines.push_back(MakeLine(t.track->start, t.track->end, t.layer, t.track->width, net));
  for (const auto& s : preview.segments) {
    if (s.net == net) lines.push_back(MakeLine(s.start, s.end, s.layer, s.width, net));
  }
  std::sort(lines.begin(), lines.end(),
            [](const StraightLine& a, const StraightLine& b) { return a.bounds.min_x < b.bounds.min_x; });
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const StraightLine& a = lines[i];
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const StraightLine& b = lines[j];
      if (b.bounds.min_x > a.bounds.max_x) break;
      if (a.layer != b.layer || a.bounds.min_y > b.bounds.max_y || b.bounds.min_y > a.bounds.max_y) continue;
      if (SegmentsTooClose(a.start, a.end, a.width / 2, b.start, b.end, b.width / 2)) {
        joins.push_back({nodes.At(a.start, a.layer), nodes.At(b.start, b.layer)});
      }
    }
  }

  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

  // Copper ends inside a pad's copper (by the join margin) reach the pad.
  {
    const NodesByLayer end_index(nodes, ends);
    for (const TerminalPad& terminal : pads) {
      const int64_t reach = PadCopperReach(*terminal.pad);
      const int64_t min_x = static_cast<int64_t>(std::max<__int128>(
          static_cast<__int128>(terminal.at.x) - reach, std::numeric_limits<int64_t>::min()));
      const int64_t max_x = static_cast<int64_t>(std::min<__int128>(
          static_cast<__int128>(terminal.at.x) + reach, std::numeric_limits<int64_t>::max()));
      for (uint64_t n : terminal.nodes) {
        end_index.ForRange(nodes[n].layer, min_x, max_x, [&](uint64_t e) {
          if (e == n || !NearWithin(nodes[e].at, terminal.at, reach)) return;
          if (board.PadCopperJoins(*terminal.footprint, *terminal.pad, nodes[e].at)) joins.push_back({n, e});
        });
      }
    }
  }

  // Via barrels: a board via spans the whole stack-up, a proposed via its
  // own span.
  const RoutingLayer back = BackLayer(stackup);
  auto barrel = [&](Point at, uint64_t top, uint64_t bottom) {
    for (uint64_t k = top; k < bottom && k + 1 < layer_count; ++k) {
      joins.push_back({nodes.At(at, MakeRoutingLayer(k)), nodes.At(at, MakeRoutingLayer(k + 1))});
    }
  };
  struct Span {
    Point at;
    int64_t diameter;
    RoutingLayer top;
    RoutingLayer bottom;
  };
  std::vector<Span> spans;
  ForNetVias(board, lists, net, [&](const Via& via) {
    barrel(via.at, stackup.Front(), back);
    spans.push_back({via.at, via.diameter, stackup.Front(), back});
  });
  for (const RouteVia& via : preview.vias) {
    if (via.net != net) continue;
    barrel(via.position, via.top, via.bottom);
    spans.push_back({via.position, via.diameter, via.top, via.bottom});
  }

  // Vias whose discs overlap join on the layers both span.
  for (size_t i = 0; i < spans.size(); ++i) {
    for (size_t j = i + 1; j < spans.size(); ++j) {
      if (!ViaBordersOverlap(spans[i].at, spans[i].diameter, spans[j].at, spans[j].diameter)) continue;
      const uint64_t lo = std::max(spans[i].top, spans[j].top);
      const uint64_t hi = std::min(spans[i].bottom, spans[j].bottom);
      for (uint64_t k = lo; k <= hi && k < layer_count; ++k) {
        const RoutingLayer layer = MakeRoutingLayer(k);
        joins.push_back({nodes.At(spans[i].at, layer), nodes.At(spans[j].at, layer)});
      }
    }
  }

  // Zone fills join what lies in them on their layer.
  ForNetZones(board, lists, net, [&](const Zone& zone) {
    for (size_t f = 0; f < zone.fills.size(); ++f) {
      const std::vector<Point>& fill = zone.fills[f];
      const std::vector<Point> sorted = SortedByX(fill);
      const Bounds box = BoxOf(fill);
      std::vector<std::string_view> names;
      if (f < zone.fill_layers.size() && !zone.fill_layers[f].empty()) {
        names.push_back(zone.fill_layers[f]);
      } else {
        names.assign(zone.layers.begin(), zone.layers.end());
      }
      for (const std::string_view name : names) {
        const auto found = FindLayer(stackup, name);
        if (!found) continue;
        const RoutingLayer layer = *found;
        std::vector<uint64_t> members;
        for (const TerminalPad& terminal : pads) {
          for (uint64_t n : terminal.nodes) {
            if (nodes[n].layer == layer && board.FillReachesPad(fill, sorted, *terminal.footprint, *terminal.pad)) {
              members.push_back(n);
            }
          }
        }
        for (uint64_t e : ends) {
          if (nodes[e].layer == layer && WithinBox(nodes[e].at, box) && PointInFill(nodes[e].at, fill)) {
            members.push_back(e);
          }
        }
        ForNetVias(board, lists, net, [&](const Via& via) {
          if (WithinBox(via.at, box) && PointInFill(via.at, fill)) members.push_back(nodes.At(via.at, layer));
        });
        for (const RouteVia& via : preview.vias) {
          if (via.net == net && via.top <= layer && layer <= via.bottom && WithinBox(via.position, box) &&
              PointInFill(via.position, fill)) {
            members.push_back(nodes.At(via.position, layer));
          }
        }
        for (size_t k = 1; k < members.size(); ++k) joins.push_back({members[0], members[k]});
      }
    }
  });

  DisjointSet set(nodes.Count());
  for (const auto& [a, b] : joins) set.Join(a, b);

  // Centre-line contacts: every node lying exactly on a straight piece joins
  // it (its own ends, a pad anchor, a via, a T joint); arcs join only their
  // own two ends.
  std::vector<uint64_t> all(nodes.Count());
  std::iota(all.begin(), all.end(), uint64_t{0});
  const NodesByLayer node_index(nodes, all);
  auto centre_line = [&](Point a, Point b, RoutingLayer layer) {
    std::optional<uint64_t> first;
    node_index.ForRange(layer, std::min(a.x, b.x), std::max(a.x, b.x), [&](uint64_t n) {
      if (!PointOnSegment(nodes[n].at, a, b)) return;
      if (first) {
        set.Join(*first, n);
      } else {
        first = n;
      }
    });
  };
  for (const auto& t : tracks) centre_line(t.track->start, t.track->end, t.layer);
  for (const auto& a : arcs) set.Join(nodes.At(a.arc->start, a.layer), nodes.At(a.arc->end, a.layer));
  for (const auto& s : preview.segments) {
    if (s.net == net) centre_line(s.start, s.end, s.layer);
  }
  for (const auto& a : preview.arcs) {
    if (a.net == net) set.Join(nodes.At(a.start, a.layer), nodes.At(a.end, a.layer));
  }

  // Every pad must share a root with the reference pad.
  const TerminalPad& reference = pads.front();
  for (const TerminalPad& terminal : pads) {
    bool passes = false;
    for (uint64_t n : terminal.nodes) {
      for (uint64_t r : reference.nodes) {
        if (set.Find(n) == set.Find(r)) {
          passes = true;
          break;
        }
      }
      if (passes) break;
    }
    if (!passes) {
      report.issues.push_back({"ROUTING_TERMINALS_DISCONNECTED", "net " + std::to_string(net)});
      return;
    }
  }
}

}  // namespace router::routing::validator_detail
