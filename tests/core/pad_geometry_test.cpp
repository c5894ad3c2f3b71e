#include "core/pad_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/board.h"

namespace router {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Footprint At(Point position, int64_t rotation = 0) {
  Footprint footprint;
  footprint.layer = "F.Cu";
  footprint.position = position;
  footprint.rotation = rotation;
  return footprint;
}

Pad MakePad(std::string shape, Point size, int64_t rotation = 0) {
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = std::move(shape);
  pad.size = size;
  pad.rotation = rotation;
  pad.layers = {"F.Cu"};
  return pad;
}

std::vector<Point> Shifted(const std::vector<Point>& local, Point by) {
  std::vector<Point> out;
  for (const Point& p : local) out.push_back(Point{p.x + by.x, p.y + by.y});
  return out;
}

// ---------------------------------------------------------------------------
// Placement

TEST(PlacementTest, FootprintRotationAndPosition) {
  struct Case {
    Point position;
    int64_t rotation;
    Point local;
    Point expected;
  };
  const Case cases[] = {
      {{0, 0}, 90000, {1000, 0}, {0, -1000}},
      {{0, 0}, -90000, {1000, 0}, {0, 1000}},
      {{0, 0}, 180000, {1000, 250}, {-1000, -250}},
      {{0, 0}, 270000, {0, 1000}, {-1000, 0}},
      {{5000000, -7000000}, 90000, {1000, 2000}, {5002000, -7001000}},
      {{0, 0}, 45000, {1000, 0}, {707, -707}},
      // Halves round away from zero: 1 * cos(60 deg) = 0.5.
      {{0, 0}, 60000, {1, 0}, {1, -1}},
      {{0, 0}, 0, {-3, 4}, {-3, 4}},
  };
  const Board board;
  for (const Case& c : cases) {
    EXPECT_EQ(board.FootprintBoardPosition(At(c.position, c.rotation), c.local), c.expected)
        << c.rotation << " " << c.local.x << "," << c.local.y;
  }
}

TEST(PlacementTest, TranslationSaturatesInsteadOfWrapping) {
  const Board board;
  EXPECT_EQ(board.FootprintBoardPosition(At({kMax - 10, 0}), {100, 0}), (Point{kMax, 0}));
  EXPECT_EQ(board.FootprintBoardPosition(At({0, kMin + 10}, 90000), {100, 0}), (Point{0, kMin}));
  // A rotated offset that itself leaves the int64 range saturates too.
  EXPECT_EQ(board.FootprintBoardPosition(At({0, 0}, 45000), {kMax, kMax}).x, kMax);
  EXPECT_EQ(board.FootprintBoardPosition(At({0, 0}, 45000), {kMin, kMin}).x, kMin);
}

TEST(PlacementTest, PadAnchorCentreAndCorners) {
  const Board board;
  Footprint footprint = At({1000000, 2000000});
  Pad pad = MakePad("rect", {3, 5});
  pad.offset = {10, 20};
  EXPECT_EQ(board.PadBoardPosition(footprint, pad), (Point{1000010, 2000020}));
  // Halves truncate toward zero: size (3, 5) gives +-1 and +-2.
  const auto corners = board.PadBoardCorners(footprint, pad);
  EXPECT_EQ(corners[0], (Point{1000009, 2000018}));
  EXPECT_EQ(corners[1], (Point{1000011, 2000018}));
  EXPECT_EQ(corners[2], (Point{1000011, 2000022}));
  EXPECT_EQ(corners[3], (Point{1000009, 2000022}));

  // A drill offset moves the copper centre in the pad's own orientation.
  pad.drill_offset = {100000, 0};
  pad.rotation = 90000;
  EXPECT_EQ(board.PadCopperCentre(footprint, pad), (Point{1000010, 2000020 - 100000}));
  // The pad angle adds to the footprint angle.
  footprint.rotation = 90000;
  pad.rotation = 0;
  pad.offset = {0, 0};
  EXPECT_EQ(board.PadCopperCentre(footprint, pad), (Point{1000000, 1900000}));
  footprint.rotation = -45000;
  pad.rotation = 135000;
  EXPECT_EQ(board.PadCopperCentre(footprint, pad), (Point{1000000, 1900000}));
}

TEST(PlacementTest, PolygonIsTheOutlineOrTheCorners) {
  const Board board;
  const Footprint footprint = At({100, 200}, 90000);
  Pad pad = MakePad("custom", {40, 20});
  EXPECT_EQ(board.PadBoardPolygon(footprint, pad),
            (std::vector<Point>{{90, 220}, {90, 180}, {110, 180}, {110, 220}}));
  pad.outline = {{0, 0}, {10, 0}, {10, 5}, {7, 7}, {0, 5}};
  // (x, y) turns to (y, -x) at a quarter turn; every outline point is kept.
  EXPECT_EQ(board.PadBoardPolygon(footprint, pad),
            (std::vector<Point>{{100, 200}, {100, 190}, {105, 190}, {107, 193}, {105, 200}}));
}

TEST(PlacementTest, ReachIsTheFullSizeOrTheFarthestOutlinePoint) {
  Pad pad = MakePad("custom", {300, 200});
  EXPECT_EQ(PadCopperReach(pad), 300);
  pad.outline = {{-250, 100}, {10, 10}, {0, -20}};
  EXPECT_EQ(PadCopperReach(pad), 350);
  pad.padstack_polygon = {{-400, -1}};
  EXPECT_EQ(PadCopperReach(pad), 401);
  pad.outline = {{kMin, kMin}};
  EXPECT_EQ(PadCopperReach(pad), kMax);
}

// ---------------------------------------------------------------------------
// Containment and joins

struct PointCase {
  int64_t x;
  int64_t y;
  bool expected;
  // Exactly on a limit: the local frame is formed in double, so only the
  // unrotated footprint decides such a point exactly.
  bool on_limit = false;
};

// Runs every case at every quarter turn of the footprint, the case points
// being given in the pad's local frame relative to its copper centre.
void ExpectJoinsAtEveryQuarterTurn(const Pad& pad, const std::vector<PointCase>& cases) {
  const Board board;
  for (int64_t rotation : {int64_t{0}, int64_t{90000}, int64_t{180000}, int64_t{-90000}}) {
    const Footprint footprint = At({3000000, -4000000}, rotation);
    for (const PointCase& c : cases) {
      if (c.on_limit && rotation != 0) continue;
      const Point board_point = board.FootprintBoardPosition(footprint, Point{c.x, c.y});
      EXPECT_EQ(board.PadCopperJoins(footprint, pad, board_point), c.expected)
          << pad.shape << " rotation " << rotation << " local " << c.x << "," << c.y;
    }
  }
}

TEST(PadJoinTest, RectStaysTheJoinMarginInside) {
  ExpectJoinsAtEveryQuarterTurn(MakePad("rect", {1000000, 600000}),
                                {{490000, 290000, true, true},
                                 {-490000, -290000, true, true},
                                 {489999, -289999, true},
                                 {490001, 0, false},
                                 {0, 290001, false},
                                 {-490001, 0, false},
                                 {0, -290001, false},
                                 {0, 0, true}});
}

TEST(PadJoinTest, PadRotationTurnsTheLocalFrame) {
  // A pad rotated a quarter turn inside an unrotated footprint: its long
  // side lies along the board's y axis.
  const Board board;
  const Footprint footprint = At({0, 0});
  const Pad pad = MakePad("rect", {1000000, 600000}, 90000);
  EXPECT_TRUE(board.PadCopperJoins(footprint, pad, {0, -490000}));
  EXPECT_FALSE(board.PadCopperJoins(footprint, pad, {0, -490001}));
  EXPECT_TRUE(board.PadCopperJoins(footprint, pad, {290000, 0}));
  EXPECT_FALSE(board.PadCopperJoins(footprint, pad, {290001, 0}));
  EXPECT_FALSE(board.PadCopperJoins(footprint, pad, {-490000, 0}));
}

TEST(PadJoinTest, CircleUsesTheSmallerSide) {
  ExpectJoinsAtEveryQuarterTurn(MakePad("circle", {1000000, 600000}),
                                {{289999, 0, true}, {290000, 0, true, true}, {290001, 0, false}, {0, -290001, false},
                                 // 174000^2 + 232000^2 = 290000^2 exactly: on the limit joins.
                                 {174000, 232000, true, true},
                                 {173999, 232000, true},
                                 {174001, 232000, false}});
  ExpectJoinsAtEveryQuarterTurn(MakePad("circle", {20000, 20000}), {{0, 0, false}});
}

TEST(PadJoinTest, RoundRectCornersAreRounded) {
  Pad pad = MakePad("roundrect", {1000000, 600000});
  pad.roundrect_ratio = 250000;  // q = 150000, inner radius 140000
  // The corner circle is centred at (350000, 150000) with radius 140000;
  // (84000, 112000) is a 3-4-5 offset of length exactly 140000.
  ExpectJoinsAtEveryQuarterTurn(pad, {{489000, 289000, false},
                                      {400000, 200000, true},
                                      {434000, 262000, true, true},
                                      {433999, 262000, true},
                                      {434001, 262000, false},
                                      {-434000, -262000, true, true},
                                      {-434000, -262001, false},
                                      // Outside the corner squares the edge is straight.
                                      {490000, 150000, true, true},
                                      {489999, 150000, true},
                                      {490001, 150000, false}});
  // Without a ratio the corner radius is half the smaller side, like an oval.
  pad.roundrect_ratio.reset();
  ExpectJoinsAtEveryQuarterTurn(pad, {{400000, 250000, false}, {200000, 289999, true}, {210000, 270000, true}});
}

TEST(PadJoinTest, OvalJoinsInsideButContainsNothing) {
  const Pad pad = MakePad("oval", {1000000, 600000});
  ExpectJoinsAtEveryQuarterTurn(pad, {{0, 0, true},
                                      {200000, 289999, true},
                                      {490000, 0, true, true},
                                      {489999, 0, true},
                                      {490001, 0, false},
                                      // Corner circle centred (200000, 0), radius 290000.
                                      {374000, 232000, true, true},
                                      {373999, 232000, true},
                                      {374001, 232000, false}});
  const Board board;
  const Footprint footprint = At({0, 0});
  EXPECT_FALSE(board.PadCopperContains(footprint, pad, {0, 0}));
  EXPECT_TRUE(board.PadExactCopper(footprint, pad).empty());
}

TEST(PadJoinTest, ChamferCutsEveryCorner) {
  Pad pad = MakePad("roundrect", {1000000, 1000000});
  pad.roundrect_ratio = 0;
  pad.chamfer_ratio = 250000;
  // hx + hy - (a + a) * 0.25 - 14142.1356... = 735857.86...
  ExpectJoinsAtEveryQuarterTurn(pad, {{400000, 335857, true},
                                      {400000, 335858, false},
                                      {-400000, 335857, true},
                                      {-400000, -335858, false},
                                      {489999, 0, true}});
}

TEST(PadJoinTest, CustomOutlineThenTheAnchorCircle) {
  Pad pad = MakePad("custom", {100000, 100000});
  pad.outline = {{0, -50000}, {1000000, -50000}, {1000000, 50000}, {0, 50000}};
  ExpectJoinsAtEveryQuarterTurn(pad, {{500000, 0, true},
                                      {500000, 40000, true, true},
                                      {500000, 39999, true},
                                      {500000, 40001, false},
                                      {990000, 0, true, true},
                                      {989999, 0, true},
                                      {990001, 0, false},
                                      // Left of the outline, inside the anchor circle of radius 40000.
                                      {-39999, 0, true},
                                      {-40001, 0, false}});
  pad.outline.clear();
  ExpectJoinsAtEveryQuarterTurn(pad, {{0, 0, false}});
}

TEST(PadJoinTest, ExcludedPadsJoinNothing) {
  const Board board;
  const Footprint footprint = At({0, 0});
  Pad hole = MakePad("circle", {1000000, 1000000});
  hole.type = "np_thru_hole";
  EXPECT_FALSE(board.PadCopperJoins(footprint, hole, {0, 0}));
  Pad stacked = MakePad("rect", {1000000, 1000000});
  stacked.padstack = true;
  EXPECT_FALSE(board.PadCopperJoins(footprint, stacked, {0, 0}));
  Pad odd = MakePad("trapezoid", {1000000, 1000000});
  EXPECT_FALSE(board.PadCopperJoins(footprint, odd, {0, 0}));
  // A padstack polygon decides alone, whatever the shape.
  Pad specctra = MakePad("circle", {1000000, 1000000});
  specctra.padstack_polygon = {{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}};
  EXPECT_TRUE(board.PadCopperJoins(footprint, specctra, {90000, 0}));
  EXPECT_FALSE(board.PadCopperJoins(footprint, specctra, {90001, 0}));
}

TEST(PadContainsTest, RectCircleAndOutline) {
  const Board board;
  const Footprint footprint = At({0, 0}, 90000);
  const Pad circle = MakePad("circle", {1000000, 600000});
  EXPECT_TRUE(board.PadCopperContains(footprint, circle, {0, 299999}));
  EXPECT_FALSE(board.PadCopperContains(footprint, circle, {0, 300000}));  // on the rim is outside

  const Pad rect = MakePad("rect", {1000, 600});
  // The size rectangle turned a quarter: x in [-300, 300], y in [-500, 500].
  EXPECT_TRUE(board.PadCopperContains(footprint, rect, {299, 499}));
  EXPECT_FALSE(board.PadCopperContains(footprint, rect, {301, 0}));
  EXPECT_FALSE(board.PadCopperContains(footprint, rect, {0, 501}));

  // An outline counts first, then the corners.
  Pad custom = MakePad("custom", {100, 100});
  custom.outline = {{0, -10}, {1000, -10}, {1000, 10}, {0, 10}};
  EXPECT_TRUE(board.PadCopperContains(footprint, custom, {0, -500}));
  EXPECT_TRUE(board.PadCopperContains(footprint, custom, {-40, 40}));
  EXPECT_FALSE(board.PadCopperContains(footprint, custom, {0, 500}));
  EXPECT_FALSE(board.PadCopperContains(footprint, MakePad("roundrect", {1000, 1000}), {0, 0}));
}

// ---------------------------------------------------------------------------
// Exact and inner copper

TEST(ExactCopperTest, OnlyConvexShapesAtQuarterTurns) {
  const Board board;
  const Pad rect = MakePad("rect", {1000, 600});
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}, 45000), rect).empty());
  const auto corners = board.PadBoardCorners(At({0, 0}, -270000), rect);
  EXPECT_EQ(board.PadExactCopper(At({0, 0}, -270000), rect), std::vector<Point>(corners.begin(), corners.end()));
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}), MakePad("rect", {0, 600})).empty());

  Pad chamfered = rect;
  chamfered.chamfer_ratio = 1;
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}), chamfered).empty());

  Pad custom = MakePad("custom", {100, 100});
  custom.outline = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}};  // collinear run is fine
  EXPECT_EQ(board.PadExactCopper(At({10, 10}), custom), Shifted(custom.outline, {10, 10}));
  custom.outline = {{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}};  // an L
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}), custom).empty());
  custom.outline = {{0, 0}, {50, 50}, {100, 100}};
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}), custom).empty());
  // Coordinates whose cross products need more than 128 bits are judged exactly.
  custom.outline = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
  EXPECT_EQ(board.PadExactCopper(At({0, 0}), custom).size(), 4u);
  custom.outline = {{kMin, kMin}, {kMax, kMin}, {0, 0}, {kMax, kMax}, {kMin, kMax}};
  EXPECT_TRUE(board.PadExactCopper(At({0, 0}), custom).empty());
}

