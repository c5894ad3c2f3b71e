#pragma once

// The sketch router's own types: the exact geometric helpers every part of
// the sketch shares, the layer sketch (one layer's triangulated free space
// with its per-vertex rules and cell-grid locator), the neck ends it must
// keep as vertices, the sketch with its wires and cut rule, the joining of a
// wire's copper to its own vias, and the texts that name copper, nets and
// lengths. Included only by this folder and its tests.

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <thread>
#include <tuple>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"
#include "routing/graph/route_graph.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/sketch/sketch_session.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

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

  // The point lies in the closed triangle.
  bool Contains(uint64_t triangle, Point p) const;
  // The first triangle of the point's cell holding it; kNone when none does.
  uint64_t Locate(Point p) const;
  // Every triangle of the point's cell holding it, in the cell's order.
  std::vector<uint64_t> LocateAll(Point p) const;
  // Candidate edges from the cells under the two points' box, ascending, once each.
  std::vector<uint64_t> EdgesNear(Point a, Point b) const;
};

// Via candidates in a triangle, best first: its incentre, then the points of
// the lattice of `step` strictly inside it by distance from the incentre (then
// row, then column); at most `limit` of them.
std::vector<Point> ViaCandidates(const LayerSketch& layer, uint64_t triangle, int64_t step, uint64_t limit);

// The point at place k of n on the cut from a to b: (k + 1) / (n + 1) of the
// way, rounded to the nearest nanometre with halves toward +infinity.
Point CrossingPoint(Point a, Point b, uint64_t k, uint64_t n);

// Runs body(i) for i below count on `workers` workers: worker w takes w,
// w + workers, ... and the caller is worker 0. A worker that throws (or a
// thread that cannot be started, or fails to take its placement on) keeps
// its exception in its own slot; every started thread is joined, then the
// lowest slot's exception is rethrown. `start` makes a thread of a callable.
void RunStrided(uint64_t count, uint64_t workers, const std::function<void(uint64_t)>& body,
                const std::function<std::thread(std::function<void()>)>& start);

// The sketch router's model of one board: one layer sketch per enabled
// copper layer, the route graph of the board's copper with the sketch's own
// wires and vias, the neck ends each layer keeps and a cache of built layers.
class Sketch {
 public:
  // One kept build of a layer.
  struct BuiltLayer {
    std::vector<RouteVia> vias;
    std::vector<TerminalPoint> terminal_points;
    int64_t wall_feet = 0;
    LayerSketch layer_sketch;
  };

  // A polyline lifted into a layer sketch: the triangle it starts in and the
  // one entered at each crossing, the cuts crossed and where along each
  // (0 at the cut's first vertex, 1 at its second). All empty when not `ok`.
  struct Lifted {
    std::vector<uint64_t> triangles;
    std::vector<uint64_t> edges;
    std::vector<double> positions;
    bool ok = false;
  };

  using CutKey = std::tuple<uint64_t, int64_t, int64_t, int64_t, int64_t>;
  using ViaSiteKey = std::tuple<int64_t, int64_t, int32_t, int64_t>;

  Sketch(const Board& board, const RoutingConfig& config, int64_t margin, int64_t wall_feet, bool bundle_nets);
  // Copies everything but the cache of built layers.
  Sketch(const Sketch& other);
  Sketch& operator=(const Sketch&) = delete;

  // Every layer sketch has a valid partition (false without layers).
  bool Valid() const;
  // body(i) for every i below count on up to HelperThreads() workers.
  static void InParallel(uint64_t count, const std::function<void(uint64_t)>& body);

  // Puts back another sketch's layers, route graph and terminal points; the
  // cut history, memo and cache gathered since stay.
  void Restore(const Sketch& other);
  // Builds every layer sketch (from the cache when the inputs match a recent build).
  void BuildLayers();
  // Replaces the terminal points (per layer; the first of each position
  // stays) and rebuilds every layer.
  void AddTerminals(std::vector<std::vector<TerminalPoint>> lists);
  // The board alone allows a via of the net and diameter here; remembered.
  bool ViaSiteOnBoard(Point p, int32_t net, int64_t diameter) const;

  // A via of the net, diameter and drill may sit here among the board, its
  // pads, the sketch's own vias and its live wires.
  bool ViaSite(Point p, int32_t net, int64_t diameter, int64_t drill) const;

  // One record per crossed cut of the wire, in crossing order.
  std::vector<SketchConnectionReport::Crossing> Crossings(const RouteGraphWire& wire) const;
  // The live wires of other nets in the triangle whose leg there the segment
  // a-b crosses or shares an end with, in the triangle's list order.
  std::vector<uint64_t> Crossings(uint64_t layer, uint64_t triangle, Point a, Point b, int32_t net,
                                  bool first_only) const;
  // The wire's start, its crossing points, its end.
  std::vector<Point> Polyline(const RouteGraphWire& wire) const;
  // Where the wire crosses its k-th crossed cut.
  Point WirePoint(const RouteGraphWire& wire, uint64_t crossing) const;
  // Takes a live wire out of every occupant and passing list and marks it removed.
  void Remove(uint64_t wire);
  // A via here touches its own net's board copper only on centre lines.
  bool ViaClearOfOwnCopper(Point centre, int32_t net, int64_t diameter) const;

