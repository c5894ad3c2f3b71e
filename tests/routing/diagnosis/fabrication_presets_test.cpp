#include "routing/diagnosis/fabrication_presets.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

TEST(FabricationPresets, TableOrderAndLookup) {
  const std::vector<FabricationRules>& presets = FabricationPresets();
  ASSERT_EQ(presets.size(), 6u);
  EXPECT_EQ(&presets, &FabricationPresets());
  const char* names[] = {"Manual", "JLCPCB 1-2 layer", "JLCPCB 4-6 layer", "PCBWay standard", "OSH Park 2 layer",
                         "Conservative"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(presets[i].name, names[i]);
  EXPECT_FALSE(presets[0].Any());
  EXPECT_TRUE(presets[1].Any());
  EXPECT_EQ(presets[4].minimum_via_diameter, 660400);

  EXPECT_EQ(FabricationPresetNamed("jlcpcb 4-6 LAYER"), &presets[2]);
  EXPECT_EQ(FabricationPresetNamed("Manual"), &presets[0]);
  for (const char* name : {"", "JLCPCB", " Manual", "Manual ", "acme"}) {
    EXPECT_EQ(FabricationPresetNamed(name), nullptr) << name;
  }
  FabricationRules edge_only;
  edge_only.minimum_edge_clearance = 1;
  EXPECT_TRUE(edge_only.Any());
}

TEST(FabricationPresets, ConfigurationChecksInOrder) {
  Board board;
  RoutingConfig config;
  config.trace_width = 100000;
  config.clearance = 127000;  // equal to the minimum: met
  config.via_diameter = 450000;
  config.via_drill = 300000;  // ring 75000 < 130000
  const FabricationReport report = CheckFabricationRules(board, config, *FabricationPresetNamed("JLCPCB 1-2 layer"));
  EXPECT_EQ(report.process, "JLCPCB 1-2 layer");
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].code, "FAB_TRACK_TOO_THIN");
  EXPECT_EQ(report.findings[0].message, "the track width is 0.100 mm; this process needs 0.127 mm");
  EXPECT_EQ(report.findings[1].code, "FAB_ANNULAR_RING_TOO_THIN");
  EXPECT_EQ(report.findings[1].measured, 75000);
  EXPECT_TRUE(report.unchecked.empty());

  const FabricationReport manual = CheckFabricationRules(board, config, FabricationPresets()[0]);
  EXPECT_TRUE(manual.findings.empty());
  EXPECT_TRUE(manual.unchecked.empty());

  FabricationRules partial;
  partial.name = "partial";
  partial.minimum_via_drill = 500000;
  config.via_drill = -75500;
  const FabricationReport some = CheckFabricationRules(board, config, partial);
  EXPECT_EQ(some.unchecked, (std::vector<std::string>{"the track width", "the clearance", "the via diameter",
                                                      "the via's annular ring"}));
  ASSERT_EQ(some.findings.size(), 1u);
  EXPECT_EQ(some.findings[0].message, "the via drill is -0.075 mm; this process needs 0.500 mm");
}

TEST(FabricationPresets, HoleToHoleOnTheBoard) {
  Board board;
  Via first;
  first.at = {0, 0};
  first.drill = 300000;
  Via second = first;
  second.at = {1000000, 0};  // 700000 apart edge to edge
  Via third = first;
  third.at = {0, 1000000};   // as far from the first: the earlier pair stays
  board.vias = {first, second, third};
  Footprint part;
  part.reference = "J1";
  Pad pad;
  pad.number = "2";
  pad.drill = 600000;
  pad.offset = {5000000, 0};
  part.pads.push_back(pad);
  Pad surface;
  surface.number = "3";
  surface.offset = {1000000, 0};  // no drill: not a hole
  part.pads.push_back(surface);
  board.footprints.push_back(part);

  FabricationRules rules;
  rules.name = "holes";
  rules.minimum_hole_to_hole = 800000;
  const FabricationReport report = CheckFabricationRules(board, RoutingConfig{}, rules);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].code, "FAB_HOLES_TOO_CLOSE");
  EXPECT_EQ(report.findings[0].measured, 700000);
  EXPECT_EQ(report.findings[0].message,
            "the closest two holes are 0.700 mm apart (a via and a via); this process needs 0.800 mm. The router "
            "does not model hole-to-hole while routing, so this is the only place it is checked");

  board.vias = {first};
  board.footprints[0].pads[0].offset = {700000, 0};  // 250000 from the via
  const FabricationReport pad_pair = CheckFabricationRules(board, RoutingConfig{}, rules);
  ASSERT_EQ(pad_pair.findings.size(), 1u);
  EXPECT_NE(pad_pair.findings[0].message.find("(a via and pad J1:2)"), std::string::npos);

  board.vias.clear();
  EXPECT_TRUE(CheckFabricationRules(board, RoutingConfig{}, rules).findings.empty());  // one hole: no pair
}

}  // namespace
}  // namespace router::routing
