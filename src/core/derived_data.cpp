// The rebuild of a board's derived members: pad outlines, extent, the loose
// and strict connectivity of every net, the join maps, the components of
// copper items and the open connections.
//
// Connectivity is a union-find over nodes (copper layer, exact point) per
// net. Which root survives a union decides the component identifiers, so the
// joins are applied in one fixed order. The pair tests that would be
// quadratic in a net's size (pads against pads, vias against ends, copper
// against pads, nodes and ends against segments, items against fills) first
// gather candidates from a spatial index or a sorted scan, keep the pairs
// that pass the exact test, and then apply them sorted into that same fixed
// order, so pruning never changes a result.
//
// Loose joins follow the board's design tool wherever it counts open
// connections: copper of one net that touches or overlaps anywhere is one
// piece, so a track over a pad's edge or a stitching via beside a pad joins
// it even though no end lies inside.

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/derived_data.h"
#include "core/exact_products.h"
#include "core/pad_geometry.h"

namespace router {
namespace {

using exact::Int128;
using exact::UInt128;

// Squared reaches stay exact in 128 bits below this half-width sum.
constexpr Int128 kReachLimit = 4294967295;
// Nets with fewer items than this test all pairs directly.
constexpr size_t kDirectPairLimit = 24;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

// ---------------------------------------------------------------------------
// Union-find with path halving. Join(a, b) hangs b's root under a's root.

struct DisjointSet {
  std::vector<uint64_t> parent;

  void Add() { parent.push_back(parent.size()); }

  uint64_t Find(uint64_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }

  void Join(uint64_t a, uint64_t b) {
    const uint64_t root_a = Find(a);
    const uint64_t root_b = Find(b);
    if (root_a != root_b) parent[root_b] = root_a;
  }
};

// ---------------------------------------------------------------------------
// A uniform grid over points for box queries. Reports the ids of the points
// inside a closed box, in no particular order. The caller picks the cell
// size for its queries; the grid coarsens itself so that it never has many
// more cells than points.

class PointGrid {
 public:
  // Ids are the indexes into `points`.
  void Build(const std::vector<Point>& points, int64_t cell) {
    std::vector<std::pair<Point, uint32_t>> items;
    items.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) items.push_back({points[i], static_cast<uint32_t>(i)});
    Build(std::move(items), cell);
  }

  void Build(std::vector<std::pair<Point, uint32_t>> items, int64_t cell) {
    items_.clear();
    starts_.clear();
    if (items.empty()) return;
    Bounds box;
    for (const auto& item : items) box.Include(item.first);
    min_x_ = box.min_x;
    min_y_ = box.min_y;
    const Int128 width = static_cast<Int128>(box.max_x) - box.min_x + 1;
    const Int128 height = static_cast<Int128>(box.max_y) - box.min_y + 1;
    const Int128 budget = 4 * static_cast<Int128>(items.size()) + 64;
    cell_ = std::max<Int128>(cell, 1);
    const auto too_fine = [&]() {
      const Int128 columns = width / cell_ + 1;
      const Int128 rows = height / cell_ + 1;
      return columns > budget || rows > budget || columns * rows > budget;
    };
    while (too_fine()) cell_ *= 2;
    columns_ = static_cast<size_t>(width / cell_ + 1);
    rows_ = static_cast<size_t>(height / cell_ + 1);
    starts_.assign(columns_ * rows_ + 1, 0);
    for (const auto& item : items) ++starts_[CellOf(item.first) + 1];
    for (size_t c = 0; c + 1 < starts_.size(); ++c) starts_[c + 1] += starts_[c];
    items_.resize(items.size());
    std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (const auto& item : items) items_[next[CellOf(item.first)]++] = Item{item.first, item.second};
  }

  template <typename Visit>
  void Query(int64_t min_x, int64_t min_y, int64_t max_x, int64_t max_y, Visit&& visit) const {
    if (items_.empty() || min_x > max_x || min_y > max_y) return;
    const size_t c0 = Column(min_x, min_x_, columns_);
    const size_t c1 = Column(max_x, min_x_, columns_);
    const size_t r0 = Column(min_y, min_y_, rows_);
    const size_t r1 = Column(max_y, min_y_, rows_);
    const auto inside = [&](const Item& item) {
      return item.point.x >= min_x && item.point.x <= max_x && item.point.y >= min_y && item.point.y <= max_y;
    };
    // A box over most of the grid is cheaper to answer by one pass.
    if (static_cast<Int128>(c1 - c0 + 1) * (r1 - r0 + 1) >= static_cast<Int128>(items_.size())) {
      for (const Item& item : items_) {
        if (inside(item)) visit(item.id);
      }
      return;
    }
    for (size_t r = r0; r <= r1; ++r) {
      for (size_t c = c0; c <= c1; ++c) {
        const size_t cell = r * columns_ + c;
        for (uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) {
          if (inside(items_[k])) visit(items_[k].id);
        }
      }
    }
  }

 private:
  struct Item {
    Point point;
    uint32_t id;
  };

  // The column (or row) of a coordinate, clamped into the grid.
  size_t Column(int64_t v, int64_t origin, size_t count) const {
    const Int128 offset = static_cast<Int128>(v) - origin;
    if (offset < 0) return 0;
    const Int128 index = offset / cell_;
    return index >= static_cast<Int128>(count) ? count - 1 : static_cast<size_t>(index);
  }

  size_t CellOf(Point p) const { return Column(p.y, min_y_, rows_) * columns_ + Column(p.x, min_x_, columns_); }

