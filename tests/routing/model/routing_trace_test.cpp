#include "routing/model/routing_trace.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <stdexcept>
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

// ---------------------------------------------------------------------------
// Fields and identifiers

TEST(TraceFieldsTest, BuildersPickTheValueAlternativeAndUnit) {
  const TraceField fresh;
  EXPECT_EQ(fresh.value.index(), 0u);
  EXPECT_EQ(std::get<int64_t>(fresh.value), 0);
  EXPECT_EQ(fresh.unit, TraceUnit::none);

  struct Case {
    TraceField field;
    std::size_t alternative;
    TraceUnit unit;
  };
  const Case cases[] = {
      {TraceNanometres("clearance_nm", -5), 0, TraceUnit::nm},
      {TraceCount("continuation_states", 0), 1, TraceUnit::count},
      {TraceFlag("content", false), 2, TraceUnit::none},
      {TraceText("label", "tree"), 3, TraceUnit::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field.value.index(), c.alternative) << c.field.name;
    EXPECT_EQ(c.field.unit, c.unit) << c.field.name;
  }
  EXPECT_EQ(std::get<int64_t>(cases[0].field.value), -5);
  EXPECT_EQ(std::get<uint64_t>(cases[1].field.value), 0u);
  EXPECT_EQ(std::get<bool>(cases[2].field.value), false);
  EXPECT_EQ(std::get<std::string>(cases[3].field.value), "tree");
  EXPECT_EQ(cases[3].field.name, "label");
}

TEST(TraceFieldsTest, CostIsEmptyUntilAnyTermIsPresentEvenZero) {
  EXPECT_TRUE(TraceCost{}.Empty());
  const std::vector<void (*)(TraceCost&)> setters{
      [](TraceCost& c) { c.g_cost_nm = 0; },          [](TraceCost& c) { c.h_cost_nm = 0; },
      [](TraceCost& c) { c.f_cost_nm = 0; },          [](TraceCost& c) { c.via_cost_nm = 0; },
      [](TraceCost& c) { c.penalty_cost_nm = 0; },    [](TraceCost& c) { c.length_delta_nm = 0; },
      [](TraceCost& c) { c.congestion_cost_units = 0; }, [](TraceCost& c) { c.via_delta = 0; },
      [](TraceCost& c) { c.bend_delta = 0; },         [](TraceCost& c) { c.queue_size_before = 0; },
      [](TraceCost& c) { c.queue_size_after = 0; },   [](TraceCost& c) { c.budget_used = 0; },
      [](TraceCost& c) { c.budget_limit = 0; },
  };
  for (std::size_t i = 0; i < setters.size(); ++i) {
    TraceCost cost;
    setters[i](cost);
    EXPECT_FALSE(cost.Empty()) << "term " << i;
  }
}

