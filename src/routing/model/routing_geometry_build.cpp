// Building the routing geometry: which board item blocks which layer, how
// large each obstacle is, what it is called in refusals, and which rules
// become clearance tables. Findings travel inside the geometry; the build
// never fails by value.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "geometry/arc_cover.h"
#include "geometry/board_outline.h"
#include "routing/fanout/package_shape.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

namespace {

// Curves of the board outline are flattened within 10 um.
constexpr int64_t kOutlineChordError = 10000;
// Unfilled copper circles are drawn as polygons within 10 um; each edge is
// widened by that error and 2 nm of rounding so the ring is fully covered.
constexpr int64_t kCircleError = 10000;
constexpr int64_t kCircleEdgeAllowance = 10002;
// Arcs drawn on copper or on the Margin layer are covered by at most this
// many chords.
constexpr uint64_t kArcChords = 4096;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t Clamp64(__int128 v) {
  if (v > kInt64Max) return kInt64Max;
  if (v < kInt64Min) return kInt64Min;
  return static_cast<int64_t>(v);
}

// (v + 1) / 2 truncating, without overflow at the int64 maximum.
int64_t HalfUp(int64_t v) { return Clamp64((static_cast<__int128>(v) + 1) / 2); }

int64_t RoundToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return kInt64Max;
  if (v <= -9223372036854775808.0) return kInt64Min;
  return std::llround(v);
}

Bounds GrownPoint(Point p, int64_t margin) {
  Bounds box;
  box.Include(p, margin);
  return box;
}

// The box's lower corner moved down and its upper corner moved up by margin.
Bounds GrownBox(Bounds box, int64_t margin) {
  if (!box.valid) return box;
  box.min_x = SaturatingSub(box.min_x, margin);
  box.min_y = SaturatingSub(box.min_y, margin);
  box.max_x = SaturatingAdd(box.max_x, margin);
  box.max_y = SaturatingAdd(box.max_y, margin);
  return box;
}

ObstacleScope ScopeOf(bool no_tracks, bool no_vias) {
  if (no_tracks && no_vias) return ObstacleScope::Any;
  return no_tracks ? ObstacleScope::Track : ObstacleScope::Via;
}

class Builder {
 public:
  Builder(const Board& board, RoutingGeometry& geometry, bool exact)
      : board_(board),
        g_(geometry),
        exact_(exact),
        layer_count_(RepresentableLayerCount(geometry.stackup)) {}

  uint64_t LayerCount() const { return layer_count_; }

