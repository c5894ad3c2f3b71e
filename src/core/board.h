#pragma once

// The in-memory board: plain value records that refer to each other only by
// index (footprint index, pad index) or by net code/name. Every coordinate,
// width and size is int64 nanometres; every angle is int64 millidegrees.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace router {

struct Point {
  int64_t x = 0;
  int64_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// Axis-aligned box. The four limits mean nothing while `valid` is false.
struct Bounds {
  int64_t min_x = 0;
  int64_t min_y = 0;
  int64_t max_x = 0;
  int64_t max_y = 0;
  bool valid = false;

  void Include(Point p);
  // Includes the square of half-side |margin| around p; corners saturate at
  // the int64 limits instead of wrapping.
  void Include(Point p, int64_t margin);

  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct Layer {
  int32_t number = 0;
  std::string name;
  bool copper = false;  // name is longer than two characters and ends in ".Cu"
};

struct Net {
  int32_t code = 0;
  std::string name;
};

enum class GraphicKind : int32_t { Line = 0, Arc = 1, Rect = 2, Polygon = 3, Circle = 4 };

struct Graphic {
  GraphicKind kind = GraphicKind::Line;
  // Line: start, end. Arc: start, mid, end. Rect: two opposite corners.
  // Polygon: vertices in order. Circle: centre, then one rim point.
  std::vector<Point> points;
  int64_t width = 0;
  std::string layer;
  bool filled = false;
  int32_t net = 0;
  std::string net_name;
  std::string label;
};

// A pad in footprint-local coordinates.
struct Pad {
  std::string number;
  std::string type;   // "smd", "thru_hole", "np_thru_hole"
  std::string shape;  // "rect", "circle", "oval", "roundrect", "custom"
  Point offset;
  int64_t rotation = 0;  // relative to the footprint; not normalised
  Point size;
  int64_t drill = 0;
  std::vector<std::string> layers;  // empty: the footprint's own layer
  int32_t net = 0;
  std::string net_name;
  std::vector<Point> outline;  // custom/trapezoid copper, relative to the copper centre
  int64_t clearance = 0;
  std::optional<uint32_t> roundrect_ratio;  // ppm of the smaller side
  uint32_t chamfer_ratio = 0;               // ppm
  std::vector<Point> padstack_polygon;
  Point drill_offset;
  bool padstack = false;
  std::optional<int64_t> solder_mask_margin;
  std::optional<int32_t> zone_connect;
  std::optional<int64_t> thermal_gap;
  std::optional<int64_t> thermal_bridge_width;
};

struct Footprint {
  std::string name;
  std::string reference;
  std::string layer;  // "F.Cu" or "B.Cu"
  Point position;
  int64_t rotation = 0;
  bool locked = false;
  std::vector<Pad> pads;
  bool has_courtyard = false;
  bool courtyard_closed = true;
  std::vector<Point> courtyard_points;
  std::vector<std::vector<Point>> courtyard_polygons;
  std::vector<std::string> courtyard_polygon_layers;
  std::vector<std::string> courtyard_inexact_layers;
  bool duplicate_pad_numbers_are_jumpers = false;
  std::vector<std::vector<std::string>> jumper_pad_groups;
  std::optional<int32_t> zone_connect;
  std::optional<int64_t> thermal_gap;
  std::optional<int64_t> thermal_bridge_width;
  std::optional<int64_t> solder_mask_margin;
  // The footprint's own clearance, for each of its pads without one; 0: none.
  int64_t clearance = 0;
  // Drawings on copper layers and on the Margin layer, footprint-local.
  std::vector<Graphic> graphics;
  std::vector<Pad> extra_pads;
};

struct Track {
  Point start;
  Point end;
  int64_t width = 0;
  std::string layer;
  int32_t net = 0;
  std::string net_name;
};

struct TrackArc {
  Point start;
  Point mid;
  Point end;
  int64_t width = 0;
  std::string layer;
  int32_t net = 0;
  std::string net_name;
};

struct Via {
  Point at;
  int64_t diameter = 0;
  int64_t drill = 0;
  std::vector<std::string> layers;
  int32_t net = 0;
  std::string net_name;
};

struct Zone {
  std::string net_name;
  int32_t net = 0;
  std::string name;
  std::vector<std::string> layers;
  std::vector<Point> outline;
  std::vector<std::vector<Point>> fills;
  std::vector<std::string> fill_layers;  // parallel to fills; missing/empty: every layer
  int64_t clearance = 0;
  int64_t min_thickness = 0;
  int64_t thermal_gap = 0;
  int64_t thermal_bridge_width = 0;
  bool connect_pads_solid = false;
  uint8_t pad_connection = 0;  // 0 unstated, 1 "yes", 2 "no", 3 "thru_hole_only"
  bool keep_tracks_out = false;
  bool keep_vias_out = false;
  std::string label;
  bool write_back = false;
};

struct Keepout {
  std::vector<std::string> layers;
  std::vector<Point> polygon;
  std::string label;
  std::string name;
  bool no_tracks = true;
  bool no_vias = true;
  bool no_footprints = false;
  std::string exempt_reference;
};

struct CapabilityIssue {
  int32_t severity = 0;  // 0 info, 1 warning, 2 error
  std::string code;
  std::string message;
};

struct Airwire {
  Point from;
  Point to;
  int32_t net = 0;
  std::string net_name;
};

struct Board {
  struct PadOutline {
    Point footprint_position;
    int64_t footprint_rotation = 0;
    Point pad_offset;
    int64_t pad_rotation = 0;
    Point pad_size;
    std::array<Point, 4> corners{};
    std::vector<Point> polygon;
    Bounds bounds;
  };

