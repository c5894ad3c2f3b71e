// Building a copper sketch: obstacles, the partition of the free space, the
// owners of its points, its edges, and the layer's copper as wires of cut
// crossings.

#include "routing/diagnosis/copper_sketch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <tuple>

#include "geometry/board_outline.h"
#include "geometry/int256.h"
#include "geometry/predicates.h"
#include "routing/diagnosis/copper_sketch_internal.h"

namespace router::routing {

namespace copper_sketch {

int CompareFractions(const Fraction& a, const Fraction& b) {
  return geometry::Int256::Compare(geometry::Int256::Product(a.numerator, b.denominator),
                                   geometry::Int256::Product(b.numerator, a.denominator));
}

bool ProperlyCross(Point a, Point b, Point p, Point q) {
  const int ap = geometry::Orientation(p, q, a);
  const int bp = geometry::Orientation(p, q, b);
  if (ap == 0 || bp == 0 || ap == bp) return false;
  const int pa = geometry::Orientation(a, b, p);
  const int qa = geometry::Orientation(a, b, q);
  return pa != 0 && qa != 0 && pa != qa;
}

namespace {

constexpr int64_t kMinimumCell = 100000;

uint64_t CellKey(int64_t column, int64_t row) {
  return (static_cast<uint64_t>(column) << 32) + static_cast<uint64_t>(row);
}

// (value - origin) / cell, truncating toward zero, raised to 0 when negative
// and capped at `last`.
int64_t CellOf(int64_t value, int64_t origin, int64_t cell, int64_t last) {
  const __int128 c = (static_cast<__int128>(value) - origin) / cell;
  if (c < 0) return 0;
  return c > last ? last + 1 : static_cast<int64_t>(c);
}

__int128 CrossOf(__int128 ux, __int128 uy, __int128 vx, __int128 vy) { return ux * vy - uy * vx; }

Fraction Normalised(__int128 numerator, __int128 denominator) {
  if (denominator < 0) return Fraction{-numerator, -denominator};
  return Fraction{numerator, denominator};
}

}  // namespace

EdgeIndex::EdgeIndex(const std::vector<Point>& points_in, const std::vector<geometry::PartitionEdge>& edges_in)
    : points(points_in), edges(edges_in) {
  if (points.empty()) return;
  int64_t min_x = points.front().x, max_x = min_x, min_y = points.front().y, max_y = min_y;
  for (const Point& p : points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  origin_x_ = min_x;
  origin_y_ = min_y;
  const __int128 extent = std::max(static_cast<__int128>(max_x) - min_x, static_cast<__int128>(max_y) - min_y);
  const __int128 cell = extent / 256 + 1;
  cell_ = static_cast<int64_t>(std::max<__int128>(cell, kMinimumCell));
  last_column_ = static_cast<int64_t>((static_cast<__int128>(max_x) - origin_x_) / cell_);
  last_row_ = static_cast<int64_t>((static_cast<__int128>(max_y) - origin_y_) / cell_);
  for (uint64_t e = 0; e < edges.size(); ++e) {
    const Point& p = points[edges[e].first];
    const Point& q = points[edges[e].second];
    const int64_t c0 = CellOf(std::min(p.x, q.x), origin_x_, cell_, last_column_);
    const int64_t c1 = CellOf(std::max(p.x, q.x), origin_x_, cell_, last_column_);
    const int64_t r0 = CellOf(std::min(p.y, q.y), origin_y_, cell_, last_row_);
    const int64_t r1 = CellOf(std::max(p.y, q.y), origin_y_, cell_, last_row_);
    for (int64_t c = c0; c <= c1; ++c) {
      for (int64_t r = r0; r <= r1; ++r) buckets_[CellKey(c, r)].push_back(e);
    }
  }
}

std::vector<uint64_t> EdgeIndex::Near(int64_t min_x, int64_t min_y, int64_t max_x, int64_t max_y) const {
  std::vector<uint64_t> out;
  if (buckets_.empty()) return out;
  // A range past the grid's last cell is cut back to it: no bucket lies
  // outside, so the answer is the same and a stray piece far from the board
  // costs nothing.
  const int64_t c0 = CellOf(min_x, origin_x_, cell_, last_column_);
  const int64_t c1 = std::min(CellOf(max_x, origin_x_, cell_, last_column_), last_column_);
  const int64_t r0 = CellOf(min_y, origin_y_, cell_, last_row_);
  const int64_t r1 = std::min(CellOf(max_y, origin_y_, cell_, last_row_), last_row_);
  for (int64_t c = c0; c <= c1; ++c) {
    for (int64_t r = r0; r <= r1; ++r) {
      const auto found = buckets_.find(CellKey(c, r));
      if (found != buckets_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::pair<Fraction, SketchCrossing>> PieceCrossings(const CopperSketch& sketch, const EdgeIndex& index,
                                                                Point a, Point b) {
  std::vector<std::pair<Fraction, SketchCrossing>> out;
  for (const uint64_t e : index.Near(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y))) {
    const Point p = sketch.partition.points[sketch.edges[e].first];
    const Point q = sketch.partition.points[sketch.edges[e].second];
    if (!ProperlyCross(a, b, p, q)) continue;
    const __int128 qpx = static_cast<__int128>(q.x) - p.x, qpy = static_cast<__int128>(q.y) - p.y;
    const __int128 bax = static_cast<__int128>(b.x) - a.x, bay = static_cast<__int128>(b.y) - a.y;
    const __int128 pax = static_cast<__int128>(p.x) - a.x, pay = static_cast<__int128>(p.y) - a.y;
    const Fraction t = Normalised(CrossOf(pax, pay, qpx, qpy), CrossOf(bax, bay, qpx, qpy));
    const Fraction s = Normalised(CrossOf(-pax, -pay, bax, bay), CrossOf(qpx, qpy, bax, bay));
    out.emplace_back(t, SketchCrossing{e, s.numerator, s.denominator});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    const int order = CompareFractions(x.first, y.first);
    return order != 0 ? order < 0 : x.second.edge < y.second.edge;
  });
  return out;
}

}  // namespace copper_sketch

namespace {

using copper_sketch::EdgeIndex;

struct Piece {
  Point start;
  Point end;
  int64_t width = 0;
  int32_t net = 0;
};

using EndKey = std::tuple<int64_t, int64_t, int32_t, int64_t>;

EndKey KeyOf(Point p, const Piece& piece) { return {p.x, p.y, piece.net, piece.width}; }

std::vector<Point> ViaOctagon(const Via& via) {
  // The circumradius of an octagon whose inscribed circle is the via's copper,
  // plus a nanometre against rounding.
  const double r = (static_cast<double>(via.diameter) / 2.0) / std::cos(std::numbers::pi / 8.0) + 1.0;
  std::vector<Point> polygon;
  for (int i = 0; i < 8; ++i) {
    const double angle = (i * 45.0 + 22.5) * std::numbers::pi / 180.0;
    polygon.push_back(Point{via.at.x + std::llround(r * std::cos(angle)), via.at.y + std::llround(r * std::sin(angle))});
  }
  return polygon;
}

bool ViaOnLayer(const Via& via, const RoutingStackup& stackup, RoutingLayer layer) {
  if (via.layers.empty()) return true;
  std::set<RoutingLayer> found;
  for (const std::string& name : via.layers) {
    try {
      if (const std::optional<RoutingLayer> l = stackup.Find(name)) found.insert(*l);
    } catch (const std::out_of_range&) {
      // A name past the representable layers is no layer of this stack-up.
    }
  }
  if (found.size() < 2) return true;
  return layer >= *found.begin() && layer <= *found.rbegin();
}

}  // namespace

CopperSketch BuildCopperSketch(const Board& board, const RoutingConfig& config, RoutingLayer layer) {
  CopperSketch sketch;
  sketch.layer = layer;
  sketch.layer_name = std::string(config.stackup.Name(layer));

  std::vector<std::vector<Point>> obstacles;
  std::vector<int32_t> owners;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (!PadOnLayer(config.stackup, pad, footprint, layer)) continue;
      const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
      obstacles.emplace_back(corners.begin(), corners.end());
      owners.push_back(pad.net);
    }
  }
  for (const Via& via : board.vias) {
    if (!ViaOnLayer(via, config.stackup, layer)) continue;
    obstacles.push_back(ViaOctagon(via));
    owners.push_back(via.net);
  }
  for (const Keepout& keepout : board.keepouts) {
    if (!keepout.no_tracks) continue;
    const bool named = std::any_of(keepout.layers.begin(), keepout.layers.end(),
                                   [&](const std::string& n) { return n == sketch.layer_name || n == "*.Cu"; });
    if (!named) continue;
    obstacles.push_back(keepout.polygon);
    owners.push_back(kSketchKeepout);
  }

  sketch.partition = geometry::BuildObstaclePartition(board, obstacles, {});
  if (!sketch.partition.Valid()) {
    sketch.issues.push_back("SKETCH_PARTITION_INVALID");
    return sketch;
  }

  std::map<std::pair<int64_t, int64_t>, int32_t> owner_of;
  auto own = [&](Point p, int32_t code) {
    const auto [it, added] = owner_of.try_emplace({p.x, p.y}, code);
    if (!added && it->second != code) it->second = kSketchUnknown;
  };
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, 10000);
  if (outline.Valid()) {
    for (const Point& p : outline.polygon) own(p, -1);
  }
  for (size_t i = 0; i < obstacles.size(); ++i) {
    for (const Point& p : obstacles[i]) own(p, owners[i]);
  }
  sketch.point_owner.reserve(sketch.partition.points.size());
  for (const Point& p : sketch.partition.points) {
    const auto found = owner_of.find({p.x, p.y});
    sketch.point_owner.push_back(found != owner_of.end() ? found->second : kSketchUnknown);
  }

