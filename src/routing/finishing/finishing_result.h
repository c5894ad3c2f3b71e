#pragma once

// Everything one finishing run returns: the finished copper, the counters of
// each finishing stage and what was refused. Counters start at zero and maps
// and lists empty; the finishing pipeline is its only producer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/finishing/tangent_realisation.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct FinishingResult {
  struct CurvedJoin {
    Point at;
    int32_t net_id = 0;
    std::string style;
    double largest_jump_per_mm = 0.0;
    double length_change_um = 0.0;
    double largest_turn_radians = 0.0;

    friend bool operator==(const CurvedJoin&, const CurvedJoin&) = default;
  };

  RoutePreview preview;
  uint64_t collinear_merged = 0;
  uint64_t taut_runs = 0;
  uint64_t taut_runs_pulled = 0;
  uint64_t taut_vertices_removed = 0;
  uint64_t taut_refused_by_validation = 0;
  std::map<std::string, uint64_t> taut_refusal_codes;
  uint64_t taut_wraps = 0;
  std::map<std::string, uint64_t> taut_wrap_refusal_codes;
  std::map<std::string, uint64_t> taut_wrap_skips;
  uint64_t compound_bends_found = 0;
  uint64_t compound_bends_smoothed = 0;
  uint64_t s_bends_found = 0;
  uint64_t s_bends_smoothed = 0;
  std::map<std::string, uint64_t> feature_refusals;
  uint64_t tessellated_arcs = 0;
  uint64_t tessellation_segments = 0;
  uint64_t tessellation_kept_arcs = 0;
  uint64_t tessellation_exact_arcs = 0;
  uint64_t joins = 0;
  uint64_t protected_width_changes = 0;
  uint64_t neck_limited_legs = 0;
  uint64_t proposed = 0;
  uint64_t curved = 0;
  std::map<std::string, uint64_t> curved_by_style;
  uint64_t refused_by_validation = 0;
  std::map<std::string, uint64_t> refused_by_style;
  std::vector<CurvedJoin> curved_joins;
  std::optional<TangentRealisationStats> tangent;
  uint64_t input_hard_findings = 0;
  uint64_t output_hard_findings = 0;
  bool rolled_back = false;
  std::vector<RoutingIssue> issues;
};

}  // namespace router::routing
