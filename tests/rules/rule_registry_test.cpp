#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "rules/rule_texts.h"
#include "rules/rules_model.h"
#include "rules/rules_support.h"

namespace router::rules {
namespace {

using testing::Record;

constexpr const char* kScript = "script:board.rules.lua:12";

RuleRecord Clearance(int64_t value, RuleKind kind = RuleKind::hard, std::string source = "default") {
  return Record("geometry.clearance", "clearance", kind, {{"clearance", LengthValue(value)}}, std::move(source));
}

TEST(RulesModelTest, DefaultRecordAndValueEquality) {
  const RuleRecord record;
  EXPECT_EQ(record.zone, RuleZone::geometry);
  EXPECT_EQ(record.kind, RuleKind::hard);
  EXPECT_FALSE(record.weight.has_value());
  EXPECT_EQ(record.scope, RuleScope{});
  EXPECT_TRUE(record.parameters.empty());
  EXPECT_NE(LengthValue(5), CountValue(5));
  EXPECT_EQ(LengthValue(5), LengthValue(5));
  EXPECT_NE(CoordsValue({1, 2}), CoordsValue({2, 1}));
  EXPECT_EQ(NumericReading(FlagValue(true)), 0);
  EXPECT_FALSE(FlagReading(CountValue(1)));
}

TEST(RulesModelTest, CopiedScopeTreeIsIndependent) {
  RuleScope nets{RuleScope::Kind::nets, {"GND"}, {}, {}};
  RuleScope any{RuleScope::Kind::any_of, {}, {}, {nets}};
  RuleScope all{RuleScope::Kind::all_of, {}, {}, {any}};
  RuleScope copy = all;
  copy.parts[0].parts[0].names[0] = "VCC";
  EXPECT_EQ(all.parts[0].parts[0].names[0], "GND");
  EXPECT_EQ(RuleScopeText(all), "all_of(any_of(nets:GND))");
}

TEST(RuleRegistryTest, NewRulesAreCheckedAgainstTheKernelTable) {
  struct Case {
    RuleRecord record;
    RuleStatus status;
    std::string reason;
  };
  const Case cases[] = {
      {Clearance(200000), RuleStatus::applied, ""},
      {Record("x.empty", "", RuleKind::hard, {}), RuleStatus::unsupported, "no kernel named "},
      {Record("x.unknown", "nothing", RuleKind::hard, {}), RuleStatus::unsupported, "no kernel named nothing"},
      {Record("x.two", "clearance", RuleKind::hard, {{"clearance", LengthValue(1)}, {"alpha", CountValue(1)}}),
       RuleStatus::unsupported, "kernel clearance takes no parameter alpha"},
      {Record("x.unit", "clearance", RuleKind::hard, {{"clearance", CountValue(1)}}), RuleStatus::unsupported,
       "parameter clearance is in the wrong unit"},
  };
  for (const Case& c : cases) {
    Registry registry;
    EXPECT_EQ(registry.Add(c.record), c.status) << c.record.id;
    ASSERT_EQ(registry.entries.size(), 1u);
    EXPECT_EQ(registry.entries[0].reason, c.reason) << c.record.id;
    EXPECT_TRUE(registry.entries[0].notes.empty());
    EXPECT_EQ(registry.Find(c.record.id), &registry.entries[0]);
    EXPECT_EQ(registry.FindActive(c.record.id), &registry.entries[0]);
  }
}

TEST(RuleRegistryTest, HardRulesOnlyTighten) {
  Registry registry;
  registry.Add(Clearance(200000));
  EXPECT_EQ(registry.Add(Clearance(150000, RuleKind::hard, kScript)), RuleStatus::applied);
  const RuleEntry& entry = *registry.Find("geometry.clearance");
  EXPECT_EQ(entry.parameters.at("clearance"), LengthValue(200000));
  ASSERT_EQ(entry.notes.size(), 1u);
  EXPECT_EQ(entry.notes[0],
            "refused from script:board.rules.lua:12: clearance 200000 -> 150000 loosens a hard rule");
  EXPECT_EQ(entry.source, "default");

  registry.Add(Clearance(250000, RuleKind::hard, kScript));
  EXPECT_EQ(entry.parameters.at("clearance"), LengthValue(250000));
  ASSERT_EQ(entry.notes.size(), 2u);
  EXPECT_EQ(entry.notes[1], "overridden by script:board.rules.lua:12");
  EXPECT_EQ(entry.source, kScript);
  EXPECT_EQ(entry.status, RuleStatus::applied);
}

TEST(RuleRegistryTest, WeightedRulesTakeEveryChange) {
  Registry registry;
  registry.Add(Record("policy.x", "clearance", RuleKind::weighted, {{"clearance", LengthValue(200000)}}));
  registry.Add(Record("policy.x", "clearance", RuleKind::weighted, {{"clearance", LengthValue(150000)}}, kScript));
  registry.Add(Record("policy.x", "clearance", RuleKind::weighted, {{"clearance", LengthValue(250000)}}, "second"));
  const RuleEntry& entry = *registry.Find("policy.x");
  EXPECT_EQ(entry.parameters.at("clearance"), LengthValue(250000));
  EXPECT_EQ(entry.notes, (std::vector<std::string>{"overridden by script:board.rules.lua:12", "overridden by second"}));
}

TEST(RuleRegistryTest, ByStrictness) {
  struct Case {
    const char* kernel;
    const char* parameter;
    ParameterValue held;
    ParameterValue incoming;
    bool taken;
  };
  const Case cases[] = {
      {"trace_width", "width", LengthValue(100), LengthValue(200), false},      // exact
      {"trace_width", "width", LengthValue(100), LengthValue(100), false},      // equal: no note either
      {"neck_down", "reach", LengthValue(100), LengthValue(50), true},          // smaller is stricter
      {"neck_down", "reach", LengthValue(100), LengthValue(150), false},
      {"neck_down", "allowed", FlagValue(true), FlagValue(false), true},        // false is stricter
      {"neck_down", "allowed", FlagValue(false), FlagValue(true), false},
      {"keepout", "vias_forbidden", FlagValue(false), FlagValue(true), true},  // true is stricter
      {"keepout", "vias_forbidden", FlagValue(true), FlagValue(false), false},
      {"keepout", "origin", NameValue("a"), NameValue("b"), true},               // preference
      {"clearance", "clearance", LengthValue(100), CountValue(200), true},       // unit not checked on merge
  };
  for (const Case& c : cases) {
    Registry registry;
    registry.Add(Record("r", c.kernel, RuleKind::hard, {{c.parameter, c.held}}));
    registry.Add(Record("r", c.kernel, RuleKind::hard, {{c.parameter, c.incoming}}, "later"));
    const RuleEntry& entry = registry.entries[0];
    const bool equal = c.held == c.incoming;
    EXPECT_EQ(entry.parameters.at(c.parameter), c.taken ? c.incoming : c.held) << c.kernel << "." << c.parameter;
    EXPECT_EQ(entry.notes.size(), equal ? 0u : 1u) << c.kernel << "." << c.parameter;
    if (!equal) {
      EXPECT_EQ(entry.notes[0].find(c.taken ? "overridden by later" : "refused from later: "), 0u) << entry.notes[0];
    }
  }
}

TEST(RuleRegistryTest, BuiltinRulesAreReplacedWholeByTheirRun) {
  Registry registry;
  RuleRecord builtin = Record("package.pad_entry", "pad_entry_angles", RuleKind::weighted,
                              {{"oblique_degrees", CountValue(80)}}, "builtin:package");
  builtin.doc = "built in";
  registry.Add(builtin);
  registry.Note("package.pad_entry", "kept");
  RuleRecord run = Record("package.pad_entry", "pad_entry_angles", RuleKind::hard,
                          {{"acute_degrees", CountValue(30)}}, "configuration");
  run.doc = "from the run";
  registry.Add(run);
  const RuleEntry& entry = registry.entries[0];
  EXPECT_EQ(entry.source, "configuration");
  EXPECT_EQ(entry.kind, RuleKind::hard);
  EXPECT_EQ(entry.doc, "from the run");
  EXPECT_EQ(entry.parameters.size(), 1u);
  EXPECT_EQ(entry.notes, std::vector<std::string>{"kept"});

  Registry other;
  other.Add(builtin);
  other.Add(Record("package.pad_entry", "board_density", RuleKind::weighted, {}, "configuration"));
  EXPECT_EQ(other.entries[0].notes,
            std::vector<std::string>{"refused from configuration: it names kernel board_density, not pad_entry_angles"});
  other.Add(Record("package.pad_entry", "pad_entry_angles", RuleKind::weighted, {{"oblique_degrees", CountValue(70)}},
                   "builtin:fabrication"));
  EXPECT_EQ(other.entries[0].parameters.at("oblique_degrees"), CountValue(70));
  EXPECT_EQ(other.entries[0].notes.back(), "overridden by builtin:fabrication");
}

TEST(RuleRegistryTest, UnknownParametersOfAMergeAreNotedOneByOne) {
  Registry registry;
  registry.Add(Clearance(100));
  registry.Add(Record("geometry.clearance", "clearance", RuleKind::hard,
                      {{"alpha", CountValue(1)}, {"beta", CountValue(2)}}, "s"));
  EXPECT_EQ(registry.entries[0].notes,
            (std::vector<std::string>{"refused from s: kernel clearance takes no parameter alpha",
                                      "refused from s: kernel clearance takes no parameter beta"}));
}

TEST(RuleRegistryTest, WeightsChangeOnlyWeightedRules) {
  Registry registry;
  registry.Add(Record("w", "seed", RuleKind::weighted, {{"value", CountValue(1)}}));
  RuleRecord heavier = Record("w", "seed", RuleKind::weighted, {}, "s");
  heavier.weight = 2.0;
  registry.Add(heavier);
  EXPECT_EQ(registry.entries[0].weight, 2.0);
  EXPECT_EQ(registry.entries[0].notes, std::vector<std::string>{"overridden by s"});
  registry.Add(heavier);
  EXPECT_EQ(registry.entries[0].notes.size(), 1u);
  RuleRecord nan = heavier;
  nan.weight = std::numeric_limits<double>::quiet_NaN();
  registry.Add(nan);
  EXPECT_EQ(registry.entries[0].notes.size(), 2u);

  Registry hard;
  hard.Add(Clearance(100));
  RuleRecord weight_only = Record("geometry.clearance", "clearance", RuleKind::hard, {}, "s");
  weight_only.weight = 3.0;
  hard.Add(weight_only);
  EXPECT_TRUE(hard.entries[0].notes.empty());
  EXPECT_FALSE(hard.entries[0].weight.has_value());
}

TEST(RuleRegistryTest, DisabledEntriesStillMergeButStayHidden) {
  Registry registry;
  registry.Add(Record("policy.seed", "seed", RuleKind::weighted, {{"value", CountValue(1)}}));
  registry.Mark("policy.seed", RuleStatus::disabled, "by script");
  EXPECT_EQ(registry.Add(Record("policy.seed", "seed", RuleKind::weighted, {{"value", CountValue(7)}}, "s")),
            RuleStatus::disabled);
  EXPECT_EQ(registry.entries[0].parameters.at("value"), CountValue(7));
  EXPECT_EQ(registry.FindActive("policy.seed"), nullptr);
  EXPECT_NE(registry.Find("policy.seed"), nullptr);
}

TEST(RuleRegistryTest, NoteAndMarkOfUnknownIdsChangeNothing) {
  Registry registry;
  registry.Add(Clearance(100));
  registry.Note("nothing", "n");
  registry.Mark("nothing", RuleStatus::violated, "r");
  EXPECT_TRUE(registry.entries[0].notes.empty());
  EXPECT_EQ(registry.entries[0].status, RuleStatus::applied);
  EXPECT_EQ(registry.Find("Geometry.clearance"), nullptr);
}

TEST(RuleRegistryTest, ManyIdsAreFoundAndMergedWhereverTheyStand) {
  Registry registry;
  for (int i = 0; i < 3000; ++i) registry.Add(Clearance(1000 + i, RuleKind::hard, "net" + std::to_string(i)));
  ASSERT_EQ(registry.entries.size(), 1u);  // one id: every record merged into the first entry
  for (int i = 0; i < 3000; ++i) {
    RuleRecord record = Clearance(500000);
    record.id = "geometry.net." + std::to_string(i);
    registry.Add(record);
  }
  ASSERT_EQ(registry.entries.size(), 3001u);
  for (int i : {0, 1, 1499, 2999}) {
    const std::string id = "geometry.net." + std::to_string(i);
    ASSERT_NE(registry.Find(id), nullptr) << id;
    EXPECT_EQ(registry.Find(id), &registry.entries[static_cast<size_t>(i) + 1]) << id;
  }
  EXPECT_EQ(registry.Find("geometry.net.3000"), nullptr);
  // A copy finds its own entries, not the original's.
  const Registry copy = registry;
  EXPECT_EQ(copy.Find("geometry.net.7"), &copy.entries[8]);
}

TEST(RuleRegistryTest, EntriesChangedFromOutsideAreStillFoundAndMerged) {
  Registry registry;
  registry.Add(Clearance(100));
  RuleEntry outside;
  static_cast<RuleRecord&>(outside) = Clearance(300000);
  outside.id = "geometry.outside";
  registry.entries.push_back(outside);
  ASSERT_NE(registry.Find("geometry.outside"), nullptr);
  EXPECT_EQ(registry.Find("geometry.outside"), &registry.entries[1]);
  // A record of that id merges into the entry instead of adding a second.
  RuleRecord tighter = Clearance(400000);
  tighter.id = "geometry.outside";
  registry.Add(tighter);
  EXPECT_EQ(registry.entries.size(), 2u);
  registry.Add(Record("geometry.later", "clearance", RuleKind::hard, {{"clearance", LengthValue(1)}}));
  EXPECT_EQ(registry.Find("geometry.later"), &registry.entries[2]);
  EXPECT_EQ(registry.Find("geometry.clearance"), &registry.entries[0]);
}

TEST(RuleRegistryTest, CountsUnsupportedHardRules) {
  Registry registry;
  registry.Add(Record("a", "nothing", RuleKind::hard, {}));
  registry.Add(Record("b", "nothing", RuleKind::weighted, {}));
  registry.Add(Clearance(1));
  EXPECT_EQ(CountUnsupportedHard(registry), 1u);
}

TEST(RuleRegistryTest, NamesItsEnumerations) {
  EXPECT_EQ(RuleZoneName(RuleZone::placement), "placement");
  EXPECT_EQ(RuleZoneName(static_cast<RuleZone>(8)), "unknown");
  EXPECT_EQ(RuleStatusName(RuleStatus::disabled), "disabled");
  EXPECT_EQ(RuleStatusName(static_cast<RuleStatus>(7)), "unknown");
  EXPECT_EQ(RuleKindName(RuleKind::hard), "hard");
  EXPECT_EQ(RuleKindName(static_cast<RuleKind>(2)), "weighted");
}

}  // namespace
}  // namespace router::rules
