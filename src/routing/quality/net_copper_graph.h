#pragma once

// One net's routed copper as a graph: nodes are points on copper layers,
// edges are pieces of copper (track stretches and whole arcs) or joints of
// length 0 (vias, pad layers, pads sharing copper, copper ends inside pads).
// Shortest paths over it tell which copper joins two pads.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/board.h"

namespace router::routing {

// The copper on the shortest path between two pads; each list ascending,
// without repeats.
struct CopperPath {
  bool found = false;
  std::vector<uint64_t> tracks;
  std::vector<uint64_t> arcs;
  std::vector<uint64_t> vias;
};

// The tracks, arcs and vias on the shortest copper path of `net` between two
// of its pads. Not found (all lists empty) when a pad index is out of range,
// a pad is of another net or on no listed copper layer, or the net's copper
// does not join the two.
CopperPath CopperPathBetween(const Board& board, int32_t net, uint64_t footprint_a, uint64_t pad_a,
                             uint64_t footprint_b, uint64_t pad_b);

// The graph's parts, shared by the route-quality measurements only. Copper
// layers are named by their index in the layer list (`CopperLayers`).
namespace route_quality {

inline constexpr uint64_t kNoEdge = std::numeric_limits<uint64_t>::max();

// The circle behind one routed arc.
struct ArcShape {
  bool is_arc = false;  // false: start, mid and end are collinear; only `length` is set
  double centre_x = 0;
  double centre_y = 0;
  double radius = 0;
  double start_angle = 0;  // radians, as atan2 gives it
  double sweep = 0;        // signed, from start to end through mid
  double length = 0;       // nm
};

struct PadSlot {
  uint64_t footprint = 0;
  uint64_t pad = 0;
  Point at;                     // the pad's anchor on the board
  std::vector<uint64_t> layers; // layer-list indices, ascending
  uint64_t node = 0;            // written by BuildGraph
};

struct NetParts {
  std::vector<PadSlot> pads;
  std::vector<uint64_t> tracks;  // board indices, in board order
  std::vector<uint64_t> arcs;
  std::vector<uint64_t> vias;
};

enum class EdgeKind : int32_t {
  TrackPiece = 0,  // the stretch of a track between two consecutive nodes on it
  Arc = 1,         // a whole arc, start node to end node
  Via = 2,         // a via's layer-0 node to its node on another layer
  PadJoint = 3,    // a pad's layers, pads sharing copper or jumpered
  PadEntry = 4,    // a copper end inside a pad's copper to the pad's node
};

struct Edge {
  uint64_t from = 0;
  uint64_t to = 0;
  int32_t kind = 0;  // an EdgeKind value
  double length = 0;
  uint64_t layer = 0;
  Point start;        // the copper piece's ends, for kinds 0 and 1
  Point end;
  uint64_t item = 0;  // the track (kind 0) or arc (kind 1) index
};

struct NetGraph {
  struct Node {
    uint64_t layer = 0;
    Point at;
    bool pad = false;            // a pad slot placed a node here
    std::vector<uint64_t> vias;  // the vias that placed a node here, in order
  };

  std::map<std::tuple<uint64_t, int64_t, int64_t>, uint64_t> index;
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::vector<std::vector<uint64_t>> incident;  // per node, edge indices in order added

  // The node at exactly this layer and point, created when missing.
  uint64_t NodeAt(uint64_t layer, Point at);
  void Add(const Edge& edge);
};

struct ShortestPaths {
  std::vector<double> distance;         // +infinity where never reached
  std::vector<uint64_t> previous_edge;  // kNoEdge for the source and the unreached
};

ArcShape ShapeOf(const TrackArc& arc);
// The board's copper layer names in board order; "F.Cu", "B.Cu" when none is flagged.
std::vector<std::string> CopperLayers(const Board& board);
// The layer-list indices the pad lies on, ascending.
std::vector<uint64_t> PadLayers(const std::vector<std::string>& layers, const Footprint& footprint, const Pad& pad);
// The net's graph; writes each pad slot's `node`. `shapes` holds every arc of
// the board, indexed by board arc index.
NetGraph BuildGraph(const Board& board, const std::vector<std::string>& layers, NetParts& parts,
                    const std::vector<ArcShape>& shapes);
ShortestPaths Dijkstra(const NetGraph& graph, uint64_t source);

}  // namespace route_quality
}  // namespace router::routing
