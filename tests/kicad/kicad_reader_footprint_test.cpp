#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

Footprint Read(const std::string& body, FootprintReadNotes* notes = nullptr) {
  return ParseFootprint(ParseSExpression("(footprint \"Lib:Part\" (layer \"F.Cu\") " + body + ")"), notes);
}

Pad OnePad(const std::string& pad) {
  const Footprint footprint = Read(pad);
  EXPECT_EQ(footprint.pads.size(), 1u);
  return footprint.pads.empty() ? Pad{} : footprint.pads[0];
}

TEST(FootprintTest, PlacementAndPadAngles) {
  const Footprint footprint = Read(
      "(at 10 20 90) (pad \"1\" smd rect (at 1 2 90) (size 1 2) (layers \"F.Cu\" \"F.Paste\")) "
      "(pad \"2\" smd rect (at 1 2) (size 1 2) (layers \"F.Cu\"))");
  EXPECT_EQ(footprint.name, "Lib:Part");
  EXPECT_EQ(footprint.layer, "F.Cu");
  EXPECT_EQ(footprint.position, (Point{10000000, 20000000}));
  EXPECT_EQ(footprint.rotation, 90000);
  ASSERT_EQ(footprint.pads.size(), 2u);
  EXPECT_EQ(footprint.pads[0].offset, (Point{1000000, 2000000}));
  EXPECT_EQ(footprint.pads[0].rotation, 0);
  EXPECT_EQ(footprint.pads[1].rotation, -90000);
  EXPECT_EQ(footprint.pads[0].layers, (std::vector<std::string>{"F.Cu", "F.Paste"}));
  const Footprint unplaced = Read("(pad \"1\" smd rect (at 0 0 45) (size 1 1) (layers \"F.Cu\"))");
  EXPECT_EQ(unplaced.position, (Point{0, 0}));
  EXPECT_EQ(unplaced.pads[0].rotation, 45000);
}

// A footprint's own clearance stands for each of its pads that has none;
// a pad's own clearance wins over it, smaller or larger.
TEST(FootprintTest, FootprintClearanceCarriesToPadsWithoutTheirOwn) {
  const Footprint footprint = Read(
      "(clearance 0.2) (pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\")) "
      "(pad \"2\" smd rect (at 2 0) (size 1 1) (layers \"F.Cu\") (clearance 0.1)) "
      "(pad \"3\" smd rect (at 4 0) (size 1 1) (layers \"F.Cu\") (clearance 0.3)) "
      "(zone (connect_pads (clearance 0.5)))");
  EXPECT_EQ(footprint.clearance, 200000);
  ASSERT_EQ(footprint.pads.size(), 3u);
  EXPECT_EQ(footprint.pads[0].clearance, 0);
  EXPECT_EQ(Board::PadClearance(footprint, footprint.pads[0]), 200000);
  EXPECT_EQ(Board::PadClearance(footprint, footprint.pads[1]), 100000);
  EXPECT_EQ(Board::PadClearance(footprint, footprint.pads[2]), 300000);
  const Footprint plain = Read("(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))");
  EXPECT_EQ(plain.clearance, 0);
  EXPECT_EQ(Board::PadClearance(plain, plain.pads[0]), 0);
}