  std::vector<Item> items_;
  std::vector<uint32_t> starts_;
  Int128 cell_ = 1;
  int64_t min_x_ = 0;
  int64_t min_y_ = 0;
  size_t columns_ = 0;
  size_t rows_ = 0;
};

// Visits the ids of the grid's points that may lie within `radius` of the
// segment a-b. A long segment is cut into pieces about `piece` long and each
// piece's box is queried, so a long diagonal does not sweep its whole
// bounding box; an id may be visited more than once.
template <typename Visit>
void QueryAlongSegment(const PointGrid& grid, Point a, Point b, int64_t radius, int64_t piece, Visit&& visit) {
  const Int128 dx = static_cast<Int128>(b.x) - a.x;
  const Int128 dy = static_cast<Int128>(b.y) - a.y;
  const Int128 extent = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
  const Int128 pieces = std::clamp<Int128>((extent + piece - 1) / std::max<int64_t>(piece, 1), 1, 1 << 20);
  // Piece ends are rounded toward zero, so every box grows by one more.
  const Int128 grow = static_cast<Int128>(radius) + 1;
  const auto clamp64 = [](Int128 v) {
    return static_cast<int64_t>(std::clamp<Int128>(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
  };
  Int128 x0 = a.x;
  Int128 y0 = a.y;
  for (Int128 i = 1; i <= pieces; ++i) {
    const Int128 x1 = a.x + dx * i / pieces;
    const Int128 y1 = a.y + dy * i / pieces;
    grid.Query(clamp64(std::min(x0, x1) - grow), clamp64(std::min(y0, y1) - grow), clamp64(std::max(x0, x1) + grow),
               clamp64(std::max(y0, y1) + grow), visit);
    x0 = x1;
    y0 = y1;
  }
}

// ---------------------------------------------------------------------------
// Even-odd containment in a fill, with the edges bucketed into horizontal
// bands: an edge can only count for a point whose y lies in its span, and the
// parity does not depend on the order the counted edges are met, so the
// answer is that of PointInFill.

class FillIndex {
 public:
  explicit FillIndex(const std::vector<Point>& fill) : fill_(fill), sorted_(SortedByX(fill)) {
    for (const Point& p : fill) box_.Include(p);
    if (fill.size() < 3) return;
    const size_t n = fill.size();
    span_ = static_cast<Int128>(box_.max_y) - box_.min_y + 1;
    size_t bands = std::min<size_t>(std::max<size_t>(n / 4, 1), 1 << 16);
    // Long edges crossing many bands would multiply the entries: halve the
    // band count until the buckets stay linear in the fill's size.
    for (;; bands /= 2) {
      bands_ = bands;
      // With two bands or more the height stays below 2^63.
      band_height_ = bands > 1 ? static_cast<uint64_t>((span_ + bands - 1) / bands) : 1;
      size_t entries = 0;
      ForEachEdgeBand([&entries](size_t, size_t first, size_t last) { entries += last - first + 1; });
      if (bands <= 1 || entries <= 8 * n + 64) break;
    }
    starts_.assign(bands_ + 1, 0);
    ForEachEdgeBand([this](size_t, size_t first, size_t last) {
      for (size_t b = first; b <= last; ++b) ++starts_[b + 1];
    });
    for (size_t b = 0; b < bands_; ++b) starts_[b + 1] += starts_[b];
    edges_.resize(starts_[bands_]);
    std::vector<size_t> fill_at(starts_.begin(), starts_.end() - 1);
    ForEachEdgeBand([&](size_t edge, size_t first, size_t last) {
      for (size_t b = first; b <= last; ++b) edges_[fill_at[b]++] = static_cast<uint32_t>(edge);
    });
  }

  const Bounds& box() const { return box_; }
  const std::vector<Point>& fill() const { return fill_; }
  const std::vector<Point>& sorted() const { return sorted_; }

  bool Contains(Point p) const {
    if (fill_.size() < 3 || !box_.valid) return false;
    if (p.x < box_.min_x || p.x > box_.max_x || p.y < box_.min_y || p.y > box_.max_y) return false;
    const size_t band = BandOf(p.y);
    bool inside = false;
    for (size_t k = starts_[band]; k < starts_[band + 1]; ++k) {
      const size_t edge = edges_[k];
      const Point prev = fill_[edge == 0 ? fill_.size() - 1 : edge - 1];
      if (detail::EdgeCrossesRightOf(p, prev, fill_[edge])) inside = !inside;
    }
    return inside;
  }

 private:
  // Monotonic in y, which is all the buckets need.
  size_t BandOf(int64_t y) const {
    if (bands_ == 1) return 0;
    const uint64_t offset = static_cast<uint64_t>(y) - static_cast<uint64_t>(box_.min_y);
    return static_cast<size_t>(std::min<uint64_t>(offset / band_height_, bands_ - 1));
  }

  // Visits every edge (ending at vertex `edge`) with the bands its counting
  // span [min y, max y) touches; horizontal edges never count.
  template <typename Visit>
  void ForEachEdgeBand(Visit&& visit) const {
    const size_t n = fill_.size();
    for (size_t edge = 0; edge < n; ++edge) {
      const Point prev = fill_[edge == 0 ? n - 1 : edge - 1];
      const Point cur = fill_[edge];
      if (prev.y == cur.y) continue;
      const int64_t low = std::min(prev.y, cur.y);
      const int64_t high = std::max(prev.y, cur.y) - 1;
      visit(edge, BandOf(low), BandOf(high));
    }
  }

  const std::vector<Point>& fill_;
  std::vector<Point> sorted_;
  Bounds box_;
  Int128 span_ = 1;
  size_t bands_ = 1;
  uint64_t band_height_ = 1;
  std::vector<size_t> starts_{0, 0};
  std::vector<uint32_t> edges_;
};

// ---------------------------------------------------------------------------
// Working records of one rebuild.

struct NodeKey {
  uint32_t layer = 0;  // rank of the layer name in byte order
  int64_t x = 0;
  int64_t y = 0;

  // The node map's order: layer name, then x, then y.
  friend bool operator<(const NodeKey& a, const NodeKey& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
  }
  friend bool operator==(const NodeKey&, const NodeKey&) = default;
};

// The node map: node keys to node indexes numbered in order of first use.
// Held as an open-addressing hash table (looked up on every item of a net);
// the map's order is only needed once, for the junction step, by sorting.
class NodeMap {
 public:
  size_t size() const { return keys_.size(); }

  // The node of `key`, made with the next index when it is new.
  std::pair<uint64_t, bool> FindOrAdd(const NodeKey& key) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    for (size_t slot = Hash(key) & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
      const uint64_t held = slots_[slot];
      if (held == kEmpty) {
        slots_[slot] = keys_.size();
        keys_.push_back(key);
        return {keys_.size() - 1, true};
      }
      if (keys_[held] == key) return {held, false};
    }
  }

  // (key, node) pairs in the map's order.
  std::vector<std::pair<NodeKey, uint64_t>> Ordered() const {
    std::vector<std::pair<NodeKey, uint64_t>> ordered;
    ordered.reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) ordered.push_back({keys_[i], i});
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return ordered;
  }

 private:
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

  static size_t Hash(const NodeKey& key) {
    uint64_t h = static_cast<uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(key.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
    h ^= key.layer * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void Grow() {
    std::vector<uint64_t> slots(std::max<size_t>(16, slots_.size() * 2), kEmpty);
    for (size_t i = 0; i < keys_.size(); ++i) {
      size_t slot = Hash(keys_[i]) & (slots.size() - 1);
      while (slots[slot] != kEmpty) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = i;
    }
    slots_.swap(slots);
  }

  std::vector<NodeKey> keys_;  // by node index
  std::vector<uint64_t> slots_;
};

struct Terminal {
  Point position;
  uint64_t node = 0;
  std::vector<uint32_t> layers;  // copper-layer-list order
  uint64_t footprint = 0;
  uint64_t pad = 0;
  uint64_t outline = 0;
};

struct CopperEnd {
  uint32_t layer = 0;
  Point point;
  uint64_t node = 0;
  int64_t width = 0;
  bool arc = false;  // an end of a track arc, which has no segment record
};

struct SegmentRecord {
  int64_t width = 0;
  Point end;
  Point start;
  uint32_t layer = 0;
  uint64_t start_node = 0;
};

struct RememberedVia {
  uint64_t via = 0;
  uint64_t node = 0;
};

struct NetConnectivity {
  NodeMap nodes;
  DisjointSet loose;
  DisjointSet strict;
  std::vector<Terminal> terminals;
  std::vector<CopperEnd> ends;
  std::vector<SegmentRecord> segments;
  std::vector<RememberedVia> vias;
  std::string name;

  uint64_t Node(uint32_t layer, Point p) {
    const auto [node, inserted] = nodes.FindOrAdd(NodeKey{layer, p.x, p.y});
    if (inserted) {
      loose.Add();
      strict.Add();
    }
    return node;
  }

  void JoinBoth(uint64_t a, uint64_t b) {
    loose.Join(a, b);
    strict.Join(a, b);
  }
};

bool HasLayer(const std::vector<uint32_t>& layers, uint32_t layer) {
  return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

bool BoxesOverlap(const Bounds& a, const Bounds& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

// 4 (dx^2 + dy^2) < limit^2, exact for any int64 offsets and limits below 2^64.
bool QuadrupleSquareBelow(Int128 dx, Int128 dy, UInt128 limit) {
  const UInt128 ax = exact::Magnitude(dx);
  const UInt128 ay = exact::Magnitude(dy);
  const exact::UInt256 sum = exact::Add(exact::Multiply(ax, ax), exact::Multiply(ay, ay));
  return exact::Compare(exact::ShiftLeft(sum, 2), exact::Multiply(limit, limit)) < 0;
}

// The copper layer list and the rank of each name in byte order.
struct CopperLayers {
  std::vector<std::string> names;  // board order
  std::vector<uint32_t> ranks;     // parallel to names
  std::unordered_map<std::string, uint32_t> rank_of;

  explicit CopperLayers(const Board& board) {
    for (const Layer& layer : board.layers) {
      if (layer.copper) names.push_back(layer.name);
    }
    if (names.empty()) names = {"F.Cu", "B.Cu"};
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) rank_of.emplace(sorted[i], static_cast<uint32_t>(i));
    for (const std::string& name : names) ranks.push_back(rank_of.at(name));
  }

  // The rank of a copper layer, or nothing for a layer outside the list.
  const uint32_t* Find(const std::string& name) const {
    const auto it = rank_of.find(name);
    return it == rank_of.end() ? nullptr : &it->second;
  }
};

// ---------------------------------------------------------------------------
// The rebuild, one step a function, in the order they run.

class Rebuild {
 public:
  explicit Rebuild(Board& board) : board_(board), copper_(board) {}

  void Run() {
    BuildPadOutlines();
    ResetDerived();
    BuildExtent();
    AddPads();
    for (auto& [code, net] : nets_) JoinPadPairs(net);
    AddTracks();
    AddArcs();
    AddVias();
    for (auto& [code, net] : nets_) JoinVias(net);
    for (auto& [code, net] : nets_) JoinPadContacts(net);
    for (auto& [code, net] : nets_) JoinCopperMeetingPads(net);
    JoinFills();
    for (auto& [code, net] : nets_) JoinJunctions(net);
    AssignComponents();
    BuildJoinsAndAirwires();
  }

 private:
  NetConnectivity& NetOf(int32_t code) { return nets_[code]; }

  void BuildPadOutlines() {
    board_.pad_outlines.clear();
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) {
        Board::PadOutline outline;
        outline.footprint_position = footprint.position;
        outline.footprint_rotation = footprint.rotation;
        outline.pad_offset = pad.offset;
        outline.pad_rotation = pad.rotation;
        outline.pad_size = pad.size;
        outline.corners = board_.PadBoardCorners(footprint, pad);
        if (!pad.outline.empty()) outline.polygon = board_.PadBoardPolygon(footprint, pad);
        for (const Point& p : outline.corners) outline.bounds.Include(p);
        for (const Point& p : outline.polygon) outline.bounds.Include(p);
        board_.pad_outlines.push_back(std::move(outline));
      }
    }
  }

  void ResetDerived() {
    board_.airwires.clear();
    board_.joins.clear();
    board_.strict_joins.clear();
    board_.extent = Bounds{};
    board_.track_components.assign(board_.tracks.size(), Board::kNoComponent);
    board_.arc_components.assign(board_.arcs.size(), Board::kNoComponent);
    board_.via_components.assign(board_.vias.size(), Board::kNoComponent);
  }

  void BuildExtent() {
    Bounds& extent = board_.extent;
    for (const Graphic& graphic : board_.graphics) {
      if (graphic.layer == "Edge.Cuts") IncludeGraphic(extent, graphic);
    }
    for (const Footprint& footprint : board_.footprints) {
      extent.Include(footprint.position);
      for (const Pad& pad : footprint.pads) {
        extent.Include(board_.PadCopperCentre(footprint, pad), std::max(pad.size.x, pad.size.y) / 2);
      }
    }
    for (const Track& track : board_.tracks) {
      extent.Include(track.start, track.width / 2);
      extent.Include(track.end, track.width / 2);
    }
    for (const TrackArc& arc : board_.arcs) {
      extent.Include(arc.start, arc.width / 2);
      extent.Include(arc.mid, arc.width / 2);
      extent.Include(arc.end, arc.width / 2);
    }
    for (const Via& via : board_.vias) extent.Include(via.at, via.diameter / 2);
  }

  void AddPads() {
    uint64_t outline_index = 0;
    for (size_t fi = 0; fi < board_.footprints.size(); ++fi) {
      const Footprint& footprint = board_.footprints[fi];
      for (size_t pi = 0; pi < footprint.pads.size(); ++pi, ++outline_index) {
        const Pad& pad = footprint.pads[pi];
        if (pad.net <= 0) continue;
        NetConnectivity& net = NetOf(pad.net);
        net.name = pad.net_name;
        Terminal terminal;
        for (size_t k = 0; k < copper_.names.size(); ++k) {
          const std::string& layer = copper_.names[k];
          const bool on_layer =
              pad.layers.empty()
                  ? layer == footprint.layer
                  : std::any_of(pad.layers.begin(), pad.layers.end(),
                                [&layer](const std::string& name) { return name == layer || name == "*.Cu"; });
          if (on_layer) terminal.layers.push_back(copper_.ranks[k]);
        }
        if (terminal.layers.empty()) continue;
        // A surface pad, an edge connector pad or a hole without copper
        // counts on its first copper layer only, whatever else it lists.
        if (!PadSpansItsLayers(pad)) terminal.layers.resize(1);
        terminal.position = board_.FootprintBoardPosition(footprint, pad.offset);
        terminal.node = net.Node(terminal.layers[0], terminal.position);
        // The copper of a plated pad joins its layers; a hole without
        // copper does not.
        for (size_t k = 1; k < terminal.layers.size(); ++k) {
          const uint64_t node = net.Node(terminal.layers[k], terminal.position);
          if (pad.type != "np_thru_hole") net.JoinBoth(terminal.node, node);
        }
        terminal.footprint = fi;
        terminal.pad = pi;
        terminal.outline = outline_index;
        net.terminals.push_back(std::move(terminal));
      }
    }
  }

  const Pad& PadOf(const Terminal& t) const { return board_.footprints[t.footprint].pads[t.pad]; }
  const Footprint& FootprintOf(const Terminal& t) const { return board_.footprints[t.footprint]; }
  const Bounds& OutlineBounds(const Terminal& t) const { return board_.pad_outlines[t.outline].bounds; }

  void JoinPadPair(NetConnectivity& net, size_t i, size_t j) {
    const Terminal& a = net.terminals[i];
    const Terminal& b = net.terminals[j];
    const bool joined =
        (BoxesOverlap(OutlineBounds(a), OutlineBounds(b)) &&
         board_.PadsShareCopper(FootprintOf(a), PadOf(a), FootprintOf(b), PadOf(b))) ||
        (a.footprint == b.footprint && Board::PadsJumpered(FootprintOf(a), PadOf(a), PadOf(b)));
    if (joined) net.JoinBoth(a.node, b.node);
  }

  // Pads of the net that share copper or are jumpered, pairs i < j in order.
  void JoinPadPairs(NetConnectivity& net) {
    const size_t n = net.terminals.size();
    if (n < 2) return;
    if (n <= kDirectPairLimit) {
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) JoinPadPair(net, i, j);
      }
      return;
    }
    // Boxes overlap only when the other box's low corner lies within the
    // widest box's extent of this one.
    std::vector<Point> corners;
    corners.reserve(n);
    int64_t widest = 0;
    int64_t tallest = 0;
    for (const Terminal& t : net.terminals) {
      const Bounds& box = OutlineBounds(t);
      corners.push_back(Point{box.min_x, box.min_y});
      widest = std::max(widest, SaturatingSub(box.max_x, box.min_x));
      tallest = std::max(tallest, SaturatingSub(box.max_y, box.min_y));
    }
    PointGrid grid;
    grid.Build(corners, std::max(widest, tallest));
    std::vector<size_t> candidates;
    for (size_t i = 0; i < n; ++i) {
      const Bounds& box = OutlineBounds(net.terminals[i]);
      candidates.clear();
      grid.Query(SaturatingSub(box.min_x, widest), SaturatingSub(box.min_y, tallest), box.max_x, box.max_y,
                 [&](uint32_t j) {
                   if (j > i) candidates.push_back(j);
                 });
      // Terminals of one footprint are consecutive: jumper candidates.
      for (size_t j = i + 1; j < n && net.terminals[j].footprint == net.terminals[i].footprint; ++j) {
        candidates.push_back(j);
      }
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (size_t j : candidates) JoinPadPair(net, i, j);
    }
  }

