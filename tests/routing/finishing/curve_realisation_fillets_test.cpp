// Corner fillets: the geometry of one fillet and its refusals, the grid
// variant, and the fillet pass over a route with its validation gate and its
// trace records.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::kMm;
using testing::Segment;

double Distance(Point a, Point b) {
  return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

const RouteSegment kLeg = Segment({0, 0}, {1, 0}, 1);

struct FilletCase {
  const char* name;
  Point corner, first_far, second_far;
  int64_t quantum;
  std::string refusal;
  int64_t radius;  // when built
};

TEST(CornerFilletTest, OneCornerTable) {
  const Point p{10 * kMm, 10 * kMm};
  const Point g{9900000, 9900000};  // on the grids of 3 and 100
  auto at = [&](double radians, double length) {
    return Point{p.x + std::llround(length * std::cos(radians)), p.y + std::llround(length * std::sin(radians))};
  };
  const std::vector<FilletCase> cases = {
      {"right angle, legs 2 mm", p, {p.x + 2 * kMm, p.y}, {p.x, p.y + 2 * kMm}, 0, "", 500000},
      {"right angle, legs 0.6 mm", p, {p.x + 600000, p.y}, {p.x, p.y + 600000}, 0, "", 300000},
      {"right angle, legs 0.15 mm", p, {p.x + 150000, p.y}, {p.x, p.y + 150000}, 0, "CURVE_RADIUS_TOO_TIGHT", 0},
      {"turn of 0.003 rad", p, at(0.0, 2 * kMm), at(3.141592653589793 - 0.003, 2 * kMm), 0, "CURVE_CORNER_STRAIGHT",
       0},
      {"hairpin of 0.04 rad", p, at(0.0, 20 * kMm), at(0.04, 20 * kMm), 0, "CURVE_RADIUS_TOO_TIGHT", 0},
      {"gentle turn of 0.03 rad", p, at(0.0, 2 * kMm), at(3.141592653589793 - 0.03, 2 * kMm), 0,
       "CURVE_ARC_ORNAMENTAL", 0},
      {"zero-length leg", p, p, {p.x, p.y + kMm}, 0, "CURVE_CONSTRUCTION_FAILED", 0},
      {"grid 100, legs 1.2 mm", g, {g.x + 1200000, g.y}, {g.x, g.y - 1200000}, 100, "", 500000},
      {"grid 100, legs 0.5 mm", g, {g.x - 500000, g.y}, {g.x, g.y + 500000}, 100, "", 250000},
      {"grid 3, legs 0.5 mm", g, {g.x + 500000, g.y}, {g.x, g.y + 500000}, 3, "", 249990},
      {"off the grid: the plain fillet", {p.x + 1, p.y}, {p.x + 500001, p.y}, {p.x + 1, p.y + 500000}, 100, "",
       250000},
  };
  const CurvePolicy policy;
  for (const FilletCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CornerFilletResult result =
        ConstructCornerFillet(c.corner, c.first_far, c.second_far, kLeg, policy, 0, 0, c.quantum);
    EXPECT_EQ(result.refusal, c.refusal);
    ASSERT_EQ(result.fillet.has_value(), c.refusal.empty());
    if (!result.fillet) continue;
    const CornerFillet& f = *result.fillet;
    EXPECT_EQ(f.radius_nm, c.radius);
    EXPECT_NEAR(Distance(f.first_tangent_point, c.corner), static_cast<double>(c.radius), 1.0);
    EXPECT_NEAR(Distance(f.second_tangent_point, c.corner), static_cast<double>(c.radius), 1.0);
    EXPECT_EQ(f.arc.start, f.first_tangent_point);
    EXPECT_EQ(f.arc.end, f.second_tangent_point);
    EXPECT_EQ(f.arc.net, kLeg.net);
    EXPECT_LE(f.tangent_error_ppm, policy.maximum_tangent_error_ppm);
    if (c.quantum > 1 && c.corner.x % c.quantum == 0) {
      const int64_t step = c.quantum % 5 == 0 ? c.quantum : 5 * c.quantum;
      EXPECT_EQ(f.radius_nm % step, 0);
      EXPECT_EQ(f.tangent_error_ppm, 0);  // the lattice arc meets axis legs exactly
    } else {
      // The midpoint lies on the bisector at R(sqrt(2) - 1) from the corner.
      EXPECT_NEAR(Distance(f.arc.mid, c.corner), c.radius * (std::sqrt(2.0) - 1.0), 1.5);
    }
  }
  // Legs of 2 mm at a right angle: midpoint 207107 nm from the corner.
  const CornerFilletResult two =
      ConstructCornerFillet(p, {p.x + 2 * kMm, p.y}, {p.x, p.y + 2 * kMm}, kLeg, policy, 0, 0, 0);
  ASSERT_TRUE(two.fillet);
  EXPECT_EQ(two.fillet->first_tangent_point, (Point{p.x + 500000, p.y}));
  EXPECT_EQ(two.fillet->second_tangent_point, (Point{p.x, p.y + 500000}));
  EXPECT_NEAR(Distance(two.fillet->arc.mid, p), 207107.0, 1.0);
}

TEST(CornerFilletTest, LimitsCapTheSetback) {
  const Point p{10 * kMm, 10 * kMm};
  const CornerFilletResult capped =
      ConstructCornerFillet(p, {p.x + 2 * kMm, p.y}, {p.x, p.y + 2 * kMm}, kLeg, CurvePolicy{}, 0, 200000, 0);
  ASSERT_TRUE(capped.fillet);
  EXPECT_EQ(capped.fillet->radius_nm, 200000);
}

TEST(CornerFilletTest, CoordinatesBeyondTheArcRangeAreRefusedNotRounded) {
  // Far ends so distant that the tangent points leave every coordinate
  // range: the construction refuses instead of rounding undefined values.
  const Point p{0, 0};
  CurvePolicy policy;
  policy.target_radius_nm = std::numeric_limits<int64_t>::max();
  const CornerFilletResult result = ConstructCornerFillet(p, {std::numeric_limits<int64_t>::max(), 0},
                                                          {0, std::numeric_limits<int64_t>::max()}, kLeg, policy, 0, 0,
                                                          0);
  EXPECT_FALSE(result.fillet);
  EXPECT_EQ(result.refusal, "CURVE_CONSTRUCTION_FAILED");
}

// A 30 x 30 mm board with nets "A" and "B".
struct Fixture {
  Board board = testing::FixtureBoard(30 * kMm, 30 * kMm, {"A", "B"});
  RoutingConfig config = testing::FixtureConfig();
  RoutingScope scope;

  Fixture() {
    board.RebuildDerivedData();
    scope.nets = {1, 2};
  }

  CurveRealisationResult Run(const RoutePreview& preview, const CurvePolicy& policy,
                             const RoutingTraceContext& trace = {}) const {
    return FilletRoute(board, scope, config, preview, policy, trace, nullptr);
  }
};

CurvePolicy Prefer() {
  CurvePolicy policy;
  policy.mode = CurveMode::prefer_curves;
  return policy;
}

RoutePreview RightAngle(Point p, int64_t leg, int32_t net = 1, RoutingLayer layer = 0) {
  RoutePreview preview;
  preview.segments = {Segment({p.x + leg, p.y}, p, net, 250000, layer), Segment(p, {p.x, p.y + leg}, net, 250000, layer)};
  return preview;
}

TEST(FilletRouteTest, ModeOffReturnsTheCopperUnchanged) {
  const Fixture f;
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const RoutePreview preview = RightAngle({10 * kMm, 10 * kMm}, 2 * kMm);
  const CurveRealisationResult result = f.Run(preview, CurvePolicy{}, RoutingTraceContext(sink));
  EXPECT_EQ(result.preview, preview);
  EXPECT_EQ(result.corners_considered, 0u);
  EXPECT_EQ(result.sharp_joins_before, 1u);
  EXPECT_EQ(result.sharp_joins_after, 1u);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_FALSE(result.Changed());
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].reason_code, "CURVE_MODE_OFF");
}

