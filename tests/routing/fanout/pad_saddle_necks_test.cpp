#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "routing/fanout/pad_saddle_necks.h"
#include "routing/fanout/pad_saddle_necks_support.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;

using saddle_testing::AddCell;
using saddle_testing::BaseBoard;
using saddle_testing::kMm;
using saddle_testing::kNet;
using saddle_testing::kOpenBounds;
using saddle_testing::kRejoinBounds;
using saddle_testing::NeckConfig;
using saddle_testing::TwoCellBoard;

Point PadCentre(const Board& board, uint64_t footprint, uint64_t pad) {
  return board.PadBoardPosition(board.footprints[footprint], board.footprints[footprint].pads[pad]);
}

std::vector<Point> CandidateStarts(const PadSaddleNeckResult& result) {
  std::vector<Point> starts;
  for (const RoutePreview& candidate : result.candidates) starts.push_back(candidate.segments.front().start);
  return starts;
}

TEST(PadSaddleNecksTest, EmptyTerminalListTriesEverySurfacePadOutsideGridArrays) {
  const Board board = TwoCellBoard();
  const RoutingConfig config = NeckConfig(board);
  const PadSaddleNeckResult all = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, {});
  ASSERT_FALSE(all.candidates.empty());
  const Point u1 = PadCentre(board, 1, 0);
  const Point u2 = PadCentre(board, 2, 0);
  for (const Point& start : CandidateStarts(all)) EXPECT_TRUE(start == u1 || start == u2);
  EXPECT_NE(std::find(CandidateStarts(all).begin(), CandidateStarts(all).end(), u1), CandidateStarts(all).end());
  const std::vector<Point> starts = CandidateStarts(all);
  EXPECT_NE(std::find(starts.begin(), starts.end(), u2), starts.end());

  const MazeTerminalRef only_u2[] = {{2, 0}};
  const PadSaddleNeckResult listed = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, only_u2);
  ASSERT_FALSE(listed.candidates.empty());
  for (const Point& start : CandidateStarts(listed)) EXPECT_EQ(start, u2);
  // A grid-array ball of the net is never left, even when it is listed.
  const MazeTerminalRef ball[] = {{3, 0}};
  EXPECT_TRUE(GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, ball).candidates.empty());
}

TEST(PadSaddleNecksTest, CandidatesAreNeckThenPathThenOneFullWidthStep) {
  const Board board = TwoCellBoard();
  const RoutingConfig config = NeckConfig(board);
  const PadSaddleNeckResult result = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, {});
  ASSERT_FALSE(result.candidates.empty());
  RoutingScope scope;
  scope.nets = {kNet};
  for (const RoutePreview& candidate : result.candidates) {
    ASSERT_GE(candidate.segments.size(), 3u);
    EXPECT_TRUE(candidate.arcs.empty());
    EXPECT_TRUE(candidate.vias.empty());
    const RouteSegment& neck = candidate.segments.front();
    const RouteSegment& step = candidate.segments.back();
    // The target lies strictly beyond the escape point, seen from the pad.
    const Point out{neck.end.x - neck.start.x, neck.end.y - neck.start.y};
    const Point ahead{step.start.x - neck.end.x, step.start.y - neck.end.y};
    EXPECT_GT(static_cast<__int128>(out.x) * ahead.x + static_cast<__int128>(out.y) * ahead.y, 0);
    EXPECT_EQ(std::max(std::abs(step.end.x - step.start.x), std::abs(step.end.y - step.start.y)),
              config.grid_step);
    EXPECT_EQ(step.width, config.trace_width);
    for (size_t s = 0; s + 1 < candidate.segments.size(); ++s) {
      EXPECT_EQ(candidate.segments[s].width, config.neck_down_width);
      EXPECT_EQ(candidate.segments[s].end, candidate.segments[s + 1].start);
    }
    // The far end stays open: that finding alone refuses nothing.
    const RouteValidationReport report = ValidateRoutePreview(board, scope, config, candidate);
    ASSERT_FALSE(report.issues.empty());
    for (const RoutingIssue& issue : report.issues) EXPECT_EQ(issue.code, "ROUTING_TERMINALS_DISCONNECTED");
  }
  EXPECT_EQ(result.refused, 0u);
  EXPECT_GE(result.queries, 1u);
  EXPECT_GE(result.directions, result.queries);
  EXPECT_FALSE(result.bound_reached);
  EXPECT_FALSE(result.cancelled);
}

