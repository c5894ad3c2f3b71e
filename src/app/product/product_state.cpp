#include "app/product/product_state.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/product/copper_text.h"
#include "app/combined/combined_routing.h"
#include "app/product/product_copper.h"
#include "routing/model/routing_control.h"

namespace router::app {
namespace {

bool Empty(const routing::RoutePreview& copper) {
  return copper.segments.empty() && copper.arcs.empty() && copper.vias.empty();
}

// The run-time objects a route's caller owns; a kept run must not point at
// them after the route.
void ForgetRunTimeObjects(routing::RoutingConfig& config) {
  config.broad_phase = nullptr;
  config.legality_cache = nullptr;
  config.refusal_history = nullptr;
}

int64_t AtLeast(int64_t value, int64_t least) { return std::max(value, least); }
uint64_t Clamped(int64_t value, int64_t least, int64_t most) {
  return static_cast<uint64_t>(std::clamp(value, least, most));
}

}  // namespace

const routing::MazeTreeRouteResult* ProductRun::Selected() const {
  return comparison ? &comparison->Selected() : nullptr;
}

const routing::RoutePreview* ProductRun::Copper() const {
  if (finishing) return &finishing->preview;
  if (curves) return &curves->preview;
  if (const routing::MazeTreeRouteResult* selected = Selected()) return &selected->preview;
  return nullptr;
}

Board& ProductState::MutableBoardData() {
  Edited();
  if (board) return *board;
  scratch_board_ = Board{};
  return scratch_board_;
}

Duration ProductState::Elapsed() const {
  if (running) return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - run_started);
  return run ? run->elapsed : Duration{0};
}

uint64_t ProductState::RemainingConnections() const { return board ? board->airwires.size() : 0; }

uint64_t ProductState::Edited() {
  ++edit_counter;
  edit_stamp = edit_counter;
  unsaved_changes = true;
  return edit_stamp;
}

void ProductState::BeginRun() {
  running = true;
  run_started = std::chrono::steady_clock::now();
  run.reset();
  save_status.clear();
  save_requested = false;
}

void ProductState::FinishRun(ProductRun finished) {
  const bool unsaved_before = unsaved_changes;
  run = std::move(finished);
  ForgetRunTimeObjects(run->config);
  running = false;
  if (run->Routed()) hand_moved_nets.clear();
  Edited();
  const routing::RoutePreview* copper = run->Copper();
  unsaved_changes = unsaved_before || run->replacement.has_value() || (copper && !Empty(*copper));
}

bool ProductState::HasRouterCopper() const {
  if (!board || !file_board) return false;
  if (run) {
    const routing::RoutePreview* copper = run->Copper();
    if (copper && !Empty(*copper)) return true;
  }
  return board->tracks.size() > file_board->tracks.size() || board->arcs.size() > file_board->arcs.size() ||
         board->vias.size() > file_board->vias.size();
}

bool ProductState::KeepRoute() {
  if (!run || !board) return false;
  const routing::RoutePreview* copper = run->Copper();
  if (!copper || Empty(*copper)) return false;
  if (run->replacement) {
    *board = *run->replacement;
  } else {
    ApplyRouteToBoard(*board, *copper, run->config.stackup);
  }
  board->RebuildDerivedData();
  run.reset();
  // An edit of the content, though not of what is saved: the flag stays.
  ++edit_counter;
  edit_stamp = edit_counter;
  return true;
}

int64_t ProductState::ClearRoutedCopper() {
  if (!board) return 0;
  int64_t count = static_cast<int64_t>(board->tracks.size() + board->arcs.size() + board->vias.size());
  if (run) {
    if (const routing::RoutePreview* copper = run->Copper()) {
      count += static_cast<int64_t>(copper->segments.size() + copper->arcs.size() + copper->vias.size());
    }
    run.reset();
  }
  if (count == 0) return 0;
  board->tracks.clear();
  board->arcs.clear();
  board->vias.clear();
  board->RebuildDerivedData();
  save_status.clear();
  Edited();
  return count;
}