// Drawings on the Margin layer are kept as the footprint's edges beside its
// copper drawings; its texts there and drawings on other layers are not.
TEST(FootprintTest, MarginDrawingsAreKeptBesideCopperDrawings) {
  const Footprint footprint = Read(
      "(fp_line (start -2 0) (end 2 0) (layer \"Margin\") (width 0.1)) "
      "(fp_circle (center 0 0) (end 1 0) (layer \"Margin\") (width 0.1) (fill none)) "
      "(fp_text user \"edge\" (at 0 0) (layer \"Margin\") (effects (font (size 1 1) (thickness 0.1)))) "
      "(fp_line (start 0 -1) (end 0 1) (layer \"F.SilkS\") (width 0.1)) "
      "(fp_line (start 0 -1) (end 0 1) (layer \"F.Cu\") (width 0.2))");
  ASSERT_EQ(footprint.graphics.size(), 3u);
  EXPECT_EQ(footprint.graphics[0].layer, "Margin");
  EXPECT_EQ(footprint.graphics[0].kind, GraphicKind::Line);
  EXPECT_EQ(footprint.graphics[0].points, (std::vector<Point>{{-2000000, 0}, {2000000, 0}}));
  EXPECT_EQ(footprint.graphics[1].kind, GraphicKind::Circle);
  EXPECT_FALSE(footprint.graphics[1].filled);
  EXPECT_EQ(footprint.graphics[2].layer, "F.Cu");
}

TEST(FootprintTest, LockForms) {
  struct Case {
    const char* list;
    bool locked;
  };
  for (const Case& c : {Case{"(footprint \"X\" (locked))", true}, Case{"(footprint \"X\" (locked yes))", true},
                        Case{"(footprint \"X\" (locked no))", false}, Case{"(footprint \"X\")", false},
                        // Older files write the lock as a bare word.
                        Case{"(footprint \"X\" locked (layer \"F.Cu\"))", true},
                        Case{"(footprint \"locked\" (layer \"F.Cu\"))", false},
                        Case{"(footprint \"X\" placed locked (layer \"F.Cu\"))", true}}) {
    EXPECT_EQ(ParseFootprint(ParseSExpression(c.list)).locked, c.locked) << c.list;
  }
}

TEST(FootprintTest, JumpersOverridesAndReference) {
  const Footprint footprint = Read(
      "(duplicate_pad_numbers_are_jumpers) (jumper_pad_groups (\"1\" \"2\") (\"3\")) (zone_connect 2) "
      "(thermal_gap 0.5) (thermal_bridge_width 0.3) (solder_mask_margin -0.05) "
      "(property \"reference\" \"lower\") (property \"Reference\" \"\") (fp_text reference \"U3\" (at 0 0)) "
      "(fp_text reference \"U4\" (at 0 0))");
  EXPECT_FALSE(footprint.duplicate_pad_numbers_are_jumpers);
  EXPECT_EQ(footprint.jumper_pad_groups, (std::vector<std::vector<std::string>>{{"1", "2"}}));
  EXPECT_EQ(footprint.zone_connect, 2);
  EXPECT_EQ(footprint.thermal_gap, 500000);
  EXPECT_EQ(footprint.thermal_bridge_width, 300000);
  EXPECT_EQ(footprint.solder_mask_margin, -50000);
  EXPECT_EQ(footprint.reference, "U3");
  EXPECT_EQ(Read("(property \"Reference\" \"R7\") (fp_text reference \"U3\")").reference, "R7");
  EXPECT_TRUE(Read("(duplicate_pad_numbers_are_jumpers yes)").duplicate_pad_numbers_are_jumpers);
}

