// The native configuration and the run's rule registry built on one real
// board from sixteen threads at once: the one-time tables are shared, and
// every thread gets the same result.

#include <gtest/gtest.h>

#include <thread>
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

struct Outcome {
  std::vector<std::string> config_lines;
  std::vector<std::string> registry_lines;
};

TEST(BoardRulesThreadsTest, SixteenThreadsAgree) {
  ROUTER_REQUIRE_BOARDS();
  const auto path = testing::BoardsDir() / "pic_programmer.kicad_pcb";
  const Board board = kicad::KicadReader().Read(path);
  const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
  ASSERT_TRUE(project.Found());

  std::vector<Outcome> outcomes(16);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    threads.emplace_back([&, i] {
      const BoardRuleSet set = ResolveBoardRules(board, *project.rules, RuleDefaults{}, false, false);
      BoardRoutingOptions options;
      options.net_rules = set.net_rules;
      options.hole_spacings = set.hole_spacings;
      const routing::RoutingConfig config = BuildNativeRoutingConfig(board, options);
      RuleAttribution attribution;
      attribution.flags = {"--grid-step"};
      AttributeProject(attribution, board, project.project_path, *project.rules, project.issues, set.outcomes,
                       false, false);
      rules::Registry config_registry;
      for (rules::RuleRecord& record : rules::RecordsFromConfig(config, "x")) config_registry.Add(std::move(record));
      outcomes[i].config_lines = rules::ListRules(config_registry);
      outcomes[i].registry_lines = rules::ListRules(RuleRegistryFor(config, attribution, {}));
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_FALSE(outcomes[0].registry_lines.empty());
  for (size_t i = 1; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].config_lines, outcomes[0].config_lines) << i;
    EXPECT_EQ(outcomes[i].registry_lines, outcomes[0].registry_lines) << i;
  }
}

}  // namespace
}  // namespace router::app