  void AddTracks() {
    track_starts_.reserve(board_.tracks.size());
    for (size_t i = 0; i < board_.tracks.size(); ++i) {
      const Track& track = board_.tracks[i];
      if (track.net <= 0) continue;
      const uint32_t* layer = copper_.Find(track.layer);
      if (layer == nullptr) continue;
      NetConnectivity& net = NetOf(track.net);
      const uint64_t s = net.Node(*layer, track.start);
      const uint64_t e = net.Node(*layer, track.end);
      net.JoinBoth(s, e);
      net.segments.push_back(SegmentRecord{track.width, track.end, track.start, *layer, s});
      net.ends.push_back(CopperEnd{*layer, track.start, s, track.width});
      net.ends.push_back(CopperEnd{*layer, track.end, e, track.width});
      track_starts_.push_back({i, s});
    }
  }

  void AddArcs() {
    for (size_t i = 0; i < board_.arcs.size(); ++i) {
      const TrackArc& arc = board_.arcs[i];
      if (arc.net <= 0) continue;
      const uint32_t* layer = copper_.Find(arc.layer);
      if (layer == nullptr) continue;
      NetConnectivity& net = NetOf(arc.net);
      const uint64_t s = net.Node(*layer, arc.start);
      const uint64_t e = net.Node(*layer, arc.end);
      net.JoinBoth(s, e);
      net.ends.push_back(CopperEnd{*layer, arc.start, s, arc.width, true});
      net.ends.push_back(CopperEnd{*layer, arc.end, e, arc.width, true});
      arc_starts_.push_back({i, s});
    }
  }