TEST(PadTest, DrillsNetsClearancesAndRatios) {
  Pad pad = OnePad("(pad \"1\" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers \"*.Cu\" \"*.Mask\") "
                   "(net 3 \"GND\") (clearance -0.1) (zone_connect 1) (solder_mask_margin 0.02))");
  EXPECT_EQ(pad.drill, 800000);
  EXPECT_EQ(pad.net, 3);
  EXPECT_EQ(pad.net_name, "GND");
  EXPECT_EQ(pad.clearance, 0);
  EXPECT_EQ(pad.zone_connect, 1);
  EXPECT_EQ(pad.solder_mask_margin, 20000);
  EXPECT_EQ(pad.layers, (std::vector<std::string>{"*.Cu", "*.Mask"}));
  EXPECT_FALSE(pad.roundrect_ratio);

  pad = OnePad("(pad \"2\" thru_hole oval (size 2 1) (drill oval 1.2 0.6) (net \"VCC\") (clearance 0.2))");
  EXPECT_EQ(pad.drill, 1200000);
  EXPECT_EQ(pad.net, 0);
  EXPECT_EQ(pad.net_name, "VCC");
  EXPECT_EQ(pad.clearance, 200000);

  pad = OnePad("(pad \"3\" thru_hole circle (size 2 2) (drill 1 (offset 0 0.1)) (padstack (mode front_inner_back)))");
  EXPECT_EQ(pad.drill, 1000000);
  EXPECT_EQ(pad.drill_offset, (Point{0, 100000}));
  EXPECT_TRUE(pad.padstack);

  pad = OnePad("(pad \"4\" smd roundrect (size 1 1) (roundrect_rratio 0.2083333333) (chamfer top_left) "
               "(chamfer_ratio 0.3))");
  EXPECT_EQ(pad.roundrect_ratio, 208334u);
  EXPECT_EQ(pad.chamfer_ratio, 300000u);
  EXPECT_EQ(OnePad("(pad \"5\" smd roundrect (size 1 1) (roundrect_rratio 1.5))").roundrect_ratio, std::nullopt);
  EXPECT_EQ(OnePad("(pad \"6\" smd rect (size 1 1) (roundrect_rratio 0.25))").roundrect_ratio, std::nullopt);
  EXPECT_EQ(OnePad("(pad \"7\" smd rect (size 1 1) (chamfer bottom_right))").chamfer_ratio, 500000u);
  EXPECT_EQ(OnePad("(pad \"8\" smd rect (size 1 1) (chamfer) (chamfer_ratio 0.2))").chamfer_ratio, 0u);
  EXPECT_EQ(OnePad("(pad \"\" np_thru_hole circle (size 1 1))").number, "");
}

// The layer-set words KiCad 6 reads (found by loading pads in its pcbnew):
// each becomes the layers KiCad gives the pad; an unknown word is noted with
// the pad it is on instead of vanishing.
TEST(PadTest, LayerSetWordsReadAsTheLayersKicadMeans) {
  struct Case {
    const char* layers;
    std::vector<std::string> read;
  };
  std::vector<std::string> inner;
  for (int i = 1; i <= 30; ++i) inner.push_back("In" + std::to_string(i) + ".Cu");
  const Case cases[] = {
      {"F&B.Cu \"F.Paste\" \"F.SilkS\" \"F.Mask\"", {"F.Cu", "B.Cu", "F.Paste", "F.SilkS", "F.Mask"}},
      {"\"*.Cu\" \"*.Mask\"", {"*.Cu", "*.Mask"}},
      {"\"*In.Cu\"", inner},
      {"\"*.Paste\" \"*.SilkS\" \"*.Adhes\" \"*.Fab\" \"*.CrtYd\"",
       {"B.Paste", "F.Paste", "B.SilkS", "F.SilkS", "B.Adhes", "F.Adhes", "B.Fab", "F.Fab", "B.CrtYd", "F.CrtYd"}},
      {"\"Inner1.Cu\" \"Inner14.Cu\" \"In5.Cu\"", {"In14.Cu", "In1.Cu", "In5.Cu"}},
      {"\"F&B.Cu\" \"F.Cu\" \"User.1\" \"Margin\"", {"F.Cu", "B.Cu", "User.1", "Margin"}},
  };
  for (const Case& c : cases) {
    FootprintReadNotes notes;
    const Footprint footprint =
        Read(std::string("(pad \"4\" thru_hole circle (size 1 1) (drill 0.5) (layers ") + c.layers + "))", &notes);
    ASSERT_EQ(footprint.pads.size(), 1u);
    EXPECT_EQ(footprint.pads[0].layers, c.read) << c.layers;
    EXPECT_TRUE(notes.unknown_pad_layers.empty()) << c.layers;
  }

  // Layer user names, misspellings and words KiCad does not know.
  FootprintReadNotes notes;
  const Footprint footprint = Read(
      "(fp_text reference \"J1\" (at 0 0)) (pad \"4\" thru_hole circle (size 1 1) (drill 0.5) "
      "(layers \"F&B.Mask\" \"Bottom\" \"*.In.Cu\" F.Cu))",
      &notes);
  EXPECT_EQ(footprint.pads[0].layers, (std::vector<std::string>{"F.Cu"}));
  ASSERT_EQ(notes.unknown_pad_layers.size(), 3u);
  EXPECT_EQ(notes.unknown_pad_layers[0].reference, "J1");
  EXPECT_EQ(notes.unknown_pad_layers[0].pad, "4");
  EXPECT_EQ(notes.unknown_pad_layers[0].layer, "F&B.Mask");
  EXPECT_EQ(notes.unknown_pad_layers[2].layer, "*.In.Cu");
}

