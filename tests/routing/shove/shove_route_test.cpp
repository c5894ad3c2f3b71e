#include "routing/shove/shove_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/freespace/free_space_board_support.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/shove/shove_board_support.h"

namespace router::routing {
namespace {

using shove_testing::Chain;
using shove_testing::ChainBoard;
using shove_testing::ChainTrack;
using shove_testing::kMm;

const ShoveOptions kStage{3, 12, true};

void ExpectSameCopper(const Board& a, const Board& b) {
  ASSERT_EQ(a.tracks.size(), b.tracks.size());
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.tracks[i].start, b.tracks[i].start);
    EXPECT_EQ(a.tracks[i].end, b.tracks[i].end);
    EXPECT_EQ(a.tracks[i].width, b.tracks[i].width);
    EXPECT_EQ(a.tracks[i].layer, b.tracks[i].layer);
    EXPECT_EQ(a.tracks[i].net, b.tracks[i].net);
    EXPECT_EQ(a.tracks[i].net_name, b.tracks[i].net_name);
  }
  ASSERT_EQ(a.vias.size(), b.vias.size());
  for (size_t i = 0; i < a.vias.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.vias[i].at, b.vias[i].at);
    EXPECT_EQ(a.vias[i].diameter, b.vias[i].diameter);
    EXPECT_EQ(a.vias[i].drill, b.vias[i].drill);
    EXPECT_EQ(a.vias[i].net, b.vias[i].net);
    EXPECT_EQ(a.vias[i].layers, b.vias[i].layers);
  }
}

// Every track on the board is legal where it lies.
void ExpectLegalCopper(const Board& board, const RoutingConfig& config) {
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  for (const Track& t : board.tracks) {
    EXPECT_TRUE(IsRoutingSegmentLegal(geometry, t.start, t.end, *config.stackup.Find(t.layer), t.net,
                                      t.width / 2 + config.clearance, config.angle_policy));
  }
}

TEST(ShoveRouteTest, OnlyTheAnyAnglePolicy) {
  for (const AnglePolicy policy : {AnglePolicy::orthogonal, AnglePolicy::octilinear}) {
    Chain chain = ChainBoard(1);
    chain.config.angle_policy = policy;
    const Board before = chain.board;
    const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
    EXPECT_FALSE(result.settled);
    EXPECT_EQ(result.message, "the free-space path this is built on serves the any-angle policy only");
    EXPECT_EQ(result.moved + result.vias_moved + result.most_pushes, 0u);
    ExpectSameCopper(chain.board, before);
  }
}

TEST(ShoveRouteTest, UnknownLayer) {
  Chain chain = ChainBoard(1);
  chain.request.layer = "In1.Cu";
  const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
  EXPECT_EQ(result.message, "the board has no layer named In1.Cu");
}

TEST(ShoveRouteTest, AClearPathSettlesWithNothingMoved) {
  Chain chain = ChainBoard(1);
  chain.request.layer = "B.Cu";
  const Board before = chain.board;
  const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
  EXPECT_TRUE(result.settled) << result.message;
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(result.moved, 0u);
  EXPECT_EQ(result.vias_moved, 0u);
  EXPECT_EQ(result.most_pushes, 0u);
  ASSERT_EQ(chain.board.tracks.size(), before.tracks.size() + 1);
  const Track& laid = chain.board.tracks.back();
  EXPECT_EQ(laid.start, chain.request.from);
  EXPECT_EQ(laid.end, chain.request.to);
  EXPECT_EQ(laid.layer, "B.Cu");
  EXPECT_EQ(laid.net, 1);
}

