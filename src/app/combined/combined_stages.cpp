#include "app/combined/combined_stages.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"
#include "app/combined/hard_findings.h"
#include "app/combined/idle_fanouts.h"
#include "app/combined/rip_up_stage.h"
#include "app/combined/shove_stage.h"
#include "app/combined/stage_hook_runs.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/fanout/fine_pitch_fanout.h"
#include "routing/fanout/pad_neck_escape.h"
#include "rules/board_routing.h"
#include "rules/rule_listing.h"

namespace router::app {

namespace {

using combined_detail::StageNotBuilt;

// Open connections of a board with its poured-net list cleared, less those of
// the board: the connections its pours are counted on to join.
uint64_t PouredLeft(const Board& board) {
  Board unpoured = board;
  unpoured.poured_nets.clear();
  unpoured.RebuildDerivedData();
  const uint64_t open = board.airwires.size();
  return unpoured.airwires.size() > open ? unpoured.airwires.size() - open : 0;
}

// Wanted connections less the board's open ones. Open connections may end on
// copper, so added copper can add one: the count is floored at 0, not wrapped.
uint64_t JoinedOn(const Board& board, uint64_t wanted) {
  const uint64_t open = board.airwires.size();
  return open > wanted ? 0 : wanted - open;
}

Board WithoutCopper(const Board& board) {
  Board bare = board;
  bare.tracks.clear();
  bare.arcs.clear();
  bare.vias.clear();
  bare.RebuildDerivedData();
  return bare;
}

void ApplyAndRebuild(Board& board, const routing::RoutePreview& copper, const routing::RoutingStackup& stackup) {
  ApplyRouteToBoard(board, copper, stackup);
  board.RebuildDerivedData();
}

// A cancel before the grid stage drops everything done so far.
CombinedRoutingResult StopResult(const Board& input) {
  CombinedRoutingResult stopped;
  stopped.board = input;
  stopped.notes.push_back("Stopped during preparation.");
  return stopped;
}

class StageRunner {
 public:
  StageRunner(const Board& input, const CombinedRoutingOptions& options)
      : input_(input), options_(options), mark_(std::chrono::steady_clock::now()) {}

  CombinedRoutingResult Run() {
    result_.optimise_length = options_.optimise_length;
    if (options_.board.trace != nullptr && options_.rules) rules::EmitRuleListing(*options_.board.trace, *options_.rules);
    if (options_.stage_hooks) session_ = options_.stage_hooks->Begin(options_.board.seed);
    mark_ = std::chrono::steady_clock::now();
    if (options_.rip_up_only) return RipUpOnly();
    return Staged();
  }

 private:
  bool Cancelled() const { return routing::CancelRequested(options_.board.control); }
  routing::RoutingConfig Configuration(const Board& board) const {
    return BuildNativeRoutingConfig(board, options_.board);
  }

  void Timing(std::string label) {
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - mark_);
    result_.stage_timings.emplace_back(std::move(label), static_cast<double>(elapsed.count()) / 1e9);
    mark_ = now;
  }

  void Observe(std::string_view stage, const Board& board) const {
    if (options_.stage_observer) options_.stage_observer(stage, board);
  }

  CombinedRoutingResult RipUpOnly() {
    result_.board = input_;
    result_.board.poured_nets = options_.board.poured_nets;
    result_.board.RebuildDerivedData();
    if (!options_.board.poured_nets.empty()) result_.poured_left = PouredLeft(result_.board);
    result_.grid.config = Configuration(result_.board);
    result_.connections_wanted = result_.board.airwires.size();
    result_.notes.push_back("Continuing the saved copper with a targeted rip-up transaction.");
    if (!options_.global_graph_repair || options_.global_graph_candidate) {
      const Board fixed = options_.mutable_source_copper ? WithoutCopper(input_) : input_;
      RipUpWhatIsLeft(result_, options_, fixed);
    }
    Timing("rip_up");
    DropIdleFinePitchFanouts(result_);
    return std::move(result_);
  }

  CombinedRoutingResult Staged() {
    working_ = input_;
    working_.poured_nets = options_.board.poured_nets;
    working_.RebuildDerivedData();
    if (Cancelled()) return StopResult(input_);

    if (options_.negotiate_first) StageNotBuilt("negotiated start (RouteNegotiatedPortfolio)");
    if (options_.fanout_grid_arrays) StageNotBuilt("grid-array fanout (FanoutGridArrays)");
    if (Cancelled()) return StopResult(input_);
    if (options_.sketch_first) StageNotBuilt("sketch start (StartSketchBoard, RouteInSketch)");

    // Plane and fine-pitch fanouts.
    if (options_.fanout_poured && !options_.board.poured_nets.empty()) {
      result_.plane_fanout = FanOutPouredPads(working_, Configuration(working_), options_.board.poured_nets);
    }
    if (Cancelled()) return StopResult(input_);
    if (options_.fanout_fine_pitch) {
      routing::RoutingConfig config = Configuration(working_);
      if (options_.sketch.fanout_only_where_needed) config.fine_pitch_only_where_needed = true;
      result_.fine_pitch_fanout = routing::FanoutFinePitchPackages(working_, config);
      ApplyAndRebuild(working_, result_.fine_pitch_fanout->copper, config.stackup);
      options_.board.pad_fanouts = routing::PadFanoutsOf(*result_.fine_pitch_fanout);
    }
    Timing("fanout");

    if (Cancelled()) return StopResult(input_);
    if (options_.escape_grid_arrays) StageNotBuilt("grid-array escape (EscapeGridArrays)");
    EscapeNecks();
    Timing("escape");

    if (Cancelled()) return StopResult(input_);
    if (options_.board.join_package_pins) StageNotBuilt("package pin joins (JoinPackagePins)");

    if (Cancelled()) return StopResult(input_);
    fixed_ = options_.mutable_source_copper ? WithoutCopper(working_) : working_;
    Board start = working_;
    start.RebuildDerivedData();
    result_.connections_wanted = start.airwires.size();
    if (!start.poured_nets.empty()) result_.poured_left = PouredLeft(start);
    if (Cancelled()) return StopResult(input_);
    result_.dead_terminals =
        routing::FindDeadTerminals(start, Configuration(start), options_.board.control).terminals;
    if (Cancelled()) return StopResult(input_);
    RunStageHooks(HookStage::after_fanout, session_.get(), options_, result_, start, "");

    return GridAndAfter();
  }