ProductState::WorkingCopperText ProductState::WorkingCopper() const {
  WorkingCopperText result;
  if (!board || !file_board) return result;
  result.text = CanonicalCopper(*board, *file_board);
  const routing::RoutingConfig config = BuildNativeRoutingConfig(*board, NativeRoutingOptions());
  result.copper_problems = static_cast<int64_t>(AddedCopper(*board, *file_board, config.stackup).issues.size());
  return result;
}

void ProductState::SetWorkingCopper(std::string_view text) {
  if (!board || !file_board) return;
  board = BoardFromCopper(*file_board, text);
  run.reset();
  Edited();
}

routing::RoutePreview ProductState::CopperPreview(std::string_view text) const {
  if (!board || text.empty()) return {};
  const Board with_text = BoardFromCopper(file_board ? *file_board : *board, text);
  return AddedCopper(with_text, *board, routing::RoutingStackupForBoard(*board)).copper;
}

std::optional<Board> ProductState::FileBoardWith(std::string_view ordered_text) const {
  if (!file_board) return std::nullopt;
  return BoardWithOrderedCopper(*file_board, ordered_text);
}

Board ProductState::WorkingBoardWithRun() const {
  if (run && run->replacement) return *run->replacement;
  Board copy = board ? *board : Board{};
  if (run) {
    if (const routing::RoutePreview* copper = run->Copper()) AppendRoute(copy, *copper, run->config.stackup);
  }
  return copy;
}

Board ProductState::RoutedBoard() const {
  if (!board) return Board{};
  Board routed = WorkingBoardWithRun();
  routed.RebuildDerivedData();
  return routed;
}

void ProductState::RebaseFile(Board file, std::filesystem::path file_path) {
  file_board = std::move(file);
  file_footprints = file_board->footprints;
  path = std::move(file_path);
}

std::function<void(std::string_view, const Board&)> ProductState::StageCopperCallback() const {
  return [stackup = RunConfig().stackup, state = this](std::string_view, const Board& stage_board) {
    routing::RoutingControl* control = state->settings.routing_control;
    if (!control || !state->board) return;
    AddedCopperResult added = AddedCopper(stage_board, *state->board, stackup);
    if (!added.issues.empty()) return;
    control->ReplaceCopper(std::move(added.copper.segments), std::move(added.copper.vias),
                           std::move(added.copper.arcs), routing::NegotiationProgress{});
  };
}

