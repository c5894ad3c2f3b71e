#include <gtest/gtest.h>

#include <cmath>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::kMm;
using routing::testing::Segment;
using routing::testing::ThroughVia;

constexpr int32_t kNet = 1;
// Half a 0.25 mm track and half a 0.8 mm via.
constexpr double kTouch = 125000.0 + 400000.0;

double Distance(Point a, Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

// The lists form one chain from start to end, each piece starting where the
// one before ended, segments and arcs in chain order.
void ExpectChain(const std::vector<RouteSegment>& segments, const std::vector<RouteArc>& arcs, Point start,
                 Point end) {
  Point at = start;
  uint64_t s = 0, a = 0;
  while (s < segments.size() || a < arcs.size()) {
    if (s < segments.size() && segments[s].start == at) {
      EXPECT_NE(segments[s].start, segments[s].end) << "a point left as a segment";
      at = segments[s++].end;
    } else if (a < arcs.size() && arcs[a].start == at) {
      at = arcs[a++].end;
    } else {
      FAIL() << "no piece starts at " << at.x << "," << at.y;
    }
  }
  EXPECT_EQ(at, end);
}

bool EndsOf(const std::vector<RouteSegment>& segments, Point p) {
  for (const RouteSegment& s : segments) {
    if (s.start == p || s.end == p) return true;
  }
  return false;
}

TEST(JoinOwnViasAtCentresTest, UnchangedCopper) {
  const Point start{0, 0}, end{10 * kMm, 0};
  struct Case {
    const char* name;
    std::vector<RouteSegment> segments;
    std::vector<RouteVia> vias;
    Point end;
  };
  const RouteVia touching = ThroughVia({5 * kMm, 300000}, kNet);
  const Case cases[] = {
      {"no own via", {Segment(start, end, kNet)}, {}, end},
      {"a gap", {Segment({6 * kMm, 0}, end, kNet), Segment(start, {5 * kMm, 0}, kNet)}, {touching}, end},
      {"ending elsewhere", {Segment(start, end, kNet)}, {touching}, {9 * kMm, 0}},
      {"through the centre", {Segment(start, end, kNet)}, {ThroughVia({5 * kMm, 0}, kNet)}, end},
      {"near, not touching", {Segment(start, end, kNet)}, {ThroughVia({5 * kMm, 526000}, kNet)}, end},
      {"out of reach", {Segment(start, end, kNet)}, {ThroughVia({5 * kMm, 600000}, kNet)}, end},
  };
  for (const Case& c : cases) {
    std::vector<RouteSegment> segments = c.segments;
    std::vector<RouteArc> arcs;
    JoinOwnViasAtCentres(segments, arcs, start, c.end, c.vias);
    EXPECT_EQ(segments, c.segments) << c.name;
    EXPECT_TRUE(arcs.empty()) << c.name;
  }
  std::vector<RouteSegment> none;
  std::vector<RouteArc> no_arcs;
  JoinOwnViasAtCentres(none, no_arcs, start, end, {touching});
  EXPECT_TRUE(none.empty());
}

TEST(JoinOwnViasAtCentresTest, ASegmentOverThePadIsCutBackToTheCentre) {
  const Point start{0, 0}, end{10 * kMm, 0}, c{5 * kMm, 300000};
  // Given out of chain order: they come back in it.
  std::vector<RouteSegment> segments = {Segment({4 * kMm, 0}, end, kNet), Segment(start, {4 * kMm, 0}, kNet)};
  std::vector<RouteArc> arcs;
  JoinOwnViasAtCentres(segments, arcs, start, end, {ThroughVia(c, kNet)});
  ExpectChain(segments, arcs, start, end);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0], Segment(start, {4 * kMm, 0}, kNet));
  // The near piece is cut one sample (1/64 of 6 mm) before its first sample
  // within reach and after its last.
  EXPECT_EQ(segments[2].end, c);
  EXPECT_EQ(segments[3].start, c);
  const double before = Distance(segments[1].end, c);
  const double after = Distance(segments[3].end, c);
  EXPECT_GE(before, kTouch + 2000.0);
  EXPECT_LT(before, kTouch + 2000.0 + 6.0 * kMm / 64.0);
  EXPECT_GE(after, kTouch + 2000.0);
  EXPECT_LT(after, kTouch + 2000.0 + 6.0 * kMm / 64.0);
  EXPECT_EQ(segments[4].end, end);
}

