// Board rules, the native routing configuration and the run's rule registry
// on the real boards that have a project file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "rules/board_routing.h"
#include "rules/board_rules.h"
#include "rules/config_records.h"
#include "rules/rule_sources.h"
#include "rules/rule_texts.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> BoardsWithProjects() {
  std::vector<fs::path> boards;
  for (const fs::path& dir : {testing::BoardsDir(), testing::BoardsDir() / "modern"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const fs::path path = entry.path();
      if (path.extension() != ".kicad_pcb" || path.stem().extension() == ".routed") continue;
      if (fs::exists(fs::path(path).replace_extension(".kicad_pro"))) boards.push_back(path);
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

// The options a loaded board routes with: its default class's sizes and the
// rules its project resolves to.
BoardRoutingOptions OptionsFor(const BoardRuleSet& set, const kicad::ProjectRules& rules) {
  BoardRoutingOptions options;
  options.trace_width = rules.track_width.value_or(options.trace_width);
  options.clearance = rules.clearance.value_or(options.clearance);
  options.via_diameter = rules.via_diameter.value_or(options.via_diameter);
  options.via_drill = rules.via_drill.value_or(options.via_drill);
  options.net_rules = set.net_rules;
  options.pair_clearances = set.pair_clearances;
  options.hole_spacings = set.hole_spacings;
  options.area_rules = set.area_rules;
  options.keepouts = set.keepouts;
  return options;
}

using Expected = std::map<int32_t, routing::NetRule>;

TEST(BoardRulesBoardsTest, EveryProjectResolvesAsItsClassesSay) {
  ROUTER_REQUIRE_BOARDS();
  const routing::NetRule pic{800000, 280000, 1600000, 600000, 0};
  const routing::NetRule carte{800000, 250000, 1200000, 600000, 0};
  const routing::NetRule hierarchy{600000, 300000, 1651000, 600000, 0};
  const std::map<std::string, std::pair<size_t, Expected>> own = {
      {"pic_programmer", {18, {{2, pic}, {17, pic}}}},
      {"carte_test", {0, {{1, carte}, {2, carte}, {66, carte}, {79, carte}, {80, carte}, {81, carte}}}},
      {"complex_hierarchy", {0, {{1, hierarchy}, {2, hierarchy}, {11, hierarchy}, {12, hierarchy}, {33, hierarchy}}}},
  };
  const std::vector<fs::path> boards = BoardsWithProjects();
  ASSERT_GE(boards.size(), 10u);
  for (const fs::path& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
    ASSERT_TRUE(project.Found());
    const BoardRuleSet set = ResolveBoardRules(board, *project.rules, RuleDefaults{}, false, false);
    EXPECT_TRUE(set.outcomes.empty());
    ASSERT_EQ(set.hole_spacings.size(), 1u);
    EXPECT_EQ(set.hole_spacings[0], (routing::HoleSpacing{false, false, 250000}));

    const auto expected = own.find(path.stem().string());
    if (expected == own.end()) {
      EXPECT_EQ(NetsWithOwnRules(set.net_rules), 0u);
    } else {
      if (expected->second.first > 0) {
        EXPECT_EQ(set.net_rules.size(), expected->second.first);
      }
      EXPECT_EQ(NetsWithOwnRules(set.net_rules), expected->second.second.size());
      for (const auto& [code, rule] : expected->second.second) {
        ASSERT_LT(static_cast<size_t>(code), set.net_rules.size());
        EXPECT_EQ(set.net_rules[static_cast<size_t>(code)], rule) << "net " << code;
      }
    }

    const routing::RoutingConfig config = BuildNativeRoutingConfig(board, OptionsFor(set, *project.rules));
    EXPECT_EQ(rules::ThroughRegistry(config).net_rules, config.net_rules);
    EXPECT_EQ(rules::RecordsFromConfig(rules::ThroughRegistry(config), "x").size(),
              rules::RecordsFromConfig(config, "x").size());

    RuleAttribution attribution;
    AttributeProject(attribution, board, project.project_path, *project.rules, project.issues, set.outcomes, false,
                     false);
    const rules::Registry registry = RuleRegistryFor(config, attribution, {});
    EXPECT_EQ(rules::CountUnsupportedHard(registry), 0u);
    const rules::RuleEntry* hole = registry.Find("project.hole_to_hole");
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->status, rules::RuleStatus::applied);
    EXPECT_EQ(hole->reason, "held while routing as a hole spacing (geometry.holes)");
  }
}

TEST(BoardRulesBoardsTest, ThroughRegistryLeavesTheConfigurationUnchanged) {
  ROUTER_REQUIRE_BOARDS();
  for (const fs::path& path : BoardsWithProjects()) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
    const BoardRuleSet set = ResolveBoardRules(board, *project.rules, RuleDefaults{}, false, false);
    const routing::RoutingConfig config = BuildNativeRoutingConfig(board, OptionsFor(set, *project.rules));
    const routing::RoutingConfig again = rules::ThroughRegistry(config);
    // Every rule value survives a second pass: the records of both agree.
    const std::vector<rules::RuleRecord> first = rules::RecordsFromConfig(config, "x");
    const std::vector<rules::RuleRecord> second = rules::RecordsFromConfig(again, "x");
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(first[i].id, second[i].id);
      EXPECT_EQ(first[i].parameters, second[i].parameters) << first[i].id;
      EXPECT_EQ(first[i].scope, second[i].scope) << first[i].id;
    }
  }
}

TEST(BoardRulesBoardsTest, PicProgrammerListsItsPowerClassAndHoleSpacing) {
  ROUTER_REQUIRE_BOARDS();
  const fs::path path = testing::BoardsDir() / "pic_programmer.kicad_pcb";
  const Board board = kicad::KicadReader().Read(path);
  const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
  const BoardRuleSet set = ResolveBoardRules(board, *project.rules, RuleDefaults{}, false, false);
  const routing::RoutingConfig config = BuildNativeRoutingConfig(board, OptionsFor(set, *project.rules));
  RuleAttribution attribution;
  AttributeProject(attribution, board, project.project_path, *project.rules, project.issues, set.outcomes, false,
                   false);
  const rules::Registry registry = RuleRegistryFor(config, attribution, {});
  const std::vector<std::string> lines = rules::ListRules(registry);
  const std::string power =
      "rule: geometry.net.2 zone=geometry kind=hard source=netclass:POWER status=applied clearance=280000 "
      "minimum_width=0 via_diameter=1600000 via_drill=600000 width=800000";
  EXPECT_NE(std::find(lines.begin(), lines.end(), power), lines.end());
  const rules::RuleEntry* hole = registry.Find("project.hole_to_hole");
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->source, "project:pic_programmer.kicad_pro");
}

}  // namespace
}  // namespace router::app