TEST(PadTest, RatioPartsPerMillion) {
  struct Case {
    const char* text;
    std::optional<int32_t> ppm;
  };
  for (const Case& c : {Case{"0.25", 250000}, Case{"1.0", 1000000}, Case{"1", 1000000}, Case{"0", 0},
                        Case{"0.", 0}, Case{".25", std::nullopt}, Case{"1.5", std::nullopt},
                        Case{"1.0000001", std::nullopt}, Case{"0.2083333333", 208334}, Case{"0.1234560", 123456},
                        Case{"-0.5", std::nullopt}, Case{"00.5", std::nullopt}, Case{"2", std::nullopt},
                        Case{"0.5x", std::nullopt}}) {
    const SExpression atom = ParseSExpression(std::string("(r ") + c.text + ")").children[1];
    EXPECT_EQ(RatioPartsPerMillion(&atom), c.ppm) << c.text;
  }
  EXPECT_EQ(RatioPartsPerMillion(nullptr), std::nullopt);
  const SExpression list = ParseSExpression("((0.5))");
  EXPECT_EQ(RatioPartsPerMillion(&list.children[0]), std::nullopt);
}

TEST(PadTest, TrapezoidBecomesCustomOutline) {
  Pad pad = OnePad("(pad \"1\" smd trapezoid (size 2 1) (rect_delta 0.4 0) (layers \"F.Cu\"))");
  EXPECT_EQ(pad.shape, "custom");
  const std::vector<Point> outline = {{-1000000, 700000}, {1000000, 300000}, {1000000, -300000}, {-1000000, -700000}};
  EXPECT_EQ(pad.outline, outline);
  EXPECT_EQ(pad.size, (Point{2000000, 600000}));
  pad = OnePad("(pad \"1\" smd trapezoid (size 2 1) (rect_delta 0 3))");
  EXPECT_EQ(pad.size, (Point{2, 1000000}));
}

TEST(PadTest, CustomPadWithOneFilledPolygonKeepsItExactly) {
  const char* kPolygon = "(gr_poly (pts (xy 0 0) (xy 1 0) (xy 1 1) (xy 0 1)) (width 0) (fill yes))";
  FootprintReadNotes notes;
  const Footprint footprint = Read(std::string("(pad \"1\" smd custom (size 0.5 0.5) (primitives ") + kPolygon + "))",
                                   &notes);
  const std::vector<Point> square = {{0, 0}, {1000000, 0}, {1000000, 1000000}, {0, 1000000}};
  EXPECT_EQ(footprint.pads[0].outline, square);
  EXPECT_EQ(footprint.pads[0].size, (Point{500000, 500000}));
  EXPECT_EQ(notes.covered_custom_pads, 0u);
  // Two points are no outline; the anchor stands alone.
  EXPECT_TRUE(OnePad("(pad \"1\" smd custom (size 1 1) (primitives (gr_poly (pts (xy 0 0) (xy 1 0)) (fill yes))))")
                  .outline.empty());
}

