#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;

constexpr int64_t kMm = 1000000;

// A two-pad part at (10, 10) mm: pads at -1 mm and +1 mm along x, each
// 600000 x 500000.
struct TwoPad {
  Board board;
  TwoPad() {
    AddFootprint(board, "R1", {10 * kMm, 10 * kMm},
                 {MakePad("1", "smd", "rect", {-kMm, 0}, {600000, 500000}, 1),
                  MakePad("2", "smd", "rect", {kMm, 0}, {600000, 500000}, 2)});
  }
  const Footprint& footprint() const { return board.footprints[0]; }
  const Pad& pad(size_t i) const { return footprint().pads[i]; }
  Point centre(size_t i) const { return board.PadCopperCentre(footprint(), pad(i)); }
  std::array<Point, 4> corners(size_t i) const { return board.PadBoardCorners(footprint(), pad(i)); }
};

TEST(SmdEscapeTest, PadAxesInTheFootprint) {
  struct Case {
    int64_t rotation;
    double xx, xy, yx, yy;
  };
  const std::vector<Case> cases = {{0, 1, 0, 0, 1},          {90000, 0, -1, 1, 0},  {450000, 0, -1, 1, 0},
                                   {180000, -1, 0, 0, -1},   {-90000, 0, 1, -1, 0}, {270000, 0, 1, -1, 0},
                                   {-360000, 1, 0, 0, 1}};
  for (const Case& c : cases) {
    Pad pad;
    pad.rotation = c.rotation;
    const PadAxes axes = PadAxesInFootprint(pad);
    // Quarter turns carry no floating-point error at all.
    EXPECT_EQ(axes.xx, c.xx) << c.rotation;
    EXPECT_EQ(axes.xy, c.xy) << c.rotation;
    EXPECT_EQ(axes.yx, c.yx) << c.rotation;
    EXPECT_EQ(axes.yy, c.yy) << c.rotation;
  }
  Pad tilted;
  tilted.rotation = 30000;
  const PadAxes t = PadAxesInFootprint(tilted);
  EXPECT_NEAR(t.xx, 0.8660254, 1e-7);
  EXPECT_NEAR(t.xy, -0.5, 1e-12);
  EXPECT_NEAR(t.yx, 0.5, 1e-12);
}

TEST(SmdEscapeTest, TwoPadPartEscapesAwayFromTheOtherPad) {
  const TwoPad part;
  for (size_t i = 0; i < 2; ++i) {
    const auto corners = part.corners(i);
    const SmdEscapeAxes axes = SmdPadEscapeAxes(part.footprint(), part.pad(i), part.centre(i), corners);
    ASSERT_TRUE(axes.valid) << i;
    EXPECT_FALSE(axes.has_secondary) << i;
    EXPECT_EQ(axes.primary, (SmdEscapeDirection{i == 0 ? -600000 : 600000, 0})) << i;
    // The other pad is a like pad on the inner side: one side, one pad.
    const SiblingSides sides = SiblingsBeyond(part.footprint(), part.pad(i), true);
    EXPECT_EQ(sides.like_count, 1u);
    EXPECT_EQ(sides.positive, i == 0);
    EXPECT_EQ(sides.negative, i == 1);
  }
}