BoardRoutingOptions ProductState::NativeRoutingOptions() const {
  const ProductSettings& s = settings;
  BoardRoutingOptions o;
  o.declarations = s.declarations;
  o.trace_width = MillimetresToNanometres(s.trace_width_mm);
  o.clearance = MillimetresToNanometres(s.clearance_mm);
  if (board_rules.rules) {
    const kicad::ProjectRules& project = *board_rules.rules;
    if (project.min_hole_clearance) o.hole_clearance = *project.min_hole_clearance;
    if (project.min_copper_edge_clearance) o.edge_clearance = *project.min_copper_edge_clearance;
    if (project.min_track_width) o.minimum_track_width = *project.min_track_width;
  }
  o.via_diameter = MillimetresToNanometres(s.via_diameter_mm);
  o.via_drill = MillimetresToNanometres(s.via_drill_mm);
  o.grid_step = MillimetresToNanometres(s.grid_step_mm);
  o.maximum_expansions = AtLeast(s.maximum_expansions, 1);
  o.poured_nets = PouredNetNames();
  o.via_cost = MillimetresToNanometres(s.via_cost_mm);
  o.maximum_access_rings = AtLeast(s.maximum_access_rings, 0);
  o.routing_passes = AtLeast(s.routing_passes, 1);
  o.attempt_workers = AtLeast(s.attempt_workers, 0);
  o.net_workers = AtLeast(s.net_workers, 0);
  o.search_margin = AtLeast(s.search_box_margin, 0);
  o.angle_policy = s.angle_policy;
  o.pattern_routing = s.pattern_routing;
  o.diagonal_search = s.diagonal_search;
  o.final_45_pass = s.final_45_pass;
  o.minimise_vias = s.minimise_vias;
  o.allow_vias_on_pads = s.allow_vias_on_pads;
  o.smd_neck_either_end = s.smd_neck_either_end;
  o.exact_obstacle_shapes = s.exact_obstacle_shapes;
  o.commit_with_violations = s.commit_with_violations;
  o.retry_multiple = static_cast<int64_t>(s.budget_retries);
  o.fine_grid_retries = AtLeast(s.fine_grid_retries, 0);
  o.net_order = s.net_order;
  o.prim_dijkstra_gamma = s.prim_dijkstra_gamma;
  o.seed = s.seed;
  o.layers_enabled = s.enabled_layers;
  o.broad_phase = s.broad_phase_backend;
  o.reserve_last_exits = s.reserve_last_exits;
  o.via_in_pad = s.via_in_pad;
  o.escape_via_cost = s.escape_via_cost_nm;
  o.history_cost = s.history_cost_nm;
  o.join_net_copper = s.join_net_copper;
  o.join_package_pins = s.join_package_pins;
  o.use_legality_cache = s.legality_cache;
  o.fine_grid_retry_expansions = s.fine_grid_retry_expansions;
  o.crossing_cost = s.topological_crossing_cost_nm;
  o.cross_surface_pads = s.cross_surface_pads;
  o.gap_capacity_per_layer = s.gap_capacity_per_layer;
  o.fewest_vias_first = s.fewest_vias_first;
  o.spread_layer_change_vias = s.spread_layer_change_vias;
  o.spread_vias_across_portals = s.spread_vias_across_portals;
  o.widen_via_hops = s.widen_via_hops;
  // The settings win over the project when they state a clearance.
  if (s.hole_clearance_nm > 0) o.hole_clearance = s.hole_clearance_nm;
  if (s.edge_clearance_nm > 0) o.edge_clearance = s.edge_clearance_nm;

  if (!s.ignore_net_classes) o.net_rules = rule_set.net_rules;
  o.hole_spacings = rule_set.hole_spacings;
  if (!s.ignore_custom_rules) {
    o.area_rules = rule_set.area_rules;
    if (!s.ignore_net_classes) o.pair_clearances = rule_set.pair_clearances;
    o.keepouts = rule_set.keepouts;
  }
  return o;
}

routing::RoutingConfig ProductState::NativeRunConfig() const {
  if (!board) return routing::RoutingConfig{};
  return BuildNativeRoutingConfig(*board, NativeRoutingOptions());
}

routing::RoutingConfig ProductState::RunConfig() const {
  if (source == 2 && board && import_context) {
    throw std::logic_error(
        "internal error: routing an imported Specctra design (BuildRoutingConfig, DsnOptions) is not built yet");
  }
  return NativeRunConfig();
}