  // Every via joins its net's node on every copper layer of the board, and
  // the copper ends its disc touches.
  void AddVias() {
    std::map<int32_t, PointGrid> end_grids;
    std::map<int32_t, int64_t> widest_end_halves;
    std::map<int32_t, int64_t> largest_via_halves;
    for (const Via& via : board_.vias) {
      int64_t& largest = largest_via_halves[via.net];
      largest = std::max(largest, via.diameter >> 1);
    }
    for (size_t i = 0; i < board_.vias.size(); ++i) {
      const Via& via = board_.vias[i];
      if (via.net <= 0) continue;
      NetConnectivity& net = NetOf(via.net);
      const uint64_t v = net.Node(copper_.ranks[0], via.at);
      for (size_t k = 1; k < copper_.ranks.size(); ++k) net.JoinBoth(v, net.Node(copper_.ranks[k], via.at));

      if (via.diameter > 0 && net.ends.size() <= kDirectPairLimit) {
        for (const CopperEnd& c : net.ends) JoinViaToEnd(net, via, v, c);
      } else if (via.diameter > 0) {
        auto grid = end_grids.find(via.net);
        if (grid == end_grids.end()) {
          std::vector<Point> points;
          int64_t widest = 0;
          for (const CopperEnd& c : net.ends) {
            points.push_back(c.point);
            if (c.width > 0) widest = std::max(widest, c.width >> 1);
          }
          grid = end_grids.emplace(via.net, PointGrid{}).first;
          grid->second.Build(points, SaturatingAdd(widest, largest_via_halves[via.net]));
          widest_end_halves[via.net] = widest;
        }
        JoinViaToEnds(net, grid->second, widest_end_halves[via.net], via, v);
      }
      net.vias.push_back(RememberedVia{i, v});
      via_nodes_.push_back({i, v});
    }
  }

