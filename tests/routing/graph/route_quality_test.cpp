#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "routing/graph/route_optimisation.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

RouteQuality Lengths(uint64_t lower, uint64_t upper) {
  RouteQuality quality;
  quality.length_lower_nm = lower;
  quality.length_upper_nm = upper;
  return quality;
}

RouteSegment Segment(Point a, Point b) { return RouteSegment{a, b, 0, 200000, 1}; }

RouteVia ViaAt(Point at, int64_t diameter = 600000, int32_t net = 1) {
  return RouteVia{at, diameter, 300000, net, 0, 1};
}

TEST(RouteQualityTest, QualityOrderTable) {
  struct Case {
    RouteQuality first, second;
    RouteComparison expected;
    bool no_longer;
  };
  RouteQuality one_via_shorter = Lengths(1, 1);
  one_via_shorter.vias = 1;
  RouteQuality fewer_pairs = Lengths(100, 100);
  fewer_pairs.vias = 2;
  RouteQuality more_pairs = Lengths(1, 1);
  more_pairs.vias = 2;
  more_pairs.overlapping_via_pairs = 1;
  RouteQuality sharp = Lengths(100, 158);
  sharp.sharp_joins = 1;
  RouteQuality fewer_primitives = Lengths(100, 158);
  fewer_primitives.primitives = 2;
  RouteQuality more_primitives = fewer_primitives;
  more_primitives.primitives = 3;
  const std::vector<Case> cases = {
      {Lengths(5, 5), Lengths(5, 10), RouteComparison::Incomparable, true},
      {Lengths(5, 5), Lengths(6, 9), RouteComparison::Better, true},
      {Lengths(6, 9), Lengths(5, 5), RouteComparison::Worse, false},
      {one_via_shorter, Lengths(10, 10), RouteComparison::Worse, true},
      {fewer_pairs, more_pairs, RouteComparison::Better, false},
      {Lengths(100, 158), sharp, RouteComparison::Better, true},
      {fewer_primitives, more_primitives, RouteComparison::Better, true},
      {more_primitives, more_primitives, RouteComparison::Equal, true},
      {RouteQuality{}, RouteQuality{}, RouteComparison::Equal, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CompareRouteQuality(cases[i].first, cases[i].second), cases[i].expected) << "case " << i;
    EXPECT_EQ(RouteIsNoLonger(cases[i].first, cases[i].second), cases[i].no_longer) << "case " << i;
  }
}

TEST(RouteQualityTest, MeasuresAWholeRoute) {
  EXPECT_EQ(CompareRouteQuality(MeasureRouteQuality(RoutePreview{}), RouteQuality{}), RouteComparison::Equal);
  RoutePreview route;
  route.segments = {Segment({0, 0}, {3 * kMm, 4 * kMm})};
  route.arcs = {RouteArc{{10 * kMm, 0}, {7071068, 7071068}, {0, 10 * kMm}, 0, 200000, 1}};
  route.vias = {ViaAt({0, 0}), ViaAt({500000, 0}), ViaAt({0, 0}, 600000, 2), ViaAt({20 * kMm, 0})};
  const RouteQuality quality = MeasureRouteQuality(route);
  EXPECT_EQ(quality.vias, 4u);
  EXPECT_EQ(quality.overlapping_via_pairs, 1u);  // the other net's via never counts
  EXPECT_EQ(quality.primitives, 2u);
  // 5 mm of segment plus a quarter circle of radius 10 mm (about 15.708 mm).
  EXPECT_LE(quality.length_lower_nm, 5 * kMm + 15707964);
  EXPECT_GE(quality.length_upper_nm, 5 * kMm + 15707963);
}

TEST(RouteQualityTest, ViasAtOnePointOverlapOnlyWithAPositiveDiameterSum) {
  RoutePreview route;
  route.vias = {ViaAt({0, 0}, 0), ViaAt({0, 0}, 0)};
  EXPECT_EQ(MeasureRouteQuality(route).overlapping_via_pairs, 0u);
  route.vias[1].diameter = 2;
  EXPECT_EQ(MeasureRouteQuality(route).overlapping_via_pairs, 1u);
}

TEST(RouteQualityTest, LengthsSaturate) {
  constexpr int64_t kFar = std::numeric_limits<int64_t>::max() / 2;
  RoutePreview route;
  for (int i = 0; i < 6; ++i) route.segments.push_back(Segment({-kFar, 0}, {kFar, 0}));
  const RouteQuality quality = MeasureRouteQuality(route);
  EXPECT_EQ(quality.length_lower_nm, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(quality.length_upper_nm, std::numeric_limits<uint64_t>::max());
}

TEST(RouteQualityTest, PreviewComparisonMeasuresOnlyUnsharedCopper) {
  RoutePreview a;
  a.segments = {Segment({0, 0}, {kMm, 0}), Segment({kMm, 0}, {kMm, kMm})};
  RoutePreview reordered = a;
  std::swap(reordered.segments[0], reordered.segments[1]);
  EXPECT_EQ(CompareRoutePreviews(a, reordered), RouteComparison::Equal);
  EXPECT_EQ(CompareRoutePreviews(RoutePreview{}, RoutePreview{}), RouteComparison::Equal);

  // One segment reversed: unshared on both sides with one length, so the
  // primitives decide (equal here).
  RoutePreview reversed = a;
  reversed.segments[1] = Segment({kMm, kMm}, {kMm, 0});
  EXPECT_EQ(CompareRoutePreviews(a, reversed), RouteComparison::Equal);

  // A shorter detour: better; one via more makes it worse.
  RoutePreview longer = a;
  longer.segments[1] = Segment({kMm, 0}, {kMm, 2 * kMm});
  EXPECT_EQ(CompareRoutePreviews(a, longer), RouteComparison::Better);
  EXPECT_EQ(CompareRoutePreviews(longer, a), RouteComparison::Worse);
  RoutePreview with_via = a;
  with_via.vias = {ViaAt({0, 0})};
  EXPECT_EQ(CompareRoutePreviews(with_via, longer), RouteComparison::Worse);

  // A segment present twice in one route and once in the other leaves one unshared.
  RoutePreview doubled = a;
  doubled.segments.push_back(a.segments[0]);
  EXPECT_EQ(CompareRoutePreviews(a, doubled), RouteComparison::Better);
}

TEST(RouteQualityTest, SharedArcsDoNotCountAndUnsharedOnesCanBeIncomparable) {
  RoutePreview a;
  a.arcs = {RouteArc{{10 * kMm, 0}, {7071068, 7071068}, {0, 10 * kMm}, 0, 200000, 1}};
  RoutePreview b = a;
  b.segments = {Segment({0, 0}, {1, 0})};
  EXPECT_EQ(CompareRoutePreviews(a, b), RouteComparison::Better);
  // Two different arcs whose length intervals overlap without being equal.
  RoutePreview c;
  c.arcs = {RouteArc{{10 * kMm, 0}, {8 * kMm, 6 * kMm}, {0, 10 * kMm}, 0, 200000, 1}};
  const RouteQuality qa = MeasureRouteQuality(a);
  const RouteQuality qc = MeasureRouteQuality(c);
  const bool overlapping = qa.length_upper_nm >= qc.length_lower_nm && qc.length_upper_nm >= qa.length_lower_nm &&
                           (qa.length_lower_nm != qc.length_lower_nm || qa.length_upper_nm != qc.length_upper_nm);
  ASSERT_TRUE(overlapping);
  EXPECT_EQ(CompareRoutePreviews(a, c), RouteComparison::Incomparable);
}

}  // namespace
}  // namespace router::routing
