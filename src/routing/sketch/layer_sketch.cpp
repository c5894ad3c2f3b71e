#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

using Key = std::pair<int64_t, int64_t>;

Key KeyOf(Point p) { return {p.x, p.y}; }

// Floor division toward minus infinity, d > 0.
__int128 FloorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}

struct Corner {
  Point at;
  int64_t owner = 0;  // polygon number; -1 terminal point; -2 outline point
};

class FootFinder {
 public:
  FootFinder(const std::vector<std::vector<Point>>& polygons, const std::vector<TerminalPoint>& terminals,
             const std::vector<Point>& outline, int64_t reach, int64_t gap)
      : reach_(reach), gap_(gap) {
    for (size_t i = 0; i < polygons.size(); ++i) {
      for (Point p : polygons[i]) Add({p, static_cast<int64_t>(i)});
    }
    for (const TerminalPoint& t : terminals) {
      Add({t.position, -1});
      terminals_by_net_[t.net].push_back(t.position);
    }
    for (Point p : outline) Add({p, -2});
  }

  // The feet of the side a-b for owner o and net n, in the side's direction.
  std::vector<Point> Feet(Point a, Point b, int64_t owner, int32_t net) const {
    if (a == b || (a.x != b.x && a.y != b.y)) return {};
    const bool horizontal = a.y == b.y;
    auto along = [&](Point p) { return horizontal ? p.x : p.y; };
    auto cross = [&](Point p) { return horizontal ? p.y : p.x; };
    const int64_t d = std::min(along(a), along(b));
    const int64_t f = std::max(along(a), along(b));
    const int64_t e = cross(a);
    if (static_cast<__int128>(f) - d < 2 * static_cast<__int128>(gap_)) return {};

    std::vector<int64_t> taken;
    if (auto it = terminals_by_net_.find(net); it != terminals_by_net_.end()) {
      for (Point p : it->second) {
        if (along(p) >= d && along(p) <= f) taken.push_back(along(p));
      }
    }

    std::vector<std::pair<int64_t, int64_t>> candidates;  // (distance, h)
    auto consider = [&](const Corner& c) {
      if (c.owner == owner) return;
      const int64_t cr = cross(c.at);
      if (cr == e) return;
      const __int128 distance = cr > e ? static_cast<__int128>(cr) - e : static_cast<__int128>(e) - cr;
      if (distance > reach_) return;
      const int64_t h = along(c.at);
      if (static_cast<__int128>(h) < static_cast<__int128>(d) + gap_ ||
          static_cast<__int128>(h) > static_cast<__int128>(f) - gap_) {
        return;
      }
      candidates.emplace_back(static_cast<int64_t>(distance), h);
    };
    const __int128 along_low = FloorDiv(d, reach_), along_high = FloorDiv(f, reach_);
    const __int128 cross_low = FloorDiv(static_cast<__int128>(e) - reach_, reach_);
    const __int128 cross_high = FloorDiv(static_cast<__int128>(e) + reach_, reach_);
    const __int128 range = (along_high - along_low + 1) * (cross_high - cross_low + 1);
    auto in_range = [&](const Key& bucket) {
      const __int128 bx = bucket.first, by = bucket.second;
      const __int128 ba = horizontal ? bx : by, bc = horizontal ? by : bx;
      return ba >= along_low && ba <= along_high && bc >= cross_low && bc <= cross_high;
    };
    // A tiny reach makes the bucket range huge; then walking the occupied
    // buckets is cheaper and, as candidates are sorted, gives the same feet.
    if (range > static_cast<__int128>(buckets_.size())) {
      for (const auto& [bucket, corners] : buckets_) {
        if (!in_range(bucket)) continue;
        for (const Corner& c : corners) consider(c);
      }
    } else {
      for (__int128 ba = along_low; ba <= along_high; ++ba) {
        for (__int128 bc = cross_low; bc <= cross_high; ++bc) {
          const Key bucket = horizontal ? Key{static_cast<int64_t>(ba), static_cast<int64_t>(bc)}
                                        : Key{static_cast<int64_t>(bc), static_cast<int64_t>(ba)};
          auto it = buckets_.find(bucket);
          if (it == buckets_.end()) continue;
          for (const Corner& c : it->second) consider(c);
        }
      }
    }
    std::sort(candidates.begin(), candidates.end());

    std::vector<int64_t> accepted;
    auto clear_of = [&](int64_t h, const std::vector<int64_t>& others) {
      for (int64_t c : others) {
        const __int128 diff = static_cast<__int128>(h) - c;
        if ((diff < 0 ? -diff : diff) < gap_) return false;
      }
      return true;
    };
    for (const auto& [distance, h] : candidates) {
      if (clear_of(h, accepted) && clear_of(h, taken)) accepted.push_back(h);
    }
    std::sort(accepted.begin(), accepted.end());
    if (along(b) < along(a)) std::reverse(accepted.begin(), accepted.end());
    std::vector<Point> feet;
    feet.reserve(accepted.size());
    for (int64_t h : accepted) feet.push_back(horizontal ? Point{h, e} : Point{e, h});
    return feet;
  }

