#include <gtest/gtest.h>

#include <vector>

#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

constexpr int64_t kWide = 250000;
constexpr int64_t kNarrow = 200000;

// Net 1 joins a pad at (0, 0) to one at (4 mm, 4 mm) by an L: 200 µm wide
// along x to a free corner, 250 µm wide up to the second pad.
PassHarness LHarness() {
  PassHarness h;
  h.board = OpenBoard(3);
  AddThroughPad(h.board, {0, 0}, 1, "A");
  AddThroughPad(h.board, {4 * kMm, 4 * kMm}, 1, "B");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(3);
  h.config = OctilinearConfig();
  h.route.segments = {{{0, 0}, {4 * kMm, 0}, 0, kNarrow, 1}, {{4 * kMm, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1}};
  return h;
}

void AddBoardTrack(Board& board, Point a, Point b, int64_t width, int32_t net) {
  board.tracks.push_back(Track{a, b, width, "F.Cu", net, "N" + std::to_string(net)});
  board.RebuildDerivedData();
}

void RunTreeChains(PassHarness& h, uint64_t& budget) {
  cleanup_detail::ShortcutTreeChains(h.Inputs(), {}, budget);
}

TEST(TreeChainShortcutsTest, RunsOfTwoWidthsFormOneTraceAndTheStraightTakesTheWiderWidth) {
  PassHarness h = LHarness();
  uint64_t budget = 12;
  RunTreeChains(h, budget);
  EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{{{0, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1}}));
  EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  EXPECT_EQ(h.result.metrics.shortcuts_accepted, 1u);
  EXPECT_EQ(h.result.metrics.searches, 0u);
  EXPECT_EQ(budget, 12u);
  EXPECT_GT(h.result.graph_analysis.chains, 0u);
}

TEST(TreeChainShortcutsTest, BlockedAtTheWideWidthTheTaperFollowsTheLineInPartsMergedByWidth) {
  PassHarness h = LHarness();
  // A track of net 2 beside the middle of the diagonal, 460 µm from its
  // centre line: a 200 µm track keeps clearance there, a 250 µm one does not.
  const int64_t off = 325269;
  AddBoardTrack(h.board, {1500000 - off, 1500000 + off}, {2500000 - off, 2500000 + off}, 200000, 2);
  // The narrow width is a neck the validator allows all over the board, so
  // that no segment's own finding moves with the segment's index.
  h.config.neck_down_width = kNarrow;
  h.config.neck_down_reach = 20 * kMm;
  uint64_t budget = 0;  // no detour at the wide width
  RunTreeChains(h, budget);
  const std::vector<RouteSegment>& s = h.route.segments;
  ASSERT_EQ(s.size(), 3u) << "wide, narrow, wide";
  EXPECT_TRUE(h.result.metrics.search_budget_exhausted);
  const uint64_t parts = 23;  // ceil(5,656,854 / 250,000)
  const auto on_part_boundary = [&](Point p) {
    for (uint64_t j = 0; j <= parts; ++j) {
      const int64_t c = static_cast<int64_t>(4 * kMm * j / parts);
      if (p == Point{c, c}) return true;
    }
    return false;
  };
  EXPECT_EQ(s.front().start, (Point{0, 0}));
  EXPECT_EQ(s.back().end, (Point{4 * kMm, 4 * kMm}));
  for (uint64_t i = 0; i < s.size(); ++i) {
    EXPECT_TRUE(on_part_boundary(s[i].start) && on_part_boundary(s[i].end)) << i;
    if (i > 0) {
      EXPECT_EQ(s[i].start, s[i - 1].end);
      EXPECT_NE(s[i].width, s[i - 1].width) << "neighbouring parts of one width are one segment";
    }
  }
  EXPECT_EQ(s[0].width, kWide);
  EXPECT_EQ(s[1].width, kNarrow);
  EXPECT_EQ(s[2].width, kWide);
}