  // The first layer of that name, or none; a name first found past the 64
  // layers an index can name is not found (the stack-up finding covers it).
  std::optional<RoutingLayer> Find(std::string_view name) const {
    const auto& names = g_.stackup.Names();
    for (uint64_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        if (i >= layer_count_) return std::nullopt;
        return MakeRoutingLayer(i);
      }
    }
    return std::nullopt;
  }

  // Repeated labels ("track", one pad's label on every layer) share one text.
  ObstacleLabel Label(std::string text) {
    auto it = labels_.find(text);
    if (it != labels_.end()) return it->second;
    ObstacleLabel label(text);
    labels_.emplace(std::move(text), label);
    return label;
  }

  RoutingObstacle& Add(RoutingLayer layer, int32_t net, const ObstacleLabel& label, ObstacleScope scope,
                       Bounds bounds) {
    RoutingObstacle& o = g_.obstacles.emplace_back();
    o.bounds = bounds;
    o.layer = layer;
    o.net = net;
    o.label = label;
    o.scope = scope;
    return o;
  }

  void SetCircle(RoutingObstacle& o, Point centre, int64_t radius) const {
    if (!exact_) return;
    o.shape = ObstacleShape::Circle;
    o.a = centre;
    o.radius = radius;
  }

  void SetPolygon(RoutingObstacle& o, const std::vector<Point>& polygon) const {
    if (!exact_) return;
    o.shape = ObstacleShape::Polygon;
    o.polygon = polygon;
  }

  // A segment of half width s: bounds p grown by s, then q grown by s.
  void AddSegment(RoutingLayer layer, int32_t net, const ObstacleLabel& label, Point p, Point q, int64_t s) {
    Bounds box = GrownPoint(p, s);
    box.Include(q, s);
    RoutingObstacle& o = Add(layer, net, label, ObstacleScope::Any, box);
    if (exact_) {
      o.shape = ObstacleShape::Segment;
      o.a = p;
      o.b = q;
      o.radius = s;
    }
  }

  void CutOuts(const geometry::BoardOutline& outline) {
    const ObstacleLabel label = Label("board cutout");
    for (const auto& loop : outline.cutouts) {
      const Bounds box = BoundsOfPolygon(loop);
      for (uint64_t i = 0; i < layer_count_; ++i) {
        RoutingObstacle& o = Add(MakeRoutingLayer(i), -1, label, ObstacleScope::Any, box);
        // A cut-out keeps its true shape even when other obstacles are boxes.
        o.shape = ObstacleShape::Polygon;
        o.polygon = loop;
      }
    }
  }

  void Pads() {
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) AddPad(footprint, pad);
    }
  }

  void PadHoles(int64_t drill_margin) {
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.drill <= 0) continue;
        const int32_t net = pad.type == "np_thru_hole" ? 0 : pad.net;
        const ObstacleLabel label = Label("hole of pad " + footprint.reference + ":" + pad.number);
        const Point at = board_.PadBoardPosition(footprint, pad);
        const int64_t r = std::max<int64_t>(SaturatingAdd(HalfUp(pad.drill), drill_margin), 0);
        for (uint64_t i = 0; i < layer_count_; ++i) {
          RoutingObstacle& o = Add(MakeRoutingLayer(i), net, label, ObstacleScope::Any, GrownPoint(at, r));
          SetCircle(o, at, r);
          o.hole = true;
        }
      }
    }
  }

  void ViaHoles(int64_t drill_margin) {
    const ObstacleLabel label = Label("via hole");
    for (const Via& via : board_.vias) {
      if (via.drill <= 0) continue;
      const int64_t r = std::max<int64_t>(SaturatingAdd(HalfUp(via.drill), drill_margin), 0);
      for (uint64_t i = 0; i < layer_count_; ++i) {
        RoutingObstacle& o = Add(MakeRoutingLayer(i), via.net, label, ObstacleScope::Any, GrownPoint(via.at, r));
        SetCircle(o, via.at, r);
        o.hole = true;
      }
    }
  }

  void Tracks() {
    const ObstacleLabel label = Label("track");
    for (const Track& track : board_.tracks) {
      const auto layer = Find(track.layer);
      if (!layer) continue;
      // The box uses the truncated half width, the shape the rounded-up one.
      Bounds box = GrownPoint(track.start, track.width / 2);
      box.Include(track.end, track.width / 2);
      RoutingObstacle& o = Add(*layer, track.net, label, ObstacleScope::Any, box);
      if (exact_) {
        o.shape = ObstacleShape::Segment;
        o.a = track.start;
        o.b = track.end;
        o.radius = HalfUp(track.width);
      }
    }
  }

  void TrackArcs() {
    const ObstacleLabel label = Label("track arc");
    for (const TrackArc& arc : board_.arcs) {
      const auto layer = Find(arc.layer);
      if (!layer) continue;
      const Bounds box = GrownBox(geometry::ArcBounds(arc.start, arc.mid, arc.end), arc.width / 2);
      Add(*layer, arc.net, label, ObstacleScope::Any, box);
    }
  }

  void BoardDrawings() {
    for (const Graphic& graphic : board_.graphics) {
      // Copper is what the board's layers say it is: an imported design names
      // its copper layers as it likes ("Dessus", "top_copper").
      if (graphic.layer != "*.Cu" && !Find(graphic.layer)) continue;
      const ObstacleLabel label = Label(graphic.label.empty() ? std::string("copper graphic") : graphic.label);
      AddDrawing(graphic, Expanded(graphic), label);
    }
  }

  void FootprintDrawings() {
    for (const Footprint& footprint : board_.footprints) {
      for (const Graphic& graphic : footprint.graphics) {
        if (graphic.layer != "*.Cu" && !Find(graphic.layer)) continue;
        std::vector<Point> points = Expanded(graphic);
        for (Point& p : points) p = board_.FootprintBoardPosition(footprint, p);
        const ObstacleLabel label = Label(footprint.reference + " " +
                                          (graphic.label.empty() ? std::string("copper graphic") : graphic.label));
        AddDrawing(graphic, points, label);
      }
    }
  }

  // Drawings on the Margin layer are board edges that do not shape the
  // outline: copper keeps the edge clearance from their centre lines (their
  // stroke width does not count), and from the inside of filled shapes.
  void MarginEdges() {
    for (const Graphic& graphic : board_.graphics) {
      if (graphic.layer == "Margin") AddMarginDrawing(graphic, Expanded(graphic));
    }
    for (const Footprint& footprint : board_.footprints) {
      for (const Graphic& graphic : footprint.graphics) {
        if (graphic.layer != "Margin") continue;
        std::vector<Point> points = Expanded(graphic);
        for (Point& p : points) p = board_.FootprintBoardPosition(footprint, p);
        AddMarginDrawing(graphic, points);
      }
    }
  }

  void Keepouts(const std::vector<Keepout>& keepouts) {
    for (const Keepout& keepout : keepouts) {
      if (keepout.polygon.size() < 3) {
        g_.issues.push_back({"ROUTING_KEEPOUT_DEGENERATE", keepout.name});
        continue;
      }
      if (!keepout.no_tracks && !keepout.no_vias) continue;
      const ObstacleLabel label = Label("keepout " + keepout.name);
      const Bounds box = BoundsOfPolygon(keepout.polygon);
      for (const RoutingLayer layer : FoundLayers(keepout.layers)) {
        Add(layer, -1, label, ScopeOf(keepout.no_tracks, keepout.no_vias), box);
      }
    }
  }

  void NoRouteZones() {
    for (const Zone& zone : board_.zones) {
      if (!zone.keep_tracks_out && !zone.keep_vias_out) continue;
      if (zone.outline.size() < 3) {
        g_.issues.push_back({"ROUTING_ZONE_DEGENERATE", zone.label});
        continue;
      }
      const ObstacleLabel label =
          Label(zone.net_name.empty() ? std::string("no-route zone") : "no-route zone on " + zone.net_name);
      const Bounds box = BoundsOfPolygon(zone.outline);
      std::vector<RoutingLayer> layers = FoundLayers(zone.layers);
      if (zone.layers.empty()) {
        for (uint64_t i = 0; i < layer_count_; ++i) layers.push_back(MakeRoutingLayer(i));
      }
      for (const RoutingLayer layer : layers) {
        Add(layer, -1, label, ScopeOf(zone.keep_tracks_out, zone.keep_vias_out), box);
      }
    }
  }

  void Vias() {
    const ObstacleLabel label = Label("via");
    for (const Via& via : board_.vias) {
      // Every via is taken to span every layer of the stack-up.
      for (uint64_t i = 0; i < layer_count_; ++i) {
        RoutingObstacle& o =
            Add(MakeRoutingLayer(i), via.net, label, ObstacleScope::Any, GrownPoint(via.at, via.diameter / 2));
        SetCircle(o, via.at, HalfUp(via.diameter));
        o.via_centre = via.at;
        o.via_diameter = via.diameter;
      }
    }
  }

 private:
  // The found layers of a name list, ascending, each once.
  std::vector<RoutingLayer> FoundLayers(const std::vector<std::string>& names) const {
    std::vector<RoutingLayer> layers;
    for (const std::string& name : names) {
      if (const auto layer = Find(name)) layers.push_back(*layer);
    }
    std::sort(layers.begin(), layers.end());
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
    return layers;
  }

  void AddPad(const Footprint& footprint, const Pad& pad) {
    const ObstacleLabel label = Label("pad " + footprint.reference + ":" + pad.number);
    const std::vector<Point> polygon = board_.PadBoardPolygon(footprint, pad);
    const Bounds box = BoundsOfPolygon(polygon);
    const auto corners = board_.PadBoardCorners(footprint, pad);
    const std::vector<Point> corner_polygon(corners.begin(), corners.end());
    const bool own_outline = !pad.outline.empty();
    const bool anchor = own_outline && !CustomPadPolygonCoversAnchor(pad);
    const ObstacleLabel anchor_label = anchor ? Label(std::string(label.View()) + " anchor") : ObstacleLabel();
    RoutingObstacle shape;
    if (exact_) shape = PadShape(footprint, pad, polygon, corner_polygon, own_outline);
    for (uint64_t i = 0; i < layer_count_; ++i) {
      const RoutingLayer layer = MakeRoutingLayer(i);
      if (!PadOnLayer(g_.stackup, pad, footprint, layer)) continue;
      const int64_t mask = board_.PadMaskClearance(footprint, pad, LayerName(g_.stackup, layer));
      RoutingObstacle& o = Add(layer, pad.net, label, ObstacleScope::Any, box);
      o.shape = shape.shape;
      o.a = shape.a;
      o.b = shape.b;
      o.radius = shape.radius;
      o.polygon = shape.polygon;
      o.own_clearance = Board::PadClearance(footprint, pad);
      o.mask_clearance = mask;
      o.footprint = footprint.reference;
      if (!anchor) continue;
      RoutingObstacle& a = Add(layer, pad.net, anchor_label, ObstacleScope::Any, BoundsOfPolygon(corner_polygon));
      SetPolygon(a, corner_polygon);
      a.own_clearance = Board::PadClearance(footprint, pad);
      a.mask_clearance = mask;
      a.footprint = footprint.reference;
    }
  }

  // The exact shape of a pad: its own outline as a polygon; a circle; an
  // oval as a capsule along its long side; otherwise its size rectangle.
  RoutingObstacle PadShape(const Footprint& footprint, const Pad& pad, const std::vector<Point>& polygon,
                           const std::vector<Point>& corners, bool own_outline) const {
    RoutingObstacle shape;
    if (own_outline) {
      shape.shape = ObstacleShape::Polygon;
      shape.polygon = polygon;
      return shape;
    }
    const Point centre = board_.PadCopperCentre(footprint, pad);
    const int64_t lo = std::min(pad.size.x, pad.size.y);
    const int64_t hi = std::max(pad.size.x, pad.size.y);
    if (pad.shape == "circle" && lo > 0) {
      shape.shape = ObstacleShape::Circle;
      shape.a = centre;
      shape.radius = HalfUp(hi);
      return shape;
    }
    if (pad.shape == "oval" && lo > 0) {
      // Along the longer side: K1 -> K2 runs along the size's y, K0 -> K1
      // along its x.
      const Point from = pad.size.x < pad.size.y ? corners[1] : corners[0];
      const Point to = pad.size.x < pad.size.y ? corners[2] : corners[1];
      const double dx = static_cast<double>(static_cast<__int128>(to.x) - from.x);
      const double dy = static_cast<double>(static_cast<__int128>(to.y) - from.y);
      const double length = std::hypot(dx, dy);
      if (length > 0) {
        const double half = static_cast<double>(static_cast<__int128>(hi) - lo) * 0.5;
        const int64_t ox = RoundToInt64(dx / length * half);
        const int64_t oy = RoundToInt64(dy / length * half);
        shape.shape = ObstacleShape::Segment;
        shape.a = Point{SaturatingSub(centre.x, ox), SaturatingSub(centre.y, oy)};
        shape.b = Point{SaturatingAdd(centre.x, ox), SaturatingAdd(centre.y, oy)};
        shape.radius = SaturatingAdd(HalfUp(lo), 1);
        return shape;
      }
    }
    shape.shape = ObstacleShape::Polygon;
    shape.polygon = corners;
    return shape;
  }

  // A rectangle given by two corners becomes its four corners.
  static std::vector<Point> Expanded(const Graphic& graphic) {
    if (graphic.kind == GraphicKind::Rect && graphic.points.size() == 2) {
      const Point p0 = graphic.points[0], p1 = graphic.points[1];
      return {p0, Point{p1.x, p0.y}, p1, Point{p0.x, p1.y}};
    }
    return graphic.points;
  }

  void AddDrawing(const Graphic& graphic, const std::vector<Point>& points, const ObstacleLabel& label) {
    if (points.empty()) return;
    std::vector<RoutingLayer> layers;
    if (graphic.layer == "*.Cu") {
      for (uint64_t i = 0; i < layer_count_; ++i) layers.push_back(MakeRoutingLayer(i));
    } else if (const auto layer = Find(graphic.layer)) {
      layers.push_back(*layer);
    }
    if (layers.empty()) return;
    const int64_t w = graphic.width;
    const int64_t h = w <= 0 ? 1 : HalfUp(w);
    const int32_t net = graphic.net;
    for (const RoutingLayer layer : layers) {
      switch (graphic.kind) {
        case GraphicKind::Line:
          if (points.size() == 2) AddSegment(layer, net, label, points[0], points[1], h);
          break;
        case GraphicKind::Arc:
          if (points.size() == 3) AddArcDrawing(layer, net, label, points[0], points[1], points[2], h);
          break;
        case GraphicKind::Rect:
        case GraphicKind::Polygon:
          if (points.size() <= 2 || !graphic.filled) {
            AddLoopEdges(layer, net, label, points, h);
          } else {
            RoutingObstacle& o = Add(layer, net, label, ObstacleScope::Any, BoundsOfPolygon(points));
            SetPolygon(o, points);
            if (w > 0) AddLoopEdges(layer, net, label, points, h);
          }
          break;
        case GraphicKind::Circle:
          if (points.size() == 2) AddCircle(layer, net, label, points[0], points[1], h, graphic.filled);
          break;
        default:
          break;
      }
    }
  }

  void AddMarginDrawing(const Graphic& graphic, const std::vector<Point>& points) {
    const ObstacleLabel label = Label(std::string(kMarginEdgeLabel));
    for (uint64_t i = 0; i < layer_count_; ++i) {
      const RoutingLayer layer = MakeRoutingLayer(i);
      switch (graphic.kind) {
        case GraphicKind::Line:
          if (points.size() == 2) AddEdge(layer, label, points[0], points[1], 0);
          break;
        case GraphicKind::Arc:
          if (points.size() == 3) AddArcEdge(layer, label, points[0], points[1], points[2]);
          break;
        case GraphicKind::Rect:
        case GraphicKind::Polygon:
          if (graphic.filled && points.size() >= 3) {
            RoutingObstacle& o = Add(layer, -1, label, ObstacleScope::Any, BoundsOfPolygon(points));
            o.shape = ObstacleShape::Polygon;
            o.polygon = points;
          }
          // Two points make one edge, more a closed loop.
          if (points.size() == 2) {
            AddEdge(layer, label, points[0], points[1], 0);
          } else if (points.size() > 2) {
            for (size_t k = 0; k < points.size(); ++k) {
              AddEdge(layer, label, points[k], points[(k + 1) % points.size()], 0);
            }
          }
          break;
        case GraphicKind::Circle:
          if (points.size() == 2) AddCircleEdge(layer, label, points[0], points[1], graphic.filled);
          break;
        default:
          break;
      }
    }
  }

  // One straight piece of a Margin edge, kept in its true shape whatever
  // the build's shape choice, like the outline's cut-outs.
  void AddEdge(RoutingLayer layer, const ObstacleLabel& label, Point p, Point q, int64_t s) {
    Bounds box = GrownPoint(p, s);
    box.Include(q, s);
    RoutingObstacle& o = Add(layer, -1, label, ObstacleScope::Any, box);
    o.shape = ObstacleShape::Segment;
    o.a = p;
    o.b = q;
    o.radius = s;
  }

  // An arc as the chords of its cover, each widened by its deviation so
  // that the chords hold the arc; its box when no cover can be made.
  void AddArcEdge(RoutingLayer layer, const ObstacleLabel& label, Point start, Point mid, Point end) {
    const geometry::ArcCover cover = geometry::CoverArc(start, mid, end, kCircleError, kArcChords);
    if (!cover.valid) {
      Add(layer, -1, label, ObstacleScope::Any, geometry::ArcBounds(start, mid, end));
      return;
    }
    for (const geometry::ArcCoverChord& chord : cover.chords) {
      AddEdge(layer, label, chord.start, chord.end, SaturatingAdd(chord.deviation_nm, cover.margin_nm));
    }
  }

  void AddCircleEdge(RoutingLayer layer, const ObstacleLabel& label, Point centre, Point rim, bool filled) {
    const double dx = static_cast<double>(static_cast<__int128>(rim.x) - centre.x);
    const double dy = static_cast<double>(static_cast<__int128>(rim.y) - centre.y);
    const double r = std::hypot(dx, dy);
    if (filled) {
      const int64_t radius = RoundToInt64(std::ceil(r));
      RoutingObstacle& o = Add(layer, -1, label, ObstacleScope::Any, GrownPoint(centre, radius));
      o.shape = ObstacleShape::Circle;
      o.a = centre;
      o.radius = radius;
      return;
    }
    const std::vector<Point> ring = geometry::CirclePolygon(centre, r, kCircleError);
    for (size_t i = 0; i < ring.size(); ++i) {
      AddEdge(layer, label, ring[i], ring[(i + 1) % ring.size()], kCircleEdgeAllowance);
    }
  }

  // A copper arc as the chords of its cover, each widened by its deviation
  // so that they hold the whole stroke; its grown box when no cover can be
  // made.
  void AddArcDrawing(RoutingLayer layer, int32_t net, const ObstacleLabel& label, Point start, Point mid, Point end,
                     int64_t h) {
    const geometry::ArcCover cover = geometry::CoverArc(start, mid, end, kCircleError, kArcChords);
    if (!cover.valid) {
      Add(layer, net, label, ObstacleScope::Any, GrownBox(geometry::ArcBounds(start, mid, end), h));
      return;
    }
    for (const geometry::ArcCoverChord& chord : cover.chords) {
      AddSegment(layer, net, label, chord.start, chord.end,
                 SaturatingAdd(h, SaturatingAdd(chord.deviation_nm, cover.margin_nm)));
    }
  }

  void AddLoopEdges(RoutingLayer layer, int32_t net, const ObstacleLabel& label, const std::vector<Point>& points,
                    int64_t h) {
    for (size_t i = 0; i < points.size(); ++i) {
      AddSegment(layer, net, label, points[i], points[(i + 1) % points.size()], h);
    }
  }

  void AddCircle(RoutingLayer layer, int32_t net, const ObstacleLabel& label, Point centre, Point rim, int64_t h,
                 bool filled) {
    const double dx = static_cast<double>(static_cast<__int128>(rim.x) - centre.x);
    const double dy = static_cast<double>(static_cast<__int128>(rim.y) - centre.y);
    const double r = std::hypot(dx, dy);
    if (filled) {
      const int64_t radius = SaturatingAdd(h, RoundToInt64(std::ceil(r)));
      RoutingObstacle& o = Add(layer, net, label, ObstacleScope::Any, GrownPoint(centre, radius));
      SetCircle(o, centre, radius);
      return;
    }
    const std::vector<Point> ring = geometry::CirclePolygon(centre, r, kCircleError);
    const int64_t s = SaturatingAdd(h, kCircleEdgeAllowance);
    for (size_t i = 0; i < ring.size(); ++i) AddSegment(layer, net, label, ring[i], ring[(i + 1) % ring.size()], s);
  }

  const Board& board_;
  RoutingGeometry& g_;
  bool exact_;
  uint64_t layer_count_;
  std::unordered_map<std::string, ObstacleLabel> labels_;
};

