#pragma once

// The closed vocabulary every routing engine speaks in its traces: detail
// levels, the emitting stages, the event table and the names of decisions,
// units and trace health. Trace files carry the names, never the numbers, so
// every name here is part of the file format and must not change.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace router::routing {

// How much detail a trace admits, or how much detail an event stands for.
// Ordered by number: a trace admits every event at or below its own level.
enum class TraceLevel : int32_t {
  off = 0,
  summary = 1,
  iterations = 2,
  decisions = 3,
  full_geometry = 4,
};

// The part of the routing process that emits an event.
enum class TraceStage : int32_t {
  run = 0,
  snapshot = 1,
  order_optimizer = 2,
  tree_routing = 3,
  terminal_access = 4,
  grid_search = 5,
  via_layer = 6,
  visibility_topology = 7,
  partition = 8,
  topological_search = 9,
  layer_assignment = 10,
  realisation = 11,
  curved_realisation = 12,
  cleanup = 13,
  validation = 14,
  rules = 15,
  analysis = 16,
  placement = 17,
  persistence = 18,
  joint_repair = 19,
  negotiation = 20,
};

// Every event a trace can hold. The number is the key of the event table.
enum class TraceEvent : int32_t {
  run_started = 0,
  capability_blocked = 1,
  run_terminal = 2,
  trace_health = 3,
  routing_snapshot = 4,
  preview_checkpoint = 5,
  preview_delta = 6,
  order_candidate_started = 7,
  order_candidate_result = 8,
  order_selected = 9,
  net_selected = 10,
  branch_selected = 11,
  branch_result = 12,
  working_board_updated = 13,
  access_candidate = 14,
  access_disposition = 15,
  access_geometry = 16,
  search_started = 17,
  state_popped = 18,
  transition_evaluated = 19,
  frontier_sample = 20,
  goal_reached = 21,
  budget_reached = 22,
  path_reconstructed = 23,
  via_considered = 24,
  via_disposition = 25,
  layer_changed = 26,
  graph_built = 27,
  visibility_candidate = 28,
  anchor_selected = 29,
  intent_result = 30,
  partition_built = 31,
  constraint_recovery = 32,
  terminal_classified = 33,
  section_search_started = 34,
  partition_edge_crossed = 35,
  section_result = 36,
  crossing_detected = 37,
  proximity_detected = 38,
  assignment_started = 39,
  assignment_constraint = 40,
  assignment_choice = 41,
  assignment_result = 42,
  realisation_started = 43,
  corridor_candidate = 44,
  section_realised = 45,
  section_refused = 46,
  edge_penalty_applied = 47,
  feedback_iteration_result = 48,
  curve_realisation_started = 49,
  curve_candidate_generated = 50,
  tangent_contact_generated = 51,
  radius_adjusted = 52,
  arc_quantized = 53,
  curve_candidate_disposition = 54,
  curve_realisation_result = 55,
  curve_flattened_for_sink = 56,
  shortcut_candidate = 57,
  shortcut_disposition = 58,
  cleanup_result = 59,
  validation_started = 60,
  validation_finding = 61,
  validation_ended = 62,
  certificate_issued = 63,
  rule_listed = 64,
  hook_called = 65,
  hook_proposal = 66,
  density_map_built = 67,
  placement_move_kept = 68,
  placement_move_refused = 69,
  trace_truncated = 70,
  trace_io_failure = 71,
  joint_pool_started = 72,
  joint_pool_candidate = 73,
  joint_pool_conflict = 74,
  joint_pool_state = 75,
  joint_pool_result = 76,
  negotiation_round = 77,
  negotiation_member = 78,
};

// What became of a candidate.
enum class TraceDecision : int32_t {
  generated = 0,
  queued = 1,
  dominated = 2,
  rejected = 3,
  accepted = 4,
  selected = 5,
  refused = 6,
};

// The unit of a field's value.
enum class TraceUnit : int32_t {
  none = 0,
  nm = 1,
  nm2 = 2,
  count = 3,
  ppm = 4,
  cost_units = 5,
  layer = 6,
  nets = 7,
};

// The health of a whole trace as its sink reports it.
enum class TraceStatus : int32_t {
  complete = 0,
  truncated = 1,
  io_failed = 2,
  interrupted = 3,
  corrupt = 4,
};

// One row of the event table: the only place an event's stage and level are
// given, so no producer can choose them.
struct TraceEventRow {
  TraceEvent event = TraceEvent::run_started;
  std::string_view name;
  TraceStage stage = TraceStage::run;
  TraceLevel level = TraceLevel::summary;
};

inline constexpr std::size_t kTraceEventCount = 79;

