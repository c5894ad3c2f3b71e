#include "geometry/footprint_envelope.h"

#include <gtest/gtest.h>

#include "geometry_printers.h"

namespace router::placement {
namespace {

using Codes = std::vector<std::string>;

Graphic EdgeRect(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Rect;
  g.points = {a, b};
  g.layer = "Edge.Cuts";
  return g;
}

Footprint SquareCourtyard(Point at, int64_t half, std::string layer = "F.Cu") {
  Footprint fp;
  fp.layer = std::move(layer);
  fp.position = at;
  fp.has_courtyard = true;
  fp.courtyard_closed = true;
  fp.courtyard_points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  return fp;
}

Codes CodesOf(const PlacementGeometryReport& report) {
  Codes codes;
  for (const auto& issue : report.issues) codes.push_back(issue.code);
  return codes;
}

TEST(FootprintEnvelopeTest, PadEnvelopeOfOneRectangularPad) {
  Board board;
  Footprint fp;
  fp.position = {1000, 2000};
  Pad pad;
  pad.size = {400, 200};
  fp.pads.push_back(pad);
  board.footprints.push_back(fp);
  const auto envelope = BuildFootprintEnvelope(board, 0);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->source, EnvelopeSource::PadGeometry);
  EXPECT_EQ(envelope->note, "explicit courtyard absent; convex conservative envelope of transformed pad geometry");
  EXPECT_EQ(envelope->polygon, (std::vector<Point>{{800, 1900}, {1200, 1900}, {1200, 2100}, {800, 2100}}));
  EXPECT_EQ(envelope->bounds, (Bounds{800, 1900, 1200, 2100, true}));
  EXPECT_FALSE(BuildFootprintEnvelope(board, 1).has_value());
}

TEST(FootprintEnvelopeTest, CourtyardHullDropsInnerAndCollinearPoints) {
  Board board;
  Footprint fp = SquareCourtyard({0, 0}, 10);
  fp.courtyard_points.insert(fp.courtyard_points.begin() + 1, {0, -10});  // on an edge
  fp.courtyard_points.push_back({1, 1});                                   // inside
  fp.courtyard_points.push_back({10, 10});                                 // repeated
  board.footprints.push_back(fp);
  const auto envelope = BuildFootprintEnvelope(board, 0);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->source, EnvelopeSource::Courtyard);
  EXPECT_EQ(envelope->note, "convex conservative envelope of admitted explicit courtyard geometry");
  EXPECT_EQ(envelope->polygon, (std::vector<Point>{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}));
}

TEST(FootprintEnvelopeTest, OverlapsOnTheSameLayerOnly) {
  const int64_t mm = 1000000;
  Board board;
  board.graphics.push_back(EdgeRect({0, 0}, {100 * mm, 100 * mm}));
  board.footprints.push_back(SquareCourtyard({10 * mm, 10 * mm}, mm));
  board.footprints.push_back(SquareCourtyard({12 * mm, 10 * mm}, mm));  // edge to edge
  EXPECT_TRUE(ValidatePlacementBounds(board).Valid());
  board.footprints[1].position.x -= 1;  // 1 nm into the first
  const PlacementGeometryReport overlap = ValidatePlacementBounds(board);
  ASSERT_EQ(CodesOf(overlap), Codes{"PLACEMENT_ENVELOPE_OVERLAP"});
  EXPECT_EQ(overlap.issues[0].footprints, (std::vector<uint64_t>{0, 1}));
  board.footprints[1].layer = "B.Cu";
  EXPECT_TRUE(ValidatePlacementBounds(board).Valid());
  // Diamonds whose boxes overlap but whose shapes only come close.
  Board diamonds;
  diamonds.graphics.push_back(EdgeRect({-100 * mm, -100 * mm}, {100 * mm, 100 * mm}));
  for (int64_t x : {int64_t{0}, 15 * mm}) {
    Footprint fp = SquareCourtyard({x, 0}, 0);
    fp.courtyard_points = {{0, -10 * mm}, {10 * mm, 0}, {0, 10 * mm}, {-10 * mm, 0}};
    diamonds.footprints.push_back(fp);
  }
  diamonds.footprints[1].position.y = 6 * mm;
  EXPECT_TRUE(ValidatePlacementBounds(diamonds).Valid());
  diamonds.footprints[1].position.y = 4 * mm;
  EXPECT_EQ(CodesOf(ValidatePlacementBounds(diamonds)), Codes{"PLACEMENT_ENVELOPE_OVERLAP"});
}

