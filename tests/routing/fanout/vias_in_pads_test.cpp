#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/fanout/via_in_pad.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/model/routing_model.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;
using testing::MakeVia;

constexpr int64_t kMm = 1000000;

const std::string kFirstParagraph =
    " via(s) are placed inside component pads. They must be filled, planarized and plated over (capped), planar "
    "and solderable, with the fill material stated on the fabrication drawing. This requirement is not carried by "
    "the DSN/SES or KiCad track data.";

// U1: two overlapping pads A1 and A2 of net 5 at (10, 10) mm, pad B1 of net 6
// at (14, 10) mm. Vias: in A1/A2 (net 5, drill 200000), on B1 but of net 5,
// in B1 of its own net 6 (drill 250000), and one touching no pad.
Board ViaBoard() {
  Board board = testing::RectangleBoard(30 * kMm, 30 * kMm);
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm},
               {MakePad("A1", "smd", "circle", {0, 0}, {kMm, kMm}, 5),
                MakePad("A2", "smd", "circle", {200000, 0}, {kMm, kMm}, 5),
                MakePad("B1", "smd", "circle", {4 * kMm, 0}, {kMm, kMm}, 6)});
  board.vias.push_back(MakeVia({10 * kMm, 10 * kMm}, 400000, 200000, 5));
  board.vias.push_back(MakeVia({14 * kMm, 10 * kMm}, 400000, 200000, 5));
  board.vias.push_back(MakeVia({14 * kMm, 10 * kMm}, 400000, 250000, 6));
  board.vias.push_back(MakeVia({20 * kMm, 20 * kMm}, 400000, 200000, 5));
  board.RebuildDerivedData();
  return board;
}

RoutingConfig ViasInPadsOn() {
  RoutingConfig config;
  config.via_in_pad.mode = ViaInPadMode::filled_capped;
  return config;
}

TEST(ViasInPadsTest, SwitchedOffListsNothing) {
  const std::vector<ViaInPad> vias = ViasInPads(ViaBoard(), RoutingConfig());
  EXPECT_TRUE(vias.empty());
  EXPECT_EQ(ViaInPadFabNote(vias, RoutingConfig()), "");
}

TEST(ViasInPadsTest, EachViaOnceWithTheFirstPadOfItsNet) {
  const std::vector<ViaInPad> vias = ViasInPads(ViaBoard(), ViasInPadsOn());
  EXPECT_EQ(vias, (std::vector<ViaInPad>{{0, "U1:A1", 200000}, {2, "U1:B1", 250000}}));
  // The switch alone turns the list on.
  RoutingConfig allowed;
  allowed.via_on_pad_allowed = true;
  EXPECT_EQ(ViasInPads(ViaBoard(), allowed), vias);
}

TEST(ViasInPadsTest, NoteTexts) {
  const std::vector<ViaInPad> two = {{0, "U1:A1", 200000}, {3, "U2:B7", 300000}};
  const std::string entries = "\nVias in pads:\n  U1:A1 drill 200000 nm\n  U2:B7 drill 300000 nm";
  const std::string confirm = " The board declares no fillable drill range: confirm the fab can fill these drills.";
  struct Case {
    int64_t min;
    int64_t max;
    std::string range;
  };
  const std::vector<Case> cases = {
      {0, 0, confirm},
      {150000, 0, confirm},  // a minimum without a maximum declares no range
      {150000, 300000, " Declared fillable drill range: 150000-300000 nm."},
      {-5, 300000, " Declared fillable drill range: -5-300000 nm."},
  };
  for (const Case& c : cases) {
    RoutingConfig config = ViasInPadsOn();
    config.via_in_pad.fill_drill_min = c.min;
    config.via_in_pad.fill_drill_max = c.max;
    EXPECT_EQ(ViaInPadFabNote(two, config), "2" + kFirstParagraph + c.range + entries) << c.min << " " << c.max;
  }
  EXPECT_EQ(ViaInPadFabNote({}, ViasInPadsOn()), "");
}

}  // namespace
}  // namespace router::routing