RoutingGeometry BuildRoutingGeometryWith(const Board& board, const RoutingStackup& stackup, bool exact_shapes,
                                         std::optional<int64_t> drill_margin,
                                         const std::vector<Keepout>* extra_keepouts) {
  TICKWARDEN_SCOPE("BuildRoutingGeometryWith");
  RoutingGeometry g;
  g.stackup = stackup;

  if (stackup.Count() > kRoutingLayerLimit) {
    g.issues.push_back({"ROUTING_STACKUP_TOO_MANY_LAYERS",
                        fmt::format("{} layers; a routing layer index names at most {}", stackup.Count(),
                                    kRoutingLayerLimit)});
  } else if (!stackup.Valid()) {
    g.issues.push_back(
        {"ROUTING_STACKUP_INVALID", "the routing stackup names no usable signal layer, or repeats a name"});
  }

  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, kOutlineChordError);
  g.outline = outline.polygon;
  g.outline_margin = outline.deviation_nm;
  g.outline_screen = MakeOutlineScreen(g.outline);
  if (!outline.Valid()) g.issues.push_back({"ROUTING_OUTLINE_NOT_SIMPLE_CLOSED", outline.message});

  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const auto& pads = board.footprints[f].pads;
    for (uint64_t p = 0; p < pads.size(); ++p) {
      if (pads[p].net >= 1) g.pads_by_net[pads[p].net].emplace_back(f, p);
    }
  }

  Builder builder(board, g, exact_shapes);
  builder.CutOuts(outline);
  builder.MarginEdges();
  builder.Pads();
  if (drill_margin) {
    builder.PadHoles(*drill_margin);
    builder.ViaHoles(*drill_margin);
  }
  builder.Tracks();
  builder.TrackArcs();
  builder.BoardDrawings();
  builder.FootprintDrawings();
  builder.Keepouts(board.keepouts);
  if (extra_keepouts != nullptr) builder.Keepouts(*extra_keepouts);
  builder.NoRouteZones();
  builder.Vias();

  RebuildObstacleIndex(g);
  return g;
}

