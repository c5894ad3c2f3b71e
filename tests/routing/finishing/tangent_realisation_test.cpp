// Runs of straight copper, their obstacles as discs, the disc-chain search
// and the tangent realisation of whole routes, with the curving stage entry.

#include "routing/finishing/tangent_realisation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/tangent_realisation_internal.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using tangent_detail::AdmittedRun;
using tangent_detail::ChainSearch;
using tangent_detail::FindRuns;
using tangent_detail::ModelObstacle;
using TangentRun = tangent_detail::Run;
using testing::kMm;
using testing::Segment;

struct Fixture {
  Board board = testing::FixtureBoard(30 * kMm, 30 * kMm, {"A", "B"});
  RoutingConfig config = testing::FixtureConfig();
  RoutingScope scope;

  Fixture() {
    config.angle_policy = AnglePolicy::any_angle;
    board.RebuildDerivedData();
    scope.nets = {1, 2};
  }
};

RoutePreview Preview(std::vector<RouteSegment> segments) {
  RoutePreview preview;
  preview.segments = std::move(segments);
  return preview;
}

// ---------------------------------------------------------------------------
// Runs

TEST(FindRunsTest, AnLBetweenTwoViasIsOneRun) {
  const Fixture f;
  const Point a{8 * kMm, 5 * kMm}, corner{5 * kMm, 5 * kMm}, b{5 * kMm, 9 * kMm};
  RoutePreview preview = Preview({Segment(a, corner, 1), Segment(corner, b, 1)});
  preview.vias = {testing::ThroughVia(a, 1), testing::ThroughVia(b, 1)};
  const std::vector<TangentRun> runs = FindRuns(f.board, f.scope, preview);
  ASSERT_EQ(runs.size(), 1u);
  // It starts at the end with the smaller (x, y).
  EXPECT_EQ(runs[0].points, (std::vector<Point>{b, corner, a}));
  EXPECT_EQ(runs[0].segments, (std::vector<uint64_t>{1, 0}));
  EXPECT_EQ(runs[0].net, 1);
  EXPECT_EQ(runs[0].width_nm, 250000);
}

struct RunsCase {
  const char* name;
  RoutePreview preview;
  size_t runs;
};

TEST(FindRunsTest, WhereRunsEnd) {
  const Fixture f;
  const Point p0{5 * kMm, 5 * kMm}, p1{8 * kMm, 5 * kMm}, p2{8 * kMm, 8 * kMm}, p3{5 * kMm, 8 * kMm};
  RoutePreview at_via = Preview({Segment(p0, p1, 1), Segment(p1, p2, 1)});
  at_via.vias = {testing::ThroughVia(p1, 1)};
  RoutePreview at_arc = Preview({Segment(p0, p1, 1), Segment(p1, p2, 1)});
  at_arc.arcs = {RouteArc{p1, {9 * kMm, 4 * kMm}, {10 * kMm, 5 * kMm}, 0, 250000, 1}};
  RoutePreview out_of_scope = Preview({Segment(p0, p1, 1), Segment(p1, p2, 1)});
  for (RouteSegment& s : out_of_scope.segments) s.net = 3;
  const std::vector<RunsCase> cases = {
      {"no copper", {}, 0},
      {"an L", Preview({Segment(p0, p1, 1), Segment(p1, p2, 1)}), 1},
      {"two widths", Preview({Segment(p0, p1, 1, 250000), Segment(p1, p2, 1, 300000)}), 0},
      {"a via of the net at the join", at_via, 0},
      {"an arc end at the join", at_arc, 0},
      {"a closed square", Preview({Segment(p0, p1, 1), Segment(p1, p2, 1), Segment(p2, p3, 1), Segment(p3, p0, 1)}), 0},
      {"three ends at one point", Preview({Segment(p0, p1, 1), Segment(p1, p2, 1), Segment(p1, {11 * kMm, 5 * kMm}, 1)}),
       0},
      {"a point of the net inside a segment",
       Preview({Segment(p0, p1, 1), Segment(p1, p2, 1), Segment({6 * kMm, 5 * kMm}, {6 * kMm, 3 * kMm}, 1, 250000, 1)}),
       0},
      {"two nets", Preview({Segment(p0, p1, 1), Segment(p1, p2, 2)}), 0},
      {"a net outside the scope", out_of_scope, 0},
  };
  for (const RunsCase& c : cases) {
    EXPECT_EQ(FindRuns(f.board, f.scope, c.preview).size(), c.runs) << c.name;
  }
}