  std::set<std::pair<uint64_t, uint64_t>> sides;
  for (const geometry::Triangle& t : sketch.partition.triangles) {
    std::array<uint64_t, 3> v{t.a, t.b, t.c};
    std::sort(v.begin(), v.end());
    sides.emplace(v[0], v[1]);
    sides.emplace(v[1], v[2]);
    sides.emplace(v[0], v[2]);
  }
  std::set<std::pair<uint64_t, uint64_t>> constrained;
  for (const geometry::PartitionEdge& e : sketch.partition.constrained) {
    constrained.emplace(std::min(e.first, e.second), std::max(e.first, e.second));
  }
  for (const auto& [p, q] : sides) {
    sketch.edges.push_back(geometry::PartitionEdge{p, q});
    sketch.walls.push_back(constrained.count({p, q}) != 0);
  }
  const EdgeIndex index(sketch.partition.points, sketch.edges);

  std::vector<Piece> pieces;
  for (const Track& track : board.tracks) {
    if (track.layer != sketch.layer_name || track.start == track.end) continue;
    pieces.push_back(Piece{track.start, track.end, track.width, track.net});
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.layer != sketch.layer_name) continue;
    ++sketch.arcs;
    if (arc.start != arc.mid) pieces.push_back(Piece{arc.start, arc.mid, arc.width, arc.net});
    if (arc.mid != arc.end) pieces.push_back(Piece{arc.mid, arc.end, arc.width, arc.net});
  }
  std::map<EndKey, std::vector<uint64_t>> ends;
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    ends[KeyOf(pieces[i].start, pieces[i])].push_back(i);
    ends[KeyOf(pieces[i].end, pieces[i])].push_back(i);
  }
  std::vector<bool> taken(pieces.size(), false);
  auto walk = [&](Point from, uint64_t piece) {
    SketchWire wire;
    wire.net_id = pieces[piece].net;
    wire.width = pieces[piece].width;
    wire.points = {from};
    taken[piece] = true;
    Point at = from;
    uint64_t current = piece;
    while (true) {
      const Point next = pieces[current].start == at ? pieces[current].end : pieces[current].start;
      wire.points.push_back(next);
      const std::vector<uint64_t>& here = ends[KeyOf(next, pieces[current])];
      if (here.size() != 2) break;
      const uint64_t other = here[0] == current ? here[1] : here[0];
      if (taken[other]) break;
      taken[other] = true;
      current = other;
      at = next;
    }
    sketch.wires.push_back(std::move(wire));
  };
  auto free_end = [&](Point p, const Piece& piece) { return ends[KeyOf(p, piece)].size() != 2; };
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (taken[i]) continue;
    if (free_end(pieces[i].start, pieces[i])) {
      walk(pieces[i].start, i);
    } else if (free_end(pieces[i].end, pieces[i])) {
      walk(pieces[i].end, i);
    }
  }
  for (uint64_t i = 0; i < pieces.size(); ++i) {
    if (!taken[i]) walk(pieces[i].start, i);
  }

  sketch.occupants.assign(sketch.edges.size(), {});
  for (uint64_t w = 0; w < sketch.wires.size(); ++w) {
    SketchWire& wire = sketch.wires[w];
    if (wire.points.size() < 2) continue;
    std::vector<SketchCrossing> stack;
    for (size_t k = 1; k < wire.points.size(); ++k) {
      for (const auto& [t, crossing] : copper_sketch::PieceCrossings(sketch, index, wire.points[k - 1], wire.points[k])) {
        // Crossing a cut and straight back leaves the wire where it was.
        if (!stack.empty() && stack.back().edge == crossing.edge) {
          stack.pop_back();
        } else {
          stack.push_back(crossing);
        }
      }
    }
    wire.crossings = std::move(stack);
    for (uint64_t j = 0; j < wire.crossings.size(); ++j) sketch.occupants[wire.crossings[j].edge].emplace_back(w, j);
  }
  return sketch;
}

std::string_view RelaxVerdictName(RelaxVerdict verdict) {
  switch (verdict) {
    case RelaxVerdict::relaxable:
      return "relaxable";
    case RelaxVerdict::crosses_wire:
      return "crosses-wire";
    case RelaxVerdict::crosses_obstacle:
      return "crosses-obstacle";
    case RelaxVerdict::cut_over_capacity:
      return "cut-over-capacity";
    default:
      return "no-sketch";
  }
}

}  // namespace router::routing