TEST(ShoveRouteTest, ASurfacePadStartRunsFromItsAnchorToItsEscapePoint) {
  Chain chain = ChainBoard(1);
  chain.request.layer = "B.Cu";
  // The pad escapes away from its footprint's centre, towards `to`.
  testing::AddFootprint(chain.board, "U1", {chain.request.from.x - kMm, chain.request.from.y},
                        {testing::MakePad("1", "smd", "rect", {kMm, 0}, {kMm, kMm / 2}, 1, {"B.Cu"})}, "B.Cu");
  chain.board.RebuildDerivedData();
  const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
  ASSERT_TRUE(result.settled) << result.message;
  const size_t first = 1;  // the chain's own conductor comes first
  ASSERT_GE(chain.board.tracks.size(), first + 2);
  const Footprint& fp = chain.board.footprints[0];
  const auto corners = chain.board.PadBoardCorners(fp, fp.pads[0]);
  const std::optional<Point> escape = SmdPadEscapePoint(fp, fp.pads[0], chain.request.from, corners,
                                                        chain.request.width / 2, false, chain.config.output_resolution);
  ASSERT_TRUE(escape);
  EXPECT_EQ(chain.board.tracks[first].start, chain.request.from);
  EXPECT_EQ(chain.board.tracks[first].end, *escape);
  EXPECT_EQ(chain.board.tracks.back().end, chain.request.to);
}

// Each re-laid conductor displaces the next one down, so a chain of n
// conductors re-lays n with the last pushed n times.
TEST(ShoveRouteTest, AChainSettlesUntilItsFourthConductor) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Chain chain = ChainBoard(n);
    const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
    EXPECT_TRUE(result.settled) << result.message;
    EXPECT_EQ(result.moved, static_cast<uint64_t>(n));
    EXPECT_EQ(result.most_pushes, static_cast<uint64_t>(n));
    EXPECT_EQ(result.vias_moved, 0u);
    ExpectLegalCopper(chain.board, chain.config);
  }
  Chain chain = ChainBoard(4);
  const Board before = chain.board;
  const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
  EXPECT_FALSE(result.settled);
  EXPECT_EQ(result.message, "a conductor was pushed 4 times without the board settling, so the attempt was abandoned");
  EXPECT_EQ(result.most_pushes, 4u);
  EXPECT_EQ(result.moved, 0u);
  ExpectSameCopper(chain.board, before);
}

TEST(ShoveRouteTest, TheCapsRefuse) {
  struct Case {
    ShoveOptions options;
    std::string message;
    uint64_t most_pushes;
  };
  const std::vector<Case> cases = {
      {{3, 0, true},
       "making room would have moved more than 0 conductors, which is a rearrangement rather than a shove", 1},
      {{0, 12, true},
       "a conductor was pushed 1 times without the board settling, so the attempt was abandoned", 1},
      {{3, 2, true},
       "making room would have moved more than 2 conductors, which is a rearrangement rather than a shove", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Chain chain = ChainBoard(3);
    const Board before = chain.board;
    const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, c.options);
    EXPECT_FALSE(result.settled);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.most_pushes, c.most_pushes);
    EXPECT_EQ(result.moved, 0u);
    EXPECT_EQ(result.vias_moved, 0u);
    ExpectSameCopper(chain.board, before);
  }
}

// A board whose own copper already breaks the rules: two tracks of other
// nets cross far from the shove. Every shove that gets as far as the final
// check is undone.
TEST(ShoveRouteTest, AnIllegalOldTrackUndoesEveryShove) {
  Chain chain = ChainBoard(2);
  const int64_t bottom = chain.board.graphics[0].points[1].y - kMm;
  chain.board.tracks.push_back(ChainTrack({kMm, bottom}, {3 * kMm, bottom}, 40));
  chain.board.tracks.push_back(ChainTrack({2 * kMm, bottom - kMm / 2}, {2 * kMm, bottom + kMm / 2}, 41));
  chain.board.RebuildDerivedData();
  const Board before = chain.board;
  const ShoveResult result = ShoveRoute(chain.board, chain.config, chain.request, kStage);
  EXPECT_FALSE(result.settled);
  EXPECT_EQ(result.message, "the rearrangement did not settle: something it laid is still in something else");
  EXPECT_EQ(result.most_pushes, 2u);
  EXPECT_EQ(result.moved, 0u);
  ExpectSameCopper(chain.board, before);
}

TEST(ShoveRouteTest, NoPathEvenOnTheClearBoard) {
  Board board = freespace_testing::WalledGoalBoard(4);
  board.RebuildDerivedData();
  RoutingConfig config = shove_testing::AnyAngleConfig(board);
  ShoveRequest request{1, freespace_testing::LatticeStart(), freespace_testing::WalledGoal(4), "F.Cu", 200000};
  const ShoveResult result = ShoveRoute(board, config, request, kStage);
  EXPECT_FALSE(result.settled);
  EXPECT_EQ(result.message,
            "no path found even with every movable conductor taken away, so nothing could be pushed aside to make "
            "one");
}

