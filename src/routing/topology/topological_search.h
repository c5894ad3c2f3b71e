#pragma once

// Topological search: for every net of a scope, a tree of sections through
// the triangles of the board's routing partition, before any layer or exact
// coordinate is chosen. These are its records; they refer to each other only
// by unsigned 64-bit positions (terminal, section, triangle and point indices).

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/partition_mesh.h"
#include "geometry/routing_partition.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"

namespace router::routing {

struct TopologicalTerminal {
  int32_t net = 0;
  uint64_t footprint = 0;
  uint64_t pad = 0;
  std::string reference;
  std::string pad_name;
  Point position;                   // sum of the four pad corners / 4, truncating
  std::vector<uint64_t> triangles;  // never empty for a stored terminal
};

// `triangles` holds one more element than `edges`; the i-th edge is shared by
// the i-th and the next triangle; edges keep the lower point index first.
struct TopologicalSection {
  int32_t net = 0;
  uint64_t from_terminal = 0;
  uint64_t to_terminal = 0;
  std::vector<geometry::PartitionEdge> edges;
  std::vector<uint64_t> triangles;
};

struct TopologicalCrossing {
  uint64_t first_section = 0;
  uint64_t second_section = 0;
  uint64_t triangle = 0;
};

// The distance to keep is the configuration's track width plus its clearance.
struct TopologicalProximity {
  uint64_t first_section = 0;
  uint64_t second_section = 0;
  uint64_t first_position = 0;
  uint64_t second_position = 0;
};

struct EdgeOccupancy {
  geometry::PartitionEdge edge;
  std::vector<uint64_t> occupants;  // section indices in their order along the edge
};

// 0 complete; the labels of the others are "partial", "no-path",
// "no-terminal" and "poured".
enum class TopologicalNetStatus : int32_t {
  complete = 0,
  partial = 1,
  no_path = 2,
  no_terminal = 3,
  poured = 4,
};

struct TopologicalNetResult {
  int32_t net = 0;
  std::string net_name;
  TopologicalNetStatus status = TopologicalNetStatus::complete;
  uint64_t connections_wanted = 0;
  uint64_t connections_made = 0;
  std::vector<uint64_t> sections;
};

struct TopologicalSearchResult {
  std::vector<TopologicalTerminal> terminals;
  std::vector<TopologicalSection> sections;
  std::vector<TopologicalCrossing> crossings;
  std::vector<TopologicalProximity> proximities;
  std::vector<EdgeOccupancy> edge_occupancy;
  std::vector<TopologicalNetResult> nets;
  std::vector<RoutingIssue> issues;
  uint64_t expansions = 0;
  uint64_t free_triangles = 0;
  uint64_t refused_by_obstacle = 0;
  uint64_t refused_by_capacity = 0;
  uint64_t refused_by_edge_of_world = 0;
  uint64_t refused_by_occupied = 0;

  uint64_t ConnectionsWanted() const;
  uint64_t ConnectionsMade() const;
};

// An extra cost charged each time a search crosses the edge; several entries
// for one edge add up.
struct EdgePenalty {
  geometry::PartitionEdge edge;
  int64_t penalty_nm = 0;
};

// For every net of the scope, a tree of sections through the partition's
// triangles, under the room of each side, the edge penalties and the cost of
// crossing this call's sections and the anticipated ones. Never throws:
// whole-search problems are issues, the rest net statuses and trace events.
TopologicalSearchResult SearchTopology(const Board& board, const geometry::RoutingPartition& partition,
                                       const RoutingScope& scope, const RoutingConfig& config,
                                       const std::vector<EdgePenalty>& edge_penalties,
                                       const RoutingTraceContext& trace,
                                       const std::vector<TopologicalSection>& anticipated_sections,
                                       const RoutingControl* control);

// The label a topological route prints for a status; empty for complete.
std::string_view TopologicalNetStatusLabel(TopologicalNetStatus status);

// A run of a section pulled taut through its edges.
struct TautPath {
  std::vector<Point> points;     // nm; from the start point to the end point
  uint64_t narrowest_edge = 0;   // index into the section's edges; 0 for an empty range
  int64_t narrowest_nm = 0;      // floor of that edge's length; 0 for an empty range
  bool squeezed = false;         // some edge was not longer than twice the clearance distance
};

// The shortest line from `start` through the section's edges first <= k <
// min(end, edge count) to `end` that keeps `clearance` from the edges' end
// points where the edges allow it: each edge longer than twice the clearance
// is narrowed by it at both ends, and each corner of the pulled path is moved
// out along its bisector by the clearance over the sine of half its angle,
// at most four times the clearance.
TautPath PullTaut(const geometry::RoutingPartition& partition, const TopologicalSection& section, Point start,
                  Point end, int64_t clearance, uint64_t first_edge, uint64_t end_edge);

// Records the partition in the trace: "partition_built", then one
// "constraint_recovery" per unrecovered edge.
void TracePartition(const RoutingTraceContext& trace, const geometry::RoutingPartition& partition);

}  // namespace router::routing