bool Covers(const std::vector<Point>& hull, Point p) {
  // A convex, counter-clockwise (y up) polygon contains p when p is left of
  // or on every edge.
  for (size_t i = 0; i < hull.size(); ++i) {
    const Point a = hull[i];
    const Point b = hull[(i + 1) % hull.size()];
    const __int128 cross = static_cast<__int128>(b.x - a.x) * (p.y - a.y) - static_cast<__int128>(b.y - a.y) * (p.x - a.x);
    if (cross < 0) return false;
  }
  return !hull.empty();
}

// A custom pad drawn with several primitives is covered by the hull of its
// primitives grown by their widths, not by its small anchor alone.
TEST(PadTest, CustomPadWithSeveralPrimitivesIsCoveredConservatively) {
  FootprintReadNotes notes;
  const Footprint footprint = Read(
      "(pad \"1\" connect custom (at 0 0) (size 1 1) (layers \"F.Cu\") (primitives "
      "(gr_line (start 0 0) (end -20 0) (width 0.1)) (gr_line (start -20 0) (end -20 -10) (width 0.1)) "
      "(gr_arc (start 5 0) (mid 7 2) (end 9 0) (width 1)) (gr_circle (center 0 8) (end 1 8) (width 0.2))))",
      &notes);
  EXPECT_EQ(notes.covered_custom_pads, 1u);
  const std::vector<Point>& hull = footprint.pads[0].outline;
  ASSERT_GE(hull.size(), 3u);
  for (Point p : {Point{-20050000, -10050000}, Point{-20050000, 50000}, Point{500000, 500000},
                  Point{7000000, 2500000}, Point{9500000, 0}, Point{0, 9100000}, Point{-1100000, 8000000}}) {
    EXPECT_TRUE(Covers(hull, p)) << p.x << "," << p.y;
  }
  EXPECT_FALSE(Covers(hull, Point{-20200000, -10200000}));
  EXPECT_EQ(footprint.pads[0].size, (Point{1000000, 1000000}));

  // A nearly straight arc is covered like the polyline through its points.
  FootprintReadNotes flat;
  const Footprint nearly_straight = Read(
      "(pad \"1\" smd custom (size 0.2 0.2) (primitives (gr_line (start 0 0) (end 1 0) (width 0.1)) "
      "(gr_arc (start -2000 0) (mid 0 0.000001) (end 2000 0) (width 0.1))))",
      &flat);
  EXPECT_EQ(flat.covered_custom_pads, 1u);
  EXPECT_TRUE(Covers(nearly_straight.pads[0].outline, Point{-2000000000, 0}));

  // A stroked single polygon and an unfilled one are covered too.
  for (const char* primitive : {"(gr_poly (pts (xy 0 0) (xy 4 0) (xy 4 4)) (width 0.5) (fill yes))",
                                "(gr_poly (pts (xy 0 0) (xy 4 0) (xy 4 4)) (width 0) (fill none))"}) {
    FootprintReadNotes single;
    const Footprint stroked =
        Read(std::string("(pad \"1\" smd custom (size 0.2 0.2) (primitives ") + primitive + "))", &single);
    EXPECT_EQ(single.covered_custom_pads, 1u) << primitive;
    EXPECT_TRUE(Covers(stroked.pads[0].outline, Point{4000000, 4000000})) << primitive;
  }
}

