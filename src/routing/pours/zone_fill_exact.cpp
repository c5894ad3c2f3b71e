#include "routing/pours/zone_fill_exact.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>

#include "geometry/board_outline.h"
#include "geometry/predicates.h"
#include "routing/pours/pour_groups.h"
#include "routing/pours/zone_fill_exact_internal.h"

namespace router::routing::pour_exact {

namespace {

using geometry::FillRule;

constexpr FillRule kNonZero = FillRule::NonZero;

struct NetWork {
  std::string name;
  int32_t net = 0;
  uint64_t nodes = 0;
  std::vector<pours::PadKey> pads;
};

enum class Connection { Solid, Thermal, None };

// A zone-connection value of a pad or footprint as the board file means it:
// 0 not connected, 1 thermal, 2 solid, 3 thermal for through-hole pads only;
// anything else leaves the choice to the zone.
std::optional<Connection> OwnConnection(int32_t value, const Pad& pad) {
  switch (value) {
    case 0:
      return Connection::None;
    case 1:
      return Connection::Thermal;
    case 2:
      return Connection::Solid;
    case 3:
      return pad.type == "thru_hole" ? Connection::Thermal : Connection::Solid;
    default:
      return std::nullopt;
  }
}

Connection ZoneConnection(const Zone& zone, const Pad& pad) {
  switch (zone.pad_connection) {
    case 1:
      return Connection::Solid;
    case 2:
      return Connection::None;
    case 3:
      return pad.type == "thru_hole" ? Connection::Thermal : Connection::Solid;
    default:
      return Connection::Thermal;
  }
}

Box PointsBox(const std::vector<Point>& points) { return BoxOf(PolygonList{points}); }

void Append(PolygonList& to, PolygonList from) {
  for (Polygon& ring : from) to.push_back(std::move(ring));
}

}  // namespace

CancelPoll PollOf(const std::atomic<bool>* cancel) {
  if (cancel == nullptr) return {};
  return [cancel](CancelPoint) { return cancel->load(); };
}

PolygonList RingsOf(const geometry::Region& piece) {
  PolygonList rings;
  rings.reserve(piece.holes.size() + 1);
  rings.push_back(piece.outer);
  for (const Polygon& hole : piece.holes) rings.push_back(hole);
  return rings;
}

namespace {

struct Edge {
  Point a;
  Point b;
  Box box;
};

bool OnRing(Point p, const Polygon& ring) {
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[(i + 1) % ring.size()];
    if (geometry::Orientation(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
        p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y)) {
      return true;
    }
  }
  return false;
}

bool StrictlyInsidePiece(Point p, const geometry::Region& piece) {
  if (!geometry::PointInOrOnPolygon(p, piece.outer) || OnRing(p, piece.outer)) return false;
  for (const Polygon& hole : piece.holes) {
    if (geometry::PointInOrOnPolygon(p, hole)) return false;
  }
  return true;
}

enum class Overlap { no, yes, unknown };

// Overlap of positive area, decided exactly where it is plain: an edge of the
// item properly crossing an edge of the piece, or a vertex of the item
// strictly inside the piece, means yes; boundaries that do not even come near
// each other leave containment to decide. Anything else is left to the
// polygon intersection.
Overlap OverlapOf(const Item& item, const std::vector<Edge>& edges, const geometry::Region& piece) {
  std::vector<const Edge*> near;
  for (const Edge& edge : edges) {
    if (Meets(item.box, edge.box)) near.push_back(&edge);
  }
  bool touching = false;
  for (const Polygon& ring : item.shape) {
    for (size_t i = 0; i < ring.size(); ++i) {
      const Point& a = ring[i];
      const Point& b = ring[(i + 1) % ring.size()];
      const Box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      for (const Edge* edge : near) {
        if (!Meets(box, edge->box)) continue;
        touching = true;
        if (geometry::Orientation(a, b, edge->a) * geometry::Orientation(a, b, edge->b) < 0 &&
            geometry::Orientation(edge->a, edge->b, a) * geometry::Orientation(edge->a, edge->b, b) < 0) {
          return Overlap::yes;
        }
      }
    }
  }
  for (const Polygon& ring : item.shape) {
    if (ring.size() >= 3 && geometry::SignedArea(ring) > 0 && StrictlyInsidePiece(ring.front(), piece)) {
      return Overlap::yes;
    }
  }
  if (touching) return Overlap::unknown;
  // No boundary meets the other: either one holds the other or they are apart.
  for (const Polygon& ring : item.shape) {
    if (ring.size() >= 3 && geometry::SignedArea(ring) > 0 && geometry::PointInOrOnPolygon(piece.outer.front(), ring)) {
      return Overlap::unknown;
    }
  }
  return Overlap::no;
}

}  // namespace

