#include "geometry/board_outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/predicates.h"
#include "geometry_printers.h"

namespace router::geometry {
namespace {

constexpr int64_t kMm = 1000000;

Graphic Edge(GraphicKind kind, std::vector<Point> points) {
  Graphic g;
  g.kind = kind;
  g.points = std::move(points);
  g.layer = "Edge.Cuts";
  return g;
}

Graphic Line(Point a, Point b) { return Edge(GraphicKind::Line, {a, b}); }
Graphic Rect(Point a, Point b) { return Edge(GraphicKind::Rect, {a, b}); }

Board BoardOf(std::vector<Graphic> graphics) {
  Board board;
  board.graphics = std::move(graphics);
  return board;
}

TEST(BoardOutlineTest, RectangleStartsAtItsSmallestCornerAndTurnsUpFirst) {
  const BoardOutline outline = BuildBoardOutline(BoardOf({Rect({0, 0}, {10 * kMm, 5 * kMm})}), 10000);
  ASSERT_TRUE(outline.Valid()) << outline.message;
  EXPECT_EQ(outline.polygon, (std::vector<Point>{{0, 0}, {0, 5 * kMm}, {10 * kMm, 5 * kMm}, {10 * kMm, 0}}));
  EXPECT_EQ(outline.deviation_nm, 0);
  EXPECT_TRUE(outline.cutouts.empty());
  EXPECT_EQ(outline.issue, OutlineIssue::None);
  EXPECT_TRUE(outline.message.empty());
}

TEST(BoardOutlineTest, NearCornersAreJoinedToTheSmallestPoint) {
  // Four lines whose shared corners differ by 3 um.
  const BoardOutline outline = BuildBoardOutline(BoardOf({
                                                     Line({0, 0}, {10 * kMm, 3000}),
                                                     Line({10 * kMm - 3000, 0}, {10 * kMm, 10 * kMm}),
                                                     Line({10 * kMm, 10 * kMm + 3000}, {0, 10 * kMm}),
                                                     Line({3000, 10 * kMm - 3000}, {0, 3000}),
                                                 }),
                                                 10000);
  ASSERT_TRUE(outline.Valid()) << outline.message;
  EXPECT_EQ(outline.deviation_nm, 10001);
  EXPECT_EQ(outline.polygon,
            (std::vector<Point>{{0, 0}, {0, 10 * kMm}, {10 * kMm, 10 * kMm}, {10 * kMm - 3000, 0}}));
}

TEST(BoardOutlineTest, FailureMessages) {
  const Point a{0, 0}, b{10 * kMm, 0}, c{10 * kMm, 10 * kMm}, d{0, 10 * kMm};
  Graphic silk = Line(a, b);
  silk.layer = "F.SilkS";
  Graphic other = Line(a, b);
  other.kind = static_cast<GraphicKind>(9);
  struct Case {
    std::vector<Graphic> graphics;
    int64_t chord;
    OutlineIssue issue;
    std::string message;
  };
  const Case cases[] = {
      {{Rect(a, c)}, 0, OutlineIssue::InvalidGeometry, "outline chord error must be positive"},
      {{}, 10000, OutlineIssue::NoGraphics, "no Edge.Cuts graphics"},
      {{silk}, 10000, OutlineIssue::NoGraphics, "no Edge.Cuts graphics"},
      // Three lines meeting at one corner; a loose end.
      {{Line(a, b), Line(b, c), Line(c, a), Line(a, d)}, 10000, OutlineIssue::NotOneLoop,
       "outline endpoints do not form one unbranched loop"},
      {{Line(a, b), Line(b, c), Line(c, d)}, 10000, OutlineIssue::NotOneLoop,
       "outline endpoints do not form one unbranched loop"},
      // A T-joint: a line ending on the middle of the outline's edge.
      {{Rect(a, c), Line({5 * kMm, 0}, {5 * kMm, 5 * kMm})}, 10000, OutlineIssue::NotOneLoop,
       "outline endpoints do not form one unbranched loop"},
      // Gap larger than the chord error.
      {{Line(a, b), Line(b, c), Line(c, d), Line(d, {0, 20000})}, 10000, OutlineIssue::NotOneLoop,
       "outline endpoints do not form one unbranched loop"},
      // Two lines laid over each other close a two-point loop.
      {{Line(a, b), Line(b, a)}, 10000, OutlineIssue::SelfIntersecting,
       "outline approximation is self-intersecting or degenerate"},
      // A figure eight.
      {{Edge(GraphicKind::Polygon, {a, c, b, d})}, 10000, OutlineIssue::SelfIntersecting,
       "outline approximation is self-intersecting or degenerate"},
      // Three collinear lines that close on themselves.
      {{Line(a, {kMm, 0}), Line({kMm, 0}, {2 * kMm, 0}), Line({2 * kMm, 0}, a)}, 10000,
       OutlineIssue::SelfIntersecting, "outline approximation is self-intersecting or degenerate"},
      // Two rectangles side by side; a rectangle partly outside another.
      {{Rect(a, c), Rect({20 * kMm, 0}, {30 * kMm, 10 * kMm})}, 10000, OutlineIssue::NotOneLoop,
       "more than one outline loop is present"},
      {{Rect(a, c), Rect({5 * kMm, 5 * kMm}, {12 * kMm, 6 * kMm})}, 10000, OutlineIssue::NotOneLoop,
       "more than one outline loop is present"},
      {{Edge(GraphicKind::Circle, {a, {0, 0}})}, 10000, OutlineIssue::InvalidGeometry, "invalid circle"},
      {{Edge(GraphicKind::Circle, {a, b, c})}, 10000, OutlineIssue::InvalidGeometry, "invalid circle"},
      {{Edge(GraphicKind::Arc, {a, {kMm, kMm}, a})}, 10000, OutlineIssue::InvalidGeometry, "invalid circular arc"},
      {{Edge(GraphicKind::Arc, {a, {kMm, kMm}, {2 * kMm, 2 * kMm}})}, 10000, OutlineIssue::InvalidGeometry,
       "invalid circular arc"},
      {{Line(a, a)}, 10000, OutlineIssue::UnsupportedGraphic, "unsupported Edge.Cuts graphic"},
      {{Edge(GraphicKind::Line, {a, b, c})}, 10000, OutlineIssue::UnsupportedGraphic, "unsupported Edge.Cuts graphic"},
      {{Rect(a, {0, 5 * kMm})}, 10000, OutlineIssue::UnsupportedGraphic, "unsupported Edge.Cuts graphic"},
      {{Edge(GraphicKind::Polygon, {a, b, b, c})}, 10000, OutlineIssue::UnsupportedGraphic,
       "unsupported Edge.Cuts graphic"},
      {{Edge(GraphicKind::Polygon, {a, b})}, 10000, OutlineIssue::UnsupportedGraphic, "unsupported Edge.Cuts graphic"},
      {{other}, 10000, OutlineIssue::UnsupportedGraphic, "unsupported Edge.Cuts graphic"},
      // Every piece shorter than the chord error: joining leaves nothing to chain.
      {{Line(a, {3000, 0}), Line({3000, 0}, {3000, 3000}), Line({3000, 3000}, a)}, 10000,
       OutlineIssue::SelfIntersecting, "outline approximation is self-intersecting or degenerate"},
  };
  for (const Case& k : cases) {
    const BoardOutline outline = BuildBoardOutline(BoardOf(k.graphics), k.chord);
    EXPECT_EQ(outline.issue, k.issue) << k.message;
    EXPECT_EQ(outline.message, k.message);
    EXPECT_FALSE(outline.Valid());
    EXPECT_TRUE(outline.polygon.empty());
  }
}

TEST(BoardOutlineTest, CutoutsAndTouching) {
  const BoardOutline outline =
      BuildBoardOutline(BoardOf({Rect({0, 0}, {10 * kMm, 10 * kMm}), Rect({2 * kMm, 2 * kMm}, {4 * kMm, 4 * kMm}),
                                 Edge(GraphicKind::Circle, {{7 * kMm, 7 * kMm}, {8 * kMm, 7 * kMm}}),
                                 // A cut-out touching the outline from inside.
                                 Rect({0, 5 * kMm}, {1 * kMm, 6 * kMm})}),
                        10000);
  ASSERT_TRUE(outline.Valid()) << outline.message;
  EXPECT_EQ(outline.polygon.size(), 4u);
  ASSERT_EQ(outline.cutouts.size(), 3u);
  // Circles come first, then chained loops in closing order.
  EXPECT_GT(outline.cutouts[0].size(), 8u);
  EXPECT_EQ(outline.cutouts[1].front(), (Point{0, 5 * kMm}));
  EXPECT_EQ(outline.cutouts[2].front(), (Point{2 * kMm, 2 * kMm}));
  EXPECT_EQ(outline.deviation_nm, 10001);
}

TEST(BoardOutlineTest, ArcsAndCirclesStayWithinTheChordError) {
  // A rounded rectangle: four lines and four quarter arcs.
  const int64_t r = 2 * kMm, w = 20 * kMm, h = 10 * kMm;
  const double k = r * (1 - std::sqrt(0.5));
  auto mid = [&](int64_t cx, int64_t cy, int sx, int sy) {
    return Point{cx + sx * static_cast<int64_t>(std::llround(r - k)), cy + sy * static_cast<int64_t>(std::llround(r - k))};
  };
  const Board board = BoardOf({
      Line({r, 0}, {w - r, 0}),
      Edge(GraphicKind::Arc, {{w - r, 0}, mid(w - r, r, 1, -1), {w, r}}),
      Line({w, r}, {w, h - r}),
      Edge(GraphicKind::Arc, {{w, h - r}, mid(w - r, h - r, 1, 1), {w - r, h}}),
      Line({w - r, h}, {r, h}),
      Edge(GraphicKind::Arc, {{r, h}, mid(r, h - r, -1, 1), {0, h - r}}),
      Line({0, h - r}, {0, r}),
      Edge(GraphicKind::Arc, {{0, r}, mid(r, r, -1, -1), {r, 0}}),
  });
  const BoardOutline outline = BuildBoardOutline(board, 10000);
  ASSERT_TRUE(outline.Valid()) << outline.message;
  EXPECT_EQ(outline.deviation_nm, 10001);
  for (const Point& p : outline.polygon) {
    // Every vertex lies on the rounded rectangle within a nanometre or two.
    const double cx = std::clamp<double>(p.x, r, w - r), cy = std::clamp<double>(p.y, r, h - r);
    const double d = std::hypot(p.x - cx, p.y - cy);
    if (p.x > r && p.x < w - r) {
      EXPECT_TRUE(p.y == 0 || p.y == h);
    } else if (p.y > r && p.y < h - r) {
      EXPECT_TRUE(p.x == 0 || p.x == w);
    } else {
      EXPECT_NEAR(d, r, 2.0);
    }
  }

  const Point centre{5 * kMm, 5 * kMm};
  for (int64_t radius : {int64_t{1}, int64_t{1000}, kMm, 50 * kMm}) {
    const std::vector<Point> circle = CirclePolygon(centre, static_cast<double>(radius), 10000);
    ASSERT_GE(circle.size(), radius == 1 ? 4u : 8u);
    EXPECT_EQ(circle.front(), (Point{centre.x + circle.front().x - centre.x, centre.y}));
    for (size_t i = 0; i < circle.size(); ++i) {
      const Point p = circle[i], q = circle[(i + 1) % circle.size()];
      EXPECT_EQ(Orientation(centre, p, q), 1);
      // The edge clears the circle and stays within the error plus rounding.
      const double dx = q.x - p.x, dy = q.y - p.y;
      const double t = std::clamp(((centre.x - p.x) * dx + (centre.y - p.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      const double edge_distance = std::hypot(p.x + t * dx - centre.x, p.y + t * dy - centre.y);
      EXPECT_GE(edge_distance, radius - 1.0) << radius;
      EXPECT_LE(std::hypot(p.x - centre.x, p.y - centre.y), radius + 10000 + 2.0);
    }
  }
  EXPECT_TRUE(CirclePolygon(centre, 0.5, 10000).empty());
  EXPECT_TRUE(CirclePolygon(centre, 100, 0).empty());
  EXPECT_TRUE(CirclePolygon(centre, NAN, 10).empty());
  EXPECT_EQ(CirclePolygon(centre, 1e12, 1).size(), 65536u);
}

TEST(PolygonTestsTest, PointInOrOnPolygon) {
  const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  std::vector<Point> clockwise(square.rbegin(), square.rend());
  struct Case {
    Point p;
    bool inside;
  };
  const Case cases[] = {{{5, 5}, true},  {{0, 0}, true},   {{10, 5}, true}, {{5, 10}, true},
                        {{11, 5}, false}, {{-1, -1}, false}, {{5, -1}, false}, {{10, 11}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointInOrOnPolygon(c.p, square), c.inside);
    EXPECT_EQ(PointInOrOnPolygon(c.p, clockwise), c.inside);
  }
  EXPECT_FALSE(PointInOrOnPolygon({0, 0}, {}));
  // Exact at the 64-bit extremes.
  const std::vector<Point> huge{{INT64_MIN, INT64_MIN}, {INT64_MAX, INT64_MIN}, {INT64_MAX, INT64_MAX}};
  EXPECT_TRUE(PointInOrOnPolygon({0, -1}, huge));
  EXPECT_TRUE(PointInOrOnPolygon({0, 0}, huge));
  EXPECT_FALSE(PointInOrOnPolygon({-1, 0}, huge));
}

TEST(PolygonTestsTest, PolygonContainsPolygon) {
  const std::vector<Point> outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // A U: the notch runs from x 40 to 60 and from y 30 up to the top.
  const std::vector<Point> u{{0, 0}, {100, 0}, {100, 100}, {60, 100}, {60, 30}, {40, 30}, {40, 100}, {0, 100}};
  struct Case {
    std::vector<Point> outer, inner;
    int64_t margin;
    bool contained;
  };
  const Case cases[] = {
      {outer, {{10, 10}, {20, 10}, {20, 20}}, 0, true},
      {outer, {{10, 10}, {20, 10}, {20, 20}}, 10, true},
      {outer, {{10, 10}, {20, 10}, {20, 20}}, 11, false},
      // Sharing an edge: allowed without margin, refused with margin 1.
      {outer, {{0, 0}, {50, 0}, {50, 50}}, 0, true},
      {outer, {{0, 0}, {50, 0}, {50, 50}}, 1, false},
      {outer, outer, 0, true},
      {outer, {{50, 50}, {150, 50}, {50, 60}}, 0, false},
      {outer, {{10, 10}, {20, 10}}, 0, false},
      {outer, {{10, 10}, {20, 10}, {20, 20}}, -1, false},
      // A square wholly in the U's notch with its corners on the notch's walls.
      {u, {{40, 30}, {60, 30}, {60, 50}, {40, 50}}, 0, false},
      {u, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}, 0, false},
      // A square spanning the notch's mouth from below: its top edge runs
      // along the notch floor, so it is inside.
      {u, {{40, 10}, {60, 10}, {60, 30}, {40, 30}}, 0, true},
      // A triangle whose edges pass over the notch with every vertex inside.
      {u, {{20, 80}, {80, 80}, {50, 20}}, 0, false},
      // The notch floor's corners lie strictly inside this square.
      {u, {{30, 20}, {70, 20}, {70, 40}, {30, 40}}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PolygonContainsPolygon(c.outer, c.inner, c.margin), c.contained)
        << "inner starts at " << c.inner.front().x << "," << c.inner.front().y << " margin " << c.margin;
  }
}

}  // namespace
}  // namespace router::geometry
