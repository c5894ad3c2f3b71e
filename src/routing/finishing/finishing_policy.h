#pragma once

// The settings one finishing run obeys: the style chain, the curve policy,
// the taut pull and its wraps, arc output and the tangent strategy.

#include <cstdint>
#include <string>

#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/tangent_realisation.h"

namespace router::routing {

struct FinishingPolicy {
  // Comma-separated style names tried in order at every join.
  std::string chain = "fillet";
  // Finishing tries curves unless told otherwise, whereas the curve policy on
  // its own defaults to off.
  CurvePolicy curve = [] {
    CurvePolicy policy;
    policy.mode = static_cast<CurveMode>(1);
    return policy;
  }();
  bool merge_collinear = true;
  bool taut = false;
  bool wrap = true;
  int64_t wrap_margin = 2000;
  int64_t wrap_near = 1000000;
  int64_t wrap_corner = 400000;
  bool features = false;
  bool tessellate = false;
  int64_t chord_error = 2000;
  int64_t exact_grid = 0;  // 0: no output grid
  bool neck_protection = true;
  TangentRealisationOptions tangent;
  int64_t clothoid_steps = 4;
  int64_t fit_tolerance = 1000;
  int64_t chaikin_iterations = 4;
  uint64_t maximum_joins = 100000;
};

}  // namespace router::routing
