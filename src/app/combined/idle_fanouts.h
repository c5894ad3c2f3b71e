#pragma once

// Removal of fanout copper no route used: the fanout stages place vias,
// necks and escape stubs before anything is routed, and after the routers,
// the shove and the rip-up some of it serves nothing.

#include "app/combined/combined_routing_result.h"

namespace router::app {

// Escape stubs whose exit no copper reaches, then grid-array fanout vias
// through which no route changes layer, with their fanout segments. Sets
// (does not add to) the two counters; does nothing without a grid fanout.
void DropIdleFanoutVias(CombinedRoutingResult& result);

// For fine-pitch fanouts: access stubs from the via to nothing, vias through
// which no route changes layer and necks nothing else touches, pass after
// pass until a pass removes nothing. Adds to the fanout's idle counters.
void DropIdleFinePitchFanouts(CombinedRoutingResult& result);

}  // namespace router::app
