#pragma once

// The options of the sketch feasibility check: every connection laid as a
// thin wire and the cuts negotiated, before any real routing.

#include <cstdint>

#include "routing/sketch/sketch_router.h"

namespace router::routing {

struct SketchFeasibilityOptions {
  int64_t width = 0;      // nm; 0 or less: the configuration's smallest positive trace width
  int64_t clearance = 0;  // nm; 0 or less: the configuration's smallest positive clearance
  int64_t margin = 0;     // nm of slack each wire keeps at each cut
  uint64_t negotiate_rounds = 16;
  uint64_t order_seed = 0;
  SketchRouterOptions router_options;
};

}  // namespace router::routing
