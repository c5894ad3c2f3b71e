#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/derived_data.h"
#include "routing/rejoin/copper_tidy.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Board TidyBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  for (const auto& [reference, at] : std::vector<std::pair<std::string, Point>>{{"P", {0, 0}}, {"Q", {10 * kMm, 0}}}) {
    Footprint footprint;
    footprint.reference = reference;
    footprint.layer = "F.Cu";
    footprint.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.size = {1 * kMm, 1 * kMm};
    pad.drill = 500000;
    pad.layers = {"*.Cu"};
    pad.net = 1;
    pad.net_name = "A";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  return board;
}

void Add(Board& board, Point a, Point b, int32_t net = 1, const std::string& layer = "F.Cu") {
  board.tracks.push_back(Track{a, b, 200000, layer, net, ""});
}

std::vector<std::pair<Point, Point>> Ends(const Board& board) {
  std::vector<std::pair<Point, Point>> out;
  for (const Track& track : board.tracks) out.emplace_back(track.start, track.end);
  return out;
}

bool SameCounts(const CopperTidyResult& a, const CopperTidyResult& b) {
  return a.tracks_removed == b.tracks_removed && a.arcs_removed == b.arcs_removed && a.vias_removed == b.vias_removed;
}

TEST(CopperTidyTest, RemovesAStubAndKeepsTheJoin) {
  Board board = TidyBoard();
  Add(board, {0, 0}, {10 * kMm, 0});
  Add(board, {0, 0}, {0, 5 * kMm});
  board.RebuildDerivedData();
  const Board before = board;
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{1, 0, 0}));
  EXPECT_EQ(Ends(board), (std::vector<std::pair<Point, Point>>{{{0, 0}, {10 * kMm, 0}}}));
  EXPECT_TRUE(NetsThatLostAJoin(before, board).empty());
}

TEST(CopperTidyTest, OfTwoRunsTheLongerGoes) {
  Board board = TidyBoard();
  Add(board, {0, 0}, {0, 3 * kMm});
  Add(board, {0, 3 * kMm}, {10 * kMm, 3 * kMm});
  Add(board, {10 * kMm, 3 * kMm}, {10 * kMm, 0});
  Add(board, {0, 0}, {10 * kMm, 0});
  EXPECT_TRUE(SameCounts(TidyCopper(board, {1}, FixedCopper{}), CopperTidyResult{3, 0, 0}));
  EXPECT_EQ(Ends(board), (std::vector<std::pair<Point, Point>>{{{0, 0}, {10 * kMm, 0}}}));
}

TEST(CopperTidyTest, SplitsAtJunctionsAndKeepsThePiecesThatStay) {
  Board board = TidyBoard();
  Add(board, {0, 0}, {10 * kMm, 0});
  Add(board, {5 * kMm, 0}, {5 * kMm, 5 * kMm});
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{1, 0, 0}));
  EXPECT_EQ(Ends(board), (std::vector<std::pair<Point, Point>>{{{0, 0}, {5 * kMm, 0}}, {{5 * kMm, 0}, {10 * kMm, 0}}}));
}

TEST(CopperTidyTest, FixedCopperAndOtherNetsStay) {
  Board board = TidyBoard();
  Add(board, {0, 0}, {10 * kMm, 0});
  Add(board, {0, 0}, {0, 5 * kMm});
  board.vias.push_back(Via{{0, 5 * kMm}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, ""});
  const auto tracks = Ends(board);
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{2, 0, 1}), CopperTidyResult{}));
  EXPECT_EQ(Ends(board), tracks);
  EXPECT_EQ(board.vias.size(), 1u);
  // Listing only another net leaves this one alone; net codes below 1 are ignored.
  EXPECT_TRUE(SameCounts(TidyCopper(board, {2, 0, -3}, FixedCopper{}), CopperTidyResult{}));
  EXPECT_EQ(Ends(board), tracks);
  // Unfixed, the stub and its idle via go.
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{1, 0, 1}));
}

TEST(CopperTidyTest, ViaJoiningTwoLayersStaysAndAnIdleOneGoes) {
  Board board = TidyBoard();
  Add(board, {0, 0}, {5 * kMm, 0});
  Add(board, {5 * kMm, 0}, {10 * kMm, 0}, 1, "B.Cu");
  board.vias.push_back(Via{{5 * kMm, 0}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, ""});
  board.vias.push_back(Via{{3 * kMm, 4 * kMm}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, ""});
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{0, 0, 1}));
  ASSERT_EQ(board.vias.size(), 1u);
  EXPECT_EQ(board.vias[0].at, (Point{5 * kMm, 0}));
}

TEST(CopperTidyTest, BoardComesBackUnchangedWhenAJoinCannotBeKept) {
  // The pad lists no layer, so the graph sees it on none, while the board's
  // own connectivity puts it on its footprint's layer: the graph's removal
  // loses that join, the retry refuses it, and the board is put back.
  Board board = TidyBoard();
  board.footprints[0].pads[0].layers.clear();
  board.footprints[0].pads[0].type = "smd";
  Add(board, {10 * kMm, 0}, {0, 0});
  board.RebuildDerivedData();
  const Board before = board;
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{}));
  EXPECT_EQ(Ends(board), Ends(before));
  EXPECT_TRUE(NetsThatLostAJoin(before, board).empty());
}

TEST(CopperTidyTest, EmptyBoardAndHugeCoordinatesAreSafe) {
  Board board = TidyBoard();
  EXPECT_TRUE(SameCounts(TidyCopper(board, {}, FixedCopper{}), CopperTidyResult{}));
  const int64_t big = std::numeric_limits<int64_t>::max();
  Add(board, {-big, -big}, {big, big});
  Add(board, {0, 0}, {big, -big});
  board.RebuildDerivedData();
  TidyCopper(board, {}, FixedCopper{});
  SUCCEED();
}

}  // namespace
}  // namespace router::routing