TEST(TraceFieldsTest, IdentifierForms) {
  const RoutingStackup stackup;  // F.Cu, B.Cu
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {TraceNetId(12), "net:12"},
      {TraceNetId(0), "net:0"},
      {TraceNetId(-1), "net:-1"},
      {TraceNetId(std::numeric_limits<int32_t>::min()), "net:-2147483648"},
      {TraceBranchId(12, 3), "net:12/edge:3"},
      {TraceTerminalId(12, "U3", "7"), "net:12/U3.7"},
      {TraceSectionId(12, 4, 9, ""), "net:12/section:4-9:cbf29ce484222325"},
      {TraceSectionId(12, 4, 9, "a"), "net:12/section:4-9:af63dc4c8601ec8c"},
      {TraceSectionId(3, 0, 1, "foobar"), "net:3/section:0-1:85944171f73967e8"},
      // The digest keeps its leading zeros.
      {TraceSectionId(3, 0, 1, "baa"), "net:3/section:0-1:0039231913392937"},
      {TraceLayerId(stackup, 0), "0:F.Cu"},
      {TraceLayerId(stackup, 1), "1:B.Cu"},
      {TraceLayerId(stackup, 5), "5:"},
      {TraceCandidateId(TraceStage::cleanup, 5), "cleanup/candidate:5"},
      {TraceCandidateId(static_cast<TraceStage>(99), 1), "run/candidate:1"},
      {TraceSearchStateId(Point{-2500, 1000}, 1, 17), "state:-2500,1000@1#17"},
      {TraceSearchStateId(Point{std::numeric_limits<int64_t>::min(), 0}, 63, 0),
       "state:-9223372036854775808,0@63#0"},
      {TraceTransitionId("a", "b", 2), "a->b#2"},
      {TraceObstacleOrdinalId("keepout", 4), "keepout#4"},
      {TraceRuleId("maximum_vias", ""), "rule:maximum_vias"},
      {TraceRuleId("keepout", ""), "rule:keepout"},
      {TraceRuleId("keepout", "north"), "rule:keepout/north"},
      {TracePartitionEdgeId(8, 3), "pedge:3-8"},
      {TracePartitionEdgeId(3, 8), "pedge:3-8"},
      {TracePartitionEdgeId(5, 5), "pedge:5-5"},
      {TracePreviewObjectId(2, 0, ""), "r2#0:cbf29ce484222325"},
      // Unsigned numbers print in full, never through a signed conversion.
      {TraceBranchId(1, kMax), "net:1/edge:18446744073709551615"},
      {TracePartitionEdgeId(kMax, 0), "pedge:0-18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(TraceFieldsTest, ShapesCopyCopperRecords) {
  const RouteSegment segment{{1, 2}, {3, 4}, 1, 150, 7};
  const RouteArc arc{{0, 0}, {10, 10}, {20, 0}, 0, 200, 8};
  const RouteVia via{{5, 6}, 800, 400, 9, 0, 3};

  const TraceShape s = TraceShapeOf(segment);
  ASSERT_EQ(s.index(), 2u);
  EXPECT_EQ(std::get<TraceSegmentShape>(s), (TraceSegmentShape{{1, 2}, {3, 4}, 150, 1, 7}));

  const TraceShape a = TraceShapeOf(arc);
  ASSERT_EQ(a.index(), 3u);
  EXPECT_EQ(std::get<TraceArcShape>(a), (TraceArcShape{{0, 0}, {10, 10}, {20, 0}, 200, 0, 8}));

  const TraceShape v = TraceShapeOf(via);
  ASSERT_EQ(v.index(), 4u);
  const auto& shape = std::get<TraceViaShape>(v);
  EXPECT_EQ(shape.position_nm, (Point{5, 6}));
  EXPECT_EQ(shape.diameter_nm, 800);
  EXPECT_EQ(shape.drill_nm, 400);
  EXPECT_EQ(shape.net_id, 9);
  ASSERT_TRUE(shape.top && shape.bottom);
  EXPECT_EQ(*shape.top, 0);
  EXPECT_EQ(*shape.bottom, 3);

  EXPECT_EQ(TraceShape{}.index(), 0u);
}

// ---------------------------------------------------------------------------
// Context, envelopes and the memory sink

// A sink that admits everything at its level but announces it will drop every
// event, so producers never fill.
class DiscardingSink : public MemoryTraceSink {
 public:
  DiscardingSink() : MemoryTraceSink(TraceLevel::full_geometry, {}) {}
  bool Discards(const RoutingTraceEnvelope&) const override { return true; }
};

TEST(TraceContextTest, DefaultContextIsDisabled) {
  RoutingTraceContext context;
  bool filled = false;
  EXPECT_FALSE(context.Enabled(TraceLevel::summary));
  EXPECT_FALSE(context.Enabled(TraceEvent::run_started));
  context.Emit(TraceEvent::run_started, [&](RoutingTraceEnvelope&) { filled = true; });
  context.Emit(TraceEvent::run_started);
  context.AdvanceRevision();
  context.ForNet(3).ForBranch(1).Emit(TraceEvent::branch_result);
  EXPECT_FALSE(filled);
  EXPECT_EQ(context.Emitted(), 0u);
  EXPECT_EQ(context.Revision(), 0u);
  EXPECT_EQ(context.NestedEmits(), 0u);
}

TEST(TraceContextTest, SinkLevelDecidesAdmissionBeforeAnythingIsBuilt) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  RoutingTraceContext context(sink);
  int fills = 0;
  context.Emit(TraceEvent::state_popped, [&](RoutingTraceEnvelope&) { ++fills; });
  EXPECT_EQ(fills, 0);
  EXPECT_EQ(context.Emitted(), 0u);
  EXPECT_TRUE(sink.Events().empty());

  context.Emit(TraceEvent::run_started, [&](RoutingTraceEnvelope&) { ++fills; });
  EXPECT_EQ(fills, 1);
  ASSERT_EQ(sink.Events().size(), 1u);
  const RoutingTraceEnvelope& envelope = sink.Events()[0];
  EXPECT_EQ(envelope.sequence, 0u);
  EXPECT_EQ(envelope.type, TraceEvent::run_started);
  EXPECT_EQ(envelope.stage, TraceStage::run);
  EXPECT_EQ(envelope.level, TraceLevel::summary);
  EXPECT_FALSE(envelope.net_id || envelope.branch_id || envelope.candidate_id);

  MemoryTraceSink off(TraceLevel::off, {});
  RoutingTraceContext off_context(off);
  off_context.Emit(TraceEvent::run_started);
  EXPECT_TRUE(off.Events().empty());
  EXPECT_FALSE(off_context.Enabled(TraceLevel::off));
}