 private:
  void Add(const Corner& c) {
    buckets_[{static_cast<int64_t>(FloorDiv(c.at.x, reach_)), static_cast<int64_t>(FloorDiv(c.at.y, reach_))}]
        .push_back(c);
  }

  int64_t reach_;
  int64_t gap_;
  std::map<Key, std::vector<Corner>> buckets_;
  std::map<int32_t, std::vector<Point>> terminals_by_net_;
};

// Files items of one or three segments into the cells they may touch, with
// one column of slack on each side (the band's x range is taken in doubles).
template <typename SegmentsOf>
void FileItems(LayerSketch& sketch, LayerSketch::CellGrid& grid, uint64_t count, SegmentsOf segments_of) {
  const int64_t cells = sketch.rows * sketch.columns;
  grid.starts.assign(static_cast<size_t>(cells) + 1, 0);
  grid.items.clear();
  const double origin_x = static_cast<double>(sketch.grid_origin.x);
  const double size = static_cast<double>(sketch.cell_size);
  auto walk = [&](auto visit) {
    for (uint64_t item = 0; item < count; ++item) {
      const size_t n = segments_of(item, sketch.filing_scratch);
      int64_t low_y = sketch.filing_scratch[0].first.y, high_y = low_y;
      for (size_t s = 0; s < n; ++s) {
        for (Point p : {sketch.filing_scratch[s].first, sketch.filing_scratch[s].second}) {
          low_y = std::min(low_y, p.y);
          high_y = std::max(high_y, p.y);
        }
      }
      const int64_t first_row = (low_y - sketch.grid_origin.y) / sketch.cell_size;
      const int64_t last_row = (high_y - sketch.grid_origin.y) / sketch.cell_size;
      for (int64_t r = first_row; r <= last_row; ++r) {
        const double bottom = static_cast<double>(r * sketch.cell_size + sketch.grid_origin.y);
        const double top = bottom + size;
        bool any = false;
        double low_x = 0, high_x = 0;
        auto take = [&](double x) {
          if (!any) {
            low_x = high_x = x;
            any = true;
          }
          low_x = std::min(low_x, x);
          high_x = std::max(high_x, x);
        };
        for (size_t s = 0; s < n; ++s) {
          const auto [p, q] = sketch.filing_scratch[s];
          const double py = static_cast<double>(p.y), qy = static_cast<double>(q.y);
          if (std::max(py, qy) < bottom || std::min(py, qy) > top) continue;
          const double px = static_cast<double>(p.x), qx = static_cast<double>(q.x);
          if (p.y == q.y) {
            take(px);
            take(qx);
            continue;
          }
          for (double y : {bottom, top}) {
            const double t = std::clamp((y - py) / (qy - py), 0.0, 1.0);
            take(px + t * (qx - px));
          }
        }
        if (!any) continue;
        const int64_t first_col =
            std::max<int64_t>(static_cast<int64_t>(std::floor((low_x - origin_x) / size)) - 1, 0);
        const int64_t last_col =
            std::min<int64_t>(static_cast<int64_t>(std::floor((high_x - origin_x) / size)) + 1, sketch.columns - 1);
        for (int64_t k = first_col; k <= last_col; ++k) visit(item, r * sketch.columns + k);
      }
    }
  };
  walk([&](uint64_t, int64_t cell) { ++grid.starts[static_cast<size_t>(cell) + 1]; });
  for (size_t c = 1; c < grid.starts.size(); ++c) grid.starts[c] += grid.starts[c - 1];
  grid.items.resize(grid.starts.back());
  std::vector<uint32_t> next(grid.starts.begin(), grid.starts.end() - 1);
  walk([&](uint64_t item, int64_t cell) { grid.items[next[static_cast<size_t>(cell)]++] = static_cast<uint32_t>(item); });
}

}  // namespace

