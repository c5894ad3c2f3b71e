#pragma once

// The grid maze router: one connection between two pads of a net laid by A*
// search over a uniform grid on every enabled layer, with through vias
// between layers; the ways out of a pad; the nets of a scope routed one after
// another; and a session that runs such a route step by step.
//
// Costs are unsigned 64-bit and nanometre-based: a grid step costs its length,
// a via the configured via cost. Failures are `RoutingIssue`s in the result;
// refusals of single steps and vias appear only in trace events.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/maze/maze_grid.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"
#include "routing/model/routing_trace.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Connection interface and results

// Stored as a 32-bit value; `RouteRunStatusName` gives the names.
enum class RouteRunStatus : int32_t {
  complete = 0,   // everything asked for was routed
  partial = 1,    // some nets of a scope were routed, some not
  failed = 2,     // the router ran and found no route
  blocked = 3,    // the router did not run; also where a result starts
  cancelled = 4,  // the caller's control asked to cancel
};

// "complete", "partial", "failed", "cancelled"; "blocked" for 3 and for any
// value outside the table.
std::string_view RouteRunStatusName(RouteRunStatus status);

// One pad of the board by position: footprint index, pad index within it.
struct MazeTerminalRef {
  uint64_t footprint = 0;
  uint64_t pad = 0;

  friend bool operator==(const MazeTerminalRef&, const MazeTerminalRef&) = default;
};

// Existing copper of the net on which a search may end instead of at the
// goal pad: the piece start-end on `layer` when `segment` is set, else the
// single point `start` on any layer.
struct CopperGoal {
  Point start;
  Point end;
  RoutingLayer layer = 0;
  bool segment = false;

  friend bool operator==(const CopperGoal&, const CopperGoal&) = default;
};

// A keep-away disc a caller lays over the search, for instance around a
// joint that must stay free.
struct SkeletonDisc {
  Point centre;
  int64_t radius = 0;
  bool blocks_traces = false;  // refuses track steps that come within radius
  bool blocks_vias = false;    // refuses vias whose centre lies within radius
  RoutingLayer layer = 0;
  bool layer_only = false;  // refuse track steps on `layer` only

  friend bool operator==(const SkeletonDisc&, const SkeletonDisc&) = default;
};

// The counters of a route; reports and run records write them under these
// names. Net-tree routing fills its own retry counters; a maze connection and
// a scope route leave them 0.
struct RouteMetrics {
  uint64_t routed_connections = 0;
  uint64_t unrouted_connections = 0;
  uint64_t expansions = 0;
  uint64_t route_length_nm = 0;
  uint64_t via_count = 0;
  uint64_t fine_grid_retries = 0;
  uint64_t fine_grid_rescues = 0;
  uint64_t alternate_partner_retries = 0;
  uint64_t alternate_partner_rescues = 0;
  uint64_t connections_with_violations = 0;
  uint64_t budget_retries = 0;
  uint64_t budget_rescues = 0;
  uint64_t self_contact_retries = 0;
  uint64_t self_contact_rescues = 0;
  uint64_t search_box_widenings = 0;
  int64_t runtime = 0;  // steady-clock nanoseconds

  friend bool operator==(const RouteMetrics&, const RouteMetrics&) = default;
};

struct MazeRouteResult {
  // A net whose movable copper (tracks, track arcs, vias) refused the search.
  struct BlockingNet {
    int32_t net = 0;
    uint64_t refusals = 0;
    Point first_point;  // meaningful only with `has_point`
    bool has_point = false;
    std::string description;  // of the first refusing conductor; may be empty
    Bounds bounds;            // of that conductor; not valid when none

    friend bool operator==(const BlockingNet&, const BlockingNet&) = default;
  };