TEST(TraceContextTest, StageAndLevelComeFromTheTable) {
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  RoutingTraceContext context(sink);
  for (TraceEvent event : AllTraceEvents()) context.Emit(event);
  ASSERT_EQ(sink.Events().size(), 79u);
  for (std::size_t i = 0; i < 79; ++i) {
    const RoutingTraceEnvelope& envelope = sink.Events()[i];
    EXPECT_EQ(envelope.sequence, i);
    EXPECT_EQ(envelope.stage, TraceEventStage(envelope.type));
    EXPECT_EQ(envelope.level, TraceEventLevel(envelope.type));
  }
}

TEST(TraceContextTest, CopiesShareNumberingAndRevision) {
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  RoutingTraceContext context(sink);
  RoutingTraceContext net = context.ForNet(4);
  RoutingTraceContext branch = net.ForBranch(2);
  RoutingTraceContext candidate = context.ForCandidate(9);
  context.Emit(TraceEvent::run_started);
  branch.Emit(TraceEvent::branch_selected);
  branch.AdvanceRevision();
  candidate.Emit(TraceEvent::order_candidate_result);
  net.Emit(TraceEvent::net_selected);
  ASSERT_EQ(sink.Events().size(), 4u);
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(sink.Events()[i].sequence, i);
  EXPECT_EQ(sink.Events()[0].revision, 0u);
  EXPECT_EQ(sink.Events()[1].revision, 0u);
  EXPECT_EQ(sink.Events()[2].revision, 1u);
  EXPECT_EQ(sink.Events()[3].revision, 1u);
  for (const RoutingTraceContext* c : {&context, &net, &branch, &candidate}) {
    EXPECT_EQ(c->Emitted(), 4u);
    EXPECT_EQ(c->Revision(), 1u);
  }
}

TEST(TraceContextTest, NarrowingSetsAndClearsScopes) {
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  RoutingTraceContext context(sink);
  const RoutingTraceContext narrowed = context.ForCandidate(2).ForNet(7).ForBranch(3);
  narrowed.Emit(TraceEvent::branch_result);
  narrowed.ForNet(8).Emit(TraceEvent::branch_result);
  narrowed.ForBranch(5).ForCandidate(6).Emit(TraceEvent::branch_result);
  ASSERT_EQ(sink.Events().size(), 3u);
  const auto& first = sink.Events()[0];
  EXPECT_EQ(first.candidate_id, std::optional<uint64_t>(2));
  EXPECT_EQ(first.net_id, std::optional<int32_t>(7));
  EXPECT_EQ(first.branch_id, std::optional<uint64_t>(3));
  const auto& second = sink.Events()[1];
  EXPECT_EQ(second.candidate_id, std::optional<uint64_t>(2));
  EXPECT_EQ(second.net_id, std::optional<int32_t>(8));
  EXPECT_FALSE(second.branch_id.has_value());
  const auto& third = sink.Events()[2];
  EXPECT_EQ(third.net_id, std::optional<int32_t>(7));
  EXPECT_EQ(third.branch_id, std::optional<uint64_t>(5));
  EXPECT_EQ(third.candidate_id, std::optional<uint64_t>(6));
}

