#pragma once

// The views of a routing partition the topological search builds once per
// call: which triangles a net may enter, and which triangles share each edge.
// Points here are tripled (both coordinates times 3) so that the plain sum of
// a triangle's corners is exactly three times its centroid; coordinates must
// stay below a third of the 64-bit range, which board coordinates do.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"

namespace router::routing::topology_view {

// Field order differs from router::Bounds on purpose.
struct Box {
  int64_t min_x = 0;
  int64_t max_x = 0;
  int64_t min_y = 0;
  int64_t max_y = 0;
};

struct Region {
  std::vector<Point> polygon;  // tripled
  Box box;
  int32_t net = 0;  // 0 for a keep-out
  bool blocks = false;
  bool binds = false;
};

struct Classification {
  std::vector<bool> inside;
  std::vector<bool> blocked;
  std::vector<std::vector<int32_t>> region_nets;
  std::vector<std::vector<int32_t>> binding_nets;
  std::vector<std::vector<uint64_t>> region_triangles;
};

// The edge key itself is the hash.
struct EdgeKeyHash {
  size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
};

inline constexpr uint64_t kNoTriangle = ~uint64_t{0};

struct Dual {
  std::unordered_map<uint64_t, std::array<uint64_t, 2>, EdgeKeyHash> edge_triangles;
  std::unordered_map<uint64_t, bool, EdgeKeyHash> constrained;
};

// (lower index * 2^32) + higher index; point indices stay below 2^32.
uint64_t EdgeKey(uint64_t p, uint64_t q);

std::vector<Point> Tripled(const std::vector<Point>& points);
// The points must not be empty.
Box BoxOf(const std::vector<Point>& points);
Classification ClassifyTriangles(const geometry::RoutingPartition& partition, const std::vector<Region>& regions,
                                 const std::vector<Point>& tripled_outline, bool outline_usable);
bool Enterable(const Classification& classification, uint64_t triangle, int32_t net);
Dual BuildDual(const geometry::RoutingPartition& partition);

}  // namespace router::routing::topology_view