TEST(PadSaddleNecksTest, SecondPassOnlyWithEitherEndAndNothingFromTheFirst) {
  // The foreign pair stands behind the neck pad: only its other end reaches a gap.
  Board behind = BaseBoard();
  AddCell(behind, "U1", {10 * kMm, 10 * kMm}, -500000, 3, 4);
  behind.RebuildDerivedData();
  // One cell each way: the first pass already finds a candidate.
  Board both = BaseBoard();
  AddCell(both, "U1", {10 * kMm, 10 * kMm}, -500000, 3, 4);
  AddCell(both, "U2", {10 * kMm, 25 * kMm}, 2500000, 5, 6);
  both.RebuildDerivedData();

  struct Case {
    const Board* board;
    bool either_end;
    bool reversed_candidates;
    bool any;
  };
  for (const Case& c : {Case{&behind, true, true, true}, Case{&behind, false, false, false},
                        Case{&both, true, false, true}}) {
    RoutingConfig config = NeckConfig(*c.board);
    config.smd_neck_either_end = c.either_end;
    const PadSaddleNeckResult result = GeneratePadSaddleNecks(*c.board, config, kNet, kOpenBounds, nullptr, {});
    EXPECT_EQ(!result.candidates.empty(), c.any);
    bool reversed = false;
    for (const RoutePreview& candidate : result.candidates) {
      const RouteSegment& neck = candidate.segments.front();
      reversed = reversed || neck.end.x < neck.start.x;
    }
    EXPECT_EQ(reversed, c.reversed_candidates);
  }
  // Targets behind the escape point were collected but never searched.
  RoutingConfig one_end = NeckConfig(behind);
  one_end.smd_neck_either_end = false;
  const PadSaddleNeckResult result = GeneratePadSaddleNecks(behind, one_end, kNet, kOpenBounds, nullptr, {});
  EXPECT_GT(result.targets, 0u);
  EXPECT_EQ(result.queries, 0u);
  EXPECT_EQ(result.directions, 0u);
}

TEST(PadSaddleNecksTest, NeckWidthLimits) {
  const Board board = TwoCellBoard();
  struct Case {
    bool allowed;
    int64_t width;
    bool any;
  };
  for (const Case& c : {Case{true, 250000, true}, Case{true, 250001, false}, Case{false, 150000, false},
                        Case{true, 0, false}}) {
    RoutingConfig config = NeckConfig(board);
    config.neck_down_allowed = c.allowed;
    config.neck_down_width = c.width;
    const PadSaddleNeckResult result = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, {});
    EXPECT_EQ(!result.candidates.empty(), c.any) << c.allowed << " " << c.width;
    EXPECT_FALSE(result.bound_reached);
    if (!c.any) {
      EXPECT_EQ(result, PadSaddleNeckResult());
    }
  }
}

TEST(PadSaddleNecksTest, CoincidentClosestVerticesGiveOneTarget) {
  // Two round pads beyond the neck pad whose square outlines meet at one
  // corner, outside both circles of copper: the corner is free space.
  Board board = BaseBoard();
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm},
               {MakePad("1", "smd", "rect", {kMm, 0}, {600000, 600000}, kNet),
                MakePad("2", "smd", "circle", {2500000, -500000}, {kMm, kMm}, 3),
                MakePad("3", "smd", "circle", {3500000, 500000}, {kMm, kMm}, 4)});
  board.RebuildDerivedData();
  RoutingConfig config = NeckConfig(board);
  config.smd_neck_either_end = false;
  const PadSaddleNeckResult result = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, {});
  EXPECT_EQ(result.pairs, 1u);
  EXPECT_EQ(result.points, 3u);
  EXPECT_EQ(result.targets, 1u);
}

