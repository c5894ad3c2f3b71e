// Two shoves on their own copies of one board at once give what they give
// one after the other: the shove keeps no state between calls but the
// profiling counters.

#include <gtest/gtest.h>

#include <thread>

#include "routing/shove/shove_board_support.h"
#include "routing/shove/shove_route.h"

namespace router::routing {
namespace {

void ExpectSame(const ShoveResult& a, const ShoveResult& b) {
  EXPECT_EQ(a.settled, b.settled);
  EXPECT_EQ(a.moved, b.moved);
  EXPECT_EQ(a.vias_moved, b.vias_moved);
  EXPECT_EQ(a.most_pushes, b.most_pushes);
  EXPECT_EQ(a.message, b.message);
}

void ExpectSameTracks(const Board& a, const Board& b) {
  ASSERT_EQ(a.tracks.size(), b.tracks.size());
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    EXPECT_EQ(a.tracks[i].start, b.tracks[i].start);
    EXPECT_EQ(a.tracks[i].end, b.tracks[i].end);
    EXPECT_EQ(a.tracks[i].net, b.tracks[i].net);
  }
}

TEST(ShoveRouteThreadsTest, TwoShovesAtOnceEqualTwoInTurn) {
  const ShoveOptions stage{3, 12, true};
  // One chain that settles and one that is refused after re-laying three.
  const shove_testing::Chain settles = shove_testing::ChainBoard(3);
  const shove_testing::Chain refused = shove_testing::ChainBoard(4);

  Board sequential_a = settles.board;
  Board sequential_b = refused.board;
  const ShoveResult first = ShoveRoute(sequential_a, settles.config, settles.request, stage);
  const ShoveResult second = ShoveRoute(sequential_b, refused.config, refused.request, stage);
  ASSERT_TRUE(first.settled);
  ASSERT_FALSE(second.settled);

  Board parallel_a = settles.board;
  Board parallel_b = refused.board;
  ShoveResult a;
  ShoveResult b;
  std::thread worker([&] { a = ShoveRoute(parallel_a, settles.config, settles.request, stage); });
  b = ShoveRoute(parallel_b, refused.config, refused.request, stage);
  worker.join();
  ExpectSame(a, first);
  ExpectSame(b, second);
  ExpectSameTracks(parallel_a, sequential_a);
  ExpectSameTracks(parallel_b, sequential_b);
}

}  // namespace
}  // namespace router::routing
