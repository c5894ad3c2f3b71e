#pragma once

// Grid-array fanout and the lookup of the area rule that governs a
// footprint for a net, which the escapes, the routers and the diagnosis of
// unrouted connections share.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// The last area rule of the configuration, in rule order, that sets a
// clearance or a minimum track width, applies to the net (net 0: the rules
// for every net) and whose area touches the box around the footprint's pad
// positions. Null when none does, or when the footprint has no pad. The
// pointer points into the configuration and lives as long as it.
const AreaRule* AreaRuleCovering(const Board& board, const RoutingConfig& config, const Footprint& footprint,
                                 int32_t net);

}  // namespace router::routing
