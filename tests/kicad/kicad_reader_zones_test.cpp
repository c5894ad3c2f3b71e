#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

Zone ReadZone(const std::string& body) { return ParseZone(ParseSExpression("(zone " + body + ")")); }

TEST(ZoneTest, NetForms) {
  struct Case {
    const char* body;
    int32_t net;
    const char* name;
  };
  for (const Case& c : {Case{"(net 5) (net_name \"GND\")", 0, "GND"}, Case{"(net 5 \"GND\")", 5, "GND"},
                        Case{"(net 5)", 0, "5"}, Case{"(net 5 \"A\") (net_name \"B\")", 5, "B"}, Case{"", 0, ""}}) {
    const Zone zone = ReadZone(c.body);
    EXPECT_EQ(zone.net, c.net) << c.body;
    EXPECT_EQ(zone.net_name, c.name) << c.body;
  }
}

TEST(ZoneTest, LayersOutlineFillsAndSettings) {
  const Zone zone = ReadZone(
      "(layer \"F.Cu\") (layers \"B.Cu\" \"In1.Cu\") (name \"pour\") (connect_pads no (clearance 0.5)) "
      "(min_thickness 0.25) (fill yes (thermal_gap 0.3) (thermal_bridge_width 0.4)) "
      "(polygon (pts (xy 0 0) (xy 10 0) (xy 10 10))) (polygon (pts (xy 9 9))) "
      "(filled_polygon (layer \"F.Cu\") (pts (xy 0 0) (xy 1 0))) "
      "(filled_polygon (layer \"F.Cu\") (pts (xy 0 0) (xy 1 0) (xy 1 1))) "
      "(filled_polygon (pts (xy 0 0) (xy 2 0) (xy 2 2))) "
      "(filled_polygon (layer \"B.Cu\") (pts (xy 0 0) (xy 3 0) (xy 3 3) (xy 0 3)))");
  EXPECT_EQ(zone.layers, (std::vector<std::string>{"F.Cu", "B.Cu", "In1.Cu"}));
  EXPECT_EQ(zone.name, "pour");
  EXPECT_EQ(zone.outline, (std::vector<Point>{{0, 0}, {10000000, 0}, {10000000, 10000000}}));
  ASSERT_EQ(zone.fills.size(), 3u);
  EXPECT_EQ(zone.fill_layers, (std::vector<std::string>{"F.Cu", "", "B.Cu"}));
  EXPECT_EQ(zone.fills[2].size(), 4u);
  EXPECT_EQ(zone.clearance, 500000);
  EXPECT_EQ(zone.pad_connection, 2);
  EXPECT_FALSE(zone.connect_pads_solid);
  EXPECT_EQ(zone.min_thickness, 250000);
  EXPECT_EQ(zone.thermal_gap, 300000);
  EXPECT_EQ(zone.thermal_bridge_width, 400000);
  EXPECT_FALSE(zone.write_back);

  const Zone solid = ReadZone("(connect_pads yes)");
  EXPECT_EQ(solid.pad_connection, 1);
  EXPECT_TRUE(solid.connect_pads_solid);
  EXPECT_EQ(ReadZone("(connect_pads thru_hole_only)").pad_connection, 3);
  const Zone clearance_only = ReadZone("(connect_pads (clearance 0.5))");
  EXPECT_EQ(clearance_only.pad_connection, 0);
  EXPECT_EQ(clearance_only.clearance, 500000);
  EXPECT_EQ(ReadZone("(connect_pads bogus)").pad_connection, 0);
}

TEST(ZoneTest, MalformedZonesFail) {
  EXPECT_THROW(ReadZone("(net_name)"), ParseError);
  EXPECT_THROW(ReadZone("(layers \"F.Cu\" (x))"), ParseError);
  EXPECT_THROW(ParseRuleArea(ParseSExpression("(zone (keepout (tracks (not_allowed))))")), ParseError);
}

TEST(RuleAreaTest, ProhibitionsAndKeepouts) {
  EXPECT_FALSE(ParseRuleArea(ParseSExpression("(zone (net 0))")));
  const SExpression list = ParseSExpression(
      "(zone (layers \"*.Cu\" \"F&B.Cu\" \"*.In.Cu\" \"User.1\") (keepout (tracks not_allowed) (vias allowed) "
      "(pads) (copperpour not_allowed) (footprints not_allowed)) (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1))))");
  const std::optional<RuleArea> area = ParseRuleArea(list);
  ASSERT_TRUE(area);
  EXPECT_TRUE(area->tracks);
  EXPECT_FALSE(area->vias);
  EXPECT_FALSE(area->pads);
  EXPECT_TRUE(area->copper_pour);
  EXPECT_TRUE(area->footprints);

  Board board;
  for (const char* name : {"F.Cu", "In1.Cu", "In2.Cu", "B.Cu", "F.SilkS"}) {
    board.layers.push_back(Layer{0, name, IsCopperLayer(name)});
  }
  const Zone zone = ParseZone(list);
  const Keepout keepout = MakeKeepout(board, zone, *area, zone.outline, "rule area 1");
  EXPECT_EQ(keepout.layers, (std::vector<std::string>{"F.Cu", "In1.Cu", "In2.Cu", "B.Cu", "F.Cu", "B.Cu", "In1.Cu",
                                                      "In2.Cu", "User.1"}));
  EXPECT_EQ(keepout.polygon.size(), 3u);
  EXPECT_EQ(keepout.label, "rule area 1");
  EXPECT_TRUE(keepout.no_tracks);
  EXPECT_FALSE(keepout.no_vias);
  EXPECT_TRUE(keepout.no_footprints);

  const Zone named = ReadZone("(name \"RF\")");
  EXPECT_EQ(MakeKeepout(board, named, RuleArea{}, {}, "rule area 9").label, "rule area RF");
  const Keepout nothing = MakeKeepout(board, named, RuleArea{false, false, false, true, false}, {}, "x");
  EXPECT_FALSE(nothing.no_tracks);
  EXPECT_FALSE(nothing.no_vias);
}

}  // namespace
}  // namespace router::kicad::detail