void AddWallFeet(std::vector<std::vector<Point>>& polygons, const std::vector<int32_t>& nets,
                 const std::vector<TerminalPoint>& terminals, const std::vector<Point>& outline, int64_t reach,
                 int64_t gap, std::vector<Point>& outline_feet) {
  if (reach < 1 || gap < 1) return;
  const FootFinder finder(polygons, terminals, outline, reach, gap);
  std::vector<std::vector<Point>> rebuilt(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    const auto& polygon = polygons[i];
    for (size_t k = 0; k < polygon.size(); ++k) {
      rebuilt[i].push_back(polygon[k]);
      const auto feet =
          finder.Feet(polygon[k], polygon[(k + 1) % polygon.size()], static_cast<int64_t>(i), nets[i]);
      rebuilt[i].insert(rebuilt[i].end(), feet.begin(), feet.end());
    }
  }
  polygons = std::move(rebuilt);
  for (size_t k = 0; k < outline.size(); ++k) {
    const auto feet = finder.Feet(outline[k], outline[(k + 1) % outline.size()], -2, kOutlineNet);
    outline_feet.insert(outline_feet.end(), feet.begin(), feet.end());
  }
}

void LayerSketch::BuildLocator() {
  TICKWARDEN_SCOPE("SketchLocator");
  const auto& points = partition.points;
  if (points.empty()) return;
  int64_t min_x = points[0].x, min_y = points[0].y, max_x = min_x, max_y = min_y;
  for (Point p : points) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  grid_origin = {min_x, min_y};
  const int64_t width = max_x - min_x, height = max_y - min_y;
  // Cells of 0.1 mm at least and at most 256 of them along the longer side.
  cell_size = std::max<int64_t>(100000, std::max(width, height) / 256 + 1);
  columns = width / cell_size + 1;
  rows = height / cell_size + 1;
  const auto& triangles = partition.triangles;
  FileItems(*this, triangle_cells, triangles.size(), [&](uint64_t t, auto& scratch) {
    const Point a = points[triangles[t].a], b = points[triangles[t].b], c = points[triangles[t].c];
    scratch = {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}};
    return size_t{3};
  });
  FileItems(*this, edge_cells, edges.size(), [&](uint64_t e, auto& scratch) {
    scratch[0] = {points[edges[e].first], points[edges[e].second]};
    return size_t{1};
  });
}

