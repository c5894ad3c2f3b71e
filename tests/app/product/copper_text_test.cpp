// The copper a board holds beyond a base board, as engine copper.

#include "app/product/copper_text.h"

#include <gtest/gtest.h>

#include <algorithm>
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


// ---------------------------------------------------------------------------
// Copper text

TEST(CopperTextTest, LinesAsSpecifiedAndReadBackInOrder) {
  Board board;
  board.nets = {Net{0, ""}, Net{3, "GND"}};
  board.tracks = {Track{{1000000, 2000000}, {3000000, 2000000}, 250000, "F.Cu", 3, "GND"}};
  board.arcs = {TrackArc{{-1, 0}, {0, 1}, {1, 0}, 7, "B.Cu", -2, ""}};
  board.vias = {Via{{3000000, 2000000}, 600000, 300000, {"F.Cu", "B.Cu"}, 3, "GND"},
                Via{{0, 0}, 1, 1, {}, 0, ""}};
  const std::string text = OrderedCopper(board);
  EXPECT_EQ(text,
            "T 1000000 2000000 3000000 2000000 250000 F.Cu 3\n"
            "A -1 0 0 1 1 0 7 B.Cu -2\n"
            "V 3000000 2000000 600000 300000 3 F.Cu,B.Cu\n"
            "V 0 0 1 1 0 \n");
  const Board read = BoardWithOrderedCopper(board, text);
  EXPECT_EQ(OrderedCopper(read), text);
  EXPECT_EQ(read.tracks[0].net_name, "GND");
  EXPECT_EQ(read.arcs[0].net_name, "");  // a code the base lacks
  EXPECT_TRUE(read.vias[1].layers.empty());
}

TEST(CopperTextTest, ReaderSkipsNoiseAndDropsDamagedLines) {
  const Board base;
  // A damaged line adds nothing: neither zero-width copper nor copper without
  // its net.
  const Board read = BoardFromCopper(base,
                                     "\n# comment\nt 1 2 3 4 5 F.Cu 1\nTx 1\n  T 1 2 x 4 5 F.Cu 1\r\n"
                                     "T 1 2 3 4 5 F.Cu\nT\t1 2 3 4 5 F.Cu 6 extra words\n"
                                     "V 1 2 3\nV 0 0 1 1 2 a,,b,\nV 0 0 1 1 x F.Cu\nA 1 2 3 4 5 6 7 L 9\n"
                                     "A 1 2 3 4 5 6 7 L\nT 99999999999999999999 0 0 0 1 F.Cu 1");
  ASSERT_EQ(read.tracks.size(), 1u);
  EXPECT_EQ(read.tracks[0].end, (Point{3, 4}));
  EXPECT_EQ(read.tracks[0].net, 6);
  ASSERT_EQ(read.vias.size(), 1u);
  EXPECT_EQ(read.vias[0].layers, (std::vector<std::string>{"a", "", "b"}));
  ASSERT_EQ(read.arcs.size(), 1u);
  EXPECT_EQ(read.arcs[0].net, 9);
}

TEST(CopperTextTest, CanonicalTextIsAMultisetDifferenceSorted) {
  Board base = Base();
  Board board = base;
  board.tracks.push_back(base.tracks[0]);
  std::swap(board.vias, board.vias);
  EXPECT_EQ(CanonicalCopper(board, base), "T 0 0 1000 0 250 F.Cu 1\n");
  EXPECT_EQ(CanonicalCopper(base, base), "");
  Board reordered = base;
  reordered.tracks.push_back(Track{{5, 5}, {6, 6}, 1, "B.Cu", 2, ""});
  Board other = reordered;
  std::reverse(other.tracks.begin(), other.tracks.end());
  EXPECT_EQ(CanonicalCopper(reordered, Board{}), CanonicalCopper(other, Board{}));
  EXPECT_NE(OrderedCopper(reordered), OrderedCopper(other));
  EXPECT_EQ(FingerprintCopper(reordered), FingerprintCopper(other));
}

TEST(CopperTextTest, FingerprintOfNothingIsTheEmptyDigest) {
  const CopperFingerprint fingerprint = FingerprintCopper(Board{});
  EXPECT_EQ(CopperFingerprintText(fingerprint),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 tracks=0 arcs=0 vias=0");
}

TEST(CopperHashTest, FnvOneA) {
  EXPECT_EQ(CopperHash(""), 14695981039346656037ULL);
  EXPECT_EQ(CopperHash("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(PositionMemoryTest, VisitsOnceAndTellsTextsApart) {
  PositionMemory memory;
  EXPECT_TRUE(memory.VisitCanonical("T 1\n"));
  EXPECT_FALSE(memory.VisitCanonical("T 1\n"));
  EXPECT_EQ(memory.count, 1u);
  EXPECT_TRUE(memory.Contains("T 1\n"));
  EXPECT_FALSE(memory.Contains("T 2\n"));
  // Two different texts under one hash are both kept.
  memory.by_hash[CopperHash("T 3\n")].push_back("collider");
  EXPECT_FALSE(memory.Contains("collider"));
  EXPECT_TRUE(memory.VisitCanonical("T 3\n"));
  EXPECT_TRUE(memory.Contains("T 3\n"));
  EXPECT_TRUE(memory.Visit(Base()));
  EXPECT_FALSE(memory.Visit(Base()));
}

TEST(SameDesignTest, CopperAndFillsDoNotCountPlacementDoes) {
  Board a = Base();
  Footprint footprint;
  footprint.reference = "U1";
  footprint.layer = "F.Cu";
  footprint.pads = {Pad{}};
  a.footprints = {footprint};
  Zone zone;
  zone.net = 1;
  a.zones = {zone};
  Board b = a;
  b.tracks.clear();
  b.vias.push_back(Via{{5, 5}, 1, 1, {}, 0, ""});
  b.zones[0].fills = {{{0, 0}, {1, 0}, {1, 1}}};
  b.footprints[0].pads[0].net_name = "renamed";
  EXPECT_TRUE(SameDesign(a, b));
  Board moved = a;
  moved.footprints[0].position.x += 1;
  EXPECT_FALSE(SameDesign(a, moved));
  Board rotated = a;
  rotated.footprints[0].rotation = 90000;
  EXPECT_FALSE(SameDesign(a, rotated));
  Board renet = a;
  renet.footprints[0].pads[0].net = 2;
  EXPECT_FALSE(SameDesign(a, renet));
}

}  // namespace
}  // namespace router::app

namespace router::app {
namespace {

TEST(AddedCopperTest, EqualItemsAreTakenInBoardOrder) {
  Board base;
  const Track a{{0, 0}, {10, 0}, 5, "F.Cu", 1, ""};
  const Track b{{0, 0}, {10, 0}, 5, "F.Cu", 2, ""};
  base.tracks = {a, a};
  Board board;
  board.tracks = {a, b, a, a, b};
  const AddedCopperResult added =
      AddedCopper(board, base, routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true}));
  EXPECT_TRUE(added.issues.empty());
  ASSERT_EQ(added.copper.segments.size(), 3u);
  EXPECT_EQ(added.copper.segments[0].net, 2);
  EXPECT_EQ(added.copper.segments[1].net, 1);  // the third equal track, after two were taken
  EXPECT_EQ(added.copper.segments[2].net, 2);

  base.tracks.push_back(a);
  base.tracks.push_back(a);  // one more than the board holds
  EXPECT_EQ(AddedCopper(board, base, routing::RoutingStackup({"F.Cu"}, {true})).issues.size(), 1u);
}

}  // namespace
}  // namespace router::app
