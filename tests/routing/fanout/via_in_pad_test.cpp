#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_model.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;

constexpr int64_t kMm = 1000000;

// A 4 x 4 ball grid at 1 mm pitch (balls 500000 wide, net = 10 + index) at
// (10, 10) mm, a two-pad chip of nets 30 and 31, and a through-hole pad of
// net 40.
Board PolicyBoard() {
  Board board = testing::RectangleBoard(30 * kMm, 30 * kMm);
  std::vector<Pad> balls;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      balls.push_back(MakePad(std::string(1, static_cast<char>('A' + r)) + std::to_string(c + 1), "smd", "circle",
                              {c * kMm, r * kMm}, {500000, 500000}, 10 + r * 4 + c));
    }
  }
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm}, balls);
  AddFootprint(board, "R1", {20 * kMm, 20 * kMm},
               {MakePad("1", "smd", "rect", {-750000, 0}, {600000, 900000}, 30),
                MakePad("2", "smd", "rect", {750000, 0}, {600000, 900000}, 31)});
  AddFootprint(board, "J1", {25 * kMm, 5 * kMm},
               {MakePad("1", "thru_hole", "circle", {0, 0}, {1700000, 1700000}, 40, {"*.Cu"})});
  board.RebuildDerivedData();
  return board;
}

RoutingConfig FilledCapped() {
  RoutingConfig config;
  config.via_in_pad.mode = ViaInPadMode::filled_capped;
  return config;
}

TEST(ViaInPadTest, EnabledBySwitchOrMode) {
  RoutingConfig config;
  EXPECT_FALSE(ViaInPadEnabled(config));
  config.via_in_pad.fill_drill_max = 300000;  // a drill range alone does nothing
  EXPECT_FALSE(ViaInPadEnabled(config));
  config.via_on_pad_allowed = true;
  EXPECT_TRUE(ViaInPadEnabled(config));
  EXPECT_TRUE(ViaInPadEnabled(FilledCapped()));
}

TEST(ViaInPadTest, SwitchedOffEveryTouchIsAnOverlap) {
  const Board board = PolicyBoard();
  const RoutingConfig config;
  const ViaInPadCheck own = CheckViaOnPads(board, config, {10 * kMm, 10 * kMm}, 400000, 200000, 10);
  EXPECT_EQ(own, (ViaInPadCheck{false, "ROUTING_VIA_PAD_OVERLAP", "U1:A1", 0}));
  EXPECT_EQ(CheckViaOnPads(board, config, {15 * kMm, 15 * kMm}, 400000, 200000, 10),
            (ViaInPadCheck{true, "", "", 0}));
}

TEST(ViaInPadTest, VerdictsWithViasInPads) {
  const Board board = PolicyBoard();
  const RoutingConfig on = FilledCapped();
  RoutingConfig chips = on;
  chips.via_in_pad.chips = true;
  RoutingConfig ranged = on;
  ranged.via_in_pad.fill_drill_min = 200000;
  ranged.via_in_pad.fill_drill_max = 300000;
  RoutingConfig allowed;
  allowed.via_on_pad_allowed = true;  // alone: mode none, no drill range
  const Point a1{10 * kMm, 10 * kMm};
  struct Case {
    const char* what;
    const RoutingConfig* config;
    Point at;
    int64_t diameter, drill;
    int32_t net;
    std::string code, message;
    int64_t hosting;
  };
  const std::vector<Case> cases = {
      {"centred in its own ball", &on, a1, 400000, 200000, 10, "", "", 1},
      {"the switch alone", &allowed, a1, 400000, 200000, 10, "", "", 1},
      {"1 nm off the ball's centre", &on, {a1.x + 1, a1.y}, 400000, 200000, 10, "ROUTING_VIA_IN_PAD_OFF_CENTRE",
       "U1:A1", 0},
      {"as wide as the ball plus one (radius truncates)", &on, a1, 500001, 200000, 10, "", "", 1},
      {"wider than the ball", &on, a1, 500002, 200000, 10, "ROUTING_VIA_IN_PAD_PARTIAL", "U1:A1", 0},
      {"another net's ball", &on, a1, 400000, 200000, 11, "ROUTING_VIA_PAD_OVERLAP", "U1:A1", 0},
      {"no net", &on, a1, 400000, 200000, 0, "ROUTING_VIA_PAD_OVERLAP", "U1:A1", 0},
      {"a chip pad", &on, {19250000, 20 * kMm}, 400000, 200000, 30, "ROUTING_VIA_IN_PAD_NOT_PERMITTED", "R1:1", 0},
      {"a chip pad with chips on", &chips, {19250000, 20 * kMm}, 400000, 200000, 30, "", "", 1},
      {"a through-hole pad", &on, {25 * kMm, 5 * kMm}, 400000, 200000, 40, "ROUTING_VIA_IN_PAD_NOT_PERMITTED",
       "J1:1", 0},
      {"drill inside the range", &ranged, a1, 400000, 300000, 10, "", "", 1},
      {"drill beyond the range", &ranged, a1, 400000, 350000, 10, "ROUTING_VIA_NOT_FILLABLE", "U1:A1", 0},
      {"touching nothing", &on, {15 * kMm, 15 * kMm}, 400000, 200000, 10, "", "", 0},
      // Between A1 and A2, touching both: A1 is its net's but off centre.
      {"own and foreign pads", &on, {10500000, 10 * kMm}, 600000, 200000, 10, "ROUTING_VIA_IN_PAD_OFF_CENTRE",
       "U1:A1", 0},
      {"foreign pad first", &on, {10500000, 10 * kMm}, 600000, 200000, 11, "ROUTING_VIA_PAD_OVERLAP", "U1:A1", 0},
  };
  for (const Case& c : cases) {
    const ViaInPadCheck check = CheckViaOnPads(board, *c.config, c.at, c.diameter, c.drill, c.net);
    EXPECT_EQ(check.allowed, c.code.empty()) << c.what;
    EXPECT_EQ(check.code, c.code) << c.what;
    EXPECT_EQ(check.message, c.message) << c.what;
    EXPECT_EQ(check.hosting_pads, c.hosting) << c.what;
  }
}

