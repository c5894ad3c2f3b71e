#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

Track TrackOn(int32_t net, const std::string& name) {
  Track track;
  track.net = net;
  track.net_name = name;
  return track;
}

std::vector<std::pair<int32_t, std::string>> NetList(const Board& board) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const Net& net : board.nets) out.emplace_back(net.code, net.name);
  return out;
}

using List = std::vector<std::pair<int32_t, std::string>>;

TEST(NetIdentityTest, DeclaredBoardIsOnlySorted) {
  Board board;
  board.nets = {{2, "B"}, {0, ""}, {1, "A"}};
  board.tracks = {TrackOn(1, "A"), TrackOn(2, "")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {1, "A"}, {2, "B"}}));
  EXPECT_EQ(board.tracks[1].net, 2);
  EXPECT_TRUE(board.issues.empty());
}

TEST(NetIdentityTest, NewNamesFillGapsInByteOrder) {
  Board board;
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}, {5, "E"}};
  board.tracks = {TrackOn(0, "z"), TrackOn(0, "Y"), TrackOn(0, "+5V")};
  board.footprints.emplace_back();
  Pad pad;
  pad.net_name = "1V8";
  board.footprints[0].pads.push_back(pad);
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {1, "A"}, {2, "B"}, {3, "+5V"}, {4, "1V8"}, {5, "E"}, {6, "Y"}, {7, "z"}}));
  EXPECT_EQ(board.tracks[0].net, 7);
  EXPECT_EQ(board.footprints[0].pads[0].net, 4);
}

TEST(NetIdentityTest, FootprintGraphicsAndKeepoutsAreNotVisited) {
  Board board;
  board.footprints.emplace_back();
  Graphic graphic;
  graphic.net_name = "ONLY_HERE";
  board.footprints[0].graphics.push_back(graphic);
  AssignNetIds(board);
  EXPECT_TRUE(board.nets.empty());
}

// A number declared without a name still belongs to its own net: a new name
// must not be merged into it.
TEST(NetIdentityTest, UnnamedDeclarationKeepsItsNumber) {
  Board board;
  board.nets = {{0, ""}, {1, ""}};
  board.tracks = {TrackOn(1, ""), TrackOn(0, "X")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {1, ""}, {2, "X"}}));
  EXPECT_EQ(board.tracks[1].net, 2);
}

// Items that carry a number with an undeclared name keep the name on that
// number, so name-only items of the same net join them instead of forming a
// second net.
TEST(NetIdentityTest, UndeclaredNameKeepsTheNumberItsItemsCarry) {
  Board board;
  board.nets = {{0, ""}, {1, "A"}};
  board.tracks = {TrackOn(5, "X"), TrackOn(0, "X"), TrackOn(0, "Y")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {1, "A"}, {2, "Y"}, {5, "X"}}));
  EXPECT_EQ(board.tracks[1].net, 5);
  EXPECT_TRUE(board.issues.empty());
}

TEST(NetIdentityTest, UnnamedDeclarationTakesTheNameItsItemsCarry) {
  Board board;
  board.nets = {{0, ""}, {3, ""}};
  board.tracks = {TrackOn(3, "X"), TrackOn(0, "X")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {3, "X"}}));
  EXPECT_EQ(board.tracks[1].net, 3);
}

// A name declared without a number gets its number in place, so the net list
// never holds the name twice (once under the not-connected number).
TEST(NetIdentityTest, NameOnlyDeclarationIsNumberedInPlace) {
  Board board;
  board.nets = {{0, ""}, {0, "GND"}, {0, "UNUSED"}};
  board.tracks = {TrackOn(0, "GND")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{0, ""}, {0, "UNUSED"}, {1, "GND"}}));
  EXPECT_EQ(board.tracks[0].net, 1);
}

TEST(NetIdentityTest, MismatchesAreReportedAndItemsKeepTheirNumbers) {
  Board board;
  board.nets = {{0, ""}, {2, "GND"}, {3, "VCC"}};
  board.tracks = {TrackOn(5, "GND"), TrackOn(3, "GND"), TrackOn(3, "VCC")};
  AssignNetIds(board);
  EXPECT_EQ(board.tracks[0].net, 5);
  EXPECT_EQ(board.tracks[1].net, 3);
  ASSERT_EQ(board.issues.size(), 1u);
  EXPECT_EQ(board.issues[0].severity, 1);
  EXPECT_EQ(board.issues[0].code, "KICAD_NET_IDENTITY_MISMATCH");
  EXPECT_EQ(board.issues[0].message,
            "2 item(s) carry a net number and a net name that belong to different nets (first: number 5 with the "
            "name 'GND', which is net 2); each item keeps its number");
}

TEST(NetIdentityTest, NameDeclaredTwiceIsReported) {
  Board board;
  board.nets = {{4, "X"}, {7, "X"}};
  board.tracks = {TrackOn(0, "X"), TrackOn(4, "X")};
  AssignNetIds(board);
  EXPECT_EQ(NetList(board), (List{{4, "X"}, {7, "X"}}));
  EXPECT_EQ(board.tracks[0].net, 7);
  // The item on 4 matches a declaration of its name: no mismatch.
  ASSERT_EQ(board.issues.size(), 1u);
  EXPECT_EQ(board.issues[0].code, "KICAD_NET_DECLARED_TWICE");
  EXPECT_EQ(board.issues[0].message,
            "net 'X' is declared with the numbers 4, 7; items that name it without a number join net 7");
}

TEST(NetIdentityTest, EveryItemKindIsNumbered) {
  Board board;
  board.tracks = {TrackOn(0, "N")};
  board.arcs.emplace_back();
  board.arcs[0].net_name = "N";
  board.vias.emplace_back();
  board.vias[0].net_name = "N";
  board.zones.emplace_back();
  board.zones[0].net_name = "N";
  board.graphics.emplace_back();
  board.graphics[0].net_name = "N";
  board.keepouts.emplace_back();
  AssignNetIds(board);
  EXPECT_EQ(board.arcs[0].net, 1);
  EXPECT_EQ(board.vias[0].net, 1);
  EXPECT_EQ(board.zones[0].net, 1);
  EXPECT_EQ(board.graphics[0].net, 1);
}

}  // namespace
}  // namespace router::kicad::detail