  // The crossings of the polyline with the layer's cuts; on failure `why`
  // gets the reason (left alone for fewer than two distinct points).
  static Lifted Lift(const LayerSketch& layer, const std::vector<Point>& polyline, std::string& why);
  // Appends the wire (layer, walk and cuts filled) and files it on each cut
  // at the requested place (an index into that cut's list as it stands).
  void Insert(RouteGraphWire wire, const std::vector<uint64_t>& positions);
  // Lifts and inserts a straight pad-exit neck; false when it cannot be lifted.
  bool InsertNeck(uint64_t layer, Point from, Point to, int32_t net, int64_t width, uint64_t connection);
  // A straight neck from a to b meets no live wire of another net.
  bool NeckFree(uint64_t layer, Point a, Point b, int32_t net) const;
  // The connections of every wire on an occupied, non-wall cut that does not
  // hold as it is; ascending, once each.
  std::vector<uint64_t> ConnectionsOnOverfullCuts() const;
  // Takes the connection's own vias out and relays every live wire.
  void RemoveVias(uint64_t connection);
  // Adds vias owned by the connection and relays every live wire.
  void AddVias(const std::vector<RouteVia>& vias, uint64_t connection);
  // Records every live wire's polyline, runs the change (which may alter the
  // own vias), rebuilds every layer and lifts each wire again along the
  // polyline it had; a wire that no longer lifts is lost with the reason.
  template <typename Change>
  void Relayout(Change&& change) {
    RelayoutWith(std::function<void()>(std::forward<Change>(change)));
  }

  // The cut rule. The wires on the cut fit as they stand.
  bool HoldsAsItIs(uint64_t layer, uint64_t edge) const;
  // The cut still fits with one more wire of the net and width at the place;
  // excluded wires of other nets are left out and listed in `taken`.
  bool Holds(uint64_t layer, uint64_t edge, uint64_t position, int32_t net, int64_t width,
             const std::vector<bool>* excluded, std::vector<uint64_t>* taken) const;
  // For a turn from cut `first` to cut `second` around their shared vertex:
  // (need, room) between that vertex and the wall; empty when the wall is
  // wholly of the net.
  std::optional<std::pair<int64_t, double>> WallNeed(uint64_t layer, uint64_t first, uint64_t second,
                                                     uint64_t position, uint64_t wall, int32_t net, int64_t width,
                                                     const std::vector<bool>* excluded,
                                                     std::vector<uint64_t>* taken) const;
  // 0 when the cut holds as it is, else its excess, at least 1000.
  int64_t OveruseAsItIs(uint64_t layer, uint64_t edge) const;
  // Occupied non-wall cuts that do not hold, over every layer.
  uint64_t OverfullCuts() const;
  // Their overuse added up, saturating.
  int64_t TotalOveruse() const;
  // The nets of the cut's occupants in order along it, each once.
  std::vector<int32_t> NetsAcross(uint64_t layer, uint64_t edge) const;

  // The clearance the rule asks of a wire of `net` from copper of `owner`
  // (a net, kKeepout, kOutlineNet or kUnknown), before pad extras.
  int64_t OwnerClearance(int32_t owner, int32_t net) const;
  // The clearance a wire of `net` keeps from the copper at vertex v, 0 or more.
  int64_t VertexClearance(const LayerSketch& layer, uint64_t vertex, int32_t net) const;
  // The room vertex v takes on a cut for a wire of `net`.
  int64_t VertexRoom(const LayerSketch& layer, uint64_t vertex, int32_t net) const;

  const Board& board;
  const RoutingConfig& config;
  int64_t margin = 0;
  std::map<CutKey, int64_t> cut_history;
  int64_t wall_feet = 0;
  bool bundle_nets = false;
  RoutingGeometry geometry;
  std::vector<RouteVia> board_vias;
  // Written by const queries: a sketch is used by one thread at a time.
  mutable std::map<ViaSiteKey, bool> via_site_memo;
  std::vector<LayerSketch> layers;
  MultilayerRouteGraph graph;
  std::vector<std::vector<TerminalPoint>> terminal_points;
  std::vector<std::deque<BuiltLayer>> built_layers;

 private:
  void RelayoutWith(const std::function<void()>& change);
};

// Puts wall feet into the axis-parallel sides of the polygons (and reports
// those of the outline loop in `outline_feet`): points straight across from
// nearby corners of other copper, so the partition gets a vertex opposite them.
void AddWallFeet(std::vector<std::vector<Point>>& polygons, const std::vector<int32_t>& nets,
                 const std::vector<TerminalPoint>& terminals, const std::vector<Point>& outline, int64_t reach,
                 int64_t gap, std::vector<Point>& outline_feet);

// The sketch's own vias, then the board's, of the wire's net.
std::vector<RouteVia> OwnVias(const Sketch& sketch, const RouteGraphWire& wire);

// Rewrites one wire's copper, a chain from `start` to `end`, so that it meets
// each own via it runs over at the via's centre. Copper that is not one such
// chain, or no via, leaves the lists as they are.
void JoinOwnViasAtCentres(std::vector<RouteSegment>& segments, std::vector<RouteArc>& arcs, Point start, Point end,
                          const std::vector<RouteVia>& vias);

// A length in millimetres with three decimals ("1.235", "-0.005").
std::string MmText(double nm);
// "(x, y)" in millimetres.
std::string PointText(Point p);
// "the cut between (..) and (..) on <layer>".
std::string CutText(const SketchRoomCertificate& certificate);

// The copper a validator finding names: "segment N", "arc N", "via N" or a
// bare segment number N; not found when the name or number names nothing.
NamedPiece PieceOf(const RoutePreview& preview, std::string_view name);
// The validator's findings on the copper but the disconnected terminals.
std::vector<RoutingIssue> HardIssues(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                     const RoutePreview& preview, const ValidationFocus& focus);
// The board's name of the net, else "net <id>".
std::string NetNameOf(const Board& board, int32_t net);

}  // namespace router::routing::sketch