  // (footprint index, pad index) -> component within the pad's net.
  using JoinMap = std::map<std::pair<uint64_t, uint64_t>, uint64_t>;

  static constexpr uint64_t kNoComponent = std::numeric_limits<uint64_t>::max();

  int32_t version = 0;
  std::string generator;
  std::vector<Layer> layers;
  std::vector<Net> nets;
  std::vector<Graphic> graphics;
  std::vector<Footprint> footprints;
  std::vector<Track> tracks;
  std::vector<TrackArc> arcs;
  std::vector<Via> vias;
  std::vector<Keepout> keepouts;
  std::vector<Zone> zones;
  std::vector<std::string> poured_nets;
  int64_t pad_to_mask_clearance = 0;
  int64_t solder_mask_to_copper_clearance = 0;
  bool solder_mask_bridge_ignored = false;
  int64_t solder_mask_min_width = 0;
  // Derived by RebuildDerivedData.
  std::vector<Airwire> airwires;
  JoinMap joins;
  JoinMap strict_joins;
  std::vector<uint64_t> track_components;
  std::vector<uint64_t> arc_components;
  std::vector<uint64_t> via_components;
  std::vector<PadOutline> pad_outlines;
  // Reader findings, in the order found (not derived).
  std::vector<CapabilityIssue> issues;
  Bounds extent;  // derived

  Board() = default;
  Board(const Board&) = default;
  Board& operator=(const Board&) = default;
  // A moved-from board is a valid empty board, not merely "unspecified".
  Board(Board&& other) noexcept;
  Board& operator=(Board&& other) noexcept;
  ~Board() = default;

  uint64_t CopperLayerCount() const;

  // Rebuilds every derived member from the records; call after each edit.
  void RebuildDerivedData();

  // Pad placement and copper tests (pad_geometry.cpp). Footprint and pad
  // arguments are records of this board. Placement rotates in double and
  // rounds half away from zero; placed coordinates saturate at the int64 ends.

  // Rotates a footprint-local point by the footprint angle and moves it to the
  // footprint position.
  Point FootprintBoardPosition(const Footprint& footprint, Point local) const;
  // The pad's anchor on the board.
  Point PadBoardPosition(const Footprint& footprint, const Pad& pad) const;
  // The anchor moved by the pad's drill offset in the pad's own orientation.
  Point PadCopperCentre(const Footprint& footprint, const Pad& pad) const;
  // Corners of the pad's size rectangle: (-hx,-hy), (hx,-hy), (hx,hy), (-hx,hy)
  // around the copper centre, rotated by the pad's total angle.
  std::array<Point, 4> PadBoardCorners(const Footprint& footprint, const Pad& pad) const;
  // The custom outline placed on the board, or the four corners.
  std::vector<Point> PadBoardPolygon(const Footprint& footprint, const Pad& pad) const;
  // The point lies in the pad's copper, without margin (rect, circle, outline).
  bool PadCopperContains(const Footprint& footprint, const Pad& pad, Point point) const;
  // The pad's copper as an exact convex polygon, or empty when it is not one.
  std::vector<Point> PadExactCopper(const Footprint& footprint, const Pad& pad) const;
  // The copper shrunk by the 10000 nm join margin, as a convex polygon, or empty.
  std::vector<Point> PadInnerCopper(const Footprint& footprint, const Pad& pad) const;
  // The point lies inside the pad's copper by at least the join margin.
  bool PadCopperJoins(const Footprint& footprint, const Pad& pad, Point point) const;

  // Relations of a pad to other copper (pad_contacts.cpp).

  // A zone fill reaches the pad: it covers the copper centre, or one of its
  // vertices lies inside the pad by the join margin. `sorted` is
  // SortedByX(fill), made once per fill and reused for every pad.
  bool FillReachesPad(const std::vector<Point>& fill, const std::vector<Point>& sorted, const Footprint& footprint,
                      const Pad& pad) const;
  // Two pads of one positive net touch in copper on a common copper layer.
  bool PadsShareCopper(const Footprint& footprint1, const Pad& pad1, const Footprint& footprint2,
                       const Pad& pad2) const;
  // Two distinct pads of one footprint are joined by a jumper.
  static bool PadsJumpered(const Footprint& footprint, const Pad& pad1, const Pad& pad2);
  // The pad's own clearance: its own where it states one, else its
  // footprint's; 0 when neither does. Other nets' copper keeps the larger of
  // this and its own clearance from the pad.
  static int64_t PadClearance(const Footprint& footprint, const Pad& pad);
  // How far another net's copper must stay outside the pad's copper on an
  // outer copper layer because of the pad's solder-mask opening.
  int64_t PadMaskClearance(const Footprint& footprint, const Pad& pad, std::string_view layer) const;
};

// True when a layer name names a copper layer ("F.Cu", "In1.Cu", ...).
bool IsCopperLayerName(const std::string& name);

void IncludeGraphic(Bounds& box, const Graphic& graphic);

// For messages and reports only, never for geometry.
double ToMillimetres(int64_t nm);

}  // namespace router
