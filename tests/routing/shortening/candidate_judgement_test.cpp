#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/pours/pour_fixtures.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

using cleanup_detail::BoardWithRoutedCopper;
using cleanup_detail::CandidateRejection;
using cleanup_detail::FirstIntroducedFinding;
using cleanup_detail::IntroducesFindings;
using cleanup_detail::NetCopper;
using cleanup_detail::NetJoinCheck;
using cleanup_detail::PublishShorteningCandidate;
using pour_testing::AddPad;
using pour_testing::kMm;

RouteValidationReport Report(std::vector<RoutingIssue> issues) { return RouteValidationReport{std::move(issues)}; }

TEST(CandidateJudgementTest, IntroducedFindingsTable) {
  const RoutingIssue a{"A", "one"}, a2{"A", "two"}, b{"B", ""};
  struct Case {
    std::vector<RoutingIssue> before, after;
    std::optional<RoutingIssue> expected;
  };
  const std::vector<Case> cases = {
      {{a, b}, {a, b}, std::nullopt},
      {{a, b}, {b, a}, std::nullopt},       // order alone is nothing new
      {{a, b}, {b}, std::nullopt},          // removing findings is fine
      {{a}, {a, a}, a},                     // one more of the same
      {{a}, {a2}, a2},                      // same code, other message
      {{}, {b, a}, b},                      // the earliest new one is named
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(FirstIntroducedFinding(Report(cases[i].before), Report(cases[i].after)), cases[i].expected) << i;
    EXPECT_EQ(IntroducesFindings(Report(cases[i].before), Report(cases[i].after)), cases[i].expected.has_value());
  }
}

// A strip of GND pour along y = 0..2 mm with a GND pad at each end, and SIG
// pads above and below its middle.
Board StripWithCrossing() {
  Board board = pour_testing::PlaneBoard(pour_testing::Rect(0, 0, 10 * kMm, 2 * kMm));
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-3 * kMm, -3 * kMm}, {13 * kMm, 7 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  AddPad(board, "G1", {1 * kMm, 1 * kMm}, 1);
  AddPad(board, "G2", {9 * kMm, 1 * kMm}, 1);
  AddPad(board, "S1", {5 * kMm, -1 * kMm}, 2);
  AddPad(board, "S2", {5 * kMm, 3 * kMm}, 2);
  board.RebuildDerivedData();
  return board;
}

RoutingScope Scope(std::vector<int32_t> nets) {
  RoutingScope scope;
  scope.nets = std::move(nets);
  return scope;
}

TEST(CandidateJudgementTest, ReasonsNameTheFirstFailingCheck) {
  const Board board = StripWithCrossing();
  RoutingConfig config = pour_testing::PlaneConfig();
  const RoutingScope scope = Scope({2});
  const RoutePreview crossing = pour_testing::Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 250000, 2);

  // Equal to the baseline: kept.
  {
    const RouteValidationReport report = ValidateRoutePreview(board, scope, config, crossing);
    CandidateRejection judge(report, board, scope, config, crossing);
    EXPECT_EQ(judge(crossing), std::nullopt);
    // Losing the join the baseline made.
    RoutePreview half = pour_testing::Segment({5 * kMm, -1 * kMm}, {5 * kMm, 1 * kMm}, 250000, 2);
    const auto reason = judge(half);
    ASSERT_TRUE(reason.has_value());
    const RouteValidationReport half_report = ValidateRoutePreview(board, scope, config, half);
    if (const auto finding = FirstIntroducedFinding(report, half_report)) {
      EXPECT_EQ(*reason, finding->code + ": " + finding->message);
    } else {
      EXPECT_EQ(*reason, "JOIN_LOST: net 2");
    }
  }

  // From an empty baseline the crossing parts the strip's pour in two.
  const RoutePreview empty;
  const RouteValidationReport empty_report = ValidateRoutePreview(board, scope, config, empty);
  {
    const auto f = FirstIntroducedFinding(empty_report, ValidateRoutePreview(board, scope, config, crossing));
    ASSERT_FALSE(f.has_value()) << f->code << ": " << f->message;
  }
  {
    CandidateRejection judge(empty_report, board, scope, config, empty);
    EXPECT_EQ(judge(crossing), "POUR_PARTED: 1 poured connection(s)");
  }
  // With the pour-island mode off, or no poured net, it is kept.
  for (const bool off : {true, false}) {
    RoutingConfig relaxed = config;
    if (off) {
      relaxed.pour_islands_mode = PourIslandsMode::off;
    } else {
      relaxed.poured_nets.clear();
    }
    CandidateRejection judge(empty_report, board, scope, relaxed, empty);
    EXPECT_EQ(judge(crossing), std::nullopt);
  }
}

