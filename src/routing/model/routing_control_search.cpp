// The search display: one path search showing itself through a control.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "routing/model/routing_control.h"

namespace router::routing {
namespace {

constexpr std::size_t kBatchLimit = 64;    // segments kept of one recorded batch
constexpr std::size_t kRecentBatches = 4;  // batches shown, newest brightest
constexpr std::size_t kListLimit = 256;    // frontier, candidate and endpoints
// A picture is due once more than this has passed since the last one.
constexpr SteadyDuration kPublishInterval = 199'999'999;

void CutTo(std::vector<RouteSegment>& list, std::size_t limit) {
  if (list.size() > limit) list.resize(limit);
}

}  // namespace

uint64_t RoutingControl::NextSearchOrdinal() const {
  // One more than the live picture's ordinal, but never one already handed
  // out: displays constructed on different threads before either publishes
  // would otherwise see the same live picture and take the same number.
  const uint64_t ordinal = std::max(search_ordinals, search.ordinal) + 1;
  search_ordinals = ordinal;
  return ordinal;
}

SearchDisplay::SearchDisplay(const RoutingControl* control, std::string kind, int32_t net_id,
                             std::vector<RouteSegment> endpoints, std::vector<std::string> layers,
                             std::optional<uint64_t> expansion_limit)
    : control(control), expansion_limit(expansion_limit) {
  started = Now();
  if (control == nullptr) return;
  preview.kind = std::move(kind);
  {
    std::lock_guard lock(control->state_mutex);
    paused_at_start = control->PausedDurationLocked(started);
    preview.ordinal = control->NextSearchOrdinal();
  }
  preview.net_id = net_id;
  CutTo(endpoints, kListLimit);
  preview.endpoints = std::move(endpoints);
  preview.layers = std::move(layers);
  preview.active = true;
  Publish({}, {});
}

SearchDisplay::~SearchDisplay() {
  if (control == nullptr) return;
  preview.active = false;
  try {
    // The final picture keeps the last frontier and candidate.
    Publish(std::move(preview.frontier), std::move(preview.candidate));
  } catch (...) {
    // A failed final picture (lock or allocation) is skipped: a destructor
    // must not let it escape into the search.
  }
}

SteadyTime SearchDisplay::Now() const { return control != nullptr ? control->Now() : SteadyClockNow(); }

SteadyDuration SearchDisplay::ControlPausedDuration(SteadyTime now) const {
  std::lock_guard lock(control->state_mutex);
  return control->PausedDurationLocked(now);
}

bool SearchDisplay::Due(uint64_t expanded) {
  preview.expanded = expanded;
  // The mask test keeps the clock out of all but every 64th expansion.
  if (control == nullptr || (expanded & 63u) != 0) return false;
  return Now() - last_publish > kPublishInterval;
}

void SearchDisplay::Record(std::vector<RouteSegment> explored) {
  if (control == nullptr || explored.empty()) return;
  CutTo(explored, kBatchLimit);
  std::reverse(explored.begin(), explored.end());
  recent.push_back(std::move(explored));
  if (recent.size() > kRecentBatches) recent.erase(recent.begin());

  preview.explored.clear();
  preview.explored_opacity.clear();
  const std::size_t batches = recent.size();
  for (std::size_t position = 0; position < batches; ++position) {
    // Newest 200, then 150, 100 and 50.
    const auto opacity = static_cast<uint8_t>(200 - 50 * (batches - 1 - position));
    preview.explored.insert(preview.explored.end(), recent[position].begin(), recent[position].end());
    preview.explored_opacity.insert(preview.explored_opacity.end(), recent[position].size(), opacity);
  }
}

void SearchDisplay::Publish(std::vector<RouteSegment> frontier, std::vector<RouteSegment> candidate) {
  if (control == nullptr) return;
  CutTo(frontier, kListLimit);
  CutTo(candidate, kListLimit);
  preview.frontier = std::move(frontier);
  preview.candidate = std::move(candidate);
  preview.label =
      fmt::format("{} search {} on net {}: {} expanded", preview.kind, preview.ordinal, preview.net_id,
                  preview.expanded);
  preview.counter_label = fmt::format("Expanded: {}", preview.expanded);
  preview.budget_label = expansion_limit ? fmt::format("{} / {} expansions", preview.expanded, *expansion_limit)
                                         : std::string("Limit not reported");

  const SteadyTime now = Now();
  // Pauses of the whole run during the search do not count as searching.
  const SteadyDuration paused_since_start = ControlPausedDuration(now) - paused_at_start;
  const int64_t active_ms = (now - started - paused_since_start) / 1'000'000;
  if (!preview.active) {
    preview.limit_estimate = "Search finished";
  } else if (!expansion_limit) {
    preview.limit_estimate = "Unknown";
  } else if (preview.expanded >= *expansion_limit) {
    preview.limit_estimate = "Limit reached";
  } else {
    preview.limit_estimate = EstimateRoutingWork(active_ms, preview.expanded, *expansion_limit);
  }
  control->PublishSearch(preview);
  last_publish = now;
}

}  // namespace router::routing