TEST(TraceContextTest, MemorySinkTruncatesWithDroppedCountAndFirstDroppedSequence) {
  MemoryTraceSink sink(TraceLevel::summary, RoutingTraceLimits{2, 1});
  RoutingTraceContext context(sink);
  int fills = 0;
  for (int i = 0; i < 4; ++i) {
    context.Emit(TraceEvent::net_selected, [&](RoutingTraceEnvelope& e) {
      ++fills;
      e.fields.push_back(TraceCount("index", static_cast<uint64_t>(i)));
    });
  }
  EXPECT_EQ(fills, 4) << "the memory sink never discards in advance";
  EXPECT_EQ(context.Emitted(), 4u);
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0].sequence, 0u);
  EXPECT_EQ(sink.Events()[1].sequence, 1u);
  const TraceHealth& health = sink.Health();
  EXPECT_EQ(health.status, TraceStatus::truncated);
  EXPECT_EQ(health.events, 2u);
  EXPECT_EQ(health.dropped, 2u);
  EXPECT_EQ(health.first_dropped_sequence, std::optional<uint64_t>(2));
  EXPECT_EQ(health.last_sequence, 1u);

  MemoryTraceSink unbounded(TraceLevel::summary, RoutingTraceLimits{0, 0});
  RoutingTraceContext other(unbounded);
  for (int i = 0; i < 300; ++i) other.Emit(TraceEvent::run_terminal);
  EXPECT_EQ(unbounded.Events().size(), 300u);
  EXPECT_EQ(unbounded.Health().status, TraceStatus::complete);
  EXPECT_EQ(unbounded.Health().dropped, 0u);
  EXPECT_FALSE(unbounded.Health().first_dropped_sequence.has_value());
  EXPECT_EQ(unbounded.Health().last_sequence, 299u);
}

TEST(TraceContextTest, FreshMemorySinkReportsCompleteAndEmpty) {
  const MemoryTraceSink sink(TraceLevel::decisions, {});
  EXPECT_EQ(sink.Level(), TraceLevel::decisions);
  EXPECT_EQ(sink.Health().status, TraceStatus::complete);
  EXPECT_EQ(sink.Health().events, 0u);
  EXPECT_EQ(sink.Health().last_sequence, 0u);
  EXPECT_TRUE(sink.Of(TraceEvent::run_started).empty());
  EXPECT_EQ(sink.CountOf(TraceEvent::run_started), 0u);
  EXPECT_TRUE(sink.Enabled(TraceLevel::decisions));
  EXPECT_FALSE(sink.Enabled(TraceLevel::full_geometry));
}

TEST(TraceContextTest, OfAndCountOfSelectByEventInArrivalOrder) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  RoutingTraceContext context(sink);
  context.Emit(TraceEvent::net_selected);
  context.Emit(TraceEvent::run_started);
  context.Emit(TraceEvent::net_selected);
  const auto selected = sink.Of(TraceEvent::net_selected);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[0]->sequence, 0u);
  EXPECT_EQ(selected[1]->sequence, 2u);
  EXPECT_EQ(sink.CountOf(TraceEvent::net_selected), 2u);
  EXPECT_EQ(sink.CountOf(TraceEvent::run_started), 1u);
  EXPECT_TRUE(sink.Of(TraceEvent::order_selected).empty());
  EXPECT_EQ(sink.CountOf(TraceEvent::order_selected), 0u);
}