TEST(CandidateJudgementTest, NewFindingIsNamedAsCodeAndMessage) {
  const Board board = StripWithCrossing();
  const RoutingConfig config = pour_testing::PlaneConfig();
  const RoutingScope scope = Scope({2});
  const RoutePreview empty;
  const RouteValidationReport empty_report = ValidateRoutePreview(board, scope, config, empty);
  // Copper of a net outside the scope is a finding of its own.
  const RoutePreview foreign = pour_testing::Segment({1 * kMm, 5 * kMm}, {2 * kMm, 5 * kMm}, 250000, 3);
  const auto finding = FirstIntroducedFinding(empty_report, ValidateRoutePreview(board, scope, config, foreign));
  ASSERT_TRUE(finding.has_value());
  CandidateRejection judge(empty_report, board, scope, config, empty);
  EXPECT_EQ(judge(foreign), finding->code + ": " + finding->message);
}

TEST(CandidateJudgementTest, JoinLostNamesTheNet) {
  const Board board = StripWithCrossing();
  RoutingConfig config = pour_testing::PlaneConfig();
  config.poured_nets.clear();
  // Net 2's copper is out of scope, so dropping it removes findings and only
  // the join check can refuse it.
  const RoutingScope scope = Scope({3});
  const RoutePreview crossing = pour_testing::Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 250000, 2);
  const RouteValidationReport report = ValidateRoutePreview(board, scope, config, crossing);
  CandidateRejection judge(report, board, scope, config, crossing);
  ASSERT_FALSE(IntroducesFindings(report, ValidateRoutePreview(board, scope, config, RoutePreview{})));
  EXPECT_EQ(judge(RoutePreview{}), "JOIN_LOST: net 2");
}

TEST(CandidateJudgementTest, NetJoinCheckJudgesOneNetAgainstItsFirstBaseline) {
  const Board board = StripWithCrossing();
  const RoutingConfig config = pour_testing::PlaneConfig();
  RoutePreview joined = pour_testing::Segment({5 * kMm, -1 * kMm}, {5 * kMm, 3 * kMm}, 250000, 2);
  joined.segments.push_back(RouteSegment{{1 * kMm, 1 * kMm}, {9 * kMm, 1 * kMm}, 0, 200000, 1});
  RoutePreview net_one_only;
  net_one_only.segments = {joined.segments[1]};
  NetJoinCheck check(board, config);
  EXPECT_TRUE(check.Kept(2, joined, joined));
  EXPECT_FALSE(check.Kept(2, joined, net_one_only));
  // The stored baseline stands until it is dropped.
  EXPECT_FALSE(check.Kept(2, net_one_only, net_one_only));
  check.BaselineChanged();
  EXPECT_TRUE(check.Kept(2, net_one_only, net_one_only));
  EXPECT_TRUE(check.Kept(1, joined, net_one_only));
}

TEST(CandidateJudgementTest, NetCopperAndBoardWithRoutedCopper) {
  RoutePreview route;
  route.segments = {RouteSegment{{0, 0}, {1, 0}, 0, 1, 1}, RouteSegment{{0, 0}, {2, 0}, 0, 1, 2}};
  route.vias = {RouteVia{{0, 0}, 10, 5, 2, 1, 0}, RouteVia{{5, 0}, 10, 5, 1, 0, 1}};
  const RoutePreview two = NetCopper(route, 2);
  EXPECT_EQ(two.segments.size(), 1u);
  EXPECT_EQ(two.vias.size(), 1u);
  EXPECT_TRUE(NetCopper(route, 7).segments.empty());
  const Board board = BoardWithRoutedCopper(StripWithCrossing(), pour_testing::PlaneConfig(), route);
  ASSERT_EQ(board.vias.size(), 2u);
  EXPECT_TRUE(board.vias[0].layers.empty());  // bottom above top
  EXPECT_EQ(board.vias[1].layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
}

TEST(CandidateJudgementTest, PublishedCandidateShowsItsFirst256Segments) {
  PublishShorteningCandidate(nullptr, pour_testing::PlaneConfig(), 2, {}, 1);  // nothing to do
  RoutingControl control;
  std::vector<RouteSegment> segments(300, RouteSegment{{0, 0}, {1, 0}, 0, 1, 2});
  PublishShorteningCandidate(&control, pour_testing::PlaneConfig(), 2, segments, 7);
  const std::optional<SearchPreview> shown = control.SearchSnapshot();
  EXPECT_EQ(shown->kind, "shortening");
  EXPECT_EQ(shown->label, "Shortening candidate on net 2");
  EXPECT_EQ(shown->counter_label, "Candidate 7");
  EXPECT_EQ(shown->candidate.size(), 256u);
  EXPECT_EQ(shown->layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
}

}  // namespace
}  // namespace router::routing
