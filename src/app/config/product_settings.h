#pragma once

// Every setting a user can give the window or the command line. A
// default-constructed record carries the built-in defaults; members that
// outlive a run have a settings.txt key of the same name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/cluster/cluster_settings.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_model.h"
#include "routing/trees/net_tree_router.h"

namespace router::rules {
struct DeclarationSet;
struct Registry;
}  // namespace router::rules
namespace router::routing {
struct DensityMap;
struct ReliefResult;
class RoutingTraceSink;
class RoutingControl;
}  // namespace router::routing
namespace router::compute {
class BroadPhaseBackend;
}

namespace router::app {

// The window's own state: the keys that begin with "view_".
struct ViewSettings {
  float inspector_width = 340.0f;
  std::string layer;
  bool show_airwires = true;
  bool show_keepouts = true;
  bool show_density = false;
  bool show_routed = true;
  bool trace_log = true;
  int32_t trace_level = 1;
  bool keep_trying = false;
  std::string recipe;
  int32_t agent_filter = 0;
  int32_t window_x = 0;
  int32_t window_y = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
  bool window_maximised = false;
  std::string open_folder;
  int32_t rules_zone = 0;
  std::string rules_source;
};

struct ProductSettings {
  ProductSettings();

  ClusterSettings cluster;
  ViewSettings view;

  // Run-time objects shared by copies of the record; no settings key.
  std::shared_ptr<const rules::DeclarationSet> declarations;
  std::shared_ptr<const rules::Registry> registry;
  std::shared_ptr<const routing::DensityMap> density_map;
  std::shared_ptr<const routing::ReliefResult> relief;

  double trace_width_mm = 0.25;  // used only when the board's project states none
  double clearance_mm = 0.25;
  double via_diameter_mm = 0.8;
  double via_drill_mm = 0.4;
  double grid_step_mm = 0.5;  // 0 is the board's own step
  int32_t maximum_expansions = 250000;
  double via_cost_mm = 10.0;
  int32_t maximum_access_rings = 4;
  int32_t routing_passes = 1;
  int32_t attempt_workers = 0;
  int32_t net_workers = 0;
  int64_t search_box_margin = 0;  // nm, 0 unbounded; one run only
  routing::AnglePolicy angle_policy = routing::AnglePolicy::orthogonal;
  bool pattern_routing = false;
  bool diagonal_search = true;
  int32_t fine_grid_retries = 2;
  std::string fabrication_preset;
  bool minimise_vias = true;
  bool allow_vias_on_pads = false;
  bool reserve_last_exits = true;
  bool smd_neck_either_end = true;
  bool ignore_net_classes = false;
  bool ignore_custom_rules = false;
  bool exact_obstacle_shapes = true;  // from a default routing configuration
  bool commit_with_violations = false;  // one run only
  uint64_t budget_retries = 1;          // one run only
  bool hand_over_residue = true;
  uint64_t topological_iterations = 12;
  bool shove = false;
  bool rip_up = false;
  bool relax = false;
  bool place_at_dead_end = false;
  bool fanout_poured = true;
  bool fanout_bga = false;
  bool escape_bga = false;
  bool bga_dogbone = false;
  bool fanout_fine_pitch = false;
  bool sketch_first = false;
  bool sketch_last = false;
  bool negotiate_first = false;
  bool breakout_first = false;
  // via_in_pad, via_in_pad_families, via_fill_drill_min_nm, via_fill_drill_max_nm
  routing::ViaInPadPolicy via_in_pad;
  std::string broad_phase = "cpu";
  int64_t hole_clearance_nm = 0;
  int64_t edge_clearance_nm = 0;
  int64_t escape_via_cost_nm = 0;
  int64_t history_cost_nm = 0;
  bool join_net_copper = false;
  bool join_package_pins = false;
  bool legality_cache = true;
  int64_t negotiation_cache_percent = 90;
  int64_t negotiation_members = 1;
  int64_t fine_grid_retry_expansions = 0;
  int64_t topological_crossing_cost_nm = 50000000;
  bool cross_surface_pads = false;
  bool gap_capacity_per_layer = false;
  bool fewest_vias_first = false;
  bool spread_layer_change_vias = false;
  bool spread_vias_across_portals = false;
  bool widen_via_hops = false;
  bool shove_moves_vias = true;
  bool length_report = false;
  bool relaxation_report = false;
  bool whole_board_validation = false;
  bool check_scoped_validation = false;
  bool rip_up_local_runs = false;
  int64_t rip_up_whole_net_limit = 0;
  bool rip_up_cut_runs = false;
  bool rip_up_clear_terminals = false;
  bool rip_up_path_cut = false;
  bool rip_up_joint = false;
  int64_t rip_up_blocker_rank = 1;
  int64_t rip_up_victim_count = 1;
  int64_t rip_up_queue_depth = 1;
  int64_t rip_up_queue_branching = 1;
  int64_t rip_up_queue_capacity = 1;
  int64_t rip_up_workers = 0;
  int64_t rip_up_budget = 0;
  int64_t sketch_reroute = 0;
  bool sketch_negotiate = false;
  bool sketch_order_by_room = false;
  bool fanout_only_where_needed = false;
  bool relay_worst_nets = false;
  std::string move_order = "today";
  int64_t recipe_workers = 3;
  int64_t rip_up_deepening = 0;
  bool rip_up_history = true;
  bool finish_tidy = true;
  bool finish_merge = true;
  bool finish_wrap = true;
  bool finish_segments = false;
  int64_t finish_chord_error_nm = 2000;
  int64_t finish_fit_tolerance_nm = 1000;
  int64_t density_cell_nm = 0;
  std::string variant_via_costs;
  int64_t trace_max_events = 1000000;
  int64_t trace_max_bytes = 0;
  bool use_board_rules = true;
  std::string rule_scripts;
  std::string trace_path;   // one run only
  int32_t trace_level = 0;  // one run only
  bool profile_runs = false;
  bool final_45_pass = true;
  routing::TreeNetOrder net_order = routing::TreeNetOrder::MostTerminalsFirst;
  uint32_t prim_dijkstra_gamma = 0;
  uint64_t seed = 0;
  // One flag per stack-up layer, front first (0 switches a layer off), and
  // one byte per net of the loaded board (1: the net has filled zones).
  std::vector<uint8_t> enabled_layers;
  std::vector<uint8_t> poured_net_flags;
  // curve_mode, curve_strategy, curve_target_radius_nm,
  // curve_minimum_radius_nm and four numbers without a key.
  routing::CurvePolicy curve;
  std::string finish_style = "clothoid,fillet";
  bool finish_taut = true;
  bool finish_features = true;
  // Borrowed for one run; never owned.
  routing::RoutingTraceSink* trace_writer = nullptr;
  routing::RoutingControl* routing_control = nullptr;
  compute::BroadPhaseBackend* broad_phase_backend = nullptr;
};

// The defaults version of this record's defaults: 3.
int32_t ProductSettingsDefaultsVersion();

struct SettingsLoadReport {
  bool file_found = false;
  std::vector<std::string> unreadable_lines;
  std::string error;  // empty, or "the settings file could not be opened"
};

}  // namespace router::app
