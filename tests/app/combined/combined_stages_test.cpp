#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"
#include "app/combined/combined_stages.h"
#include "combined_fixture_support.h"
#include "routing/model/routing_trace.h"
#include "rules/config_records.h"
#include "scripted_hooks_support.h"

namespace router::app {
namespace {

using testing::CallProposing;
using testing::kMm;
using testing::ScriptedHooks;
using testing::Setting;

// Net A's two pads alone: one connection, one straight track.
Board TwoPadBoard() {
  Board board = testing::PairBoard();
  for (Footprint& footprint : board.footprints) footprint.pads.resize(1);
  board.nets.resize(2);
  board.RebuildDerivedData();
  return board;
}

// Everything after the grid stage switched off.
CombinedRoutingOptions GridAlone() {
  CombinedRoutingOptions options;
  options.hand_over_residue = false;
  options.shove = false;
  options.rip_up = false;
  return options;
}

std::vector<std::string> Labels(const CombinedRoutingResult& result) {
  std::vector<std::string> labels;
  for (const auto& [label, seconds] : result.stage_timings) labels.push_back(label);
  return labels;
}

TEST(RouteBoardCombinedTest, ACancelBeforeTheCallReturnsTheInputBoard) {
  const Board board = TwoPadBoard();
  routing::RoutingControl control;
  control.Cancel();
  CombinedRoutingOptions options = GridAlone();
  options.board.control = &control;
  const CombinedRoutingResult result = RouteBoardCombined(board, options);
  EXPECT_EQ(result.notes, std::vector<std::string>{"Stopped before preparation."});
  EXPECT_TRUE(result.stage_timings.empty());
  EXPECT_TRUE(result.board.tracks.empty());
  EXPECT_EQ(result.board.airwires.size(), board.airwires.size());
}

TEST(RouteBoardCombinedTest, TheGridRouterAloneOnTwoPads) {
  const Board board = TwoPadBoard();
  std::vector<std::string> observed;
  CombinedRoutingOptions options = GridAlone();
  options.stage_observer = [&](std::string_view stage, const Board&) { observed.emplace_back(stage); };
  const CombinedRoutingResult result = RouteBoardCombined(board, options);
  EXPECT_EQ(observed, std::vector<std::string>{"grid"});
  ASSERT_FALSE(result.notes.empty());
  EXPECT_EQ(result.notes.front(), "The hand-off is switched off; this is the grid router alone.");
  EXPECT_EQ(Labels(result), (std::vector<std::string>{"fanout", "escape", "grid", "shove", "rip_up"}));
  EXPECT_EQ(result.connections_wanted, 1u);
  EXPECT_EQ(result.joined_after_grid, 1u);
  EXPECT_EQ(result.joined_before_shove, 1u);
  EXPECT_EQ(result.connections_final, 1u);
  EXPECT_TRUE(result.board.airwires.empty());
  EXPECT_FALSE(result.board.tracks.empty());
  EXPECT_TRUE(board.tracks.empty());  // the input is never changed
  EXPECT_TRUE(result.dead_terminals.empty());
}

TEST(RouteBoardCombinedTest, AFinishedBoardHasNoResidueAndTheHookSeesIt) {
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_hand_off] = [](const StageView&) { return std::vector<HookCall>{}; };
  CombinedRoutingOptions options = GridAlone();
  options.hand_over_residue = true;
  options.stage_hooks = hooks;
  const CombinedRoutingResult result = RouteBoardCombined(TwoPadBoard(), options);
  EXPECT_EQ(result.notes, std::vector<std::string>{
                              "The grid router finished the board; there was no residue to hand over."});
  ASSERT_EQ(hooks->seen->size(), 1u);
  EXPECT_EQ(hooks->seen->front().stage, HookStage::after_hand_off);
  EXPECT_EQ(hooks->seen->front().hand_off, "nothing to hand over");
  EXPECT_EQ(hooks->seen->front().joined, 1u);
  EXPECT_TRUE(hooks->seen->front().had_rules);
}

TEST(RouteBoardCombinedTest, AHookThatCancelsAfterTheGridStopsTheRun) {
  routing::RoutingControl control;
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_grid] = [&](const StageView&) {
    control.Cancel();
    return std::vector<HookCall>{};
  };
  hooks->hooks[HookStage::after_hand_off] = [](const StageView&) { return std::vector<HookCall>{}; };
  CombinedRoutingOptions options = GridAlone();
  options.hand_over_residue = true;
  options.stage_hooks = hooks;
  options.board.control = &control;
  const CombinedRoutingResult result = RouteBoardCombined(TwoPadBoard(), options);
  EXPECT_EQ(result.notes, std::vector<std::string>{"Stopped after the grid stage."});
  EXPECT_EQ(Labels(result), (std::vector<std::string>{"fanout", "escape", "grid"}));
  ASSERT_EQ(hooks->seen->size(), 1u);
  EXPECT_EQ(hooks->seen->front().stage, HookStage::after_grid);
}