void LayerSketch::Build(const Board& board, const RoutingConfig& config, const RoutingGeometry& geometry,
                        RoutingLayer for_layer, const std::vector<RouteVia>& vias,
                        const std::vector<TerminalPoint>& terminals, int64_t wall_feet) {
  TICKWARDEN_SCOPE("SketchLayerBuild");
  layer = for_layer;
  name = std::string(config.stackup.Name(for_layer));

  std::vector<std::vector<Point>> polygons;
  std::vector<int32_t> nets;
  std::vector<int64_t> clearances;
  std::vector<int64_t> margins;
  std::vector<std::string> labels;
  for (const RoutingObstacle& obstacle : geometry.obstacles) {
    // An obstacle that forbids only vias does not block tracks.
    if (obstacle.layer != for_layer || obstacle.scope == ObstacleScope::Via) continue;
    auto outline = OutlineOf(obstacle);
    if (outline.size() <= 2) continue;
    polygons.push_back(std::move(outline));
    nets.push_back(obstacle.net == -1 ? kKeepout : obstacle.net);
    clearances.push_back(obstacle.own_clearance);
    margins.push_back(obstacle.mask_clearance);
    labels.emplace_back(obstacle.label.View());
  }
  for (const RouteVia& via : vias) {
    RoutingObstacle disc;
    disc.shape = ObstacleShape::Circle;
    disc.a = via.position;
    disc.radius = (via.diameter + 1) / 2;
    polygons.push_back(OutlineOf(disc));
    nets.push_back(via.net);
    clearances.push_back(0);
    margins.push_back(0);
    labels.emplace_back("via");
  }

  std::vector<Point> points;
  points.reserve(terminals.size());
  for (const TerminalPoint& t : terminals) points.push_back(t.position);
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, 10000);
  std::vector<Point> outline_feet;
  if (wall_feet > 0) {
    AddWallFeet(polygons, nets, terminals, outline.Valid() ? outline.polygon : std::vector<Point>{}, wall_feet,
                std::max<int64_t>(config.clearance, 1), outline_feet);
    points.insert(points.end(), outline_feet.begin(), outline_feet.end());
  }
  {
    TICKWARDEN_SCOPE("SketchPartition");
    partition = geometry::BuildObstaclePartition(board, polygons, points);
  }

  std::map<Key, int32_t> net_at;
  std::map<Key, int64_t> clearance_at;
  std::map<Key, int64_t> margin_at;
  std::map<Key, int64_t> slack_at;
  std::map<Key, std::string> label_at;
  auto note_net = [&](Point p, int32_t net) {
    auto [it, fresh] = net_at.emplace(KeyOf(p), net);
    if (!fresh && it->second != net) it->second = kUnknown;
  };
  if (outline.Valid()) {
    for (const std::vector<Point>* list : {&outline.polygon, static_cast<const std::vector<Point>*>(&outline_feet)}) {
      for (Point p : *list) {
        note_net(p, kOutlineNet);
        label_at.emplace(KeyOf(p), "outline");
      }
    }
  }
  for (size_t i = 0; i < polygons.size(); ++i) {
    for (Point p : polygons[i]) {
      note_net(p, nets[i]);
      int64_t& clearance = clearance_at[KeyOf(p)];
      clearance = std::max(clearance, clearances[i]);
      if (margins[i] > 0) {
        int64_t& margin = margin_at[KeyOf(p)];
        margin = std::max(margin, margins[i]);
      }
      label_at.emplace(KeyOf(p), labels[i]);
    }
  }
  for (const TerminalPoint& t : terminals) {
    // A neck end on existing copper or on an earlier neck end adds nothing.
    if (net_at.contains(KeyOf(t.position))) continue;
    net_at[KeyOf(t.position)] = t.net;
    slack_at[KeyOf(t.position)] = t.slack;
    label_at[KeyOf(t.position)] = t.slack < 0 ? "neck end, released" : "neck end";
  }
  for (const TerminalPoint& t : terminals) {
    if (t.pad_corners.empty() || !slack_at.contains(KeyOf(t.position))) continue;
    for (uint64_t v = 0; v < partition.points.size(); ++v) {
      if (partition.points[v] == t.position) pad_outlines.emplace(v, t.pad_corners);
    }
  }
  std::map<std::string, uint64_t, std::less<>> obstacle_by_label;
  for (uint64_t i = 0; i < geometry.obstacles.size(); ++i) {
    const RoutingObstacle& obstacle = geometry.obstacles[i];
    if (obstacle.layer != for_layer || obstacle.footprint.empty()) continue;
    obstacle_by_label.emplace(std::string(obstacle.label.View()), i);
  }
  for (Point p : partition.points) {
    const Key key = KeyOf(p);
    auto value = [&](const auto& map, auto fallback) {
      auto it = map.find(key);
      return it == map.end() ? fallback : it->second;
    };
    vertex_slack.push_back(value(slack_at, int64_t{0}));
    vertex_net.push_back(value(net_at, kUnknown));
    vertex_pad_clearance.push_back(std::max<int64_t>(0, value(clearance_at, int64_t{0})));
    vertex_mask_margin.push_back(value(margin_at, int64_t{0}));
    vertex_label.push_back(value(label_at, std::string()));
    auto found = obstacle_by_label.find(vertex_label.back());
    vertex_obstacle.push_back(found == obstacle_by_label.end() ? std::nullopt
                                                               : std::optional<uint64_t>(found->second));
  }

  // The partition keeps point indices below 2^32, so a pair packs into 64 bits.
  std::unordered_map<uint64_t, uint64_t> edge_of;
  edge_of.reserve(partition.triangles.size() * 3);
  for (uint64_t k = 0; k < partition.triangles.size(); ++k) {
    const auto& t = partition.triangles[k];
    std::array<uint64_t, 3> sides{};
    const std::array<std::pair<uint64_t, uint64_t>, 3> pairs{{{t.a, t.b}, {t.b, t.c}, {t.a, t.c}}};
    for (size_t s = 0; s < 3; ++s) {
      const uint64_t lo = std::min(pairs[s].first, pairs[s].second);
      const uint64_t hi = std::max(pairs[s].first, pairs[s].second);
      auto [it, fresh] = edge_of.emplace((lo << 32) | hi, edges.size());
      if (fresh) {
        edges.push_back({lo, hi});
        edge_triangles.push_back({-1, -1});
      }
      sides[s] = it->second;
    }
    triangle_edges.push_back(sides);
    for (uint64_t e : sides) {
      auto& slots = edge_triangles[e];
      (slots[0] == -1 ? slots[0] : slots[1]) = static_cast<int64_t>(k);
    }
  }
  std::set<std::pair<uint64_t, uint64_t>> walls;
  for (const auto& c : partition.constrained) walls.emplace(std::min(c.first, c.second), std::max(c.first, c.second));
  wall_bits.reserve(edges.size());
  for (const auto& e : edges) wall_bits.push_back(walls.contains({e.first, e.second}));
  occupants.assign(edges.size(), {});
  passing.assign(partition.triangles.size(), {});
  BuildLocator();
}

}  // namespace router::routing::sketch
