// Custom rules on fixture boards: conditions classified, split and written
// into net, pair, hole, area and keepout rules, each with its outcome.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kicad/kicad_project.h"
#include "rules/board_routing.h"
#include "rules/board_rules.h"
#include "rules/board_rules_internal.h"
#include "rules/rule_sources.h"

namespace router::app {
namespace {

using Status = CustomRuleOutcome::Status;
using board_rules_internal::SelectionKind;

std::vector<Point> Square(int64_t x, int64_t y, int64_t side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// A board with `hv` nets of class HV and `lv` of class LV (codes from 1, HV
// first), footprint U1 at (10 mm, 10 mm) with a square front courtyard, and a
// rule area Zone1 on every layer.
struct Fixture {
  Board board;
  kicad::ProjectRules project;

  Fixture(int hv = 2, int lv = 3) {
    board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {40, "F.CrtYd", false}};
    int32_t code = 1;
    for (int i = 0; i < hv + lv; ++i, ++code) {
      const std::string name = (i < hv ? "HV" : "LV") + std::to_string(code);
      board.nets.push_back({code, name});
      project.assignments.emplace_back(name, i < hv ? "HV" : "LV");
    }
    project.net_classes = {{"Default"}, {"HV", 400000, 300000}, {"LV"}};
    Footprint u1;
    u1.reference = "U1";
    u1.layer = "F.Cu";
    u1.position = {10000000, 10000000};
    u1.has_courtyard = true;
    u1.courtyard_points = Square(-1000000, -1000000, 2000000);
    u1.courtyard_polygons = {Square(-1000000, -1000000, 2000000)};
    u1.courtyard_polygon_layers = {"F.CrtYd"};
    board.footprints.push_back(u1);
    Keepout zone;
    zone.name = "Zone1";
    zone.polygon = Square(0, 0, 5000000);
    board.keepouts.push_back(zone);
  }

  BoardRuleSet Resolve(const std::string& rules, bool ignore_classes = false) {
    project.custom_rules = kicad::ParseCustomRules("(version 1)\n" + rules, "board.kicad_dru").rules;
    return ResolveBoardRules(board, project, RuleDefaults{250000, 250000, 800000, 400000}, ignore_classes, false);
  }
};

std::string Rule(const std::string& condition, const std::string& constraints, const std::string& name = "r") {
  return "(rule \"" + name + "\" (condition \"" + condition + "\") " + constraints + ")\n";
}

std::string OrOf(int leaves) {
  std::string text;
  for (int i = 0; i < leaves; ++i) text += (i ? " || " : "") + std::string("A.NetClass == 'C") + std::to_string(i) + "'";
  return text;
}

TEST(BoardRulesTest, OutcomesOfSingleRules) {
  struct Case {
    int hv;
    std::string rule;
    Status status;
    std::string reason;
  };
  const std::string or65 = OrOf(65);
  const std::vector<Case> cases = {
      {2, Rule("A.Type == 'Pad'", "(constraint clearance (min 0.2mm))"), Status::unsupported,
       "condition not modelled (A.Type == 'Pad'): A.Type == 'Pad'"},
      {2, Rule(or65, "(constraint clearance (min 0.2mm))"), Status::unsupported, "condition not read: " + or65},
      {2, Rule("A.NetClass == 'HV' && B.NetClass == 'LV'", "(constraint clearance (min 0.2mm) (opt 0.3mm))"),
       Status::applied, "between class HV (2 net(s)) and class LV (3 net(s)): clearance 300000 nm"},
      {12, Rule("A.NetClass == 'HV'", "(constraint track_width (opt 0.3mm)) (constraint clearance (min 0.25mm))"),
       Status::applied, "12 net(s) in class HV: width 300000 nm clearance 250000 nm"},
      {2, Rule("A.insideArea('Zone1')", "(constraint disallow track via)"), Status::applied,
       "inside Zone1: no track,via inside"},
      {2, Rule("A.intersectsFrontCourtyard('U1') && A.Type == 'Track' && B.memberOfFootprint('U1')",
               "(constraint clearance (min 0.2mm))"),
       Status::applied, "track to pads of U1 when copper intersects its F.CrtYd: clearance 200000 nm"},
      {2, Rule("A.NetClass == 'X' && A.Type == 'Pad'", "(constraint clearance (min 0.2mm))"), Status::inert,
       "class X matches no net"},
      {2, Rule("A.Type == 'Via' && B.Type == 'Via'", "(constraint hole_to_hole (min 0.25mm))"), Status::applied,
       "via holes at least 250000 nm apart, drill to drill"},
      {2, Rule("A.Net != B.Net", "(constraint hole_to_hole (min 0.3mm))"), Status::applied,
       "holes of different nets at least 300000 nm apart, drill to drill"},
      {2, Rule("A.Type == 'Via'", "(constraint hole_to_hole (min 0.25mm))"), Status::unsupported,
       "hole spacing not modelled for: A.Type == 'Via'"},
      {2, Rule("", "(constraint hole_to_hole (max 0.25mm))"), Status::unsupported, "hole_to_hole without a minimum"},
      {2, "(rule r (layer F.Cu) (constraint clearance (min 0.2mm)))\n", Status::unsupported,
       "rule scoped to layer F.Cu is not modelled"},
      {2, "(rule r (layer F.Cu) (constraint hole_to_hole (min 0.2mm)))\n", Status::applied,
       "holes at least 200000 nm apart, drill to drill"},
      {2, Rule("A.memberOfFootprint('U1') && B.memberOfFootprint('U2')", "(constraint clearance (min 0.2mm))"),
       Status::inert, "between a footprint's own copper, none of which this router lays"},
      {2, Rule("A.Type == 'Via'", "(constraint track_width (min 0.2mm)) (constraint via_diameter (opt 0.9mm))"),
       Status::unsupported, "constraint(s) not modelled by net: track_width"},
      {2, Rule("A.insideArea('Zone1')", "(constraint track_width (min 0.2mm) (max 0.4mm))"), Status::unsupported,
       "constraint(s) not modelled by area: track_width"},
      {2, Rule("A.insideArea('Nowhere')", "(constraint clearance (min 0.2mm))"), Status::unsupported,
       "rule area Nowhere not found"},
      {2, Rule("A.insideCourtyard('U1') && !A.memberOfFootprint('U1')", "(constraint clearance (min 0.2mm))"),
       Status::applied,
       "inside the courtyard of U1: clearance 200000 nm; U1's own copper exempt, none of which this router lays"},
      {2, Rule("A.NetClass == 'HV' && A.insideArea('Zone1')", "(constraint clearance (opt 0.5mm))"), Status::applied,
       "class HV inside Zone1: clearance 500000 nm"},
      {2, Rule("A.insideArea('Zone1') && A.Layer == 'F.Cu'", "(constraint clearance (min 0.2mm))"),
       Status::unsupported, "condition not modelled (an area with a layer): A.insideArea('Zone1') && A.Layer == 'F.Cu'"},
      {2, Rule("A.NetClass == 'HV' && A.Layer == 'F.Cu'", "(constraint clearance (min 0.2mm))"), Status::unsupported,
       "per-layer numbers are not modelled (2 net(s) in class HV)"},
      {2, Rule("A.NetClass == 'HV' && B.NetClass == 'LV'", "(constraint track_width (min 0.2mm))"),
       Status::unsupported, "constraint(s) not modelled between two classes: track_width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Fixture fixture(c.hv);
    const BoardRuleSet set = fixture.Resolve(c.rule);
    ASSERT_EQ(set.outcomes.size(), 1u);
    EXPECT_EQ(set.outcomes[0].status, c.status);
    EXPECT_EQ(set.outcomes[0].reason, c.reason);
  }
}

TEST(BoardRulesTest, WritesWhatTheOutcomesSay) {
  Fixture fixture;
  BoardRuleSet set = fixture.Resolve(
      Rule("A.NetClass == 'HV' && B.NetClass == 'LV'", "(constraint clearance (min 0.2mm) (opt 0.3mm))", "pair") +
      Rule("A.insideArea('Zone1')", "(constraint disallow track via)", "keep") +
      Rule("A.Type == 'Via' && B.Type == 'Via'", "(constraint hole_to_hole (min 0.25mm))"));
  ASSERT_EQ(set.pair_clearances.size(), 1u);
  EXPECT_EQ(set.pair_clearances[0], (routing::NetPairClearance{"pair", {1, 2}, {3, 4, 5}, 300000}));
  ASSERT_EQ(set.keepouts.size(), 1u);
  EXPECT_EQ(set.keepouts[0].name, "keep");
  EXPECT_EQ(set.keepouts[0].label, "rule keep");
  EXPECT_EQ(set.keepouts[0].layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_TRUE(set.keepouts[0].no_tracks && set.keepouts[0].no_vias && !set.keepouts[0].no_footprints);
  ASSERT_EQ(set.hole_spacings.size(), 1u);
  EXPECT_EQ(set.hole_spacings[0], (routing::HoleSpacing{true, false, 250000}));
  // Net classes give HV nets their own width and clearance; LV states none,
  // so its nets hold zero entries.
  ASSERT_EQ(set.net_rules.size(), 6u);
  EXPECT_EQ(set.net_rules[1], (routing::NetRule{400000, 300000, 0, 0, 0}));
  EXPECT_EQ(set.net_rules[5], routing::NetRule{});
  EXPECT_EQ(NetsWithOwnRules(set.net_rules), 2u);

  routing::RoutingConfig config;
  config.net_rules.resize(9);
  set.ApplyTo(config);
  EXPECT_EQ(config.net_rules, set.net_rules);
  EXPECT_EQ(config.spacing_rules, set.hole_spacings);
  BoardRuleSet().ApplyTo(config);
  EXPECT_TRUE(config.net_rules.empty() && config.pair_clearances.empty() && config.spacing_rules.empty() &&
              config.area_rules.empty() && config.keepouts.empty());
}

TEST(BoardRulesTest, DisallowOnlyOfZonesAddsNoKeepout) {
  Fixture fixture;
  const BoardRuleSet set = fixture.Resolve(Rule("A.insideArea('Zone1')", "(constraint disallow zone)"));
  EXPECT_TRUE(set.keepouts.empty());
  EXPECT_EQ(set.outcomes.at(0).reason, "inside Zone1: no zone inside");
}

TEST(BoardRulesTest, EveryCourtyardOutlineGetsItsAreaRuleAndKeepout) {
  Fixture fixture;
  Footprint& u1 = fixture.board.footprints[0];
  u1.courtyard_polygons.push_back(Square(3000000, 0, 1000000));
  const BoardRuleSet set = fixture.Resolve(
      Rule("A.insideCourtyard('U1')", "(constraint clearance (min 0.2mm)) (constraint disallow via)"));
  ASSERT_EQ(set.area_rules.size(), 2u);
  // The further outline's rule comes first, then the area rule of the first.
  EXPECT_EQ(set.area_rules[0].polygon.front(), (Point{13000000, 10000000}));
  EXPECT_EQ(set.area_rules[1].polygon.front(), (Point{9000000, 9000000}));
  EXPECT_EQ(set.area_rules[1].layers, std::vector<std::string>{"F.Cu"});
  // A disallow keeps every outline clear, in outline order.
  ASSERT_EQ(set.keepouts.size(), 2u);
  EXPECT_EQ(set.keepouts[0].polygon.front(), (Point{9000000, 9000000}));
  EXPECT_EQ(set.keepouts[1].polygon.front(), (Point{13000000, 10000000}));
  EXPECT_FALSE(set.keepouts[0].no_tracks);
  EXPECT_TRUE(set.keepouts[0].no_vias);
}

TEST(BoardRulesTest, NetValuesReplaceRaiseAndGrow) {
  Fixture fixture;
  BoardRuleSet set = fixture.Resolve(
      Rule("A.NetClass == 'HV'", "(constraint track_width (min 0.2mm) (opt 0.3mm))") +
      Rule("A.NetClass == 'LV'", "(constraint track_width (min 0.3mm))") +
      Rule("A.NetClass == 'HV'", "(constraint clearance (min 0.1mm))"));
  EXPECT_EQ(set.net_rules[1], (routing::NetRule{300000, 100000, 0, 0, 200000}));
  // LV states no width: the default 250000 is raised to the minimum.
  EXPECT_EQ(set.net_rules[3], (routing::NetRule{300000, 0, 0, 0, 300000}));

  Fixture wide(2, 38);
  set = wide.Resolve(Rule("A.NetClass == 'LV'", "(constraint via_diameter (max 0.6mm))"));
  ASSERT_EQ(set.net_rules.size(), 41u);
  EXPECT_EQ(set.net_rules[40].via_diameter, 600000);
  EXPECT_EQ(set.outcomes[0].reason, "38 net(s) in class LV: via 600000 nm");
}

TEST(BoardRulesTest, SplitConditionsJoinTheirAlternatives) {
  Fixture fixture;
  BoardRuleSet set = fixture.Resolve(
      Rule("A.NetClass == 'HV' || A.NetClass == 'Q' || A.NetClass == 'LV'", "(constraint clearance (min 0.2mm))"));
  EXPECT_EQ(set.outcomes[0].status, Status::applied);
  EXPECT_EQ(set.outcomes[0].reason,
            "2 net(s) in class HV: clearance 200000 nm; 3 net(s) in class LV: clearance 200000 nm");
  set = fixture.Resolve(
      Rule("A.NetClass == 'P' || A.NetClass == 'Q' || A.NetClass == 'R'", "(constraint clearance (min 0.2mm))"));
  EXPECT_EQ(set.outcomes[0].status, Status::inert);
  EXPECT_EQ(set.outcomes[0].reason, "class P matches no net; class Q matches no net; class R matches no net");
}

TEST(BoardRulesTest, IgnoringNetClassesDropsClassRules) {
  Fixture fixture;
  const BoardRuleSet set = fixture.Resolve(
      Rule("A.NetClass == 'HV'", "(constraint track_width (min 0.2mm))") +
          Rule("A.NetClass == 'HV' && B.NetClass == 'LV'", "(constraint clearance (min 0.2mm))"),
      true);
  ASSERT_EQ(set.outcomes.size(), 2u);
  for (const CustomRuleOutcome& outcome : set.outcomes) {
    EXPECT_EQ(outcome.status, Status::unsupported);
    EXPECT_EQ(outcome.reason, "dropped with the net classes (--ignore-net-classes)");
  }
  EXPECT_TRUE(set.net_rules.empty());
  EXPECT_TRUE(set.pair_clearances.empty());
  EXPECT_EQ(set.UnsupportedCount(), 2);
}

TEST(BoardRulesTest, HoleSpacingOfTheProjectAndIgnoredCustomRules) {
  Fixture fixture;
  fixture.project.min_hole_to_hole = 200000;
  fixture.project.custom_rules =
      kicad::ParseCustomRules("(version 1)\n" + Rule("", "(constraint clearance (min 0.2mm))"), "b.kicad_dru").rules;
  const BoardRuleSet set = ResolveBoardRules(fixture.board, fixture.project, RuleDefaults{}, true, true);
  EXPECT_TRUE(set.outcomes.empty());
  EXPECT_TRUE(set.net_rules.empty());
  ASSERT_EQ(set.hole_spacings.size(), 1u);
  EXPECT_EQ(set.hole_spacings[0], (routing::HoleSpacing{false, false, 200000}));
  fixture.project.min_hole_to_hole = 0;
  EXPECT_TRUE(ResolveBoardRules(fixture.board, fixture.project, RuleDefaults{}, false, true).hole_spacings.empty());
}

TEST(BoardRulesTest, TrackPadCourtyardRules) {
  const std::string tpc = Rule("A.intersectsFrontCourtyard('U1') && A.Type == 'Track' && B.memberOfFootprint('U1')",
                               "(constraint clearance (min 0.2mm))");
  Fixture fixture;
  BoardRuleSet set = fixture.Resolve(tpc + Rule("A.NetClass == 'LV'", "(constraint clearance (min 0.3mm))"));
  EXPECT_EQ(set.outcomes[0].reason, "later clearance rule precedence is not modelled for this track/pad pair");
  EXPECT_TRUE(set.area_rules.empty());

  fixture.board.footprints[0].layer = "B.Cu";
  fixture.board.footprints[0].courtyard_polygon_layers = {"B.CrtYd"};
  set = fixture.Resolve(tpc);
  EXPECT_EQ(set.outcomes[0].reason, "track to pads of U1 when copper intersects its B.CrtYd: clearance 200000 nm");
  ASSERT_EQ(set.area_rules.size(), 1u);
  EXPECT_EQ(set.area_rules[0].pad_footprint, "U1");

  fixture.board.footprints[0].courtyard_polygon_layers = {"F.CrtYd"};
  set = fixture.Resolve(tpc);
  EXPECT_EQ(set.outcomes[0].status, Status::inert);
  EXPECT_EQ(set.outcomes[0].reason, "footprint has no front courtyard");
}

TEST(BoardRulesTest, TheSixtyFifthClassPairIsRefused) {
  Fixture fixture;
  std::string rules;
  for (int i = 0; i < 65; ++i) {
    rules += Rule("A.NetClass == 'HV' && B.NetClass == 'LV'", "(constraint clearance (min 0.2mm))");
  }
  const BoardRuleSet set = fixture.Resolve(rules);
  EXPECT_EQ(set.pair_clearances.size(), 64u);
  EXPECT_EQ(set.outcomes.back().reason, "more than 64 rules between classes are not modelled");
  EXPECT_EQ(StatusName(static_cast<Status>(7)), "unsupported");
  EXPECT_EQ(BoardRuleSet().UnsupportedCount(), 0);
}

TEST(BoardRulesTest, RepeatedRuleNamesKeepOneEntryEach) {
  Fixture fixture;
  const BoardRuleSet set = fixture.Resolve(
      "(rule (condition \"A.NetClass == 'HV'\") (constraint clearance (min 0.2mm)))\n"
      "(rule (condition \"A.Type == 'Pad'\") (constraint clearance (min 0.2mm)))\n");
  RuleAttribution attribution;
  attribution.custom_rule_outcomes = set.outcomes;
  const rules::Registry registry = RuleRegistryFor(routing::RoutingConfig{}, attribution, {});
  const rules::RuleEntry* first = registry.Find("kicad_dru.(unnamed)");
  const rules::RuleEntry* second = registry.Find("kicad_dru.(unnamed).2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->status, rules::RuleStatus::applied);
  EXPECT_EQ(second->status, rules::RuleStatus::unsupported);
  EXPECT_EQ(second->source, "kicad_dru:(unnamed)");
}

// ---- condition analysis ----

kicad::RuleCondition Leaf(const std::string& value) {
  kicad::RuleCondition leaf;
  leaf.kind = kicad::RuleCondition::Kind::NetClass;
  leaf.item = "A";
  leaf.value = value;
  return leaf;
}

// A left-nested chain, as the parser builds it.
kicad::RuleCondition Chain(kicad::RuleCondition::Kind kind, int leaves, const std::string& prefix) {
  kicad::RuleCondition tree = Leaf(prefix + "0");
  for (int i = 1; i < leaves; ++i) {
    kicad::RuleCondition parent;
    parent.kind = kind;
    parent.children = {tree, Leaf(prefix + std::to_string(i))};
    tree = parent;
  }
  return tree;
}

TEST(RuleConditionsTest, DisjunctsStopAtSixtyFour) {
  using Kind = kicad::RuleCondition::Kind;
  EXPECT_EQ(board_rules_internal::Disjuncts(Chain(Kind::Or, 64, "x"), 64).size(), 64u);
  EXPECT_TRUE(board_rules_internal::Disjuncts(Chain(Kind::Or, 65, "x"), 64).empty());
  kicad::RuleCondition product;
  product.kind = Kind::And;
  product.children = {Chain(Kind::Or, 8, "a"), Chain(Kind::Or, 9, "b")};
  EXPECT_TRUE(board_rules_internal::Disjuncts(product, 64).empty());
  product.children[1] = Chain(Kind::Or, 8, "b");
  const auto conjunctions = board_rules_internal::Disjuncts(product, 64);
  ASSERT_EQ(conjunctions.size(), 64u);
  EXPECT_EQ(conjunctions[9].children.at(0).value, "a1");
  EXPECT_EQ(conjunctions[9].children.at(1).value, "b1");
  kicad::RuleCondition negation;
  negation.kind = Kind::Not;
  negation.children = {Chain(Kind::Or, 2, "n")};
  EXPECT_TRUE(board_rules_internal::Disjuncts(negation, 64).empty());
}

TEST(RuleConditionsTest, ClassifyTable) {
  struct Case {
    std::string condition;
    SelectionKind kind;
  };
  const std::vector<Case> cases = {
      {"", SelectionKind::every_net},
      {"A.NetClass == 'HV'", SelectionKind::one_class},
      {"A.NetClass != 'HV'", SelectionKind::not_modelled},
      {"A.NetClass == 'X' && A.NetClass == 'Y'", SelectionKind::not_modelled},
      {"A.NetClass == 'X' && B.NetClass == 'Y'", SelectionKind::class_pair},
      {"A.NetClass == 'X' && B.NetClass == 'Y' && A.Type == 'Track'", SelectionKind::not_modelled},
      {"B.Type == 'Track'", SelectionKind::not_modelled},
      {"B.Layer == 'F.Cu'", SelectionKind::not_modelled},
      {"A.Type == 'Via' && B.Type == 'Via'", SelectionKind::every_net},
      {"A.Net == B.Net && A.NetClass == 'X'", SelectionKind::not_modelled},
      {"A.insideCourtyard('U1') && !A.memberOfFootprint('U1')", SelectionKind::in_area},
      {"A.intersectsFrontCourtyard('U1') && A.Type == 'Track' && B.memberOfFootprint('U1')",
       SelectionKind::track_pad_courtyard},
      {"A.intersectsFrontCourtyard('U1') && B.memberOfFootprint('U1')", SelectionKind::not_modelled},
      {"A.memberOfFootprint('U1') && B.memberOfFootprint('U2')", SelectionKind::footprint_pair},
      {"A.memberOfFootprint('U1')", SelectionKind::not_modelled},
      {"!(A.NetClass == 'X')", SelectionKind::not_modelled},
  };
  for (const Case& c : cases) {
    kicad::CustomRule rule;
    rule.condition_text = c.condition;
    rule.condition = kicad::ParseRuleCondition(c.condition);
    EXPECT_EQ(board_rules_internal::Classify(rule).kind, c.kind) << c.condition;
  }
  kicad::CustomRule front;
  front.condition_text = "A.intersectsFrontCourtyard('U1') && B.memberOfFootprint('U1')";
  front.condition = kicad::ParseRuleCondition(front.condition_text);
  EXPECT_EQ(board_rules_internal::Classify(front).reason,
            "front courtyard condition not modelled for this object pair");
}

}  // namespace
}  // namespace router::app
