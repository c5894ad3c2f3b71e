#pragma once

// The shove stage: every connection still open, laid on a layer both its end
// pads reach, pushing other nets' copper aside.

#include <cstdint>
#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

// Changes the result in place. A cancel before the start leaves it untouched;
// with the shove off only `joined_before_shove` is written. A refused
// connection is recorded, never raised.
void ShoveWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options);

// The enabled layers of the stack-up on which some pad of `net` anchored
// exactly at `point` has copper, each once, front first. Empty where no pad
// of the net sits at the point (an airwire ending on a track or a via).
std::vector<std::string> LayersAtAirwireEndpoint(const Board& board, const routing::RoutingStackup& stackup,
                                                 int32_t net, Point point);

}  // namespace router::app