TEST(SmdEscapeTest, PadsWithoutEscapeDirections) {
  Board board;
  AddFootprint(board, "U1", {0, 0},
               {MakePad("1", "smd", "circle", {kMm, 0}, {kMm, kMm}, 1),
                MakePad("2", "thru_hole", "rect", {2 * kMm, 0}, {kMm, kMm}, 1, {"*.Cu"}),
                MakePad("3", "smd", "rect", {0, 0}, {kMm, kMm}, 1)});
  const Footprint& f = board.footprints[0];
  const std::vector<Point> path = {{12345, 0}, {99, 99}};  // anything goes
  for (const Pad& pad : f.pads) {
    const auto corners = board.PadBoardCorners(f, pad);
    const Point c = board.PadCopperCentre(f, pad);
    EXPECT_FALSE(SmdPadEscapeAxes(f, pad, c, corners).valid) << pad.number;
    EXPECT_TRUE(SmdPadEscapePathIsLegal(f, pad, c, corners, path, SmdExitRule{false, 3, 2})) << pad.number;
    EXPECT_FALSE(SmdPadEscapePoint(f, pad, c, corners, 0, false, 1)) << pad.number;
    EXPECT_TRUE(SmdPadSideEscapePoints(f, pad, c, corners, 3, 0, 1, true).empty()) << pad.number;
  }
  // A polygon of three or five corners has none either.
  const TwoPad part;
  const auto corners = part.corners(1);
  const std::vector<Point> three(corners.begin(), corners.begin() + 3);
  std::vector<Point> five(corners.begin(), corners.end());
  five.push_back(corners[0]);
  EXPECT_FALSE(SmdPadEscapeAxes(part.footprint(), part.pad(1), part.centre(1), three).valid);
  EXPECT_FALSE(SmdPadEscapeAxes(part.footprint(), part.pad(1), part.centre(1), five).valid);
}

TEST(SmdEscapeTest, AMiddlePadOfARowTurnsAside) {
  // Three like pads in a row along x, far along x from the origin: the
  // middle one's best side points along the row, walled on both sides.
  Board board;
  AddFootprint(board, "U1", {0, 0},
               {MakePad("1", "smd", "rect", {4 * kMm, 100000}, {500000, 500000}, 1),
                MakePad("2", "smd", "rect", {5 * kMm, 100000}, {500000, 500000}, 2),
                MakePad("3", "smd", "rect", {6 * kMm, 100000}, {500000, 500000}, 3)});
  auto axes_of = [&](const Board& b) {
    const Footprint& f = b.footprints[0];
    const Pad& p = f.pads[1];
    const auto corners = b.PadBoardCorners(f, p);
    return SmdPadEscapeAxes(f, p, b.PadCopperCentre(f, p), corners);
  };
  const SmdEscapeAxes middle = axes_of(board);
  ASSERT_TRUE(middle.valid);
  EXPECT_TRUE(middle.has_secondary);
  EXPECT_EQ(middle.primary, (SmdEscapeDirection{0, 500000}));  // away from the origin
  EXPECT_EQ(middle.secondary, (SmdEscapeDirection{500000, 0}));
  // A pad beyond on that side sends it the other way.
  Board walled = board;
  walled.footprints[0].extra_pads.push_back(MakePad("4", "smd", "rect", {5 * kMm, kMm}, {500000, 500000}, 4));
  EXPECT_EQ(axes_of(walled).primary, (SmdEscapeDirection{0, -500000}));
  // Walled on every side: the pad keeps its own axis.
  walled.footprints[0].extra_pads.push_back(MakePad("5", "smd", "rect", {5 * kMm, -kMm}, {500000, 500000}, 5));
  const SmdEscapeAxes boxed = axes_of(walled);
  EXPECT_FALSE(boxed.has_secondary);
  EXPECT_EQ(boxed.primary, (SmdEscapeDirection{500000, 0}));
  // Two like pads on one side are a row too.
  Board row = board;
  row.footprints[0].pads[0].offset = {7 * kMm, 100000};
  EXPECT_TRUE(axes_of(row).has_secondary);
}

TEST(SmdEscapeTest, SideExitsCountCopperPads) {
  Board board;
  AddFootprint(board, "U1", {0, 0}, {});
  EXPECT_FALSE(SmdSideExitsAllowed(board.footprints[0], 3));
  const TwoPad part;
  Footprint f = part.footprint();
  f.pads.push_back(MakePad("M", "np_thru_hole", "circle", {0, kMm}, {kMm, kMm}, 0, {"*.Cu"}));
  EXPECT_TRUE(SmdSideExitsAllowed(f, 2));
  EXPECT_FALSE(SmdSideExitsAllowed(f, 1));
  f.extra_pads.push_back(MakePad("3", "smd", "rect", {0, 2 * kMm}, {kMm, kMm}, 0));
  EXPECT_FALSE(SmdSideExitsAllowed(f, 2));
}

