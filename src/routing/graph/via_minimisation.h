#pragma once

// Via minimisation: whole runs of a finished route moved to another layer so
// that the vias between them can go.

#include <cstdint>
#include <vector>

#include "routing/model/routing_model.h"

namespace router::routing {

// A maximal chain of consecutive route segments of one layer, width and net;
// each segment starts where the one before it ends.
struct Run {
  std::vector<RouteSegment> segments;
  RoutingLayer layer = 0;  // its first segment's at the start, the new one after a flip
  int32_t net_id = 0;
};

}  // namespace router::routing