void AddPairRules(RoutingGeometry& g, const RoutingConfig& config) {
  const size_t rules = std::min<size_t>(config.pair_clearances.size(), 64);
  auto mark = [](std::vector<uint64_t>& table, int32_t net, size_t bit) {
    if (net <= 0) return;
    const auto index = static_cast<size_t>(net);
    if (table.size() <= index) table.resize(index + 1, 0);
    table[index] |= uint64_t{1} << bit;
  };
  for (size_t i = 0; i < rules; ++i) {
    const NetPairClearance& rule = config.pair_clearances[i];
    g.pair_rule_clearances.push_back(rule.clearance);
    for (const int32_t net : rule.first) mark(g.pair_first_nets, net, i);
    for (const int32_t net : rule.second) mark(g.pair_second_nets, net, i);
    g.max_extra_clearance = std::max(g.max_extra_clearance, SaturatingSub(rule.clearance, config.clearance));
  }
}

void AddViaCostAreas(RoutingGeometry& g, const Board& board, const RoutingConfig& config) {
  for (const Footprint& footprint : board.footprints) {
    const PackageShape shape = ClassifyPackage(footprint);
    if (shape.family != PackageFamily::GridArray) continue;
    Bounds box;
    if (footprint.courtyard_points.size() >= 3) {
      for (const Point& p : footprint.courtyard_points) box.Include(board.FootprintBoardPosition(footprint, p));
    } else {
      for (const Pad& pad : footprint.pads) box.Include(board.PadBoardPosition(footprint, pad), shape.pitch);
    }
    if (!box.valid) continue;
    g.via_cost_areas.push_back(GrownBox(box, config.escape_via_margin));
  }
}

