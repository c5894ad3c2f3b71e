#pragma once

// Bending a polyline track path around the obstacles its segments run into:
// each segment that collides with an obstacle of a net tries to pass that
// obstacle's box by one or two of its corners, the shortest acceptable
// candidate first. The repaired path is returned only when it has fewer
// illegal segments than the input had.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct DetourResult {
  std::vector<Point> path;        // the detoured path, or a copy of the input
  uint64_t detours = 0;           // detours inserted over all sweeps; 0 when the input comes back
  uint64_t illegal_segments = 0;  // refused segments of `path` (zero-length ones are not counted)
};

// Judges every segment with `ClassifyRoutingSegment` under the layer, net,
// reach (half the track width plus the clearance) and angle policy given,
// and sweeps the whole path at most `sweeps` times.
DetourResult DetourAroundObstacles(const RoutingGeometry& geometry, const std::vector<Point>& path,
                                   RoutingLayer layer, int32_t net, int64_t reach, AnglePolicy policy,
                                   uint64_t sweeps);

}  // namespace router::routing
