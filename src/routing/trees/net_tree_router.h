#pragma once

// Net-tree routing: every multi-pin net of a board laid as a tree of
// two-terminal branches. This header holds the routing policy and the net
// orders it chooses between.

#include <cstdint>
#include <string_view>
#include <vector>

namespace router::routing {

// The order in which the nets of a board are routed.
enum class TreeNetOrder : int32_t {
  AscendingId = 0,
  DescendingId = 1,
  MostTerminalsFirst = 2,
  FewestTerminalsFirst = 3,
  BoundingBoxRules = 4,
  ShortestFirst = 5,
  SeededShuffle = 6,
};

// "ascending-id", "descending-id", "most-terminals-first",
// "fewest-terminals-first", "bounding-box-rules", "shortest-first",
// "seeded-shuffle"; "unknown" for any other value.
constexpr std::string_view TreeNetOrderName(TreeNetOrder order) {
  switch (order) {
    case TreeNetOrder::AscendingId:
      return "ascending-id";
    case TreeNetOrder::DescendingId:
      return "descending-id";
    case TreeNetOrder::MostTerminalsFirst:
      return "most-terminals-first";
    case TreeNetOrder::FewestTerminalsFirst:
      return "fewest-terminals-first";
    case TreeNetOrder::BoundingBoxRules:
      return "bounding-box-rules";
    case TreeNetOrder::ShortestFirst:
      return "shortest-first";
    case TreeNetOrder::SeededShuffle:
      return "seeded-shuffle";
  }
  return "unknown";
}

// How a net-tree run routes. Callers set every field.
struct TreeRoutingPolicy {
  TreeNetOrder net_order = TreeNetOrder::AscendingId;
  // Cut the corners of each net's copper at 45 degrees while routing.
  bool cleanup_45 = false;
  // Nets routed before all others, in list order (the explicit order).
  std::vector<int32_t> priority_nets;
  // The tree's Prim-Dijkstra trade-off in thousandths: 0 a minimum spanning
  // tree, 1000 a shortest-path tree.
  uint32_t prim_dijkstra_gamma = 0;
  // When not empty, only these nets are considered.
  std::vector<int32_t> nets;
  // Remove each net's idle copper after it is routed.
  bool tidy = false;
  // Publish each accepted branch's copper on the run's control.
  bool publish_copper = false;
};

}  // namespace router::routing
