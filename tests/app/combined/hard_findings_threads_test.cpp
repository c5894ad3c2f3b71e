// Hard findings are pure: rip-up workers take them on several threads.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/combined/combined_fixture_support.h"
#include "app/combined/hard_findings.h"

namespace router::app {
namespace {

using testing::FrontTrack;
using testing::kMm;
using testing::PairBoard;
using testing::PairConfig;
using testing::StraightTrack;

TEST(HardFindingsTest, FourThreadsGiveTheSingleThreadAnswer) {
  Board board = PairBoard();
  board.tracks = {StraightTrack(1), FrontTrack({2 * kMm, 10 * kMm}, {10 * kMm, 5 * kMm}, 2)};
  board.RebuildDerivedData();
  const routing::RoutingConfig config = PairConfig();
  const FindingCounts single = HardFindingCounts(board, config);
  std::vector<FindingCounts> answers(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] { answers[i] = HardFindingCounts(board, config); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const FindingCounts& answer : answers) EXPECT_EQ(answer, single);
}

}  // namespace
}  // namespace router::app