TEST(FindRunsTest, SegmentsEndingAtSurfacePadsAreLeftOut) {
  Fixture f;
  const uint64_t u1 = testing::AddFootprint(f.board, "U1", {4 * kMm, 5 * kMm});
  testing::AddSmdPad(f.board, u1, "1", {0, 0}, {600000, 600000}, 1);
  const uint64_t u2 = testing::AddFootprint(f.board, "U2", {12 * kMm, 9 * kMm});
  testing::AddSmdPad(f.board, u2, "1", {0, 0}, {600000, 600000}, 1);
  f.board.RebuildDerivedData();
  const Point pad1{4 * kMm, 5 * kMm}, p{6 * kMm, 5 * kMm}, q{8 * kMm, 7 * kMm}, r{10 * kMm, 9 * kMm}, pad2{12 * kMm, 9 * kMm};
  const RoutePreview preview =
      Preview({Segment(pad1, p, 1), Segment(p, q, 1), Segment(q, r, 1), Segment(r, pad2, 1)});
  const std::vector<TangentRun> runs = FindRuns(f.board, f.scope, preview);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].points, (std::vector<Point>{p, q, r}));
}

// ---------------------------------------------------------------------------
// Obstacle models

TEST(ModelObstaclesTest, DiscsGrowByClearanceHalfWidthAndMargin) {
  Fixture f;
  f.board.vias.push_back(Via{{7 * kMm, 7 * kMm}, 600000, 300000, {"F.Cu", "B.Cu"}, 2, "B"});
  f.board.vias.push_back(Via{{7 * kMm, 6 * kMm}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, "A"});
  f.board.RebuildDerivedData();
  const RoutingGeometry geometry = BuildRoutingGeometry(f.board, f.config);
  TangentRun run{1, 0, 3, {0, 1}, {{5 * kMm, 5 * kMm}, {8 * kMm, 5 * kMm}, {8 * kMm, 8 * kMm}}};
  const std::vector<ModelObstacle> models = tangent_detail::ModelObstacles(geometry, f.config, run, 1000);
  // Only net B's via (its own net's via is no obstacle to the run).
  ASSERT_FALSE(models.empty());
  for (const ModelObstacle& m : models) {
    ASSERT_FALSE(m.discs.empty());
    for (const TangentDisc& d : m.discs) EXPECT_EQ(d.side, 1);
  }
  const auto via = std::find_if(models.begin(), models.end(), [](const ModelObstacle& m) {
    return m.centre == Point{7 * kMm, 7 * kMm} && m.discs.size() == 1;
  });
  ASSERT_NE(via, models.end());
  // Radius 300000 + clearance 250000 + half width 2 (width 3 rounds up) + margin 1000.
  EXPECT_DOUBLE_EQ(via->discs[0].radius_nm, 300000.0 + 250000.0 + 2.0 + 1000.0);
  for (const ModelObstacle& m : models) EXPECT_NE(m.centre, (Point{7 * kMm, 6 * kMm})) << m.description;
}

// ---------------------------------------------------------------------------
// Chain search

AdmittedRun Admit(std::vector<Point> points) {
  AdmittedRun run{points, {}};
  double sum = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) {
      sum += std::hypot(static_cast<double>(points[i].x - points[i - 1].x),
                        static_cast<double>(points[i].y - points[i - 1].y));
    }
    run.cumulative_nm.push_back(sum);
  }
  return run;
}

ModelObstacle OneDisc(double x, double y, double r) { return ModelObstacle{{TangentDisc{x, y, r, 1}}, {std::llround(x), std::llround(y)}, "via hole"}; }

