#include "routing/rejoin/copper_tidy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "core/derived_data.h"
#include "core/exact_products.h"
#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/board_outline.h"

namespace router::routing {

namespace {

// Coordinate differences of two int64 values need 65 bits and their
// products 130, so collinearity is decided on 128-bit differences with an
// exact product comparison.
bool Collinear(Point p, Point a, Point b) {
  const __int128 py = static_cast<__int128>(p.y) - a.y;
  const __int128 bx = static_cast<__int128>(b.x) - a.x;
  const __int128 by = static_cast<__int128>(b.y) - a.y;
  const __int128 px = static_cast<__int128>(p.x) - a.x;
  return exact::SignOfProductDifference(py, bx, by, px) == 0;
}

bool InBox(Point p, Point a, Point b) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

// A sum of two widths from a board file, held to the int64 range.
int64_t WidthSum(int64_t a, int64_t b) {
  const __int128 sum = static_cast<__int128>(a) + b;
  if (sum > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (sum < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(sum);
}

double Distance(Point a, Point b) {
  return std::hypot(detail::DifferenceAsDouble(b.x, a.x), detail::DifferenceAsDouble(b.y, a.y));
}

struct DisjointSet {
  std::vector<uint64_t> parent;

  explicit DisjointSet(uint64_t count) : parent(count) {
    for (uint64_t i = 0; i < count; ++i) parent[i] = i;
  }
  uint64_t Root(uint64_t element) {
    while (parent[element] != element) {
      parent[element] = parent[parent[element]];
      element = parent[element];
    }
    return element;
  }
  // Hangs the root of a under the root of b.
  void Join(uint64_t a, uint64_t b) {
    const uint64_t rb = Root(b);
    const uint64_t ra = Root(a);
    if (ra != rb) parent[ra] = rb;
  }
};

using LayerPoint = std::tuple<std::string, int64_t, int64_t>;

// One net's records on the board, each list in board order; built once per
// tidy so that no net graph walks the whole board.
struct NetItems {
  std::vector<std::pair<uint64_t, uint64_t>> pads;  // (footprint index, pad index)
  std::vector<uint64_t> tracks;
  std::vector<uint64_t> arcs;
  std::vector<uint64_t> vias;
  std::vector<uint64_t> zones;
};

std::map<int32_t, NetItems> ItemsByNet(const Board& board) {
  std::map<int32_t, NetItems> out;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    for (uint64_t p = 0; p < board.footprints[f].pads.size(); ++p) out[board.footprints[f].pads[p].net].pads.emplace_back(f, p);
  }
  for (uint64_t i = 0; i < board.tracks.size(); ++i) out[board.tracks[i].net].tracks.push_back(i);
  for (uint64_t i = 0; i < board.arcs.size(); ++i) out[board.arcs[i].net].arcs.push_back(i);
  for (uint64_t i = 0; i < board.vias.size(); ++i) out[board.vias[i].net].vias.push_back(i);
  for (uint64_t i = 0; i < board.zones.size(); ++i) out[board.zones[i].net].zones.push_back(i);
  return out;
}

// One net's copper as a graph: pads and zone anchors, pieces (tracks, then
// arcs), vias and the layer points where they meet. Alive flags let the tidy
// try a removal and undo it; the board is never changed.
class NetGraph {
 public:
  struct PadNode {
    Point at;
    std::vector<std::string> layers;
    const Footprint* footprint = nullptr;
    const Pad* pad = nullptr;
    std::vector<uint64_t> point_ids;  // `at` on each layer
  };
  struct PieceNode {
    Point start;
    Point end;
    std::string layer;
    bool is_arc = false;
    uint64_t index = 0;
    double length = 0;
    bool fixed = false;
    int64_t width = 0;
    uint64_t start_id = 0;
    uint64_t end_id = 0;
  };
  struct ViaNode {
    Point at;
    uint64_t index = 0;
    bool fixed = false;
    std::vector<uint64_t> point_ids;  // the centre on each layer
  };

  NetGraph(const Board& board, const NetItems& items, const std::vector<std::string>& layers,
           const FixedCopper& fixed);

  uint64_t PointId(const std::string& layer, Point p);
  DisjointSet Sets() const;
  uint64_t Groups() const;
  std::vector<std::vector<uint64_t>> Runs() const;
  void Tidy();

  std::vector<PadNode> pads;
  std::vector<PieceNode> pieces;
  std::vector<ViaNode> vias;
  std::vector<std::string> layers;
  std::map<LayerPoint, uint64_t> point_ids;
  std::vector<std::pair<uint64_t, uint64_t>> on_track;
  std::vector<std::pair<uint64_t, uint64_t>> pad_reach;
  // By point id (ids are dense); an empty list means no piece ends there.
  std::vector<std::vector<uint64_t>> point_pieces;
  std::vector<bool> piece_alive;
  std::vector<bool> via_alive;

 private:
  uint64_t PieceElement(uint64_t i) const { return pads.size() + i; }
  uint64_t ViaElement(uint64_t j) const { return pads.size() + pieces.size() + j; }
  uint64_t PointElement(uint64_t p) const { return pads.size() + pieces.size() + vias.size() + p; }
  uint64_t ElementCount() const { return pads.size() + pieces.size() + vias.size() + point_ids.size(); }
  // Some alive piece other than `except` ends at the point.
  bool AliveEndAt(uint64_t point, uint64_t except) const;
};

NetGraph::NetGraph(const Board& board, const NetItems& items, const std::vector<std::string>& given,
                   const FixedCopper& fixed) {
  for (const auto& [f, p] : items.pads) {
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    {
      PadNode node{board.PadBoardPosition(footprint, pad), {}, &footprint, &pad, {}};
      const bool every = std::find(pad.layers.begin(), pad.layers.end(), "*.Cu") != pad.layers.end();
      for (const std::string& name : given) {
        if (every || std::find(pad.layers.begin(), pad.layers.end(), name) != pad.layers.end()) {
          node.layers.push_back(name);
        }
      }
      pads.push_back(std::move(node));
    }
  }
  for (const uint64_t i : items.tracks) {
    const Track& track = board.tracks[i];
    pieces.push_back(PieceNode{track.start, track.end, track.layer, false, i, Distance(track.start, track.end),
                               i < fixed.tracks, track.width, 0, 0});
  }
  for (const uint64_t i : items.arcs) {
    const TrackArc& arc = board.arcs[i];
    pieces.push_back(PieceNode{arc.start, arc.end, arc.layer, true, i,
                               Distance(arc.start, arc.mid) + Distance(arc.mid, arc.end), i < fixed.arcs, arc.width,
                               0, 0});
  }
  for (const uint64_t j : items.vias) vias.push_back(ViaNode{board.vias[j].at, j, j < fixed.vias, {}});
  for (const ViaNode& via : vias) {
    for (const uint64_t z : items.zones) {
      const Zone& zone = board.zones[z];
      if (zone.outline.size() < 3 || !geometry::PointInOrOnPolygon(via.at, zone.outline)) continue;
      for (const std::string& layer : zone.layers) {
        if (std::find(given.begin(), given.end(), layer) != given.end()) {
          pads.push_back(PadNode{via.at, {layer}, nullptr, nullptr, {}});
        }
      }
    }
  }
  layers = given;

  // A via standing in a track's body (not at its ends) holds the pieces that
  // end at it: removing them would leave the via on the track alone.
  for (const ViaNode& via : vias) {
    const int64_t diameter = board.vias[via.index].diameter;
    for (const std::string& layer : layers) {
      bool inside = false;
      for (const PieceNode& piece : pieces) {
        if (piece.is_arc || piece.layer != layer || piece.start == via.at || piece.end == via.at) continue;
        if (CopperEndInsideTrack(via.at, piece.start, piece.end, WidthSum(piece.width, WidthSum(diameter / 2, diameter / 2)))) {
          inside = true;
          break;
        }
      }
      if (!inside) continue;
      for (PieceNode& piece : pieces) {
        if (piece.layer == layer && (piece.start == via.at || piece.end == via.at)) piece.fixed = true;
      }
    }
  }

  auto on_node_layer = [](const PadNode& node, const std::string& layer) {
    return std::find(node.layers.begin(), node.layers.end(), layer) != node.layers.end();
  };
  for (const PadNode& node : pads) {
    if (node.pad == nullptr || node.pad->type != "smd") continue;
    std::vector<uint64_t> entries;
    for (uint64_t i = 0; i < pieces.size(); ++i) {
      const PieceNode& piece = pieces[i];
      if (on_node_layer(node, piece.layer) && (piece.start == node.at || piece.end == node.at)) entries.push_back(i);
    }
    bool reached = false;
    for (const PieceNode& piece : pieces) {
      if (!on_node_layer(node, piece.layer)) continue;
      for (const Point end : {piece.start, piece.end}) {
        if (end != node.at && board.PadCopperJoins(*node.footprint, *node.pad, end)) reached = true;
      }
      if (reached) break;
    }
    if (reached && entries.size() == 1) pieces[entries[0]].fixed = true;
  }

  for (PieceNode& piece : pieces) {
    piece.start_id = PointId(piece.layer, piece.start);
    piece.end_id = PointId(piece.layer, piece.end);
  }
  for (PadNode& node : pads) {
    for (const std::string& layer : node.layers) node.point_ids.push_back(PointId(layer, node.at));
  }
  for (ViaNode& via : vias) {
    for (const std::string& layer : layers) via.point_ids.push_back(PointId(layer, via.at));
  }
  point_pieces.assign(point_ids.size(), {});
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    point_pieces[pieces[i].start_id].push_back(i);
    point_pieces[pieces[i].end_id].push_back(i);
  }

  struct End {
    int64_t x;
    int64_t y;
    uint64_t id;
  };
  std::map<std::string, std::vector<End>> ends;
  for (const auto& [key, id] : point_ids) {
    if (!point_pieces[id].empty()) ends[std::get<0>(key)].push_back(End{std::get<1>(key), std::get<2>(key), id});
  }
  auto first_at = [](const std::vector<End>& list, __int128 x) {
    return std::lower_bound(list.begin(), list.end(), x, [](const End& e, __int128 v) { return e.x < v; });
  };

  std::vector<std::pair<uint64_t, uint64_t>> near;
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    const PieceNode& piece = pieces[i];
    if (piece.is_arc) continue;
    const auto list = ends.find(piece.layer);
    if (list == ends.end()) continue;
    const __int128 h = piece.width / 2 + 1;
    const __int128 x_low = static_cast<__int128>(std::min(piece.start.x, piece.end.x)) - h;
    const __int128 x_high = static_cast<__int128>(std::max(piece.start.x, piece.end.x)) + h;
    const __int128 y_low = static_cast<__int128>(std::min(piece.start.y, piece.end.y)) - h;
    const __int128 y_high = static_cast<__int128>(std::max(piece.start.y, piece.end.y)) + h;
    for (auto it = first_at(list->second, x_low); it != list->second.end() && it->x <= x_high; ++it) {
      if (it->y < y_low || it->y > y_high) continue;
      const Point p{it->x, it->y};
      if (Collinear(p, piece.start, piece.end) && InBox(p, piece.start, piece.end)) {
        on_track.emplace_back(it->id, i);
      } else if (CopperEndInsideTrack(p, piece.start, piece.end, piece.width)) {
        near.emplace_back(it->id, i);
      }
    }
  }

