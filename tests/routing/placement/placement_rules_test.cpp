#include "routing/placement/placement_rules.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

// One footprint at (10 mm, 10 mm) with a 1 mm square pad of net 5.
Board OnePad(std::vector<std::string> pad_layers = {"F.Cu"}, int32_t net = 5) {
  Board board;
  Footprint fp;
  fp.reference = "U1";
  fp.layer = "F.Cu";
  fp.position = {10 * kMm, 10 * kMm};
  Pad pad;
  pad.number = "1";
  pad.shape = "rect";
  pad.type = "smd";
  pad.size = {kMm, kMm};
  pad.layers = std::move(pad_layers);
  pad.net = net;
  fp.pads.push_back(pad);
  board.footprints.push_back(fp);
  return board;
}

Track TrackTo(Point end, std::string layer, int32_t net = 5) {
  Track t;
  t.start = {0, 0};
  t.end = end;
  t.layer = std::move(layer);
  t.net = net;
  t.width = 200000;
  return t;
}

std::vector<LockReason> ReasonsOf(const Board& board, const PlacementRules& rules = {}) {
  const auto locks = FootprintLocks(board, rules);
  if (locks.empty()) return {};
  EXPECT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].footprint, 0u);
  return locks[0].reasons;
}

TEST(PlacementRulesTest, Defaults) {
  const PlacementRules rules;
  EXPECT_FALSE(rules.nudge || rules.rotate || rules.flip || rules.swap || rules.reassign);
  EXPECT_EQ(rules.cap, 0);
  EXPECT_TRUE(rules.apply_cap);
  EXPECT_FALSE(rules.swap_capped);
  EXPECT_EQ(rules.rotation_step, RotationStep::Deg90);
  EXPECT_EQ(static_cast<int32_t>(rules.rotation_step), 1);
  EXPECT_TRUE(rules.part_caps.empty() && rules.locked_parts.empty() && rules.equivalent_groups.empty() &&
              rules.swappable_pins.empty());
  EXPECT_EQ(rules.dead_end_near, 2000000);
  EXPECT_EQ(rules.dead_end_corridor, 1000000);
  EXPECT_EQ(rules.dead_end_budget, 200);
  EXPECT_EQ(static_cast<int32_t>(LockReason::Kicad), 0);
  EXPECT_EQ(static_cast<int32_t>(LockReason::Rules), 2);
}

TEST(PlacementRulesTest, AllReasonsInOrder) {
  Board board = OnePad();
  board.footprints[0].locked = true;
  board.tracks.push_back(TrackTo({10 * kMm, 10 * kMm}, "F.Cu"));
  PlacementRules rules;
  rules.locked_parts = {"R9", "U1"};
  EXPECT_EQ(ReasonsOf(board, rules),
            (std::vector<LockReason>{LockReason::Kicad, LockReason::DesignerCopper, LockReason::Rules}));
  rules.locked_parts = {"u1"};  // case-sensitive
  EXPECT_EQ(ReasonsOf(board, rules), (std::vector<LockReason>{LockReason::Kicad, LockReason::DesignerCopper}));
  EXPECT_TRUE(FootprintLocks(Board{}, rules).empty());
}