TEST(SearchChainTest, BudgetsAndTheFirstObstacle) {
  // A run bending over a disc whose centre lies on the straight line
  // between its ends, to the run's left.
  const AdmittedRun run = Admit({{0, 0}, {5000000, 2000000}, {10000000, 0}});
  const std::vector<ModelObstacle> disc = {OneDisc(5000000, 0, 1000000)};

  const ChainSearch spent = tangent_detail::SearchChain(run, disc, 0, 1000);
  EXPECT_EQ(spent.refusal, "TANGENT_BUDGET_SPENT");
  EXPECT_EQ(spent.iterations, 0u);

  const ChainSearch empty = tangent_detail::SearchChain(run, {}, 256, 1000);
  EXPECT_TRUE(empty.refusal.empty());
  EXPECT_EQ(empty.iterations, 0u);
  EXPECT_TRUE(empty.members.empty());
  EXPECT_EQ(empty.path.pieces.size(), 1u);

  const ChainSearch one = tangent_detail::SearchChain(run, disc, 1, 1000);
  EXPECT_EQ(one.refusal, "TANGENT_BUDGET_SPENT");
  EXPECT_EQ(one.iterations, 1u);
  EXPECT_TRUE(one.path.pieces.empty());

  const ChainSearch found = tangent_detail::SearchChain(run, disc, 256, 1000);
  EXPECT_TRUE(found.refusal.empty());
  EXPECT_EQ(found.iterations, 1u);
  ASSERT_EQ(found.members.size(), 1u);
  // The run passes above the disc, so the disc is on the right: side -1.
  EXPECT_EQ(found.members[0].side, -1);
  EXPECT_EQ(found.path.pieces.size(), 3u);
  const std::vector<TangentDisc> discs = tangent_detail::DiscsOf(found.members, disc);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_EQ(discs[0].side, -1);
  EXPECT_TRUE(tangent_detail::DiscsOf({}, disc).empty());
}

TEST(SearchChainTest, AnObstacleBetweenTheRunAndThePathIsHitFarFromThePath) {
  // The disc sits inside the bend, far below the straight path but above
  // the run: the region test finds it.
  const AdmittedRun run = Admit({{0, 0}, {5000000, -4000000}, {10000000, 0}});
  const ChainSearch search = tangent_detail::SearchChain(run, {OneDisc(5000000, -2000000, 100000)}, 256, 1000);
  EXPECT_TRUE(search.refusal.empty());
  EXPECT_EQ(search.members.size(), 1u);
}

// ---------------------------------------------------------------------------
// Tangent realisation

CurvePolicy Prefer(CurveStrategy strategy = CurveStrategy::tangent) {
  CurvePolicy policy;
  policy.mode = CurveMode::prefer_curves;
  policy.strategy = strategy;
  return policy;
}

CurveRealisationResult Realise(const Fixture& f, const RoutePreview& preview, const CurvePolicy& policy,
                               const TangentRealisationOptions& options = {}, const RoutingTraceContext& trace = {}) {
  return RealiseTangentRoute(f.board, f.scope, f.config, preview, policy, options, trace);
}

TEST(RealiseTangentRouteTest, ModeOffAndAngleRulesChangeNothing) {
  Fixture f;
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const RoutePreview preview = Preview({Segment({5 * kMm, 5 * kMm}, {8 * kMm, 5 * kMm}, 1),
                                        Segment({8 * kMm, 5 * kMm}, {8 * kMm, 9 * kMm}, 1)});
  const CurveRealisationResult off = Realise(f, preview, CurvePolicy{}, {}, RoutingTraceContext(sink));
  EXPECT_EQ(off.preview, preview);
  ASSERT_TRUE(off.tangent);
  EXPECT_EQ(*off.tangent, TangentRealisationStats{});
  f.config.angle_policy = AnglePolicy::octilinear;
  const CurveRealisationResult octilinear = Realise(f, preview, Prefer(), {}, RoutingTraceContext(sink));
  EXPECT_EQ(octilinear.preview, preview);
  EXPECT_EQ(octilinear.tangent->refusals, (std::map<std::string, uint64_t>{{"TANGENT_NEEDS_ANY_ANGLE", 1}}));
  EXPECT_TRUE(sink.Events().empty());
}

