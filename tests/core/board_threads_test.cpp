#include "core/board.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace router {
namespace {

// Boards share nothing, so copies can be edited on other threads while the
// original is read.
TEST(BoardThreadsTest, CopiesAreIndependentAcrossThreads) {
  Board original;
  for (int i = 0; i < 100; ++i) original.tracks.push_back(Track{{i, 0}, {i, 10}, 5, "F.Cu", 1, "N"});
  std::vector<std::thread> threads;
  std::vector<size_t> sizes(8);
  for (size_t t = 0; t < sizes.size(); ++t) {
    threads.emplace_back([&original, &sizes, t] {
      Board copy = original;
      for (auto& track : copy.tracks) track.width += static_cast<int64_t>(t);
      copy.tracks.resize(copy.tracks.size() + t);
      sizes[t] = copy.tracks.size();
    });
  }
  int64_t width_sum = 0;
  for (const Track& track : original.tracks) width_sum += track.width;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(width_sum, 500);
  for (size_t t = 0; t < sizes.size(); ++t) EXPECT_EQ(sizes[t], 100 + t);
}

}  // namespace
}  // namespace router