TEST(FilletRouteTest, ARightAngleBecomesAnArcAndIsTraced) {
  const Fixture f;
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const Point p{10 * kMm, 10 * kMm};
  const CurveRealisationResult result = f.Run(RightAngle(p, 2 * kMm), Prefer(), RoutingTraceContext(sink));
  EXPECT_EQ(result.corners_considered, 1u);
  EXPECT_EQ(result.corners_curved, 1u);
  EXPECT_EQ(result.smallest_radius_nm, 500000);
  EXPECT_EQ(result.sharp_joins_after, 0u);
  ASSERT_EQ(result.preview.arcs.size(), 1u);
  ASSERT_EQ(result.preview.segments.size(), 2u);
  EXPECT_EQ(result.preview.segments[0].end, (Point{p.x + 500000, p.y}));
  EXPECT_EQ(result.preview.segments[1].start, (Point{p.x, p.y + 500000}));
  EXPECT_TRUE(result.Changed());
  const auto adjusted = sink.Of(TraceEvent::radius_adjusted);
  ASSERT_EQ(adjusted.size(), 1u);
  EXPECT_EQ(adjusted[0]->decision, TraceDecision::generated);
  EXPECT_EQ(adjusted[0]->reason_code, "");
  const auto results = sink.Of(TraceEvent::curve_realisation_result);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->decision, TraceDecision::accepted);
  EXPECT_EQ(sink.CountOf(TraceEvent::curve_realisation_started), 1u);
  EXPECT_EQ(sink.CountOf(TraceEvent::arc_quantized), 1u);
}

