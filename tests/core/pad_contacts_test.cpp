#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "core/pad_geometry.h"

namespace router {
namespace {

Footprint At(Point position, int64_t rotation = 0, std::string layer = "F.Cu") {
  Footprint footprint;
  footprint.layer = std::move(layer);
  footprint.position = position;
  footprint.rotation = rotation;
  return footprint;
}

Pad MakePad(std::string shape, Point size, int32_t net = 1, std::vector<std::string> layers = {"F.Cu"}) {
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = std::move(shape);
  pad.size = size;
  pad.net = net;
  pad.net_name = "N" + std::to_string(net);
  pad.layers = std::move(layers);
  return pad;
}

Board TwoLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  return board;
}

TEST(FillReachesPadTest, CentreCoveredOrAVertexInsideByTheMargin) {
  const Board board = TwoLayerBoard();
  const Footprint footprint = At({0, 0});
  const Pad pad = MakePad("rect", {1000000, 1000000});
  struct Case {
    const char* name;
    std::vector<Point> fill;
    bool expected;
  };
  const auto triangle_from = [](Point tip) {
    return std::vector<Point>{tip, {5000000, -1000000}, {5000000, 1000000}};
  };
  const Case cases[] = {
      {"covers the centre, vertices far away",
       {{-10000000, -10000000}, {10000000, -10000000}, {10000000, 10000000}, {-10000000, 10000000}},
       true},
      {"vertex on the pad edge", triangle_from({500000, 0}), false},
      {"vertex inside the margin", triangle_from({490001, 0}), false},
      {"vertex exactly at the margin", triangle_from({490000, 0}), true},
      {"vertex well inside", triangle_from({100000, 300000}), true},
      {"empty fill", {}, false},
      {"a lone vertex inside the pad", {{0, 100000}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(board.FillReachesPad(c.fill, SortedByX(c.fill), footprint, pad), c.expected) << c.name;
  }
}

TEST(SortedByXTest, SortsByXThenY) {
  EXPECT_EQ(SortedByX({{3, 1}, {-2, 5}, {3, -1}, {0, 0}}), (std::vector<Point>{{-2, 5}, {0, 0}, {3, -1}, {3, 1}}));
  EXPECT_TRUE(PointInFill({1, 1}, {{0, 0}, {4, 0}, {0, 4}}));
  EXPECT_FALSE(PointInFill({3, 3}, {{0, 0}, {4, 0}, {0, 4}}));
}

TEST(PadsShareCopperTest, Table) {
  struct Case {
    const char* name;
    Footprint footprint1;
    Pad pad1;
    Footprint footprint2;
    Pad pad2;
    bool expected;
  };
  const Pad mm = MakePad("rect", {1000000, 1000000});
  Pad unnetted = mm;
  unnetted.net = 0;
  Pad other_net = mm;
  other_net.net = 2;
  Pad back_only = mm;
  back_only.layers = {"B.Cu"};
  Pad all_copper = mm;
  all_copper.layers = {"*.Cu"};
  all_copper.type = "thru_hole";
  Pad both_sides = mm;
  both_sides.layers = {"B.Cu", "F.Cu"};
  Pad plated_both_sides = both_sides;
  plated_both_sides.type = "thru_hole";
  Pad own_layer = mm;
  own_layer.layers = {};
  Pad hole = mm;
  hole.type = "np_thru_hole";
  Pad strip = MakePad("rect", {1000000, 30000});
  Pad small = MakePad("rect", {100000, 100000});
  Pad big_circle = MakePad("circle", {2000000, 2000000});
  Pad small_circle = MakePad("circle", {200000, 200000});
  Pad oval = MakePad("oval", {1000000, 600000});
  Pad long_oval = MakePad("oval", {3000000, 200000});
  Pad tall_oval = MakePad("oval", {200000, 3000000});

  const Case cases[] = {
      {"overlapping square of 100000", At({0, 0}), mm, At({900000, 900000}), mm, true},
      {"net 0", At({0, 0}), unnetted, At({900000, 900000}), unnetted, false},
      {"different nets", At({0, 0}), mm, At({900000, 900000}), other_net, false},
      {"no common layer", At({0, 0}), mm, At({900000, 900000}), back_only, false},
      {"every copper layer", At({0, 0}), all_copper, At({900000, 900000}), back_only, true},
      {"a surface pad counts on its first layer only", At({0, 0}), both_sides, At({900000, 900000}), back_only, false},
      {"a surface pad on its first layer", At({0, 0}), both_sides, At({900000, 900000}), mm, true},
      {"a plated pad on every layer it lists", At({0, 0}), plated_both_sides, At({900000, 900000}), back_only, true},
      {"a hole without copper", At({0, 0}), mm, At({100000, 0}), hole, false},
      {"own layer only: the footprint's", At({0, 0}), own_layer, At({900000, 900000}), mm, true},
      {"own layer on the other side", At({0, 0}, 0, "B.Cu"), own_layer, At({900000, 900000}), mm, false},
      {"strip 30000 long and 1 wide", At({0, 0}), mm, At({999999, 0}), strip, true},
      // Copper that touches or overlaps at all is shared, however little.
      {"corner of 10000 by 10000", At({0, 0}), small, At({90000, 90000}), small, true},
      {"edges touching", At({0, 0}), mm, At({1000000, 0}), mm, true},
      {"corners touching", At({0, 0}), mm, At({1000000, 1000000}), mm, true},
      {"apart", At({0, 0}), mm, At({1000001, 0}), mm, false},
      {"tangent circles", At({0, 0}), big_circle, At({1100000, 0}), small_circle, false},
      {"circles overlapping by 1 nm", At({0, 0}), big_circle, At({1099999, 0}), small_circle, true},
      {"centre inside the other circle", At({0, 0}), big_circle, At({900000, 0}), small_circle, true},
      {"shrunk ovals reach each other", At({0, 0}), oval, At({800000, 0}), oval, true},
      {"crossing ovals without a vertex inside", At({0, 0}), long_oval, At({0, 0}), tall_oval, true},
      {"ovals side by side", At({0, 0}), long_oval, At({1700000, 0}), tall_oval, false},
      {"rotated pads still judged", At({0, 0}, 45000), mm, At({700000, 0}, 45000), mm, true},
  };
  const Board board = TwoLayerBoard();
  for (const Case& c : cases) {
    EXPECT_EQ(board.PadsShareCopper(c.footprint1, c.pad1, c.footprint2, c.pad2), c.expected) << c.name;
    EXPECT_EQ(board.PadsShareCopper(c.footprint2, c.pad2, c.footprint1, c.pad1), c.expected) << c.name << " (swapped)";
  }
  // Without any board layer there is no common copper layer.
  EXPECT_FALSE(Board{}.PadsShareCopper(At({0, 0}), mm, At({900000, 900000}), mm));
}

TEST(PadsJumperedTest, Table) {
  Footprint footprint = At({0, 0});
  footprint.pads = {MakePad("rect", {1, 1}), MakePad("rect", {1, 1}), MakePad("rect", {1, 1}),
                    MakePad("rect", {1, 1}), MakePad("rect", {1, 1})};
  footprint.pads[0].number = "1";
  footprint.pads[1].number = "1";
  footprint.pads[2].number = "3";
  footprint.pads[3].number = "4";
  footprint.pads[4].number = "";
  const auto& pads = footprint.pads;
  EXPECT_FALSE(Board::PadsJumpered(footprint, pads[0], pads[1]));  // equal numbers, flag off
  footprint.jumper_pad_groups = {{"1", "2", "3"}, {"4"}};
  EXPECT_TRUE(Board::PadsJumpered(footprint, pads[0], pads[1]));   // a group names "1"
  EXPECT_TRUE(Board::PadsJumpered(footprint, pads[0], pads[2]));   // one group holds both
  EXPECT_TRUE(Board::PadsJumpered(footprint, pads[2], pads[1]));
  EXPECT_FALSE(Board::PadsJumpered(footprint, pads[0], pads[3]));
  EXPECT_FALSE(Board::PadsJumpered(footprint, pads[4], pads[4]));
  footprint.duplicate_pad_numbers_are_jumpers = true;
  EXPECT_TRUE(Board::PadsJumpered(footprint, pads[0], pads[1]));
  EXPECT_FALSE(Board::PadsJumpered(footprint, pads[0], pads[0]));  // a pad is not its own jumper
  Pad unnumbered = pads[4];
  EXPECT_FALSE(Board::PadsJumpered(footprint, pads[4], unnumbered));
}

TEST(PadMaskClearanceTest, Table) {
  struct Case {
    const char* name;
    std::vector<std::string> pad_layers;
    std::optional<int64_t> pad_margin;
    std::optional<int64_t> footprint_margin;
    int64_t board_margin;
    int64_t copper_clearance;
    bool bridge_ignored;
    const char* layer;
    int64_t expected;
  };
  const Case cases[] = {
      {"inner layer", {"*.Cu", "*.Mask"}, 50000, {}, 0, 0, false, "In1.Cu", 0},
      {"negative board margin", {"F.Cu", "F.Mask"}, {}, {}, -50000, 0, false, "F.Cu", 0},
      {"board margin", {"F.Cu", "F.Mask"}, {}, {}, 50000, 0, false, "F.Cu", 50000},
      {"footprint before board", {"F.Cu", "F.Mask"}, {}, 20000, 50000, 0, false, "F.Cu", 20000},
      {"pad before footprint", {"F.Cu", "F.Mask"}, 10000, 20000, 50000, 0, false, "F.Cu", 10000},
      {"plus the project clearance", {"F.Cu", "F.Mask"}, 10000, {}, 0, 5000, false, "F.Cu", 15000},
      {"negative margin plus clearance", {"F.Cu", "F.Mask"}, -10000, {}, 0, 5000, false, "F.Cu", 5000},
      {"front mask on the back", {"F.Cu", "F.Mask"}, 10000, {}, 0, 0, false, "B.Cu", 0},
      {"both sides, front", {"*.Cu", "F&B.Mask"}, 10000, {}, 0, 0, false, "F.Cu", 10000},
      {"both sides, back", {"*.Cu", "F&B.Mask"}, 10000, {}, 0, 0, false, "B.Cu", 10000},
      {"every mask", {"*.Cu", "*.Mask"}, 10000, {}, 0, 0, false, "B.Cu", 10000},
      {"no mask opening", {"F.Cu"}, 10000, {}, 0, 0, false, "F.Cu", 0},
      {"bridging ignored", {"F.Cu", "F.Mask"}, 10000, {}, 0, 5000, true, "F.Cu", 0},
  };
  for (const Case& c : cases) {
    Board board = TwoLayerBoard();
    board.pad_to_mask_clearance = c.board_margin;
    board.solder_mask_to_copper_clearance = c.copper_clearance;
    board.solder_mask_bridge_ignored = c.bridge_ignored;
    Footprint footprint = At({0, 0});
    footprint.solder_mask_margin = c.footprint_margin;
    Pad pad = MakePad("rect", {1000, 1000}, 1, c.pad_layers);
    pad.solder_mask_margin = c.pad_margin;
    EXPECT_EQ(board.PadMaskClearance(footprint, pad, c.layer), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace router
