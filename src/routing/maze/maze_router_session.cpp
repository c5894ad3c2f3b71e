// The maze routing session: a scope routed again and again under start,
// pause, resume, stop, cancel and reset, with a growing expansion budget and
// numbered events.

#include <algorithm>
#include <utility>

#include "routing/maze/maze_router.h"

namespace router::routing {

MazeRoutingSession::MazeRoutingSession(Board b, RoutingScope s, RoutingConfig c, uint64_t step,
                                       RoutingObserver* o)
    : board(std::move(b)), scope(std::move(s)), config(std::move(c)), expansion_step(step), observer(o) {
  Reset();
}

void MazeRoutingSession::Emit(RoutingEventKind kind) {
  const uint64_t sequence = next_sequence++;
  if (events.size() >= config.maximum_events) {
    events_truncated = true;
    return;
  }
  events.push_back(RoutingEvent{sequence, kind, expansion_allowance, result.metrics.expansions,
                                result.metrics.routed_connections});
  if (observer != nullptr) observer->OnEvent(events.back(), *this);
}

void MazeRoutingSession::Start() {
  if (status == MazeSessionStatus::Idle) {
    status = MazeSessionStatus::Running;
    Emit(RoutingEventKind::Started);
  } else if (status == MazeSessionStatus::Paused) {
    status = MazeSessionStatus::Running;
    Emit(RoutingEventKind::Resumed);
  }
}

void MazeRoutingSession::Pause() {
  if (status != MazeSessionStatus::Running) return;
  status = MazeSessionStatus::Paused;
  Emit(RoutingEventKind::Paused);
}

void MazeRoutingSession::Resume() {
  if (status != MazeSessionStatus::Paused) return;
  status = MazeSessionStatus::Running;
  Emit(RoutingEventKind::Resumed);
}

void MazeRoutingSession::Stop() {
  if (status != MazeSessionStatus::Idle && status != MazeSessionStatus::Running &&
      status != MazeSessionStatus::Paused) {
    return;
  }
  status = MazeSessionStatus::Stopped;
  Emit(RoutingEventKind::Stopped);
}

void MazeRoutingSession::Cancel() {
  if (status == MazeSessionStatus::Finished || status == MazeSessionStatus::Failed) return;
  result.preview = RoutePreview{};
  result.status = RouteRunStatus::cancelled;
  status = MazeSessionStatus::Cancelled;
  Emit(RoutingEventKind::Cancelled);
}

void MazeRoutingSession::Reset() {
  expansion_allowance = 0;
  result = MazeRouteResult{};
  result.seed = config.seed;
  events_truncated = false;
  status = MazeSessionStatus::Idle;
  Emit(RoutingEventKind::Reset);
}

void MazeRoutingSession::Tick() {
  if (status == MazeSessionStatus::Running) Advance(false);
}

void MazeRoutingSession::Step() {
  if (status != MazeSessionStatus::Idle && status != MazeSessionStatus::Paused) return;
  status = MazeSessionStatus::Paused;
  Advance(true);
}

void MazeRoutingSession::End(MazeSessionStatus final_status) {
  status = final_status;
  Emit(final_status == MazeSessionStatus::Failed ? RoutingEventKind::Failed : RoutingEventKind::Finished);
}

void MazeRoutingSession::Advance(bool stepped) {
  if (expansion_step == 0) {
    result.issues = {RoutingIssue{"ROUTING_CONTROL_STEP_INVALID", ""}};
    End(MazeSessionStatus::Failed);
    return;
  }
  const uint64_t maximum = config.search_expansions;
  const uint64_t raised = expansion_allowance + expansion_step < expansion_allowance
                              ? maximum
                              : expansion_allowance + expansion_step;
  expansion_allowance = std::min(raised, maximum);
  const uint64_t routed_before = result.metrics.routed_connections;
  RoutingConfig copy = config;
  copy.search_expansions = expansion_allowance;
  result = RouteSelectedNets(board, scope, copy);
  Emit(RoutingEventKind::Advanced);
  if (result.metrics.routed_connections > routed_before) Emit(RoutingEventKind::Routed);
  if (stepped) Emit(RoutingEventKind::Stepped);
  const bool other_issue = std::any_of(result.issues.begin(), result.issues.end(), [](const RoutingIssue& issue) {
    return issue.code != "ROUTING_EXPANSION_BUDGET_EXHAUSTED";
  });
  const auto finish = [&] {
    End(result.status == RouteRunStatus::blocked ? MazeSessionStatus::Failed : MazeSessionStatus::Finished);
  };
  if (other_issue) {
    finish();
  } else if (result.status == RouteRunStatus::complete) {
    End(MazeSessionStatus::Finished);
  } else if (expansion_allowance >= maximum) {
    finish();
  }
}

const RoutingStackup& MazeRoutingSession::Stackup() const { return config.stackup; }
MazeSessionStatus MazeRoutingSession::Status() const { return status; }
const MazeRouteResult& MazeRoutingSession::Result() const { return result; }
const std::vector<RoutingEvent>& MazeRoutingSession::Events() const { return events; }
bool MazeRoutingSession::EventsTruncated() const { return events_truncated; }

}  // namespace router::routing
