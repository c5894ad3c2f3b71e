#include "routing/fanout/pad_neck_escape.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::AddThroughPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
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


// A row of eight 0.3 mm pads at 0.5 mm pitch: a 0.25 mm track at 0.25 mm
// clearance cannot pass between neighbours, a 0.1 mm neck can. Each net has
// a through-hole pin far below, so every pad wants a connection.
Board PadRowBoard() {
  Board board = FixtureBoard(30 * kMm, 30 * kMm, {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"});
  const uint64_t chip = AddFootprint(board, "U1", Point{15 * kMm, 10 * kMm});
  const uint64_t pins = AddFootprint(board, "J1", Point{6 * kMm, 25 * kMm});
  for (int i = 0; i < 8; ++i) {
    const int32_t net = i + 1;
    AddSmdPad(board, chip, std::to_string(net), Point{-1750000 + i * 500000, 0}, Point{300000, 1200000}, net);
    AddThroughPad(board, pins, std::to_string(net), Point{i * 2540000, 0}, 1700000, 1000000, net);
  }
  board.RebuildDerivedData();
  return board;
}

RoutingConfig NeckConfig() {
  RoutingConfig config = FixtureConfig();
  config.neck_down_allowed = true;
  config.neck_down_width = 100000;
  return config;
}

TEST(EscapeNeckedPadsTest, NecksLeaveTheTightPadsAndEndAtFullWidth) {
  const Board board = PadRowBoard();
  const RoutingConfig config = NeckConfig();
  const PadNeckEscapeResult result = EscapeNeckedPads(board, config);
  EXPECT_GT(result.escaped, 0u);
  EXPECT_EQ(result.narrow_pads, result.escaped + result.refusals.size());
  EXPECT_EQ(result.preview.segments.size(), 3 * result.escaped);
  EXPECT_TRUE(result.preview.vias.empty());
  ASSERT_EQ(result.stubs.size(), result.escaped);
  std::set<std::tuple<RoutingLayer, int64_t, int64_t>> ends;
  for (const GridArrayEscapeStub& stub : result.stubs) {
    SCOPED_TRACE(stub.ball);
    EXPECT_EQ(stub.ball.rfind("U1:", 0), 0u);
    EXPECT_EQ(stub.side, "outward");
    EXPECT_TRUE(stub.ends_at_full_width);
    ASSERT_EQ(stub.segments.size(), 3u);
    EXPECT_EQ(stub.segments[0].start, stub.pad_position);
    EXPECT_EQ(stub.segments[0].width, 100000);
    EXPECT_EQ(stub.segments[1].width, 100000);
    EXPECT_EQ(stub.segments[2].width, config.trace_width);
    EXPECT_EQ(stub.segments[2].end, stub.end);
    // Within the neck reach of the pad, on the grid, and each end once.
    EXPECT_LE(std::llabs(stub.segments[1].end.y - stub.pad_position.y), 600000 + config.neck_down_reach);
    EXPECT_EQ(stub.segments[1].end.x % config.grid_step, 0);
    EXPECT_TRUE(ends.insert({stub.layer, stub.end.x, stub.end.y}).second);
  }
  // The same call gives the same necks.
  EXPECT_EQ(EscapeNeckedPads(board, config), result);
}

TEST(EscapeNeckedPadsTest, NothingWithoutANarrowerNeckOrForPouredNets) {
  const Board board = PadRowBoard();
  RoutingConfig off = NeckConfig();
  off.neck_down_allowed = false;
  EXPECT_EQ(EscapeNeckedPads(board, off), PadNeckEscapeResult{});
  RoutingConfig as_wide = NeckConfig();
  as_wide.neck_down_width = as_wide.trace_width;
  EXPECT_EQ(EscapeNeckedPads(board, as_wide).narrow_pads, 0u);
  RoutingConfig poured = NeckConfig();
  poured.poured_nets = {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"};
  EXPECT_EQ(EscapeNeckedPads(board, poured).narrow_pads, 0u);
}

}  // namespace
}  // namespace router::routing
