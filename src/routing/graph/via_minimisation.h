#pragma once

// Via minimisation: whole runs of a finished route moved to another layer so
// that the vias between them can go.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"

namespace router::routing {

// A maximal chain of consecutive route segments of one layer, width and net;
// each segment starts where the one before it ends.
struct Run {
  std::vector<RouteSegment> segments;
  RoutingLayer layer = 0;  // its first segment's at the start, the new one after a flip
  int32_t net_id = 0;
};

struct ViaMinimisationResult {
  RoutePreview route;                 // the reduced route when improved, else the input
  std::vector<RoutingIssue> issues;   // validation findings of `route`
  uint64_t vias_before = 0;
  uint64_t vias_after = 0;            // equals vias_before unless improved
  uint64_t flips_tried = 0;
  uint64_t flips_applied = 0;
  bool improved = false;
  std::string outcome;                // why nothing was adopted; empty when improved
  std::vector<RoutingIssue> findings; // an unusable geometry's, or a refused reduction's
  int64_t runtime_ns = 0;
};

// Moves whole runs between vias to other layers, greedily and where the rules
// allow, and drops the vias that then join runs of one layer. The reduced
// route is adopted only with strictly fewer vias and no finding code more
// often than in the input; otherwise the input comes back with a reason.
ViaMinimisationResult MinimiseVias(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                   const RoutePreview& route);

}  // namespace router::routing
