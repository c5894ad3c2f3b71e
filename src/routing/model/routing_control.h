#pragma once

// Run control: the one object between a running engine and everything that
// watches or steers it (the command line's progress lines, the window's
// canvas, the cluster worker's job reporter, the cluster client mirroring a
// remote job). Engines hold a nullable pointer and use it for three things
// only: asking whether to stop (parking while paused), publishing progress,
// and publishing pictures (live copper, search, attempts). Watchers copy under
// the control's lock and compare revision counters to skip unchanged pictures.
//
// Locks: a pause mutex held only inside `SetPaused`, and a state mutex taken
// inside it and by every publish and snapshot; the only nesting is pause then
// state. Expensive preparation (text formatting, arc flattening, trimming)
// happens before the state mutex is taken, and texts, lists and pictures are
// taken by value and moved in. The anchor callback is called after the state
// mutex is released, on the publishing thread, so it may call back in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routing/model/routing_model.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Time

// A point of a monotonic clock in nanoseconds; 0 means "not set".
using SteadyTime = int64_t;
// A signed count of nanoseconds.
using SteadyDuration = int64_t;

// Where a control (and every search display publishing into it) reads the
// time. Injectable so that elapsed time, estimates and the search display's
// publishing interval can be driven by a test clock; a test clock must never
// read 0, which stands for "not set".
using SteadyClock = std::function<SteadyTime()>;

// The monotonic steady clock, in nanoseconds.
SteadyTime SteadyClockNow();

// ---------------------------------------------------------------------------
// Progress record

enum class RoutingStage : int32_t {
  Preparing = 0,
  ComparingNetOrders = 1,
  Routing = 2,
  CleaningUp = 3,
  Validating = 4,
  Curving = 5,
  Writing = 6,
  Finished = 7,
};

// "preparing", "comparing net orders", "routing", "cleaning up", "validating",
// "curving", "writing", "finished"; "working" for any other value.
std::string_view RoutingStageName(RoutingStage stage);

enum class NetActivityState : uint8_t {
  Queued = 0,  // published for every net when a net-tree pass starts
  Active = 1,  // being routed, or still unsettled in negotiation
  Routed = 2,
  Failed = 3,
};

// Graph counts of the global router; `known` is false until published.
struct GraphMetrics {
  bool known = false;
  uint64_t nets = 0;
  uint64_t nodes = 0;
  uint64_t anchored_nodes = 0;
  uint64_t chains = 0;
  uint64_t layer_joins = 0;
  uint64_t overflow_cells = 0;
  uint32_t maximum_demand = 0;

  friend bool operator==(const GraphMetrics&, const GraphMetrics&) = default;
};

// The state of negotiated routing that came with the last published copper;
// `provisional` means that copper is not yet settled.
struct NegotiationProgress {
  bool provisional = false;
  uint64_t unsettled_nets = 0;
  uint64_t conflict_sites = 0;
  uint64_t pads_unreached = 0;
  uint64_t islanded_vias = 0;

  friend bool operator==(const NegotiationProgress&, const NegotiationProgress&) = default;
};

// One picture of a running search. Field names are the keys of its JSON form.
struct SearchPreview {
  std::string kind;
  std::string label;
  int32_t net_id = 0;
  uint64_t ordinal = 0;
  uint64_t expanded = 0;
  bool active = false;
  std::vector<RouteSegment> explored;        // recently explored steps
  std::vector<uint8_t> explored_opacity;     // one per `explored` entry
  std::string counter_label;
  std::string budget_label;
  std::string limit_estimate;
  std::vector<RouteSegment> frontier;
  std::vector<RouteSegment> candidate;
  std::vector<RouteSegment> endpoints;
  std::vector<std::string> layers;

  friend bool operator==(const SearchPreview&, const SearchPreview&) = default;
};

// Where progress stood when it restarted (a new operation, stage, total or
// phase, or a count that went backwards).
struct ProgressAnchor {
  uint64_t ordinal = 0;
  RoutingStage stage = RoutingStage::Preparing;
  uint64_t completed = 0;
  uint64_t total = 0;
  std::string phase;
  std::string unit;
  std::string detail;

  friend bool operator==(const ProgressAnchor&, const ProgressAnchor&) = default;
};

