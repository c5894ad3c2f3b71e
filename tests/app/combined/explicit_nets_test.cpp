#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/combined/explicit_nets.h"
#include "combined_fixture_support.h"

namespace router::app {
namespace {

using testing::kMm;

// Nets A and B straight; net C laid complete but bent to within 50 um of B's
// track, which breaks the clearance.
Board CompleteBoardWithABentNet() {
  Board board = testing::PairBoard();
  board.tracks = {testing::StraightTrack(1), testing::StraightTrack(2),
                  testing::FrontTrack({2 * kMm, 15 * kMm}, {10 * kMm, 10300000}, 3),
                  testing::FrontTrack({10 * kMm, 10300000}, {18 * kMm, 15 * kMm}, 3)};
  board.RebuildDerivedData();
  return board;
}

CombinedRoutingResult ResultOn(Board board) {
  CombinedRoutingResult result;
  result.board = std::move(board);
  result.grid.config = testing::PairConfig();
  return result;
}

CombinedRoutingOptions Victims(std::vector<int32_t> nets) {
  CombinedRoutingOptions options;
  options.rip_up = true;
  options.rip_up_victim_nets = std::move(nets);
  return options;
}

TEST(ReorganizeExplicitNetsTest, VictimsAreLaidAgainAndKeptWithFewerFindings) {
  CombinedRoutingResult result = ResultOn(CompleteBoardWithABentNet());
  ReorganizeExplicitNets(result, Victims({7, 3, 7}));
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_EQ(result.notes[0].rfind("explicit net reorganization kept 2 net(s): hard findings ", 0), 0u)
      << result.notes[0];
  EXPECT_EQ(result.notes[0].substr(result.notes[0].size() - 5), " -> 0");
  EXPECT_TRUE(result.board.airwires.empty());
  // Nets A and B keep their copper untouched.
  EXPECT_EQ(result.board.tracks[0].end, testing::StraightTrack(1).end);
  EXPECT_EQ(result.board.tracks[1].end, testing::StraightTrack(2).end);
}

TEST(ReorganizeExplicitNetsTest, EqualFindingCountsAreRefused) {
  Board board = testing::PairBoard();
  board.tracks = {testing::StraightTrack(1), testing::StraightTrack(2), testing::StraightTrack(3)};
  board.RebuildDerivedData();
  CombinedRoutingResult result = ResultOn(board);
  ReorganizeExplicitNets(result, Victims({3}));
  EXPECT_EQ(result.notes, std::vector<std::string>{
                              "explicit net reorganization refused: open connections 0, hard findings 0 -> 0"});
  EXPECT_EQ(result.board.tracks.size(), 3u);
}

TEST(ReorganizeExplicitNetsTest, NothingWithoutTheRipUpVictimsOrACompleteBoard) {
  CombinedRoutingResult off = ResultOn(CompleteBoardWithABentNet());
  CombinedRoutingOptions options = Victims({3});
  options.rip_up = false;
  ReorganizeExplicitNets(off, options);
  EXPECT_TRUE(off.notes.empty());
  CombinedRoutingResult none = ResultOn(CompleteBoardWithABentNet());
  ReorganizeExplicitNets(none, Victims({}));
  EXPECT_TRUE(none.notes.empty());
  CombinedRoutingResult open = ResultOn(testing::PairBoard());
  ReorganizeExplicitNets(open, Victims({3}));
  EXPECT_TRUE(open.notes.empty());
  EXPECT_TRUE(open.board.tracks.empty());
}

}  // namespace
}  // namespace router::app