TEST(JoinOwnViasAtCentresTest, AWireEndingAtTheCentreGetsNoExtraLeg) {
  const Point start{0, 0}, c{5 * kMm, 0};
  // The first piece passes 0.32 mm from the centre; the second ends on it.
  std::vector<RouteSegment> segments = {Segment(start, {4700000, 100000}, kNet),
                                        Segment({4700000, 100000}, c, kNet)};
  std::vector<RouteArc> arcs;
  JoinOwnViasAtCentres(segments, arcs, start, c, {ThroughVia(c, kNet)});
  ExpectChain(segments, arcs, start, c);
  ASSERT_EQ(segments.size(), 2u);  // the cut first piece and one leg to the centre
  EXPECT_EQ(segments[1].end, c);
}

TEST(JoinOwnViasAtCentresTest, AnArcBrushingThePad) {
  const Point start{0, 0}, end{10 * kMm, 0};
  const RouteArc arc{start, {5 * kMm, 1 * kMm}, end, 0, 250000, kNet};
  const Point c{5 * kMm, 1500000};  // 0.5 mm above the arc's crown
  std::vector<RouteSegment> segments;
  std::vector<RouteArc> arcs = {arc};
  JoinOwnViasAtCentres(segments, arcs, start, end, {ThroughVia(c, kNet)});
  ExpectChain(segments, arcs, start, end);
  ASSERT_EQ(arcs.size(), 2u);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(arcs[0].start, start);
  EXPECT_EQ(arcs[1].end, end);
  EXPECT_EQ(segments[0].end, c);
  EXPECT_EQ(segments[1].start, c);
  // One sample (about 10.3 mm / 64) outside the reach on either side.
  const double step = 10.3 * kMm / 64.0;
  for (Point cut : {arcs[0].end, arcs[1].start}) {
    EXPECT_GE(Distance(cut, c), kTouch + 2000.0 - 1.0);
    EXPECT_LT(Distance(cut, c), kTouch + 2000.0 + step);
  }
  // The pieces left keep the arc's circle.
  EXPECT_EQ(arcs[0].width, 250000);
  EXPECT_EQ(segments[0].width, 250000);
}

TEST(JoinOwnViasAtCentresTest, ViasInListOrder) {
  const Point start{0, 0}, end{10 * kMm, 0};
  auto joined = [&](std::vector<RouteVia> vias) {
    std::vector<RouteSegment> segments = {Segment(start, end, kNet)};
    std::vector<RouteArc> arcs;
    JoinOwnViasAtCentres(segments, arcs, start, end, vias);
    ExpectChain(segments, arcs, start, end);
    return segments;
  };
  // Far apart, each gets its legs.
  const RouteVia left = ThroughVia({2 * kMm, 300000}, kNet);
  const RouteVia right = ThroughVia({8 * kMm, 300000}, kNet);
  const auto both = joined({left, right});
  EXPECT_TRUE(EndsOf(both, left.position));
  EXPECT_TRUE(EndsOf(both, right.position));
  EXPECT_EQ(both.size(), 7u);
  // Close together, the second meets the legs the first added and takes
  // them over: the later via in the list is the one joined.
  const RouteVia first = ThroughVia({5 * kMm, 300000}, kNet);
  const RouteVia second = ThroughVia({5300000, 500000}, kNet);
  const auto first_then_second = joined({first, second});
  const auto second_then_first = joined({second, first});
  EXPECT_TRUE(EndsOf(first_then_second, second.position));
  EXPECT_FALSE(EndsOf(first_then_second, first.position));
  EXPECT_TRUE(EndsOf(second_then_first, first.position));
  EXPECT_FALSE(EndsOf(second_then_first, second.position));
}

TEST(JoinOwnViasAtCentresTest, ASegmentIsTakenBeforeAnArc) {
  const Point start{0, 0}, mid{2 * kMm, 0}, end{3 * kMm, 0};
  // Out to 2 mm and back, the arc out again, then on to 3 mm: an arc
  // taken first would put the way back first.
  std::vector<RouteSegment> segments = {Segment(start, mid, kNet), Segment(mid, start, kNet), Segment(mid, end, kNet)};
  std::vector<RouteArc> arcs = {RouteArc{start, {1 * kMm, 1 * kMm}, mid, 0, 250000, kNet}};
  JoinOwnViasAtCentres(segments, arcs, start, end, {ThroughVia({2500000, 300000}, kNet)});
  ExpectChain(segments, arcs, start, end);
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments[0], Segment(start, mid, kNet));
  EXPECT_EQ(segments[1], Segment(mid, start, kNet));
}

}  // namespace
}  // namespace router::routing::sketch