std::vector<uint64_t> TouchingNodes(const std::vector<Item>& items, const geometry::Region& piece) {
  std::vector<uint64_t> nodes;
  const Box box = PointsBox(piece.outer);
  const PolygonList rings = RingsOf(piece);
  std::vector<Edge> edges;
  bool edges_made = false;
  for (const Item& item : items) {
    if (!Meets(item.box, box)) continue;
    if (!edges_made) {
      edges_made = true;
      for (const Polygon& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
          const Point& a = ring[i];
          const Point& b = ring[(i + 1) % ring.size()];
          edges.push_back(Edge{a, b, Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}});
        }
      }
    }
    const Overlap overlap = item.shape.empty() || piece.outer.empty() ? Overlap::unknown : OverlapOf(item, edges, piece);
    if (overlap == Overlap::yes ||
        (overlap == Overlap::unknown && !geometry::Intersection(item.shape, rings, kNonZero).empty())) {
      nodes.push_back(item.node);
    }
  }
  return nodes;
}

ExactFillResult BuildExact(const Board& board, const RoutingConfig& config, const std::vector<std::string>& poured_nets,
                           const ExactFillOptions& options, Retained* retained, const CancelPoll& poll) {
  ExactFillResult result;
  if (poured_nets.empty()) return result;
  auto cancelled = [&](CancelPoint point) { return poll && poll(point); };
  const int64_t t = std::max<int64_t>(options.tolerance, 1);
  const double tolerance = static_cast<double>(t);

  Board copy = board;
  for (Zone& zone : copy.zones) {
    zone.fills.clear();
    zone.fill_layers.clear();
  }
  copy.poured_nets.clear();
  copy.RebuildDerivedData();
  const geometry::BoardOutline outline = geometry::BuildBoardOutline(copy, 10000);
  const RoutingStackup& stackup = config.stackup;

  for (const std::string& name : poured_nets) {
    if (cancelled(CancelPoint::name)) return result;
    const Net* found = nullptr;
    for (const Net& net : copy.nets) {
      if (net.name == name) {
        found = &net;
        break;
      }
    }
    if (found == nullptr) continue;
    NetWork work{name, found->code, 0, {}};
    uint64_t retained_index = 0;
    if (retained != nullptr) {
      retained_index = retained->nets.size();
      retained->nets.push_back(RetainedNet{name, work.net, 0, {}});
    }
    std::map<uint64_t, uint64_t> node_of;
    auto node = [&](uint64_t component) {
      const auto [it, added] = node_of.emplace(component, work.nodes);
      if (added) ++work.nodes;
      return it->second;
    };
    for (uint64_t f = 0; f < copy.footprints.size(); ++f) {
      const Footprint& footprint = copy.footprints[f];
      for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
        const Pad& pad = footprint.pads[p];
        if (pad.net != work.net || pad.type == "np_thru_hole") continue;
        const auto joined = copy.joins.find({f, p});
        const uint64_t pad_node = joined != copy.joins.end() ? node(joined->second) : work.nodes++;
        work.pads.push_back(pours::PadKey{f, p, pad_node, pours::PadLabel(footprint, pad)});
      }
    }
    for (uint64_t v = 0; v < copy.vias.size() && v < copy.via_components.size(); ++v) {
      if (copy.vias[v].net == work.net) node(copy.via_components[v]);
    }
    for (uint64_t i = 0; i < copy.tracks.size() && i < copy.track_components.size(); ++i) {
      if (copy.tracks[i].net == work.net) node(copy.track_components[i]);
    }
    for (uint64_t i = 0; i < copy.arcs.size() && i < copy.arc_components.size(); ++i) {
      if (copy.arcs[i].net == work.net) node(copy.arc_components[i]);
    }
    pours::NodeSet set(work.nodes);

    for (uint64_t z = 0; z < copy.zones.size(); ++z) {
      if (cancelled(CancelPoint::zone)) return result;
      const Zone& zone = copy.zones[z];
      if ((zone.net != work.net && zone.net_name != name) || zone.outline.size() < 3 || zone.layers.empty()) continue;
      for (const std::string& layer_name : zone.layers) {
        if (cancelled(CancelPoint::layer)) return result;
        const auto layer = stackup.Find(layer_name);
        if (!layer) continue;

        // Area: the zone outline kept inside the board edge, away from cut-outs.
        PolygonList area{zone.outline};
        if (outline.Valid()) {
          const int64_t e = std::max(config.edge_clearance, zone.clearance);
          PolygonList edge{outline.polygon};
          if (e > 0) {
            edge = geometry::Offset(edge, Sum({-e, -t, -2}), geometry::OffsetOptions{geometry::OffsetJoin::Round, 2.0, 1000.0});
          }
          area = geometry::Intersection(area, edge, kNonZero);
          PolygonList cutouts;
          for (const Polygon& cutout : outline.cutouts) Append(cutouts, Grown(cutout, std::max<int64_t>(e, 0), t));
          if (!outline.cutouts.empty()) area = geometry::Difference(area, geometry::Union(cutouts, kNonZero), kNonZero);
        }

        const Box area_box = BoxOf(area);
        const int64_t margin = Sum({std::max(zone.clearance, config.clearance), 2 * t, std::max(zone.clearance, config.clearance), 2 * t});
        // A candidate's box is taken around its whole obstacle, so that the
        // test never leaves out copper that could reach the area.
        auto near = [&](const Box& box, int64_t reach) { return Meets(GrownBox(GrownBox(box, reach), margin), area_box); };
        auto clearance_to = [&](int32_t other) {
          return std::max(std::max<int64_t>(zone.clearance, 0), config.ClearanceBetween(work.net, other));
        };

        PolygonList obstacles;
        for (const Track& track : copy.tracks) {
          if (cancelled(CancelPoint::copper)) return result;
          if (track.net == work.net || track.layer != layer_name) continue;
          const int64_t reach = Sum({track.width / 2, clearance_to(track.net), t, 2});
          if (!near(PointsBox({track.start, track.end}), reach)) continue;
          Append(obstacles, geometry::BufferPath({track.start, track.end}, reach, tolerance));
        }
        for (const TrackArc& arc : copy.arcs) {
          if (cancelled(CancelPoint::copper)) return result;
          if (arc.net == work.net || arc.layer != layer_name) continue;
          const int64_t reach = Sum({arc.width / 2, clearance_to(arc.net), t, t, 2});
          const Polygon path = SampleArc(arc, t);
          if (!near(PointsBox(path), reach)) continue;
          Append(obstacles, geometry::BufferPath(path, reach, tolerance));
        }
        for (const Via& via : copy.vias) {
          if (cancelled(CancelPoint::copper)) return result;
          if (via.net == work.net) continue;
          const int64_t radius = Sum({via.diameter / 2, clearance_to(via.net)});
          if (!near(PointsBox({via.at}), Sum({radius, t, 2}))) continue;
          Polygon circle = geometry::CirclePolygon(via.at, static_cast<double>(radius), t);
          if (!circle.empty()) obstacles.push_back(std::move(circle));
        }
        auto foreign_pad = [&](const Footprint& footprint, const Pad& pad, int32_t net) {
          const Polygon copper = PadCopper(copy, footprint, pad, t);
          const int64_t grow = std::max({config.ClearanceBetween(work.net, net), pad.clearance, zone.clearance});
          if (!near(PointsBox(copper), Sum({std::max<int64_t>(grow, 0), t, 2}))) return;
          Append(obstacles, Grown(copper, grow, t));
        };
        for (const Footprint& footprint : copy.footprints) {
          if (cancelled(CancelPoint::copper)) return result;
          for (const Pad& pad : footprint.pads) {
            if (pad.type == "np_thru_hole") {
              if (pad.drill > 0) {
                const Point at = copy.PadBoardPosition(footprint, pad);
                const int64_t radius = Sum({pad.drill >> 1, config.hole_clearance});
                if (!near(PointsBox({at}), Sum({std::max<int64_t>(radius, 0), t, 2}))) continue;
                Polygon circle = geometry::CirclePolygon(at, static_cast<double>(radius), t);
                if (!circle.empty()) obstacles.push_back(std::move(circle));
              } else {
                foreign_pad(footprint, pad, 0);
              }
            } else if (pad.net != work.net && PadOnLayer(stackup, pad, footprint, *layer)) {
              foreign_pad(footprint, pad, pad.net);
            }
          }
        }
        auto graphic_obstacle = [&](const Graphic& graphic, const std::vector<Point>& points) {
          if (graphic.layer != layer_name || (graphic.net > 0 && graphic.net == work.net)) return;
          const int64_t k = Sum({graphic.width / 2, std::max<int64_t>(0, clearance_to(graphic.net))});
          PolygonList shape;
          auto polygon_shape = [&](const std::vector<Point>& ring) {
            if (ring.size() < 3) return;
            if (graphic.filled) {
              shape = Grown(ring, k, t);
            } else {
              Polygon closed = ring;
              closed.push_back(ring.front());
              shape = geometry::BufferPath(closed, Sum({k, t, 2}), tolerance);
            }
          };
          switch (graphic.kind) {
            case GraphicKind::Line:
              if (points.size() >= 2) shape = geometry::BufferPath({points[0], points[1]}, Sum({k, t, 2}), tolerance);
              break;
            case GraphicKind::Arc:
              if (points.size() >= 3) {
                TrackArc arc;
                arc.start = points[0];
                arc.mid = points[1];
                arc.end = points[2];
                shape = geometry::BufferPath(SampleArc(arc, t), Sum({k, t, t, 2}), tolerance);
              }
              break;
            case GraphicKind::Rect:
              if (points.size() == 2) {
                polygon_shape({{points[0].x, points[0].y}, {points[1].x, points[0].y}, {points[1].x, points[1].y},
                               {points[0].x, points[1].y}});
              } else {
                polygon_shape(points);
              }
              break;
            case GraphicKind::Polygon:
              polygon_shape(points);
              break;
            case GraphicKind::Circle:
              if (points.size() >= 2) {
                const double radius = std::hypot(static_cast<double>(points[1].x) - static_cast<double>(points[0].x),
                                                 static_cast<double>(points[1].y) - static_cast<double>(points[0].y));
                Polygon outer = geometry::CirclePolygon(points[0], static_cast<double>(k) + radius, t);
                if (outer.empty()) break;
                if (graphic.filled) {
                  shape = {outer};
                } else {
                  const Polygon inner = geometry::CirclePolygon(
                      points[0], std::max(0.0, radius - static_cast<double>(Sum({k, t, 2}))), t);
                  shape = inner.empty() ? PolygonList{outer}
                                        : geometry::Difference(PolygonList{outer}, PolygonList{inner}, kNonZero);
                }
              }
              break;
          }
          if (shape.empty() || !Meets(GrownBox(BoxOf(shape), margin), area_box)) return;
          Append(obstacles, std::move(shape));
        };
        for (const Graphic& graphic : copy.graphics) graphic_obstacle(graphic, graphic.points);
        for (const Footprint& footprint : copy.footprints) {
          for (const Graphic& graphic : footprint.graphics) {
            if (graphic.layer != layer_name) continue;
            std::vector<Point> placed;
            placed.reserve(graphic.points.size());
            for (const Point& p : graphic.points) placed.push_back(copy.FootprintBoardPosition(footprint, p));
            graphic_obstacle(graphic, placed);
          }
        }

        // The net's own pads: reliefs, spokes and unconnected pads.
        PolygonList reliefs;
        PolygonList isolation;
        PolygonList spokes;
        for (const pours::PadKey& ref : work.pads) {
          const Footprint& footprint = copy.footprints[ref.footprint];
          const Pad& pad = footprint.pads[ref.pad];
          if (!PadOnLayer(stackup, pad, footprint, *layer)) continue;
          const Polygon copper = PadCopper(copy, footprint, pad, t);
          if (!Meets(GrownBox(PointsBox(copper), margin), area_box)) continue;
          std::optional<Connection> connection;
          if (pad.zone_connect) {
            connection = OwnConnection(*pad.zone_connect, pad);
          } else if (footprint.zone_connect) {
            connection = OwnConnection(*footprint.zone_connect, pad);
          }
          if (!connection) connection = ZoneConnection(zone, pad);
          const int64_t gap = pad.thermal_gap ? *pad.thermal_gap
                              : footprint.thermal_gap ? *footprint.thermal_gap
                                                      : zone.thermal_gap;
          const int64_t bridge = pad.thermal_bridge_width ? *pad.thermal_bridge_width
                                 : footprint.thermal_bridge_width ? *footprint.thermal_bridge_width
                                                                  : zone.thermal_bridge_width;
          if (*connection == Connection::None) {
            PolygonList cut = Grown(copper, std::max<int64_t>(zone.clearance, 1), t);
            Append(reliefs, cut);
            Append(isolation, std::move(cut));
          } else if (*connection == Connection::Thermal && gap > 0) {
            Append(reliefs, Grown(copper, gap, t));
            const int64_t h = bridge <= 1 ? 1 : bridge >> 1;
            const int64_t length = Sum({gap, std::max(pad.size.x, pad.size.y) / 2, t, t});
            std::vector<Polygon> four{{{0, -h}, {length, -h}, {length, h}, {0, h}},
                                      {{0, -h}, {-length, -h}, {-length, h}, {0, h}},
                                      {{-h, 0}, {-h, length}, {h, length}, {h, 0}},
                                      {{-h, 0}, {-h, -length}, {h, -length}, {h, 0}}};
            const bool turn = options.spoke_angle_degrees != 0 &&
                              (pad.shape == "circle" || !options.spoke_angle_circles_only);
            const double a = static_cast<double>(options.spoke_angle_degrees) * std::numbers::pi / 180.0;
            for (Polygon& spoke : four) {
              if (turn) {
                for (Point& p : spoke) {
                  const double x = static_cast<double>(p.x);
                  const double y = static_cast<double>(p.y);
                  p = Point{std::llround(std::cos(a) * x - std::sin(a) * y), std::llround(std::sin(a) * x + std::cos(a) * y)};
                }
              }
              Polygon placed = Placed(copy, footprint, pad, spoke);
              if (geometry::SignedArea(placed) < 0) std::reverse(placed.begin(), placed.end());
              spokes.push_back(std::move(placed));
            }
          }
        }

        PolygonList fill;
        PolygonList cuts = obstacles;
        Append(cuts, reliefs);
        fill = cuts.empty() ? area : geometry::Difference(area, geometry::Union(cuts, kNonZero), kNonZero);
        if (!spokes.empty()) {
          PolygonList s = geometry::Intersection(spokes, area, kNonZero);
          if (!isolation.empty()) s = geometry::Difference(s, isolation, kNonZero);
          if (!obstacles.empty()) s = geometry::Difference(s, geometry::Union(obstacles, kNonZero), kNonZero);
          fill = geometry::Union(fill, s, kNonZero);
        }
        PolygonList unopened;
        if (retained != nullptr) unopened = fill;
        fill = Narrowest(fill, zone.min_thickness, options.join, t);

        std::vector<Item> items;
        for (const pours::PadKey& ref : work.pads) {
          const Footprint& footprint = copy.footprints[ref.footprint];
          const Pad& pad = footprint.pads[ref.pad];
          if (!PadOnLayer(stackup, pad, footprint, *layer)) continue;
          items.push_back(Item{ref.node, Grown(PadCopper(copy, footprint, pad, t), 2 * t, t), {}});
        }
        for (uint64_t v = 0; v < copy.vias.size() && v < copy.via_components.size(); ++v) {
          const Via& via = copy.vias[v];
          if (via.net != work.net) continue;
          Polygon circle = geometry::CirclePolygon(via.at, static_cast<double>(Sum({t, via.diameter / 2})), t);
          items.push_back(Item{node(copy.via_components[v]), PolygonList{std::move(circle)}, {}});
        }
        for (uint64_t i = 0; i < copy.tracks.size() && i < copy.track_components.size(); ++i) {
          const Track& track = copy.tracks[i];
          if (track.net != work.net || track.layer != layer_name) continue;
          items.push_back(Item{node(copy.track_components[i]),
                               geometry::BufferPath({track.start, track.end}, Sum({t, track.width / 2}), tolerance), {}});
        }
        for (uint64_t i = 0; i < copy.arcs.size() && i < copy.arc_components.size(); ++i) {
          const TrackArc& arc = copy.arcs[i];
          if (arc.net != work.net || arc.layer != layer_name) continue;
          items.push_back(Item{node(copy.arc_components[i]),
                               geometry::BufferPath(SampleArc(arc, t), Sum({t, arc.width / 2}), tolerance), {}});
        }
        for (Item& item : items) item.box = BoxOf(item.shape);

        ExactZoneLayerFill layer_fill{name, z, layer_name, {}, {}, 0, 0};
        std::vector<geometry::Region> all_pieces = geometry::Regions(fill, kNonZero);
        std::vector<std::vector<uint64_t>> piece_nodes;
        for (const geometry::Region& piece : all_pieces) {
          if (cancelled(CancelPoint::piece)) return result;
          std::vector<uint64_t> touching = TouchingNodes(items, piece);
          if (retained != nullptr) piece_nodes.push_back(touching);
          if (touching.empty()) {
            ++layer_fill.unjoined;
            continue;
          }
          const uint64_t entry = set.Add();
          for (const uint64_t n : touching) set.Join(entry, n);
          for (Polygon& ring : RingsOf(piece)) layer_fill.polygons.push_back(std::move(ring));
          layer_fill.pieces.push_back(piece);
        }
        layer_fill.area = geometry::CoveredArea(layer_fill.polygons);
        result.fills.push_back(std::move(layer_fill));
        if (retained != nullptr) {
          retained->planes.push_back(RetainedPlane{retained_index, work.net, layer_name, zone.clearance,
                                                   zone.min_thickness, std::move(unopened), std::move(fill),
                                                   std::move(all_pieces), std::move(piece_nodes), std::move(items)});
        }
      }
    }

    if (retained != nullptr) {
      RetainedNet& kept = retained->nets[retained_index];
      kept.nodes = work.nodes;
      for (const pours::PadKey& pad : work.pads) kept.pad_nodes.push_back(pad.node);
    }
    PouredNetGroups groups = pours::GroupPads(name, work.pads, set);
    if (groups.groups >= 1) result.estimate.missing += groups.groups - 1;
    result.estimate.nets.push_back(std::move(groups));
  }
  return result;
}

}  // namespace router::routing::pour_exact

namespace router::routing {

ExactFillResult FillPoursExact(const Board& board, const RoutingConfig& config,
                               const std::vector<std::string>& poured_nets, const ExactFillOptions& options,
                               const std::atomic<bool>* cancel) {
  return pour_exact::BuildExact(board, config, poured_nets, options, nullptr, pour_exact::PollOf(cancel));
}

}  // namespace router::routing
