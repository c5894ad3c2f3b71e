#pragma once

// Two measurements of a finished board's copper for the commands that judge
// and finish boards: how smooth it is (joins, tangent and curvature breaks,
// arcs) and how much room each track and arc has beyond the clearance asked
// for. Both read the board's own tracks, arcs, vias and pads.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct FinishingMetricsThresholds {
  double g1_tolerance_radians = 0.01;
  double g2_tolerance_per_mm = 0.1;
};

struct FinishingMetrics {
  uint64_t tracks = 0;
  uint64_t arcs = 0;
  uint64_t vias = 0;
  uint64_t octilinear_tracks = 0;
  uint64_t joins = 0;
  uint64_t g1_breaks = 0;
  uint64_t g2_breaks = 0;
  double largest_curvature_jump_per_mm = 0.0;
  double total_curvature_jump_per_mm = 0.0;
  double length_mm = 0.0;
  double arc_length_mm = 0.0;
  double smallest_arc_radius_mm = 0.0;
};

struct ClearanceMargins {
  uint64_t measured = 0;
  int64_t smallest_nm = 0;
  int64_t median_nm = 0;  // the upper median
  uint64_t at_limit = 0;  // margins under 1000 nm
};

FinishingMetrics MeasureFinishing(const Board& board, const FinishingMetricsThresholds& thresholds);

// Each track's and arc's largest extra clearance, up to `limit_nm`, at which
// it is still legal among the board's obstacles, found to within 1000 nm.
ClearanceMargins MeasureClearanceMargins(const Board& board, const RoutingConfig& config, int64_t limit_nm);

}  // namespace router::routing
