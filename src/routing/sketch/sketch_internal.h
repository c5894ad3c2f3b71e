#pragma once

// The sketch router's own types: the exact geometric helpers every part of
// the sketch shares, the layer sketch (one layer's triangulated free space
// with its per-vertex rules and cell-grid locator) and the neck ends it must
// keep as vertices. Included only by this folder and its tests.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"

namespace router::routing::sketch {

// Vertex nets besides real nets; -1 is the board outline and its wall feet.
inline constexpr int32_t kKeepout = -2;
inline constexpr int32_t kUnknown = -3;
inline constexpr int32_t kOutlineNet = -1;

// "None" as an unsigned index.
inline constexpr uint64_t kNone = ~uint64_t{0};

// One piece of proposed copper looked up by name.
struct NamedPiece {
  std::vector<Point> points;  // two for a segment, the polyline of an arc, one for a via
  int64_t width = 0;          // track width; 0 for a via
  std::optional<int64_t> half_extent;  // radius of a disc (a via's half diameter)
  bool found = false;
};

// The narrowest place between two pieces: `where` midway across it, `gap`
// edge to edge (negative on overlap, +infinity when a piece has no points).
struct NearestApproach {
  Point where;
  double gap = 0.0;
};

// The open segments ab and cd cross at one point (touching, passing through
// an end and collinear overlap are not crossings). Exact for all coordinates.
bool ProperlyCross(Point a, Point b, Point c, Point d);
// The point num/den of the way from a to b (den > 0), rounded to the nearest
// nanometre with halves toward +infinity.
Point Along(Point a, Point b, int64_t num, int64_t den);
// Distance from p to the closed segment ab.
double SegmentDistance(Point p, Point a, Point b);
// 17 points along the circle through the three points, or the three points
// themselves when they are collinear.
std::vector<Point> ArcPoints(Point start, Point mid, Point end);
// The obstacle's outline polygon, counterclockwise (a stored polygon as stored).
std::vector<Point> OutlineOf(const RoutingObstacle& obstacle);
NearestApproach NearestBetween(const NamedPiece& a, const NamedPiece& b);

// A point a layer sketch must keep as a vertex: the end of a pad-exit neck.
struct TerminalPoint {
  Point position;
  int32_t net = 0;
  // Room kept for the neck's own wire; negative once the neck end is released.
  int64_t slack = 0;
  std::vector<Point> pad_corners;  // the pad the neck leaves; may be empty

  friend bool operator==(const TerminalPoint&, const TerminalPoint&) = default;
};

// One copper layer's free space, triangulated between the outlines of all
// that a wire on it must not cross, with the rules at each vertex, the
// triangulation's edges and a cell-grid locator. Per-vertex arrays run
// parallel to the partition's points.
struct LayerSketch {
  // Items filed per grid cell; cells numbered row by row.
  struct CellGrid {
    std::vector<uint32_t> starts;  // cells + 1 entries: running totals
    std::vector<uint32_t> items;   // ascending within a cell

    friend bool operator==(const CellGrid&, const CellGrid&) = default;
  };

  explicit LayerSketch(RoutingLayer for_layer = 0) : layer(for_layer) {}

  RoutingLayer layer = 0;
  std::string name;
  geometry::RoutingPartition partition;
  std::vector<int32_t> vertex_net;
  std::vector<int64_t> vertex_pad_clearance;
  std::vector<int64_t> vertex_mask_margin;
  std::vector<int64_t> vertex_slack;
  std::vector<std::string> vertex_label;
  std::vector<std::optional<uint64_t>> vertex_obstacle;
  std::map<uint64_t, std::vector<Point>> pad_outlines;
  std::vector<geometry::PartitionEdge> edges;
  std::vector<bool> wall_bits;
  std::vector<std::array<uint64_t, 3>> triangle_edges;
  // -1 (all ones) where an edge has no triangle on that side.
  std::vector<std::array<int64_t, 2>> edge_triangles;
  std::vector<std::vector<uint64_t>> occupants;
  std::vector<std::vector<uint64_t>> passing;
  Point grid_origin;
  int64_t cell_size = 1;
  int64_t columns = 0;
  int64_t rows = 0;
  CellGrid triangle_cells;
  CellGrid edge_cells;
  std::array<std::pair<Point, Point>, 3> filing_scratch{};

  // Fills a default-constructed layer sketch; appends without clearing.
  void Build(const Board& board, const RoutingConfig& config, const RoutingGeometry& geometry,
             RoutingLayer for_layer, const std::vector<RouteVia>& vias, const std::vector<TerminalPoint>& terminals,
             int64_t wall_feet);
  // The cell grid over the partition's points, its triangles and `edges`.
  void BuildLocator();
};

// Puts wall feet into the axis-parallel sides of the polygons (and reports
// those of the outline loop in `outline_feet`): points straight across from
// nearby corners of other copper, so the partition gets a vertex opposite them.
void AddWallFeet(std::vector<std::vector<Point>>& polygons, const std::vector<int32_t>& nets,
                 const std::vector<TerminalPoint>& terminals, const std::vector<Point>& outline, int64_t reach,
                 int64_t gap, std::vector<Point>& outline_feet);

}  // namespace router::routing::sketch
