#include "rules/placement_records.h"

#include <gtest/gtest.h>

#include "kicad/kicad_reader.h"
#include "rules/rule_texts.h"
#include "rules/rules_support.h"
#include "support/test_paths.h"

namespace router::rules {
namespace {

using routing::PlacementRules;
using routing::RotationStep;
using testing::ParameterOf;

// Footprints by reference, each with pads numbered 1 to `pads`.
Board BoardWith(std::vector<std::pair<std::string, int>> parts) {
  Board board;
  for (const auto& [reference, pads] : parts) {
    Footprint footprint;
    footprint.reference = reference;
    for (int i = 1; i <= pads; ++i) {
      Pad pad;
      pad.number = std::to_string(i);
      footprint.pads.push_back(pad);
    }
    board.footprints.push_back(footprint);
  }
  return board;
}

Registry RegistryOf(const PlacementRules& rules) {
  Registry registry;
  for (RuleRecord& record : PlacementRecords(rules, "default")) registry.Add(std::move(record));
  return registry;
}

void Set(Registry& registry, const std::string& id, const std::string& name, ParameterValue value) {
  for (RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters[name] = std::move(value);
  }
}

TEST(PlacementRecordsTest, DefaultRulesGiveNineRecords) {
  const std::vector<RuleRecord> records = PlacementRecords(PlacementRules{}, "default");
  ASSERT_EQ(records.size(), 9u);
  const char* ids[] = {"placement.nudge",        "placement.rotate",     "placement.flip",
                       "placement.swap",         "placement.reassign",   "placement.lock",
                       "placement.equivalent",   "placement.swappable_pins", "placement.dead_end"};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(records[i].id, ids[i]);
    EXPECT_EQ(records[i].zone, RuleZone::placement);
    EXPECT_EQ(records[i].kind, RuleKind::weighted);
    EXPECT_EQ(records[i].weight, 1.0);
    EXPECT_EQ(records[i].scope, RuleScope{});
    EXPECT_EQ(records[i].source, "default");
    EXPECT_EQ(records[i].ref, "Feature 027, F27-FR-010 to F27-FR-014");
  }
  EXPECT_EQ(records[0].parameters,
            (ParameterMap{{"enabled", FlagValue(false)}, {"cap", LengthValue(0)}, {"part_caps", NamesValue({})}}));
  EXPECT_EQ(ParameterOf(records[1], "step"), NameValue("90"));
  EXPECT_EQ(records[8].parameters, (ParameterMap{{"near", LengthValue(2000000)},
                                                 {"corridor", LengthValue(1000000)},
                                                 {"budget", CountValue(200)}}));
  EXPECT_EQ(records[0].doc,
            "The router may move an unlocked part within the cap; a cap of 0 is one body length (the longer side of "
            "its courtyard, or of its pads without one). part_caps gives single parts their own, in millimetres: "
            "\"U4=0.3\".");
}

TEST(PlacementRecordsTest, WritesCapsGroupsAndSteps) {
  struct Cap {
    int64_t nm;
    const char* text;
  };
  for (const Cap& c : {Cap{0, "U4=0"}, Cap{1000000, "U4=1"}, Cap{100, "U4=0.0001"}, Cap{1, "U4=0.000001"},
                       Cap{1234567, "U4=1.234567"}, Cap{1500000, "U4=1.5"}}) {
    PlacementRules rules;
    rules.part_caps["U4"] = c.nm;
    EXPECT_EQ(ParameterOf(PlacementRecords(rules, "s")[0], "part_caps"), NamesValue({c.text}));
  }
  PlacementRules rules;
  rules.part_caps = {{"U4", 300000}, {"U10", 500000}};
  rules.equivalent_groups = {{"R3", "R7"}, {"R1"}, {}, {"", "B"}, {"A", "", "B"}};
  rules.swappable_pins = {{"J1", {"2", "3"}}, {"J2", {}}};
  rules.rotation_step = RotationStep::Deg45;
  const auto records = PlacementRecords(rules, "s");
  EXPECT_EQ(ParameterOf(records[0], "part_caps"), NamesValue({"U10=0.5", "U4=0.3"}));
  EXPECT_EQ(ParameterOf(records[6], "groups"), NamesValue({"R3,R7", "R1", "", "B", "A,,B"}));
  EXPECT_EQ(ParameterOf(records[7], "groups"), NamesValue({"J1:2,3", "J2:"}));
  EXPECT_EQ(ParameterOf(records[1], "step"), NameValue("45"));
  rules.rotation_step = static_cast<RotationStep>(2);
  EXPECT_EQ(ParameterOf(PlacementRecords(rules, "s")[1], "step"), NameValue("any"));
}

TEST(DerivePlacementRulesTest, EmptyRegistryGivesDefaults) {
  const PlacementRules rules = DerivePlacementRules(Registry{}, nullptr);
  EXPECT_FALSE(rules.nudge || rules.rotate || rules.flip || rules.swap || rules.reassign);
  EXPECT_TRUE(rules.apply_cap);
  EXPECT_EQ(rules.rotation_step, RotationStep::Deg90);
  EXPECT_EQ(rules.dead_end_near, 2000000);
  EXPECT_EQ(rules.dead_end_corridor, 1000000);
  EXPECT_EQ(rules.dead_end_budget, 200);
}

TEST(DerivePlacementRulesTest, RoundTripsWrittenRules) {
  PlacementRules rules;
  rules.nudge = true;
  rules.flip = true;
  rules.cap = 700000;
  rules.swap_capped = true;
  rules.part_caps = {{"U1", 1}, {"U2", 999999999999}};
  rules.rotation_step = RotationStep::Any;
  rules.locked_parts = {"U1", "U2"};
  rules.equivalent_groups = {{"U1", "U2"}};
  rules.swappable_pins = {{"U1", {"1", "3"}}};
  rules.dead_end_budget = 1000000;
  const Board board = BoardWith({{"U1", 4}, {"U2", 2}});
  const PlacementRules back = DerivePlacementRules(RegistryOf(rules), &board);
  EXPECT_TRUE(back.nudge && back.flip && !back.rotate);
  EXPECT_EQ(back.cap, 700000);
  EXPECT_TRUE(back.swap_capped);
  EXPECT_EQ(back.part_caps, rules.part_caps);
  EXPECT_EQ(back.rotation_step, RotationStep::Any);
  EXPECT_EQ(back.locked_parts, rules.locked_parts);
  EXPECT_EQ(back.equivalent_groups, rules.equivalent_groups);
  ASSERT_EQ(back.swappable_pins.size(), 1u);
  EXPECT_EQ(back.swappable_pins[0].pins, rules.swappable_pins[0].pins);
  EXPECT_EQ(back.dead_end_budget, 1000000);
}

TEST(DerivePlacementRulesTest, BoundsAndAlternatives) {
  Registry registry = RegistryOf(PlacementRules{});
  Set(registry, "placement.dead_end", "near", LengthValue(-5));
  Set(registry, "placement.dead_end", "budget", CountValue(5000000));
  Set(registry, "placement.nudge", "cap", FlagValue(true));
  Set(registry, "placement.nudge", "enabled", CountValue(1));
  PlacementRules rules = DerivePlacementRules(registry, nullptr);
  EXPECT_EQ(rules.dead_end_near, 0);
  EXPECT_EQ(rules.dead_end_budget, 1000000);
  EXPECT_EQ(rules.cap, 0);
  EXPECT_FALSE(rules.nudge);
  Set(registry, "placement.dead_end", "budget", NameValue("5"));
  EXPECT_EQ(DerivePlacementRules(registry, nullptr).dead_end_budget, 0);
  registry.Mark("placement.dead_end", RuleStatus::disabled, "");
  rules = DerivePlacementRules(registry, nullptr);
  EXPECT_EQ(rules.dead_end_near, 2000000);
  EXPECT_EQ(rules.dead_end_budget, 200);
  for (auto [value, step] : {std::pair{NameValue("45"), RotationStep::Deg45}, {NameValue("any"), RotationStep::Any},
                             {NameValue("180"), RotationStep::Deg90}, {NameValue("ANY"), RotationStep::Deg90},
                             {NameValue(""), RotationStep::Deg90}, {CountValue(45), RotationStep::Deg90}}) {
    Set(registry, "placement.rotate", "step", value);
    EXPECT_EQ(DerivePlacementRules(registry, nullptr).rotation_step, step) << ParameterText(value);
  }
}

TEST(DerivePlacementRulesTest, ParsesAndResolvesListItems) {
  Registry registry = RegistryOf(PlacementRules{});
  Set(registry, "placement.nudge", "part_caps",
      NamesValue({"U4=0.3", "U4=0.5", "U9=1", "nothing", "U4=0", "U5 = 2", "U6=.000001", "U7=1e3", "U8=1234567",
                  "U8=0.1234567", "U4,U5=0.3", "U6,=3.", ".", "U6=-1"}));
  Set(registry, "placement.lock", "parts", NamesValue({"U1", "U1", "X9", " U1"}));
  Set(registry, "placement.equivalent", "groups", NamesValue({"R3,R7,R99", "R3,R99", "R3", "R3, R7"}));
  Set(registry, "placement.swappable_pins", "groups",
      NamesValue({"J1:2,3,99", "J1:2,99", "J1:2", ":2,3", "J1 2 3", "K5:1,2", "J1,J2 : 4 , 5"}));

  const PlacementRules loose = DerivePlacementRules(registry, nullptr);
  EXPECT_EQ(loose.part_caps, (std::map<std::string, int64_t>{{"U4", 500000}, {"U5", 2000000}, {"U6", 3000000},
                                                              {"U9", 1000000}}));
  EXPECT_EQ(loose.locked_parts, (std::vector<std::string>{"U1", "U1", "X9", " U1"}));
  EXPECT_EQ(loose.equivalent_groups.size(), 3u);
  ASSERT_EQ(loose.swappable_pins.size(), 4u);
  EXPECT_EQ(loose.swappable_pins[1].pins, (std::vector<std::string>{"2", "99"}));
  EXPECT_EQ(loose.swappable_pins[3].part, "J1");

  const Board board = BoardWith({{"U1", 1}, {"U4", 1}, {"U5", 1}, {"R3", 2}, {"R7", 2}, {"J1", 10}});
  const PlacementRules resolved = DerivePlacementRules(registry, &board);
  EXPECT_EQ(resolved.part_caps, (std::map<std::string, int64_t>{{"U4", 500000}, {"U5", 2000000}}));
  EXPECT_EQ(resolved.locked_parts, (std::vector<std::string>{"U1", "U1"}));
  EXPECT_EQ(resolved.equivalent_groups,
            (std::vector<std::vector<std::string>>{{"R3", "R7"}, {"R3", "R7"}}));
  ASSERT_EQ(resolved.swappable_pins.size(), 2u);
  EXPECT_EQ(resolved.swappable_pins[0].pins, (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(resolved.swappable_pins[1].pins, (std::vector<std::string>{"4", "5"}));
}

TEST(CheckPlacementRecordsTest, CleanRecordsGetNoNotes) {
  Registry registry = RegistryOf(PlacementRules{});
  EXPECT_EQ(CheckPlacementRecords(registry, BoardWith({})), 0u);
}

TEST(CheckPlacementRecordsTest, NotesEveryUnusableItem) {
  Registry registry = RegistryOf(PlacementRules{});
  Set(registry, "placement.lock", "parts", NamesValue({"U1", "X9"}));
  Set(registry, "placement.nudge", "part_caps", NamesValue({"U4=0.3", "U4=abc", "U9=1", "U4=0"}));
  Set(registry, "placement.equivalent", "groups", NamesValue({"R3,R99", "R3", "R99", "R3, R7"}));
  Set(registry, "placement.swappable_pins", "groups", NamesValue({"J1:2,3,99", "J1:2", "K5:1,2"}));
  Set(registry, "placement.rotate", "step", CountValue(90));
  const Board board = BoardWith({{"U1", 1}, {"U4", 1}, {"R3", 2}, {"J1", 10}});
  const uint64_t notes = CheckPlacementRecords(registry, board);
  auto notes_of = [&](const char* id) { return registry.Find(id)->notes; };
  EXPECT_EQ(notes_of("placement.lock"), std::vector<std::string>{"refused: no part X9 on this board"});
  EXPECT_EQ(notes_of("placement.nudge"),
            (std::vector<std::string>{"refused: not a part and a cap in millimetres: \"U4=abc\"",
                                      "refused: no part U9 on this board",
                                      "refused: not a part and a cap in millimetres: \"U4=0\""}));
  EXPECT_EQ(notes_of("placement.equivalent"),
            (std::vector<std::string>{"refused: no part R99 on this board (group R3,R99)",
                                      "refused: a group of fewer than two parts: \"R3\"",
                                      "refused: no part R99 on this board (group R99)",
                                      "refused: a group of fewer than two parts: \"R99\"",
                                      "refused: no part R7 on this board (group R3, R7)"}));
  EXPECT_EQ(notes_of("placement.swappable_pins"),
            (std::vector<std::string>{"refused: no pin J1:99 on this board",
                                      "refused: not a part and two pins or more: \"J1:2\"",
                                      "refused: no part K5 on this board"}));
  EXPECT_EQ(notes_of("placement.rotate"), std::vector<std::string>{"refused: step  is none of 45, 90, any; 90 applies"});
  EXPECT_EQ(notes, 13u);
  EXPECT_EQ(registry.Find("placement.lock")->status, RuleStatus::applied);

  registry.Mark("placement.lock", RuleStatus::disabled, "");
  Registry again = RegistryOf(PlacementRules{});
  Set(again, "placement.lock", "parts", NamesValue({"X9"}));
  again.Mark("placement.lock", RuleStatus::disabled, "");
  Set(again, "placement.rotate", "step", NameValue("180"));
  EXPECT_EQ(CheckPlacementRecords(again, board), 1u);
  EXPECT_EQ(again.Find("placement.rotate")->notes.back(), "refused: step 180 is none of 45, 90, any; 90 applies");
}

TEST(PlacementRecordsBoardTest, ChecksAndDerivesOnARealBoard) {
  ROUTER_REQUIRE_BOARDS();
  const Board board = kicad::KicadReader().Read(router::testing::BoardsDir() / "pic_programmer.kicad_pcb");
  Registry registry = RegistryOf(PlacementRules{});
  Set(registry, "placement.lock", "parts", NamesValue({"U1", "X9"}));
  Set(registry, "placement.nudge", "part_caps", NamesValue({"U1=0.3", "U4=abc", "U9=1"}));
  Set(registry, "placement.swappable_pins", "groups", NamesValue({"U2:1,2,99"}));
  EXPECT_EQ(CheckPlacementRecords(registry, board), 4u);
  std::vector<std::string> notes;
  for (const RuleEntry& entry : registry.entries) {
    for (const std::string& note : entry.notes) notes.push_back(entry.id + " " + note);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "placement.nudge refused: not a part and a cap in millimetres: \"U4=abc\"",
                       "placement.nudge refused: no part U9 on this board",
                       "placement.lock refused: no part X9 on this board",
                       "placement.swappable_pins refused: no pin U2:99 on this board",
                   }));
  const PlacementRules rules = DerivePlacementRules(registry, &board);
  EXPECT_EQ(rules.locked_parts, std::vector<std::string>{"U1"});
  EXPECT_EQ(rules.part_caps, (std::map<std::string, int64_t>{{"U1", 300000}}));
  ASSERT_EQ(rules.swappable_pins.size(), 1u);
  EXPECT_EQ(rules.swappable_pins[0].part, "U2");
  EXPECT_EQ(rules.swappable_pins[0].pins, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace router::rules
