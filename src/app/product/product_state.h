#pragma once

// The product's document: one loaded board with everything the product keeps
// about it while it is open, and the record of its last finished route.
// Engines never see these records; they receive the boards and
// configurations taken from them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "app/combined/combined_routing_result.h"
#include "app/config/product_settings.h"
#include "app/moves/hand_move.h"
#include "app/product/routing_step.h"
#include "app/reports/open_connection.h"
#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/diagnosis/unrouted_diagnosis.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/finishing_policy.h"
#include "routing/finishing/finishing_result.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/model/stage_methods.h"
#include "routing/negotiated/negotiated_router.h"
#include "routing/sketch/sketch_session.h"
#include "routing/trees/net_tree_router.h"
#include "rules/board_rules.h"
#include "rules/rule_sources.h"
#include "rules/rules_model.h"
#include "specctra/specctra_reader.h"

namespace router::app {

using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

struct HandOffSummary {
  uint64_t nets_handed_over = 0;
  uint64_t wanted = 0;
  uint64_t found = 0;
  uint64_t realised = 0;
  uint64_t refused = 0;
  uint64_t connections_before = 0;
  uint64_t connections_after = 0;
  bool kept = false;
  std::string note;  // empty when the copper was kept
  std::vector<std::pair<std::string, uint64_t>> refusal_kinds;  // most frequent first
  std::vector<std::string> notes;
};

struct LaterStagesSummary {
  uint64_t connections_before = 0;
  uint64_t connections_after = 0;
  uint64_t shoved = 0;
  uint64_t rip_up_kept = 0;
  bool given_up = false;
  uint64_t given_up_connections = 0;
  std::vector<std::string> notes;
  std::vector<routing::NegotiationRound> negotiation_rounds;
  std::vector<routing::NegotiatedMemberResult> negotiated_members;
  uint64_t kept_member = 0;
};

struct ProductRun {
  routing::RoutingConfig config;
  routing::RouterStageSelection stages;
  std::optional<HandOffSummary> hand_off;
  std::optional<LaterStagesSummary> later_stages;
  std::optional<routing::TreeCleanupComparison> comparison;
  std::optional<routing::CurveRealisationResult> curves;
  std::optional<routing::FinishingResult> finishing;
  uint64_t tracks_removed = 0;
  uint64_t arcs_removed = 0;
  uint64_t vias_removed = 0;
  std::optional<routing::RouteMetrics> grid_metrics;
  std::vector<std::string> blocking_codes;
  std::vector<routing::DeadTerminal> dead_terminals;
  std::vector<routing::SketchRoomNote> room_notes;
  std::optional<Board> replacement;
  Duration elapsed{0};

  bool Routed() const { return comparison.has_value(); }
  // The selected route of the comparison; null when not routed.
  const routing::MazeTreeRouteResult* Selected() const;
  // The finishing preview, else the curves' preview, else the selected
  // route's preview; null when there is none.
  const routing::RoutePreview* Copper() const;
};

struct StepOutcome {
  RoutingStep step = RoutingStep::ReduceVias;
  std::optional<Board> board;
  std::string note;
  std::vector<std::string> record_lines;
  std::vector<std::string> report;
  std::vector<std::string> changes;
  bool ahead_of_schematic = false;
  std::optional<std::string> ordered_copper;
};

struct SessionState {
  int64_t id = 0;
  std::optional<int64_t> parent;
  std::string stage;
  uint64_t copper_hash = 0;
  int64_t connections_left = 0;
  int64_t hard_findings = 0;
  std::string note;

  friend bool operator==(const SessionState&, const SessionState&) = default;
};

struct NativeVerification {
  bool verified = false;
  uint64_t edit_stamp = 0;
  std::string message;
  std::filesystem::path copy_path;
  std::filesystem::path report_path;
  std::filesystem::path log_path;
  uint64_t rule_findings = 0;
  uint64_t unconnected = 0;
  uint64_t signal_open = 0;
  uint64_t poured_open = 0;
  std::vector<std::string> details;
  std::vector<OpenConnection> open_connections;
  std::vector<routing::RoutingIssue> findings;
};

struct BoardRulesOrigin {
  std::optional<kicad::ProjectRules> rules;
  std::filesystem::path project_path;  // the board's path with ".kicad_pro"
  std::vector<routing::RoutingIssue> read_issues;
  // Among "trace_width", "clearance", "via_diameter", "via_drill", in that
  // order: the settings the loader took from the project.
  std::vector<std::string> settings_from_project;
};

class ProductState {
 public:
  struct HandMoveEntry {
    HandMove move;
    int64_t from_x = 0;
    int64_t from_y = 0;
    int64_t from_angle = 0;
    std::string line;
    std::string change;
    std::shared_ptr<const Board> base_board;  // null for a hand move
    std::vector<Keepout> file_keepouts;
    std::vector<Keepout> working_keepouts;
    std::vector<std::pair<uint64_t, Track>> removed_tracks;
    std::vector<std::pair<uint64_t, TrackArc>> removed_arcs;
    std::vector<std::pair<uint64_t, Via>> removed_vias;
    std::vector<int32_t> hand_moved_nets_before;
    uint64_t edit_stamp_before = 0;
    uint64_t edit_stamp_after = 0;
  };

