// The copper a board holds beyond a base board, as engine copper.

#include "app/product/copper_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace router::app {
namespace {

Board Base() {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
  board.tracks = {Track{{0, 0}, {1000, 0}, 250, "F.Cu", 1, "A"}};
  board.arcs = {TrackArc{{0, 0}, {500, 200}, {1000, 0}, 250, "B.Cu", 1, "A"}};
  board.vias = {Via{{1000, 0}, 800, 400, {"F.Cu", "B.Cu"}, 1, "A"}};
  return board;
}

const routing::RoutingStackup kStackup({"F.Cu", "B.Cu"}, {true, true});

std::vector<std::string> Codes(const AddedCopperResult& result) {
  std::vector<std::string> codes;
  for (const routing::RoutingIssue& issue : result.issues) codes.push_back(issue.code + ":" + issue.message);
  return codes;
}

TEST(AddedCopperTest, ABoardOverItselfAddsNothing) {
  const AddedCopperResult result = AddedCopper(Base(), Base(), kStackup);
  EXPECT_EQ(result.copper, routing::RoutePreview{});
  EXPECT_TRUE(result.issues.empty());
}

TEST(AddedCopperTest, AllCopperOverABareCopyInBoardOrder) {
  Board bare = Base();
  bare.tracks.clear();
  bare.arcs.clear();
  bare.vias.clear();
  Board board = Base();
  board.tracks.push_back(Track{{5, 5}, {9, 9}, 100, "B.Cu", 2, "B"});
  const AddedCopperResult result = AddedCopper(board, bare, kStackup);
  EXPECT_TRUE(result.issues.empty());
  ASSERT_EQ(result.copper.segments.size(), 2u);
  EXPECT_EQ(result.copper.segments[0], (routing::RouteSegment{{0, 0}, {1000, 0}, 0, 250, 1}));
  EXPECT_EQ(result.copper.segments[1], (routing::RouteSegment{{5, 5}, {9, 9}, 1, 100, 2}));
  ASSERT_EQ(result.copper.arcs.size(), 1u);
  EXPECT_EQ(result.copper.arcs[0].layer, 1);
  ASSERT_EQ(result.copper.vias.size(), 1u);
  EXPECT_EQ(result.copper.vias[0], (routing::RouteVia{{1000, 0}, 800, 400, 1, 0, 1}));
}

TEST(AddedCopperTest, MissingBaseCopperAndUnknownLayersAreReportedInOrder) {
  Board board = Base();
  board.vias[0].at.x += 1;  // a base via moved by 1 nm
  board.tracks[0].width = 300;
  board.tracks.push_back(Track{{0, 0}, {1, 1}, 100, "In5.Cu", 1, "A"});
  board.arcs.push_back(TrackArc{{0, 0}, {5, 2}, {10, 0}, 100, "In6.Cu", 1, "A"});
  const AddedCopperResult result = AddedCopper(board, Base(), kStackup);
  EXPECT_EQ(Codes(result), (std::vector<std::string>{"OPTIMISATION_SOURCE_TRACK_MISSING:F.Cu",
                                                     "OPTIMISATION_TRACK_LAYER_UNKNOWN:In5.Cu",
                                                     "OPTIMISATION_ARC_LAYER_UNKNOWN:In6.Cu",
                                                     "OPTIMISATION_SOURCE_VIA_MISSING:1"}));
  ASSERT_EQ(result.copper.segments.size(), 1u);
  EXPECT_EQ(result.copper.segments[0].width, 300);
  ASSERT_EQ(result.copper.vias.size(), 1u);
  EXPECT_EQ(result.copper.vias[0].position, (Point{1001, 0}));
  EXPECT_EQ(result.copper.vias[0].top, 0);
  EXPECT_EQ(result.copper.vias[0].bottom, 1);
}

TEST(AddedCopperTest, EachBaseItemCancelsOneEqualItem) {
  Board board = Base();
  board.tracks.push_back(board.tracks[0]);
  const AddedCopperResult result = AddedCopper(board, Base(), kStackup);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_EQ(result.copper.segments.size(), 1u);
}

}  // namespace
}  // namespace router::app
