#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"

namespace router::app {
namespace {

using routing::RoutePreview;
using routing::RoutingStackup;

Board SmallBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {1, "In1.Cu", true}, {31, "B.Cu", true}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  return board;
}

const RoutingStackup kStackup({"F.Cu", "In1.Cu", "B.Cu"}, {true, true, true});

TEST(ApplyRouteToBoardTest, AppendsCopperInOrderWithStackupNames) {
  Board board = SmallBoard();
  RoutePreview route;
  route.segments = {{{0, 0}, {10, 0}, 1, 200, 2}, {{10, 0}, {10, 10}, 7, 200, 2}};
  route.arcs = {{{0, 0}, {5, 5}, {10, 0}, 2, 150, 1}};
  route.vias = {{{10, 0}, 600, 300, 2, 1, 1}};
  ApplyRouteToBoard(board, route, kStackup);
  ASSERT_EQ(board.tracks.size(), 2u);
  EXPECT_EQ(board.tracks[0].layer, "In1.Cu");
  EXPECT_EQ(board.tracks[0].net, 2);
  EXPECT_EQ(board.tracks[0].net_name, "");
  EXPECT_EQ(board.tracks[0].width, 200);
  EXPECT_EQ(board.tracks[1].layer, "");  // past the end of the stack-up
  ASSERT_EQ(board.arcs.size(), 1u);
  EXPECT_EQ(board.arcs[0].mid, (Point{5, 5}));
  EXPECT_EQ(board.arcs[0].layer, "B.Cu");
  ASSERT_EQ(board.vias.size(), 1u);
  // Top and bottom name an inner layer; the via still goes through all.
  EXPECT_EQ(board.vias[0].layers, (std::vector<std::string>{"F.Cu", "In1.Cu", "B.Cu"}));
  EXPECT_EQ(board.vias[0].diameter, 600);
  EXPECT_EQ(board.vias[0].drill, 300);

  ApplyRouteToBoard(board, route, kStackup);
  EXPECT_EQ(board.tracks.size(), 4u);
  EXPECT_EQ(board.vias.size(), 2u);
  const Board before = board;
  ApplyRouteToBoard(board, RoutePreview{}, kStackup);
  EXPECT_EQ(board.tracks.size(), before.tracks.size());
}

TEST(ApplyRejoinTest, RemovesListedTracksAndViasOnIdlePoints) {
  Board board = SmallBoard();
  for (int i = 0; i < 7; ++i) board.tracks.push_back(Track{{i, 0}, {i, 1}, 100, "F.Cu", 1, ""});
  for (int i = 0; i < 4; ++i) board.vias.push_back(Via{{i * 10, 0}, 600, 300, {"F.Cu", "B.Cu"}, 1, ""});
  routing::RejoinResult rejoin;
  rejoin.removed_tracks = {2, 5};
  rejoin.removed_vias = {0};
  rejoin.removed_idle_vias = {{30, 0}};
  rejoin.copper.segments = {{{100, 100}, {200, 100}, 0, 100, 1}};
  combined_detail::ApplyRejoin(board, rejoin, kStackup);
  std::vector<int64_t> left;
  for (const Track& track : board.tracks) left.push_back(track.start.x);
  EXPECT_EQ(left, (std::vector<int64_t>{0, 1, 3, 4, 6, 100}));
  ASSERT_EQ(board.vias.size(), 2u);
  EXPECT_EQ(board.vias[0].at, (Point{10, 0}));
  EXPECT_EQ(board.vias[1].at, (Point{20, 0}));
}

TEST(ApplyRejoinTest, IgnoresRepeatedAndOutOfRangeIndices) {
  Board board = SmallBoard();
  for (int i = 0; i < 4; ++i) board.tracks.push_back(Track{{i, 0}, {i, 1}, 100, "F.Cu", 1, ""});
  routing::RejoinResult rejoin;
  rejoin.removed_tracks = {3, 1, 1, 9, 4};
  rejoin.removed_vias = {0, 5};
  combined_detail::ApplyRejoin(board, rejoin, kStackup);
  std::vector<int64_t> left;
  for (const Track& track : board.tracks) left.push_back(track.start.x);
  EXPECT_EQ(left, (std::vector<int64_t>{0, 2}));
  EXPECT_TRUE(board.vias.empty());
}

TEST(MarkPouredNetsTest, ReplacesTheListAndDropsThePouredNetsAirwires) {
  Board board = SmallBoard();
  for (const Point at : {Point{0, 0}, Point{10000000, 0}}) {
    Footprint footprint;
    footprint.reference = "U";
    footprint.layer = "F.Cu";
    footprint.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {500000, 500000};
    pad.layers = {"F.Cu"};
    pad.net = 1;
    pad.net_name = "A";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  board.RebuildDerivedData();
  EXPECT_EQ(board.airwires.size(), 1u);
  MarkPouredNets(board, {"A"});
  EXPECT_EQ(board.poured_nets, std::vector<std::string>{"A"});
  EXPECT_TRUE(board.airwires.empty());
  MarkPouredNets(board, {});
  EXPECT_TRUE(board.poured_nets.empty());
  EXPECT_EQ(board.airwires.size(), 1u);
}

// Until the plane-fanout engine exists, the stage that needs it stops with an
// internal error naming it and leaves the board untouched, rather than report
// poured pads as served.
TEST(FanOutPouredPadsTest, RaisesAnInternalErrorNamingThePlaneFanoutAndLeavesTheBoard) {
  Board board = SmallBoard();
  routing::RoutingConfig config;
  config.stackup = kStackup;
  try {
    FanOutPouredPads(board, config, {"A"});
    ADD_FAILURE() << "no internal error";
  } catch (const std::logic_error& error) {
    EXPECT_NE(std::string(error.what()).find("FanoutToPlanes"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(board.tracks.empty());
  EXPECT_TRUE(board.vias.empty());
  const routing::PlaneFanoutResult empty;
  EXPECT_EQ(empty.pads_considered, 0u);
  EXPECT_TRUE(empty.preview.segments.empty() && empty.fanned_pads.empty() && empty.refused_pads.empty() &&
              empty.nets_without_plane.empty());
}

}  // namespace
}  // namespace router::app
