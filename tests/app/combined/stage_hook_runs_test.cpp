#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/combined/stage_hook_runs.h"
#include "combined_fixture_support.h"
#include "scripted_hooks_support.h"

namespace router::app {
namespace {

using testing::CallProposing;
using testing::ScriptedHooks;
using testing::Setting;

TEST(StageViewOfTest, CountsNetsPadsOpenConnectionsAndCopper) {
  Board board = testing::PairBoard();
  board.nets.push_back(Net{-2, "odd"});
  board.footprints[0].pads[2].net = -2;  // a pad of a net below 1 counts nowhere
  board.tracks.push_back(testing::StraightTrack(1));
  board.vias.push_back(Via{{5 * testing::kMm, 5 * testing::kMm}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, "A"});
  board.RebuildDerivedData();
  CombinedRoutingResult result;
  result.connections_wanted = 3;
  result.dead_terminals.resize(2);
  result.rip_up_attempts = 4;
  result.rip_up_kept = 1;
  const StageView view = StageViewOf(board, result);
  EXPECT_EQ(view.wanted, 3u);
  EXPECT_EQ(view.joined, 3u - board.airwires.size());
  ASSERT_EQ(view.nets.size(), 3u);
  EXPECT_EQ(view.nets[0].name, "A");
  EXPECT_EQ(view.nets[0].pads, 2u);
  EXPECT_EQ(view.nets[0].open, 0u);
  EXPECT_EQ(view.nets[2].pads, 1u);
  EXPECT_EQ(view.open.size(), board.airwires.size());
  EXPECT_EQ(view.tracks, 1u);
  EXPECT_EQ(view.vias, 1u);
  EXPECT_EQ(view.dead_terminals, 2u);
  EXPECT_EQ(view.rip_up_attempts, 4u);
  EXPECT_EQ(view.rip_up_kept, 1u);
  EXPECT_TRUE(view.hand_off.empty());
  EXPECT_EQ(view.rules, nullptr);

  result.connections_wanted = 1;  // more open than wanted: none joined
  EXPECT_EQ(StageViewOf(testing::PairBoard(), result).joined, 0u);
}

TEST(RunStageHooksTest, NothingRunsWithoutASessionOrAWaitingHook) {
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_grid] = [](const StageView&) { return std::vector<HookCall>{HookCall{}}; };
  CombinedRoutingOptions options;
  options.stage_hooks = hooks;
  CombinedRoutingResult result;
  const Board board = testing::PairBoard();
  const std::unique_ptr<StageHookSession> session = hooks->Begin(0);
  RunStageHooks(HookStage::after_grid, nullptr, options, result, board, "");
  RunStageHooks(HookStage::after_fanout, session.get(), options, result, board, "");
  EXPECT_TRUE(hooks->seen->empty());
  EXPECT_TRUE(result.hook_calls.empty());
  RunStageHooks(HookStage::after_grid, session.get(), options, result, board, "");
  EXPECT_EQ(hooks->seen->size(), 1u);
  EXPECT_EQ(result.hook_calls.size(), 1u);
}

TEST(RunStageHooksTest, AdmittedProposalsMakeANewDeclarationSetAfterTheSharedOne) {
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_fanout] = [](const StageView&) {
    return std::vector<HookCall>{CallProposing(HookStage::after_fanout, "seeds",
                                               {Setting("policy.seed", "value", rules::CountValue(5)),
                                                Setting("policy.seed", "value", rules::CountValue(9)),
                                                Setting("geometry.clearance", "clearance", rules::LengthValue(1))})};
  };
  auto shared = std::make_shared<rules::DeclarationSet>();
  shared->declarations.push_back(Setting("policy.via_cost", "cost", rules::LengthValue(1)));
  CombinedRoutingOptions options;
  options.stage_hooks = hooks;
  options.board.declarations = shared;
  CombinedRoutingResult result;
  const std::unique_ptr<StageHookSession> session = hooks->Begin(0);
  RunStageHooks(HookStage::after_fanout, session.get(), options, result, testing::PairBoard(), "");
  ASSERT_NE(options.board.declarations, shared);
  EXPECT_EQ(shared->declarations.size(), 1u);  // the shared set is never changed
  ASSERT_EQ(options.board.declarations->declarations.size(), 3u);
  EXPECT_EQ(options.board.declarations->declarations[1].parameters.at("value"), rules::CountValue(5));
  EXPECT_EQ(options.board.declarations->declarations[2].parameters.at("value"), rules::CountValue(9));
  EXPECT_EQ(result.hook_calls[0].proposals[2].reason,
            "a hook proposes preferences only; geometry.clearance is a hard rule");
  EXPECT_TRUE(result.notes.empty());  // no runner to clear
}

TEST(RunStageHooksTest, AllRefusedLeavesTheOptionsAlone) {
  auto hooks = std::make_shared<ScriptedHooks>();
  hooks->hooks[HookStage::after_grid] = [](const StageView&) {
    return std::vector<HookCall>{
        CallProposing(HookStage::after_grid, "late", {Setting("policy.seed", "value", rules::CountValue(5))})};
  };
  CombinedRoutingOptions options;
  options.stage_hooks = hooks;
  options.transaction_runner = [](const Board&, const std::vector<RipUpTransactionInput>&,
                                  const routing::RoutingConfig&) {
    return std::vector<std::optional<RipUpTransactionOutcome>>{};
  };
  CombinedRoutingResult result;
  const std::unique_ptr<StageHookSession> session = hooks->Begin(0);
  RunStageHooks(HookStage::after_grid, session.get(), options, result, testing::PairBoard(), "");
  EXPECT_EQ(options.board.declarations, nullptr);
  EXPECT_TRUE(static_cast<bool>(options.transaction_runner));
  EXPECT_FALSE(result.hook_calls[0].proposals[0].applied);
}

}  // namespace
}  // namespace router::app