TEST(FilletRouteTest, ShortLegsCapTheRadius) {
  const Fixture f;
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const CurveRealisationResult result = f.Run(RightAngle({10 * kMm, 10 * kMm}, 600000), Prefer(), RoutingTraceContext(sink));
  EXPECT_EQ(result.corners_curved, 1u);
  EXPECT_EQ(result.smallest_radius_nm, 300000);
  const auto adjusted = sink.Of(TraceEvent::radius_adjusted);
  ASSERT_EQ(adjusted.size(), 1u);
  EXPECT_EQ(adjusted[0]->decision, TraceDecision::accepted);
  EXPECT_EQ(adjusted[0]->reason_code, "CURVE_RADIUS_CAPPED_BY_LEG");
}

TEST(FilletRouteTest, RequireCurvesReportsTheJoinsLeft) {
  const Fixture f;
  CurvePolicy policy = Prefer();
  policy.mode = CurveMode::require_curves;
  MemoryTraceSink sink(TraceLevel::summary, {});
  const CurveRealisationResult result = f.Run(RightAngle({10 * kMm, 10 * kMm}, 150000), policy, RoutingTraceContext(sink));
  EXPECT_EQ(result.rejected_as_too_tight, 1u);
  EXPECT_EQ(result.corners_curved, 0u);
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].code, "CURVE_SHARP_JOIN_REMAINS");
  EXPECT_EQ(result.issues[0].message, "1 interior join(s) could not be curved");
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].reason_code, "CURVE_NOTHING_ACCEPTED");
}