  for (uint64_t k = 0; k < pads.size(); ++k) {
    const PadNode& node = pads[k];
    if (node.pad == nullptr) continue;
    bool entered = false;
    for (const uint64_t id : node.point_ids) entered = entered || !point_pieces[id].empty();
    if (entered) continue;
    const __int128 r = PadCopperReach(*node.pad);
    for (const std::string& layer : node.layers) {
      const auto list = ends.find(layer);
      if (list == ends.end()) continue;
      for (auto it = first_at(list->second, node.at.x - r); it != list->second.end() && it->x <= node.at.x + r; ++it) {
        if (it->y < node.at.y - r || it->y > node.at.y + r) continue;
        if (board.PadCopperJoins(*node.footprint, *node.pad, Point{it->x, it->y})) pad_reach.emplace_back(k, it->id);
      }
    }
  }

  piece_alive.assign(pieces.size(), true);
  via_alive.assign(vias.size(), true);

  // An end in a track's copper but off its centre line joins the track only
  // when that links two parts not joined yet; free ends go first.
  DisjointSet set = Sets();
  for (const bool free_pass : {true, false}) {
    for (const auto& [point, piece] : near) {
      if ((point_pieces[point].size() == 1) != free_pass) continue;
      if (set.Root(PointElement(point)) == set.Root(PieceElement(piece))) continue;
      on_track.emplace_back(point, piece);
      set.Join(PointElement(point), PieceElement(piece));
    }
  }
}

uint64_t NetGraph::PointId(const std::string& layer, Point p) {
  const auto [it, added] = point_ids.emplace(LayerPoint{layer, p.x, p.y}, point_ids.size());
  return it->second;
}

bool NetGraph::AliveEndAt(uint64_t point, uint64_t except) const {
  for (const uint64_t i : point_pieces[point]) {
    if (i != except && piece_alive[i]) return true;
  }
  return false;
}

DisjointSet NetGraph::Sets() const {
  DisjointSet set(ElementCount());
  for (uint64_t k = 0; k < pads.size(); ++k) {
    for (const uint64_t id : pads[k].point_ids) set.Join(k, PointElement(id));
  }
  for (const auto& [k, p] : pad_reach) {
    if (AliveEndAt(p, pieces.size())) set.Join(k, PointElement(p));
  }
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (!piece_alive[i]) continue;
    set.Join(PieceElement(i), PointElement(pieces[i].start_id));
    set.Join(PieceElement(i), PointElement(pieces[i].end_id));
  }
  for (const auto& [p, i] : on_track) {
    if (piece_alive[i] && AliveEndAt(p, i)) set.Join(PointElement(p), PieceElement(i));
  }
  for (uint64_t j = 0; j < vias.size(); ++j) {
    if (!via_alive[j]) continue;
    for (const uint64_t id : vias[j].point_ids) set.Join(ViaElement(j), PointElement(id));
  }
  return set;
}

