// Finishing settings as style records and back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rules/declarations.h"
#include "rules/rule_scripts.h"
#include "rules/style_records.h"

namespace router::rules {
namespace {

std::shared_ptr<DeclarationSet> Script(const std::string& text) {
  std::string error;
  auto set = app::LoadRuleScriptText(text, "test.rules.lua", 0, error, app::ScriptLimits{});
  EXPECT_NE(set, nullptr) << error;
  return set;
}

void ExpectDefaults(const StyleSettings& settings) {
  const routing::FinishingPolicy& f = settings.finishing;
  EXPECT_EQ(f.chain, "fillet");
  EXPECT_EQ(static_cast<int32_t>(f.curve.mode), 1);
  EXPECT_EQ(f.tangent.margin_multipliers, (std::vector<int64_t>{1, 4, 16}));
  EXPECT_EQ(f.tangent.margin_nm, 2000);
  EXPECT_EQ(f.maximum_joins, 100000u);
  EXPECT_TRUE(settings.tidy);
}

TEST(StyleRecordsTest, SixRecordsThatPassTheKernelTable) {
  const std::vector<RuleRecord> records = StyleRecords(StyleSettings{}, "default");
  ASSERT_EQ(records.size(), 6u);
  size_t parameters = 0;
  Registry registry;
  for (const RuleRecord& record : records) {
    parameters += record.parameters.size();
    EXPECT_EQ(record.zone, RuleZone::style);
    EXPECT_EQ(registry.Add(record), RuleStatus::applied) << record.id;
  }
  EXPECT_EQ(parameters, 30u);
  EXPECT_EQ(records[2].parameters.at("mode"), NameValue("prefer"));
  EXPECT_EQ(records[4].parameters.at("margin_growth"), CountValue(4));
  ExpectDefaults(DeriveStyle(registry));
  ExpectDefaults(DeriveStyle(Registry{}));
}

TEST(StyleRecordsTest, RoundTripNormalises) {
  StyleSettings settings;
  routing::FinishingPolicy& f = settings.finishing;
  f.curve.mode = static_cast<routing::CurveMode>(3);
  f.curve.strategy = static_cast<routing::CurveStrategy>(5);
  f.wrap_near = -10;
  f.tangent.margin_multipliers = {2, 5};
  f.tangent.iteration_budget = 0;
  f.tangent.maximum_runs = 2000000;
  f.curve.maximum_corners = 12;
  StyleSettings back = StyleThroughRegistry(settings, nullptr);
  EXPECT_EQ(static_cast<int32_t>(back.finishing.curve.mode), 1);
  EXPECT_EQ(static_cast<int32_t>(back.finishing.curve.strategy), 0);
  EXPECT_EQ(back.finishing.wrap_near, 0);
  EXPECT_EQ(back.finishing.tangent.margin_multipliers, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(back.finishing.tangent.iteration_budget, 1u);
  EXPECT_EQ(back.finishing.tangent.maximum_runs, 1000000u);
  EXPECT_EQ(back.finishing.curve.maximum_corners, 12u);

  f.tangent.margin_multipliers = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
  EXPECT_EQ(StyleThroughRegistry(settings, nullptr).finishing.tangent.margin_multipliers.size(), 8u);
  f.tangent.margin_multipliers.clear();
  EXPECT_EQ(StyleThroughRegistry(settings, nullptr).finishing.tangent.margin_multipliers,
            std::vector<int64_t>{1});

  StyleSettings tangent;
  tangent.finishing.curve.strategy = routing::CurveStrategy::tangent;
  tangent.finishing.chain = "clothoid,fillet";
  const StyleSettings kept = StyleThroughRegistry(tangent, Script("").get());
  EXPECT_EQ(kept.finishing.curve.strategy, routing::CurveStrategy::tangent);
  EXPECT_EQ(kept.finishing.chain, "clothoid,fillet");
}

TEST(StyleRecordsTest, DeclarationsAndDisabledRecords) {
  StyleSettings settings;
  settings.tidy = false;
  settings.finishing.chain = "bezier2";
  EXPECT_TRUE(StyleThroughRegistry(settings, Script("disable 'style.tidy'").get()).tidy);
  EXPECT_EQ(StyleThroughRegistry(settings, Script("disable 'style.finishing'").get()).finishing.chain, "fillet");
  const StyleSettings radius =
      StyleThroughRegistry(settings, Script("rule{id = 'style.curve', set = {target_radius = mm(0.25)}}").get());
  EXPECT_EQ(radius.finishing.curve.target_radius_nm, 250000);
  EXPECT_EQ(radius.finishing.chain, "bezier2");
  EXPECT_FALSE(radius.tidy);
}

TEST(StyleRecordsTest, ValuesOfTheWrongKind) {
  Registry registry;
  for (const RuleRecord& record : StyleRecords(StyleSettings{}, "default")) registry.Add(record);
  const auto set = [&](const char* id, const char* name, ParameterValue value) {
    for (RuleEntry& entry : registry.entries) {
      if (entry.id == id) entry.parameters[name] = std::move(value);
    }
  };
  set("style.tangent", "margin_steps", NameValue("x"));
  EXPECT_EQ(DeriveStyle(registry).finishing.tangent.margin_multipliers, std::vector<int64_t>{1});
  set("style.tangent", "margin_steps", CountValue(5));
  set("style.tangent", "margin_growth", CountValue(1));
  EXPECT_EQ(DeriveStyle(registry).finishing.tangent.margin_multipliers, std::vector<int64_t>(5, 1));
  set("style.finishing", "chain", CountValue(3));
  EXPECT_EQ(DeriveStyle(registry).finishing.chain, "");
  set("style.curve", "mode", NameValue("Off"));
  EXPECT_EQ(static_cast<int32_t>(DeriveStyle(registry).finishing.curve.mode), 1);
  set("style.tangent", "margin", LengthValue(-5));
  EXPECT_EQ(DeriveStyle(registry).finishing.tangent.margin_nm, 0);
  set("style.tangent", "margin", LengthValue(5000000));
  EXPECT_EQ(DeriveStyle(registry).finishing.tangent.margin_nm, 1000000);
  set("style.curve", "clothoid_steps", CountValue(-7));
  EXPECT_EQ(DeriveStyle(registry).finishing.clothoid_steps, -7);
}

}  // namespace
}  // namespace router::rules
