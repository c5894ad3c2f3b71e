#pragma once

// Fixture boards for net-tree routing: surface pads of 1 x 1 mm on F.Cu of a
// rectangular two-layer board, one single-pad footprint per pad, and the
// policy every strategy run of the comparison uses.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/trees/net_tree_router.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::tree_testing {

using routing::testing::kMm;

struct FixturePad {
  int32_t net = 0;
  Point at;  // millimetres
};

// A `width` x `height` mm board with nets 1.. named in order and the pads
// placed in list order (footprint i holds pad i).
inline Board PadBoard(int64_t width, int64_t height, const std::vector<std::string>& nets,
                      const std::vector<FixturePad>& pads) {
  Board board = routing::testing::FixtureBoard(width * kMm, height * kMm, nets);
  for (size_t i = 0; i < pads.size(); ++i) {
    const uint64_t footprint = routing::testing::AddFootprint(
        board, "P" + std::to_string(i + 1), Point{pads[i].at.x * kMm, pads[i].at.y * kMm});
    routing::testing::AddSmdPad(board, footprint, "1", Point{0, 0}, Point{kMm, kMm}, pads[i].net);
  }
  board.RebuildDerivedData();
  return board;
}

inline TreeRoutingPolicy StrategyPolicy(TreeNetOrder order = TreeNetOrder::AscendingId, bool cleanup = false) {
  TreeRoutingPolicy policy;
  policy.net_order = order;
  policy.cleanup_45 = cleanup;
  policy.tidy = true;
  policy.publish_copper = true;
  return policy;
}

// The routing configuration of a fixture board: its own stack-up, the
// default widths, a 0.5 mm grid.
inline RoutingConfig TreeConfig() { return routing::testing::FixtureConfig(); }

}  // namespace router::routing::tree_testing
