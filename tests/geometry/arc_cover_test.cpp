#include "geometry/arc_cover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string_view>

#include "geometry/arc.h"
#include "geometry_printers.h"

namespace router::geometry {
namespace {

double DistanceToSegment(double px, double py, Point a, Point b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// Samples the true arc densely and checks that each sample lies within the
// deviation of the chord covering its angle.
void ExpectCoverHoldsTheArc(Point s, Point m, Point e, const ArcCover& cover) {
  ASSERT_TRUE(cover.valid);
  ASSERT_FALSE(cover.chords.empty());
  EXPECT_EQ(cover.chords.front().start, s);
  EXPECT_EQ(cover.chords.back().end, e);
  for (size_t i = 0; i + 1 < cover.chords.size(); ++i) EXPECT_EQ(cover.chords[i].end, cover.chords[i + 1].start);
  const auto circle = CircleThrough(s, m, e);
  ASSERT_TRUE(circle.has_value());
  const double den = static_cast<double>(circle->denominator);
  const double cx = s.x + static_cast<double>(circle->numerator_x) / den;
  const double cy = s.y + static_cast<double>(circle->numerator_y) / den;
  const double r = std::hypot(s.x - cx, s.y - cy);
  const double a0 = std::atan2(s.y - cy, s.x - cx);
  double sweep = std::atan2(e.y - cy, e.x - cx) - a0;
  if (ArcOrientationOf(s, m, e)) {
    while (sweep <= 0) sweep += 2 * M_PI;
  } else {
    while (sweep >= 0) sweep -= 2 * M_PI;
  }
  const bool ccw = ArcOrientationOf(s, m, e);
  // Position along the sweep, 0 at the start and |sweep| at the end.
  auto along = [&](Point p) {
    double a = std::atan2(p.y - cy, p.x - cx) - a0;
    if (!ccw) a = -a;
    while (a < 0) a += 2 * M_PI;
    while (a >= 2 * M_PI) a -= 2 * M_PI;
    return a;
  };
  const double total = std::fabs(sweep);
  double previous_end = 0;
  for (size_t i = 0; i < cover.chords.size(); ++i) {
    const auto& chord = cover.chords[i];
    const double from = i == 0 ? 0 : previous_end;
    const double to = i + 1 == cover.chords.size() ? total : along(chord.end);
    ASSERT_GE(to, from - 1e-9) << "chord " << i << " runs backwards";
    previous_end = to;
    // Every point of the arc between the chord's ends lies within its bound.
    for (int k = 0; k <= 16; ++k) {
      const double a = a0 + (ccw ? 1 : -1) * (from + (to - from) * k / 16);
      const double px = cx + r * std::cos(a), py = cy + r * std::sin(a);
      EXPECT_LE(DistanceToSegment(px, py, chord.start, chord.end), chord.deviation_nm + 1e-6) << "chord " << i;
    }
  }
  int64_t max_dev = 0;
  for (const auto& chord : cover.chords) max_dev = std::max(max_dev, chord.deviation_nm);
  EXPECT_EQ(cover.max_deviation_nm, max_dev);
  EXPECT_EQ(cover.chord_count, static_cast<int64_t>(cover.chords.size()));
  EXPECT_EQ(cover.margin_nm, 2);
  EXPECT_TRUE(cover.code.empty());
}

TEST(ArcCoverTest, HalfCircleOfOneMillimetre) {
  const Point s{1000000, 0}, m{0, 1000000}, e{-1000000, 0};
  const ArcCover cover = CoverArc(s, m, e, 1000, 65536);
  EXPECT_EQ(cover.chords.size(), 38u);
  EXPECT_LT(cover.max_deviation_nm, 1000);
  ExpectCoverHoldsTheArc(s, m, e, cover);
  // Reversed and clockwise.
  const ArcCover reversed = CoverArc(e, m, s, 1000, 65536);
  EXPECT_EQ(reversed.chords.size(), 38u);
  ExpectCoverHoldsTheArc(e, m, s, reversed);
}

TEST(ArcCoverTest, RefusalCodes) {
  struct Case {
    Point s, m, e;
    uint64_t budget;
    std::string_view code;
    int64_t margin;
  };
  const Case cases[] = {
      {{5000, 0}, {0, 5000}, {-5000, 0}, 3, "ARC_COVER_BUDGET_EXCEEDED", 2},
      {{8, 0}, {0, 8}, {-8, 0}, 65536, "ARC_COVER_RADIUS_TOO_SMALL", 0},
      {{9, 0}, {0, 9}, {-9, 0}, 65536, "ARC_COVER_SWEEP_NOT_COVERED", 2},
      {{0, 0}, {5, 5}, {10, 10}, 65536, "ARC_COVER_DEGENERATE", 0},
      {{0, 0}, {0, 0}, {0, 0}, 65536, "ARC_COVER_DEGENERATE", 0},
      {{1, 0}, {0, 1}, {-1, 0}, 65536, "ARC_COVER_RADIUS_TOO_SMALL", 0},
      {{1000000, 0}, {0, 1000000}, {-1000000, 0}, 1, "ARC_COVER_BUDGET_EXCEEDED", 2},
      {{2147483648, 0}, {0, 5000}, {-5000, 0}, 65536, "ARC_COVER_DEGENERATE", 0},
  };
  for (const Case& c : cases) {
    const ArcCover cover = CoverArc(c.s, c.m, c.e, 1000, c.budget);
    EXPECT_FALSE(cover.valid) << c.code;
    EXPECT_EQ(cover.code, c.code);
    EXPECT_EQ(cover.margin_nm, c.margin) << c.code;
  }
}

TEST(ArcCoverTest, RadiusFiveThousandTakesFourChords) {
  const Point s{5000, 0}, m{0, 5000}, e{-5000, 0};
  const ArcCover cover = CoverArc(s, m, e, 1000, 65536);
  EXPECT_EQ(cover.chords.size(), 4u);
  ExpectCoverHoldsTheArc(s, m, e, cover);
}

TEST(ArcCoverTest, RandomArcsAreProvedOrRefused) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int64_t> coordinate(-20000000, 20000000);
  int valid = 0;
  for (int i = 0; i < 300; ++i) {
    const Point s{coordinate(rng), coordinate(rng)}, m{coordinate(rng), coordinate(rng)},
        e{coordinate(rng), coordinate(rng)};
    const ArcCover cover = CoverArc(s, m, e, 1000, 65536);
    if (!cover.valid) {
      EXPECT_FALSE(cover.code.empty());
      continue;
    }
    ++valid;
    ExpectCoverHoldsTheArc(s, m, e, cover);
    EXPECT_LE(cover.chords.size(), 65536u);
  }
  EXPECT_GT(valid, 250);
}

TEST(ArcCoverTest, LatticeMidpoints) {
  struct Case {
    Point first, second, centre;
    int64_t largest;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {{5, 0}, {0, 5}, {0, 0}, 5000, Point{3, 4}},
      {{65, 0}, {0, 65}, {0, 0}, 5000, Point{39, 52}},
      {{0, 65}, {65, 0}, {0, 0}, 5000, Point{52, 39}},
      {{5, 0}, {4, 3}, {0, 0}, 5000, std::nullopt},
      {{5, 0}, {0, 5}, {0, 0}, 4, std::nullopt},
      {{5, 0}, {-5, 0}, {0, 0}, 5000, std::nullopt},    // opposite: no shorter arc
      {{5, 0}, {0, 6}, {0, 0}, 5000, std::nullopt},     // not on one circle
      {{0, 0}, {0, 0}, {0, 0}, 5000, std::nullopt},     // zero radius
      {{105, 100}, {100, 105}, {100, 100}, 5000, Point{103, 104}},  // shifted centre
      {{2147483648, 0}, {0, 5}, {0, 0}, 5000, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LatticeMidOfMinorArc(c.first, c.second, c.centre, c.largest), c.expected)
        << c.first.x << "," << c.first.y << " -> " << c.second.x << "," << c.second.y;
  }
}

}  // namespace
}  // namespace router::geometry