// The least clearance any rule may give copper of two nets: the default,
// each net's own and each area's.
int64_t LeastRuleClearance(const RoutingConfig& config) {
  int64_t least = config.clearance;
  for (const NetRule& rule : config.net_rules) {
    if (rule.clearance > 0) least = std::min(least, rule.clearance);
  }
  for (const AreaRule& rule : config.area_rules) {
    if (rule.clearance && *rule.clearance > 0) least = std::min(least, *rule.clearance);
  }
  return least;
}

// The clearance of the area rules covering an obstacle for its net and
// layer, and the extra clearance it asks of the geometry.
void ApplyAreaRules(RoutingGeometry& g, const RoutingConfig& config, RoutingObstacle& o) {
  for (size_t i = 0; i < g.area_rules.size(); ++i) {
    const AreaRule& rule = g.area_rules[i];
    if (!rule.clearance || *rule.clearance <= o.area_clearance) continue;
    if (!BoxesShareAPoint(g.area_rule_bounds[i], o.bounds)) continue;
    if (!AreaRuleForNet(rule, o.net) || !AreaRuleOnLayer(rule, g.rule_stackup, o.layer)) continue;
    if (BoxTouchesPolygon(o.bounds, rule.polygon)) o.area_clearance = *rule.clearance;
  }
  if (o.area_clearance > config.clearance) {
    g.max_extra_clearance = std::max(g.max_extra_clearance, SaturatingSub(o.area_clearance, config.clearance));
  }
  const int64_t own = std::max(o.own_clearance, o.mask_clearance);
  if (own > config.clearance) {
    g.max_extra_clearance = std::max(g.max_extra_clearance, SaturatingSub(own, config.clearance));
  }
}

