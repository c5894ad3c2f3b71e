#pragma once

// The connectivity graph of a route's copper: nodes where copper of one net
// meets on one layer, pieces of track or arc between them, chains (runs of
// pieces through plain two-way nodes) and layer joins (nodes made one
// without a piece: a pad's or via's stack, overlapping copper, a zone fill).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/placement/density_map.h"

namespace router::routing {

struct RouteTreeNode {
  Point position;
  RoutingLayer layer = 0;
  int32_t net = 0;
  // The node may not move: pad or via node, on board copper, a pad contact,
  // in a zone fill, a protected point, on an arc's interior, a wire's end on
  // copper. Never lowered once raised.
  bool anchored = false;
  // Pieces that start, end or lie on this node, ascending; a piece whose ends
  // are both this node is listed twice.
  std::vector<uint64_t> pieces;
};

struct RouteTreePiece {
  Point start;
  Point end;
  RoutingLayer layer = 0;
  int64_t width = 0;
  int32_t net = 0;
  std::optional<Point> mid;  // present exactly for an arc
  uint64_t source = 0;       // the preview segment (or arc, with `mid`) it was cut from
  uint64_t start_node = 0;
  uint64_t end_node = 0;
  std::vector<uint64_t> interior_nodes;  // only arcs keep any after a build
};

struct RouteTreeChain {
  struct Step {
    uint64_t piece = 0;
    bool reversed = false;  // walked from the piece's end node to its start node
  };
  uint64_t first_node = 0;
  uint64_t last_node = 0;
  std::vector<Step> steps;
  bool carries_nodes = false;
};

// One sketch wire held in a route graph.
struct RouteGraphWire {
  int32_t net = 0;
  int64_t width = 0;
  uint64_t layer = 0;  // sketch layer index
  Point start;
  Point end;
  Point copper_start;
  Point copper_end;
  int64_t start_neck_width = 0;
  int64_t end_neck_width = 0;
  std::vector<uint64_t> triangles;
  std::vector<uint64_t> edges;
  std::vector<uint64_t> crossing_ranks;
  uint64_t connection = 0;
  uint64_t start_node = 0;
  bool start_attached = false;
  uint64_t end_node = 0;
  bool end_attached = false;
  bool lost = false;
  std::string note;
  bool removed = false;
  bool neck = false;
};

struct MultilayerRouteGraph {
  std::vector<RouteTreeNode> nodes;  // creation order; indices never change
  std::vector<RouteTreePiece> pieces;
  std::vector<RouteTreeChain> chains;
  std::vector<std::vector<uint64_t>> layer_joins;
  std::vector<std::pair<uint64_t, uint64_t>> pad_contacts;  // (pad node, copper node)
  std::vector<RouteGraphWire> wires;
  std::vector<RouteVia> topology_vias;
  std::vector<uint64_t> topology_via_owners;
  std::vector<std::vector<uint64_t>> node_wires;
  uint64_t built_layer_joins = 0;
  // The build was stopped by its control; nothing else of the graph is a result.
  bool cancelled = false;

  // Attaches both ends of `wire` to nodes of its net on `layer` (found or
  // made; a new node on a piece of that net and layer is listed on it and
  // anchored, the piece stays whole), appends the wire and refreshes.
  void InsertTopologyWire(RouteGraphWire wire, RoutingLayer layer);
  // Rebuilds the topology vias' layer joins after the build's own and the
  // per-node lists of live wires. Throws std::out_of_range for a via that
  // reaches layer 64 or beyond, leaving `node_wires` as it was.
  void RefreshTopologyLinks();
  // An attached end reads its node's position, an unattached one its own.
  Point WireStart(const RouteGraphWire& wire) const;
  Point WireEnd(const RouteGraphWire& wire) const;
};

// Counts of a route graph; the last three come from a density map.
struct RouteGraphAnalysis {
  uint64_t nets = 0;  // distinct nets among nodes and all wires
  uint64_t nodes = 0;
  uint64_t anchored_nodes = 0;
  uint64_t pieces = 0;
  uint64_t chains = 0;
  uint64_t chains_carrying_nodes = 0;
  uint64_t closed_chains = 0;
  uint64_t laid_wires = 0;  // neither lost nor removed
  uint64_t layer_joins = 0;
  uint64_t largest_degree = 0;  // longest node piece list
  uint64_t cells = 0;
  uint64_t overflow_cells = 0;
  uint32_t maximum_demand = 0;
};

// The counts of the graph, whatever its `cancelled` flag says.
RouteGraphAnalysis AnalyzeMultilayerRouteGraph(const MultilayerRouteGraph& graph);
// The same with the map's cells, overflowing cells and largest demand.
RouteGraphAnalysis AnalyzeMultilayerRouteGraph(const MultilayerRouteGraph& graph, const DensityMap& map);

// The graph of the preview's copper together with the board's pads, vias,
// tracks, arcs and zone fills. `config` supplies only its stack-up. Nodes at
// `protected_points` are anchored. A stop requested through `control`
// (may be null) comes back as `cancelled`. Throws std::out_of_range for a
// preview via reaching layer 64 or beyond.
MultilayerRouteGraph BuildMultilayerRouteGraph(const Board& board, const RoutingConfig& config,
                                               const RoutePreview& preview, std::span<const Point> protected_points,
                                               RoutingControl* control);

// The crossing of a-b with c-d when they cross properly (no touching end, no
// collinear overlap), rounded to whole nanometres with exact halves away from
// zero; empty otherwise.
std::optional<Point> RoundedSegmentCrossing(Point a, Point b, Point c, Point d);

}  // namespace router::routing