TEST(FootprintTest, CopperDrawingsOnly) {
  const Footprint footprint = Read(
      "(fp_line (start 0 0) (end 1 0) (layer \"F.SilkS\") (width 0.1)) "
      "(fp_line (start 0 0) (end 1 0) (layer \"F.Cu\") (width 0.1)) "
      "(fp_poly (pts (xy 0 0) (xy 1 0) (xy 2 0) (xy 3 0) (xy 4 0) (xy 5 0) (xy 6 0) (xy 7 0) (xy 8 0) (xy 9 0) "
      "(xy 10 1) (xy 9 2) (xy 8 2) (xy 7 2) (xy 6 2) (xy 5 2) (xy 4 2) (xy 3 2) (xy 2 2) (xy 0 2)) "
      "(layer \"B.Cu\") (width 0)) "
      "(fp_text user \"X\" (at 0 0) (layer \"F.Cu\") hide (effects (font (size 1 1)))) "
      "(fp_text user \"Y\" (at 0 0) (layer \"F.Cu\") (effects (font (size 1 1))))");
  ASSERT_EQ(footprint.graphics.size(), 3u);
  EXPECT_EQ(footprint.graphics[0].kind, GraphicKind::Line);
  EXPECT_EQ(footprint.graphics[0].layer, "F.Cu");
  EXPECT_EQ(footprint.graphics[1].label, "copper polygon (hull)");
  EXPECT_EQ(footprint.graphics[1].points.size(), 5u);
  EXPECT_EQ(footprint.graphics[2].label, "text 'Y'");
}

// ---- Courtyards -----------------------------------------------------------

TEST(CourtyardTest, LinesJoinIntoClosedOutlinesInAnyDirection) {
  const Footprint footprint = Read(
      "(fp_line (start 1 -1) (end 1 1) (layer \"F.CrtYd\")) (fp_line (start -1 -1) (end 1 -1) (layer \"F.CrtYd\")) "
      "(fp_line (start -1 1) (end -1 -1) (layer \"F.CrtYd\")) (fp_line (start -1 1) (end 1 1) (layer \"F.CrtYd\"))");
  EXPECT_TRUE(footprint.has_courtyard);
  EXPECT_TRUE(footprint.courtyard_closed);
  ASSERT_EQ(footprint.courtyard_polygons.size(), 1u);
  EXPECT_EQ(footprint.courtyard_polygons[0].size(), 5u);
  EXPECT_EQ(footprint.courtyard_polygons[0].front(), footprint.courtyard_polygons[0].back());
  EXPECT_EQ(footprint.courtyard_polygon_layers, (std::vector<std::string>{"F.CrtYd"}));
  EXPECT_EQ(footprint.courtyard_points.size(), 8u);
  EXPECT_TRUE(footprint.courtyard_inexact_layers.empty());
}

TEST(CourtyardTest, JoinToleranceIsOneMicrometrePerCoordinate) {
  auto square = [](const char* miss) {
    return Read(std::string("(fp_line (start 0 0) (end 1 0) (layer \"B.CrtYd\")) "
                            "(fp_line (start 1 0) (end 1 1) (layer \"B.CrtYd\")) "
                            "(fp_line (start 1 1) (end 0 1) (layer \"B.CrtYd\")) "
                            "(fp_line (start 0 1) (end ") +
                miss + ") (layer \"B.CrtYd\"))");
  };
  EXPECT_TRUE(square("0.001 0.001").courtyard_closed);
  const Footprint open = square("0.001001 0");
  EXPECT_FALSE(open.courtyard_closed);
  EXPECT_EQ(open.courtyard_inexact_layers, (std::vector<std::string>{"B.CrtYd"}));
  EXPECT_TRUE(open.courtyard_polygons.empty());
}

