#include "routing/routing_trace_vocabulary.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace router::routing {
namespace {

// ---------------------------------------------------------------------------
// Vocabulary and event table

TEST(TraceVocabularyTest, EventTableSplitsIntoTheFourLevels) {
  std::map<TraceLevel, int> per_level;
  std::set<TraceStage> stages_with_events;
  for (TraceEvent event : AllTraceEvents()) {
    ++per_level[TraceEventLevel(event)];
    stages_with_events.insert(TraceEventStage(event));
  }
  EXPECT_EQ(per_level[TraceLevel::summary], 31);
  EXPECT_EQ(per_level[TraceLevel::iterations], 12);
  EXPECT_EQ(per_level[TraceLevel::decisions], 34);
  EXPECT_EQ(per_level[TraceLevel::full_geometry], 2);
  EXPECT_EQ(per_level.count(TraceLevel::off), 0u);
  EXPECT_EQ(stages_with_events.size(), 21u) << "every stage has at least one event";
}

TEST(TraceVocabularyTest, RowsCarryTheirNamesStagesAndLevels) {
  struct Case {
    int number;
    std::string_view name;
    std::string_view stage;
    std::string_view level;
  };
  const Case cases[] = {
      {0, "run_started", "run", "summary"},
      {3, "trace_health", "run", "summary"},
      {6, "preview_delta", "snapshot", "decisions"},
      {13, "working_board_updated", "tree_routing", "decisions"},
      {16, "access_geometry", "terminal_access", "full_geometry"},
      {20, "frontier_sample", "grid_search", "full_geometry"},
      {27, "graph_built", "visibility_topology", "iterations"},
      {46, "section_refused", "realisation", "summary"},
      {48, "feedback_iteration_result", "realisation", "iterations"},
      {56, "curve_flattened_for_sink", "curved_realisation", "summary"},
      {63, "certificate_issued", "validation", "summary"},
      {67, "density_map_built", "analysis", "summary"},
      {69, "placement_move_refused", "placement", "decisions"},
      {71, "trace_io_failure", "persistence", "summary"},
      {75, "joint_pool_state", "joint_repair", "decisions"},
      {77, "negotiation_round", "negotiation", "iterations"},
      {78, "negotiation_member", "negotiation", "summary"},
  };
  for (const Case& c : cases) {
    const auto event = static_cast<TraceEvent>(c.number);
    EXPECT_EQ(TraceEventName(event), c.name) << c.number;
    EXPECT_EQ(TraceStageName(TraceEventStage(event)), c.stage) << c.number;
    EXPECT_EQ(TraceLevelName(TraceEventLevel(event)), c.level) << c.number;
  }
}

TEST(TraceVocabularyTest, EventNamesAreUniqueLowerSnakeCase) {
  std::set<std::string_view> names;
  for (TraceEvent event : AllTraceEvents()) {
    const std::string_view name = TraceEventName(event);
    EXPECT_TRUE(names.insert(name).second) << name;
    for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << name;
  }
  EXPECT_EQ(names.size(), 79u);
}

TEST(TraceVocabularyTest, UnknownEventNumbersAnswerLikeTheFirstRow) {
  for (int number : {79, -1, 1000}) {
    const auto event = static_cast<TraceEvent>(number);
    EXPECT_EQ(TraceEventName(event), "run_started") << number;
    EXPECT_EQ(TraceEventStage(event), TraceStage::run) << number;
    EXPECT_EQ(TraceEventLevel(event), TraceLevel::summary) << number;
  }
}

TEST(TraceVocabularyTest, ValuesOutsideAnEnumerationAreNamedLikeZero) {
  EXPECT_EQ(TraceStageName(static_cast<TraceStage>(21)), "run");
  EXPECT_EQ(TraceStageName(static_cast<TraceStage>(-1)), "run");
  EXPECT_EQ(TraceDecisionName(static_cast<TraceDecision>(7)), "generated");
  EXPECT_EQ(TraceUnitName(static_cast<TraceUnit>(8)), "none");
  EXPECT_EQ(TraceStatusName(static_cast<TraceStatus>(5)), "complete");
  EXPECT_EQ(TraceLevelName(static_cast<TraceLevel>(5)), "off");
  EXPECT_EQ(TraceLevelName(static_cast<TraceLevel>(-3)), "off");
}

TEST(TraceVocabularyTest, SmallEnumerationsHaveTheirFileNames) {
  const std::vector<std::string_view> levels{"off", "summary", "iterations", "decisions", "full_geometry"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TraceLevelName(static_cast<TraceLevel>(i)), levels[i]);
  const std::vector<std::string_view> decisions{"generated", "queued",   "dominated", "rejected",
                                                "accepted",  "selected", "refused"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(TraceDecisionName(static_cast<TraceDecision>(i)), decisions[i]);
  const std::vector<std::string_view> units{"none", "nm", "nm2", "count", "ppm", "cost_units", "layer", "nets"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(TraceUnitName(static_cast<TraceUnit>(i)), units[i]);
  const std::vector<std::string_view> statuses{"complete", "truncated", "io_failed", "interrupted", "corrupt"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(TraceStatusName(static_cast<TraceStatus>(i)), statuses[i]);
  const std::vector<std::string_view> stages{
      "run",         "snapshot",  "order_optimizer", "tree_routing", "terminal_access",  "grid_search",
      "via_layer",   "visibility_topology", "partition", "topological_search", "layer_assignment",
      "realisation", "curved_realisation",  "cleanup",   "validation",  "rules",  "analysis",
      "placement",   "persistence",         "joint_repair", "negotiation"};
  for (int i = 0; i < 21; ++i) EXPECT_EQ(TraceStageName(static_cast<TraceStage>(i)), stages[i]);
}

TEST(TraceVocabularyTest, AdmissionFollowsTheLevelOrder) {
  EXPECT_FALSE(TraceLevelAdmits(TraceLevel::off, TraceLevel::off));
  EXPECT_FALSE(TraceLevelAdmits(TraceLevel::off, TraceLevel::summary));
  struct Case {
    TraceLevel trace;
    TraceEvent event;
    bool admitted;
  };
  const Case cases[] = {
      {TraceLevel::summary, TraceEvent::run_started, true},
      {TraceLevel::summary, TraceEvent::search_started, false},
      {TraceLevel::iterations, TraceEvent::search_started, true},
      {TraceLevel::iterations, TraceEvent::preview_checkpoint, true},
      {TraceLevel::iterations, TraceEvent::state_popped, false},
      {TraceLevel::iterations, TraceEvent::preview_delta, false},
      {TraceLevel::decisions, TraceEvent::preview_delta, true},
      {TraceLevel::decisions, TraceEvent::frontier_sample, false},
      {TraceLevel::decisions, TraceEvent::access_geometry, false},
      {TraceLevel::full_geometry, TraceEvent::frontier_sample, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TraceLevelAdmits(c.trace, TraceEventLevel(c.event)), c.admitted)
        << TraceLevelName(c.trace) << " " << TraceEventName(c.event);
  }
  // Admitted counts per trace level: 31, +12, +34, +2.
  const std::pair<TraceLevel, int> totals[] = {{TraceLevel::off, 0},
                                               {TraceLevel::summary, 31},
                                               {TraceLevel::iterations, 43},
                                               {TraceLevel::decisions, 77},
                                               {TraceLevel::full_geometry, 79}};
  for (const auto& [level, expected] : totals) {
    int admitted = 0;
    for (TraceEvent event : AllTraceEvents()) admitted += TraceLevelAdmits(level, TraceEventLevel(event)) ? 1 : 0;
    EXPECT_EQ(admitted, expected) << TraceLevelName(level);
  }
}

TEST(TraceVocabularyTest, AllEventsListsEachEventOnceInTableOrder) {
  const std::vector<TraceEvent>& events = AllTraceEvents();
  ASSERT_EQ(events.size(), 79u);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(events[i]), i);
  EXPECT_EQ(TraceEventName(events.front()), "run_started");
  EXPECT_EQ(TraceEventName(events.back()), "negotiation_member");
  EXPECT_EQ(&AllTraceEvents(), &events);
}

}  // namespace
}  // namespace router::routing