TEST(FilletRouteTest, MaximumCornersTakesTheFirstInNetLayerXYOrder) {
  const Fixture f;
  RoutePreview preview;
  // A staircase of three corners of net 1.
  preview.segments = {Segment({5 * kMm, 5 * kMm}, {8 * kMm, 5 * kMm}, 1), Segment({8 * kMm, 5 * kMm}, {8 * kMm, 8 * kMm}, 1),
                      Segment({8 * kMm, 8 * kMm}, {11 * kMm, 8 * kMm}, 1),
                      Segment({11 * kMm, 8 * kMm}, {11 * kMm, 11 * kMm}, 1)};
  CurvePolicy policy = Prefer();
  policy.maximum_corners = 1;
  const CurveRealisationResult result = f.Run(preview, policy);
  EXPECT_EQ(result.corners_considered, 1u);
  EXPECT_EQ(result.corners_curved, 1u);
  ASSERT_EQ(result.preview.arcs.size(), 1u);
  // The corner with the smallest x: (8, 5).
  EXPECT_EQ(result.preview.arcs[0].start, (Point{7500000, 5 * kMm}));
  EXPECT_EQ(result.sharp_joins_after, 2u);
}

TEST(FilletRouteTest, AFilletThatChangesTheFindingsIsRejected) {
  Fixture f;
  // A pad of net B that the corner's copper comes too close to: the fillet
  // cuts the corner away from it, so a finding would disappear.
  const uint64_t fp = testing::AddFootprint(f.board, "U1", {9700000, 9700000});
  testing::AddSmdPad(f.board, fp, "1", {0, 0}, {300000, 300000}, 2);
  f.board.RebuildDerivedData();
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const RoutePreview preview = RightAngle({10 * kMm, 10 * kMm}, 2 * kMm);
  const CurveRealisationResult result = f.Run(preview, Prefer(), RoutingTraceContext(sink));
  EXPECT_EQ(result.rejected_by_validation, 1u);
  EXPECT_EQ(result.corners_curved, 0u);
  EXPECT_EQ(result.preview, preview);
  bool rolled_back = false;
  for (const RoutingTraceEnvelope* e : sink.Of(TraceEvent::curve_candidate_disposition)) {
    rolled_back = rolled_back || e->reason_code == "CURVE_REJECTED_BY_VALIDATION";
  }
  EXPECT_TRUE(rolled_back);
}

TEST(FilletRouteTest, CornersSharingAPointOnTwoLayersAreEachTriedOnce) {
  const Fixture f;
  const Point p{10 * kMm, 10 * kMm};
  // Net A's corner on the front is too tight; on the back the same point is
  // a corner with long legs. Matching by point alone would try the front
  // corner twice and the back one never.
  RoutePreview preview = RightAngle(p, 150000, 1, 0);
  const RoutePreview back = RightAngle(p, 2 * kMm, 1, 1);
  preview.segments.insert(preview.segments.end(), back.segments.begin(), back.segments.end());
  const CurveRealisationResult result = f.Run(preview, Prefer());
  EXPECT_EQ(result.corners_considered, 2u);
  EXPECT_EQ(result.rejected_as_too_tight, 1u);
  EXPECT_EQ(result.corners_curved, 1u);
  ASSERT_EQ(result.preview.arcs.size(), 1u);
  EXPECT_EQ(result.preview.arcs[0].layer, 1);
}

TEST(FilletRouteTest, ALaterCornerSeesTheLegAnEarlierFilletShortened) {
  const Fixture f;
  // The 1 mm leg between the two corners loses 0.5 mm to the first fillet,
  // so the second takes at most half of the 0.5 mm left.
  RoutePreview preview;
  preview.segments = {Segment({12 * kMm, 10 * kMm}, {10 * kMm, 10 * kMm}, 1),
                      Segment({10 * kMm, 10 * kMm}, {10 * kMm, 11 * kMm}, 1),
                      Segment({10 * kMm, 11 * kMm}, {9 * kMm, 11 * kMm}, 1)};
  const CurveRealisationResult result = f.Run(preview, Prefer());
  EXPECT_EQ(result.corners_considered, 2u);
  EXPECT_EQ(result.corners_curved, 2u);
  EXPECT_EQ(result.sharp_joins_after, 0u);
  EXPECT_EQ(result.smallest_radius_nm, 250000);
}

}  // namespace
}  // namespace router::routing