  static void JoinViaToEnd(NetConnectivity& net, const Via& via, uint64_t v, const CopperEnd& c) {
    if (c.width <= 0) return;
    const Int128 reach = static_cast<Int128>(c.width >> 1) + (via.diameter >> 1);
    if (reach > kReachLimit) return;
    const UInt128 dx = exact::Magnitude(static_cast<Int128>(c.point.x) - via.at.x);
    const UInt128 dy = exact::Magnitude(static_cast<Int128>(c.point.y) - via.at.y);
    const UInt128 r = static_cast<UInt128>(reach);
    if (dx > r || dy > r) return;
    const UInt128 distance2 = dx * dx + dy * dy;
    if (!(distance2 < r * r)) return;
    net.loose.Join(v, c.node);
    const UInt128 diameter = static_cast<UInt128>(via.diameter);
    if (4 * distance2 < diameter * diameter) net.strict.Join(v, c.node);
  }

  void JoinViaToEnds(NetConnectivity& net, const PointGrid& grid, int64_t widest_end_half, const Via& via,
                     uint64_t v) {
    const int64_t radius = static_cast<int64_t>(std::min<Int128>(
        static_cast<Int128>(widest_end_half) + (via.diameter >> 1), kReachLimit));
    std::vector<uint32_t> candidates;
    grid.Query(SaturatingSub(via.at.x, radius), SaturatingSub(via.at.y, radius), SaturatingAdd(via.at.x, radius),
               SaturatingAdd(via.at.y, radius), [&candidates](uint32_t id) { candidates.push_back(id); });
    std::sort(candidates.begin(), candidates.end());
    for (uint32_t id : candidates) JoinViaToEnd(net, via, v, net.ends[id]);
  }

  static bool ShareALayerName(const Via& a, const Via& b) {
    for (const std::string& name : a.layers) {
      if (std::find(b.layers.begin(), b.layers.end(), name) != b.layers.end()) return true;
    }
    return false;
  }

  void JoinViaPair(NetConnectivity& net, size_t i, size_t j) {
    const Via& a = board_.vias[net.vias[i].via];
    const Via& b = board_.vias[net.vias[j].via];
    if (a.diameter <= 0 || b.diameter <= 0) return;
    const Int128 dx = static_cast<Int128>(a.at.x) - b.at.x;
    const Int128 dy = static_cast<Int128>(a.at.y) - b.at.y;
    const UInt128 sum = static_cast<UInt128>(a.diameter) + static_cast<UInt128>(b.diameter);
    if (!QuadrupleSquareBelow(dx, dy, sum) || !ShareALayerName(a, b)) return;
    net.loose.Join(net.vias[i].node, net.vias[j].node);
    if (QuadrupleSquareBelow(dx, dy, static_cast<UInt128>(b.diameter)) ||
        QuadrupleSquareBelow(dx, dy, static_cast<UInt128>(a.diameter))) {
      net.strict.Join(net.vias[i].node, net.vias[j].node);
    }
  }