uint64_t NetGraph::Groups() const {
  DisjointSet set = Sets();
  std::vector<bool> seen(set.parent.size(), false);
  uint64_t groups = 0;
  auto count = [&](uint64_t element) {
    const uint64_t root = set.Root(element);
    if (!seen[root]) {
      seen[root] = true;
      ++groups;
    }
  };
  for (uint64_t k = 0; k < pads.size(); ++k) count(k);
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (piece_alive[i]) count(PieceElement(i));
  }
  return groups;
}

std::vector<std::vector<uint64_t>> NetGraph::Runs() const {
  // Per point: the pieces there (ascending, each once) and the end count.
  std::vector<std::vector<uint64_t>> at(point_ids.size());
  std::vector<uint64_t> ends(point_ids.size(), 0);
  auto add = [&](uint64_t point, uint64_t piece) {
    auto& list = at[point];
    const auto it = std::lower_bound(list.begin(), list.end(), piece);
    if (it == list.end() || *it != piece) list.insert(it, piece);
  };
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (!piece_alive[i]) continue;
    for (const uint64_t id : {pieces[i].start_id, pieces[i].end_id}) {
      add(id, i);
      ++ends[id];
    }
  }
  for (const auto& [p, i] : on_track) {
    if (piece_alive[i] && AliveEndAt(p, i)) add(p, i);
  }
  std::vector<bool> stops(point_ids.size(), false);
  for (const PadNode& node : pads) {
    for (const uint64_t id : node.point_ids) stops[id] = true;
  }
  for (const auto& [k, p] : pad_reach) stops[p] = true;
  for (uint64_t j = 0; j < vias.size(); ++j) {
    if (!via_alive[j]) continue;
    for (const uint64_t id : vias[j].point_ids) stops[id] = true;
  }
  DisjointSet set(pieces.size());
  for (uint64_t point = 0; point < at.size(); ++point) {
    if (at[point].size() != 2 || ends[point] != 2 || stops[point]) continue;
    set.Join(at[point].front(), at[point].back());
  }
  std::map<uint64_t, std::vector<uint64_t>> by_root;
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (piece_alive[i]) by_root[set.Root(i)].push_back(i);
  }
  std::vector<std::pair<double, std::vector<uint64_t>>> runs;
  for (auto& [root, members] : by_root) {
    double total = 0;
    for (const uint64_t i : members) total += pieces[i].length;
    runs.emplace_back(total, std::move(members));
  }
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second.front() < b.second.front();
  });
  std::vector<std::vector<uint64_t>> out;
  out.reserve(runs.size());
  for (auto& run : runs) out.push_back(std::move(run.second));
  return out;
}

