#pragma once

// Partitions of a board's plane into triangles whose edges include every
// boundary routing must respect, so routers can move from triangle to
// triangle and count what crosses each edge. Triangles inside pads,
// keep-outs and cut-outs, and outside a concave outline, are kept: the
// boundaries only guarantee that no triangle straddles a boundary edge.

#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/partition_mesh.h"
#include "geometry/triangulation.h"

namespace router::geometry {

struct RoutingPartition {
  std::vector<Point> points;        // sorted by x then y, no duplicates
  std::vector<Triangle> triangles;  // ascending indices, sorted lexicographically
  // Every constraint edge after splitting at the points lying on it.
  std::vector<PartitionEdge> constrained;
  // Constraint edges recovery failed to make triangle edges, in the order tried.
  std::vector<PartitionEdge> unrecovered;
  std::vector<std::string> issues;  // codes, in the order raised
  // The build was stopped by its cancel callback: what it holds is partial
  // (possibly an unconstrained triangulation) and must not be used.
  bool cancelled = false;

  bool Valid() const { return issues.empty() && !triangles.empty() && unrecovered.empty() && !cancelled; }
};

// The whole board: its outline with cut-outs, the rectangle of every pad and
// every keep-out that forbids tracks. `cancel` is polled on this thread.
RoutingPartition BuildRoutingPartition(const Board& board, const PartitionCancel& cancel);

// The space between caller-given obstacle polygons inside the outer outline,
// with extra points of the caller's choice. Crossings of obstacle edges off
// the nanometre grid are first snapped onto it.
RoutingPartition BuildObstaclePartition(const Board& board, const std::vector<std::vector<Point>>& obstacles,
                                        const std::vector<Point>& extra_points);

}  // namespace router::geometry
