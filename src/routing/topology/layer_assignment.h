#pragma once

// Layer assignment: a graph colouring of stretches of topological sections
// with the enabled copper layers, so that sections that cross or come close
// do not share a layer where they meet. Cuts made while colouring become
// through vias; each section's end stretches are moved onto a layer their
// pads reach.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/topology/realisation.h"
#include "routing/topology/topological_pipeline.h"
#include "routing/topology/topological_search.h"

namespace router::routing {

// The rules handed to the topological router; layer assignment is the only
// reader of the via budget.
struct RoutingRules {
  std::optional<uint64_t> maximum_vias;

  friend bool operator==(const RoutingRules&, const RoutingRules&) = default;
};

// "assigned", "refused_by_rules", "no_enabled_layer"; "unknown" otherwise.
std::string_view LayerAssignmentOutcome(LayerAssignmentStatus status);

LayerAssignmentResult AssignLayers(const Board& board, const geometry::RoutingPartition& partition,
                                   const TopologicalSearchResult& search, const RoutingConfig& config,
                                   const RoutingRules& rules, const RoutingTraceContext& trace,
                                   const std::vector<LayerAssignmentFeedback>& feedback);

}  // namespace router::routing
