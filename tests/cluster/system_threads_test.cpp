#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cluster/system.h"

namespace router::net {
namespace {

// Children started from several threads at once all go through the one
// launcher thread and are all stopped and reaped.
TEST(ChildProcessThreads, StartFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 3; ++i) {
        ChildProcess child;
        std::string error;
        ASSERT_TRUE(child.Start("/bin/sleep", {"10"}, {}, error)) << error;
        int64_t id = child.Id();
        EXPECT_TRUE(child.Running());
        child.Stop(1000);
        EXPECT_FALSE(ProcessAlive(id));
        EXPECT_EQ(RunProcess("/bin/sh", {"-c", "exit 7"}), 7);
        EXPECT_EQ(RandomUuid().size(), 36u);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace router::net