  RouteRunStatus status = RouteRunStatus::blocked;
  RoutePreview preview;  // segments and vias; the grid search lays no arcs
  RouteMetrics metrics;
  // One entry per expansion, in expansion order.
  std::vector<std::pair<Point, RoutingLayer>> expanded_cells;
  // Filled only when the configuration's refusal cost per count is not 0.
  std::vector<RefusedCell> refused_cells;
  // Most refusals first, ties by ascending net.
  std::vector<BlockingNet> blocking_nets;
  std::vector<RoutingIssue> issues;
  uint64_t seed = 0;  // the configuration's seed, for reports

  // Status "complete" and no issue.
  bool Complete() const;

  friend bool operator==(const MazeRouteResult&, const MazeRouteResult&) = default;
};

// Lays one connection of the scope's single net between two of its pads.
// With a positive search-box margin the search is retried with the box
// widened (margin, 2 x, 4 x, then the whole board) until one attempt is
// complete or cancelled. `terminals` narrows the pads considered (empty: all
// pads of the net); no via is placed at a forbidden site; the search may end
// on any copper goal; skeleton discs keep copper away.
MazeRouteResult RouteTwoTerminalNet(const Board& board, const RoutingScope& scope,
                                    const RoutingConfig& config, const RoutingTraceContext& trace,
                                    const RoutingControl* control,
                                    std::span<const MazeTerminalRef> terminals,
                                    std::span<const Point> forbidden_via_sites,
                                    std::span<const CopperGoal> copper_goals,
                                    std::span<const SkeletonDisc> skeleton_discs);

// The copper of a grid path: runs of equal steps become one segment of the
// configured track width, a layer change a through via (front to back layer)
// of the configured size. A path of fewer than two states gives nothing.
RoutePreview BuildPreview(const std::vector<State>& path, const RoutingConfig& config, int32_t net);

// ---------------------------------------------------------------------------
// Step preferences of a routing move

// A disc in which steps cost extra.
struct StepAvoidDisc {
  int64_t x = 0;
  int64_t y = 0;
  int64_t radius = 0;

  friend bool operator==(const StepAvoidDisc&, const StepAvoidDisc&) = default;
};

// What a grid relay of a routing move prefers; the configuration's
// `step_preferences` points at one. Preferences are costs, never bans.
struct StepPreferences {
  std::map<int32_t, RoutingLayer> layers;  // preferred layer per net
  std::vector<StepAvoidDisc> avoids;       // in move order
  // Extra cost, in thousandths of a step's cost, of a step of a net on
  // another layer than its preferred one; 0 when negative.
  int64_t off_layer_cost_permille = 0;
  // Extra cost, in thousandths of a step's cost, of a step ending inside an
  // avoid disc (once, however many discs hold it); 0 when negative.
  int64_t avoid_cost_permille = 0;

  friend bool operator==(const StepPreferences&, const StepPreferences&) = default;
};

// ---------------------------------------------------------------------------
// Ways out of a pad

// One exit of a pad: the path from the pad centre to a grid site, without
// consecutive duplicates.
struct TerminalExit {
  RoutingLayer layer = 0;
  std::vector<Point> path;

  friend bool operator==(const TerminalExit&, const TerminalExit&) = default;
};

// Counters a caller may hand to `TerminalExits` (zeroed before the first
// call); the first six only grow, `exits` is overwritten.
struct TerminalExitDiagnostics {
  uint64_t grid_sites = 0;
  uint64_t candidates = 0;
  uint64_t segment_checks = 0;
  uint64_t rule_checks = 0;
  uint64_t classifier_calls = 0;
  uint64_t ring_passes = 0;
  uint64_t exits = 0;
  bool cancelled = false;

  friend bool operator==(const TerminalExitDiagnostics&, const TerminalExitDiagnostics&) = default;
};

// The exits of a pad, as a list, which also says whether the caller's control
// cut the collection short: a cancelled list may hold only part of the exits.
struct TerminalExitList : std::vector<TerminalExit> {
  bool cancelled = false;
};

// The exits of the pad at (footprint index, pad index) on every enabled layer
// that holds it, grouped by ascending layer, within a layer in (x, y) order.
// `geometry` must be built for the board and configuration. Indices that name
// no pad of the board give an empty list.
TerminalExitList TerminalExits(const Board& board, const RoutingConfig& config,
                               const RoutingGeometry& geometry, uint64_t footprint_index,
                               uint64_t pad_index, TerminalExitDiagnostics* diagnostics,
                               RoutingControl* control);