TEST(RouteBoardCombinedTest, HookProposalsAreJudgedAppliedAndRecorded) {
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_fanout] = [](const StageView&) {
    return std::vector<HookCall>{
        CallProposing(HookStage::after_fanout, "plan",
                      {Setting("policy.stage_plan", "optimise_length", rules::FlagValue(false)),
                       Setting("policy.rip_up_search", "budget", rules::CountValue(3)),
                       Setting("policy.rip_up_search", "budget", rules::CountValue(4))})};
  };
  hooks->hooks[HookStage::after_rip_up] = [](const StageView&) {
    HookCall failed;
    failed.stage = HookStage::after_rip_up;
    failed.hook = "test:broken";
    failed.error = "attempt to index a nil value";
    return std::vector<HookCall>{
        CallProposing(HookStage::after_rip_up, "late", {Setting("policy.stage_plan", "shove", rules::FlagValue(false))}),
        failed};
  };
  routing::MemoryTraceSink sink(routing::TraceLevel::summary, {});
  routing::RoutingTraceContext trace(sink);
  CombinedRoutingOptions options = GridAlone();
  options.stage_hooks = hooks;
  options.board.trace = &trace;
  options.transaction_runner = [](const Board&, const std::vector<RipUpTransactionInput>&,
                                  const routing::RoutingConfig&) {
    return std::vector<std::optional<RipUpTransactionOutcome>>{};
  };
  const CombinedRoutingResult result = RouteBoardCombined(TwoPadBoard(), options);

  EXPECT_FALSE(result.optimise_length);
  const std::string runner_note =
      "A stage hook changed the rip-up search, so its transactions were answered here, not by the cluster.";
  EXPECT_EQ(std::count(result.notes.begin(), result.notes.end(), runner_note), 1);
  ASSERT_EQ(result.hook_calls.size(), 3u);
  for (const HookProposal& proposal : result.hook_calls[0].proposals) EXPECT_TRUE(proposal.applied);
  ASSERT_EQ(result.hook_calls[1].proposals.size(), 1u);
  EXPECT_FALSE(result.hook_calls[1].proposals[0].applied);
  EXPECT_EQ(result.hook_calls[1].proposals[0].reason,
            "no stage after after_rip_up reads policy.stage_plan.shove; after_rip_up takes policy.stage_plan: "
            "optimise_length");
  EXPECT_EQ(result.hook_calls[2].error, "attempt to index a nil value");

  const auto called = sink.Of(routing::TraceEvent::hook_called);
  ASSERT_EQ(called.size(), 3u);
  EXPECT_TRUE(called[0]->reason_code.empty());
  EXPECT_EQ(called[2]->reason_code, "HOOK_FAILED");
  EXPECT_EQ(called[2]->fields.back(), routing::TraceText("error", "attempt to index a nil value"));
  const auto proposed = sink.Of(routing::TraceEvent::hook_proposal);
  ASSERT_EQ(proposed.size(), 4u);
  EXPECT_EQ(proposed[0]->decision, routing::TraceDecision::accepted);
  EXPECT_EQ(proposed[3]->decision, routing::TraceDecision::refused);
  EXPECT_EQ(proposed[3]->fields.back().name, "reason");
}

