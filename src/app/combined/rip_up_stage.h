#pragma once

// The rip-up and reroute stage: the open connections left after the other
// stages, each tried by a rip-up transaction that cuts the nets in its way.

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "core/board.h"

namespace router::app {

// Changes the result in place. `input` holds the copper the stage's tidying
// must never remove: the pipeline's input board, or a copy of it without
// copper when that copper may change too.
void RipUpWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options, const Board& input);

}  // namespace router::app