TEST(CourtyardTest, ShapesOrderAndGaps) {
  const Footprint footprint = Read(
      "(fp_line (start 0 0) (end 1 0) (layer \"F.CrtYd\")) (fp_line (start 1 0) (end 1 1) (layer \"F.CrtYd\")) "
      "(fp_line (start 1 1) (end 0 0) (layer \"F.CrtYd\")) "
      "(fp_line (start 5 5) (end 6 5) (layer \"B.CrtYd\")) (fp_line (start 6 5) (end 6 6) (layer \"B.CrtYd\")) "
      "(fp_line (start 6 6) (end 5 5) (layer \"B.CrtYd\")) "
      "(fp_rect (start -1 -0.5) (end 1 0.5) (layer \"F.CrtYd\")) "
      "(fp_circle (center 0 0) (end 0.3 0.4) (layer \"B.CrtYd\")) "
      "(fp_arc (start 0 0) (mid 1 1) (end 2 0) (layer \"B.CrtYd\")) "
      "(fp_poly (pts (xy 0 0) (xy 1 1)) (layer \"F.CrtYd\")) "
      "(fp_text user \"x\" (at 0 0) (layer \"F.CrtYd\")) (fp_line (start 0 0) (end 9 9) (layer \"F.SilkS\"))");
  ASSERT_EQ(footprint.courtyard_polygons.size(), 4u);
  EXPECT_EQ(footprint.courtyard_polygons[0],
            (std::vector<Point>{{-1000000, -500000}, {1000000, -500000}, {1000000, 500000}, {-1000000, 500000}}));
  EXPECT_EQ(footprint.courtyard_polygons[1],
            (std::vector<Point>{{-500000, -500000}, {500000, -500000}, {500000, 500000}, {-500000, 500000}}));
  EXPECT_EQ(footprint.courtyard_polygon_layers,
            (std::vector<std::string>{"F.CrtYd", "B.CrtYd", "B.CrtYd", "F.CrtYd"}));
  EXPECT_EQ(footprint.courtyard_polygons[2].front(), (Point{5000000, 5000000}));
  EXPECT_FALSE(footprint.courtyard_closed);  // the arc cannot be represented
  EXPECT_EQ(footprint.courtyard_inexact_layers, (std::vector<std::string>{"B.CrtYd", "B.CrtYd"}));
  // 6 line ends x 2, 4 rectangle corners, 4 circle corners, 2 polygon points.
  EXPECT_EQ(footprint.courtyard_points.size(), 22u);
}

// Joining is quadratic in the lines of a layer; a layer drawn with an absurd
// number of lines is reported as having gaps instead of being joined.
TEST(CourtyardTest, HugeLineCountsAreNotJoined) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) {
    lines += "(fp_line (start 0." + std::to_string(i) + " 0) (end 0." + std::to_string(i + 1) + " 1) (layer \"F.CrtYd\")) ";
  }
  lines += "(fp_rect (start 0 0) (end 1 1) (layer \"B.CrtYd\"))";
  const Footprint footprint = Read(lines);
  EXPECT_TRUE(footprint.has_courtyard);
  EXPECT_FALSE(footprint.courtyard_closed);
  EXPECT_EQ(footprint.courtyard_inexact_layers, (std::vector<std::string>{"F.CrtYd"}));
  EXPECT_EQ(footprint.courtyard_polygons.size(), 1u);
  EXPECT_EQ(footprint.courtyard_points.size(), 40004u);
}

TEST(CourtyardTest, AbsentOrEmptyCourtyards) {
  const Footprint none = Read("(fp_line (start 0 0) (end 1 1) (layer \"F.SilkS\"))");
  EXPECT_FALSE(none.has_courtyard);
  EXPECT_TRUE(none.courtyard_closed);
  EXPECT_TRUE(none.courtyard_points.empty());
  const Footprint empty = Read("(fp_rect (start 0 0) (layer \"F.CrtYd\"))");
  EXPECT_TRUE(empty.has_courtyard);
  EXPECT_FALSE(empty.courtyard_closed);
}

TEST(FootprintTest, MalformedContentFailsWithPosition) {
  try {
    Read("(pad \"1\" smd rect (at 0 x))");
    FAIL();
  } catch (const ParseError& error) {
    EXPECT_STREQ(error.what(), "line 1, column 56: invalid integer 'x'");
  }
  EXPECT_THROW(Read("(pad \"1\" smd)"), ParseError);
  EXPECT_THROW(Read("(pad \"1\" smd rect (layers \"F.Cu\" (x)))"), ParseError);
}

}  // namespace
}  // namespace router::kicad::detail
