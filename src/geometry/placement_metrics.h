#pragma once

// A board's placement condensed into a few numbers for reports: findings,
// overlaps, wire-length estimates and the occupied area. Every sum is
// checked: one that would not fit in 64 bits is left out and recorded once.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::placement {

struct PlacementMetricsReport {
  uint64_t invalidities = 0;       // placement-geometry findings of any code
  uint64_t overlaps = 0;           // of which "PLACEMENT_ENVELOPE_OVERLAP"
  uint64_t hpwl_nm = 0;            // half-perimeter wire length over all nets
  uint64_t ratsnest_nm = 0;        // star ratsnest length over all nets
  uint64_t occupied_area_nm2 = 0;  // box around all envelopes
  std::chrono::nanoseconds duration{0};  // as passed in; nothing is measured here
  std::vector<std::string> issues;       // "PLACEMENT_METRIC_OVERFLOW" at most once

  bool Valid() const { return issues.empty(); }
};

PlacementMetricsReport CalculatePlacementMetrics(const Board& board, std::chrono::nanoseconds duration);

}  // namespace router::placement
