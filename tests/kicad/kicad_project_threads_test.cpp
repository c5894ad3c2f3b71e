#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kicad/kicad_project.h"

namespace router::kicad {
namespace {

// Net-class patterns are compiled once and shared by every thread that
// resolves nets.
TEST(NetClassPatternTest, ResolvingIsSafeFromManyThreads) {
  ProjectRules rules;
  rules.patterns = {{"/bus[0-9]+", "Bus"}, {"clk_.*", "Clock"}};
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const std::string number = std::to_string(i);
        if (ResolveNetClass(rules, std::string("/bus").append(number)) != "Bus") ++wrong;
        if (ResolveNetClass(rules, std::string("clk_").append(number)) != "Clock") ++wrong;
        if (ResolveNetClass(rules, std::string("x").append(number)) != "Default") ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace router::kicad
