#pragma once

// The options of one native grid route and the routing configuration they
// make on a board. BuildNativeRoutingConfig is a pure function of the board
// and the options: every stage that needs the run's configuration calls it
// again rather than keeping one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/fanout/fine_pitch_fanout.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/maze/broad_phase.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/model/stage_methods.h"
#include "routing/trees/net_tree_router.h"
#include "routing/validation/routing_validator.h"
#include "rules/rules_model.h"

namespace router::app {

// Copies share the declarations and the three borrowed pointers.
struct BoardRoutingOptions {
  int64_t trace_width = 250000;
  int64_t clearance = 250000;
  int64_t hole_clearance = 0;
  int64_t edge_clearance = 0;
  int64_t minimum_track_width = 0;  // 0: the project states none
  int64_t neck_down_width = 0;
  int64_t output_quantum = 0;  // 0: the configuration's own output resolution
  int64_t via_diameter = 800000;
  int64_t via_drill = 400000;
  int64_t grid_step = 500000;  // 0 or less: a quarter of the densest package's pitch
  int64_t maximum_expansions = 250000;
  int64_t via_cost = 10000000;
  int64_t history_cost = 0;
  int64_t crossing_cost = 50000000;
  int64_t escape_via_cost = 0;
  int64_t maximum_access_rings = 4;
  int64_t routing_passes = 1;
  int64_t attempt_workers = 0;
  int64_t net_workers = 0;
  int64_t search_margin = 0;
  compute::BroadPhaseBackend* broad_phase = nullptr;  // not owned
  routing::TreeNetOrder net_order = routing::TreeNetOrder::MostTerminalsFirst;
  uint32_t prim_dijkstra_gamma = 0;
  routing::AnglePolicy angle_policy = routing::AnglePolicy::orthogonal;
  bool pattern_routing = false;
  bool diagonal_search = true;
  int64_t fine_grid_retries = 2;
  int64_t fine_grid_retry_expansions = 0;
  bool minimise_vias = false;
  bool allow_vias_on_pads = false;
  routing::ViaInPadPolicy via_in_pad;
  bool smd_neck_either_end = true;
  bool reserve_last_exits = false;
  bool join_net_copper = false;
  std::vector<routing::PadFanout> pad_fanouts;
  bool join_package_pins = false;
  std::vector<routing::NetRule> net_rules;  // indexed by net code
  std::vector<routing::AreaRule> area_rules;
  std::vector<routing::NetPairClearance> pair_clearances;
  std::vector<routing::HoleSpacing> hole_spacings;
  std::vector<Keepout> keepouts;
  bool use_legality_cache = true;
  bool cross_surface_pads = false;  // the configuration holds the negation
  bool gap_capacity_per_layer = false;
  bool fewest_vias_first = false;  // clear: the configuration keeps its own order
  bool spread_layer_change_vias = false;
  bool spread_vias_across_portals = false;
  bool widen_via_hops = false;
  bool exact_obstacle_shapes = routing::RoutingConfig{}.exact_obstacle_shapes;
  bool commit_with_violations = false;
  int64_t retry_multiple = 1;
  bool final_45_pass = true;
  std::vector<uint8_t> layers_enabled;  // one byte per stack-up layer, front first; empty: all
  uint64_t seed = 0;
  std::vector<std::string> poured_nets;
  routing::RoutingTraceContext* trace = nullptr;  // not owned; null: a silent context
  routing::RoutingControl* control = nullptr;     // not owned
  std::shared_ptr<const rules::DeclarationSet> declarations;
};

routing::RoutingConfig BuildNativeRoutingConfig(const Board& board, const BoardRoutingOptions& options);

// One rule per net whose class is not the project's default class and is
// listed; indexed by net code, all-zero entries between.
std::vector<routing::NetRule> NetRulesFromClasses(const Board& board, const kicad::ProjectRules& rules);

// Entries holding at least one value other than 0.
uint64_t NetsWithOwnRules(const std::vector<routing::NetRule>& rules);

// One native grid route: the configuration it ran with, the stage methods,
// the capability check and, when the check allowed it, the two tree routes.
struct BoardRoutingResult {
  routing::RoutingConfig config;
  routing::RouterStageSelection stage_selection;
  routing::RoutingCapabilityReport capabilities;
  std::optional<routing::TreeCleanupComparison> comparison;  // present exactly when the route ran
  std::vector<std::string> refusals;  // codes of the capability issues that stopped it

  bool Routed() const { return comparison.has_value(); }
  // The route the comparison chose; null when nothing was routed.
  const routing::MazeTreeRouteResult* Selected() const {
    return comparison ? &comparison->Selected() : nullptr;
  }
};

// The grid stage as one call. A board the capability check refuses is not
// routed; its issue codes become the refusals.
BoardRoutingResult RouteNativeBoard(const Board& board, const BoardRoutingOptions& options);

}  // namespace router::app