TEST(TraceContextTest, DiscardedEventsKeepTheirHeaderAndAreStillNumbered) {
  DiscardingSink sink;
  RoutingTraceContext context = RoutingTraceContext(sink).ForNet(5);
  int fills = 0;
  for (int i = 0; i < 2; ++i) {
    context.Emit(TraceEvent::state_popped, [&](RoutingTraceEnvelope& e) {
      ++fills;
      e.fields.push_back(TraceFlag("x", true));
      e.objects.push_back({"net", TraceNetId(5)});
      e.shapes.push_back(TracePoint{});
    });
  }
  EXPECT_EQ(fills, 0);
  EXPECT_EQ(context.Emitted(), 2u);
  ASSERT_EQ(sink.Events().size(), 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    const auto& e = sink.Events()[i];
    EXPECT_EQ(e.sequence, i);
    EXPECT_EQ(e.type, TraceEvent::state_popped);
    EXPECT_EQ(e.net_id, std::optional<int32_t>(5));
    EXPECT_TRUE(e.fields.empty() && e.objects.empty() && e.shapes.empty());
  }
}

TEST(TraceContextTest, EventBegunInsideAFillSharesTheSequenceAndIsCounted) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  RoutingTraceContext context(sink);
  context.Emit(TraceEvent::branch_result, [&](RoutingTraceEnvelope& e) {
    context.Emit(TraceEvent::net_selected, [](RoutingTraceEnvelope&) {});
    e.reason_code = "OUTER";
  });
  EXPECT_EQ(context.NestedEmits(), 1u);
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0].type, TraceEvent::net_selected) << "the inner event reaches the sink first";
  EXPECT_EQ(sink.Events()[1].type, TraceEvent::branch_result);
  EXPECT_EQ(sink.Events()[0].sequence, sink.Events()[1].sequence);

  // Sequential events begun outside any fill are not nested.
  context.Emit(TraceEvent::run_terminal, [](RoutingTraceEnvelope&) {});
  EXPECT_EQ(context.NestedEmits(), 1u);
}

TEST(TraceContextTest, ThrowingFillPublishesNothingAndRestoresFilling) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  RoutingTraceContext context(sink);
  EXPECT_THROW(context.Emit(TraceEvent::run_started,
                            [](RoutingTraceEnvelope&) { throw std::runtime_error("fill failed"); }),
               std::runtime_error);
  EXPECT_EQ(context.Emitted(), 0u);
  EXPECT_TRUE(sink.Events().empty());
  // Had the filling count stayed raised, this would count as nested.
  context.Emit(TraceEvent::run_started, [](RoutingTraceEnvelope&) {});
  EXPECT_EQ(context.NestedEmits(), 0u);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].sequence, 0u);
}

TEST(TraceContextTest, BeginAndPublishByHand) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  RoutingTraceContext context = RoutingTraceContext(sink).ForCandidate(1);
  RoutingTraceEnvelope first = context.Begin(TraceEvent::order_candidate_started);
  RoutingTraceEnvelope second = context.Begin(TraceEvent::order_candidate_result);
  EXPECT_EQ(first.sequence, second.sequence) << "Begin does not advance the sequence";
  second.decision = TraceDecision::selected;
  context.Publish(second);
  EXPECT_EQ(context.Emitted(), 1u);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].decision, std::optional<TraceDecision>(TraceDecision::selected));
  EXPECT_EQ(sink.Events()[0].stage, TraceStage::order_optimizer);
  EXPECT_EQ(sink.Events()[0].candidate_id, std::optional<uint64_t>(1));
}

RoutePreview SmallPreview() {
  RoutePreview preview;
  preview.segments = {RouteSegment{{0, 0}, {100, 0}, 0, 150, 3}, RouteSegment{{100, 0}, {100, 100}, 1, 150, 3}};
  preview.arcs = {RouteArc{{0, 0}, {50, 50}, {100, 0}, 0, 150, 3}};
  preview.vias = {RouteVia{{100, 0}, 800, 400, 3, 0, 1}};
  return preview;
}

TEST(TracePreviewTest, CheckpointOfAnEmptyPreviewStillEmitsCountsAndLabel) {
  MemoryTraceSink sink(TraceLevel::iterations, {});
  RoutingTraceContext context(sink);
  EmitPreviewCheckpoint(context, RoutePreview{}, "tree");
  ASSERT_EQ(sink.Events().size(), 1u);
  const auto& e = sink.Events()[0];
  EXPECT_EQ(e.type, TraceEvent::preview_checkpoint);
  EXPECT_EQ(e.stage, TraceStage::snapshot);
  EXPECT_EQ(e.level, TraceLevel::iterations);
  const std::vector<TraceField> expected{TraceCount("segments", 0), TraceCount("arcs", 0), TraceCount("vias", 0),
                                         TraceFlag("content", true), TraceText("label", "tree")};
  EXPECT_EQ(e.fields, expected);
  EXPECT_TRUE(e.shapes.empty());
  EXPECT_EQ(e.geometry.index(), 0u);
  EXPECT_TRUE(e.cost.Empty());
  EXPECT_FALSE(e.decision.has_value());
}

