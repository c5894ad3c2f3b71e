#pragma once

// Grid-array fanout and the lookup of the area rule that governs a
// footprint for a net, which the escapes, the routers and the diagnosis of
// unrouted connections share.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct GridArrayFanoutResult {
  // One via per placed via and one segment per dogbone neck, in placement
  // order; no arcs.
  RoutePreview preview;
  uint64_t arrays = 0;
  uint64_t balls = 0;
  uint64_t escaping_on_mount_layer = 0;
  uint64_t needing_no_via = 0;
  uint64_t vias_in_balls = 0;
  uint64_t dogbones = 0;
  uint64_t narrow_hole_webs = 0;
  int64_t smallest_hole_web_nm = 0;
  // Fanout vias no route reached, counted by the combined stages afterwards.
  uint64_t idle_vias_dropped = 0;
  std::vector<std::string> refusals;  // one line per inner ball without a via

  friend bool operator==(const GridArrayFanoutResult&, const GridArrayFanoutResult&) = default;
};

// The last area rule of the configuration, in rule order, that sets a
// clearance or a minimum track width, applies to the net (net 0: the rules
// for every net) and whose area touches the box around the footprint's pad
// positions. Null when none does, or when the footprint has no pad. The
// pointer points into the configuration and lives as long as it.
const AreaRule* AreaRuleCovering(const Board& board, const RoutingConfig& config, const Footprint& footprint,
                                 int32_t net);

}  // namespace router::routing
