#include "routing/pours/zone_fill_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <chrono>
#include <numbers>

#include "geometry/arc.h"
#include "geometry/board_outline.h"
#include "routing/pours/pour_groups.h"

namespace router::routing::pour_raster {

namespace {

double Reduced(double angle) {
  const double turn = 2 * std::numbers::pi;
  double r = std::fmod(angle, turn);
  if (r < 0) r += turn;
  return r;
}

}  // namespace

// The rounded cell centre (round half away from zero), formed exactly:
// 2 * centre = 2 * (origin + index * cell) + cell.
int64_t RoundedCentre(int64_t origin, uint64_t index, int64_t cell) {
  const __int128 twice = 2 * (static_cast<__int128>(origin) + static_cast<__int128>(index) * cell) + cell;
  __int128 rounded = twice / 2;
  if (twice % 2 != 0) rounded = twice > 0 ? (twice + 1) / 2 : (twice - 1) / 2;
  if (rounded > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (rounded < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

namespace {

// Marks the cells of one row whose rounded centre lies in or on the polygon.
// Between two edge crossings the winding number is constant, so one exact
// test stands for every cell of a gap; cells near a crossing, and rows that
// pass through a vertex, are tested one by one.
void KeepInside(const std::vector<Point>& polygon, int64_t y, const std::vector<int64_t>& xs,
                std::vector<bool>& keep, uint64_t base) {
  const size_t n = polygon.size();
  bool vertex_row = false;
  for (const Point& p : polygon) vertex_row = vertex_row || p.y == y;
  if (vertex_row) {
    for (size_t c = 0; c < xs.size(); ++c) {
      if (keep[base + c] && !geometry::PointInOrOnPolygon(Point{xs[c], y}, polygon)) keep[base + c] = false;
    }
    return;
  }
  std::vector<long double> crossings;
  long double margin = 4;
  for (size_t i = 0; i < n; ++i) {
    const Point& p = polygon[i];
    const Point& q = polygon[(i + 1) % n];
    if ((p.y < y) == (q.y < y)) continue;
    const long double t = (static_cast<long double>(y) - p.y) / (static_cast<long double>(q.y) - p.y);
    const long double x = p.x + t * (static_cast<long double>(q.x) - p.x);
    crossings.push_back(x);
    const long double scale = std::fabs(static_cast<long double>(p.x)) + std::fabs(static_cast<long double>(q.x)) +
                              std::fabs(static_cast<long double>(p.y)) + std::fabs(static_cast<long double>(q.y));
    margin = std::max(margin, 4 + scale * 1e-12L);
  }
  std::sort(crossings.begin(), crossings.end());
  size_t k = 0;
  size_t cached_gap = std::numeric_limits<size_t>::max();
  bool cached_state = false;
  for (size_t c = 0; c < xs.size(); ++c) {
    if (!keep[base + c]) continue;
    const long double x = xs[c];
    while (k < crossings.size() && crossings[k] < x) ++k;
    const bool near = (k > 0 && x - crossings[k - 1] <= margin) || (k < crossings.size() && crossings[k] - x <= margin);
    bool inside = false;
    if (near) {
      inside = geometry::PointInOrOnPolygon(Point{xs[c], y}, polygon);
    } else {
      if (cached_gap != k) {
        cached_gap = k;
        cached_state = geometry::PointInOrOnPolygon(Point{xs[c], y}, polygon);
      }
      inside = cached_state;
    }
    if (!inside) keep[base + c] = false;
  }
}

// Clears the filled cells within d of the shape.
void ClearNear(Plane& plane, const Shape& shape, double d) {
  const auto window = WindowOf(plane, shape.bounds, d);
  if (!window) return;
  for (uint64_t r = window->r0; r <= window->r1; ++r) {
    const double y = CellCentreY(plane, r);
    for (uint64_t c = window->c0; c <= window->c1; ++c) {
      const uint64_t index = r * plane.columns + c;
      if (!plane.filled[index]) continue;
      if (ShapeDistance(CellCentreX(plane, c), y, shape) <= d) plane.filled[index] = false;
    }
  }
}

void Label(Plane& plane) {
  plane.labels.assign(plane.rows * plane.columns, 0);
  uint32_t next = 0;
  std::vector<uint64_t> stack;
  for (uint64_t index = 0; index < plane.labels.size(); ++index) {
    if (!plane.filled[index] || plane.labels[index] != 0) continue;
    ++next;
    plane.labels[index] = next;
    stack.push_back(index);
    while (!stack.empty()) {
      const uint64_t at = stack.back();
      stack.pop_back();
      const uint64_t r = at / plane.columns;
      const uint64_t c = at % plane.columns;
      auto visit = [&](uint64_t neighbour) {
        if (plane.filled[neighbour] && plane.labels[neighbour] == 0) {
          plane.labels[neighbour] = next;
          stack.push_back(neighbour);
        }
      };
      if (c > 0) visit(at - 1);
      if (c + 1 < plane.columns) visit(at + 1);
      if (r > 0) visit(at - plane.columns);
      if (r + 1 < plane.rows) visit(at + plane.columns);
    }
  }
  plane.count = next;
}

Shape PadShape(const Board& board, const Footprint& footprint, const Pad& pad) {
  return Shape::Quadrilateral(board.PadBoardCorners(footprint, pad));
}

}  // namespace

Shape Shape::Segment(Point from, Point to) {
  Shape shape;
  shape.kind = 1;
  shape.from = from;
  shape.to = to;
  shape.bounds.Include(from);
  shape.bounds.Include(to);
  return shape;
}

Shape Shape::Quadrilateral(const std::array<Point, 4>& corners) {
  Shape shape;
  shape.kind = 0;
  shape.corners = corners;
  for (const Point& p : corners) shape.bounds.Include(p);
  return shape;
}

Shape Shape::Curve(const TrackArc& arc) {
  Shape shape;
  shape.kind = 2;
  shape.bounds = geometry::ArcBounds(arc.start, arc.mid, arc.end);
  shape.start = arc.start;
  shape.mid = arc.mid;
  shape.end = arc.end;
  const auto circle = geometry::CircleThrough(arc.start, arc.mid, arc.end);
  if (!circle) return shape;
  shape.circular = true;
  const double denominator = static_cast<double>(circle->denominator);
  shape.centre_x = static_cast<double>(circle->origin.x) + static_cast<double>(circle->numerator_x) / denominator;
  shape.centre_y = static_cast<double>(circle->origin.y) + static_cast<double>(circle->numerator_y) / denominator;
  shape.radius = std::hypot(static_cast<double>(arc.start.x) - shape.centre_x,
                            static_cast<double>(arc.start.y) - shape.centre_y);
  shape.direction = geometry::ArcOrientationOf(arc.start, arc.mid, arc.end) ? 1.0 : -1.0;
  shape.start_angle = std::atan2(static_cast<double>(arc.start.y) - shape.centre_y,
                                 static_cast<double>(arc.start.x) - shape.centre_x);
  const double end_angle = std::atan2(static_cast<double>(arc.end.y) - shape.centre_y,
                                      static_cast<double>(arc.end.x) - shape.centre_x);
  shape.sweep = Reduced((end_angle - shape.start_angle) * shape.direction);
  return shape;
}

std::optional<CellWindow> WindowOf(const Plane& plane, const Bounds& box, double distance) {
  if (!box.valid || plane.rows == 0 || plane.columns == 0) return std::nullopt;
  const double cell = static_cast<double>(plane.cell);
  const double ox = static_cast<double>(plane.origin_x);
  const double oy = static_cast<double>(plane.origin_y);
  const double r0 = std::floor((static_cast<double>(box.min_y) - distance - oy) / cell);
  const double r1 = std::ceil((static_cast<double>(box.max_y) + distance - oy) / cell);
  const double c0 = std::floor((static_cast<double>(box.min_x) - distance - ox) / cell);
  const double c1 = std::ceil((static_cast<double>(box.max_x) + distance - ox) / cell);
  // Clamped in double first: a far-away shape or a huge distance must not
  // reach an integer conversion outside its range.
  const double last_row = static_cast<double>(plane.rows - 1);
  const double last_column = static_cast<double>(plane.columns - 1);
  if (!(r0 <= r1) || !(c0 <= c1)) return std::nullopt;
  if (r1 < 0 || c1 < 0 || r0 > last_row || c0 > last_column) return std::nullopt;
  CellWindow window;
  window.r0 = r0 <= 0 ? 0 : static_cast<uint64_t>(r0);
  window.r1 = r1 >= last_row ? plane.rows - 1 : static_cast<uint64_t>(r1);
  window.c0 = c0 <= 0 ? 0 : static_cast<uint64_t>(c0);
  window.c1 = c1 >= last_column ? plane.columns - 1 : static_cast<uint64_t>(c1);
  return window;
}

double CellCentreX(const Plane& plane, uint64_t column) {
  return (static_cast<double>(column) + 0.5) * static_cast<double>(plane.cell) + static_cast<double>(plane.origin_x);
}

double CellCentreY(const Plane& plane, uint64_t row) {
  return (static_cast<double>(row) + 0.5) * static_cast<double>(plane.cell) + static_cast<double>(plane.origin_y);
}

double SegmentDistance(double x, double y, Point a, Point b) {
  const double ax = static_cast<double>(a.x);
  const double ay = static_cast<double>(a.y);
  const double dx = static_cast<double>(b.x) - ax;
  const double dy = static_cast<double>(b.y) - ay;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  if (length2 > 0) t = std::clamp(((x - ax) * dx + (y - ay) * dy) / length2, 0.0, 1.0);
  return std::hypot(ax + t * dx - x, ay + t * dy - y);
}

double PolygonDistance(double x, double y, const Point& c0, const Point& c1, const Point& c2, const Point& c3) {
  const Point corners[4] = {c0, c1, c2, c3};
  bool positive = false;
  bool negative = false;
  for (int i = 0; i < 4; ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % 4];
    const double cross = (static_cast<double>(b.x) - static_cast<double>(a.x)) * (y - static_cast<double>(a.y)) -
                         (static_cast<double>(b.y) - static_cast<double>(a.y)) * (x - static_cast<double>(a.x));
    positive = positive || cross > 0;
    negative = negative || cross < 0;
  }
  if (!(positive && negative)) return 0;
  double best = SegmentDistance(x, y, corners[0], corners[1]);
  for (int i = 1; i < 4; ++i) best = std::min(best, SegmentDistance(x, y, corners[i], corners[(i + 1) % 4]));
  return best;
}

double ShapeDistance(double x, double y, const Shape& shape) {
  switch (shape.kind) {
    case 0:
      return PolygonDistance(x, y, shape.corners[0], shape.corners[1], shape.corners[2], shape.corners[3]);
    case 1:
      return SegmentDistance(x, y, shape.from, shape.to);
    default:
      break;
  }
  if (!shape.circular) {
    return std::min(SegmentDistance(x, y, shape.mid, shape.end), SegmentDistance(x, y, shape.start, shape.mid));
  }
  const double angle = Reduced((std::atan2(y - shape.centre_y, x - shape.centre_x) - shape.start_angle) *
                               shape.direction);
  if (angle <= shape.sweep) return std::fabs(std::hypot(x - shape.centre_x, y - shape.centre_y) - shape.radius);
  return std::min(std::hypot(x - static_cast<double>(shape.end.x), y - static_cast<double>(shape.end.y)),
                  std::hypot(x - static_cast<double>(shape.start.x), y - static_cast<double>(shape.start.y)));
}

std::vector<uint32_t> TouchList(const Plane& plane, const PlaneContact& contact, const std::vector<uint32_t>& labels,
                                const std::vector<uint64_t>* cleared) {
  std::vector<uint32_t> out;
  const auto window = WindowOf(plane, contact.shape.bounds, contact.reach);
  if (!window) return out;
  for (uint64_t r = window->r0; r <= window->r1; ++r) {
    const double y = CellCentreY(plane, r);
    for (uint64_t c = window->c0; c <= window->c1; ++c) {
      const uint64_t index = r * plane.columns + c;
      const uint32_t label = labels[index];
      if (label == 0 || (cleared != nullptr && std::binary_search(cleared->begin(), cleared->end(), index))) continue;
      if (ShapeDistance(CellCentreX(plane, c), y, contact.shape) <= contact.reach) out.push_back(label);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::unique_ptr<PourIslandGuard::State> Prepare(const Board& board, const RoutingConfig& config,
                                                const std::vector<std::string>& poured_nets,
                                                const ZoneFillParameters& parameters) {
  auto state = std::make_unique<PourIslandGuard::State>();
  state->config = config;
  if (poured_nets.empty() || parameters.cell_nm <= 0) return state;
  const int64_t cell = parameters.cell_nm;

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
    const Net* found = nullptr;
    for (const Net& net : copy.nets) {
      if (net.name == name) {
        found = &net;
        break;
      }
    }
    if (found == nullptr) continue;
    const uint64_t net_index = state->nets.size();
    state->nets.push_back(PouredNet{name, found->code, {}, 0});
    PouredNet& poured = state->nets.back();
    std::map<uint64_t, uint64_t> node_of;
    auto node = [&](uint64_t component) {
      // Copper in no component joins nothing: it gets a node of its own.
      if (component == Board::kNoComponent) return poured.nodes++;
      const auto [it, added] = node_of.emplace(component, poured.nodes);
      if (added) ++poured.nodes;
      return it->second;
    };

    for (uint64_t f = 0; f < copy.footprints.size(); ++f) {
      const Footprint& footprint = copy.footprints[f];
      for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
        const Pad& pad = footprint.pads[p];
        if (pad.net != poured.net || pad.type == "np_thru_hole") continue;
        const auto joined = copy.joins.find({f, p});
        const uint64_t pad_node = joined != copy.joins.end() ? node(joined->second) : poured.nodes++;
        poured.pads.push_back(PadRef{f, p, pad_node, pours::PadLabel(footprint, pad)});
      }
    }

    for (const Zone& zone : copy.zones) {
      if ((zone.net != poured.net && zone.net_name != name) || zone.outline.size() < 3) continue;
      for (const std::string& layer_name : zone.layers) {
        const auto layer = stackup.Find(layer_name);
        if (!layer) continue;
        int64_t min_x = zone.outline[0].x, max_x = min_x, min_y = zone.outline[0].y, max_y = min_y;
        for (const Point& p : zone.outline) {
          min_x = std::min(min_x, p.x);
          max_x = std::max(max_x, p.x);
          min_y = std::min(min_y, p.y);
          max_y = std::max(max_y, p.y);
        }
        // The extent of an outline from a file may be anything: count the
        // cells in 128 bits and skip a plane whose cells could not be
        // numbered by 32-bit labels, as a zone on an unknown layer is skipped.
        const unsigned __int128 columns = static_cast<unsigned __int128>(static_cast<__int128>(max_x) - min_x) / cell + 1;
        const unsigned __int128 rows = static_cast<unsigned __int128>(static_cast<__int128>(max_y) - min_y) / cell + 1;
        if (columns > kMaximumPlaneCells || rows > kMaximumPlaneCells || columns * rows > kMaximumPlaneCells) continue;

        Plane plane;
        plane.net_index = net_index;
        plane.net = poured.net;
        plane.layer = layer_name;
        plane.clearance = zone.clearance;
        plane.half_min_thickness = static_cast<double>(zone.min_thickness) / 2;
        plane.origin_x = min_x;
        plane.origin_y = min_y;
        plane.cell = cell;
        plane.columns = static_cast<uint64_t>(columns);
        plane.rows = static_cast<uint64_t>(rows);
        const uint64_t total = plane.columns * plane.rows;
        plane.filled.assign(total, true);
        std::vector<int64_t> xs(plane.columns);
        for (uint64_t c = 0; c < plane.columns; ++c) xs[c] = RoundedCentre(plane.origin_x, c, cell);
        for (uint64_t r = 0; r < plane.rows; ++r) {
          const int64_t y = RoundedCentre(plane.origin_y, r, cell);
          KeepInside(zone.outline, y, xs, plane.filled, r * plane.columns);
          if (outline.Valid()) KeepInside(outline.polygon, y, xs, plane.filled, r * plane.columns);
        }
        state->cells += total;

        auto clearance_to = [&](int32_t other) {
          return static_cast<double>(std::max(config.ClearanceBetween(plane.net, other), zone.clearance)) +
                 plane.half_min_thickness;
        };
        for (const Track& track : copy.tracks) {
          if (track.net == plane.net || track.layer != layer_name) continue;
          ClearNear(plane, Shape::Segment(track.start, track.end),
                    clearance_to(track.net) + static_cast<double>(track.width) / 2);
        }
        for (const TrackArc& arc : copy.arcs) {
          if (arc.net == plane.net || arc.layer != layer_name) continue;
          ClearNear(plane, Shape::Curve(arc), clearance_to(arc.net) + static_cast<double>(arc.width) / 2);
        }
        for (const Via& via : copy.vias) {
          if (via.net == plane.net) continue;
          ClearNear(plane, Shape::Segment(via.at, via.at), clearance_to(via.net) + static_cast<double>(via.diameter) / 2);
        }
        for (const Footprint& footprint : copy.footprints) {
          for (const Pad& pad : footprint.pads) {
            if (pad.type == "np_thru_hole") {
              ClearNear(plane, PadShape(copy, footprint, pad), clearance_to(0));
            } else if (pad.net != plane.net && PadOnLayer(stackup, pad, footprint, *layer)) {
              ClearNear(plane, PadShape(copy, footprint, pad), clearance_to(pad.net));
            }
          }
        }

        Label(plane);

        const double cell_reach = static_cast<double>(cell);
        // A pad connects solidly only when the zone says "yes"; otherwise the
        // fill stops a thermal gap short of it.
        const double pad_reach =
            (zone.pad_connection == 1 ? 0.0 : static_cast<double>(zone.thermal_gap)) + cell_reach;
        for (const PadRef& ref : poured.pads) {
          const Footprint& footprint = copy.footprints[ref.footprint];
          const Pad& pad = footprint.pads[ref.pad];
          if (!PadOnLayer(stackup, pad, footprint, *layer)) continue;
          plane.contacts.push_back(PlaneContact{ref.node, pad_reach, PadShape(copy, footprint, pad)});
        }
        for (uint64_t v = 0; v < copy.vias.size(); ++v) {
          const Via& via = copy.vias[v];
          if (via.net != poured.net) continue;
          plane.contacts.push_back(PlaneContact{node(copy.via_components[v]),
                                                static_cast<double>(via.diameter) / 2 + cell_reach,
                                                Shape::Segment(via.at, via.at)});
        }
        for (uint64_t t = 0; t < copy.tracks.size(); ++t) {
          const Track& track = copy.tracks[t];
          if (track.net != poured.net || track.layer != layer_name) continue;
          plane.contacts.push_back(PlaneContact{node(copy.track_components[t]),
                                                static_cast<double>(track.width) / 2 + cell_reach,
                                                Shape::Segment(track.start, track.end)});
        }
        for (uint64_t a = 0; a < copy.arcs.size(); ++a) {
          const TrackArc& arc = copy.arcs[a];
          if (arc.net != poured.net || arc.layer != layer_name) continue;
          plane.contacts.push_back(PlaneContact{node(copy.arc_components[a]),
                                                static_cast<double>(arc.width) / 2 + cell_reach, Shape::Curve(arc)});
        }
        for (const PlaneContact& contact : plane.contacts) {
          plane.touches.push_back(TouchList(plane, contact, plane.labels, nullptr));
        }
        state->planes.push_back(std::move(plane));
      }
    }
  }
  return state;
}

}  // namespace router::routing::pour_raster

namespace router::routing {

ZoneFillEstimate PourIslandGuard::State::Count(const std::vector<std::optional<pour_raster::PlaneView>>& views) const {
  ZoneFillEstimate estimate;
  estimate.cells = cells;
  for (uint64_t i = 0; i < nets.size(); ++i) {
    const pour_raster::PouredNet& net = nets[i];
    pours::NodeSet set(net.nodes);
    for (uint64_t k = 0; k < planes.size(); ++k) {
      const pour_raster::Plane& plane = planes[k];
      if (plane.net_index != i) continue;
      const bool viewed = k < views.size() && views[k].has_value();
      const uint32_t count = viewed ? views[k]->count : plane.count;
      const auto& touches = viewed ? views[k]->touches : plane.touches;
      const uint64_t base = set.parent.size();
      for (uint64_t l = 0; l <= count; ++l) set.Add();
      for (size_t c = 0; c < plane.contacts.size() && c < touches.size(); ++c) {
        for (const uint32_t label : touches[c]) set.Join(plane.contacts[c].node, base + label);
      }
    }
    std::vector<pours::PadKey> keys;
    keys.reserve(net.pads.size());
    for (const pour_raster::PadRef& pad : net.pads) keys.push_back({pad.footprint, pad.pad, pad.node, pad.label});
    PouredNetGroups groups = pours::GroupPads(net.name, keys, set);
    estimate.missing += std::max<uint64_t>(groups.groups, 1) - 1;
    estimate.nets.push_back(std::move(groups));
  }
  return estimate;
}

}  // namespace router::routing

namespace router::routing {

namespace {

using pour_raster::Blocker;
using pour_raster::Plane;
using pour_raster::PlaneView;
using pour_raster::Shape;

// Local window of a plane: the cells of rows r0..r1 and columns c0..c1.
struct Window {
  uint64_t r0 = 0;
  uint64_t r1 = 0;
  uint64_t c0 = 0;
  uint64_t c1 = 0;

  uint64_t Width() const { return c1 - c0 + 1; }
  bool Holds(uint64_t r, uint64_t c) const { return r >= r0 && r <= r1 && c >= c0 && c <= c1; }
  uint64_t Local(uint64_t r, uint64_t c) const { return (r - r0) * Width() + (c - c0); }
};

// The edge neighbours of a cell in the order left, right, row above, row below.
template <typename Visit>
void ForNeighbours(const Plane& plane, uint64_t index, Visit&& visit) {
  const uint64_t r = index / plane.columns;
  const uint64_t c = index % plane.columns;
  if (c > 0) visit(index - 1);
  if (c + 1 < plane.columns) visit(index + 1);
  if (r > 0) visit(index - plane.columns);
  if (r + 1 < plane.rows) visit(index + plane.columns);
}

}  // namespace

PourIslandVerdict PourIslandGuard::State::Apply(const RoutePreview& candidate, bool commit) {
  const auto started = std::chrono::steady_clock::now();
  ++measure.applied;
  PourIslandVerdict verdict{missing, missing};

  std::vector<Blocker> blockers;
  for (const RouteSegment& segment : candidate.segments) {
    blockers.push_back(Blocker{segment.net, std::string(LayerName(config.stackup, segment.layer)),
                               static_cast<double>(segment.width) / 2, Shape::Segment(segment.start, segment.end)});
  }
  for (const RouteArc& arc : candidate.arcs) {
    TrackArc track_arc;
    track_arc.start = arc.start;
    track_arc.mid = arc.mid;
    track_arc.end = arc.end;
    blockers.push_back(Blocker{arc.net, std::string(LayerName(config.stackup, arc.layer)),
                               static_cast<double>(arc.width) / 2, Shape::Curve(track_arc)});
  }
  for (const RouteVia& via : candidate.vias) {
    blockers.push_back(Blocker{via.net, std::string(), static_cast<double>(via.diameter) / 2,
                               Shape::Segment(via.position, via.position)});
  }

  std::vector<std::optional<PlaneView>> views(planes.size());
  bool changed = false;
  for (uint64_t k = 0; k < planes.size() && !blockers.empty(); ++k) {
    Plane& plane = planes[k];
    std::vector<uint64_t> cleared;
    for (const Blocker& blocker : blockers) {
      if (blocker.net == plane.net || (!blocker.layer.empty() && blocker.layer != plane.layer)) continue;
      const double d = static_cast<double>(std::max(config.ClearanceBetween(plane.net, blocker.net), plane.clearance)) +
                       plane.half_min_thickness + blocker.half_width;
      const auto window = pour_raster::WindowOf(plane, blocker.shape.bounds, d);
      if (!window) continue;
      for (uint64_t r = window->r0; r <= window->r1; ++r) {
        const double y = pour_raster::CellCentreY(plane, r);
        for (uint64_t c = window->c0; c <= window->c1; ++c) {
          const uint64_t index = r * plane.columns + c;
          if (!plane.filled[index]) continue;
          if (pour_raster::ShapeDistance(pour_raster::CellCentreX(plane, c), y, blocker.shape) <= d) {
            cleared.push_back(index);
          }
        }
      }
    }
    std::sort(cleared.begin(), cleared.end());
    cleared.erase(std::unique(cleared.begin(), cleared.end()), cleared.end());
    if (cleared.empty()) continue;
    Outcome outcome = Assess(plane, cleared);
    changed = true;
    if (commit) {
      for (const uint64_t index : cleared) {
        plane.filled[index] = false;
        plane.labels[index] = 0;
      }
      if (outcome.labels) plane.labels = std::move(*outcome.labels);
      plane.count = outcome.count;
      plane.touches = std::move(outcome.touches);
    } else {
      views[k] = PlaneView{outcome.count, std::move(outcome.touches)};
    }
  }

  if (changed) {
    verdict.missing_after = Count(commit ? std::vector<std::optional<PlaneView>>{} : views).missing;
    if (commit) missing = verdict.missing_after;
  } else {
    ++measure.unchanged;
  }
  measure.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return verdict;
}

PourIslandGuard::State::Outcome PourIslandGuard::State::Assess(const Plane& plane,
                                                               const std::vector<uint64_t>& cleared) {
  Outcome outcome;
  constexpr uint64_t kReach = 40;
  uint64_t min_r = plane.rows, max_r = 0, min_c = plane.columns, max_c = 0;
  for (const uint64_t index : cleared) {
    min_r = std::min(min_r, index / plane.columns);
    max_r = std::max(max_r, index / plane.columns);
    min_c = std::min(min_c, index % plane.columns);
    max_c = std::max(max_c, index % plane.columns);
  }
  Window window;
  window.r0 = min_r > kReach ? min_r - kReach : 0;
  window.r1 = std::min(plane.rows - 1, max_r + kReach);
  window.c0 = min_c > kReach ? min_c - kReach : 0;
  window.c1 = std::min(plane.columns - 1, max_c + kReach);

  // Every cell of `cleared` lies inside the window, so membership is kept
  // per window cell; outside it a cell is judged by its bit alone.
  std::vector<bool> in_cleared((window.r1 - window.r0 + 1) * window.Width(), false);
  for (const uint64_t index : cleared) {
    in_cleared[window.Local(index / plane.columns, index % plane.columns)] = true;
  }
  auto filled_after = [&](uint64_t index) {
    if (!plane.filled[index]) return false;
    const uint64_t r = index / plane.columns;
    const uint64_t c = index % plane.columns;
    return !(window.Holds(r, c) && in_cleared[window.Local(r, c)]);
  };

  // Fragments: pieces of the fill left around the cut, flooded inside the
  // window only. A stored label met in two fragments may have been split.
  std::vector<uint32_t> local(in_cleared.size(), 0);
  uint32_t next_local = 0;
  std::map<uint32_t, uint32_t> fragment_of;
  std::vector<uint32_t> suspects;
  std::vector<uint64_t> stack;
  for (const uint64_t index : cleared) {
    ForNeighbours(plane, index, [&](uint64_t neighbour) {
      if (!filled_after(neighbour)) return;
      const uint64_t nr = neighbour / plane.columns;
      const uint64_t nc = neighbour % plane.columns;
      uint32_t& mine = local[window.Local(nr, nc)];
      if (mine == 0) {
        mine = ++next_local;
        stack.push_back(neighbour);
        while (!stack.empty()) {
          const uint64_t at = stack.back();
          stack.pop_back();
          ForNeighbours(plane, at, [&](uint64_t next) {
            const uint64_t r = next / plane.columns;
            const uint64_t c = next % plane.columns;
            if (!window.Holds(r, c) || !filled_after(next)) return;
            uint32_t& label = local[window.Local(r, c)];
            if (label != 0) return;
            label = next_local;
            stack.push_back(next);
          });
        }
      }
      const uint32_t stored = plane.labels[neighbour];
      const auto [it, first] = fragment_of.emplace(stored, mine);
      if (!first && it->second != mine && std::find(suspects.begin(), suspects.end(), stored) == suspects.end()) {
        suspects.push_back(stored);
      }
    });
  }

  if (suspects.empty()) {
    ++measure.settled;
    outcome.count = plane.count;
    outcome.touches = plane.touches;
    const int64_t x0 = pour_raster::RoundedCentre(plane.origin_x, min_c, plane.cell);
    const int64_t y0 = pour_raster::RoundedCentre(plane.origin_y, min_r, plane.cell);
    const int64_t x1 = pour_raster::RoundedCentre(plane.origin_x, max_c, plane.cell);
    const int64_t y1 = pour_raster::RoundedCentre(plane.origin_y, max_r, plane.cell);
    for (size_t k = 0; k < plane.contacts.size(); ++k) {
      const pour_raster::PlaneContact& contact = plane.contacts[k];
      const double grow = contact.reach + 2.0 * static_cast<double>(plane.cell);
      const Bounds& b = contact.shape.bounds;
      if (!b.valid) continue;
      if (static_cast<double>(b.min_x) - grow > static_cast<double>(x1) ||
          static_cast<double>(b.max_x) + grow < static_cast<double>(x0) ||
          static_cast<double>(b.min_y) - grow > static_cast<double>(y1) ||
          static_cast<double>(b.max_y) + grow < static_cast<double>(y0)) {
        continue;
      }
      outcome.touches[k] = pour_raster::TouchList(plane, contact, plane.labels, &cleared);
    }
    return outcome;
  }

  ++measure.reflooded;
  std::sort(suspects.begin(), suspects.end());
  std::map<uint32_t, std::vector<uint64_t>> seeds;
  for (const uint64_t index : cleared) {
    ForNeighbours(plane, index, [&](uint64_t neighbour) {
      if (!filled_after(neighbour)) return;
      const uint32_t stored = plane.labels[neighbour];
      if (std::binary_search(suspects.begin(), suspects.end(), stored)) seeds[stored].push_back(neighbour);
    });
  }
  std::vector<uint32_t> labels = plane.labels;
  for (const uint64_t index : cleared) labels[index] = 0;
  uint32_t next = plane.count;
  for (const uint32_t suspect : suspects) {
    for (const uint64_t seed : seeds[suspect]) {
      if (labels[seed] != suspect) continue;
      const uint32_t fresh = ++next;
      labels[seed] = fresh;
      stack.push_back(seed);
      while (!stack.empty()) {
        const uint64_t at = stack.back();
        stack.pop_back();
        ForNeighbours(plane, at, [&](uint64_t neighbour) {
          if (labels[neighbour] != suspect) return;
          labels[neighbour] = fresh;
          stack.push_back(neighbour);
        });
      }
    }
  }
  outcome.count = next;
  for (const pour_raster::PlaneContact& contact : plane.contacts) {
    outcome.touches.push_back(pour_raster::TouchList(plane, contact, labels, nullptr));
  }
  outcome.labels = std::move(labels);
  return outcome;
}

}  // namespace router::routing
