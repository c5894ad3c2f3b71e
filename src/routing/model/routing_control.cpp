#include "routing/model/routing_control.h"

#include <array>
#include <chrono>
#include <utility>

namespace router::routing {
namespace {

constexpr std::array<std::string_view, 8> kStageNames{
    "preparing", "comparing net orders", "routing", "cleaning up", "validating", "curving", "writing", "finished"};

}  // namespace

SteadyTime SteadyClockNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string_view RoutingStageName(RoutingStage stage) {
  const auto value = static_cast<int32_t>(stage);
  if (value < 0 || static_cast<std::size_t>(value) >= kStageNames.size()) return "working";
  return kStageNames[static_cast<std::size_t>(value)];
}

uint64_t RoutingProgress::PerMille() const {
  if (total == 0) return 0;
  const uint64_t done = completed < total ? completed : total;
  // done <= total, so done * 1000 overflows only for totals above 2^64 / 1000;
  // 128 bits keep the quotient exact there too.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(done) * 1000u / total);
}

bool RoutingProgress::Determinate() const { return total != 0; }

// ---------------------------------------------------------------------------

RoutingControl::RoutingControl() : RoutingControl(SteadyClock{}) {}

RoutingControl::RoutingControl(SteadyClock clock) : clock(std::move(clock)) {}

RoutingControl::~RoutingControl() = default;

SteadyTime RoutingControl::Now() const { return clock ? clock() : SteadyClockNow(); }

void RoutingControl::SetPaused(bool pause) {
  std::lock_guard pause_lock(pause_mutex);
  const bool was_paused = paused.load(std::memory_order_acquire);
  // A pause is refused once cancel has been requested.
  const bool now_paused = pause && !cancelled.load(std::memory_order_acquire);
  paused.store(now_paused, std::memory_order_release);
  paused.notify_all();

  std::lock_guard state_lock(state_mutex);
  const SteadyTime now = Now();
  if (was_paused && !now_paused) {
    paused_total += now - pause_started;
    pause_started = 0;
  } else if (!was_paused && now_paused) {
    pause_started = now;
  }
}

void RoutingControl::Cancel() {
  cancelled.store(true, std::memory_order_release);
  // Resume, so parked threads wake, see the cancel and leave.
  SetPaused(false);
}

bool RoutingControl::Paused() const { return paused.load(std::memory_order_acquire); }

bool RoutingControl::Cancelled() const { return cancelled.load(std::memory_order_acquire); }

void RoutingControl::WaitWhilePaused() const {
  if (!paused.load(std::memory_order_acquire)) return;
  pause_waiters.fetch_add(1, std::memory_order_acq_rel);
  // Cancel alone does not wake a parked thread; the resume inside `Cancel`
  // does. The loop re-tests after every (possibly spurious) wake-up.
  while (paused.load(std::memory_order_acquire) && !cancelled.load(std::memory_order_acquire)) {
    paused.wait(true, std::memory_order_acquire);
  }
  pause_waiters.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t RoutingControl::PauseWaiters() const { return pause_waiters.load(std::memory_order_acquire); }

SteadyDuration RoutingControl::PausedDurationLocked(SteadyTime now) const {
  return paused_total + (pause_started != 0 ? now - pause_started : 0);
}

SteadyDuration RoutingControl::PausedDuration() const {
  std::lock_guard lock(state_mutex);
  return PausedDurationLocked(Now());
}

void RoutingControl::SetProgressAnchorCallback(ProgressAnchorCallback callback) {
  std::lock_guard lock(state_mutex);
  // The previous callback is destroyed here, still under the lock.
  anchor_callback = std::move(callback);
}

ProgressAnchor RoutingControl::RecordAnchorLocked() {
  ProgressAnchor anchor{next_anchor_ordinal++, progress.stage,  progress.completed, progress.total,
                        progress.phase,        progress.unit,   progress.detail};
  progress.anchors.push_back(anchor);
  // Keep the newest 256 so every snapshot stays small however long the run.
  if (progress.anchors.size() > 256) progress.anchors.erase(progress.anchors.begin());
  return anchor;
}

void RoutingControl::PublishTally(uint64_t connections_routed, uint64_t connections_failed, uint64_t nets_routed,
                                  uint64_t nets_finished, uint64_t vias, uint64_t copper_nm) {
  std::lock_guard lock(state_mutex);
  progress.connections_routed = connections_routed;
  progress.connections_failed = connections_failed;
  progress.nets_routed = nets_routed;
  progress.nets_finished = nets_finished;
  progress.vias = vias;
  progress.copper_nm = copper_nm;
}

void RoutingControl::SetUnit(std::string unit) {
  std::lock_guard lock(state_mutex);
  progress.unit = std::move(unit);
}

void RoutingControl::PublishAttempt(RoutingProgress::Attempt attempt, uint64_t attempts_without_gain,
                                    RoutePreview copper) {
  std::lock_guard lock(state_mutex);
  progress.attempts.push_back(attempt);
  progress.attempts_without_gain = attempts_without_gain;
  if (copper.segments.empty() && copper.arcs.empty() && copper.vias.empty()) return;
  attempt_boards.push_back(AttemptBoardEntry{attempt.ordinal, std::move(copper)});
  attempt_board_revision.store(attempt_board_revision.load(std::memory_order_relaxed) + 1,
                               std::memory_order_release);
}

void RoutingControl::PublishNet(int32_t net_id, NetActivityState state, uint32_t connections, uint32_t routed,
                                uint32_t failed) {
  const SteadyTime now = Now();  // before the lock
  std::lock_guard lock(state_mutex);
  NetActivity* entry = nullptr;
  for (NetActivity& net : progress.nets) {
    if (net.net_id == net_id) {
      entry = &net;
      break;
    }
  }
  if (entry == nullptr) {
    progress.nets.push_back(NetActivity{net_id, NetActivityState::Queued, connections, 0, 0, 0, 0});
    entry = &progress.nets.back();
  }
  entry->state = state;
  entry->connections = connections;
  entry->routed = routed;
  entry->failed = failed;
  switch (state) {
    case NetActivityState::Active:
      if (entry->started == 0) entry->started = now;
      break;
    case NetActivityState::Routed:
    case NetActivityState::Failed:
      if (entry->started == 0) entry->started = now;
      entry->finished = now;
      break;
    default:
      break;
  }
}

void RoutingControl::ResetNets() {
  std::lock_guard lock(state_mutex);
  progress.nets.clear();
}

void RoutingControl::PublishGraphMetrics(uint64_t nets, uint64_t nodes, uint64_t anchored_nodes, uint64_t chains,
                                         uint64_t layer_joins, uint64_t overflow_cells, uint32_t maximum_demand) {
  std::lock_guard lock(state_mutex);
  progress.graph =
      GraphMetrics{true, nets, nodes, anchored_nodes, chains, layer_joins, overflow_cells, maximum_demand};
}

void RoutingControl::Mirror(RoutingProgress incoming) {
  // A remote record is outside input: hold it to the bounds every local
  // record keeps, before the lock.
  TrimSearchPicture(incoming.search);
  if (incoming.anchors.size() > 256) {
    incoming.anchors.erase(incoming.anchors.begin(),
                           incoming.anchors.end() - static_cast<std::ptrdiff_t>(256));
  }
  std::lock_guard lock(state_mutex);
  search = std::move(incoming.search);
  incoming.search = SearchPreview{};
  search_revision.fetch_add(1, std::memory_order_acq_rel);
  // Live copper received since the record was made is more recent than it.
  if (copper_negotiation.provisional) incoming.negotiation = copper_negotiation;
  progress = std::move(incoming);
}

void RoutingControl::Reset() {
  SetPaused(false);
  cancelled.store(false, std::memory_order_release);
  // The only allocation comes before any member changes under the lock.
  RoutingProgress fresh;
  std::lock_guard lock(state_mutex);
  progress = std::move(fresh);
  next_anchor_ordinal = 0;
  stage_started = 0;
  stage_start_completed = 0;
  paused_total = 0;
  stage_start_paused = 0;
  pause_started = 0;
  search = SearchPreview{};
  search_revision.fetch_add(1, std::memory_order_acq_rel);
  board_connectivity = ConnectivitySummary{};
  provisional_connectivity = ConnectivitySummary{};
  copper_negotiation = NegotiationProgress{};
  std::vector<RouteSegment>().swap(copper_segments);
  std::vector<RouteVia>().swap(copper_vias);
  std::vector<RouteArc>().swap(copper_arcs);
  std::vector<RouteSegment>().swap(copper_arc_segments);
  // The revision is stored under the lock, with the copper it names: stored
  // before it, a concurrent append could step it past the emptied copper.
  copper_generation = 0;
  copper_revision.store(0, std::memory_order_release);
  std::vector<AttemptBoardEntry>().swap(attempt_boards);
  attempt_board_revision.store(0, std::memory_order_release);
  search_ordinals = 0;
}

RoutingProgress RoutingControl::Snapshot() const {
  std::lock_guard lock(state_mutex);
  RoutingProgress copy = progress;
  copy.search = search;
  // A pause shows only once an engine has actually stopped at a pause point.
  copy.paused = copy.paused || pause_waiters.load(std::memory_order_acquire) != 0;
  return copy;
}

SearchPreview RoutingControl::SearchSnapshot() const {
  std::lock_guard lock(state_mutex);
  return search;
}

// ---------------------------------------------------------------------------

bool CancelRequested(const RoutingControl* control) {
  if (control == nullptr) return false;
  control->WaitWhilePaused();
  return control->Cancelled();
}

void PublishTally(RoutingControl* control, uint64_t connections_routed, uint64_t connections_failed,
                  uint64_t nets_routed, uint64_t nets_finished, uint64_t vias, uint64_t copper_nm) {
  if (control != nullptr) {
    control->PublishTally(connections_routed, connections_failed, nets_routed, nets_finished, vias, copper_nm);
  }
}

void PublishUnit(RoutingControl* control, std::string unit) {
  if (control != nullptr) control->SetUnit(std::move(unit));
}

void PublishAttempt(RoutingControl* control, RoutingProgress::Attempt attempt, uint64_t attempts_without_gain,
                    RoutePreview copper) {
  if (control != nullptr) control->PublishAttempt(attempt, attempts_without_gain, std::move(copper));
}

void PublishNetActivity(RoutingControl* control, int32_t net_id, NetActivityState state, uint32_t connections,
                        uint32_t routed, uint32_t failed) {
  if (control != nullptr) control->PublishNet(net_id, state, connections, routed, failed);
}

void ResetNetActivity(RoutingControl* control) {
  if (control != nullptr) control->ResetNets();
}

}  // namespace router::routing
