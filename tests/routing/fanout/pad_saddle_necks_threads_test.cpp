// A cancel from another thread, whenever it comes, leaves the candidates the
// call had found by then: a prefix of what the whole call finds.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "routing/fanout/pad_saddle_necks.h"
#include "routing/fanout/pad_saddle_necks_support.h"

namespace router::routing {
namespace {

TEST(PadSaddleNecksThreadsTest, ACancelKeepsWhatWasFound) {
  const Board board = saddle_testing::TwoCellBoard();
  const RoutingConfig config = saddle_testing::NeckConfig(board);
  const PadSaddleNeckResult whole =
      GeneratePadSaddleNecks(board, config, saddle_testing::kNet, saddle_testing::kOpenBounds, nullptr, {});
  ASSERT_GE(whole.candidates.size(), 2u);
  for (int delay = 0; delay < 6; ++delay) {
    RoutingControl control;
    PadSaddleNeckResult result;
    std::thread worker([&] {
      result = GeneratePadSaddleNecks(board, config, saddle_testing::kNet, saddle_testing::kOpenBounds, &control, {});
    });
    for (int i = 0; i < delay * 1000; ++i) std::this_thread::yield();
    control.Cancel();
    worker.join();
    ASSERT_LE(result.candidates.size(), whole.candidates.size());
    for (size_t c = 0; c < result.candidates.size(); ++c) EXPECT_EQ(result.candidates[c], whole.candidates[c]);
    if (!result.cancelled) {
      EXPECT_EQ(result, whole);
    }
  }
}

}  // namespace
}  // namespace router::routing
