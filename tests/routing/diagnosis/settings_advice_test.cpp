#include "routing/diagnosis/settings_advice.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

using Codes = std::vector<std::pair<std::string, uint64_t>>;

RoutingConfig Settings(int64_t grid_step = 500000, uint64_t rings = 2, uint64_t expansions = 250000) {
  RoutingConfig config;
  config.grid_step = grid_step;
  config.terminal_access_rings = rings;
  config.search_expansions = expansions;
  return config;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(SettingsAdviceTest, NothingRefused) {
  for (const Codes& codes : {Codes{}, Codes{{"ROUTING_CANCELLED", 2}, {"ROUTING_TERMINALS_DISCONNECTED", 1}},
                             Codes{{"ROUTING_X", 0}}}) {
    const SettingsDiagnosis d = DiagnoseRefusalCodes(codes, Settings(), AttemptHistory{});
    EXPECT_EQ(d.refusals, 0u);
    EXPECT_EQ(d.unremedied, 0u);
    EXPECT_EQ(d.headline, "Nothing was refused. There is nothing here to fix.");
  }
  EXPECT_FALSE(DiagnoseRefusalCodes({}, Settings(), AttemptHistory{}).AnythingAutomatic());
  // A code listed with count 0 still gets its remedy.
  const SettingsDiagnosis zero = DiagnoseRefusalCodes({{"ROUTING_X", 0}}, Settings(), AttemptHistory{});
  ASSERT_EQ(zero.remedies.size(), 1u);
  EXPECT_TRUE(StartsWith(zero.remedies[0].reason, "0 refusals carrying a code"));
}

TEST(SettingsAdviceTest, BlockedTerminals) {
  MazeTreeRouteResult result;
  for (int i = 0; i < 3; ++i) result.issues.push_back(RoutingIssue{"ROUTING_TERMINAL_ACCESS_BLOCKED", "m"});
  result.issues.push_back(RoutingIssue{"ROUTING_CANCELLED", ""});
  const SettingsDiagnosis d = DiagnoseRefusals(result, Settings(), AttemptHistory{});
  ASSERT_EQ(d.remedies.size(), 2u);
  EXPECT_EQ(d.remedies[0].kind, RemedyKind::access_rings);
  EXPECT_EQ(d.remedies[0].change, "Terminal access rings 2 to 6");
  EXPECT_TRUE(StartsWith(d.remedies[0].reason, "3 pads could not be reached"));
  EXPECT_EQ(d.remedies[1].kind, RemedyKind::grid_step);
  EXPECT_EQ(d.remedies[1].change, "Grid step 0.5 mm to 0.25 mm");
  EXPECT_TRUE(StartsWith(d.remedies[1].reason, "The same 3 refusals."));
  EXPECT_TRUE(d.remedies[0].automatic && d.remedies[1].automatic);
  EXPECT_EQ(d.refusals, 3u);
  EXPECT_EQ(d.headline, "Every refusal has a remedy below. Worth another run.");
  const SettingsDiagnosis one =
      DiagnoseRefusalCodes({{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(), AttemptHistory{});
  EXPECT_TRUE(StartsWith(one.remedies[0].reason, "1 pad could not be reached"));
  EXPECT_TRUE(StartsWith(one.remedies[1].reason, "The same 1 refusal."));
}

TEST(SettingsAdviceTest, ChangeTexts) {
  struct Case {
    Codes codes;
    RoutingConfig config;
    AttemptHistory history;
    std::string change;
  };
  const Case cases[] = {
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(1000000), {}, "Grid step 1.0 mm to 0.5 mm"},
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(1500), {}, "Grid step 0.0015 mm to 0.00075 mm"},
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(12000000), {}, "Grid step 12.0 mm to 6.0 mm"},
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(2469134), {}, "Grid step 2.469134 mm to 1.234567 mm"},
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(200), {}, "Grid step 0.0002 mm to 0.0001 mm"},
      {{{"ROUTING_TERMINAL_ACCESS_BLOCKED", 1}}, Settings(1), {}, "Grid step 0.000001 mm to 0.0 mm"},
      {{{"ROUTING_EXPANSION_BUDGET_EXHAUSTED", 1}}, Settings(), {}, "Max expansions 250000 to 1000000"},
      {{{"ROUTING_NO_PATH", 4}}, Settings(), {1, 0}, "Routing passes 1 to 8"},
      {{{"ROUTING_NO_PATH", 4}}, Settings(), {3, 1}, "Routing passes 3 to 12"},
      {{{"ROUTING_NO_PATH", 4}}, Settings(), {3, 2}, "Nothing here reaches this any more"},
  };
  for (const Case& c : cases) {
    const SettingsDiagnosis d = DiagnoseRefusalCodes(c.codes, c.config, c.history);
    ASSERT_FALSE(d.remedies.empty());
    EXPECT_EQ(d.remedies.back().change, c.change);
  }
}

