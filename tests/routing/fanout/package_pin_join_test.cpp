#include "routing/fanout/package_pin_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace router::routing {
namespace {

Pad SmdPad(const std::string& number, Point offset, int32_t net) {
  Pad pad;
  pad.number = number;
  pad.type = "smd";
  pad.shape = "rect";
  pad.offset = offset;
  pad.size = {300000, 600000};
  pad.net = net;
  return pad;
}

// U1 at (10 mm, 10 mm) turned by 90 degrees, pins of nets 5, 5, 6 along x;
// U2 at (20 mm, 10 mm) with one pin of net 5.
Board TwoPackages() {
  Board board;
  Footprint u1;
  u1.reference = "U1";
  u1.layer = "F.Cu";
  u1.position = {10000000, 10000000};
  u1.rotation = 90000;
  u1.pads = {SmdPad("1", {-650000, 0}, 5), SmdPad("2", {0, 0}, 5), SmdPad("3", {650000, 0}, 6)};
  Footprint u2;
  u2.reference = "U2";
  u2.layer = "F.Cu";
  u2.position = {20000000, 10000000};
  u2.pads = {SmdPad("1", {0, 0}, 5)};
  board.footprints = {u1, u2};
  return board;
}

TEST(IsPackagePinJoinTest, NeedsTwoAnchorsOfTheNetOnOneFootprint) {
  const Board board = TwoPackages();
  const Footprint& u1 = board.footprints[0];
  const Point p1 = board.PadBoardPosition(u1, u1.pads[0]);
  const Point p2 = board.PadBoardPosition(u1, u1.pads[1]);
  const Point p3 = board.PadBoardPosition(u1, u1.pads[2]);
  const Point q1 = board.PadBoardPosition(board.footprints[1], board.footprints[1].pads[0]);
  // The rotation moved the pins off the footprint's x axis: anchors, not
  // local offsets, are compared.
  ASSERT_NE(p1.y, p2.y);

  struct Case {
    const char* title;
    Point a;
    Point b;
    int32_t net;
    bool join;
  };
  const std::vector<Case> cases = {
      {"two pins of net 5", p1, p2, 5, true},
      {"either direction", p2, p1, 5, true},
      {"wrong net asked", p1, p2, 6, false},
      {"one pin of another net", p2, p3, 5, false},
      {"zero length", p1, p1, 5, false},
      {"net 0", p1, p2, 0, false},
      {"negative net", p1, p2, -1, false},
      {"pins of different footprints", p2, q1, 5, false},
      {"one nanometre off an anchor", p1, {p2.x + 1, p2.y}, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPackagePinJoin(board, c.a, c.b, c.net), c.join) << c.title;
  }
}

TEST(IsPackagePinJoinTest, PadTypeDoesNotMatter) {
  Board board = TwoPackages();
  board.footprints[0].pads[0].type = "thru_hole";
  const Footprint& u1 = board.footprints[0];
  EXPECT_TRUE(IsPackagePinJoin(board, board.PadBoardPosition(u1, u1.pads[0]),
                               board.PadBoardPosition(u1, u1.pads[1]), 5));
}

}  // namespace
}  // namespace router::routing
