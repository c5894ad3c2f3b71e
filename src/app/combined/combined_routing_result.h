#pragma once

// Everything one run of the staged pipeline produces: the final board, the
// grid stage's result with the run's configuration, every stage's own
// record, counters, notes for the user and per-stage timings. Created
// default by the pipeline, filled stage by stage, and handed out by move.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/combined/rip_up_texts.h"
#include "app/combined/stage_hooks.h"
#include "core/board.h"
#include "routing/diagnosis/dead_terminals.h"
#include "routing/fanout/fine_pitch_fanout.h"
#include "routing/fanout/grid_array_escape.h"
#include "routing/fanout/grid_array_fanout.h"
#include "routing/fanout/package_pin_join.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/fanout/plane_fanout.h"
#include "routing/negotiated/negotiated_router.h"
#include "routing/sketch/sketch_session.h"
#include "routing/topology/topological_pipeline.h"
#include "rules/board_routing.h"

namespace router::app {

// One shove attempt for one open connection.
struct CombinedShoveAttempt {
  int32_t net = 0;
  Point from;
  Point to;
  std::vector<std::string> layers;  // copper layers both ends share, stack-up order
  std::string placed_layer;         // empty when no shove was kept
  bool placed = false;
  uint64_t moved_conductors = 0;
  uint64_t moved_vias = 0;
  uint64_t maximum_rank = 0;
  std::string refusal;  // the layer reasons joined by "; "

  friend bool operator==(const CombinedShoveAttempt&, const CombinedShoveAttempt&) = default;
};

// A sketch pass's figures, taken from its route result.
struct SketchStageSummary {
  uint64_t connections = 0;
  uint64_t found = 0;
  uint64_t realised = 0;
  std::vector<routing::SketchRoundEvent> rounds;

  friend bool operator==(const SketchStageSummary&, const SketchStageSummary&) = default;
};

struct CombinedRoutingResult {
  uint64_t rip_up_rounds = 0;
  uint64_t scoped_validation_checks = 0;
  uint64_t scoped_validation_disagreements = 0;
  uint64_t rip_up_passes = 0;
  uint64_t rip_up_last_queue_depth = 0;
  uint64_t rip_up_workers = 0;
  uint64_t speculative_results_used = 0;
  uint64_t speculative_results_discarded = 0;
  uint64_t shared_position_searches = 0;
  uint64_t runner_answers = 0;
  uint64_t runner_refusals = 0;
  std::optional<routing::PlaneFanoutResult> plane_fanout;
  std::optional<routing::GridArrayFanoutResult> grid_fanout;
  std::optional<routing::GridArrayEscapeResult> grid_escape;
  std::optional<routing::FinePitchFanoutResult> fine_pitch_fanout;
  std::optional<SketchStageSummary> sketch_first;
  std::optional<SketchStageSummary> sketch_last;
  std::optional<routing::NegotiatedRouteResult> negotiated;
  std::vector<routing::SketchRoomNote> room_notes;
  uint64_t escape_stubs_dropped = 0;
  std::optional<routing::PadNeckEscapeResult> neck_escape;
  // (stage, seconds) in the order the stages ended.
  std::vector<std::pair<std::string, double>> stage_timings;
  std::optional<routing::PackagePinJoinResult> package_pin_joins;
  BoardRoutingResult grid;  // its config is the run's routing configuration
  std::vector<int32_t> hand_off_nets;  // ascending
  std::optional<routing::TopologicalRouteResult> topological;
  uint64_t connections_wanted = 0;
  uint64_t joined_after_grid = 0;
  uint64_t connections_final = 0;
  uint64_t partition_vertices = 0;
  uint64_t partition_constrained = 0;
  uint64_t partition_unrecovered = 0;
  uint64_t joined_before_shove = 0;
  uint64_t shoves_placed = 0;
  uint64_t shove_attempts = 0;
  uint64_t conductors_moved = 0;
  uint64_t vias_moved = 0;
  std::vector<CombinedShoveAttempt> shove_attempt_records;
  uint64_t rip_up_attempts = 0;
  uint64_t rip_up_kept = 0;
  uint64_t rip_up_budget_used = 0;
  bool rip_up_budget_exhausted = false;
  uint64_t rip_up_repeated = 0;
  std::vector<CombinedRipUpAttempt> rip_up_attempt_records;
  uint64_t rip_up_tidied_tracks = 0;
  uint64_t rip_up_tidied_vias = 0;
  bool hand_off_kept = false;
  std::vector<HookCall> hook_calls;
  bool optimise_length = true;
  std::vector<std::string> relaxation_report;
  std::vector<std::string> notes;
  uint64_t poured_left = 0;
  std::vector<routing::DeadTerminal> dead_terminals;
  Board board;

  CombinedRoutingResult() = default;
  CombinedRoutingResult(CombinedRoutingResult&&) noexcept = default;
  CombinedRoutingResult& operator=(CombinedRoutingResult&&) noexcept = default;
  // Handed between threads and out of the pipeline by move only.
  CombinedRoutingResult(const CombinedRoutingResult&) = delete;
  CombinedRoutingResult& operator=(const CombinedRoutingResult&) = delete;
};

}  // namespace router::app