struct NetActivity {
  int32_t net_id = 0;
  NetActivityState state = NetActivityState::Queued;
  uint32_t connections = 0;
  uint32_t routed = 0;
  uint32_t failed = 0;
  SteadyTime started = 0;   // when the net first became active
  SteadyTime finished = 0;  // when it last reached Routed or Failed

  friend bool operator==(const NetActivity&, const NetActivity&) = default;
};

// The progress record. Field names are also the keys of its JSON form.
struct RoutingProgress {
  struct Attempt {
    uint64_t ordinal = 0;
    uint64_t unrouted = 0;   // connections left open
    uint64_t vias = 0;
    uint64_t copper_nm = 0;
    bool best = false;       // this attempt became the new best

    friend bool operator==(const Attempt&, const Attempt&) = default;
  };

  // Set by `Mirror` (a remote run's pause state) and by `Snapshot` while an
  // engine thread is parked; never by the control's own operations.
  bool paused = false;
  // Always empty in the record a control holds; `Snapshot` puts the live
  // search picture in.
  SearchPreview search;
  RoutingStage stage = RoutingStage::Preparing;
  uint64_t completed = 0;
  uint64_t total = 0;  // 0: indeterminate
  std::string detail;
  std::string stage_elapsed;
  std::string stage_remaining;
  std::string phase;
  GraphMetrics graph;
  NegotiationProgress negotiation;
  uint64_t connections_routed = 0;
  uint64_t connections_failed = 0;
  uint64_t nets_routed = 0;
  uint64_t nets_finished = 0;
  uint64_t vias = 0;
  uint64_t copper_nm = 0;
  std::vector<Attempt> attempts;
  std::vector<ProgressAnchor> anchors;  // oldest first, at most 256
  uint64_t attempts_without_gain = 0;
  std::string unit = "connections attempted";
  std::vector<NetActivity> nets;  // in order of first publication

  // completed (clamped to total) * 1000 / total, truncated; 0 when total is 0.
  uint64_t PerMille() const;
  bool Determinate() const;

  friend bool operator==(const RoutingProgress&, const RoutingProgress&) = default;
};

// One copy of the live copper.
struct RoutingPreview {
  NegotiationProgress negotiation;
  std::vector<RouteSegment> segments;
  std::vector<RouteVia> vias;
  std::vector<RouteArc> arcs;
  std::vector<RouteSegment> arc_segments;  // the arcs flattened into straight pieces
  uint64_t revision = 0;                   // the copper generation this copy shows
};

// A board's connectivity as last published.
struct ConnectivitySummary {
  bool known = false;
  uint64_t total = 0;
  uint64_t remaining = 0;
  float connected_fraction = 0.0f;
  std::string text;  // "7 / 10 connected (70%) - 3 remaining"

  friend bool operator==(const ConnectivitySummary&, const ConnectivitySummary&) = default;
};

struct AttemptBoardEntry {
  uint64_t ordinal = 0;
  RoutePreview preview;
};

using ProgressAnchorCallback = std::function<void(const ProgressAnchor&)>;

// The estimate of the rest of a piece of work at the rate observed so far:
// "Unknown: work not yet counted" (total 0), "Complete", "Estimating...", or
// "~" + a duration + " at current rate".
std::string EstimateRoutingWork(int64_t elapsed_ms, uint64_t completed, uint64_t total);

// ---------------------------------------------------------------------------

class SearchDisplay;

class RoutingControl {
 public:
  // A new control: not paused, not cancelled, every counter 0, the default
  // record (unit "connections attempted"), reading the monotonic clock.
  RoutingControl();
  // The same, reading time from `clock` (tests drive time through it).
  explicit RoutingControl(SteadyClock clock);
  ~RoutingControl();
  RoutingControl(const RoutingControl&) = delete;
  RoutingControl& operator=(const RoutingControl&) = delete;

  // Pause and cancel. A pause is refused once cancel has been requested;
  // `Cancel` also resumes, so parked threads wake, see it and leave.
  void SetPaused(bool pause);
  void Cancel();
  bool Paused() const;     // the request flag
  bool Cancelled() const;
  // Parks the calling thread while paused and not cancelled.
  void WaitWhilePaused() const;
  // Threads parked in `WaitWhilePaused` right now (read without the lock).
  int32_t PauseWaiters() const;

