// The product state's rule scripts, combined options after them and the
// built-in settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/app_config.h"
#include "app/product/product_state.h"
#include "rules/window_rule_script.h"

namespace router::app {
namespace {

class ProductRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("product_rules_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    state_.source = 1;
    state_.board.emplace();
    state_.board->nets = {Net{0, ""}, Net{1, "GND"}};
    state_.path = dir_ / "amp.kicad_pcb";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const std::filesystem::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  std::filesystem::path dir_;
  ProductState state_;
};

TEST_F(ProductRulesTest, BoardScriptFirstThenTheSettingsScriptsInOrder) {
  const auto own = Write("amp.rules.lua", "-- Written by the Velkanbrook window for amp.kicad_pcb.\nrule{id = 'x.own'}\n");
  const auto a = Write("a.lua", "rule{id = 'x.a'}\n");
  const auto b = Write("b.lua", "rule{id = 'x.b'}\n");
  state_.settings.rule_scripts = a.string() + ";;" + b.string();
  state_.LoadBoardRuleScript();
  EXPECT_EQ(state_.RuleScriptError(), "");
  EXPECT_EQ(state_.RuleScriptPath(), own);
  EXPECT_TRUE(state_.RuleScriptIsTheWindows());
  ASSERT_NE(state_.settings.declarations, nullptr);
  ASSERT_EQ(state_.settings.declarations->scripts.size(), 3u);
  EXPECT_EQ(state_.settings.declarations->scripts[0].name, own.string());
  EXPECT_EQ(state_.settings.declarations->scripts[1].name, a.string());
  EXPECT_EQ(state_.settings.declarations->scripts[2].name, b.string());

  state_.settings.use_board_rules = false;
  state_.LoadBoardRuleScript();
  EXPECT_TRUE(state_.RuleScriptPath().empty());
  EXPECT_FALSE(state_.RuleScriptIsTheWindows());
  ASSERT_NE(state_.settings.declarations, nullptr);
  EXPECT_EQ(state_.settings.declarations->scripts.size(), 2u);
}

TEST_F(ProductRulesTest, NothingToLoadLeavesNoErrorAndAFailureLeavesNoDeclarations) {
  state_.LoadBoardRuleScript();
  EXPECT_EQ(state_.settings.declarations, nullptr);
  EXPECT_EQ(state_.RuleScriptError(), "");

  Write("amp.rules.lua", "rule{id = \n");  // a hand-written script that does not parse
  state_.LoadBoardRuleScript();
  EXPECT_EQ(state_.settings.declarations, nullptr);
  EXPECT_FALSE(state_.RuleScriptError().empty());
  EXPECT_FALSE(state_.RuleScriptIsTheWindows());

  ProductState specctra = state_;
  specctra.source = 2;
  specctra.LoadBoardRuleScript();
  EXPECT_EQ(specctra.RuleScriptError(), "");
  EXPECT_TRUE(specctra.RuleScriptPath().empty());
}

TEST(WrittenByTheWindowTest, OnlyTheHeaderAtTheVeryStart) {
  EXPECT_TRUE(WrittenByTheWindow("-- Written by the Velkanbrook window"));
  EXPECT_TRUE(WrittenByTheWindow("-- Written by the VelkanBrook window for a.kicad_pcb.\n"));
  EXPECT_FALSE(WrittenByTheWindow(""));
  EXPECT_FALSE(WrittenByTheWindow("\n-- Written by the Velkanbrook window"));
  EXPECT_FALSE(WrittenByTheWindow("-- Written by the Velkanbrook windo"));
}

TEST(CombinedStagesTest, OnlyTheExactWordLearnedAsksForTheLearnedOrder) {
  ProductState state;
  for (const char* text : {"Learned", "learned ", "today"}) {
    state.settings.move_order = text;
    const CombinedRoutingOptions options = state.RouteStages();
    EXPECT_EQ(options.learned_move_order, nullptr);
    EXPECT_EQ(options.stage_hooks, nullptr);
  }
  state.settings.move_order = "learned";
  EXPECT_THROW(state.RouteStages(), std::logic_error);
}

TEST(ApplyBestSettingsTest, ReportsEachChangedKeyAndKeepsTheBoardsOwn) {
  ProductState state;
  state.settings = BuiltInProductSettings();
  EXPECT_TRUE(state.ApplyBestSettings().empty());

  state.settings.grid_step_mm = 0.5;
  state.settings.trace_width_mm = 0.3;  // the board's own: kept without a line
  state.settings.search_box_margin = 7;  // no settings line: reset without a line
  const std::vector<std::string> lines = state.ApplyBestSettings();
  EXPECT_EQ(lines, (std::vector<std::string>{"grid_step_mm: 0.5 -> 0"}));
  EXPECT_EQ(state.settings.grid_step_mm, 0.0);
  EXPECT_EQ(state.settings.trace_width_mm, 0.3);
  EXPECT_EQ(state.settings.search_box_margin, BuiltInProductSettings().search_box_margin);
}

}  // namespace
}  // namespace router::app

namespace router::app {
namespace {

TEST(FinishingPolicyTest, SettingsFillThePolicyAndCurvesArePreferred) {
  ProductState state;
  state.settings.finish_style = "bezier2,fillet";
  state.settings.curve.mode = static_cast<routing::CurveMode>(0);
  state.settings.curve.target_radius_nm = 700000;
  state.settings.finish_merge = false;
  state.settings.finish_segments = true;
  state.settings.finish_chord_error_nm = 3000;
  state.settings.finish_fit_tolerance_nm = 5;
  const routing::FinishingPolicy policy = state.FinishingPolicyFromSettings();
  EXPECT_EQ(policy.chain, "bezier2,fillet");
  EXPECT_EQ(static_cast<int>(policy.curve.mode), 1);
  EXPECT_EQ(policy.curve.target_radius_nm, 700000);
  EXPECT_FALSE(policy.merge_collinear);
  EXPECT_TRUE(policy.tessellate);
  EXPECT_EQ(policy.chord_error, 3000);
  EXPECT_EQ(policy.fit_tolerance, 5);
  EXPECT_EQ(policy.maximum_joins, routing::FinishingPolicy{}.maximum_joins);
}

}  // namespace
}  // namespace router::app
