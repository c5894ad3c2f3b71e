#pragma once

// Laying a complete board's named nets again from scratch: the rip-up
// stage's first step when the user names victim nets.

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"

namespace router::app {

// With the rip-up on, victim nets named and no open connection: tears the
// named nets' copper off a copy of the board, lays them again with the
// net-tree router and keeps the copy only when it is complete and has
// strictly fewer hard findings. Leaves one note either way; no note when it
// does not run.
void ReorganizeExplicitNets(CombinedRoutingResult& result, const CombinedRoutingOptions& options);

}  // namespace router::app