TEST(SmdEscapeTest, EscapePointsAlongARay) {
  const std::vector<Point> rect = {{-500, -300}, {500, -300}, {500, 300}, {-500, 300}};
  EXPECT_EQ(EscapePointAlong(1, 0, {0, 0}, rect, 0, 1), (Point{501, 0}));
  // Snapped outward; the y coordinate, which did not move, stays.
  EXPECT_EQ(EscapePointAlong(1, 0, {0, 0}, rect, 0, 250), (Point{750, 0}));
  EXPECT_EQ(EscapePointAlong(-1, 0, {0, 0}, rect, 0, 250), (Point{-750, 0}));
  EXPECT_EQ(EscapePointAlong(0, 7, {0, 0}, rect, 100, 1), (Point{0, 401}));
  EXPECT_EQ(EscapePointAlong(0, 0, {0, 0}, rect, 0, 1), std::nullopt);
  EXPECT_EQ(EscapePointAlong(1, 0, {0, 0}, std::vector<Point>{}, 0, 1), std::nullopt);
  // A ray that meets no edge.
  EXPECT_EQ(EscapePointAlong(1, 0, {2000, 0}, rect, 0, 1), std::nullopt);

  const TwoPad part;
  const auto corners = part.corners(1);
  const Point c = part.centre(1);
  EXPECT_EQ(SmdPadEscapePoint(part.footprint(), part.pad(1), c, corners, 0, false, 1), (Point{11300001, 10 * kMm}));
  EXPECT_EQ(SmdPadEscapePoint(part.footprint(), part.pad(1), c, corners, 100000, false, 1),
            (Point{11400001, 10 * kMm}));
  EXPECT_EQ(SmdPadEscapePoint(part.footprint(), part.pad(1), c, corners, 0, true, 1), (Point{10699999, 10 * kMm}));
  EXPECT_EQ(SmdPadEscapePoint(part.footprint(), part.pad(1), c, corners, 0, false, 250000),
            (Point{11500000, 10 * kMm}));
  // Side points on a part of at most that many pads; none otherwise (no
  // secondary direction).
  EXPECT_EQ(SmdPadSideEscapePoints(part.footprint(), part.pad(1), c, corners, 2, 0, 1, true),
            (std::vector<Point>{{11 * kMm, 10250001}, {11 * kMm, 9749999}}));
  EXPECT_TRUE(SmdPadSideEscapePoints(part.footprint(), part.pad(1), c, corners, 1, 0, 1, true).empty());
}

TEST(SmdEscapeTest, SideEscapePointsOfATurnedPadFollowItsOwnAxis) {
  Board board;
  AddFootprint(board, "U1", {0, 0},
               {MakePad("1", "smd", "rect", {4 * kMm, 100000}, {500000, 500000}, 1),
                MakePad("2", "smd", "rect", {5 * kMm, 100000}, {500000, 500000}, 2),
                MakePad("3", "smd", "rect", {6 * kMm, 100000}, {500000, 500000}, 3)});
  const Footprint& f = board.footprints[0];
  const Pad& p = f.pads[1];
  const auto corners = board.PadBoardCorners(f, p);
  const Point c = board.PadCopperCentre(f, p);
  EXPECT_EQ(SmdPadSideEscapePoints(f, p, c, corners, 2, 0, 1, false), (std::vector<Point>{{5250001, 100000}}));
  EXPECT_EQ(SmdPadSideEscapePoints(f, p, c, corners, 2, 0, 1, true),
            (std::vector<Point>{{5250001, 100000}, {4749999, 100000}}));
}