// Holes become obstacles of their own only where the hole clearance asks
// more than the copper around them already keeps: a pad or via holds its
// hole, and other nets' copper keeps at least the least clearance from it.
std::optional<int64_t> DrillMargin(const RoutingConfig& config) {
  if (config.hole_clearance > 0 && config.hole_clearance > LeastRuleClearance(config)) {
    return SaturatingSub(config.hole_clearance, config.clearance);
  }
  return std::nullopt;
}

}  // namespace

RoutingGeometry BuildRoutingGeometry(const Board& board, const RoutingStackup& stackup) {
  return BuildRoutingGeometryWith(board, stackup, false, std::nullopt, nullptr);
}

RoutingGeometry BuildRoutingGeometry(const Board& board, const RoutingConfig& config) {
  const std::optional<int64_t> drill_margin = DrillMargin(config);
  RoutingGeometry g = BuildRoutingGeometryWith(board, config.stackup, config.exact_obstacle_shapes, drill_margin,
                                               config.keepouts.empty() ? nullptr : &config.keepouts);
  g.hole_clearance = config.hole_clearance;
  g.outline_margin = SaturatingAdd(g.outline_margin, config.edge_clearance);

  // Pads of a net whose copper reaches beyond the outline let that net's
  // copper overhang the edge inside them.
  if (config.edge_clearance == 0 && config.edge_within_own_pad && g.issues.empty() && g.outline.size() >= 3) {
    const uint64_t layers = RepresentableLayerCount(g.stackup);
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net < 1 || pad.type == "np_thru_hole") continue;
        std::vector<Point> polygon = board.PadExactCopper(footprint, pad);
        if (polygon.empty()) polygon = board.PadInnerCopper(footprint, pad);
        if (polygon.size() < 3 || PolygonInsideOutline(g.outline, polygon, g.outline_margin)) continue;
        const Bounds box = BoundsOfPolygon(polygon);
        for (uint64_t i = 0; i < layers; ++i) {
          const RoutingLayer layer = MakeRoutingLayer(i);
          if (PadOnLayer(g.stackup, pad, footprint, layer)) g.edge_pads.push_back({pad.net, layer, polygon, box});
        }
      }
    }
  }

  for (RoutingObstacle& o : g.obstacles) {
    if (o.label == "board cutout") {
      o.board_edge = true;
      o.own_clearance = g.outline_margin;
    } else if (o.label == kMarginEdgeLabel) {
      o.board_edge = true;
      o.own_clearance = config.edge_clearance;
    }
  }

  g.default_clearance = config.clearance;
  g.least_clearance = config.clearance;
  bool own_clearances = false;
  for (const NetRule& rule : config.net_rules) {
    if (rule.clearance > 0 && rule.clearance < g.least_clearance) g.least_clearance = rule.clearance;
    if (rule.clearance > 0 && rule.clearance != config.clearance) own_clearances = true;
  }
  for (const AreaRule& rule : config.area_rules) {
    if (rule.clearance && *rule.clearance > 0 && *rule.clearance < g.least_clearance) {
      g.least_clearance = *rule.clearance;
    }
  }
  if (own_clearances) {
    g.net_clearances.reserve(config.net_rules.size());
    for (const NetRule& rule : config.net_rules) {
      g.net_clearances.push_back(rule.clearance);
      g.max_extra_clearance = std::max(g.max_extra_clearance, SaturatingSub(rule.clearance, config.clearance));
    }
  }

  g.spacing_rules = config.spacing_rules;
  g.default_via_drill = config.via_drill;
  g.net_via_drills.reserve(config.net_rules.size());
  for (const NetRule& rule : config.net_rules) g.net_via_drills.push_back(rule.via_drill);

  if (!config.spacing_rules.empty()) {
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.drill <= 0) continue;
        g.holes.push_back({board.PadBoardPosition(footprint, pad), HalfUp(pad.drill),
                           pad.type == "np_thru_hole" ? 0 : pad.net, false});
      }
    }
    for (const Via& via : board.vias) {
      if (via.drill > 0) g.holes.push_back({via.at, HalfUp(via.drill), via.net, true});
    }
    // Stable: holes of equal x keep board order, pads before vias.
    std::stable_sort(g.holes.begin(), g.holes.end(),
                     [](const DrilledHole& a, const DrilledHole& b) { return a.centre.x < b.centre.x; });
    for (const DrilledHole& hole : g.holes) {
      g.largest_hole_radius = &hole == &g.holes.front() ? hole.radius : std::max(g.largest_hole_radius, hole.radius);
    }
  }

  AddPairRules(g, config);

  g.area_rules = config.area_rules;
  for (const AreaRule& rule : config.area_rules) {
    if (!rule.pad_footprint.empty() && rule.clearance) {
      g.max_extra_clearance = std::max(g.max_extra_clearance, SaturatingSub(*rule.clearance, config.clearance));
    }
  }
  g.rule_stackup = config.stackup;
  g.area_rule_bounds.reserve(config.area_rules.size());
  for (const AreaRule& rule : config.area_rules) g.area_rule_bounds.push_back(BoundsOfPolygon(rule.polygon));

  for (RoutingObstacle& o : g.obstacles) ApplyAreaRules(g, config, o);

  if (config.escape_via_cost != 0) AddViaCostAreas(g, board, config);

  if (config.allow_pad_crossings) {
    std::erase_if(g.obstacles, [](const RoutingObstacle& o) { return !o.footprint.empty(); });
    RebuildObstacleIndex(g);
  }
  return g;
}

