#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

Graphic Parse(const char* text, GraphicKind kind) { return ParseGraphic(ParseSExpression(text), kind); }

TEST(GraphicTest, FillDefaultsAndForms) {
  struct Case {
    const char* text;
    GraphicKind kind;
    bool filled;
  };
  for (const Case& c : {Case{"(gr_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)))", GraphicKind::Polygon, true},
                        Case{"(gr_rect (start 0 0) (end 1 1))", GraphicKind::Rect, false},
                        Case{"(gr_poly (pts (xy 0 0)) (fill none))", GraphicKind::Polygon, false},
                        Case{"(gr_rect (start 0 0) (end 1 1) (fill solid))", GraphicKind::Rect, true},
                        Case{"(gr_rect (start 0 0) (end 1 1) (fill (type solid)))", GraphicKind::Rect, true},
                        Case{"(gr_rect (start 0 0) (end 1 1) (fill yes))", GraphicKind::Rect, true},
                        Case{"(gr_poly (pts (xy 0 0)) (fill))", GraphicKind::Polygon, false}}) {
    EXPECT_EQ(Parse(c.text, c.kind).filled, c.filled) << c.text;
  }
}

TEST(GraphicTest, PointsWidthLayerAndNet) {
  const Graphic circle = Parse("(gr_circle (center 1 1) (end 2 1) (layer \"F.Cu\") (width 0.25))", GraphicKind::Circle);
  EXPECT_EQ(circle.points, (std::vector<Point>{{1000000, 1000000}, {2000000, 1000000}}));
  EXPECT_EQ(circle.width, 250000);
  EXPECT_EQ(circle.layer, "F.Cu");
  const Graphic arc = Parse("(gr_arc (start 0 0) (mid 1 1) (end 2 0))", GraphicKind::Arc);
  EXPECT_EQ(arc.points, (std::vector<Point>{{0, 0}, {1000000, 1000000}, {2000000, 0}}));
  const Graphic both = Parse("(gr_poly (start 9 9) (pts (xy 0 0) (xy 1 0) (arc (start 1 0) (mid 2 1) (end 1 2))))",
                             GraphicKind::Polygon);
  EXPECT_EQ(both.points, (std::vector<Point>{{0, 0}, {1000000, 0}}));
  struct NetCase {
    const char* text;
    int32_t net;
    const char* name;
  };
  for (const NetCase& c : {NetCase{"(gr_line (net 7))", 7, ""}, NetCase{"(gr_line (net GND))", 0, "GND"},
                           NetCase{"(gr_line (net 7 GND))", 7, "GND"}, NetCase{"(gr_line (net))", 0, ""}}) {
    const Graphic g = Parse(c.text, GraphicKind::Line);
    EXPECT_EQ(g.net, c.net) << c.text;
    EXPECT_EQ(g.net_name, c.name) << c.text;
  }
  EXPECT_THROW(Parse("(gr_line (net x GND))", GraphicKind::Line), ParseError);
  EXPECT_THROW(Parse("(gr_line (start 1))", GraphicKind::Line), ParseError);
}

TEST(SimplifyTest, ManyCornersBecomeAFilledHull) {
  Graphic polygon;
  polygon.kind = GraphicKind::Polygon;
  for (int i = 0; i < 17; ++i) polygon.points.push_back(Point{i, i % 2});
  Graphic sixteen = polygon;
  sixteen.points.pop_back();
  SimplifyCopperGraphic(polygon);
  EXPECT_TRUE(polygon.filled);
  EXPECT_EQ(polygon.label, "copper polygon (hull)");
  EXPECT_EQ(polygon.points.size(), 4u);
  SimplifyCopperGraphic(sixteen);
  EXPECT_EQ(sixteen.points.size(), 16u);
  EXPECT_EQ(sixteen.label, "");
  Graphic labelled = polygon;
  labelled.points.resize(17, Point{50, 50});
  labelled.label = "text box";
  SimplifyCopperGraphic(labelled);
  EXPECT_EQ(labelled.label, "text box (hull)");
}

TEST(CopperCurveTest, CurveIsTheHullOfItsControlPoints) {
  const Graphic curve =
      ParseCopperCurve(ParseSExpression("(gr_curve (pts (xy 0 0) (xy 1 2) (xy 2 2) (xy 3 0)) (layer \"F.Cu\") "
                                        "(width 0.2) (net 4 \"X\"))"));
  EXPECT_EQ(curve.kind, GraphicKind::Polygon);
  EXPECT_TRUE(curve.filled);
  EXPECT_EQ(curve.label, "copper curve (hull)");
  EXPECT_LE(curve.points.size(), 4u);
  EXPECT_EQ(curve.width, 200000);
  EXPECT_EQ(curve.net, 4);
}

TEST(CopperGraphicIssuesTest, CountsGraphicsTextsHullsAndApproximations) {
  Board board;
  auto add = [](std::vector<Graphic>& list, const char* layer, const char* label) {
    Graphic g;
    g.layer = layer;
    g.label = label;
    list.push_back(g);
  };
  add(board.graphics, "Edge.Cuts", "");
  AddCopperGraphicIssues(board);
  EXPECT_TRUE(board.issues.empty());
  add(board.graphics, "F.Cu", "");
  add(board.graphics, "F.Cu", "text 'A'");
  AddCopperGraphicIssues(board);
  ASSERT_EQ(board.issues.size(), 1u);
  EXPECT_EQ(board.issues[0].severity, 0);
  EXPECT_EQ(board.issues[0].code, "KICAD_COPPER_GRAPHICS_READ");
  EXPECT_EQ(board.issues[0].message,
            "1 graphic(s) and 1 text(s) on copper layers are copper that routing keeps clear of: a text as the box "
            "of its strokes");
  board.issues.clear();
  board.footprints.emplace_back();
  add(board.footprints[0].graphics, "B.Cu", "copper polygon (hull)");
  add(board.footprints[0].graphics, "In1.Cu", "text '${X}' (approximate)");
  add(board.footprints[0].graphics, "B.Cu", "tex");
  AddCopperGraphicIssues(board);
  ASSERT_EQ(board.issues.size(), 1u);
  EXPECT_EQ(board.issues[0].message,
            "3 graphic(s) and 2 text(s) on copper layers are copper that routing keeps clear of: a text as the box "
            "of its strokes, 1 text(s) with markup, a variable, a slant, a knockout or characters outside ASCII as a "
            "larger box, 1 shape(s) of many corners or curves as their convex hulls");
}

}  // namespace
}  // namespace router::kicad::detail