  // Time spent paused: finished pauses plus the one running.
  SteadyDuration PausedDuration() const;

  // Installs (or, with an empty callable, removes) the observer of new
  // anchors. It runs on the publishing thread, outside the lock.
  void SetProgressAnchorCallback(ProgressAnchorCallback callback);

  // Small publications.
  void PublishTally(uint64_t connections_routed, uint64_t connections_failed, uint64_t nets_routed,
                    uint64_t nets_finished, uint64_t vias, uint64_t copper_nm);
  void SetUnit(std::string unit);
  // Appends the attempt; keeps its copper (when it has any) for `AttemptBoard`.
  void PublishAttempt(RoutingProgress::Attempt attempt, uint64_t attempts_without_gain, RoutePreview copper);
  void PublishNet(int32_t net_id, NetActivityState state, uint32_t connections, uint32_t routed, uint32_t failed);
  void ResetNets();
  void PublishGraphMetrics(uint64_t nets, uint64_t nodes, uint64_t anchored_nodes, uint64_t chains,
                           uint64_t layer_joins, uint64_t overflow_cells, uint32_t maximum_demand);
  // Adopts a record produced elsewhere (a remote worker's progress, another
  // control's snapshot): its search becomes the live search picture. A record
  // decoded from a remote message is held to the same bounds as a local one:
  // the newest 256 anchors and 256 entries per search list.
  void Mirror(RoutingProgress progress);

  // Progress publishing. Each rewrites the record, recomputes the elapsed and
  // remaining texts and, on a restart, records an anchor.
  void BeginOperation(RoutingStage stage, uint64_t total, std::string unit, std::string detail);
  void Publish(RoutingStage stage, uint64_t completed, uint64_t total, std::string detail);
  void Publish(RoutingStage stage, std::string detail);
  void SetPhase(std::string phase);

  // Live copper.
  void AppendCopper(const std::vector<RouteSegment>& segments, const std::vector<RouteVia>& vias);
  void ResetCopper();
  void ReplaceCopper(std::vector<RouteSegment> segments, std::vector<RouteVia> vias, std::vector<RouteArc> arcs,
                     NegotiationProgress negotiation);
  uint64_t CopperRevision() const;
  RoutingPreview CopperSnapshot() const;

  // Copper of finished attempts; an unknown ordinal gives an empty preview.
  RoutePreview AttemptBoard(uint64_t ordinal) const;
  uint64_t AttemptBoardRevision() const;

  // Connectivity, final or provisional.
  void PublishBoardConnectivity(uint64_t total, uint64_t remaining, bool provisional);
  ConnectivitySummary BoardConnectivity() const;
  ConnectivitySummary ProvisionalBoardConnectivity() const;

  // The live search picture. Const so that engines holding a const pointer
  // can publish.
  void PublishSearch(SearchPreview preview) const;
  uint64_t SearchRevision() const;

  // Returns every member to the state of a new control except the anchor
  // callback; the search revision keeps rising.
  void Reset();
  // The progress record with the live search picture, `paused` true only once
  // an engine thread is actually parked (or a mirrored run was paused).
  RoutingProgress Snapshot() const;
  SearchPreview SearchSnapshot() const;

 private:
  friend class SearchDisplay;

  SteadyTime Now() const;
  SteadyDuration PausedDurationLocked(SteadyTime now) const;
  ProgressAnchor RecordAnchorLocked();
  void UpdateTimingLocked(SteadyTime now, bool restart);
  // Runs one progress publication: `change` rewrites the record and says
  // whether it restarts.
  template <typename Change>
  void PublishProgressChange(Change&& change);
  // The ordinal of a new search display, allocated under the lock.
  uint64_t NextSearchOrdinal() const;
  // Cuts a search picture's lists to the 256 entries watchers are shown.
  static void TrimSearchPicture(SearchPreview& preview);

