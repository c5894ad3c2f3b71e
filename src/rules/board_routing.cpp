#include "rules/board_routing.h"

#include <algorithm>

#include "routing/fanout/package_shape.h"
#include "rules/config_records.h"
#include "rules/declarations.h"

namespace router::app {

namespace {

// Option counts are signed; the configuration holds them unsigned. A negative
// count means none.
uint64_t Unsigned(int64_t value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

}  // namespace

routing::RoutingConfig BuildNativeRoutingConfig(const Board& board, const BoardRoutingOptions& options) {
  routing::RoutingConfig config;
  config.stackup = routing::RoutingStackupForBoard(board);

  config.trace_width = options.trace_width;
  config.clearance = options.clearance;
  config.hole_clearance = options.hole_clearance;
  config.edge_clearance = options.edge_clearance;
  config.neck_down_width = options.neck_down_width;
  if (options.output_quantum > 0) config.output_resolution = options.output_quantum;
  config.via_on_pad_allowed = options.allow_vias_on_pads;
  config.via_diameter = options.via_diameter;
  config.via_drill = options.via_drill;
  config.via_in_pad = options.via_in_pad;
  config.smd_neck_either_end = options.smd_neck_either_end;
  config.zugzwang_reservation = options.reserve_last_exits;
  config.join_net_copper = options.join_net_copper;
  config.pad_fanouts = options.pad_fanouts;
  config.package_pin_join = options.join_package_pins;

  config.net_rules = options.net_rules;
  config.area_rules = options.area_rules;
  config.pair_clearances = options.pair_clearances;
  config.spacing_rules = options.hole_spacings;
  config.keepouts = options.keepouts;

  config.use_legality_cache = options.use_legality_cache;
  config.surface_pads_block_search = !options.cross_surface_pads;
  config.gap_capacity_per_layer = options.gap_capacity_per_layer;
  if (options.fewest_vias_first) config.realisation_order = routing::RealisationOrder::fewest_vias_first;
  config.via_spreading = options.spread_layer_change_vias;
  config.via_spreading_across_portals = options.spread_vias_across_portals;
  config.via_spreading_hops = options.widen_via_hops;
  config.net_workers = Unsigned(options.net_workers);
  config.search_box_margin = options.search_margin;
  config.broad_phase = options.broad_phase;
  config.exact_obstacle_shapes = options.exact_obstacle_shapes;

  config.grid_step = options.grid_step > 0
                         ? options.grid_step
                         : routing::GridStepFromPackages(board, 500000, config.minimum_grid_step).step;

  config.search_expansions = Unsigned(options.maximum_expansions);
  config.via_cost = options.via_cost;
  config.escape_via_cost = options.escape_via_cost;
  config.refusal_history_cost = options.history_cost;
  config.crossing_cost = options.crossing_cost;
  config.terminal_access_rings = Unsigned(options.maximum_access_rings);
  config.angle_policy = options.angle_policy;
  config.fine_grid_retries = Unsigned(options.fine_grid_retries);
  config.fine_grid_retry_expansions = Unsigned(options.fine_grid_retry_expansions);
  config.pattern_routing = options.pattern_routing;
  config.diagonal_search = options.diagonal_search;
  config.seed = options.seed;
  config.poured_nets = options.poured_nets;
  config.commit_with_violations = options.commit_with_violations;
  config.search_retry_multiple = Unsigned(options.retry_multiple);

  if (!options.layers_enabled.empty()) {
    std::vector<std::string> names = config.stackup.Names();
    if (!names.empty()) {
      std::vector<bool> flags(names.size(), true);
      const size_t shared = std::min(names.size(), options.layers_enabled.size());
      for (size_t i = 0; i < shared; ++i) flags[i] = options.layers_enabled[i] != 0;
      config.stackup = routing::RoutingStackup(std::move(names), std::move(flags));
    }
  }

  routing::RoutingConfig result = rules::ThroughRegistry(config);
  if (options.declarations) result = rules::ApplyToConfig(result, *options.declarations, board);
  return result;
}

std::vector<routing::NetRule> NetRulesFromClasses(const Board& board, const kicad::ProjectRules& rules) {
  std::vector<routing::NetRule> net_rules;
  const std::string default_class = rules.default_class.empty() ? "Default" : rules.default_class;
  for (const Net& net : board.nets) {
    if (net.code <= 0 || net.name.empty()) continue;
    const std::string name = kicad::ResolveNetClass(rules, net.name);
    if (name == default_class) continue;
    const auto found = std::find_if(rules.net_classes.begin(), rules.net_classes.end(),
                                    [&](const kicad::NetClassRules& c) { return c.name == name; });
    if (found == rules.net_classes.end()) continue;
    const size_t index = static_cast<size_t>(net.code);
    if (net_rules.size() <= index) net_rules.resize(index + 1);
    net_rules[index] = routing::NetRule{found->track_width.value_or(0), found->clearance.value_or(0),
                                        found->via_diameter.value_or(0), found->via_drill.value_or(0), 0};
  }
  return net_rules;
}

uint64_t NetsWithOwnRules(const std::vector<routing::NetRule>& rules) {
  return static_cast<uint64_t>(std::count_if(rules.begin(), rules.end(), [](const routing::NetRule& rule) {
    return rule.width != 0 || rule.clearance != 0 || rule.via_diameter != 0 || rule.via_drill != 0 ||
           rule.minimum_width != 0;
  }));
}

BoardRoutingResult RouteNativeBoard(const Board& board, const BoardRoutingOptions& options) {
  BoardRoutingResult result;
  result.config = BuildNativeRoutingConfig(board, options);

  routing::TreeRoutingPolicy policy;
  policy.net_order = options.net_order;
  policy.prim_dijkstra_gamma = options.prim_dijkstra_gamma;
  routing::StageSelectionInputs inputs;
  inputs.engine = 0;
  inputs.minimise_vias = options.minimise_vias;
  inputs.instance_analysis = true;
  inputs.routing_passes = Unsigned(options.routing_passes);
  // Chosen before the capability check, so a refused route still reports
  // the methods it would have used.
  result.stage_selection = routing::SelectStages(result.config, policy, inputs);

  result.capabilities = routing::EvaluateRoutingCapabilities(board, result.config);
  if (!result.capabilities.Allowed()) {
    for (const routing::RoutingIssue& issue : result.capabilities.issues) result.refusals.push_back(issue.code);
    return result;
  }
  const routing::RoutingTraceContext silent;
  result.comparison = routing::CompareTree45Cleanup(
      board, result.config, options.trace != nullptr ? *options.trace : silent, options.control,
      Unsigned(options.routing_passes), options.net_order, options.prim_dijkstra_gamma, options.final_45_pass,
      options.minimise_vias, Unsigned(options.attempt_workers));
  return result;
}

}  // namespace router::app
