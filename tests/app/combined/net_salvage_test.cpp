// The session-grid check and salvage by net.

#include "app/combined/net_salvage.h"

#include <gtest/gtest.h>

#include "app/combined/combined_fixture_support.h"
#include "app/combined/hard_findings.h"

namespace router::app {
namespace {

using testing::FrontTrack;
using testing::kMm;
using testing::PairBoard;
using testing::PairConfig;

routing::RouteSegment Segment(Point a, Point b, int32_t net) { return routing::RouteSegment{a, b, 0, 250000, net}; }

routing::RouteSegment Straight(int32_t net) {
  return Segment({2 * kMm, 5 * net * kMm}, {18 * kMm, 5 * net * kMm}, net);
}

TEST(SessionCanHoldTest, TrueBelowATwoNanometreGridWhateverTheCopper) {
  Board board = PairBoard();
  // Colliding copper off the grid: nothing is even looked at.
  board.tracks = {FrontTrack({2 * kMm + 3, 5 * kMm}, {18 * kMm, 10 * kMm + 7}, 1),
                  FrontTrack({2 * kMm, 10 * kMm}, {18 * kMm, 5 * kMm}, 2)};
  routing::RoutingConfig config = PairConfig();
  for (const int64_t quantum : {-5, 0, 1}) {
    config.output_resolution = quantum;
    EXPECT_TRUE(SessionCanHold(board, config)) << quantum;
  }
}

TEST(SessionCanHoldTest, BoardsWithoutCopperOrOnTheGridHold) {
  routing::RoutingConfig config = PairConfig();
  config.output_resolution = 100000;
  Board board = PairBoard();
  EXPECT_TRUE(SessionCanHold(board, config));
  board.tracks = {testing::StraightTrack(1)};
  EXPECT_TRUE(SessionCanHold(board, config));
}

TEST(SessionCanHoldTest, SnappingThatPartsAConnectionDoesNotHold) {
  routing::RoutingConfig config = PairConfig();
  config.output_resolution = 5 * kMm;
  Board board = PairBoard();
  // On a 5 mm grid the track's ends at x = 2 mm and 18 mm snap to 0 and 20
  // mm: off both pads, so the connection parts.
  board.tracks = {testing::StraightTrack(1)};
  EXPECT_FALSE(SessionCanHold(board, config));
}

TEST(SalvageByNetTest, EmptyProposalGivesTheBoardBack) {
  const Board board = PairBoard();
  const NetSalvage salvage = SalvageByNet(board, routing::RoutePreview{}, PairConfig());
  EXPECT_EQ(salvage.offered, 0u);
  EXPECT_EQ(salvage.kept, 0u);
  EXPECT_EQ(salvage.joined, 0u);
  EXPECT_EQ(salvage.board.airwires.size(), board.airwires.size());
  EXPECT_EQ(salvage.preview, routing::RoutePreview{});
}

TEST(SalvageByNetTest, OfTwoCollidingNetsTheLowerIsKept) {
  routing::RoutePreview proposal;
  // Net 2 crosses net 1's straight track; net 3 runs clear.
  proposal.segments = {Segment({2 * kMm, 10 * kMm}, {10 * kMm, 5 * kMm}, 2),
                       Segment({10 * kMm, 5 * kMm}, {18 * kMm, 10 * kMm}, 2), Straight(1), Straight(3)};
  const NetSalvage salvage = SalvageByNet(PairBoard(), proposal, PairConfig());
  EXPECT_EQ(salvage.offered, 3u);
  EXPECT_EQ(salvage.kept, 2u);
  EXPECT_EQ(salvage.joined, 2u);
  ASSERT_EQ(salvage.preview.segments.size(), 2u);
  EXPECT_EQ(salvage.preview.segments[0].net, 1);
  EXPECT_EQ(salvage.preview.segments[1].net, 3);
  EXPECT_EQ(salvage.board.tracks.size(), 2u);
  EXPECT_EQ(salvage.board.airwires.size(), 1u);
}

TEST(SalvageByNetTest, CopperThatClosesNothingIsNeverKept) {
  routing::RoutePreview proposal;
  proposal.segments = {Segment({5 * kMm, 17 * kMm}, {6 * kMm, 17 * kMm}, 3)};
  proposal.vias = {routing::RouteVia{{10 * kMm, 12 * kMm}, 800000, 400000, 2, 0, 1}};
  const NetSalvage salvage = SalvageByNet(PairBoard(), proposal, PairConfig());
  EXPECT_EQ(salvage.offered, 2u);  // a net with only a via counts
  EXPECT_EQ(salvage.kept, 0u);
  EXPECT_TRUE(salvage.board.tracks.empty());
}

}  // namespace
}  // namespace router::app