TEST(PlacementRulesTest, DesignerCopperOnThePadsLayers) {
  struct Case {
    std::vector<std::string> pad_layers;
    std::string track_layer;
    Point end;
    int32_t track_net;
    bool locked;
  };
  const Case cases[] = {
      {{"F.Cu"}, "F.Cu", {10 * kMm, 10 * kMm}, 5, true},            // ends on the anchor
      {{"F.Cu"}, "F.Cu", {10 * kMm + 200000, 10 * kMm}, 5, true},   // ends in the copper
      {{"F.Cu"}, "F.Cu", {10 * kMm + 495000, 10 * kMm}, 5, false},  // within the join margin of the edge
      {{"F.Cu"}, "B.Cu", {10 * kMm, 10 * kMm}, 5, false},
      {{"*.Cu"}, "B.Cu", {10 * kMm, 10 * kMm}, 5, true},
      {{"F&B.Cu"}, "B.Cu", {10 * kMm, 10 * kMm}, 5, true},
      {{"F&B.Cu"}, "In1.Cu", {10 * kMm, 10 * kMm}, 5, false},
      {{}, "F.Cu", {10 * kMm, 10 * kMm}, 5, true},  // no layers: the footprint's
      {{"F.Cu"}, "F.Cu", {10 * kMm, 10 * kMm}, 6, false},  // another net
  };
  for (const Case& c : cases) {
    Board board = OnePad(c.pad_layers);
    board.tracks.push_back(TrackTo(c.end, c.track_layer, c.track_net));
    EXPECT_EQ(!FootprintLocks(board, {}).empty(), c.locked) << c.track_layer << " " << c.end.x;
  }
  // Pads of net 0 never lock for copper.
  Board unconnected = OnePad({"F.Cu"}, 0);
  unconnected.tracks.push_back(TrackTo({10 * kMm, 10 * kMm}, "F.Cu", 0));
  EXPECT_TRUE(FootprintLocks(unconnected, {}).empty());
}

TEST(PlacementRulesTest, ArcsViasAndZoneFills) {
  {
    Board board = OnePad();
    TrackArc arc;
    arc.start = {0, 0};
    arc.mid = {10 * kMm, 10 * kMm};  // the middle point is not tested
    arc.end = {20 * kMm, 0};
    arc.layer = "F.Cu";
    arc.net = 5;
    board.arcs.push_back(arc);
    EXPECT_TRUE(FootprintLocks(board, {}).empty());
    board.arcs[0].end = {10 * kMm, 10 * kMm};
    EXPECT_FALSE(FootprintLocks(board, {}).empty());
  }
  {
    // A via on the anchor of a pad without copper still locks.
    Board board = OnePad();
    board.footprints[0].pads[0].size = {0, 0};
    Via via;
    via.at = {10 * kMm, 10 * kMm};
    via.net = 5;
    board.vias.push_back(via);
    EXPECT_EQ(ReasonsOf(board), std::vector<LockReason>{LockReason::DesignerCopper});
  }
  {
    Board board = OnePad();
    Zone zone;
    zone.net = 5;
    zone.layers = {"F.Cu", "B.Cu"};
    zone.fills = {{{9 * kMm, 9 * kMm}, {11 * kMm, 9 * kMm}, {11 * kMm, 11 * kMm}, {9 * kMm, 11 * kMm}}};
    zone.fill_layers = {"B.Cu"};  // the fill's own layer, which the pad is not on
    board.zones.push_back(zone);
    EXPECT_TRUE(FootprintLocks(board, {}).empty());
    board.zones[0].fill_layers = {""};
    EXPECT_FALSE(FootprintLocks(board, {}).empty());
    board.zones[0].fill_layers.clear();
    EXPECT_FALSE(FootprintLocks(board, {}).empty());
  }
}

TEST(PlacementRulesNamesTest, RotationStepTextsReadBackExactly) {
  EXPECT_EQ(RotationStepName(RotationStep::Deg45), "45");
  EXPECT_EQ(RotationStepName(RotationStep::Deg90), "90");
  EXPECT_EQ(RotationStepName(RotationStep::Any), "any");
  EXPECT_EQ(RotationStepName(static_cast<RotationStep>(7)), "90");
  EXPECT_EQ(RotationStepFromName("45"), RotationStep::Deg45);
  EXPECT_EQ(RotationStepFromName("90"), RotationStep::Deg90);
  EXPECT_EQ(RotationStepFromName("any"), RotationStep::Any);
  for (const char* text : {"Any", "180", "", " 90", "90 "}) {
    EXPECT_FALSE(RotationStepFromName(text).has_value()) << text;
  }
}

TEST(PlacementRulesNamesTest, LockReasonTexts) {
  EXPECT_EQ(LockReasonName(LockReason::Kicad), "kicad");
  EXPECT_EQ(LockReasonName(LockReason::DesignerCopper), "designer_copper");
  EXPECT_EQ(LockReasonName(LockReason::Rules), "rules");
  EXPECT_EQ(LockReasonName(static_cast<LockReason>(5)), "rules");
}

}  // namespace
}  // namespace router::routing