void AppendRoutedCopper(RoutingGeometry& g, const RoutingConfig& config, std::span<const Track> tracks,
                        std::span<const Via> vias) {
  TICKWARDEN_SCOPE("AppendRoutedCopper");
  g.verdict_memo.Clear();
  // The builder makes the new items' obstacles exactly as a rebuild would,
  // from a board that holds nothing else.
  Board copper;
  copper.tracks.assign(tracks.begin(), tracks.end());
  copper.vias.assign(vias.begin(), vias.end());
  RoutingGeometry part;
  part.stackup = g.stackup;
  Builder builder(copper, part, config.exact_obstacle_shapes);
  if (const std::optional<int64_t> drill_margin = DrillMargin(config)) builder.ViaHoles(*drill_margin);
  builder.Tracks();
  builder.Vias();
  const bool indexed = !g.index.nodes.empty() && g.index.box_count == g.obstacles.size();
  for (RoutingObstacle& o : part.obstacles) {
    ApplyAreaRules(g, config, o);
    if (!o.bounds.valid) g.unbounded_obstacles.push_back(g.obstacles.size());
    if (indexed) g.index.Append(o.bounds);
    g.obstacles.push_back(std::move(o));
  }
  if (!config.spacing_rules.empty()) {
    // New vias follow every older hole of equal x, as in board order.
    for (const Via& via : vias) {
      if (via.drill > 0) AddViaHole(g, via.at, via.drill, via.net);
    }
  }
}

}  // namespace router::routing
