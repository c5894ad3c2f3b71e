#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "rules/config_records.h"
#include "rules/config_support.h"
#include "rules/kernel_table.h"
#include "rules/rule_scripts.h"

namespace router::rules {
namespace {

constexpr int kThreads = 16;

// Sixteen threads start together on first use of the one-time tables and on
// round trips of one shared configuration; every one must see the same
// complete results.
TEST(RulesThreadsTest, TablesAndRoundTripsFromSixteenThreads) {
  routing::RoutingConfig config;
  config.net_rules.resize(40);
  for (size_t i = 0; i < config.net_rules.size(); i += 3) config.net_rules[i].clearance = 1000 + int64_t(i);
  config.pair_clearances.push_back({"P", {7, 2, 7}, {5}, 100});
  config.area_rules.push_back({"A", {{0, 0}, {5, 0}, {5, 5}}, 3, std::nullopt, std::nullopt, {}, {4, 1}, ""});
  config.net_workers = 8;

  std::atomic<int> waiting{kThreads};
  std::vector<const std::vector<std::string_view>*> fields(kThreads);
  std::vector<const std::vector<KernelSchema>*> tables(kThreads);
  std::vector<routing::RoutingConfig> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();
      fields[t] = &ExecutionFields();
      tables[t] = &Kernels();
      for (int round = 0; round < 4; ++round) results[t] = ThroughRegistry(config);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const routing::RoutingConfig expected = ThroughRegistry(config);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(fields[t], fields[0]);
    EXPECT_EQ(fields[t]->size(), 9u);
    EXPECT_EQ(tables[t], tables[0]);
    EXPECT_EQ(tables[t]->size(), 100u);
    EXPECT_TRUE(testing::SameConfig(results[t], expected)) << t;
  }
}

// Script loads share nothing: sixteen at once give what one gives alone.
TEST(RulesThreadsTest, ScriptsLoadOnSixteenThreads) {
  const std::string text =
      "for i = 1, 50 do rule{id = 'x.' .. i, set = {value = random(1000)}} end\n"
      "hook('after_grid', function(v) print(#v.nets) end)\n";
  std::string error;
  const auto alone = app::LoadRuleScriptText(text, "t.lua", 9, error, app::ScriptLimits{});
  ASSERT_NE(alone, nullptr) << error;
  std::vector<std::shared_ptr<DeclarationSet>> sets(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string own_error;
      sets[t] = app::LoadRuleScriptText(text, "t.lua", 9, own_error, app::ScriptLimits{});
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(sets[t], nullptr);
    ASSERT_EQ(sets[t]->declarations.size(), alone->declarations.size());
    for (size_t i = 0; i < alone->declarations.size(); ++i) {
      EXPECT_EQ(sets[t]->declarations[i].parameters, alone->declarations[i].parameters);
    }
    EXPECT_EQ(sets[t]->scripts[0].hooks, alone->scripts[0].hooks);
  }
}

}  // namespace
}  // namespace router::rules
