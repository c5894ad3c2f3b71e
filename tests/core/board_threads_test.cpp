#include "core/board.h"

#include "board_fixtures.h"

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

// Boards are independent values: copies may be rebuilt on different threads
// at once, each giving what a rebuild on one thread gives.
TEST(BoardThreadsTest, CopiesRebuildOnSeparateThreads) {
  std::vector<Board> boards;
  for (uint32_t seed = 1; seed <= 6; ++seed) boards.push_back(testing::RandomBoard({.seed = seed}));
  std::vector<Board> serial = boards;
  for (Board& board : serial) board.RebuildDerivedData();
  std::vector<std::thread> threads;
  for (Board& board : boards) threads.emplace_back([&board] { board.RebuildDerivedData(); });
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < boards.size(); ++i) {
    EXPECT_EQ(boards[i].joins, serial[i].joins) << i;
    EXPECT_EQ(boards[i].strict_joins, serial[i].strict_joins) << i;
    EXPECT_EQ(boards[i].track_components, serial[i].track_components) << i;
    EXPECT_EQ(boards[i].airwires.size(), serial[i].airwires.size()) << i;
  }
}

}  // namespace
}  // namespace router