TEST(TracePreviewTest, CheckpointHoldsEveryPieceInOrder) {
  MemoryTraceSink sink(TraceLevel::iterations, {});
  RoutingTraceContext context = RoutingTraceContext(sink).ForNet(3);
  const RoutePreview preview = SmallPreview();
  EmitPreviewCheckpoint(context, preview, "combined");
  ASSERT_EQ(sink.Events().size(), 1u);
  const auto& e = sink.Events()[0];
  EXPECT_EQ(e.net_id, std::optional<int32_t>(3));
  EXPECT_EQ(std::get<uint64_t>(e.fields[0].value), 2u);
  EXPECT_EQ(std::get<uint64_t>(e.fields[1].value), 1u);
  EXPECT_EQ(std::get<uint64_t>(e.fields[2].value), 1u);
  EXPECT_EQ(std::get<std::string>(e.fields[4].value), "combined");
  const std::vector<TraceShape> expected{TraceShapeOf(preview.segments[0]), TraceShapeOf(preview.segments[1]),
                                         TraceShapeOf(preview.arcs[0]), TraceShapeOf(preview.vias[0])};
  EXPECT_EQ(e.shapes, expected);

  // Below "iterations" the checkpoint is not admitted at all.
  MemoryTraceSink summary(TraceLevel::summary, {});
  RoutingTraceContext summary_context(summary);
  EmitPreviewCheckpoint(summary_context, preview, "tree");
  EXPECT_EQ(summary_context.Emitted(), 0u);
}

TEST(TracePreviewTest, DeltasEmitOneEventPerPieceAddedOrRemoved) {
  const RoutePreview preview = SmallPreview();
  const std::vector<TraceShape> order{TraceShapeOf(preview.segments[0]), TraceShapeOf(preview.segments[1]),
                                      TraceShapeOf(preview.arcs[0]), TraceShapeOf(preview.vias[0])};
  for (bool removed : {false, true}) {
    MemoryTraceSink sink(TraceLevel::decisions, {});
    RoutingTraceContext context(sink);
    EmitPreviewDeltas(context, preview, removed, "TIDY_IDLE_COPPER");
    ASSERT_EQ(sink.Events().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& e = sink.Events()[i];
      EXPECT_EQ(e.type, TraceEvent::preview_delta);
      EXPECT_EQ(e.sequence, i);
      EXPECT_EQ(e.decision, std::optional<TraceDecision>(TraceDecision::accepted));
      EXPECT_EQ(e.geometry, order[i]);
      if (removed) {
        EXPECT_EQ(e.reason_code, "TIDY_IDLE_COPPER");
        EXPECT_EQ(e.fields, std::vector<TraceField>{TraceText("operation", "remove")});
      } else {
        EXPECT_TRUE(e.reason_code.empty());
        EXPECT_TRUE(e.fields.empty());
      }
    }
  }
}

TEST(TracePreviewTest, DeltasNeedTheDecisionsLevelAndAPiece) {
  MemoryTraceSink sink(TraceLevel::iterations, {});
  RoutingTraceContext context(sink);
  EmitPreviewDeltas(context, SmallPreview(), true, "TIDY_IDLE_COPPER");
  EXPECT_EQ(context.Emitted(), 0u);

  MemoryTraceSink decisions(TraceLevel::decisions, {});
  RoutingTraceContext decisions_context(decisions);
  EmitPreviewDeltas(decisions_context, RoutePreview{}, false, "");
  EXPECT_EQ(decisions_context.Emitted(), 0u);

  EmitPreviewDeltas(RoutingTraceContext{}, SmallPreview(), false, "");  // disabled: nothing, no failure
}

}  // namespace
}  // namespace router::routing
