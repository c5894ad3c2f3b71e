#pragma once

// The editable triangle mesh behind the routing and obstacle partitions:
// constraint edges are forced in by edge flips and the Delaunay property is
// restored around them while the constraints stay locked. Every decision is
// an exact integer predicate. Only the partition code builds meshes; the
// edge record and its order are public because partitions hand out edges.

#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/board.h"
#include "geometry/triangulation.h"

namespace router::geometry {

// An edge between two points of a point list; always first < second.
struct PartitionEdge {
  uint64_t first = 0;
  uint64_t second = 0;

  friend bool operator==(const PartitionEdge&, const PartitionEdge&) = default;
};

// first ascending, then second ascending.
struct EdgeCompare {
  bool operator()(const PartitionEdge& l, const PartitionEdge& r) const {
    return l.first < r.first || (l.first == r.first && l.second < r.second);
  }
};

// A possibly empty callable; returning true asks the build to stop.
using PartitionCancel = std::function<bool()>;

namespace mesh {

using EdgeSet = std::set<PartitionEdge, EdgeCompare>;

inline constexpr uint64_t kNone = ~uint64_t{0};

// The two triangles beside an edge; kNone marks an empty slot.
struct EdgeSlots {
  uint64_t first = kNone;
  uint64_t second = kNone;
};

// One key per normalised edge; unique while point indices stay below 2^32,
// which the partition guarantees before it builds a mesh.
inline uint64_t EdgeKey(uint64_t a, uint64_t b) {
  const uint64_t lo = a < b ? a : b;
  const uint64_t hi = a < b ? b : a;
  return (lo << 32) | hi;
}

inline PartitionEdge Normalised(uint64_t a, uint64_t b) { return a < b ? PartitionEdge{a, b} : PartitionEdge{b, a}; }

// A triangulation over one fixed point list (passed to every operation).
// A triangle's position is its identity: flips rewrite two positions and
// never add or remove one.
struct Mesh {
  std::vector<Triangle> triangles;
  std::unordered_map<uint64_t, EdgeSlots> edges;
  std::vector<std::vector<uint64_t>> incident;  // per point, in attach order

  void Attach(uint64_t t);
  void Detach(uint64_t t);
};

// Segments ab and cd cross at one point inside both (touching, an end on the
// other segment, collinear overlap and zero-length segments never cross).
bool ProperlyCrosses(Point a, Point b, Point c, Point d);

// Adds the edge i-j to the set, split at every point of the x-sorted list
// that lies strictly inside it.
void InsertConstrainedEdge(EdgeSet& constraints, const std::vector<Point>& points, uint64_t i, uint64_t j);

// Flips the edge when its quadrilateral is strictly convex; `out` receives
// the new diagonal.
bool TrySwap(Mesh& mesh, const std::vector<Point>& points, const PartitionEdge& edge, PartitionEdge& out);

// Flips non-constraint edges that fail the in-circle test, starting from
// `work` (consumed), within a budget, polling `cancel` every 64 iterations.
void RestoreDelaunay(Mesh& mesh, const std::vector<Point>& points, const EdgeSet& constraints, EdgeSet& work,
                     const PartitionCancel& cancel);

// Makes `edge` (first < second) a mesh edge by flips; touched edges are
// added to `touched`. True when the edge is in the mesh afterwards.
bool RecoverEdge(Mesh& mesh, const std::vector<Point>& points, const PartitionEdge& edge, const EdgeSet& constraints,
                 EdgeSet& touched, const PartitionCancel& cancel);

}  // namespace mesh

}  // namespace router::geometry