CombinedRoutingOptions ProductState::CombinedStagesBeforeScripts(BoardRoutingOptions options) const {
  const ProductSettings& s = settings;
  CombinedRoutingOptions c;
  c.board = std::move(options);
  c.hand_over_residue = s.hand_over_residue && !s.rip_up;
  // Zero would mean no iteration at all; every other value passes through.
  c.topological_iterations = s.topological_iterations == 0 ? 1 : s.topological_iterations;
  c.shove = s.shove;
  c.shove_vias = s.shove_moves_vias;
  c.optimise_length = s.length_report;
  c.relaxation_report = s.relaxation_report;
  c.rip_up = s.rip_up;
  c.fanout_poured = s.fanout_poured;
  c.fanout_grid_arrays = s.fanout_bga || s.escape_bga || s.bga_dogbone;
  c.escape_grid_arrays = s.escape_bga;
  c.dogbone_grid_arrays = s.bga_dogbone;
  c.breakout_first = s.breakout_first;
  c.fanout_fine_pitch = s.fanout_fine_pitch;
  c.sketch_first = s.sketch_first;
  c.sketch_last = s.sketch_last;
  c.negotiate_first = s.negotiate_first;
  c.memory_percent = static_cast<int32_t>(s.negotiation_cache_percent);
  c.portfolio_members = static_cast<int32_t>(s.negotiation_members);
  c.relay_worst_nets = s.relay_worst_nets;
  c.move_order = s.move_order;
  c.sketch.order_by_room = s.sketch_order_by_room;
  c.sketch.fanout_only_where_needed = s.fanout_only_where_needed;
  c.sketch.negotiate = s.sketch_negotiate;
  c.sketch.reroute = static_cast<uint64_t>(AtLeast(s.sketch_reroute, 0));
  c.local_runs = s.rip_up_local_runs;
  if (s.rip_up_whole_net_limit > 0) c.whole_net_limit = static_cast<uint64_t>(s.rip_up_whole_net_limit);
  c.cut_runs = s.rip_up_cut_runs;
  c.clear_terminals = s.rip_up_clear_terminals;
  c.path_cut = s.rip_up_path_cut;
  c.joint = s.rip_up_joint;
  c.blocker_rank = static_cast<uint64_t>(AtLeast(s.rip_up_blocker_rank, 1));
  c.victim_count = static_cast<uint64_t>(AtLeast(s.rip_up_victim_count, 1));
  c.queue_depth = Clamped(s.rip_up_queue_depth, 1, 8);
  c.queue_branching = Clamped(s.rip_up_queue_branching, 1, 8);
  c.queue_capacity = Clamped(s.rip_up_queue_capacity, 1, 32);
  c.rip_up_workers = Clamped(s.rip_up_workers, 0, 64);
  c.budget = static_cast<uint64_t>(AtLeast(s.rip_up_budget, 0));
  c.deepening = Clamped(s.rip_up_deepening, 0, 8);
  c.history = s.rip_up_history;
  c.scoped_validation = !s.whole_board_validation;
  c.check_scoped_validation = s.check_scoped_validation;
  return c;
}

std::vector<std::string> ProductState::PouredNetNames() const {
  std::vector<std::string> names;
  if (!board) return names;
  const size_t covered = std::min(board->nets.size(), settings.poured_net_flags.size());
  for (size_t i = 0; i < covered; ++i) {
    if (settings.poured_net_flags[i] != 0 && board->nets[i].code != 0) names.push_back(board->nets[i].name);
  }
  return names;
}

routing::RouterStageSelection SelectProductStages(const ProductSettings& settings) {
  routing::RoutingConfig config;
  config.angle_policy = settings.angle_policy;
  config.pattern_routing = settings.pattern_routing;
  config.diagonal_search = settings.diagonal_search;
  config.fine_grid_retries = static_cast<uint64_t>(std::max(settings.fine_grid_retries, 0));
  config.terminal_access_rings = static_cast<uint64_t>(std::max(settings.maximum_access_rings, 0));
  routing::TreeRoutingPolicy policy;
  policy.net_order = settings.net_order;
  policy.prim_dijkstra_gamma = settings.prim_dijkstra_gamma;
  routing::StageSelectionInputs inputs;
  inputs.engine = 0;
  inputs.minimise_vias = settings.minimise_vias;
  inputs.instance_analysis = true;
  inputs.routing_passes = static_cast<uint64_t>(std::max(settings.routing_passes, 1));
  return routing::SelectStages(config, policy, inputs);
}

std::vector<std::string> NetsWithFilledZones(const Board& board) {
  std::vector<std::string> names;
  for (const Zone& zone : board.zones) {
    if (zone.net_name.empty() || zone.fills.empty()) continue;
    if (std::find(names.begin(), names.end(), zone.net_name) == names.end()) names.push_back(zone.net_name);
  }
  return names;
}

}  // namespace router::app