void NetGraph::Tidy() {
  uint64_t groups = Groups();
  bool accepted = true;
  auto attempt = [&](auto clear, auto restore) {
    clear();
    const uint64_t after = Groups();
    if (after <= groups) {
      groups = after;
      accepted = true;
    } else {
      restore();
    }
  };
  while (accepted) {
    accepted = false;
    for (const std::vector<uint64_t>& run : Runs()) {
      bool usable = true;
      for (const uint64_t i : run) usable = usable && piece_alive[i] && !pieces[i].fixed;
      if (!usable) continue;
      attempt([&] { for (const uint64_t i : run) piece_alive[i] = false; },
              [&] { for (const uint64_t i : run) piece_alive[i] = true; });
    }
    std::vector<uint64_t> order;
    for (uint64_t i = 0; i < pieces.size(); ++i) {
      if (piece_alive[i]) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint64_t a, uint64_t b) { return pieces[a].length > pieces[b].length; });
    for (const uint64_t i : order) {
      if (pieces[i].fixed) continue;
      attempt([&] { piece_alive[i] = false; }, [&] { piece_alive[i] = true; });
    }
    for (uint64_t j = 0; j < vias.size(); ++j) {
      if (!via_alive[j] || vias[j].fixed) continue;
      attempt([&] { via_alive[j] = false; }, [&] { via_alive[j] = true; });
    }
  }
}