TEST(RealiseTangentRouteTest, NoRunsStillReports) {
  const Fixture f;
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const CurveRealisationResult result = Realise(f, {}, Prefer(), {}, RoutingTraceContext(sink));
  ASSERT_EQ(sink.Events().size(), 2u);
  EXPECT_EQ(sink.Events()[0].type, TraceEvent::curve_realisation_started);
  EXPECT_EQ(sink.Events()[1].reason_code, "CURVE_NOTHING_ACCEPTED");
  EXPECT_EQ(result.tangent->runs_considered, 0u);
}

// An L of legs 3k and 4k: the straight line is k shorter than... 2k.
RoutePreview LOf(Point start, int64_t k, int32_t net = 1) {
  const Point corner{start.x + 3 * k, start.y};
  return Preview({Segment(start, corner, net), Segment(corner, {corner.x, start.y + 4 * k}, net)});
}

TEST(RealiseTangentRouteTest, AnLBecomesItsShortcutWhenTheWayIsClear) {
  const Fixture f;
  const RoutePreview preview = LOf({5 * kMm, 5 * kMm}, 1000000);
  const CurveRealisationResult result = Realise(f, preview, Prefer());
  ASSERT_TRUE(result.tangent);
  EXPECT_EQ(result.tangent->runs_considered, 1u);
  EXPECT_EQ(result.tangent->runs_realised, 1u) << ::testing::PrintToString(result.tangent->refusals);
  ASSERT_EQ(result.preview.segments.size(), 1u);
  EXPECT_EQ(result.preview.segments[0].start, (Point{5 * kMm, 5 * kMm}));
  EXPECT_EQ(result.preview.segments[0].end, (Point{8 * kMm, 9 * kMm}));
  EXPECT_DOUBLE_EQ(result.tangent->length_before_nm, 7000000.0);
  EXPECT_DOUBLE_EQ(result.tangent->length_after_nm, 5000000.0);
  EXPECT_EQ(result.sharp_joins_before, 1u);
  EXPECT_EQ(result.sharp_joins_after, 0u);
  EXPECT_TRUE(result.Changed());
}

TEST(RealiseTangentRouteTest, ExactlyAThousandNanometresShorterIsNotShorter) {
  const Fixture f;
  // Legs 1500 and 2000: the straight line of 2500 is exactly 1000 shorter.
  const CurveRealisationResult result = Realise(f, LOf({5 * kMm, 5 * kMm}, 500), Prefer());
  EXPECT_EQ(result.tangent->runs_realised, 0u);
  EXPECT_EQ(result.tangent->refusals, (std::map<std::string, uint64_t>{{"TANGENT_NOT_SHORTER", 1}}));
}

TEST(RealiseTangentRouteTest, TheRunBudgetCountsWhatItLeavesOut) {
  const Fixture f;
  RoutePreview preview;
  // 4100 straight runs of two collinear segments each: none gets shorter.
  for (int64_t i = 0; i < 4100; ++i) {
    const int64_t y = 1000000 + i * 5000;
    preview.segments.push_back(Segment({1 * kMm, y}, {2 * kMm, y}, 1, 1000));
    preview.segments.push_back(Segment({2 * kMm, y}, {3 * kMm, y}, 1, 1000));
  }
  TangentRealisationOptions options;
  options.margin_multipliers = {};
  const CurveRealisationResult result = Realise(f, preview, Prefer(), options);
  EXPECT_EQ(result.tangent->runs_considered, 4096u);
  EXPECT_EQ(result.tangent->refusals.at("TANGENT_RUN_BUDGET"), 4u);
  // Without margins every run counts as rejected by validation, unsearched.
  EXPECT_EQ(result.tangent->refusals.at("TANGENT_REJECTED_BY_VALIDATION"), 4096u);
  EXPECT_EQ(result.preview, preview);
}

