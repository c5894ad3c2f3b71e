#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/config/app_config.h"

namespace router::app {
namespace {

// Readers hold copies: a replacement never changes a copy already taken.
TEST(CurrentConfigThreads, PublishAndReadConcurrently) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) {
        if (t % 2 == 0) {
          AppConfig c;
          c.window_recipe = "r" + std::to_string(t);
          SetAppConfig(std::move(c));
        } else {
          auto copy = CurrentAppConfig();
          EXPECT_TRUE(copy.window_recipe == "battle" || copy.window_recipe.rfind('r', 0) == 0);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace router::app
