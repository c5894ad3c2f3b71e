// Taking blockers' copper out of an open connection's way.

#include "app/combined/rip_up_cuts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/combined/combined_fixture_support.h"

namespace router::app {
namespace {

using testing::FrontTrack;
using testing::kMm;
using testing::PairBoard;
using testing::PairConfig;

TEST(RipUpDiagnosticCorridorTest, TwiceTheViaButAtLeastOneMillimetre) {
  const std::vector<std::pair<int64_t, int64_t>> cases = {
      {400000, 1000000}, {500000, 1000000}, {800000, 1600000}, {0, 1000000}};
  for (const auto& [via, corridor] : cases) {
    routing::RoutingConfig config;
    config.via_diameter = via;
    EXPECT_EQ(RipUpDiagnosticCorridor(config), corridor) << via;
  }
}

TEST(SessionRefusalTest, NamesTheGrid) {
  routing::RoutingConfig config;
  config.output_resolution = 1;
  EXPECT_EQ(SessionRefusal(config),
            "the copper cannot be put on the session's 1 nm grid without breaking a rule or parting a connection");
}

TEST(RemoveNetCopperTest, RemovesExactlyThatNetKeepingOrder) {
  Board board;
  board.tracks = {FrontTrack({0, 0}, {1, 0}, 1), FrontTrack({0, 1}, {1, 1}, 0), FrontTrack({0, 2}, {1, 2}, 1),
                  FrontTrack({0, 3}, {1, 3}, 2)};
  board.arcs = {TrackArc{{0, 0}, {1, 1}, {2, 0}, 5, "F.Cu", 0, ""}};
  board.vias = {Via{{0, 0}, 8, 4, {}, 1, ""}, Via{{1, 0}, 8, 4, {}, 0, ""}};
  Board netless = board;
  RemoveNetCopper(board, 1);
  ASSERT_EQ(board.tracks.size(), 2u);
  EXPECT_EQ(board.tracks[0].start.y, 1);
  EXPECT_EQ(board.tracks[1].start.y, 3);
  EXPECT_EQ(board.vias.size(), 1u);
  RemoveNetCopper(netless, 0);
  EXPECT_EQ(netless.tracks.size(), 3u);
  EXPECT_TRUE(netless.arcs.empty());
  EXPECT_EQ(netless.vias.size(), 1u);
}

routing::UnroutedConnection Connection() {
  routing::UnroutedConnection c;
  c.net_id = 1;
  c.from_pad = "U1:1";
  c.to_pad = "U2:1";
  c.from_point = {2 * kMm, 5 * kMm};
  c.to_point = {18 * kMm, 5 * kMm};
  return c;
}

TEST(RemoveBlockingCorridorCopperTest, Table) {
  Board base = PairBoard();
  // Net 2 crosses the straight corridor twice and keeps a track far away;
  // net 3 crosses it once.
  base.tracks = {FrontTrack({6 * kMm, 3 * kMm}, {6 * kMm, 7 * kMm}, 2),
                 FrontTrack({12 * kMm, 3 * kMm}, {12 * kMm, 7 * kMm}, 2),
                 FrontTrack({6 * kMm, 12 * kMm}, {12 * kMm, 12 * kMm}, 2),
                 FrontTrack({9 * kMm, 3 * kMm}, {9 * kMm, 7 * kMm}, 3)};
  base.vias = {Via{{14 * kMm, 5 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 2, "B"}};

  {
    Board board = base;
    EXPECT_TRUE(RemoveBlockingCorridorCopper(board, {}, Connection(), 500000, false).empty());
    EXPECT_EQ(board.tracks.size(), 4u);
  }
  {
    // No blocker entry: the straight segment decides.
    Board board = base;
    const auto removed = RemoveBlockingCorridorCopper(board, {2}, Connection(), 500000, false);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(board.tracks.size(), 2u);
    EXPECT_TRUE(board.vias.empty());
  }
  {
    // A named box takes exactly that item.
    routing::UnroutedConnection c = Connection();
    Bounds box;
    box.Include({12 * kMm, 3 * kMm}, 125000);
    box.Include({12 * kMm, 7 * kMm}, 125000);
    c.blockers = {routing::BlockingNet{2, "B", 1, std::nullopt, "track", box},
                  routing::BlockingNet{2, "B", 1, std::nullopt, "via", Bounds{}}};
    Board board = base;
    const auto removed = RemoveBlockingCorridorCopper(board, {2}, c, 500000, false);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].start.x, 12 * kMm);
    EXPECT_EQ(board.vias.size(), 1u);
    // Another source with a valid box removes nothing of that net.
    c.blockers[0].source = "pad";
    Board other = base;
    EXPECT_TRUE(RemoveBlockingCorridorCopper(other, {2}, c, 500000, false).empty());
    // Unless it passes near a pad with clear_terminals.
    other.tracks[0] = FrontTrack({2 * kMm, 4 * kMm}, {2 * kMm, 6 * kMm}, 2);
    EXPECT_EQ(RemoveBlockingCorridorCopper(other, {2}, c, 500000, true).size(), 1u);
  }
  {
    // A refusal point: only copper near it goes; width 0 works as 1 nm.
    routing::UnroutedConnection c = Connection();
    c.blockers = {routing::BlockingNet{2, "B", 1, Point{6 * kMm, 5 * kMm}, "", Bounds{}}};
    Board board = base;
    EXPECT_EQ(RemoveBlockingCorridorCopper(board, {2}, c, 0, false).size(), 1u);
  }
}

TEST(ExtendCutToRunsTest, AViaOnlyCutRemovesNothingMore) {
  Board before = PairBoard();
  before.tracks = {FrontTrack({2 * kMm, 5 * kMm}, {10 * kMm, 5 * kMm}, 1),
                   FrontTrack({10 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 1)};
  before.vias = {Via{{14 * kMm, 15 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 3, "C"}};
  Board after = before;
  after.vias.clear();
  std::vector<Track> removed;
  ExtendCutToRuns(before, after, PairConfig(), removed, nullptr);
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(after.tracks.size(), 2u);

  // Cutting one piece of a run takes the whole run.
  Board cut = before;
  cut.tracks.erase(cut.tracks.begin());
  ExtendCutToRuns(before, cut, PairConfig(), removed, nullptr);
  EXPECT_TRUE(cut.tracks.empty());
  EXPECT_EQ(removed.size(), 1u);

  // An unknown layer stops the extension.
  Board unknown = before;
  unknown.tracks[0].layer = "In9.Cu";
  Board unknown_cut = unknown;
  unknown_cut.tracks.erase(unknown_cut.tracks.begin());
  removed.clear();
  ExtendCutToRuns(unknown, unknown_cut, PairConfig(), removed, nullptr);
  EXPECT_EQ(unknown_cut.tracks.size(), 1u);
}

TEST(CutAlongRelaxedPathTest, MissingPadsCutNothing) {
  Board board = PairBoard();
  board.tracks = {FrontTrack({10 * kMm, 2 * kMm}, {10 * kMm, 8 * kMm}, 2)};
  routing::UnroutedConnection c = Connection();
  c.to_point.x += 1;
  const RelaxedPathCut cut = CutAlongRelaxedPath(board, c, PairConfig(), false, nullptr);
  EXPECT_TRUE(cut.nets.empty());
  EXPECT_EQ(board.tracks.size(), 1u);
}

TEST(CutAlongRelaxedPathTest, CutsOtherNetsOnThePathButNotNetless) {
  Board board = PairBoard();
  // A wall of net 2 and of no net across the way, on both layers, so the
  // relaxed path meets net 2 whichever layer it takes.
  for (const char* layer : {"F.Cu", "B.Cu"}) {
    Track blocker = FrontTrack({10 * kMm, 2 * kMm}, {10 * kMm, 8 * kMm}, 2);
    blocker.layer = layer;
    Track netless = FrontTrack({11 * kMm, 2 * kMm}, {11 * kMm, 8 * kMm}, 0);
    netless.layer = layer;
    board.tracks.push_back(blocker);
    board.tracks.push_back(netless);
  }
  board.RebuildDerivedData();
  const RelaxedPathCut cut = CutAlongRelaxedPath(board, Connection(), PairConfig(), false, nullptr);
  EXPECT_EQ(cut.nets, std::vector<int32_t>{2});
  ASSERT_FALSE(cut.removed_tracks.empty());
  for (const Track& removed : cut.removed_tracks) EXPECT_EQ(removed.net, 2);
  EXPECT_EQ(std::count_if(board.tracks.begin(), board.tracks.end(), [](const Track& t) { return t.net == 0; }), 2);
  EXPECT_EQ(board.tracks.size(), 4 - cut.removed_tracks.size());
}

}  // namespace
}  // namespace router::app
