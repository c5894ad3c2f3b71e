#pragma once

// Shortening finished routes at 45 degrees: the final smoothing of a
// finished route, the counters every pass fills, and the light cleanup
// net-tree routing runs on each tree it lays.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/graph/route_graph.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

// Counters of one shortening run; durations are steady-clock nanoseconds.
struct RouteCleanupMetrics {
  uint64_t input_segments = 0;
  uint64_t output_segments = 0;
  int64_t input_length_nm = 0;
  int64_t output_length_nm = 0;
  uint64_t shortcuts_evaluated = 0;
  uint64_t shortcuts_accepted = 0;
  uint64_t component_fanout_groups = 0;
  uint64_t component_fanout_hubs_evaluated = 0;
  uint64_t component_fanout_groups_accepted = 0;
  std::map<std::string, uint64_t> component_fanout_refusals;  // refusal code -> count
  uint64_t searches = 0;
  bool search_budget_exhausted = false;
  uint64_t deletion_passes = 0;
  uint64_t deletion_validations = 0;
  uint64_t deletions_accepted = 0;
  uint64_t excluded_contact_nets = 0;
  uint64_t region_pairs_tried = 0;
  uint64_t region_pairs_joined = 0;
  uint64_t region_search_nodes = 0;
  bool region_budget_exhausted = false;
  int64_t lines_runtime = 0;
  int64_t chains_runtime = 0;
  int64_t subpaths_runtime = 0;
  int64_t junctions_runtime = 0;
  int64_t branches_runtime = 0;
  int64_t regions_runtime = 0;
  int64_t final_validation_runtime = 0;
  int64_t runtime = 0;
};

// The lengths in nanometres that bound the pad-centre repair; a negative
// value counts as zero wherever it serves as a growth allowance.
struct PadEntryRepairLimits {
  int64_t repair_growth = 0;       // one accepted change of the entry phases
  int64_t neck_repair_growth = 0;  // one accepted neck repair
  int64_t neck_bend_reach = 0;     // how far a neck's free end may lie from a track bent through it
};

// The outcome of `SmoothFinishedRoute45`.
struct FinalSmoothingResult {
  RoutePreview preview;              // the smoothed route when `improved`, else a copy of the input
  RouteValidationReport validation;  // of `preview`, the whole route with connectivity
  RouteCleanupMetrics metrics;
  RouteGraphAnalysis graph_analysis;  // of the graph the tree-chains pass builds as it starts; zero without it
  uint64_t nets_changed = 0;          // nets some pass changed; 0 when the input is returned
  uint64_t nets_unchanged = 0;        // the rest of the route's nets
  bool improved = false;
  // The lines pass's per-net issues in ascending net order, or the single
  // finding the smoothed route introduced.
  std::vector<RoutingIssue> rejection_issues;
  std::vector<std::string> stage_rejections;  // "<pass>: <reason>" per refused pass, in refusal order
  std::string outcome;                        // why the input was kept; empty when `improved`
};

// The outcome of `CleanupRoutePreview45`.
struct RouteCleanupResult {
  RoutePreview preview;               // the copper to use: the rebuilt one when improved, else the input
  RouteValidationReport validation;   // of `preview`
  RouteCleanupMetrics metrics;
  bool improved = false;
  // Why the rebuilt copper was not kept: the geometry's findings or its own
  // validation findings; empty when there is no such reason.
  std::vector<RoutingIssue> rejection_issues;
};

// Shortens and simplifies a finished route in a fixed order of passes,
// keeping a pass's change only when it adds no finding, loses no join and
// parts no pour, and returns the smoothed route only when it is strictly
// better than the input; otherwise the input with the reason in `outcome`.
// The limits, in order: places the chain-subpath and branch passes try,
// the free-space search budget of the tree-chain and junction passes, the
// net pairs and the search nodes of the region pass. `control` may be null.
// Reaching, with copper to work on, a pass whose engine is not built yet
// raises std::logic_error naming the pass; an empty route reaches none.
FinalSmoothingResult SmoothFinishedRoute45(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                           const RoutePreview& route, RoutingControl* control,
                                           unsigned long long rejoin_places, unsigned long long tree_searches,
                                           unsigned long long region_pairs, unsigned long long region_nodes,
                                           const PadEntryRepairLimits& pad_entry_limits);

// The pad-entry repair of the smoothing's last pass run alone, followed by
// the removal of dead-end segments it left: the repaired route, or nothing
// when no change was kept or the repaired route as a whole adds a finding,
// loses a join or leaves more poured connections unmade than `route`.
std::optional<RoutePreview> RepairPadEntries(const Board& board, const RoutingScope& scope,
                                             const RoutingConfig& config, const RoutePreview& route,
                                             const PadEntryRepairLimits& limits);

// Rebuilds every run of consecutive segments with fewer segments between the
// run's own points, each allowed by the angle policy and legal, and keeps the
// result only when it is shorter (or as long with fewer segments) and valid.
// Arcs and vias are carried into the rebuilt copper unchanged.
RouteCleanupResult CleanupRoutePreview45(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                         const RoutePreview& route);

}  // namespace router::routing