  // Vias of one net whose discs overlap, pairs i < j in via order.
  void JoinVias(NetConnectivity& net) {
    const size_t n = net.vias.size();
    if (n < 2) return;
    if (n <= kDirectPairLimit) {
      for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) JoinViaPair(net, i, j);
      }
      return;
    }
    std::vector<Point> centres;
    int64_t largest = 0;
    for (const RememberedVia& remembered : net.vias) {
      const Via& via = board_.vias[remembered.via];
      centres.push_back(via.at);
      largest = std::max(largest, via.diameter);
    }
    PointGrid grid;
    grid.Build(centres, largest);
    std::vector<uint32_t> candidates;
    for (size_t i = 0; i < n; ++i) {
      const Via& via = board_.vias[net.vias[i].via];
      if (via.diameter <= 0) continue;
      // Overlapping discs have centres within half the diameter sum.
      const int64_t radius = static_cast<int64_t>(((static_cast<Int128>(via.diameter) + largest) >> 1) + 1);
      candidates.clear();
      grid.Query(SaturatingSub(via.at.x, radius), SaturatingSub(via.at.y, radius), SaturatingAdd(via.at.x, radius),
                 SaturatingAdd(via.at.y, radius), [&](uint32_t j) {
                   if (j > i) candidates.push_back(j);
                 });
      std::sort(candidates.begin(), candidates.end());
      for (uint32_t j : candidates) JoinViaPair(net, i, j);
    }
  }

  // Track and arc ends inside a pad's copper (not at its anchor) join it.
  void JoinPadContacts(NetConnectivity& net) {
    if (net.terminals.empty() || net.ends.empty()) return;
    // Keep the widest end of every node.
    std::sort(net.ends.begin(), net.ends.end(), [](const CopperEnd& a, const CopperEnd& b) {
      return a.node != b.node ? a.node < b.node : a.width > b.width;
    });
    net.ends.erase(std::unique(net.ends.begin(), net.ends.end(),
                               [](const CopperEnd& a, const CopperEnd& b) { return a.node == b.node; }),
                   net.ends.end());

    std::vector<size_t> order(net.terminals.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this, &net](size_t a, size_t b) {
      return OutlineBounds(net.terminals[a]).min_x < OutlineBounds(net.terminals[b]).min_x;
    });
    int64_t widest = 0;
    for (const Terminal& t : net.terminals) {
      const Bounds& box = OutlineBounds(t);
      widest = std::max(widest, SaturatingSub(box.max_x, box.min_x));
    }
    for (const CopperEnd& c : net.ends) {
      const int64_t from = SaturatingSub(c.point.x, widest);
      auto it = std::lower_bound(order.begin(), order.end(), from, [this, &net](size_t t, int64_t x) {
        return OutlineBounds(net.terminals[t]).min_x < x;
      });
      for (; it != order.end(); ++it) {
        const Terminal& t = net.terminals[*it];
        const Bounds& box = OutlineBounds(t);
        if (box.min_x > c.point.x) break;
        if (box.max_x < c.point.x || box.min_y > c.point.y || box.max_y < c.point.y) continue;
        if (c.point == t.position || !HasLayer(t.layers, c.layer)) continue;
        if (!board_.PadCopperJoins(FootprintOf(t), PadOf(t), c.point)) continue;
        net.JoinBoth(c.node, net.Node(c.layer, t.position));
      }
    }
  }

  // Tracks, arc ends and vias whose copper meets a pad's copper on a layer of
  // the pad join it in the loose set: the board's design tool joins copper
  // that touches, wherever on the pad and the track it touches. Arcs meet by
  // the discs of their ends (a track's end caps are part of its segment). In
  // segment, end, then via order; for each, in terminal order.
  void JoinCopperMeetingPads(NetConnectivity& net) {
    const bool arc_ends = std::any_of(net.ends.begin(), net.ends.end(), [](const CopperEnd& c) { return c.arc; });
    if (net.terminals.empty() || (net.segments.empty() && !arc_ends && net.vias.empty())) return;
    const size_t n = net.terminals.size();
    // A pad's pieces are made when some copper first comes near it.
    meet_pieces_.resize(n);
    meet_ready_.assign(n, false);
    meet_order_.resize(n);
    for (size_t i = 0; i < n; ++i) meet_order_[i] = i;
    std::stable_sort(meet_order_.begin(), meet_order_.end(), [this, &net](size_t a, size_t b) {
      return OutlineBounds(net.terminals[a]).min_x < OutlineBounds(net.terminals[b]).min_x;
    });
    int64_t widest = 0;
    for (const Terminal& t : net.terminals) {
      const Bounds& box = OutlineBounds(t);
      widest = std::max(widest, SaturatingSub(box.max_x, box.min_x));
    }
    std::vector<size_t>& found = meet_found_;
    // Terminals whose outline box meets the box of `copper` grown by two
    // more (a rounded piece placed with rounding may stand a nanometre
    // outside its pad's outline box), in terminal order.
    const auto terminals_near = [&](const CopperPiece& copper) {
      Bounds box;
      for (const Point& p : copper.core) box.Include(p, SaturatingAdd(copper.radius, 2));
      found.clear();
      auto it = std::lower_bound(meet_order_.begin(), meet_order_.end(), SaturatingSub(box.min_x, widest),
                                 [this, &net](size_t t, int64_t x) { return OutlineBounds(net.terminals[t]).min_x < x; });
      for (; it != meet_order_.end() && OutlineBounds(net.terminals[*it]).min_x <= box.max_x; ++it) {
        if (BoxesOverlap(OutlineBounds(net.terminals[*it]), box)) found.push_back(*it);
      }
      std::sort(found.begin(), found.end());
    };
    const auto meet = [&](size_t terminal, const CopperPiece& copper) {
      if (!meet_ready_[terminal]) {
        const Terminal& t = net.terminals[terminal];
        meet_pieces_[terminal] = PadCopperPieces(board_, FootprintOf(t), PadOf(t));
        meet_ready_[terminal] = true;
      }
      const std::vector<CopperPiece>& pieces = meet_pieces_[terminal];
      return std::any_of(pieces.begin(), pieces.end(),
                         [&](const CopperPiece& piece) { return CopperPiecesMeet(piece, copper); });
    };
    CopperPiece copper;
    for (const SegmentRecord& segment : net.segments) {
      if (segment.width <= 0) continue;
      copper.core = {segment.start, segment.end};
      copper.radius = segment.width / 2;
      terminals_near(copper);
      for (size_t i : found) {
        const Terminal& t = net.terminals[i];
        if (HasLayer(t.layers, segment.layer) && meet(i, copper)) {
          net.loose.Join(segment.start_node, net.Node(segment.layer, t.position));
        }
      }
    }
    for (const CopperEnd& c : net.ends) {
      if (!c.arc || c.width <= 0) continue;
      copper.core = {c.point};
      copper.radius = c.width / 2;
      terminals_near(copper);
      for (size_t i : found) {
        const Terminal& t = net.terminals[i];
        if (HasLayer(t.layers, c.layer) && meet(i, copper)) net.loose.Join(c.node, net.Node(c.layer, t.position));
      }
    }
    for (const RememberedVia& remembered : net.vias) {
      const Via& via = board_.vias[remembered.via];
      if (via.diameter <= 0) continue;
      copper.core = {via.at};
      copper.radius = via.diameter / 2;
      terminals_near(copper);
      for (size_t i : found) {
        if (meet(i, copper)) net.loose.Join(remembered.node, net.terminals[i].node);
      }
    }
  }

  // Zone fills join, in the loose set only, everything of their net they
  // reach on their layers.
  void JoinFills() {
    std::unordered_map<int32_t, std::vector<size_t>> vias_by_net;
    bool vias_grouped = false;
    std::map<int32_t, PointGrid> end_grids;

    for (const Zone& zone : board_.zones) {
      if (zone.fills.empty() || zone.net_name.empty()) continue;
      if (!vias_grouped) {
        for (size_t i = 0; i < board_.vias.size(); ++i) vias_by_net[board_.vias[i].net].push_back(i);
        vias_grouped = true;
      }
      std::vector<std::unique_ptr<FillIndex>> indexes(zone.fills.size());
      for (auto& [code, net] : nets_) {
        if (net.name != zone.net_name) continue;
        auto grid = end_grids.find(code);
        if (grid == end_grids.end()) {
          std::vector<Point> points;
          for (const CopperEnd& c : net.ends) points.push_back(c.point);
          grid = end_grids.emplace(code, PointGrid{}).first;
          // Fills are large: the finest grid the points allow serves them.
          grid->second.Build(points, 1);
        }
        const auto via_list = vias_by_net.find(code);
        for (size_t k = 0; k < zone.fills.size(); ++k) {
          if (!indexes[k]) indexes[k] = std::make_unique<FillIndex>(zone.fills[k]);
          const FillIndex& index = *indexes[k];
          const bool single = k < zone.fill_layers.size() && !zone.fill_layers[k].empty();
          const std::vector<std::string> single_layer = single ? std::vector<std::string>{zone.fill_layers[k]}
                                                               : std::vector<std::string>{};
          const std::vector<std::string>& fill_layers = single ? single_layer : zone.layers;
          for (const std::string& name : fill_layers) {
            const uint32_t* layer = copper_.Find(name);
            if (layer == nullptr) continue;
            JoinFillOnLayer(net, index, *layer, via_list == vias_by_net.end() ? nullptr : &via_list->second,
                            grid->second);
          }
        }
      }
    }
  }

  bool FillReachesTerminal(const FillIndex& index, const Terminal& t) const {
    const Footprint& footprint = FootprintOf(t);
    const Pad& pad = PadOf(t);
    // The same test as Board::FillReachesPad, with the indexed containment.
    const Point c = board_.PadCopperCentre(footprint, pad);
    const Int128 h = PadCopperReach(pad);
    const Bounds& box = index.box();
    if (c.x + h < box.min_x || c.x - h > box.max_x || c.y + h < box.min_y || c.y - h > box.max_y) return false;
    if (index.Contains(c)) return true;
    const std::vector<Point>& sorted = index.sorted();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), c.x - h, [](const Point& p, Int128 x) { return p.x < x; });
    for (; it != sorted.end() && it->x <= c.x + h; ++it) {
      const Int128 dy = static_cast<Int128>(it->y) - c.y;
      if (dy <= h && -dy <= h && board_.PadCopperJoins(footprint, pad, *it)) return true;
    }
    return false;
  }

  void JoinFillOnLayer(NetConnectivity& net, const FillIndex& index, uint32_t layer, const std::vector<size_t>* vias,
                       const PointGrid& end_grid) {
    bool anchored = false;
    uint64_t anchor = 0;
    const auto attach = [&](uint64_t node) {
      if (anchored) {
        net.loose.Join(anchor, node);
      } else {
        anchor = node;
        anchored = true;
      }
    };
    for (const Terminal& t : net.terminals) {
      if (!HasLayer(t.layers, layer) || !FillReachesTerminal(index, t)) continue;
      const uint64_t p = net.Node(layer, t.position);
      net.loose.Join(t.node, p);
      attach(p);
    }
    if (vias != nullptr) {
      for (size_t i : *vias) {
        if (index.Contains(board_.vias[i].at)) attach(net.Node(layer, board_.vias[i].at));
      }
    }
    const Bounds& box = index.box();
    std::vector<uint32_t> inside;
    end_grid.Query(box.min_x, box.min_y, box.max_x, box.max_y, [&](uint32_t id) {
      const CopperEnd& c = net.ends[id];
      if (c.layer == layer && index.Contains(c.point)) inside.push_back(id);
    });
    std::sort(inside.begin(), inside.end());
    for (uint32_t id : inside) attach(net.ends[id].node);
  }

  // Nodes on a track's centre line, and ends within reach of a track.
  void JoinJunctions(NetConnectivity& net) {
    if (net.segments.empty()) return;
    // Long segments are queried in pieces of the net's mean segment extent,
    // which is also the cell of the grids.
    Int128 extent_sum = 0;
    for (const SegmentRecord& segment : net.segments) {
      const Int128 dx = static_cast<Int128>(segment.end.x) - segment.start.x;
      const Int128 dy = static_cast<Int128>(segment.end.y) - segment.start.y;
      extent_sum += std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    }
    const int64_t piece = static_cast<int64_t>(
        std::clamp<Int128>(extent_sum / static_cast<Int128>(net.segments.size()), 1, std::numeric_limits<int64_t>::max()));
    JoinNodesOnSegments(net, piece);
    JoinEndsNearSegments(net, piece);
  }

  // Every node lying on a segment's centre line (same layer) joins the
  // segment, in node-map order, then segment order.
  void JoinNodesOnSegments(NetConnectivity& net, int64_t piece) {
    const std::vector<std::pair<NodeKey, uint64_t>> ordered = net.nodes.Ordered();
    if (net.nodes.size() * net.segments.size() <= kDirectPairLimit * kDirectPairLimit) {
      for (const auto& [key, node] : ordered) {
        const Point p{key.x, key.y};
        for (const SegmentRecord& segment : net.segments) {
          if (segment.layer == key.layer && PointOnSegment(p, segment.start, segment.end)) {
            net.JoinBoth(node, segment.start_node);
          }
        }
      }
      return;
    }
    std::vector<uint64_t> node_in_order;
    std::vector<std::pair<Point, uint32_t>> node_points;
    std::vector<uint32_t> node_layers;
    node_in_order.reserve(net.nodes.size());
    node_points.reserve(net.nodes.size());
    node_layers.reserve(net.nodes.size());
    for (const auto& [key, node] : ordered) {
      node_points.push_back({Point{key.x, key.y}, static_cast<uint32_t>(node_in_order.size())});
      node_in_order.push_back(node);
      node_layers.push_back(key.layer);
    }
    PointGrid grid;
    grid.Build(node_points, piece);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<uint32_t> candidates;
    for (size_t r = 0; r < net.segments.size(); ++r) {
      const SegmentRecord& segment = net.segments[r];
      candidates.clear();
      QueryAlongSegment(grid, segment.start, segment.end, 0, piece, [&](uint32_t position) {
        if (node_layers[position] == segment.layer) candidates.push_back(position);
      });
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (uint32_t position : candidates) {
        if (PointOnSegment(node_points[position].first, segment.start, segment.end)) {
          pairs.push_back({position, static_cast<uint32_t>(r)});
        }
      }
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [position, r] : pairs) net.JoinBoth(node_in_order[position], net.segments[r].start_node);
  }

  // An end within reach of a segment (half-widths added) joins it loosely,
  // and strictly when within the segment's own half-width; in end order,
  // then segment order.
  static void JoinEndToSegment(NetConnectivity& net, const CopperEnd& c, const SegmentRecord& segment) {
    if (c.layer != segment.layer || c.width <= 0 || segment.width <= 0) return;
    const int64_t half = segment.width >> 1;
    if (!detail::PointWithinTrack(c.point, SaturatingAdd(half, c.width >> 1), segment.start, segment.end)) return;
    net.loose.Join(c.node, segment.start_node);
    if (detail::PointWithinTrack(c.point, half, segment.start, segment.end)) net.strict.Join(c.node, segment.start_node);
  }

  void JoinEndsNearSegments(NetConnectivity& net, int64_t piece) {
    if (net.ends.size() * net.segments.size() <= kDirectPairLimit * kDirectPairLimit) {
      for (const CopperEnd& c : net.ends) {
        for (const SegmentRecord& segment : net.segments) JoinEndToSegment(net, c, segment);
      }
      return;
    }
    int64_t widest_end_half = 0;
    std::vector<Point> end_points;
    end_points.reserve(net.ends.size());
    for (const CopperEnd& c : net.ends) {
      end_points.push_back(c.point);
      if (c.width > 0) widest_end_half = std::max(widest_end_half, c.width >> 1);
    }
    PointGrid grid;
    grid.Build(end_points, piece);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<uint32_t> candidates;
    for (size_t r = 0; r < net.segments.size(); ++r) {
      const SegmentRecord& segment = net.segments[r];
      if (segment.width <= 0) continue;
      const int64_t half = segment.width >> 1;
      if (half > kReachLimit) continue;  // no end can be close enough
      const int64_t radius = static_cast<int64_t>(std::min<Int128>(static_cast<Int128>(half) + widest_end_half, kReachLimit));
      candidates.clear();
      QueryAlongSegment(grid, segment.start, segment.end, radius, std::max(piece, radius), [&](uint32_t id) {
        if (net.ends[id].layer == segment.layer) candidates.push_back(id);
      });
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      for (uint32_t id : candidates) pairs.push_back({id, static_cast<uint32_t>(r)});
    }
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [id, r] : pairs) JoinEndToSegment(net, net.ends[id], net.segments[r]);
  }

  void AssignComponents() {
    for (const auto& [index, node] : track_starts_) {
      board_.track_components[index] = nets_[board_.tracks[index].net].loose.Find(node);
    }
    for (const auto& [index, node] : arc_starts_) {
      board_.arc_components[index] = nets_[board_.arcs[index].net].loose.Find(node);
    }
    for (const auto& [index, node] : via_nodes_) {
      board_.via_components[index] = nets_[board_.vias[index].net].loose.Find(node);
    }
  }

  void BuildJoinsAndAirwires() {
    for (auto& [code, net] : nets_) {
      for (const Terminal& t : net.terminals) {
        const std::pair<uint64_t, uint64_t> key{t.footprint, t.pad};
        board_.joins[key] = net.loose.Find(t.node);
        board_.strict_joins[key] = net.strict.Find(t.node);
      }
      if (std::find(board_.poured_nets.begin(), board_.poured_nets.end(), net.name) != board_.poured_nets.end()) {
        continue;
      }
      if (net.terminals.size() < 2) continue;
      // The first pad met of each component stands for it; the component
      // with the lowest root is the hub of the star.
      std::map<uint64_t, Point> representative;
      for (const Terminal& t : net.terminals) representative.try_emplace(net.loose.Find(t.node), t.position);
      if (representative.size() < 2) continue;
      const Point hub = representative.begin()->second;
      for (auto it = std::next(representative.begin()); it != representative.end(); ++it) {
        board_.airwires.push_back(Airwire{hub, it->second, code, net.name});
      }
    }
  }

  Board& board_;
  const CopperLayers copper_;
  std::map<int32_t, NetConnectivity> nets_;
  std::vector<std::pair<size_t, uint64_t>> track_starts_;
  std::vector<std::pair<size_t, uint64_t>> arc_starts_;
  std::vector<std::pair<size_t, uint64_t>> via_nodes_;
  // Scratch of JoinCopperMeetingPads, kept from net to net.
  std::vector<std::vector<CopperPiece>> meet_pieces_;
  std::vector<bool> meet_ready_;
  std::vector<size_t> meet_order_;
  std::vector<size_t> meet_found_;
};