TEST(FootprintEnvelopeTest, PerFootprintFindings) {
  const int64_t mm = 1000000;
  Board board;
  board.graphics.push_back(EdgeRect({0, 0}, {100 * mm, 100 * mm}));
  Footprint open = SquareCourtyard({50 * mm, 50 * mm}, mm);
  open.courtyard_closed = false;
  Footprint empty_courtyard = SquareCourtyard({50 * mm, 50 * mm}, mm);
  empty_courtyard.courtyard_points.clear();
  Footprint bare;  // no courtyard, no pads
  Footprint two_points = SquareCourtyard({20 * mm, 20 * mm}, mm);
  two_points.courtyard_points = {{0, 0}, {mm, 0}, {0, 0}};
  Footprint outside = SquareCourtyard({99 * mm, 50 * mm}, 2 * mm);
  Footprint touching = SquareCourtyard({mm, 50 * mm}, mm);  // touches the straight outline
  board.footprints = {open, empty_courtyard, bare, two_points, outside, touching};
  const PlacementGeometryReport report = ValidatePlacementBounds(board);
  EXPECT_EQ(CodesOf(report), (Codes{"PLACEMENT_COURTYARD_UNSUPPORTED", "PLACEMENT_ENVELOPE_MISSING",
                                    "PLACEMENT_ENVELOPE_MISSING", "PLACEMENT_OUTSIDE_SIMPLE_OUTLINE",
                                    "PLACEMENT_OUTSIDE_SIMPLE_OUTLINE"}));
  EXPECT_EQ(report.issues[3].footprints, (std::vector<uint64_t>{3}));
  EXPECT_EQ(report.issues[4].footprints, (std::vector<uint64_t>{4}));
  ASSERT_EQ(report.envelopes.size(), 3u);
  EXPECT_EQ(report.envelopes[0].polygon.size(), 2u);
  EXPECT_EQ(report.envelopes[2].footprint, 5u);
}

TEST(FootprintEnvelopeTest, ArcOutlinesNeedTheirDeviationAsMargin) {
  const int64_t mm = 1000000;
  Board board;
  Graphic circle;
  circle.kind = GraphicKind::Circle;
  circle.layer = "Edge.Cuts";
  circle.points = {{0, 0}, {50 * mm, 0}};
  board.graphics.push_back(circle);
  board.footprints.push_back(SquareCourtyard({0, 0}, 10 * mm));
  EXPECT_TRUE(ValidatePlacementBounds(board).Valid());
  // Corners within the deviation of the circle.
  board.footprints[0] = SquareCourtyard({0, 0}, 35355339 - 2000);
  EXPECT_EQ(CodesOf(ValidatePlacementBounds(board)), Codes{"PLACEMENT_OUTSIDE_SIMPLE_OUTLINE"});
}

TEST(FootprintEnvelopeTest, OutlineCodes) {
  Board none;
  none.footprints.push_back(SquareCourtyard({0, 0}, 10));
  const PlacementGeometryReport report = ValidatePlacementBounds(none);
  EXPECT_EQ(CodesOf(report), Codes{"PLACEMENT_OUTLINE_MISSING"});
  EXPECT_TRUE(report.issues[0].footprints.empty());
  EXPECT_EQ(report.envelopes.size(), 1u);
  EXPECT_FALSE(BoardOutlineBounds(none).valid);

  const int64_t mm = 1000000;
  Board two;
  two.graphics = {EdgeRect({0, 0}, {10 * mm, 10 * mm}), EdgeRect({20 * mm, 0}, {30 * mm, 10 * mm})};
  EXPECT_EQ(CodesOf(ValidatePlacementBounds(two)), Codes{"PLACEMENT_OUTLINE_MULTIPLE_OR_OPEN"});
  EXPECT_EQ(BoardOutlineBounds(two), (Bounds{0, 0, 30 * mm, 10 * mm, true}));
  Board eight;
  Graphic figure;
  figure.kind = GraphicKind::Polygon;
  figure.layer = "Edge.Cuts";
  figure.points = {{0, 0}, {10 * mm, 10 * mm}, {10 * mm, 0}, {0, 10 * mm}};
  eight.graphics = {figure};
  EXPECT_EQ(CodesOf(ValidatePlacementBounds(eight)), Codes{"PLACEMENT_OUTLINE_NOT_SIMPLE"});
  Board zero;
  zero.graphics = {EdgeRect({0, 0}, {0, 10 * mm})};
  EXPECT_EQ(CodesOf(ValidatePlacementBounds(zero)), Codes{"PLACEMENT_OUTLINE_UNSUPPORTED"});
  Board good;
  good.graphics = {EdgeRect({0, 0}, {10 * mm, 5 * mm})};
  EXPECT_EQ(BoardOutlineBounds(good), (Bounds{0, 0, 10 * mm, 5 * mm, true}));
}

TEST(FootprintEnvelopeTest, BoundsPredicates) {
  const Bounds box{0, 0, 10, 10, true};
  const Bounds flat{0, 0, 0, 10, true};
  EXPECT_TRUE(BoundsContain(box, box));
  EXPECT_TRUE(BoundsContain(box, flat));
  EXPECT_FALSE(BoundsContain(flat, box));
  EXPECT_FALSE(BoundsContain(box, Bounds{}));
  EXPECT_TRUE(BoundsOverlapInterior(box, box));
  EXPECT_FALSE(BoundsOverlapInterior(flat, flat));
  EXPECT_FALSE(BoundsOverlapInterior(box, Bounds{10, 0, 20, 10, true}));
  EXPECT_TRUE(BoundsOverlapInterior(box, Bounds{9, 9, 20, 20, true}));
  EXPECT_FALSE(BoundsOverlapInterior(box, Bounds{}));
}

}  // namespace
}  // namespace router::placement
