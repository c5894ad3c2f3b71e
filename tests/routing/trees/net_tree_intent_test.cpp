#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "routing/trees/net_tree_router.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

// One single-pad footprint per position, all pads on net 1 unless listed in
// `other_net`, which puts them on net 2.
Board PadsAt(const std::vector<Point>& positions, const std::vector<size_t>& other_net = {}) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  for (size_t i = 0; i < positions.size(); ++i) {
    Footprint footprint;
    footprint.reference = "P" + std::to_string(i);
    footprint.layer = "F.Cu";
    footprint.position = positions[i];
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {2, 2};
    pad.layers = {"F.Cu"};
    const bool other = std::find(other_net.begin(), other_net.end(), i) != other_net.end();
    pad.net = other ? 2 : 1;
    pad.net_name = other ? "B" : "A";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  board.RebuildDerivedData();
  return board;
}

std::vector<std::pair<uint64_t, uint64_t>> Branches(const NetTreeIntent& intent) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (const TreeBranch& branch : intent.branches) out.emplace_back(branch.first_terminal, branch.second_terminal);
  return out;
}

using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(NetTreeIntentTest, TerminalsFollowBoardOrderAndSkipOtherNets) {
  const Board board = PadsAt({{0, 0}, {5, 0}, {10, 0}}, {1});
  const NetTreeIntent intent = BuildManhattanTreeIntent(board, 1, 0);
  EXPECT_EQ(intent.net_id, 1);
  ASSERT_EQ(intent.terminals.size(), 2u);
  EXPECT_EQ(intent.terminals[0].footprint_index, 0u);
  EXPECT_EQ(intent.terminals[1].footprint_index, 2u);
  EXPECT_EQ(intent.terminals[1].position, (Point{10, 0}));
  EXPECT_EQ(Branches(intent), (Pairs{{0, 1}}));
}

TEST(NetTreeIntentTest, FewerThanTwoPadsGiveNoBranch) {
  for (size_t pads : {0u, 1u}) {
    std::vector<Point> at(pads, Point{0, 0});
    const NetTreeIntent intent = BuildManhattanTreeIntent(PadsAt(at), 1, 0);
    EXPECT_EQ(intent.terminals.size(), pads);
    EXPECT_TRUE(intent.branches.empty());
  }
}

TEST(NetTreeIntentTest, EqualCostsKeepTheFirstPairMet) {
  const NetTreeIntent intent = BuildManhattanTreeIntent(PadsAt({{0, 0}, {10, 0}, {0, 10}}), 1, 0);
  EXPECT_EQ(Branches(intent), (Pairs{{0, 1}, {0, 2}}));
}

TEST(NetTreeIntentTest, SpanningTreeOfLeastLength) {
  // A chain along x: Prim joins each next pad from its nearest joined one.
  const NetTreeIntent intent = BuildManhattanTreeIntent(PadsAt({{0, 0}, {30, 0}, {10, 0}, {20, 0}}), 1, 0);
  EXPECT_EQ(Branches(intent), (Pairs{{0, 2}, {2, 3}, {3, 1}}));
}

TEST(NetTreeIntentTest, GammaFavoursBranchesFromNearTheRoot) {
  // Terminal 1 lies 1 mm from the root; terminal 2 is 0.6 mm beyond it but
  // 1.5 mm from the root. Gamma 0 chains 0-1-2; gamma 1000 charges the branch
  // from terminal 1 a whole 1 mm more, so terminal 2 comes from the root.
  const Board board = PadsAt({{0, 0}, {1 * kMm, 0}, {1 * kMm + 600000, 0}});
  EXPECT_EQ(Branches(BuildManhattanTreeIntent(board, 1, 0)), (Pairs{{0, 1}, {1, 2}}));
  EXPECT_EQ(Branches(BuildManhattanTreeIntent(board, 1, 1000)), (Pairs{{0, 1}, {0, 2}}));
}

TEST(NetTreeIntentTest, GammaIgnoresDistancesBelowAMicrometre) {
  // Terminal 1 is 999 nm from the root: its gamma charge truncates to 0, so
  // terminal 2 is brought from it even at gamma 1000.
  const Board board = PadsAt({{0, 0}, {999, 0}, {2000, 0}});
  EXPECT_EQ(Branches(BuildManhattanTreeIntent(board, 1, 1000)), (Pairs{{0, 1}, {1, 2}}));
}

TEST(NetTreeIntentTest, PadsJoinedByCopperFormOneGroup) {
  Board board = PadsAt({{0, 0}, {10 * kMm, 0}, {12 * kMm, 0}});
  board.tracks.push_back(Track{{0, 0}, {10 * kMm, 0}, 200000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  // The free pad comes from the nearer of the two joined ones.
  EXPECT_EQ(Branches(BuildManhattanTreeIntent(board, 1, 0)), (Pairs{{1, 2}}));
  board.tracks.push_back(Track{{10 * kMm, 0}, {12 * kMm, 0}, 200000, "F.Cu", 1, "A"});
  board.RebuildDerivedData();
  const NetTreeIntent all_joined = BuildManhattanTreeIntent(board, 1, 0);
  EXPECT_EQ(all_joined.terminals.size(), 3u);
  EXPECT_TRUE(all_joined.branches.empty());
}

TEST(NetTreeIntentTest, FarCoordinatesDoNotOverflow) {
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 4;
  const Board board = PadsAt({{-kFar, -kFar}, {kFar, kFar}, {0, 0}});
  EXPECT_EQ(Branches(BuildManhattanTreeIntent(board, 1, 0)), (Pairs{{0, 2}, {2, 1}}));
}

}  // namespace
}  // namespace router::routing