// Cuts every eligible track at each end of same-net, same-layer copper lying
// on it, so each stretch between junctions is a track of its own. Fixed,
// zero-length, net-less and unlisted tracks come out unchanged, in place.
std::vector<Track> SplitAtJunctions(const Board& board, const FixedCopper& fixed, const std::vector<int32_t>& nets) {
  std::map<std::pair<int32_t, std::string>, std::set<std::pair<int64_t, int64_t>>> index;
  for (const Track& track : board.tracks) {
    auto& points = index[{track.net, track.layer}];
    points.insert({track.start.x, track.start.y});
    points.insert({track.end.x, track.end.y});
  }
  for (const TrackArc& arc : board.arcs) {
    auto& points = index[{arc.net, arc.layer}];
    points.insert({arc.start.x, arc.start.y});
    points.insert({arc.end.x, arc.end.y});
  }
  std::vector<Track> out;
  out.reserve(board.tracks.size());
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    if (i < fixed.tracks || track.start == track.end || track.net < 1 ||
        (!nets.empty() && std::find(nets.begin(), nets.end(), track.net) == nets.end())) {
      out.push_back(track);
      continue;
    }
    const auto& points = index[{track.net, track.layer}];
    const Point a = track.start;
    const Point b = track.end;
    std::vector<Point> cuts;
    for (auto it = points.lower_bound({std::min(a.x, b.x), std::numeric_limits<int64_t>::min()});
         it != points.end() && it->first <= std::max(a.x, b.x); ++it) {
      const Point p{it->first, it->second};
      if (!Collinear(p, a, b) || p.y < std::min(a.y, b.y) || p.y > std::max(a.y, b.y)) continue;
      if (p != a && p != b) {
        bool via_there = false;
        for (const Via& via : board.vias) via_there = via_there || (via.net == track.net && via.at == p);
        if (via_there) continue;
      }
      cuts.push_back(p);
    }
    if (b.x < a.x || (a.x == b.x && b.y < a.y)) std::reverse(cuts.begin(), cuts.end());
    for (size_t k = 1; k < cuts.size(); ++k) {
      Track piece = track;
      piece.start = cuts[k - 1];
      piece.end = cuts[k];
      out.push_back(std::move(piece));
    }
  }
  return out;
}

