#include "routing/model/routing_trace_vocabulary.h"

namespace router::routing {
namespace {

constexpr bool RowsAreInEventOrder() {
  for (std::size_t i = 0; i < kEventRows.size(); ++i) {
    if (static_cast<std::size_t>(kEventRows[i].event) != i) return false;
  }
  return true;
}

constexpr std::size_t CountLevel(TraceLevel level) {
  std::size_t count = 0;
  for (const TraceEventRow& row : kEventRows) count += row.level == level ? 1 : 0;
  return count;
}

// Row i holds event i, so the first row whose number matches is the row at
// that index and a lookup is a bounds check plus an index.
static_assert(RowsAreInEventOrder(), "event table rows must be in event order");
static_assert(CountLevel(TraceLevel::summary) == 31);
static_assert(CountLevel(TraceLevel::iterations) == 12);
static_assert(CountLevel(TraceLevel::decisions) == 34);
static_assert(CountLevel(TraceLevel::full_geometry) == 2);
static_assert(CountLevel(TraceLevel::off) == 0);

const TraceEventRow& RowOf(TraceEvent event) {
  const auto number = static_cast<int64_t>(event);
  if (number < 0 || number >= static_cast<int64_t>(kEventRows.size())) return kEventRows.front();
  return kEventRows[static_cast<std::size_t>(number)];
}

template <std::size_t N>
std::string_view NameFrom(const std::array<std::string_view, N>& names, int32_t value) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return names[0];
  return names[static_cast<std::size_t>(value)];
}

constexpr std::array<std::string_view, 5> kLevelNames{"off", "summary", "iterations", "decisions",
                                                      "full_geometry"};
constexpr std::array<std::string_view, 21> kStageNames{
    "run",         "snapshot",           "order_optimizer",  "tree_routing",       "terminal_access",
    "grid_search", "via_layer",          "visibility_topology", "partition",       "topological_search",
    "layer_assignment", "realisation",   "curved_realisation", "cleanup",          "validation",
    "rules",       "analysis",           "placement",        "persistence",        "joint_repair",
    "negotiation"};
constexpr std::array<std::string_view, 7> kDecisionNames{"generated", "queued",   "dominated", "rejected",
                                                         "accepted",  "selected", "refused"};
constexpr std::array<std::string_view, 8> kUnitNames{"none", "nm",         "nm2",   "count",
                                                     "ppm",  "cost_units", "layer", "nets"};
constexpr std::array<std::string_view, 5> kStatusNames{"complete", "truncated", "io_failed", "interrupted",
                                                       "corrupt"};

}  // namespace

std::string_view TraceLevelName(TraceLevel level) { return NameFrom(kLevelNames, static_cast<int32_t>(level)); }
std::string_view TraceStageName(TraceStage stage) { return NameFrom(kStageNames, static_cast<int32_t>(stage)); }
std::string_view TraceDecisionName(TraceDecision decision) {
  return NameFrom(kDecisionNames, static_cast<int32_t>(decision));
}
std::string_view TraceUnitName(TraceUnit unit) { return NameFrom(kUnitNames, static_cast<int32_t>(unit)); }
std::string_view TraceStatusName(TraceStatus status) {
  return NameFrom(kStatusNames, static_cast<int32_t>(status));
}

bool TraceLevelAdmits(TraceLevel admitting, TraceLevel event_level) {
  return admitting != TraceLevel::off && static_cast<int32_t>(admitting) >= static_cast<int32_t>(event_level);
}

std::string_view TraceEventName(TraceEvent event) { return RowOf(event).name; }
TraceStage TraceEventStage(TraceEvent event) { return RowOf(event).stage; }
TraceLevel TraceEventLevel(TraceEvent event) { return RowOf(event).level; }

const std::vector<TraceEvent>& AllTraceEvents() {
  // A function-local static is initialised exactly once even when several
  // threads make the first call together.
  static const std::vector<TraceEvent> events = [] {
    std::vector<TraceEvent> list;
    list.reserve(kEventRows.size());
    for (const TraceEventRow& row : kEventRows) list.push_back(row.event);
    return list;
  }();
  return events;
}

}  // namespace router::routing
