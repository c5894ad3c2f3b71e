// Rip-out and reroute shares nothing between calls: two runs on copies of
// one board at the same time end exactly as the same runs one after the
// other.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "routing/fanout/fanout_routed_boards_support.h"
#include "routing/fanout/rip_out_and_reroute.h"
#include "routing/fanout/rip_out_and_reroute_support.h"

namespace router::routing {
namespace {

void ExpectSameTracks(const Board& a, const Board& b) {
  ASSERT_EQ(a.tracks.size(), b.tracks.size());
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    EXPECT_EQ(a.tracks[i].start, b.tracks[i].start);
    EXPECT_EQ(a.tracks[i].end, b.tracks[i].end);
    EXPECT_EQ(a.tracks[i].width, b.tracks[i].width);
    EXPECT_EQ(a.tracks[i].net, b.tracks[i].net);
  }
}

void CheckConcurrentEqualsSequential(const Board& board, const RoutingConfig& config, const RoarOptions& options) {
  Board first = board;
  Board second = board;
  const RoarResult one = RipOutAndReroute(first, config, options);
  const RoarResult two = RipOutAndReroute(second, config, options);

  Board left = board;
  Board right = board;
  RoarResult left_result;
  RoarResult right_result;
  std::thread a([&] { left_result = RipOutAndReroute(left, config, options); });
  std::thread b([&] { right_result = RipOutAndReroute(right, config, options); });
  a.join();
  b.join();
  EXPECT_EQ(one, two);
  EXPECT_EQ(left_result, one);
  EXPECT_EQ(right_result, one);
  ExpectSameTracks(left, first);
  ExpectSameTracks(right, first);
}

TEST(RipOutAndRerouteThreadsTest, ChainBoard) {
  const roar_testing::ChainBoard chain = roar_testing::MakeChainBoard();
  CheckConcurrentEqualsSequential(chain.board, chain.config, {4, 100000, 6, nullptr});
}

TEST(RipOutAndRerouteThreadsTest, RoutedOriginal) {
  ROUTER_REQUIRE_BOARDS();
  for (const fanout_testing::RoutedOriginal& original : fanout_testing::RoutedOriginals(false)) {
    if (original.name != "test_pads_inside_pads") continue;
    CheckConcurrentEqualsSequential(original.board, original.config, {4, 0, 6, nullptr});
    return;
  }
  FAIL() << "test_pads_inside_pads.routed.kicad_pcb not found";
}

}  // namespace
}  // namespace router::routing