TEST(SettingsAdviceTest, LayerAndStalledAdviceIsNotAutomatic) {
  const SettingsDiagnosis layer = DiagnoseRefusalCodes({{"ROUTING_LAYER_NOT_ENABLED", 2}}, Settings(), {});
  ASSERT_EQ(layer.remedies.size(), 1u);
  EXPECT_EQ(layer.remedies[0].change, "Enable the copper layer those pads are on");
  EXPECT_TRUE(StartsWith(layer.remedies[0].reason, "2 pads are on a layer"));
  EXPECT_FALSE(layer.remedies[0].automatic);
  EXPECT_EQ(layer.headline,
            "No setting in this panel reaches any of these 2 refusal(s). Routing again with different numbers will "
            "spend the same minutes and come back with the same board.");
  EXPECT_EQ(ApplyRemedy(Settings(), layer.remedies[0]).grid_step, 500000);

  const SettingsDiagnosis stalled = DiagnoseRefusalCodes({{"ROUTING_NO_PATH", 4}}, Settings(), {5, 2});
  EXPECT_EQ(stalled.unremedied, 4u);
  EXPECT_NE(stalled.remedies[0].reason.find("the last 2 attempts did not improve on the best"), std::string::npos);
  EXPECT_TRUE(StartsWith(stalled.headline, "No setting in this panel reaches any of these 4 refusal(s)."));
}

TEST(SettingsAdviceTest, OrderAndHeadlines) {
  SettingsDiagnosis d = DiagnoseRefusalCodes(
      {{"ROUTING_NO_PATH", 4}, {"ROUTING_EXPANSION_BUDGET_EXHAUSTED", 5}}, Settings(), {5, 3});
  ASSERT_EQ(d.remedies.size(), 2u);
  EXPECT_EQ(d.remedies[0].kind, RemedyKind::expansions);
  EXPECT_EQ(d.remedies[1].kind, RemedyKind::none);
  EXPECT_EQ(d.headline,
            "5 of 9 refusal(s) have a remedy below; the rest are congestion and will still be there afterwards.");

  d = DiagnoseRefusalCodes({{"ROUTING_EXPANSION_BUDGET_EXHAUSTED", 3}, {"ROUTING_TERMINAL_ACCESS_BLOCKED", 3}},
                           Settings(), {});
  ASSERT_EQ(d.remedies.size(), 3u);
  EXPECT_EQ(d.remedies[0].kind, RemedyKind::access_rings);
  EXPECT_EQ(d.remedies[1].kind, RemedyKind::grid_step);
  EXPECT_EQ(d.remedies[2].kind, RemedyKind::expansions);

  d = DiagnoseRefusalCodes({{"ROUTING_X", 7}, {"ROUTING_EXPANSION_BUDGET_EXHAUSTED", 1}}, Settings(), {});
  ASSERT_EQ(d.remedies.size(), 2u);
  EXPECT_EQ(d.remedies[0].kind, RemedyKind::expansions);
  EXPECT_EQ(d.remedies[1].change, "No remedy known for ROUTING_X");
  EXPECT_TRUE(StartsWith(d.remedies[1].reason, "7 refusals carrying a code"));

  // A code named twice counts the sum.
  d = DiagnoseRefusalCodes({{"ROUTING_LAYER_NOT_ENABLED", 2}, {"ROUTING_LAYER_NOT_ENABLED", 3}}, Settings(), {});
  EXPECT_EQ(d.remedies[0].refusals, 5u);
}

TEST(SettingsAdviceTest, ApplyRemedy) {
  Remedy grid{RemedyKind::grid_step, "", "", 1, true, false};
  EXPECT_EQ(ApplyRemedy(Settings(1500), grid).grid_step, 1000);
  EXPECT_EQ(ApplyRemedy(Settings(800), grid).grid_step, 1000);
  EXPECT_EQ(ApplyRemedy(Settings(2001), grid).grid_step, 1000);
  EXPECT_EQ(ApplyRemedy(Settings(500000), grid).grid_step, 250000);
  EXPECT_EQ(ApplyRemedy(Settings(), Remedy{RemedyKind::access_rings, "", "", 1, true, false}).terminal_access_rings,
            6u);
  EXPECT_EQ(ApplyRemedy(Settings(), Remedy{RemedyKind::expansions, "", "", 1, true, false}).search_expansions,
            1000000u);
  const RoutingConfig unchanged = ApplyRemedy(Settings(), Remedy{RemedyKind::routing_passes, "", "", 1, true, false});
  EXPECT_EQ(unchanged.grid_step, 500000);
  grid.automatic = false;
  EXPECT_EQ(ApplyRemedy(Settings(1500), grid).grid_step, 1500);
}

}  // namespace
}  // namespace router::routing