TEST(SmdEscapeTest, EscapePathLegality) {
  const TwoPad part;
  const auto corners = part.corners(1);
  const Point c = part.centre(1);
  auto legal = [&](std::vector<Point> path, SmdExitRule rule) {
    return SmdPadEscapePathIsLegal(part.footprint(), part.pad(1), c, corners, path, rule);
  };
  auto at = [&](int64_t dx, int64_t dy) { return Point{c.x + dx, c.y + dy}; };
  const SmdExitRule plain{false, 0, 100};
  const SmdExitRule both_ends{true, 0, 100};
  const SmdExitRule sides{false, 2, 100};
  struct Case {
    const char* what;
    std::vector<Point> path;
    SmdExitRule rule;
    bool legal;
  };
  const std::vector<Case> cases = {
      {"straight out along the axis", {c, at(kMm, 0)}, plain, true},
      {"out within the tolerance, then anywhere", {c, at(400000, 100), at(-5 * kMm, 7 * kMm)}, plain, true},
      {"off the axis by more than the tolerance", {c, at(400000, 101)}, plain, false},
      {"ends before leaving the pad", {c, at(200000, 0), at(250000, 0)}, plain, false},
      {"starts 1 nm off the centre", {at(1, 0), at(kMm, 0)}, plain, false},
      {"a single point", {c}, plain, false},
      {"a zero first step", {c, c, at(kMm, 0)}, plain, false},
      {"against the axis", {c, at(-kMm, 0)}, plain, false},
      {"against the axis at either end", {c, at(-kMm, 0)}, both_ends, true},
      {"through a side without side exits", {c, at(0, kMm)}, plain, false},
      {"through a side on a small part", {c, at(0, kMm)}, sides, true},
      {"through the other side", {c, at(0, -kMm)}, sides, true},
      {"side exit wandering off its line", {c, at(0, 200000), at(500, kMm)}, sides, false},
      {"side exit within its line", {c, at(0, 200000), at(50, kMm)}, sides, true},
      {"diagonally out", {c, at(kMm, kMm)}, sides, false},
  };
  for (const Case& k : cases) EXPECT_EQ(legal(k.path, k.rule), k.legal) << k.what;
}

TEST(SmdEscapeTest, ASecondaryAxisIsLegalWhateverThePadCount) {
  Board board;
  AddFootprint(board, "U1", {0, 0},
               {MakePad("1", "smd", "rect", {4 * kMm, 100000}, {500000, 500000}, 1),
                MakePad("2", "smd", "rect", {5 * kMm, 100000}, {500000, 500000}, 2),
                MakePad("3", "smd", "rect", {6 * kMm, 100000}, {500000, 500000}, 3),
                MakePad("4", "smd", "rect", {-6 * kMm, 0}, {500000, 500000}, 3)});
  const Footprint& f = board.footprints[0];
  const Pad& p = f.pads[1];
  const auto corners = board.PadBoardCorners(f, p);
  const Point c = board.PadCopperCentre(f, p);
  const SmdExitRule rule{false, 0, 2};
  const std::vector<Point> along_primary = {c, {c.x, c.y + kMm}};
  const std::vector<Point> along_secondary = {c, {c.x + kMm, c.y}};
  const std::vector<Point> against_secondary = {c, {c.x - kMm, c.y}};
  EXPECT_TRUE(SmdPadEscapePathIsLegal(f, p, c, corners, along_primary, rule));
  EXPECT_TRUE(SmdPadEscapePathIsLegal(f, p, c, corners, along_secondary, rule));
  EXPECT_FALSE(SmdPadEscapePathIsLegal(f, p, c, corners, against_secondary, rule));
  EXPECT_TRUE(SmdPadEscapePathIsLegal(f, p, c, corners, against_secondary, SmdExitRule{true, 0, 2}));
}

}  // namespace
}  // namespace router::routing
