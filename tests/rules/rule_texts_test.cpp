#include "rules/rule_texts.h"

#include <gtest/gtest.h>

#include "routing/placement/density_heat.h"
#include "rules/report_records.h"
#include "rules/rules_support.h"

namespace router::rules {
namespace {

using testing::Record;

TEST(RuleTextsTest, ParameterTextByAlternative) {
  struct Case {
    ParameterValue value;
    const char* text;
  };
  const Case cases[] = {
      {LengthValue(-250000), "-250000"},
      {CountValue(7), "7"},
      {FlagValue(true), "true"},
      {FlagValue(false), "false"},
      {NameValue("orthogonal"), "orthogonal"},
      {CoordsValue({0, 0, 1, 1, 2, 2, 3, 3, 4, 4}), "[5 point(s)]"},
      {CoordsValue({1, 2, 3}), "[1 point(s)]"},
      {CoordsValue({}), "[0 point(s)]"},
      {NamesValue({"GND", "VCC"}), "[GND,VCC]"},
      {NamesValue({}), "[]"},
      {ParameterValue{ParameterUnit::Length, std::string("text")}, "text"},  // the alternative decides
  };
  for (const Case& c : cases) EXPECT_EQ(ParameterText(c.value), c.text);
}

TEST(RuleTextsTest, ScopeText) {
  using Kind = RuleScope::Kind;
  const RuleScope gnd_vcc{Kind::nets, {"GND", "VCC"}, {1, 2}, {}};
  const RuleScope courtyard{Kind::inside_courtyard, {"U1"}, {}, {}};
  const RuleScope not_u1{Kind::not_, {"ignored"}, {}, {courtyard}};
  const RuleScope any{Kind::any_of, {}, {}, {gnd_vcc, not_u1}};
  EXPECT_EQ(RuleScopeText(any), "any_of(nets:GND,VCC;not(courtyard:U1))");
  EXPECT_EQ(RuleScopeText(RuleScope{}), "");
  EXPECT_EQ(RuleScopeText(RuleScope{Kind::nets, {}, {3}, {}}), "nets:");
  EXPECT_EQ(RuleScopeText(RuleScope{Kind::inside_area, {"A"}, {}, {courtyard}}), "area:A");
  EXPECT_EQ(RuleScopeText(RuleScope{Kind::all_of, {}, {}, {}}), "all_of()");
  EXPECT_EQ(RuleScopeText(RuleScope{static_cast<Kind>(11), {"x"}, {}, {}}), "");
  for (auto [kind, prefix] : {std::pair{Kind::net_class, "net_class:"}, {Kind::layers, "layers:"},
                              {Kind::package, "package:"}, {Kind::footprint, "footprint:"}}) {
    EXPECT_EQ(RuleScopeText(RuleScope{kind, {"a", "b"}, {}, {}}), std::string(prefix) + "a,b");
  }
}

TEST(RuleTextsTest, WeightsPrintInTheGeneralForm) {
  struct Case {
    double weight;
    const char* text;
  };
  const Case cases[] = {{1, "1"},          {0.5, "0.5"},       {1234567, "1.23457e+06"}, {0.0001, "0.0001"},
                        {0.00001, "1e-05"}, {0, "0"},          {100000, "100000"},       {-2.25, "-2.25"}};
  for (const Case& c : cases) EXPECT_EQ(WeightText(c.weight), c.text) << c.weight;
}

TEST(RuleTextsTest, ListsTheDefaultHeatRecord) {
  Registry registry;
  registry.Add(HeatRecords(routing::HeatParameters{}, "default").front());
  EXPECT_EQ(ListRules(registry),
            std::vector<std::string>{
                "rule: report.heat zone=report kind=weighted weight=1 source=default status=applied blur_cells=2 "
                "least_room_permille=500 refusal_weight_permille=2000 relief_from_permille=750 samples=4"});
}

TEST(RuleTextsTest, ListsEveryPieceAndNoteInOrder) {
  EXPECT_TRUE(ListRules(Registry{}).empty());
  Registry registry;
  RuleRecord bare = Record("a.bare", "via_contact", RuleKind::hard, {}, "");
  registry.Add(bare);
  RuleRecord full = Record("b.full", "clearance", RuleKind::weighted, {{"clearance", LengthValue(5)}}, "s");
  full.zone = RuleZone::policy;
  full.weight = 0.00001;
  full.scope = RuleScope{RuleScope::Kind::nets, {}, {1}, {}};
  registry.Add(full);
  registry.Mark("b.full", RuleStatus::violated, "two words");
  registry.Note("b.full", "first");
  registry.Note("b.full", "second");
  RuleRecord odd = Record("c.odd", "via_contact", static_cast<RuleKind>(2), {}, "s");
  odd.zone = static_cast<RuleZone>(9);
  odd.scope = RuleScope{RuleScope::Kind::everything, {"x"}, {}, {}};
  registry.Add(odd);
  EXPECT_EQ(ListRules(registry),
            (std::vector<std::string>{
                "rule: a.bare zone=geometry kind=hard source= status=applied",
                "rule: b.full zone=policy kind=weighted weight=1e-05 source=s status=violated clearance=5 (two words)",
                "rule: b.full first",
                "rule: b.full second",
                "rule: c.odd zone=unknown kind=weighted source=s status=applied scope=",
            }));
}

}  // namespace
}  // namespace router::rules