  ProductState() = default;

  bool HasBoard() const { return board.has_value(); }
  const std::optional<Board>& BoardData() const { return board; }
  // The file board when there is one, else the working board.
  const std::optional<Board>& FileBoardData() const { return file_board.has_value() ? file_board : board; }
  // Counts an edit. Without a working board it hands out an empty board of
  // this state's own, emptied again on every such call, so nothing written
  // there outlives the call's user or reaches another state.
  Board& MutableBoardData();
  int32_t Source() const { return source; }
  const std::filesystem::path& Path() const { return path; }
  const std::string& Error() const { return error; }
  const std::vector<std::string>& ImportDiagnostics() const { return import_diagnostics; }
  const ProductSettings& Settings() const { return settings; }
  const std::optional<kicad::ProjectRules>& BoardRules() const { return board_rules.rules; }
  const std::vector<routing::NetRule>& NetRules() const { return rule_set.net_rules; }
  const BoardRuleSet& RuleSet() const { return rule_set; }
  bool BoardHasNetClasses() const { return board_has_net_classes; }
  bool BoardHasCustomRules() const { return board_has_custom_rules; }
  const std::filesystem::path& RuleScriptPath() const { return rule_script_path; }
  const std::string& RuleScriptError() const { return rule_script_error; }
  bool RuleScriptIsTheWindows() const { return rule_script_is_the_windows; }
  const std::optional<ProductRun>& Run() const { return run; }
  bool Running() const { return running; }
  // While running, now minus the start; else the run's own time, or zero.
  Duration Elapsed() const;
  void RequestSave() { save_requested = true; }
  const std::string& SaveStatus() const { return save_status; }
  bool CanUndoHandMove() const { return !undo_moves.empty(); }
  bool CanRedoHandMove() const { return !redo_moves.empty(); }
  std::vector<int32_t> NetsOfHandMovedParts() const { return hand_moved_nets; }
  // Open connections of the working board; zero without one.
  uint64_t RemainingConnections() const;
  // Counts an edit: a fresh stamp that no earlier edit used.
  uint64_t Edited();

  // Forgets what belonged to the previous board: hand moves, placement
  // changes, rules, run, import record, and the settings the settings text
  // does not carry. Counts an edit, then leaves nothing unsaved.
  void ResetForNewSource();
  // Installs a KiCad board with the rules of its project beside it.
  void LoadNative(Board loaded, std::filesystem::path board_path);
  // Records a load that did not succeed: no board, the path and why.
  void Fail(std::filesystem::path failed_path, std::string message);

  // Route bookkeeping: starting drops the last run; finishing installs the
  // new one and counts as an edit.
  void BeginRun();
  void FinishRun(ProductRun finished);

  // Whether there is router copper to keep, save or clear: the run's copper,
  // or more items of some kind on the working board than on the file board.
  bool HasRouterCopper() const;
  // Puts the run's copper (or its replacement board) on the working board.
  bool KeepRoute();
  // Removes every track, arc and via of the working board and drops the run;
  // answers how many items went, the run's included.
  int64_t ClearRoutedCopper();

  struct WorkingCopperText {
    std::string text;             // canonical, against the file board
    int64_t copper_problems = 0;  // file copper missing, copper off the stack-up
  };
  WorkingCopperText WorkingCopper() const;
  // The working board becomes the file board carrying the text's copper.
  void SetWorkingCopper(std::string_view text);
  // What the text's copper adds over the working board.
  routing::RoutePreview CopperPreview(std::string_view text) const;
  // The file board with its copper replaced by an ordered copper text.
  std::optional<Board> FileBoardWith(std::string_view ordered_text) const;
  // The working board as it would be if the run were kept; derived data is
  // rebuilt only by `RoutedBoard`.
  Board WorkingBoardWithRun() const;
  Board RoutedBoard() const;
  // Makes the board the file board: the base of copper texts and saving.
  void RebaseFile(Board file, std::filesystem::path file_path);
  // The callback a route installs so that a running route shows each stage's
  // copper through the settings' routing control.
  std::function<void(std::string_view, const Board&)> StageCopperCallback() const;

  // Routes the loaded board with the staged pipeline and returns the
  // finished run; engine failures become blocking codes. Writes only `trace`.
  ProductRun Route() const;