TEST(TreeChainShortcutsTest, OneStraightPieceStaysAndOneArcGetsItsChord) {
  {
    PassHarness h = LHarness();
    h.route.segments = {{{0, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1}};
    const RoutePreview before = h.route;
    uint64_t budget = 12;
    RunTreeChains(h, budget);
    EXPECT_EQ(h.route, before);
    EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 0u);
  }
  {
    PassHarness h = LHarness();
    h.route.segments.clear();
    h.route.arcs = {{{0, 0}, {4 * kMm, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1}};
    uint64_t budget = 12;
    RunTreeChains(h, budget);
    EXPECT_TRUE(h.route.arcs.empty());
    EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{{{0, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1}}));
  }
}

TEST(TreeChainShortcutsTest, AtBudgetZeroBlockedTracesWaitButStraightOnesAreKept) {
  PassHarness h = LHarness();
  // Net 2: the same L of one width 10 mm higher, its diagonal crossed by a
  // track of net 3.
  AddThroughPad(h.board, {0, 10 * kMm}, 2, "C");
  AddThroughPad(h.board, {4 * kMm, 14 * kMm}, 2, "D");
  AddBoardTrack(h.board, {1 * kMm, 13 * kMm}, {3 * kMm, 11 * kMm}, 200000, 3);
  const std::vector<RouteSegment> net2 = {{{0, 10 * kMm}, {4 * kMm, 10 * kMm}, 0, kWide, 2},
                                          {{4 * kMm, 10 * kMm}, {4 * kMm, 14 * kMm}, 0, kWide, 2}};
  h.route.segments.insert(h.route.segments.end(), net2.begin(), net2.end());
  uint64_t budget = 0;
  RunTreeChains(h, budget);
  EXPECT_TRUE(h.result.metrics.search_budget_exhausted);
  EXPECT_EQ(h.result.metrics.searches, 0u);
  EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  std::vector<RouteSegment> expected = net2;
  expected.push_back({{0, 0}, {4 * kMm, 4 * kMm}, 0, kWide, 1});
  EXPECT_EQ(h.route.segments, expected);
}

TEST(TreeChainShortcutsTest, PadEntryCopyKeepsTheSurfacePadsFirstStraightPiece) {
  PassHarness h;
  h.board = OpenBoard(1);
  AddSmdPad(h.board, {0, 0}, {600000, 1000000}, 1, "A");
  AddThroughPad(h.board, {5 * kMm, 4 * kMm}, 1, "B");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(1);
  h.config = OctilinearConfig();
  // From the surface pad's centre along x, then up: the line between the
  // pads is no octilinear direction, but the one from the first corner is.
  h.route.segments = {{{0, 0}, {1 * kMm, 0}, 0, kWide, 1},
                      {{1 * kMm, 0}, {5 * kMm, 0}, 0, kWide, 1},
                      {{5 * kMm, 0}, {5 * kMm, 4 * kMm}, 0, kWide, 1}};
  uint64_t budget = 0;
  RunTreeChains(h, budget);
  EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{{{0, 0}, {1 * kMm, 0}, 0, kWide, 1},
                                                         {{1 * kMm, 0}, {5 * kMm, 4 * kMm}, 0, kWide, 1}}));
  EXPECT_EQ(h.result.metrics.shortcuts_accepted, 1u);
}

TEST(TreeChainShortcutsTest, AFreeSpaceDetourSpendsTheBudget) {
  PassHarness h = LHarness();
  // Net 1's diagonal is crossed by a track of net 3; a path around it is
  // still shorter than the L. Free space is searched at any angle only.
  h.config.angle_policy = AnglePolicy::any_angle;
  AddBoardTrack(h.board, {1 * kMm, 3 * kMm}, {3 * kMm, 1 * kMm}, 200000, 3);
  h.route.segments[0].width = kWide;
  uint64_t budget = 2;
  RunTreeChains(h, budget);
  EXPECT_EQ(budget, 1u);
  EXPECT_EQ(h.result.metrics.searches, 1u);
  ASSERT_EQ(h.changed, (std::set<int32_t>{1}));
  EXPECT_GT(h.route.segments.size(), 1u);
  EXPECT_LT(cleanup_detail::PreviewLength(h.route), 8 * kMm);
}

}  // namespace
}  // namespace router::routing