// Erases the listed indices in one pass; the rest keep their order, as
// erasing from the highest index down would leave them.
template <typename T>
void EraseIndices(std::vector<T>& list, const std::set<uint64_t>& indices) {
  if (indices.empty()) return;
  size_t kept = 0;
  auto next = indices.begin();
  for (size_t i = 0; i < list.size(); ++i) {
    while (next != indices.end() && *next < i) ++next;
    if (next != indices.end() && *next == i) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
}

bool ZoneOfNetOnLayer(const Board& board, int32_t net, const std::string& layer) {
  for (const Zone& zone : board.zones) {
    if (zone.net == net && std::find(zone.layers.begin(), zone.layers.end(), layer) != zone.layers.end()) return true;
  }
  return false;
}

// Retries a net that lost a join removal by removal, each judged on the
// net's own copper against that copper before any retry.
void RetryNetRemovals(const Board& board, int32_t net, const std::set<uint64_t>& candidate_tracks,
                      const std::set<uint64_t>& candidate_vias, std::set<uint64_t>& track_removals,
                      std::set<uint64_t>& via_removals) {
  for (const TrackArc& arc : board.arcs) {
    if (arc.net == net) return;
  }
  Board net_board = board;
  net_board.tracks.clear();
  net_board.arcs.clear();
  net_board.vias.clear();
  std::vector<uint64_t> track_indices;
  std::vector<uint64_t> via_indices;
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    if (board.tracks[i].net != net) continue;
    net_board.tracks.push_back(board.tracks[i]);
    track_indices.push_back(i);
  }
  for (uint64_t i = 0; i < board.vias.size(); ++i) {
    if (board.vias[i].net != net) continue;
    net_board.vias.push_back(board.vias[i]);
    via_indices.push_back(i);
  }
  net_board.RebuildDerivedData();
  const Board reference = net_board;

  std::vector<uint64_t> order(candidate_tracks.begin(), candidate_tracks.end());
  std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
    return Distance(board.tracks[a].start, board.tracks[a].end) > Distance(board.tracks[b].start, board.tracks[b].end);
  });
  for (const uint64_t candidate : order) {
    const Track& removed = board.tracks[candidate];
    if (ZoneOfNetOnLayer(board, net, removed.layer)) continue;
    const auto place = std::find(track_indices.begin(), track_indices.end(), candidate);
    if (place == track_indices.end()) continue;
    Board trial = net_board;
    trial.tracks.erase(trial.tracks.begin() + (place - track_indices.begin()));
    bool refused = false;
    for (const Point p : {removed.start, removed.end}) {
      const Track* only = nullptr;
      int count = 0;
      for (const Track& track : trial.tracks) {
        if (track.layer == removed.layer && (track.start == p || track.end == p)) {
          ++count;
          only = &track;
        }
      }
      if (count != 1) continue;
      bool fine = false;
      for (const Via& via : trial.vias) fine = fine || via.at == p;
      for (const Track& other : trial.tracks) {
        if (fine) break;
        if (&other == only || other.layer != removed.layer) continue;
        fine = Collinear(p, other.start, other.end) && InBox(p, other.start, other.end);
      }
      if (fine) continue;
      const Point far = only->start == p ? only->end : only->start;
      for (const Track& z : trial.tracks) {
        if (&z == only || z.layer != removed.layer || z.start == far || z.end == far) continue;
        bool next_to_far = false;
        for (const Track& a : trial.tracks) {
          if (&a == only || a.layer != removed.layer || (a.start != far && a.end != far)) continue;
          if (a.start == z.start || a.start == z.end || a.end == z.start || a.end == z.end) next_to_far = true;
        }
        if (next_to_far) continue;
        if (CopperEndInsideTrack(p, z.start, z.end, WidthSum(only->width, z.width))) {
          refused = true;
          break;
        }
      }
      if (refused) break;
    }
    if (refused) continue;
    trial.RebuildDerivedData();
    if (!NetsThatLostAJoin(reference, trial).empty()) continue;
    net_board = std::move(trial);
    track_indices.erase(place);
    track_removals.insert(candidate);
  }
  for (const uint64_t candidate : candidate_vias) {
    const auto place = std::find(via_indices.begin(), via_indices.end(), candidate);
    if (place == via_indices.end()) continue;
    Board trial = net_board;
    trial.vias.erase(trial.vias.begin() + (place - via_indices.begin()));
    trial.RebuildDerivedData();
    if (!NetsThatLostAJoin(reference, trial).empty()) continue;
    net_board = std::move(trial);
    via_indices.erase(place);
    via_removals.insert(candidate);
  }
}

}  // namespace

