#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "rules/config_records.h"
#include "rules/config_support.h"
#include "rules/kernel_table.h"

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

}  // namespace
}  // namespace router::rules
