#pragma once

// The topological router's layer assignment and the result of its pipeline,
// which keeps the best of its passes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "routing/model/routing_model.h"
#include "routing/topology/realisation.h"
#include "routing/topology/topological_search.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

enum class LayerAssignmentStatus : int32_t {
  assigned = 0,
  refused_by_rules = 1,
  no_enabled_layer = 2,
};

// One stretch of a section on one layer; positions inclusive.
struct SectionRun {
  uint64_t section = 0;
  uint64_t first_position = 0;
  uint64_t last_position = 0;
  RoutingLayer layer = 0;

  friend bool operator==(const SectionRun&, const SectionRun&) = default;
};

// A rule that limited the assignment and the numbers behind it.
struct BoundRule {
  std::string rule;  // "RULE_LAYER_DISABLED", "RULE_VIA_BUDGET_EXHAUSTED"
  std::string detail;

  friend bool operator==(const BoundRule&, const BoundRule&) = default;
};

struct LayerAssignmentResult {
  std::vector<SectionRun> runs;
  std::vector<RouteVia> vias;
  std::vector<TopologicalCrossing> unresolved_crossings;
  std::vector<TopologicalProximity> unresolved_proximities;
  std::vector<LayerAssignmentFeedback> unresolved_feedback;
  std::vector<BoundRule> bound_rules;
  std::vector<RoutingIssue> issues;
  LayerAssignmentStatus status = LayerAssignmentStatus::no_enabled_layer;
  uint64_t splits = 0;

  // Assigned, with no issue; unresolved pairs and bound rules do not matter.
  bool Assigned() const;
  // Assigned, with no issue and nothing unresolved.
  bool Complete() const;
};

// The kept pass of the topological pipeline; the first four members belong
// to the same pass.
struct TopologicalRouteResult {
  TopologicalSearchResult search;
  LayerAssignmentResult layers;
  RealisationResult realisation;
  RouteValidationReport validation;
  uint64_t iterations = 0;
  uint64_t best_iteration = 0;
  std::vector<uint64_t> realised_per_iteration;
};

}  // namespace router::routing
