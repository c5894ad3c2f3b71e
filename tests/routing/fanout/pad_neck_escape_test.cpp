#include "routing/fanout/pad_neck_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::AddThroughPad;
using routing::testing::FixtureBoard;
using routing::testing::kMm;

TEST(NeckDownMayLeaveTest, SurfacePadsOfAnythingButGridArrays) {
  Board board = FixtureBoard(40 * kMm, 40 * kMm, {"A"});
  const uint64_t chip = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, chip, "1", Point{-kMm, 0}, Point{kMm, kMm}, 1);
  AddSmdPad(board, chip, "2", Point{kMm, 0}, Point{kMm, kMm}, 1);
  const uint64_t header = AddFootprint(board, "J1", Point{15 * kMm, 5 * kMm});
  AddThroughPad(board, header, "1", Point{0, 0}, 1700000, 1000000, 1);
  AddThroughPad(board, header, "2", Point{2540000, 0}, 1700000, 1000000, 1);
  const uint64_t bga = AddFootprint(board, "U1", Point{20 * kMm, 20 * kMm});
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      AddSmdPad(board, bga, std::string(1, static_cast<char>('A' + row)) + std::to_string(column + 1),
                Point{column * kMm, row * kMm}, Point{500000, 500000}, 1, "circle");
    }
  }
  const auto& f = board.footprints;
  EXPECT_TRUE(NeckDownMayLeave(f[chip], f[chip].pads[0]));
  EXPECT_FALSE(NeckDownMayLeave(f[header], f[header].pads[0]));
  EXPECT_FALSE(NeckDownMayLeave(f[bga], f[bga].pads[5]));
  // A huge surface pad of a chip may be left all the same.
  board.footprints[chip].pads[1].size = Point{9 * kMm, 9 * kMm};
  EXPECT_TRUE(NeckDownMayLeave(f[chip], f[chip].pads[1]));
}

}  // namespace
}  // namespace router::routing
