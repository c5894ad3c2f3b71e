#pragma once

// Rejoining a net's separated copper: the result record its callers apply to
// their board (copper to add, floating and idle copper to remove).

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct RejoinResult {
  RoutePreview copper;                   // every successful join's copper, in join order
  std::vector<uint64_t> removed_tracks;  // the net's floating tracks, ascending board indices
  std::vector<uint64_t> removed_vias;    // the net's floating vias, ascending board indices
  // The net's idle vias, by position, in the via list left after `removed_vias`.
  std::vector<Point> removed_idle_vias;
  uint64_t components_before = 0;  // pad groups after the clean-up, before any join
  uint64_t components_after = 0;   // pad groups at the end
  uint64_t joins = 0;
  std::vector<RoutingIssue> issues;  // "ROUTING_REJOIN_FAILED" per failed join, "ROUTING_CANCELLED"
};

}  // namespace router::routing