TEST(PadSaddleNecksTest, LimitsOfZeroRefuseTheCall) {
  const Board board = TwoCellBoard();
  const RoutingConfig config = NeckConfig(board);
  for (int field = 0; field < 6; ++field) {
    PadSaddleNeckBounds bounds = kRejoinBounds;
    int64_t* limits[] = {&bounds.pair_limit,  &bounds.target_limit,    &bounds.corner_limit,
                         &bounds.query_limit, &bounds.candidate_limit, &bounds.state_limit};
    *limits[field] = 0;
    PadSaddleNeckResult expected;
    expected.bound_reached = true;
    EXPECT_EQ(GeneratePadSaddleNecks(board, config, kNet, bounds, nullptr, {}), expected) << field;
  }
}

TEST(PadSaddleNecksTest, LimitsReachedEndTheCall) {
  const Board board = TwoCellBoard();
  const RoutingConfig config = NeckConfig(board);
  const PadSaddleNeckResult open = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, nullptr, {});
  ASSERT_GE(open.candidates.size(), 2u);

  PadSaddleNeckBounds one = kOpenBounds;
  one.candidate_limit = 1;
  const PadSaddleNeckResult first = GeneratePadSaddleNecks(board, config, kNet, one, nullptr, {});
  ASSERT_EQ(first.candidates.size(), 1u);
  EXPECT_EQ(first.candidates.front(), open.candidates.front());
  EXPECT_TRUE(first.bound_reached);

  PadSaddleNeckBounds query = kOpenBounds;
  query.query_limit = 1;
  const PadSaddleNeckResult searched = GeneratePadSaddleNecks(board, config, kNet, query, nullptr, {});
  EXPECT_EQ(searched.queries, 1u);
  EXPECT_TRUE(searched.bound_reached);
  EXPECT_LE(searched.candidates.size(), 1u);

  PadSaddleNeckBounds pairs = kOpenBounds;
  pairs.pair_limit = 1;
  const PadSaddleNeckResult paired = GeneratePadSaddleNecks(board, config, kNet, pairs, nullptr, {});
  EXPECT_EQ(paired.pairs, 1u);
  EXPECT_TRUE(paired.bound_reached);

  PadSaddleNeckBounds targets = kOpenBounds;
  targets.target_limit = 1;
  const PadSaddleNeckResult targeted = GeneratePadSaddleNecks(board, config, kNet, targets, nullptr, {});
  EXPECT_TRUE(targeted.bound_reached);
  EXPECT_LE(targeted.targets, 2u);  // one per neck pad

  // The settled-state budget is shared by every search of the call.
  PadSaddleNeckBounds states = kOpenBounds;
  states.state_limit = 1;
  const PadSaddleNeckResult settled = GeneratePadSaddleNecks(board, config, kNet, states, nullptr, {});
  EXPECT_LE(settled.queries, open.queries);
}

TEST(PadSaddleNecksTest, CancelReturnsWhatWasFound) {
  const Board board = TwoCellBoard();
  const RoutingConfig config = NeckConfig(board);
  RoutingControl cancelled;
  cancelled.Cancel();
  PadSaddleNeckResult expected;
  expected.cancelled = true;
  EXPECT_EQ(GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, &cancelled, {}), expected);

  // Paused at its first poll, then cancelled: it stops there with nothing.
  RoutingControl paused;
  paused.SetPaused(true);
  PadSaddleNeckResult result;
  std::thread worker([&] { result = GeneratePadSaddleNecks(board, config, kNet, kOpenBounds, &paused, {}); });
  paused.Cancel();
  paused.SetPaused(false);
  worker.join();
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.candidates.empty());
}

}  // namespace
}  // namespace router::routing