// One comparison of the join maps, adding lost nets to `lost`.
void CompareJoins(const Board& before, const Board& after, const Board::JoinMap& old_joins,
                  const Board::JoinMap& new_joins, std::vector<int32_t>& lost) {
  const auto add = [&lost](int32_t net) {
    if (std::find(lost.begin(), lost.end(), net) == lost.end()) lost.push_back(net);
  };
  struct Seen {
    bool present = false;
    uint64_t component = 0;
  };
  std::map<std::pair<int32_t, uint64_t>, Seen> seen;
  for (const auto& [key, old_component] : old_joins) {
    const auto [fi, pi] = key;
    if (fi >= before.footprints.size() || pi >= before.footprints[fi].pads.size()) continue;
    const Footprint& old_footprint = before.footprints[fi];
    const Pad& old_pad = old_footprint.pads[pi];
    const int32_t net = old_pad.net;
    // The key must name the same pad in both boards, or nothing can be said
    // about it: count it as lost rather than compare unrelated pads.
    const bool same_pad = fi < after.footprints.size() && pi < after.footprints[fi].pads.size() &&
                          after.footprints[fi].reference == old_footprint.reference &&
                          after.footprints[fi].pads[pi].number == old_pad.number &&
                          after.footprints[fi].pads[pi].net == net;
    if (!same_pad) {
      add(net);
      continue;
    }
    const auto found = new_joins.find(key);
    const Seen now{found != new_joins.end(), found != new_joins.end() ? found->second : 0};
    const auto [it, inserted] = seen.try_emplace({net, old_component}, now);
    if (inserted) continue;
    const Seen& first = it->second;
    if (first.present != now.present || (first.present && first.component != now.component)) add(net);
  }
}

}  // namespace

void Board::RebuildDerivedData() { Rebuild(*this).Run(); }

std::vector<int32_t> NetsThatLostAJoin(const Board& before, const Board& after) {
  std::vector<int32_t> lost;
  CompareJoins(before, after, before.joins, after.joins, lost);
  CompareJoins(before, after, before.strict_joins, after.strict_joins, lost);
  return lost;
}

}  // namespace router
