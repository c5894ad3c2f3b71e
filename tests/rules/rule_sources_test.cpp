// The flags that set each rule, and the sources of a run's registry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_sources.h"

namespace router::app {
namespace {

TEST(RuleFlagsTest, FlagSources) {
  struct Case {
    std::string id;
    std::vector<std::string> words;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"policy.search_grid", {"--no-diagonal-search", "--grid-step"}, "flag:--grid-step,--no-diagonal-search"},
      {"policy.search_grid", {"--grid-step", "--no-diagonal-search", "--grid-step"},
       "flag:--grid-step,--no-diagonal-search"},
      {"geometry.via", {"--via-drill", "--via-diameter"}, "flag:--via-diameter,--via-drill"},
      {"policy.grid_stage", {"--minimize-vias", "--minimise-vias"}, "flag:--minimise-vias,--minimize-vias"},
      {"geometry.via_on_pad", {"--via-diameter"}, ""},
      {"policy.seed", {"--seed=4", "--seeds"}, ""},
      {"report.heat", {"--seed"}, ""},
      {"", {"--seed"}, ""},
      {"Policy.seed", {"--seed"}, ""},
      {"policy.seed", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FlagSource(c.id, c.words), c.source) << c.id;
  EXPECT_TRUE(FlagsSetting("report.heat").empty());
  EXPECT_EQ(FlagsSetting("policy.rip_up_search").size(), 16u);
}

const rules::RuleEntry& Entry(const rules::Registry& registry, const std::string& id) {
  const rules::RuleEntry* entry = registry.Find(id);
  EXPECT_NE(entry, nullptr) << id;
  static const rules::RuleEntry none;
  return entry == nullptr ? none : *entry;
}

routing::RoutingConfig ConfigWithRules() {
  routing::RoutingConfig config;
  config.net_rules = {{}, {300000, 0, 0, 0, 0}, {400000, 0, 0, 0, 0}};
  config.area_rules.push_back(routing::AreaRule{"A1", {{0, 0}, {10, 0}, {10, 10}}, 100000});
  config.keepouts.push_back(Keepout{{"F.Cu"}, {{0, 0}, {10, 0}, {10, 10}}, "rule K1", "K1", true, true});
  return config;
}

TEST(RuleRegistryForTest, DefaultAttribution) {
  const rules::Registry registry = RuleRegistryFor(ConfigWithRules(), RuleAttribution{}, {});
  for (const rules::RuleEntry& entry : registry.entries) {
    if (entry.id.rfind("geometry.area.", 0) == 0) {
      EXPECT_EQ(entry.source, "kicad_dru:A1");
    } else if (entry.id.rfind("geometry.keepout.", 0) == 0) {
      EXPECT_EQ(entry.source, "board:K1");
    } else {
      EXPECT_EQ(entry.source, "default") << entry.id;
    }
    EXPECT_NE(entry.id.rfind("kicad_dru.", 0), 0u);
    EXPECT_NE(entry.id.rfind("project.", 0), 0u);
  }
  EXPECT_NE(registry.Find("policy.move_order"), nullptr);
}

TEST(RuleRegistryForTest, SourcesFromFlagsProjectAndClasses) {
  RuleAttribution attribution;
  attribution.project_file = "amp.kicad_pro";
  attribution.use_board_rules = false;
  attribution.project_hole_clearance = true;
  attribution.project_track_width = true;
  attribution.via_drill_flag = true;
  attribution.flags = {"--grid-step", "--clearance"};
  attribution.net_classes = {"", "Power"};
  const rules::Registry registry = RuleRegistryFor(ConfigWithRules(), attribution, {});
  EXPECT_EQ(Entry(registry, "geometry.trace_width").source, "default");
  EXPECT_EQ(Entry(registry, "geometry.clearance").source, "default");  // the flag field, not the words, decides
  EXPECT_EQ(Entry(registry, "geometry.via").source, "flag:--via");
  EXPECT_EQ(Entry(registry, "geometry.hole_clearance").source, "project:amp.kicad_pro");
  EXPECT_EQ(Entry(registry, "geometry.neck_down").source, "project:amp.kicad_pro");
  EXPECT_EQ(Entry(registry, "geometry.edge_clearance").source, "default");
  EXPECT_EQ(Entry(registry, "policy.search_grid").source, "flag:--grid-step");
  int classes = 0;
  for (const rules::RuleEntry& entry : registry.entries) {
    if (entry.id.rfind("geometry.net.", 0) != 0) continue;
    // Net 1 is in class Power; net 2 lies past the class list.
    const bool power = !entry.scope.net_codes.empty() && entry.scope.net_codes[0] == 1;
    EXPECT_EQ(entry.source, power ? "netclass:Power" : "project:amp.kicad_pro");
    classes += power;
  }
  EXPECT_EQ(classes, 1);
}

TEST(RuleRegistryForTest, UnhonouredDeclarationsCustomRulesAndHoleSpacing) {
  RuleAttribution attribution;
  attribution.project_file = "amp.kicad_pro";
  attribution.custom_rules_file = "amp.kicad_dru";
  attribution.issues = {{"PROJECT_CUSTOM_RULE_UNSUPPORTED", "a"},
                        {"PROJECT_CUSTOM_RULE_UNSUPPORTED", "b"},
                        {"PROJECT_CUSTOM_RULE_UNSUPPORTED", "c"},
                        {"PROJECT_NET_CLASSES_UNSUPPORTED", "d"},
                        {"OTHER_THING", "e"},
                        {"PROJECT_", "f"}};
  attribution.custom_rule_outcomes = {{"tight", CustomRuleOutcome::Status::inert, "class X matches no net"}};
  attribution.hole_to_hole = 250000;
  const rules::Registry registry = RuleRegistryFor(routing::RoutingConfig{}, attribution, {});
  for (const char* id : {"project.custom_rule", "project.custom_rule.2", "project.custom_rule.3"}) {
    EXPECT_EQ(Entry(registry, id).source, "kicad_dru:amp.kicad_dru");
    EXPECT_EQ(Entry(registry, id).status, rules::RuleStatus::unsupported);
  }
  EXPECT_EQ(Entry(registry, "project.custom_rule.3").reason, "PROJECT_CUSTOM_RULE_UNSUPPORTED: c");
  EXPECT_EQ(Entry(registry, "project.net_classes").kernel, "net_class");
  EXPECT_EQ(Entry(registry, "project.net_classes").source, "project:amp.kicad_pro");
  EXPECT_EQ(Entry(registry, "project.other_thing").kernel, "kicad_custom_rule");
  EXPECT_NE(registry.Find("project."), nullptr);
  EXPECT_EQ(Entry(registry, "kicad_dru.tight").status, rules::RuleStatus::inert);
  EXPECT_EQ(Entry(registry, "kicad_dru.tight").reason, "class X matches no net");
  const rules::RuleEntry& hole = Entry(registry, "project.hole_to_hole");
  EXPECT_EQ(hole.zone, rules::RuleZone::fabrication);
  EXPECT_EQ(hole.parameters.at("minimum"), rules::LengthValue(250000));
  EXPECT_EQ(hole.status, rules::RuleStatus::applied);
}

TEST(RuleRegistryForTest, AttributeProjectFiltersReaderIssues) {
  Board board;
  board.nets = {{0, ""}, {3, "VCC"}};
  kicad::ProjectRules rules;
  rules.assignments = {{"VCC", "Power"}};
  rules.min_hole_clearance = 1;
  const std::vector<routing::RoutingIssue> findings = {{"PROJECT_NET_CLASSES_UNSUPPORTED", "x"},
                                                       {"PROJECT_CUSTOM_RULES_UNSUPPORTED", "y"},
                                                       {"PROJECT_OTHER", "z"}};
  RuleAttribution attribution;
  AttributeProject(attribution, board, "/boards/amp.kicad_pro", rules, findings, {}, false, false);
  EXPECT_EQ(attribution.project_file, "amp.kicad_pro");
  EXPECT_EQ(attribution.net_classes, (std::vector<std::string>{"", "", "", "Power"}));
  ASSERT_EQ(attribution.issues.size(), 1u);
  EXPECT_EQ(attribution.issues[0].code, "PROJECT_OTHER");
  EXPECT_TRUE(attribution.project_hole_clearance);
  EXPECT_FALSE(attribution.project_edge_clearance);

  RuleAttribution ignoring;
  AttributeProject(ignoring, board, "/boards/", rules, findings, {}, true, true);
  EXPECT_EQ(ignoring.project_file, "");
  EXPECT_TRUE(ignoring.net_classes.empty());
  EXPECT_EQ(ignoring.issues.size(), 3u);
}

}  // namespace
}  // namespace router::app