TEST(RealiseTangentRouteTest, ARunBentRoundAViaWrapsIt) {
  Fixture f;
  f.board.vias.push_back(Via{{10 * kMm, 10 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 2, "B"});
  f.board.RebuildDerivedData();
  // Net A runs over net B's via with a wide berth.
  const RoutePreview preview = Preview({Segment({5 * kMm, 10 * kMm}, {10 * kMm, 13 * kMm}, 1),
                                        Segment({10 * kMm, 13 * kMm}, {15 * kMm, 10 * kMm}, 1)});
  MemoryTraceSink sink(TraceLevel::decisions, {});
  const CurveRealisationResult result = Realise(f, preview, Prefer(), {}, RoutingTraceContext(sink));
  ASSERT_EQ(result.tangent->runs_realised, 1u) << ::testing::PrintToString(result.tangent->refusals);
  EXPECT_GE(result.tangent->arcs_added, 1u);
  EXPECT_EQ(result.preview.arcs.size(), result.tangent->arcs_added);
  EXPECT_LT(result.tangent->length_after_nm, result.tangent->length_before_nm);
  EXPECT_GT(result.tangent->smallest_radius_nm, 0);
  EXPECT_EQ(sink.CountOf(TraceEvent::arc_quantized), result.tangent->arcs_added);
  const auto results = sink.Of(TraceEvent::curve_realisation_result);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->decision, TraceDecision::accepted);
  // The replacement keeps clear of the via: no finding appears.
  const RoutingGeometry geometry = BuildRoutingGeometry(f.board, f.config);
  for (const RouteArc& arc : result.preview.arcs) {
    EXPECT_TRUE(IsRoutingArcLegal(geometry, arc.start, arc.mid, arc.end, arc.layer, arc.net,
                                  f.config.clearance + arc.width / 2));
  }
}

// ---------------------------------------------------------------------------
// Curving stage entry

TEST(RealiseCurvesTest, TangentStrategyWithModeOffIsTheFilletPassWithModeOff) {
  const Fixture f;
  const RoutePreview preview = LOf({5 * kMm, 5 * kMm}, 1000000);
  CurvePolicy tangent;
  tangent.strategy = CurveStrategy::tangent;
  const CurveRealisationResult a = RealiseCurves(f.board, f.scope, f.config, preview, tangent, {}, nullptr);
  const CurveRealisationResult b = RealiseCurves(f.board, f.scope, f.config, preview, CurvePolicy{}, {}, nullptr);
  EXPECT_EQ(a.preview, b.preview);
  EXPECT_FALSE(a.tangent);
  EXPECT_EQ(a.sharp_joins_before, b.sharp_joins_before);
}

TEST(RealiseCurvesTest, TangentStrategyRealisesRunsThenFillets) {
  const Fixture f;
  const RoutePreview preview = LOf({5 * kMm, 5 * kMm}, 1000000);
  const CurveRealisationResult result =
      RealiseCurves(f.board, f.scope, f.config, preview, Prefer(CurveStrategy::tangent), {}, nullptr);
  ASSERT_TRUE(result.tangent);
  EXPECT_EQ(result.tangent->runs_realised, 1u);
  EXPECT_EQ(result.corners_curved, 0u);
  // The stage's input had the corner; the fillet pass's input had none.
  EXPECT_EQ(result.sharp_joins_before, 1u);
  EXPECT_EQ(result.sharp_joins_after, 0u);
  EXPECT_TRUE(result.Changed());

  const CurveRealisationResult fillet =
      RealiseCurves(f.board, f.scope, f.config, preview, Prefer(CurveStrategy::fillet), {}, nullptr);
  EXPECT_FALSE(fillet.tangent);
  EXPECT_EQ(fillet.corners_curved, 1u);
}

}  // namespace
}  // namespace router::routing

namespace router::routing {
namespace {

TEST(SearchChainTest, AZeroLengthPieceOfThePathOrdersLikeItsStart) {
  // A disc of radius 0 inside the bend becomes a zero-length arc of the
  // path; placing the next obstacle along the path projects onto it, which
  // must not give 0/0.
  const AdmittedRun run = Admit({{0, 0}, {5000000, 5000000}, {10000000, 0}});
  const std::vector<ModelObstacle> obstacles = {
      ModelObstacle{{TangentDisc{5000000, 1000000, 0, 1}}, {5000000, 1000000}, "point"},
      OneDisc(5000000, 3000000, 100000)};
  const ChainSearch search = tangent_detail::SearchChain(run, obstacles, 256, 1000);
  EXPECT_TRUE(search.refusal.empty()) << search.refusal;
  EXPECT_EQ(search.members.size(), 2u);
  EXPECT_TRUE(std::isfinite(search.path.length_nm));
}

}  // namespace
}  // namespace router::routing