TEST(ViaInPadTest, HostingFamiliesAndExposedPads) {
  Board board = PolicyBoard();
  RoutingConfig on = FilledCapped();
  EXPECT_TRUE(PadMayHostVia(board, on, 0, 0));   // grid array: on by default
  EXPECT_FALSE(PadMayHostVia(board, on, 1, 0));  // chip: off by default
  EXPECT_FALSE(PadMayHostVia(board, on, 2, 0));  // through-hole
  EXPECT_FALSE(PadMayHostVia(board, on, 7, 0));  // no such footprint
  on.via_in_pad.grid_arrays = false;
  EXPECT_FALSE(PadMayHostVia(board, on, 0, 0));
  EXPECT_FALSE(PadMayHostVia(board, RoutingConfig{}, 0, 0));  // switched off
  // A pad at least four times the median surface-pad area follows the
  // exposed switch alone, even on a grid array.
  board.footprints[0].pads[5].size = {2 * kMm, 2 * kMm};
  on.via_in_pad.exposed_pads = true;
  EXPECT_TRUE(PadMayHostVia(board, on, 0, 5));
  EXPECT_FALSE(PadMayHostVia(board, on, 0, 0));
  on.via_in_pad.exposed_pads = false;
  on.via_in_pad.grid_arrays = true;
  EXPECT_FALSE(PadMayHostVia(board, on, 0, 5));
  // Custom and trapezoid pads have no inscribed radius.
  board.footprints[0].pads[0].shape = "custom";
  EXPECT_FALSE(PadMayHostVia(board, on, 0, 0));
}

TEST(ViaInPadTest, PadsUnderAViaWithAndWithoutDerivedOutlines) {
  Board board = PolicyBoard();
  const std::vector<PadUnderVia> expected = {{0, 0}, {0, 1}};
  EXPECT_EQ(PadsUnderVia(board, {10500000, 10 * kMm}, 300000), expected);
  // Touching at exactly the radius is no touch.
  EXPECT_TRUE(PadsUnderVia(board, {10500000, 10 * kMm}, 250000).empty());
  // Stale outlines (a pad added) fall back to computed corners.
  board.footprints[2].pads.push_back(MakePad("2", "smd", "rect", {0, 3 * kMm}, {kMm, kMm}, 41));
  EXPECT_EQ(PadsUnderVia(board, {25 * kMm, 8 * kMm}, 0), (std::vector<PadUnderVia>{{2, 1}}));
  EXPECT_EQ(PadsUnderVia(board, {10500000, 10 * kMm}, 300000), expected);
}

// The screened check gives the exact check's verdict everywhere: swept
// over the board at a quarter millimetre, for every net a via could have,
// with vias in pads off and on, and with the derived pad outlines current
// and stale (a footprint moved after they were made).
TEST(ViaInPadTest, ScreenedCheckGivesTheExactVerdict) {
  Board current = PolicyBoard();
  Board stale = PolicyBoard();
  stale.footprints[1].position = Point{21 * kMm, 20 * kMm};
  for (const Board* board : {&current, &stale}) {
    const PadBoxScreen screen(*board);
    for (const RoutingConfig& config : {RoutingConfig{}, FilledCapped()}) {
      uint64_t refused = 0;
      for (int64_t x = 8 * kMm; x <= 27 * kMm; x += kMm / 4) {
        for (int64_t y = 3 * kMm; y <= 22 * kMm; y += kMm / 4) {
          for (const int32_t net : {0, 10, 15, 30, 40}) {
            const ViaInPadCheck exact = CheckViaOnPads(*board, config, {x, y}, 600000, 300000, net);
            EXPECT_EQ(CheckViaOnPads(*board, config, {x, y}, 600000, 300000, net, &screen), exact)
                << x << "," << y << " net " << net;
            if (!exact.allowed) ++refused;
          }
        }
      }
      EXPECT_GT(refused, 0u);
    }
  }
}

}  // namespace
}  // namespace router::routing
