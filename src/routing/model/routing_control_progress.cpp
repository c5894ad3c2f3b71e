// Progress publishing: the four operations that rewrite the progress record,
// the elapsed and remaining texts, and the anchors taken when progress
// restarts.

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "routing/model/routing_control.h"

namespace router::routing {
namespace {

// "59 s", "59 min 59 s", "48 h 0 min": hours drop the seconds and are never
// folded into days.
std::string DurationText(uint64_t seconds) {
  if (seconds < 60) return fmt::format("{} s", seconds);
  if (seconds < 3600) return fmt::format("{} min {} s", seconds / 60, seconds % 60);
  return fmt::format("{} h {} min", seconds / 3600, (seconds % 3600) / 60);
}

}  // namespace

std::string EstimateRoutingWork(int64_t elapsed_ms, uint64_t completed, uint64_t total) {
  if (total == 0) return "Unknown: work not yet counted";
  if (completed >= total) return "Complete";
  if (completed == 0 || elapsed_ms <= 0) return "Estimating...";
  // The rate is the work done over the time it took; the order of the
  // operations is fixed so the rounding is the same everywhere.
  const double remaining = (static_cast<double>(elapsed_ms) / 1000.0) * static_cast<double>(total - completed) /
                           static_cast<double>(completed);
  constexpr double kCap = 9223372036854775808.0;  // 2^63
  const double rounded = std::ceil(remaining);
  const uint64_t seconds = rounded >= kCap ? (uint64_t{1} << 63) : static_cast<uint64_t>(rounded);
  return "~" + DurationText(seconds) + " at current rate";
}

void RoutingControl::UpdateTimingLocked(SteadyTime now, bool restart) {
  const SteadyDuration paused_now = PausedDurationLocked(now);
  SteadyDuration active = 0;
  if (restart || stage_started == 0 || progress.completed < stage_start_completed) {
    stage_started = now;
    stage_start_completed = progress.completed;
    stage_start_paused = paused_now;
  } else {
    // Pauses that ended and the pause in progress both count as not elapsed.
    active = (now - stage_started) - (paused_now - stage_start_paused);
  }
  const int64_t elapsed_ms = active / 1'000'000;
  const uint64_t elapsed_s = active < 1'000'000 ? 0 : static_cast<uint64_t>(active / 1'000'000'000);
  progress.stage_elapsed = DurationText(elapsed_s);
  if (progress.stage == RoutingStage::Finished) {
    progress.stage_remaining = "Finished";
    return;
  }
  // Both counts are taken relative to the baseline, so the rate is the one
  // observed since it.
  const uint64_t done = progress.completed - stage_start_completed;
  const uint64_t whole = progress.total >= stage_start_completed ? progress.total - stage_start_completed : 0;
  progress.stage_remaining = EstimateRoutingWork(elapsed_ms, done, whole);
}

template <typename Change>
void RoutingControl::PublishProgressChange(Change&& change) {
  std::optional<ProgressAnchor> anchor;
  ProgressAnchorCallback callback;
  {
    std::lock_guard lock(state_mutex);
    const bool restart = change(progress);
    UpdateTimingLocked(Now(), restart);
    if (restart) {
      anchor = RecordAnchorLocked();
      callback = anchor_callback;
    }
  }
  // Outside the lock, on the publishing thread: the callback may read the
  // control (take a snapshot) without deadlock.
  if (anchor && callback) callback(*anchor);
}

void RoutingControl::BeginOperation(RoutingStage stage, uint64_t total, std::string unit, std::string detail) {
  PublishProgressChange([&](RoutingProgress& record) {
    record.stage = stage;
    record.completed = 0;
    record.total = total;
    record.unit = std::move(unit);
    record.detail = std::move(detail);
    return true;
  });
}

void RoutingControl::Publish(RoutingStage stage, uint64_t completed, uint64_t total, std::string detail) {
  PublishProgressChange([&](RoutingProgress& record) {
    const bool restart = stage != record.stage || total != record.total || completed < record.completed;
    record.stage = stage;
    record.completed = completed;
    record.total = total;
    record.detail = std::move(detail);
    return restart;
  });
}

void RoutingControl::Publish(RoutingStage stage, std::string detail) {
  PublishProgressChange([&](RoutingProgress& record) {
    record.detail = std::move(detail);
    if (stage == record.stage) return false;
    record.stage = stage;
    record.completed = 0;
    record.total = 0;
    return true;
  });
}

void RoutingControl::SetPhase(std::string phase) {
  PublishProgressChange([&](RoutingProgress& record) {
    const bool restart = phase != record.phase;
    record.phase = std::move(phase);
    return restart;
  });
}

void PublishProgress(RoutingControl* control, RoutingStage stage, uint64_t completed, uint64_t total,
                     std::string detail) {
  if (control != nullptr) control->Publish(stage, completed, total, std::move(detail));
}

void PublishProgress(RoutingControl* control, RoutingStage stage, std::string detail) {
  if (control != nullptr) control->Publish(stage, std::move(detail));
}

void PublishPhase(RoutingControl* control, std::string phase) {
  if (control != nullptr) control->SetPhase(std::move(phase));
}

}  // namespace router::routing