// One pad of an open net that no track, arc or via of its net joins yet.
struct TerminalEscapeCount {
  uint64_t footprint_index = 0;
  uint64_t pad_index = 0;
  int32_t net = 0;
  uint64_t exit_count = 0;

  friend bool operator==(const TerminalEscapeCount&, const TerminalEscapeCount&) = default;
};

// The census's records; `cancelled` says that a cancellation emptied it.
struct TerminalEscapeCountList : std::vector<TerminalEscapeCount> {
  bool cancelled = false;
};

// The exit count of every bare pad of a net with open connections, in
// footprint and pad order, each at the net's own (possibly necked) width.
// Empty when no net is open, the obstacle model is not valid, or a
// cancellation was seen (then `cancelled` is set).
TerminalEscapeCountList CountBareTerminalEscapes(const Board& board, const RoutingConfig& config,
                                                 RoutingControl* control);

// ---------------------------------------------------------------------------
// The nets of a scope

// Routes every net of the scope as one two-terminal connection, in ascending
// net order, each on a working copy of the board that already carries the
// copper of the nets routed before it. Untraced and uncancellable.
MazeRouteResult RouteSelectedNets(const Board& board, const RoutingScope& scope,
                                  const RoutingConfig& config);

// ---------------------------------------------------------------------------
// Maze routing session

enum class MazeSessionStatus : int32_t {
  Idle = 0,
  Running = 1,
  Paused = 2,
  Stopped = 3,
  Finished = 4,
  Failed = 5,
  Cancelled = 6,
};

enum class RoutingEventKind : int32_t {
  Started = 0,
  Paused = 1,
  Stepped = 2,
  Resumed = 3,
  Advanced = 4,
  Routed = 5,
  Stopped = 6,
  Reset = 7,
  Finished = 8,
  Failed = 9,
  Cancelled = 10,
};

struct RoutingEvent {
  uint64_t sequence = 0;
  RoutingEventKind kind = RoutingEventKind::Reset;
  uint64_t expansion_allowance = 0;
  uint64_t expansions = 0;
  uint64_t routed_connections = 0;

  friend bool operator==(const RoutingEvent&, const RoutingEvent&) = default;
};

class MazeRoutingSession;

// Told of every event a session records, on the session's thread.
class RoutingObserver {
 public:
  virtual ~RoutingObserver() = default;
  virtual void OnEvent(const RoutingEvent& event, const MazeRoutingSession& session) = 0;
};

// Runs `RouteSelectedNets` step by step with an expansion budget that grows
// by `expansion_step` per advance; each advance routes the whole scope again
// from the session's untouched board. One thread drives a session.
class MazeRoutingSession {
 public:
  MazeRoutingSession(Board board, RoutingScope scope, RoutingConfig config, uint64_t expansion_step,
                     RoutingObserver* observer);

  void Start();
  void Pause();
  void Resume();
  void Stop();
  void Cancel();
  void Reset();
  void Tick();
  void Step();

  const RoutingStackup& Stackup() const;
  MazeSessionStatus Status() const;
  const MazeRouteResult& Result() const;
  const std::vector<RoutingEvent>& Events() const;
  bool EventsTruncated() const;

 private:
  void Emit(RoutingEventKind kind);
  void Advance(bool stepped);
  void End(MazeSessionStatus status);

  Board board;
  RoutingScope scope;
  RoutingConfig config;
  uint64_t expansion_step = 0;
  RoutingObserver* observer = nullptr;  // not owned
  MazeSessionStatus status = MazeSessionStatus::Idle;
  MazeRouteResult result;
  std::vector<RoutingEvent> events;
  uint64_t expansion_allowance = 0;
  uint64_t next_sequence = 0;
  bool events_truncated = false;
};

}  // namespace router::routing