  // Brings a combined route into the run: the hand-off and later-stage
  // summaries, the copper the run carries, and the selected route's counts,
  // validation and status rewritten to match that copper. Writes only `run`.
  void FoldCombinedRoute(ProductRun& folded, const CombinedRoutingResult& combined,
                         const CombinedRoutingOptions& options, const Board& final_board) const;

  struct SaveOutcome {
    bool saved = false;
    std::string message;  // the save status after the call
  };
  // Writes what was routed next to the input, never over it: a routed copy
  // of the KiCad board. Refusals change only the save status.
  SaveOutcome SaveTo(const std::filesystem::path& output, bool write_even_when_empty);
  // Takes a save request when a board is held: the default output name.
  std::optional<std::filesystem::path> TakeSaveRequest();

  // Options of a route of the loaded board, from the settings, the project
  // rules and the resolved rule set.
  BoardRoutingOptions NativeRoutingOptions() const;
  routing::RoutingConfig NativeRunConfig() const;
  routing::RoutingConfig RunConfig() const;
  CombinedRoutingOptions CombinedStagesBeforeScripts(BoardRoutingOptions options) const;
  std::vector<std::string> PouredNetNames() const;

  // The loaded KiCad board's rule registry, every record attributed to its
  // source, the rule scripts' declarations applied last. Empty otherwise.
  rules::Registry RuleRegistry(RuleAttribution attribution) const;
  // Loads the board's own rule script and the settings' further scripts into
  // the settings' declarations; starts from a clean slate every time.
  void LoadBoardRuleScript();
  // The combined options after the rule scripts' declarations.
  CombinedRoutingOptions CombinedStages(BoardRoutingOptions options) const;
  CombinedRoutingOptions RouteStages() const;

  // The finishing policy of the settings, passed through the rule scripts'
  // style declarations.
  routing::FinishingPolicy FinishingPolicyFromSettings() const;
  // Finishing a route for output and finishing copper onto a board wait for
  // the finishing engine: both raise an internal error naming it.
  routing::FinishingResult Finish(const Board& board, const routing::MazeTreeRouteResult& route, ProductRun& run,
                                  const routing::RoutingTraceContext& trace) const;
  std::string FinishOnto(const Board& base, Board& board) const;
  // Takes the built-in settings, keeping what belongs to the board, the
  // window and the run; one line per changed key ("key: old -> new").
  std::vector<std::string> ApplyBestSettings();

  // Written by the const route on its worker: the only member it changes.
  mutable routing::RoutingTraceContext trace;
  int32_t source = 0;  // 0 none, 1 KiCad board, 2 Specctra design
  std::optional<Board> board;
  bool zones_refilled = false;
  std::optional<Board> file_board;
  std::vector<Footprint> file_footprints;
  std::optional<int64_t> session_state;
  std::vector<std::string> record_lines;
  std::vector<std::string> changes;
  std::vector<HandMoveEntry> undo_moves;
  std::vector<HandMoveEntry> redo_moves;
  std::vector<int32_t> hand_moved_nets;
  uint64_t edit_stamp = 0;
  uint64_t edit_counter = 0;
  std::string finish_note;
  std::optional<specctra::ImportContext> import_context;
  std::optional<specctra::ImportReport> import_report;
  std::vector<std::string> import_diagnostics;
  std::filesystem::path path;
  std::string error;
  ProductSettings settings;
  BoardRulesOrigin board_rules;
  std::vector<routing::RoutingIssue> project_issues;
  std::filesystem::path rule_script_path;
  std::string rule_script_error;
  bool rule_script_is_the_windows = false;
  BoardRuleSet rule_set;
  bool board_has_net_classes = false;
  bool board_has_custom_rules = false;
  std::optional<ProductRun> run;
  bool running = false;
  SteadyTime run_started{};
  bool save_requested = false;
  std::string save_status;
  bool unsaved_changes = false;

 private:
  // What `MutableBoardData` hands out while there is no working board.
  Board scratch_board_;
};

// The hand-off's refused sections grouped into kinds (outcome name, and the
// detail's shape with digit runs as "#"), most frequent first, ties in byte
// order of the kind.
std::vector<std::pair<std::string, uint64_t>> RefusalKinds(const routing::RealisationResult& realisation);

// The board's rule script: the board's path with ".rules.lua" for its
// extension.
std::filesystem::path BoardRuleScriptPath(const std::filesystem::path& board_path);

// Which stages and methods the settings select, for reports.
routing::RouterStageSelection SelectProductStages(const ProductSettings& settings);

// Names of the nets with a filled zone, in order of first appearance.
std::vector<std::string> NetsWithFilledZones(const Board& board);

}  // namespace router::app