  // The neck escape runs whenever the neck-down rule has a width.
  void EscapeNecks() {
    const routing::RoutingConfig config = Configuration(working_);
    if (!config.neck_down_allowed || config.neck_down_width <= 0) return;
    result_.neck_escape = routing::EscapeNeckedPads(working_, config);
    combined_detail::JudgeNeckEscape(working_, result_.neck_escape, config, result_.notes);
  }

  CombinedRoutingResult GridAndAfter() {
    BoardRoutingOptions grid_options = options_.board;
    if (result_.grid_escape && !result_.grid_escape->stubs.empty()) grid_options.join_net_copper = true;
    result_.grid = RouteNativeBoard(working_, grid_options);
    Timing("grid");

    const routing::MazeTreeRouteResult* selected = result_.grid.Selected();
    if (!result_.grid.Routed() || selected == nullptr) {
      result_.notes.push_back("The grid router did not run, so there was nothing to hand over.");
      result_.board = working_;
      result_.board.RebuildDerivedData();
      DropIdleFinePitchFanouts(result_);
      return std::move(result_);
    }
    if (selected->reserved_exits > 0 || !selected->zugzwangs.empty()) {
      result_.notes.push_back("grid exit reservation: " + std::to_string(selected->reserved_exits) +
                              " exit(s) reserved, " + std::to_string(selected->zugzwangs.size()) +
                              " pad(s) left with no exit by a net");
    }
    Board routed = working_;
    ApplyAndRebuild(routed, selected->preview, result_.grid.config.stackup);
    result_.joined_after_grid = result_.connections_final = JoinedOn(routed, result_.connections_wanted);
    result_.board = std::move(routed);
    Observe("grid", result_.board);
    RunStageHooks(HookStage::after_grid, session_.get(), options_, result_, result_.board, "");

    if (!options_.hand_over_residue) {
      result_.notes.push_back("The hand-off is switched off; this is the grid router alone.");
      return Closing("off");
    }
    if (Cancelled()) {
      result_.notes.push_back("Stopped after the grid stage.");
      DropIdleFinePitchFanouts(result_);
      return std::move(result_);
    }
    result_.hand_off_nets = NetsStillMissing(result_.board);
    if (result_.hand_off_nets.empty()) {
      result_.notes.push_back("The grid router finished the board; there was no residue to hand over.");
      return Closing("nothing to hand over");
    }
    StageNotBuilt("topological hand-off (RouteTopologically)");
  }

  CombinedRoutingResult Closing(std::string word) {
    RunStageHooks(HookStage::after_hand_off, session_.get(), options_, result_, result_.board, std::move(word));
    if (!options_.global_graph_repair) {
      ShoveWhatIsLeft(result_, options_);
      Timing("shove");
    }
    RipUpWhatIsLeft(result_, options_, fixed_);
    Timing("rip_up");
    DropIdleFanoutVias(result_);
    DropIdleFinePitchFanouts(result_);
    RunStageHooks(HookStage::after_rip_up, session_.get(), options_, result_, result_.board, "");
    result_.optimise_length = options_.optimise_length;
    return std::move(result_);
  }

  const Board& input_;
  CombinedRoutingOptions options_;  // the hooks may change it
  CombinedRoutingResult result_;
  std::unique_ptr<StageHookSession> session_;
  Board working_;
  Board fixed_;
  std::chrono::steady_clock::time_point mark_;
};

}  // namespace

namespace combined_detail {

void JudgeNeckEscape(Board& working, std::optional<routing::PadNeckEscapeResult>& neck,
                     const routing::RoutingConfig& config, std::vector<std::string>& notes) {
  if (!neck) return;
  const FindingCounts before = HardFindingCounts(working, config);
  Board trial = working;
  ApplyAndRebuild(trial, neck->preview, config.stackup);
  const std::string added = HardFindingsAdded(before, trial, config);
  if (added.find("ROUTING_SMD_PAD_ENTRY") == std::string::npos) {
    working = std::move(trial);
    return;
  }
  notes.push_back("The neck-escape proposal was refused because it introduced " + added + ".");
  neck.reset();
}

}  // namespace combined_detail

std::vector<int32_t> NetsStillMissing(const Board& board) {
  std::vector<int32_t> nets;
  for (const Airwire& airwire : board.airwires) {
    if (airwire.net > 0) nets.push_back(airwire.net);
  }
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  return nets;
}

CombinedRoutingResult RouteCombinedStages(const Board& board, const CombinedRoutingOptions& options) {
  return StageRunner(board, options).Run();
}

}  // namespace router::app
