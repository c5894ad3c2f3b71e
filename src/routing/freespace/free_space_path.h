#pragma once

// The shortest legal path of one conductor between two points on one layer,
// through the free space of a routing geometry, with no grid or partition.
// The straight segment is tried first; under the any-angle policy a search
// follows over the corners of the obstacles near the ends (nudged one
// nanometre outward), window by widening window. Obstacles only supply the
// corners: every legality decision is the classifiers'. Every cap that cuts
// the work is reported, so a caller can tell a proven absence of a path from
// a search that stopped at a bound.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct FreeSpacePathOptions {
  // One search window per entry, in order: a percentage of the straight
  // distance between the ends.
  std::vector<int32_t> window_percents;
  uint64_t max_obstacles = 0;  // inflated obstacles kept per window; 0 keeps none
  std::vector<Point> extra_points;
  // When present, the ends, obstacle corners and candidate points must lie
  // in this closed box.
  std::optional<Bounds> region;
  uint64_t max_points = 0;      // per window, ends included; 0 no cap, below 2 counts as 2
  uint64_t max_expansions = 0;  // over the whole call; 0 no cap
  std::optional<uint64_t> max_length;  // nm; prunes and turns the search into A*
  const RoutingControl* control = nullptr;
};

struct FreeSpacePathResult {
  std::vector<Point> points;  // first end, intermediate points, second end; empty without a path
  uint64_t obstacles = 0;     // inflated obstacles of the last window whose search began
  uint64_t candidates = 0;    // candidate points of that window
  uint64_t windows = 0;
  uint64_t segment_tests = 0;  // segment-cache misses, whole call
  uint64_t point_tests = 0;
  uint64_t expansions = 0;
  uint64_t points_beyond_length = 0;
  uint64_t steps_beyond_length = 0;
  bool bounded = false;  // a cap cut obstacles, points or expansions (even when a path was found)
  bool cancelled = false;
};

// `half_width` is the conductor's reach as the classifiers take it: half the
// track width plus the geometry's base clearance. Pure apart from its result
// and the profiling counters; safe on any thread.
FreeSpacePathResult FindFreeSpacePath(const RoutingGeometry& geometry, Point from, Point to, RoutingLayer layer,
                                      int32_t net, int64_t half_width, AnglePolicy policy,
                                      const FreeSpacePathOptions& options);

}  // namespace router::routing