CopperTidyResult TidyCopper(Board& board, const std::vector<int32_t>& nets, const FixedCopper& fixed) {
  TICKWARDEN_SCOPE("TidyCopper");
  std::vector<Track> unsplit = board.tracks;
  board.tracks = SplitAtJunctions(board, fixed, nets);

  std::vector<std::string> copper_layers;
  for (const Layer& layer : board.layers) {
    if (layer.copper) copper_layers.push_back(layer.name);
  }
  std::set<int32_t> treat(nets.begin(), nets.end());
  if (nets.empty()) {
    for (const Track& track : board.tracks) treat.insert(track.net);
    for (const TrackArc& arc : board.arcs) treat.insert(arc.net);
    for (const Via& via : board.vias) treat.insert(via.net);
  }

  std::set<uint64_t> track_removals;
  std::set<uint64_t> arc_removals;
  std::set<uint64_t> via_removals;
  const std::map<int32_t, NetItems> items = ItemsByNet(board);
  for (const int32_t net : treat) {
    if (net < 1) continue;
    const auto found = items.find(net);
    if (found == items.end()) continue;
    NetGraph graph(board, found->second, copper_layers, fixed);
    graph.Tidy();
    for (uint64_t i = 0; i < graph.pieces.size(); ++i) {
      if (graph.piece_alive[i]) continue;
      (graph.pieces[i].is_arc ? arc_removals : track_removals).insert(graph.pieces[i].index);
    }
    for (uint64_t j = 0; j < graph.vias.size(); ++j) {
      if (!graph.via_alive[j]) via_removals.insert(graph.vias[j].index);
    }
  }
  if (track_removals.empty() && arc_removals.empty() && via_removals.empty()) {
    board.tracks = std::move(unsplit);
    return {};
  }

  // The board as it came, with its joins: made only now, because most calls
  // find nothing to remove and it costs the whole board. Until here only the
  // track list has changed, and `unsplit` holds it as it was.
  Board entry = board;
  entry.tracks = unsplit;
  entry.RebuildDerivedData();

  auto apply = [&] {
    EraseIndices(board.tracks, track_removals);
    EraseIndices(board.arcs, arc_removals);
    EraseIndices(board.vias, via_removals);
    board.RebuildDerivedData();
  };
  auto counts = [&] {
    return CopperTidyResult{track_removals.size(), arc_removals.size(), via_removals.size()};
  };
  apply();
  const std::vector<int32_t> lost = NetsThatLostAJoin(entry, board);
  if (lost.empty()) return counts();

  board = entry;
  board.tracks = SplitAtJunctions(board, fixed, nets);
  const std::set<uint64_t> kept_tracks = track_removals;
  const std::set<uint64_t> kept_vias = via_removals;
  auto lost_net = [&](int32_t net) { return std::find(lost.begin(), lost.end(), net) != lost.end(); };
  std::erase_if(track_removals, [&](uint64_t i) { return lost_net(board.tracks[i].net); });
  std::erase_if(arc_removals, [&](uint64_t i) { return lost_net(board.arcs[i].net); });
  std::erase_if(via_removals, [&](uint64_t i) { return lost_net(board.vias[i].net); });
  for (const int32_t net : lost) {
    std::set<uint64_t> tracks;
    std::set<uint64_t> vias;
    for (const uint64_t i : kept_tracks) {
      if (board.tracks[i].net == net) tracks.insert(i);
    }
    for (const uint64_t i : kept_vias) {
      if (board.vias[i].net == net) vias.insert(i);
    }
    RetryNetRemovals(board, net, tracks, vias, track_removals, via_removals);
  }

  // Islands: a lost net without arcs also gives up the tracks of every
  // component that holds no pad, via, fixed track or track on a zone layer.
  board.RebuildDerivedData();
  std::set<std::pair<int32_t, uint64_t>> keep;
  for (const auto& [key, component] : board.joins) {
    const Pad& pad = board.footprints[key.first].pads[key.second];
    keep.insert({pad.net, component});
  }
  for (uint64_t i = 0; i < board.vias.size(); ++i) keep.insert({board.vias[i].net, board.via_components[i]});
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    if (i < fixed.tracks || ZoneOfNetOnLayer(board, track.net, track.layer)) {
      keep.insert({track.net, board.track_components[i]});
    }
  }
  std::set<int32_t> arc_nets;
  for (const TrackArc& arc : board.arcs) arc_nets.insert(arc.net);
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    const uint64_t component = board.track_components[i];
    if (!lost_net(track.net) || component == Board::kNoComponent || arc_nets.count(track.net) != 0 ||
        keep.count({track.net, component}) != 0) {
      continue;
    }
    track_removals.insert(i);
  }

  if (!track_removals.empty() || !arc_removals.empty() || !via_removals.empty()) {
    apply();
    if (NetsThatLostAJoin(entry, board).empty()) return counts();
  }
  board = std::move(entry);
  return {};
}

}  // namespace router::routing
