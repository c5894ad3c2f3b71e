// The pad screen in front of the via-on-pad check never hides a pad the
// exact check would find.

#include <gtest/gtest.h>

#include <string>

#include "routing/maze/maze_grid.h"
#include "routing/model/routing_geometry.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

Board ScatteredPads() {
  Board board = FixtureBoard(40 * kMm, 40 * kMm, {"A", "B"});
  uint64_t state = 12345;
  auto next = [&state](uint64_t range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % range;
  };
  for (int i = 0; i < 40; ++i) {
    const uint64_t f = AddFootprint(board, "U" + std::to_string(i),
                                    Point{static_cast<int64_t>(next(38000)) * 1000 + kMm,
                                          static_cast<int64_t>(next(38000)) * 1000 + kMm},
                                    static_cast<int64_t>(next(8)) * 45000 + static_cast<int64_t>(next(1000)));
    AddSmdPad(board, f, "1", Point{static_cast<int64_t>(next(2000000)) - 1000000, 0},
              Point{static_cast<int64_t>(next(3000000)) + 100000, static_cast<int64_t>(next(3000000)) + 100000},
              1 + static_cast<int32_t>(i % 2));
  }
  return board;
}

TEST(PadBoxScreenTest, NeverHidesAPadTheExactCheckFinds) {
  Board board = ScatteredPads();
  for (const bool derived : {false, true}) {
    if (derived) board.RebuildDerivedData();
    const PadBoxScreen screen(board);
    const RoutingConfig config = FixtureConfig();
    uint64_t screened = 0;
    uint64_t touching = 0;
    for (int64_t x = 0; x <= 40 * kMm; x += 400000) {
      for (int64_t y = 0; y <= 40 * kMm; y += 400000) {
        for (const int64_t diameter : {int64_t{0}, int64_t{800000}, int64_t{2000000}}) {
          const bool exact_touch = ViaOverlappingPad(board, Point{x, y}, diameter / 2).has_value();
          const bool may = screen.MayTouch(Point{x, y}, diameter / 2);
          ASSERT_TRUE(may || !exact_touch) << x << "," << y << " d " << diameter;
          if (!may) {
            ++screened;
            ASSERT_TRUE(CheckViaOnPads(board, config, Point{x, y}, diameter, 400000, 1).allowed);
          }
          touching += exact_touch ? 1 : 0;
        }
      }
    }
    // The screen does spare most probes, and the fixture has pads to find.
    EXPECT_GT(screened, 4000u);
    EXPECT_GT(touching, 40u);
  }
}

TEST(PadBoxScreenTest, StaleOutlinesAreNotTrusted) {
  Board board = FixtureBoard(20 * kMm, 20 * kMm, {"A"});
  const uint64_t f = AddFootprint(board, "R1", Point{5 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.RebuildDerivedData();
  board.footprints[f].position = Point{15 * kMm, 15 * kMm};  // moved, not rebuilt
  const PadBoxScreen screen(board);
  EXPECT_TRUE(screen.MayTouch(Point{15 * kMm, 15 * kMm}, 0));
  EXPECT_FALSE(screen.MayTouch(Point{5 * kMm, 5 * kMm}, 0));
  EXPECT_FALSE(PadBoxScreen().MayTouch(Point{0, 0}, kMm));
}

}  // namespace
}  // namespace router::routing
