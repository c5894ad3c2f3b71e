#pragma once

// The shove stage: every connection still open, laid on a layer both its end
// pads reach, pushing other nets' copper aside.

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"

namespace router::app {

// Changes the result in place. A cancel before the start leaves it untouched;
// with the shove off only `joined_before_shove` is written.
void ShoveWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options);

}  // namespace router::app