  SteadyTime stage_started = 0;
  uint64_t stage_start_completed = 0;
  SteadyDuration stage_start_paused = 0;
  SteadyTime pause_started = 0;
  SteadyDuration paused_total = 0;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> paused{false};
  mutable std::atomic<int32_t> pause_waiters{0};
  std::mutex pause_mutex;
  std::atomic<uint64_t> copper_revision{0};
  std::atomic<uint64_t> attempt_board_revision{0};
  mutable std::mutex state_mutex;
  RoutingProgress progress;
  ProgressAnchorCallback anchor_callback;
  uint64_t next_anchor_ordinal = 0;
  mutable SearchPreview search;
  mutable std::atomic<uint64_t> search_revision{0};
  ConnectivitySummary board_connectivity;
  ConnectivitySummary provisional_connectivity;
  NegotiationProgress copper_negotiation;
  std::vector<RouteSegment> copper_segments;
  std::vector<RouteVia> copper_vias;
  std::vector<RouteArc> copper_arcs;
  std::vector<RouteSegment> copper_arc_segments;
  uint64_t copper_generation = 0;
  std::vector<AttemptBoardEntry> attempt_boards;
  // The last ordinal handed to a search display; guarded by `state_mutex`, so
  // displays constructed on different threads never share an ordinal.
  mutable uint64_t search_ordinals = 0;
  const SteadyClock clock;
};

// ---------------------------------------------------------------------------
// Null-safe forms: what engines call. Each does nothing (or answers false)
// for a null control.

// The stop test and pause point: parks while paused, then answers whether
// cancel was requested.
bool CancelRequested(const RoutingControl* control);
void PublishTally(RoutingControl* control, uint64_t connections_routed, uint64_t connections_failed,
                  uint64_t nets_routed, uint64_t nets_finished, uint64_t vias, uint64_t copper_nm);
void PublishUnit(RoutingControl* control, std::string unit);
void PublishAttempt(RoutingControl* control, RoutingProgress::Attempt attempt, uint64_t attempts_without_gain,
                    RoutePreview copper);
void PublishNetActivity(RoutingControl* control, int32_t net_id, NetActivityState state, uint32_t connections,
                        uint32_t routed, uint32_t failed);
void ResetNetActivity(RoutingControl* control);
void PublishCopper(RoutingControl* control, const std::vector<RouteSegment>& segments,
                   const std::vector<RouteVia>& vias);
void ResetPublishedCopper(RoutingControl* control);
void PublishProgress(RoutingControl* control, RoutingStage stage, uint64_t completed, uint64_t total,
                     std::string detail);
void PublishProgress(RoutingControl* control, RoutingStage stage, std::string detail);
void PublishPhase(RoutingControl* control, std::string phase);

// ---------------------------------------------------------------------------
// Search display

// Lets one path search show itself while it runs. Owned by the searching
// thread for the search's lifetime: construction publishes a first picture,
// `Due` says when the next is due (at most every 200 ms, tested on every 64th
// expansion), `Record` and `Publish` hand over explored segments, frontier and
// candidate, and destruction publishes a last picture marked finished. Without
// a control nothing is ever published.
class SearchDisplay {
 public:
  SearchDisplay(const RoutingControl* control, std::string kind, int32_t net_id,
                std::vector<RouteSegment> endpoints, std::vector<std::string> layers,
                std::optional<uint64_t> expansion_limit);
  ~SearchDisplay();
  SearchDisplay(const SearchDisplay&) = delete;
  SearchDisplay& operator=(const SearchDisplay&) = delete;

  // Stores the expansion count; true when a picture is due now.
  bool Due(uint64_t expanded);
  // A batch of explored segments to show (the first 64, newest batch last).
  void Record(std::vector<RouteSegment> explored);
  // Publishes a picture with this frontier and candidate path.
  void Publish(std::vector<RouteSegment> frontier, std::vector<RouteSegment> candidate);

 private:
  SteadyTime Now() const;
  SteadyDuration ControlPausedDuration(SteadyTime now) const;

  const RoutingControl* control;
  SearchPreview preview;
  std::vector<std::vector<RouteSegment>> recent;  // at most 4 batches, oldest first
  SteadyTime last_publish = 0;
  SteadyTime started = 0;
  SteadyDuration paused_at_start = 0;
  std::optional<uint64_t> expansion_limit;
};

}  // namespace router::routing