TEST(RouteBoardCombinedTest, TheTraceListsTheRulesAndChecksTheCopperOnce) {
  rules::Registry registry;
  for (rules::RuleRecord& record : rules::RecordsFromConfig(routing::RoutingConfig{}, "current")) {
    registry.Add(std::move(record));
  }
  routing::MemoryTraceSink sink(routing::TraceLevel::iterations, {});
  routing::RoutingTraceContext trace(sink);
  CombinedRoutingOptions options = GridAlone();
  options.board.trace = &trace;
  options.rules = std::make_shared<const rules::Registry>(registry);
  const CombinedRoutingResult result = RouteBoardCombined(TwoPadBoard(), options);
  EXPECT_EQ(sink.CountOf(routing::TraceEvent::rule_listed), registry.entries.size());
  uint64_t combined = 0;
  for (const routing::RoutingTraceEnvelope* event : sink.Of(routing::TraceEvent::preview_checkpoint)) {
    for (const routing::TraceField& field : event->fields) {
      if (field == routing::TraceText("label", "combined")) ++combined;
    }
  }
  EXPECT_EQ(combined, 1u);
  EXPECT_FALSE(result.board.tracks.empty());
}

TEST(RouteBoardCombinedTest, StagesNotBuiltYetAreInternalErrorsNamingThem) {
  struct Case {
    const char* stage;
    std::function<void(CombinedRoutingOptions&)> switch_on;
  } cases[] = {
      {"negotiated start", [](CombinedRoutingOptions& o) { o.negotiate_first = true; }},
      {"grid-array fanout", [](CombinedRoutingOptions& o) { o.fanout_grid_arrays = true; }},
      {"grid-array escape", [](CombinedRoutingOptions& o) { o.escape_grid_arrays = true; }},
      {"sketch start", [](CombinedRoutingOptions& o) { o.sketch_first = true; }},
      {"package pin joins", [](CombinedRoutingOptions& o) { o.board.join_package_pins = true; }},
      {"global-graph repair", [](CombinedRoutingOptions& o) { o.global_graph_repair = true; }},
      {"global-graph repair", [](CombinedRoutingOptions& o) {
         o.global_graph_repair = true;
         o.rip_up_only = true;
       }},
      {"plane fanout", [](CombinedRoutingOptions& o) {
         o.fanout_poured = true;
         o.board.poured_nets = {"A"};
       }},
  };
  // Three nets facing each other: with every track laid the board is done,
  // so these reach only the stage they switch on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    CombinedRoutingOptions options = GridAlone();
    c.switch_on(options);
    try {
      (void)RouteBoardCombined(TwoPadBoard(), options);
      ADD_FAILURE() << "no internal error";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.stage), std::string::npos) << error.what();
    }
  }
}

TEST(RouteBoardCombinedTest, TheShoveStageRunsAndIsTimed) {
  CombinedRoutingOptions options = GridAlone();
  options.shove = true;
  const CombinedRoutingResult result = RouteBoardCombined(TwoPadBoard(), options);
  const std::vector<std::string> labels = Labels(result);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "shove"), labels.end());
  EXPECT_EQ(result.joined_before_shove, result.connections_wanted);
  EXPECT_EQ(result.connections_final, result.connections_wanted);
  EXPECT_EQ(result.shove_attempts, 0u);
}