TEST(InnerCopperTest, ShrinksByTheJoinMargin) {
  const Board board;
  EXPECT_EQ(board.PadInnerCopper(At({100, 100}), MakePad("rect", {1000000, 600000})),
            (std::vector<Point>{{490100, 290100}, {-489900, 290100}, {-489900, -289900}, {490100, -289900}}));
  const auto circle = board.PadInnerCopper(At({0, 0}), MakePad("circle", {1000000, 1000000}));
  ASSERT_EQ(circle.size(), 32u);
  for (const Point& p : circle) EXPECT_NEAR(std::hypot(p.x, p.y), 490000, 1.0);
  EXPECT_TRUE(board.PadInnerCopper(At({0, 0}), MakePad("circle", {20000, 20000})).empty());
  // Radius 1: rounding merges most of the 36 points, but a polygon remains.
  const auto tiny = board.PadInnerCopper(At({0, 0}), MakePad("circle", {20002, 20002}));
  EXPECT_GE(tiny.size(), 3u);
  for (const Point& p : tiny) EXPECT_LE(std::abs(p.x) + std::abs(p.y), 2);

  Pad custom = MakePad("custom", {1000000, 600000});
  EXPECT_TRUE(board.PadInnerCopper(At({0, 0}), custom).empty());
  custom.outline = {{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(board.PadInnerCopper(At({0, 0}), custom).size(), 32u);  // the anchor circle

  Pad roundrect = MakePad("roundrect", {1000000, 600000});
  roundrect.roundrect_ratio = 250000;
  const auto rounded = board.PadInnerCopper(At({0, 0}), roundrect);
  EXPECT_EQ(rounded.size(), 36u);
  EXPECT_EQ(rounded.front(), (Point{490000, 150000}));
  // A quarter turn of the footprint turns the polygon with it.
  EXPECT_EQ(board.PadInnerCopper(At({0, 0}, 90000), roundrect).front(), (Point{150000, -490000}));

  Pad hole = MakePad("rect", {1000000, 1000000});
  hole.type = "np_thru_hole";
  EXPECT_TRUE(board.PadInnerCopper(At({0, 0}), hole).empty());
  EXPECT_TRUE(board.PadInnerCopper(At({0, 0}), MakePad("rect", {20000, 600000})).empty());
}

// ---------------------------------------------------------------------------
// Tracks, vias and segments

TEST(TrackEndTest, StrictlyInsideHalfTheWidth) {
  struct Case {
    Point end;
    Point a;
    Point b;
    int64_t width;
    bool expected;
  };
  constexpr int64_t kLimit = 4294967295;
  const Case cases[] = {
      {{500, 100}, {0, 0}, {1000, 0}, 200, false},   // exactly on the edge
      {{500, 99}, {0, 0}, {1000, 0}, 200, true},     // one inside
      {{500, -100}, {0, 0}, {1000, 0}, 201, false},  // odd width rounds down
      {{1060, 80}, {0, 0}, {1000, 0}, 200, false},   // beyond the end cap: 100 from the end
      {{1060, 79}, {0, 0}, {1000, 0}, 200, true},
      {{-60, 79}, {0, 0}, {1000, 0}, 200, true},
      {{0, 0}, {0, 0}, {0, 0}, 2, true},             // a degenerate track is a disc
      {{1, 0}, {0, 0}, {0, 0}, 2, false},
      {{0, 0}, {0, 0}, {1000, 0}, 1, false},         // width 1 holds no end
      {{0, 0}, {0, 0}, {1000, 0}, 0, false},
      {{0, 0}, {0, 0}, {1000, 0}, -10, false},
      {{0, 0}, {-1, 0}, {kLimit, 0}, 2000, false},   // longer than the limit
      {{0, 0}, {0, 0}, {kLimit, 0}, 2000, true},     // exactly the limit
      {{0, 0}, {0, 0}, {1000, 0}, 2 * kLimit + 2, false},  // half-width above the limit
      {{kMax, kMax}, {kMin, kMin}, {kMin, kMin}, 2000, false},
      // The distance is sqrt(2) * L while the half-width is L: outside, though
      // the squared cross product wraps a 128-bit integer to a small value.
      {{-kLimit + 1, kLimit}, {0, 0}, {kLimit, kLimit}, 2 * kLimit, false},
      // Inside, though 128-bit wrapping would put it outside.
      {{109289146, -1969618401}, {0, 0}, {-423365830, -4163584291}, 2 * int64_t{3784743374}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopperEndInsideTrack(c.end, c.a, c.b, c.width), c.expected)
        << c.end.x << "," << c.end.y << " on " << c.a.x << "," << c.a.y << "-" << c.b.x << "," << c.b.y << " w "
        << c.width;
  }
}

TEST(TrackEndTest, DiagonalTrackAgreesWithTheDistance) {
  // Along a diagonal the exact test must agree with the true distance on both
  // sides of the edge.
  const Point a{1000, 2000};
  const Point b{1000 + 300000, 2000 + 400000};  // direction (3, 4) / 5
  const int64_t width = 2 * 50000;
  for (int64_t along : {0, 100000, 250000, 500000}) {
    const Point base{a.x + along * 3 / 5, a.y + along * 4 / 5};
    const Point inside{base.x + 4 * 9999, base.y - 3 * 9999};    // 49995 from the line
    const Point outside{base.x + 4 * 10000, base.y - 3 * 10000};  // exactly 50000
    EXPECT_TRUE(CopperEndInsideTrack(inside, a, b, width)) << along;
    EXPECT_FALSE(CopperEndInsideTrack(outside, a, b, width)) << along;
  }
}

TEST(ViaEndTest, RimIsOutside) {
  Via via;
  via.at = {1000, 1000};
  via.diameter = 600;
  EXPECT_TRUE(CopperEndInsideVia({1299, 1000}, via));
  EXPECT_FALSE(CopperEndInsideVia({1300, 1000}, via));
  EXPECT_FALSE(CopperEndInsideVia({1000 + 180, 1000 + 240}, via));  // 300 exactly
  EXPECT_TRUE(CopperEndInsideVia({1000 + 180, 1000 + 239}, via));
  EXPECT_FALSE(CopperEndInsideVia({kMax, kMax}, Via{.at = {kMin, kMin}, .diameter = kMax}));
  EXPECT_TRUE(CopperEndInsideVia({kMax, 0}, Via{.at = {kMax - (int64_t{1} << 61), 0}, .diameter = kMax}));
  EXPECT_FALSE(CopperEndInsideVia({0, 0}, Via{.at = {0, 0}, .diameter = 0}));
  EXPECT_FALSE(CopperEndInsideVia({0, 0}, Via{.at = {0, 0}, .diameter = -10}));
}

TEST(PointOnSegmentTest, ExactOnTheClosedSegment) {
  struct Case {
    Point p;
    Point a;
    Point b;
    bool expected;
  };
  const Case cases[] = {
      {{5, 5}, {0, 0}, {10, 10}, true},
      {{0, 0}, {0, 0}, {10, 10}, true},
      {{10, 10}, {0, 0}, {10, 10}, true},
      {{11, 11}, {0, 0}, {10, 10}, false},  // on the line, beyond b
      {{5, 6}, {0, 0}, {10, 10}, false},
      {{3, 0}, {3, 0}, {3, 0}, true},
      {{4, 0}, {3, 0}, {3, 0}, false},
      {{0, 7}, {0, 0}, {0, 10}, true},
      // Products that overflow 64 and even 128 bits are compared exactly.
      {{0, 0}, {kMin, kMin}, {kMax, kMax}, true},
      {{1, 0}, {kMin, kMin}, {kMax, kMax}, false},
      {{kMax - 1, kMax - 1}, {kMin, kMin}, {kMax, kMax}, true},
      {{-1, 1}, {kMin, kMax}, {kMax, kMin}, false},
      {{0, -1}, {kMin, kMax}, {kMax, kMin}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PointOnSegment(c.p, c.a, c.b), c.expected) << c.p.x << "," << c.p.y;
  }
}

TEST(PolygonTest, EvenOddWithAndWithoutMargin) {
  const std::vector<Point> square{{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}};
  EXPECT_TRUE(detail::PointInPolygon({50000, 50000}, square));
  EXPECT_FALSE(detail::PointInPolygon({100001, 50000}, square));
  EXPECT_FALSE(detail::PointInPolygon({50000, 50000}, {{0, 0}, {100000, 0}}));
  // A ring drawn twice over cancels itself under even-odd.
  std::vector<Point> twice = square;
  twice.insert(twice.end(), square.begin(), square.end());
  EXPECT_FALSE(detail::PointInPolygon({50000, 50000}, twice));
  // Extreme coordinates do not wrap.
  EXPECT_TRUE(detail::PointInPolygon({0, 0}, {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}));

  EXPECT_TRUE(detail::InsidePolygonBy(10000, 50000, square, 10000));  // exactly at the margin
  EXPECT_FALSE(detail::InsidePolygonBy(9999.5, 50000, square, 10000));
  EXPECT_FALSE(detail::InsidePolygonBy(-20000, 50000, square, 10000));
  EXPECT_FALSE(detail::InsidePolygonBy(0, 0, {{0, 0}, {1, 1}}, 0));
}

// ---------------------------------------------------------------------------
// Copper pieces

TEST(CopperPiecesTest, MeetingIsExact) {
  struct Case {
    const char* name;
    CopperPiece a;
    CopperPiece b;
    bool meet;
  };
  const std::vector<Point> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<Point> l_shape = {{0, 0}, {300, 0}, {300, 100}, {100, 100}, {100, 300}, {0, 300}};
  constexpr int64_t kFar = int64_t{1} << 61;
  const Case cases[] = {
      {"polygons sharing an edge", {square}, {Shifted(square, {100, 0})}, true},
      {"polygons sharing a corner", {square}, {Shifted(square, {100, 100})}, true},
      {"polygons 1 apart", {square}, {Shifted(square, {101, 0})}, false},
      {"a polygon inside another", {Shifted(square, {1000, 1000})}, {{{900, 900}, {1300, 900}, {1300, 1300}, {900, 1300}}}, true},
      {"a point in the notch of an L, outside", {l_shape}, {{{200, 200}}}, false},
      {"a point inside the L's leg", {l_shape}, {{{50, 250}}}, true},
      {"tangent discs", {{{0, 0}}, 50}, {{{100, 0}}, 50}, false},
      {"discs overlapping by 1", {{{0, 0}}, 50}, {{{99, 0}}, 50}, true},
      {"a disc tangent to an edge", {square}, {{{150, 50}}, 50}, false},
      {"a disc reaching over an edge", {square}, {{{149, 50}}, 50}, true},
      {"a disc tangent to a corner, diagonally", {square}, {{{130, 140}}, 50}, false},
      {"a disc past a corner, diagonally", {square}, {{{129, 139}}, 50}, true},
      {"a stadium crossing a square, ends outside", {square}, {{{-50, 50}, {150, 50}}, 1}, true},
      {"crossing segments of radius 0", {{{0, 0}, {10, 10}}}, {{{0, 10}, {10, 0}}}, true},
      {"a segment ending on another", {{{0, 0}, {10, 0}}}, {{{5, 0}, {5, 10}}}, true},
      {"collinear segments apart", {{{0, 0}, {10, 0}}}, {{{11, 0}, {20, 0}}}, false},
      {"one point on a segment", {{{0, 0}, {10, 10}}}, {{{5, 5}}}, true},
      {"equal points", {{{7, 7}}}, {{{7, 7}}}, true},
      {"empty", {}, {square}, false},
      // Spans of 2^60 or more are refused rather than judged inexactly.
      {"beyond the exact range", {{{-kFar, 0}, {kFar, 0}}}, {{{0, 0}}}, false},
      {"a radius beyond the exact range", {{{0, 0}}, kFar}, {{{1, 0}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopperPiecesMeet(c.a, c.b), c.meet) << c.name;
    EXPECT_EQ(CopperPiecesMeet(c.b, c.a), c.meet) << c.name << " (swapped)";
  }
}

TEST(CopperPiecesTest, PadShapes) {
  const Board board;
  const Footprint origin = At({1000000, 0});
  // A circle: its centre grown by half the width.
  auto pieces = PadCopperPieces(board, origin, MakePad("circle", {600000, 400000}));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].core, (std::vector<Point>{{1000000, 0}}));
  EXPECT_EQ(pieces[0].radius, 300000);
  // An oval: the segment between its end centres, along its longer side.
  pieces = PadCopperPieces(board, origin, MakePad("oval", {200000, 600000}));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].core, (std::vector<Point>{{1000000, -200000}, {1000000, 200000}}));
  EXPECT_EQ(pieces[0].radius, 100000);
  // A rounded rectangle: 0.25 of the smaller side by default, the rest a core.
  Pad rounded = MakePad("roundrect", {1500000, 1000000});
  pieces = PadCopperPieces(board, At({0, 0}), rounded);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].radius, 250000);
  EXPECT_EQ(pieces[0].core, (std::vector<Point>{{-500000, -250000}, {500000, -250000}, {500000, 250000}, {-500000, 250000}}));
  // Half the smaller side: the core is a segment; both halves: a disc.
  rounded.roundrect_ratio = 500000;
  EXPECT_EQ(PadCopperPieces(board, At({0, 0}), rounded)[0].core, (std::vector<Point>{{-250000, 0}, {250000, 0}}));
  rounded.size = {1000000, 1000000};
  EXPECT_EQ(PadCopperPieces(board, At({0, 0}), rounded)[0].core, (std::vector<Point>{{0, 0}}));
  // A chamfered rectangle: its octagon.
  Pad chamfered = MakePad("rect", {1000000, 1000000});
  chamfered.chamfer_ratio = 200000;
  pieces = PadCopperPieces(board, At({0, 0}), chamfered);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].core.size(), 8u);
  EXPECT_EQ(pieces[0].core[0], (Point{-300000, -500000}));
  // A custom outline and its anchor disc.
  Pad custom = MakePad("custom", {400000, 400000});
  custom.outline = {{0, -100000}, {900000, 0}, {0, 100000}};
  pieces = PadCopperPieces(board, origin, custom);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].core, Shifted(custom.outline, {1000000, 0}));
  EXPECT_EQ(pieces[1].radius, 200000);
  // Without an outline a custom pad is its anchor disc.
  custom.outline.clear();
  pieces = PadCopperPieces(board, origin, custom);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].core, (std::vector<Point>{{1000000, 0}}));
  // A hole without copper has none; neither has a shape of no known kind.
  Pad hole = MakePad("circle", {600000, 600000});
  hole.type = "np_thru_hole";
  EXPECT_TRUE(PadCopperPieces(board, origin, hole).empty());
  EXPECT_TRUE(PadCopperPieces(board, origin, MakePad("hexagon", {600000, 600000})).empty());
}

}  // namespace
}  // namespace router
