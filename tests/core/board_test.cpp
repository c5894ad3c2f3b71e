#include "core/board.h"

#include <gtest/gtest.h>

#include <limits>

namespace router {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(BoundsTest, FirstPointMakesAZeroSizedValidBox) {
  Bounds box;
  EXPECT_FALSE(box.valid);
  box.Include(Point{7, -3});
  EXPECT_EQ(box, (Bounds{7, -3, 7, -3, true}));
  box.Include(Point{-1, 10});
  EXPECT_EQ(box, (Bounds{-1, -3, 7, 10, true}));
}

TEST(BoundsTest, MarginSaturatesAtTheLimitsWhateverItsSign) {
  for (int64_t margin : {int64_t{1000}, int64_t{-1000}}) {
    Bounds box;
    box.Include(Point{kMax - 500, 0}, margin);
    EXPECT_EQ(box.max_x, kMax) << margin;
    EXPECT_EQ(box.min_x, kMax - 1500) << margin;
    EXPECT_EQ(box.min_y, -1000) << margin;
    EXPECT_EQ(box.max_y, 1000) << margin;
  }
  Bounds low;
  low.Include(Point{kMin + 1, kMin}, 5);
  EXPECT_EQ(low.min_x, kMin);
  EXPECT_EQ(low.min_y, kMin);
  EXPECT_EQ(low.max_x, kMin + 6);
}

TEST(BoundsTest, ZeroMarginIsThePointAlone) {
  Bounds a;
  Bounds b;
  a.Include(Point{3, 4}, 0);
  b.Include(Point{3, 4});
  EXPECT_EQ(a, b);
}

TEST(IncludeGraphicTest, CircleUsesTheCeilingOfItsRadius) {
  struct Case {
    Point rim;
    Bounds expected;
  };
  for (const Case& c : {Case{{3, 4}, {-5, -5, 5, 5, true}}, Case{{1, 1}, {-2, -2, 2, 2, true}}}) {
    Bounds box;
    IncludeGraphic(box, Graphic{.kind = GraphicKind::Circle, .points = {{0, 0}, c.rim}});
    EXPECT_EQ(box, c.expected);
  }
}

TEST(IncludeGraphicTest, HugeCirclesSaturate) {
  Bounds box;
  IncludeGraphic(box, Graphic{.kind = GraphicKind::Circle, .points = {{kMax, 0}, {kMin, 0}}});
  EXPECT_EQ(box, (Bounds{kMin, kMin, kMax, kMax, true}));
}

TEST(IncludeGraphicTest, OtherShapesIncludeTheirPointsWithoutWidth) {
  Bounds box;
  IncludeGraphic(box, Graphic{.kind = GraphicKind::Circle, .points = {{0, 0}, {10, 0}, {0, 3}}});
  EXPECT_EQ(box, (Bounds{0, 0, 10, 3, true}));
  Bounds line;
  IncludeGraphic(line, Graphic{.kind = GraphicKind::Line, .points = {{1, 1}, {2, 5}}, .width = 1000});
  EXPECT_EQ(line, (Bounds{1, 1, 2, 5, true}));
  Bounds empty;
  IncludeGraphic(empty, Graphic{.kind = GraphicKind::Polygon});
  EXPECT_FALSE(empty.valid);
}

TEST(BoardTest, CopperLayerCountNeedsANameEndingInDotCu) {
  Board board;
  EXPECT_EQ(board.CopperLayerCount(), 0u);
  for (const char* name : {"F.Cu", "In1.Cu", "B.Cu", "F.SilkS", "Cu"}) {
    board.layers.push_back(Layer{0, name, IsCopperLayerName(name)});
  }
  EXPECT_EQ(board.CopperLayerCount(), 3u);
}

TEST(BoardTest, ToMillimetres) { EXPECT_DOUBLE_EQ(ToMillimetres(1500000), 1.5); }

TEST(BoardTest, CopiesAreDeepAndMovesLeaveAnEmptyBoard) {
  Board original;
  original.version = 20211014;
  original.tracks.push_back(Track{{0, 0}, {10, 0}, 250000, "F.Cu", 1, "GND"});
  original.airwires.push_back(Airwire{{0, 0}, {5, 5}, 1, "GND"});
  original.joins[{0, 0}] = 3;
  original.extent.Include(Point{1, 2});

  Board copy = original;
  copy.tracks[0].end.x = 99;
  copy.tracks.push_back(copy.tracks[0]);
  copy.joins[{0, 0}] = 4;
  EXPECT_EQ(original.tracks.size(), 1u);
  EXPECT_EQ(original.tracks[0].end.x, 10);
  EXPECT_EQ(original.airwires.size(), 1u);
  EXPECT_EQ((original.joins.at({0, 0})), 3u);

  Board moved = std::move(original);
  EXPECT_EQ(moved.version, 20211014);
  EXPECT_EQ(moved.tracks.size(), 1u);
  EXPECT_EQ(original.version, 0);  // NOLINT(bugprone-use-after-move): the empty state is promised
  EXPECT_TRUE(original.tracks.empty());
  EXPECT_TRUE(original.joins.empty());
  EXPECT_FALSE(original.extent.valid);
}

}  // namespace
}  // namespace router