TEST(RouteBoardCombinedTest, OpenConnectionsReachTheHandOffAndTheRipUp) {
  // Net A's pads on opposite sides and a keep-out-free board the grid cannot
  // finish: a wall of netless copper between them on both layers.
  Board board = TwoPadBoard();
  for (const char* layer : {"F.Cu", "B.Cu"}) {
    board.tracks.push_back(Track{{10 * kMm, -1 * kMm}, {10 * kMm, 21 * kMm}, 2 * kMm, layer, 0, ""});
  }
  board.RebuildDerivedData();
  CombinedRoutingOptions hand_off = GridAlone();
  hand_off.hand_over_residue = true;
  EXPECT_THROW((void)RouteBoardCombined(board, hand_off), std::logic_error);
  CombinedRoutingOptions rip_up = GridAlone();
  rip_up.rip_up = true;
  EXPECT_THROW((void)RouteBoardCombined(board, rip_up), std::logic_error);
  CombinedRoutingOptions sketch_last = GridAlone();
  sketch_last.sketch_last = true;
  EXPECT_THROW((void)RouteBoardCombined(board, sketch_last), std::logic_error);
  // On a finished board the closing sketch pass has nothing to do.
  EXPECT_NO_THROW((void)RouteBoardCombined(TwoPadBoard(), sketch_last));
  const CombinedRoutingResult alone = RouteBoardCombined(board, GridAlone());
  EXPECT_EQ(alone.connections_wanted, 1u);
  EXPECT_EQ(alone.connections_final, 0u);
  EXPECT_EQ(alone.board.airwires.size(), 1u);
}

TEST(RouteCombinedStagesTest, ACancelDuringPreparationDropsEverything) {
  routing::RoutingControl control;
  control.Cancel();
  CombinedRoutingOptions options = GridAlone();
  options.board.control = &control;
  const CombinedRoutingResult result = RouteCombinedStages(TwoPadBoard(), options);
  EXPECT_EQ(result.notes, std::vector<std::string>{"Stopped during preparation."});
  EXPECT_TRUE(result.stage_timings.empty());
  EXPECT_EQ(result.connections_wanted, 0u);
  EXPECT_TRUE(result.board.tracks.empty());
}

TEST(RouteCombinedStagesTest, RipUpOnlyWithTheGlobalGraphRoutesNothing) {
  CombinedRoutingOptions options = GridAlone();
  options.rip_up_only = true;
  options.global_graph_repair = true;
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_fanout] = [](const StageView&) { return std::vector<HookCall>{}; };
  options.stage_hooks = hooks;
  const CombinedRoutingResult result = RouteCombinedStages(TwoPadBoard(), options);
  EXPECT_EQ(result.notes, std::vector<std::string>{"Continuing the saved copper with a targeted rip-up transaction."});
  EXPECT_EQ(Labels(result), std::vector<std::string>{"rip_up"});
  EXPECT_EQ(result.connections_wanted, 1u);
  EXPECT_TRUE(result.board.tracks.empty());
  EXPECT_TRUE(hooks->seen->empty());  // no hook runs in this mode
  EXPECT_EQ(result.grid.config.stackup.Count(), 2u);
}

TEST(RouteCombinedStagesTest, NeckEscapeRunsOnlyWithANeckWidth) {
  CombinedRoutingOptions options = GridAlone();
  EXPECT_FALSE(RouteCombinedStages(TwoPadBoard(), options).neck_escape.has_value());
  options.board.neck_down_width = 100000;
  const CombinedRoutingResult necked = RouteCombinedStages(TwoPadBoard(), options);
  ASSERT_TRUE(necked.neck_escape.has_value());
  EXPECT_EQ(necked.neck_escape->narrow_pads, 0u);  // a full-width track leaves these pads
}

TEST(NetsStillMissingTest, AscendingOnceEachAboveZero) {
  Board board = testing::PairBoard();
  board.airwires = {Airwire{{0, 0}, {1, 1}, 3, "C"}, Airwire{{0, 0}, {1, 1}, 1, "A"},
                    Airwire{{0, 0}, {1, 1}, 3, "C"}, Airwire{{0, 0}, {1, 1}, 0, ""}};
  EXPECT_EQ(NetsStillMissing(board), (std::vector<int32_t>{1, 3}));
}

}  // namespace
}  // namespace router::app