// clang-format off
inline constexpr std::array<TraceEventRow, kTraceEventCount> kEventRows{{
    {TraceEvent::run_started, "run_started", TraceStage::run, TraceLevel::summary},
    {TraceEvent::capability_blocked, "capability_blocked", TraceStage::run, TraceLevel::summary},
    {TraceEvent::run_terminal, "run_terminal", TraceStage::run, TraceLevel::summary},
    {TraceEvent::trace_health, "trace_health", TraceStage::run, TraceLevel::summary},
    {TraceEvent::routing_snapshot, "routing_snapshot", TraceStage::snapshot, TraceLevel::iterations},
    {TraceEvent::preview_checkpoint, "preview_checkpoint", TraceStage::snapshot, TraceLevel::iterations},
    {TraceEvent::preview_delta, "preview_delta", TraceStage::snapshot, TraceLevel::decisions},
    {TraceEvent::order_candidate_started, "order_candidate_started", TraceStage::order_optimizer, TraceLevel::summary},
    {TraceEvent::order_candidate_result, "order_candidate_result", TraceStage::order_optimizer, TraceLevel::summary},
    {TraceEvent::order_selected, "order_selected", TraceStage::order_optimizer, TraceLevel::summary},
    {TraceEvent::net_selected, "net_selected", TraceStage::tree_routing, TraceLevel::summary},
    {TraceEvent::branch_selected, "branch_selected", TraceStage::tree_routing, TraceLevel::summary},
    {TraceEvent::branch_result, "branch_result", TraceStage::tree_routing, TraceLevel::summary},
    {TraceEvent::working_board_updated, "working_board_updated", TraceStage::tree_routing, TraceLevel::decisions},
    {TraceEvent::access_candidate, "access_candidate", TraceStage::terminal_access, TraceLevel::decisions},
    {TraceEvent::access_disposition, "access_disposition", TraceStage::terminal_access, TraceLevel::decisions},
    {TraceEvent::access_geometry, "access_geometry", TraceStage::terminal_access, TraceLevel::full_geometry},
    {TraceEvent::search_started, "search_started", TraceStage::grid_search, TraceLevel::iterations},
    {TraceEvent::state_popped, "state_popped", TraceStage::grid_search, TraceLevel::decisions},
    {TraceEvent::transition_evaluated, "transition_evaluated", TraceStage::grid_search, TraceLevel::decisions},
    {TraceEvent::frontier_sample, "frontier_sample", TraceStage::grid_search, TraceLevel::full_geometry},
    {TraceEvent::goal_reached, "goal_reached", TraceStage::grid_search, TraceLevel::summary},
    {TraceEvent::budget_reached, "budget_reached", TraceStage::grid_search, TraceLevel::summary},
    {TraceEvent::path_reconstructed, "path_reconstructed", TraceStage::grid_search, TraceLevel::decisions},
    {TraceEvent::via_considered, "via_considered", TraceStage::via_layer, TraceLevel::decisions},
    {TraceEvent::via_disposition, "via_disposition", TraceStage::via_layer, TraceLevel::decisions},
    {TraceEvent::layer_changed, "layer_changed", TraceStage::via_layer, TraceLevel::decisions},
    {TraceEvent::graph_built, "graph_built", TraceStage::visibility_topology, TraceLevel::iterations},
    {TraceEvent::visibility_candidate, "visibility_candidate", TraceStage::visibility_topology, TraceLevel::decisions},
    {TraceEvent::anchor_selected, "anchor_selected", TraceStage::visibility_topology, TraceLevel::decisions},
    {TraceEvent::intent_result, "intent_result", TraceStage::visibility_topology, TraceLevel::summary},
    {TraceEvent::partition_built, "partition_built", TraceStage::partition, TraceLevel::iterations},
    {TraceEvent::constraint_recovery, "constraint_recovery", TraceStage::partition, TraceLevel::decisions},
    {TraceEvent::terminal_classified, "terminal_classified", TraceStage::partition, TraceLevel::decisions},
    {TraceEvent::section_search_started, "section_search_started", TraceStage::topological_search, TraceLevel::iterations},
    {TraceEvent::partition_edge_crossed, "partition_edge_crossed", TraceStage::topological_search, TraceLevel::decisions},
    {TraceEvent::section_result, "section_result", TraceStage::topological_search, TraceLevel::summary},
    {TraceEvent::crossing_detected, "crossing_detected", TraceStage::topological_search, TraceLevel::decisions},
    {TraceEvent::proximity_detected, "proximity_detected", TraceStage::topological_search, TraceLevel::decisions},
    {TraceEvent::assignment_started, "assignment_started", TraceStage::layer_assignment, TraceLevel::iterations},
    {TraceEvent::assignment_constraint, "assignment_constraint", TraceStage::layer_assignment, TraceLevel::decisions},
    {TraceEvent::assignment_choice, "assignment_choice", TraceStage::layer_assignment, TraceLevel::decisions},
    {TraceEvent::assignment_result, "assignment_result", TraceStage::layer_assignment, TraceLevel::summary},
    {TraceEvent::realisation_started, "realisation_started", TraceStage::realisation, TraceLevel::iterations},
    {TraceEvent::corridor_candidate, "corridor_candidate", TraceStage::realisation, TraceLevel::decisions},
    {TraceEvent::section_realised, "section_realised", TraceStage::realisation, TraceLevel::decisions},
    {TraceEvent::section_refused, "section_refused", TraceStage::realisation, TraceLevel::summary},
    {TraceEvent::edge_penalty_applied, "edge_penalty_applied", TraceStage::realisation, TraceLevel::decisions},
    {TraceEvent::feedback_iteration_result, "feedback_iteration_result", TraceStage::realisation, TraceLevel::iterations},
    {TraceEvent::curve_realisation_started, "curve_realisation_started", TraceStage::curved_realisation, TraceLevel::iterations},
    {TraceEvent::curve_candidate_generated, "curve_candidate_generated", TraceStage::curved_realisation, TraceLevel::decisions},
    {TraceEvent::tangent_contact_generated, "tangent_contact_generated", TraceStage::curved_realisation, TraceLevel::decisions},
    {TraceEvent::radius_adjusted, "radius_adjusted", TraceStage::curved_realisation, TraceLevel::decisions},
    {TraceEvent::arc_quantized, "arc_quantized", TraceStage::curved_realisation, TraceLevel::decisions},
    {TraceEvent::curve_candidate_disposition, "curve_candidate_disposition", TraceStage::curved_realisation, TraceLevel::decisions},
    {TraceEvent::curve_realisation_result, "curve_realisation_result", TraceStage::curved_realisation, TraceLevel::summary},
    {TraceEvent::curve_flattened_for_sink, "curve_flattened_for_sink", TraceStage::curved_realisation, TraceLevel::summary},
    {TraceEvent::shortcut_candidate, "shortcut_candidate", TraceStage::cleanup, TraceLevel::decisions},
    {TraceEvent::shortcut_disposition, "shortcut_disposition", TraceStage::cleanup, TraceLevel::decisions},
    {TraceEvent::cleanup_result, "cleanup_result", TraceStage::cleanup, TraceLevel::summary},
    {TraceEvent::validation_started, "validation_started", TraceStage::validation, TraceLevel::summary},
    {TraceEvent::validation_finding, "validation_finding", TraceStage::validation, TraceLevel::decisions},
    {TraceEvent::validation_ended, "validation_ended", TraceStage::validation, TraceLevel::summary},
    {TraceEvent::certificate_issued, "certificate_issued", TraceStage::validation, TraceLevel::summary},
    {TraceEvent::rule_listed, "rule_listed", TraceStage::rules, TraceLevel::summary},
    {TraceEvent::hook_called, "hook_called", TraceStage::rules, TraceLevel::summary},
    {TraceEvent::hook_proposal, "hook_proposal", TraceStage::rules, TraceLevel::summary},
    {TraceEvent::density_map_built, "density_map_built", TraceStage::analysis, TraceLevel::summary},
    {TraceEvent::placement_move_kept, "placement_move_kept", TraceStage::placement, TraceLevel::summary},
    {TraceEvent::placement_move_refused, "placement_move_refused", TraceStage::placement, TraceLevel::decisions},
    {TraceEvent::trace_truncated, "trace_truncated", TraceStage::persistence, TraceLevel::summary},
    {TraceEvent::trace_io_failure, "trace_io_failure", TraceStage::persistence, TraceLevel::summary},
    {TraceEvent::joint_pool_started, "joint_pool_started", TraceStage::joint_repair, TraceLevel::iterations},
    {TraceEvent::joint_pool_candidate, "joint_pool_candidate", TraceStage::joint_repair, TraceLevel::decisions},
    {TraceEvent::joint_pool_conflict, "joint_pool_conflict", TraceStage::joint_repair, TraceLevel::decisions},
    {TraceEvent::joint_pool_state, "joint_pool_state", TraceStage::joint_repair, TraceLevel::decisions},
    {TraceEvent::joint_pool_result, "joint_pool_result", TraceStage::joint_repair, TraceLevel::summary},
    {TraceEvent::negotiation_round, "negotiation_round", TraceStage::negotiation, TraceLevel::iterations},
    {TraceEvent::negotiation_member, "negotiation_member", TraceStage::negotiation, TraceLevel::summary},
}};
// clang-format on

// Names. A value outside its enumeration is named like the value 0.
std::string_view TraceLevelName(TraceLevel level);
std::string_view TraceStageName(TraceStage stage);
std::string_view TraceDecisionName(TraceDecision decision);
std::string_view TraceUnitName(TraceUnit unit);
std::string_view TraceStatusName(TraceStatus status);

// True when a trace at `admitting` holds an event of level `event_level`:
// the admitting level is not "off" and is at least the event's level.
bool TraceLevelAdmits(TraceLevel admitting, TraceLevel event_level);

// Event table lookups. A number with no row answers like the first row
// ("run_started", stage run, level summary).
std::string_view TraceEventName(TraceEvent event);
TraceStage TraceEventStage(TraceEvent event);
TraceLevel TraceEventLevel(TraceEvent event);

// Every event in table order; built once, on the first call, and kept for
// the life of the program.
const std::vector<TraceEvent>& AllTraceEvents();

}  // namespace router::routing