TEST(ShoveRouteTest, BoundedByOnlyWhenBounded) {
  FreeSpacePathResult result;
  result.obstacles = 900;
  result.windows = 3;
  EXPECT_EQ(BoundedBy(result), "");
  result.bounded = true;
  EXPECT_EQ(BoundedBy(result),
            " (within a bounded search: the obstacle set was truncated after 900 across 3 window(s), so this is not "
            "proof that no path exists)");
}

// A corridor under the top edge, closed by a via of net 3 that stands in
// it: the new conductor needs the via moved into a pocket below.
struct Corridor {
  Board board;
  RoutingConfig config;
  ShoveRequest request{1, {2 * kMm, 500000}, {18 * kMm, 500000}, "F.Cu", shove_testing::kWidth};
};

Corridor ViaCorridor() {
  Corridor c;
  c.board = shove_testing::OutlinedBoard(20 * kMm, 20 * kMm);
  // The wall below the corridor: pads of no net, with a pocket 1.2 mm wide
  // at x = 10 mm, too narrow for a conductor to pass under the via.
  testing::AddFootprint(c.board, "W1", {4700000, 6 * kMm},
                        {testing::MakePad("1", "smd", "rect", {0, 0}, {9400000, 10 * kMm}, 0, {"F.Cu"})});
  testing::AddFootprint(c.board, "W2", {15300000, 6 * kMm},
                        {testing::MakePad("1", "smd", "rect", {0, 0}, {9400000, 10 * kMm}, 0, {"F.Cu"})});
  c.board.vias.push_back(testing::MakeVia({10 * kMm, 500000}, 600000, 300000, 3));
  c.board.RebuildDerivedData();
  c.config = shove_testing::AnyAngleConfig(c.board);
  return c;
}

TEST(ShoveRouteTest, AViaInTheWayMovesOnlyWhenAllowed) {
  {
    Corridor c = ViaCorridor();
    const Board before = c.board;
    const ShoveResult result = ShoveRoute(c.board, c.config, c.request, {3, 12, false});
    EXPECT_FALSE(result.settled);
    EXPECT_TRUE(result.message.starts_with("no path found even with every movable conductor taken away"))
        << result.message;
    EXPECT_EQ(result.vias_moved, 0u);
    ExpectSameCopper(c.board, before);
  }
  Corridor c = ViaCorridor();
  const ShoveResult result = ShoveRoute(c.board, c.config, c.request, kStage);
  EXPECT_TRUE(result.settled) << result.message;
  EXPECT_EQ(result.vias_moved, 1u);
  EXPECT_EQ(result.moved, 0u);
  EXPECT_EQ(c.board.vias[0].at.x, 10 * kMm);
  EXPECT_GT(c.board.vias[0].at.y, 500000);
}

// A late failure after a via moved and a conductor was re-laid puts every
// record back in order.
TEST(ShoveRouteTest, ALateFailureRestoresTracksAndViasRecordByRecord) {
  Corridor c = ViaCorridor();
  // A conductor of the via's net down into the pocket follows the via and
  // is re-laid; an illegal crossing far away fails the final check.
  c.board.tracks.push_back(ChainTrack({10 * kMm, 500000}, {10 * kMm, 3 * kMm}, 3));
  c.board.tracks.push_back(ChainTrack({kMm, 18 * kMm}, {3 * kMm, 18 * kMm}, 40));
  c.board.tracks.push_back(ChainTrack({2 * kMm, 17 * kMm}, {2 * kMm, 19 * kMm}, 41));
  c.board.RebuildDerivedData();
  const Board before = c.board;
  const ShoveResult result = ShoveRoute(c.board, c.config, c.request, kStage);
  EXPECT_FALSE(result.settled);
  EXPECT_EQ(result.message, "the rearrangement did not settle: something it laid is still in something else");
  EXPECT_EQ(result.moved, 0u);
  EXPECT_EQ(result.vias_moved, 0u);
  ExpectSameCopper(c.board, before);
}

}  // namespace
}  // namespace router::routing
