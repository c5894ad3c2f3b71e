#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "routing/rejoin/component_rejoin.h"
#include "routing/rejoin/component_rejoin_internal.h"

namespace router::routing {
namespace {

using component_join_detail::RouteComponentJoinWith;
using component_join_detail::RouteComponentQueryWith;

constexpr int64_t kMm = 1000000;

// Two groups of `per_group` pads of net 1: the first group joined by a track
// along y = 0, the second along y = 20 mm; all through-hole.
Board TwoGroups(int per_group) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-5 * kMm, -5 * kMm}, {20 * kMm, 25 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  for (int group = 0; group < 2; ++group) {
    for (int i = 0; i < per_group; ++i) {
      Footprint footprint;
      footprint.reference = "P" + std::to_string(group) + std::to_string(i);
      footprint.layer = "F.Cu";
      footprint.position = {i * 5 * kMm, group * 20 * kMm};
      Pad pad;
      pad.number = "1";
      pad.type = "thru_hole";
      pad.shape = "circle";
      pad.size = {kMm, kMm};
      pad.drill = 500000;
      pad.layers = {"*.Cu"};
      pad.net = 1;
      pad.net_name = "A";
      footprint.pads.push_back(pad);
      board.footprints.push_back(footprint);
    }
    if (per_group > 1) {
      board.tracks.push_back(Track{{0, group * 20 * kMm}, {(per_group - 1) * 5 * kMm, group * 20 * kMm}, 200000,
                                   "F.Cu", 1, "A"});
    }
  }
  board.RebuildDerivedData();
  return board;
}

RoutingConfig JoinConfig() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return config;
}

MazeRouteResult Failed(uint64_t expansions = 10) {
  MazeRouteResult result;
  result.status = RouteRunStatus::failed;
  result.issues.push_back(RoutingIssue{"ROUTING_NO_PATH", ""});
  result.metrics.expansions = expansions;
  return result;
}

MazeRouteResult Completed(uint64_t expansions = 10) {
  MazeRouteResult result;
  result.status = RouteRunStatus::complete;
  result.metrics.expansions = expansions;
  result.preview.segments.push_back(RouteSegment{{0, 0}, {1, 0}, 0, 1, 1});
  return result;
}

ComponentJoinTask TaskBetweenGroups(int per_group) {
  return ComponentJoinTask{1, {static_cast<uint64_t>(per_group), 0}, {0, 0}, {}};
}

TEST(ComponentJoinRoutingTest, CompleteFirstQueryReturnsAtOnce) {
  const Board board = TwoGroups(2);
  int calls = 0;
  const MazeRouteResult result = RouteComponentJoinWith(
      board, TaskBetweenGroups(2), JoinConfig(), nullptr,
      [&](MazeTerminalRef, MazeTerminalRef, std::span<const CopperGoal>) { return ++calls, Completed(7); });
  EXPECT_TRUE(result.Complete());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result.metrics.alternate_partner_retries, 0u);
  EXPECT_EQ(result.metrics.alternate_partner_rescues, 0u);
  EXPECT_EQ(result.metrics.expansions, 7u);
}

TEST(ComponentJoinRoutingTest, FailedFirstThenCompleteSecondCountsOneRetryAndOneRescue) {
  const Board board = TwoGroups(2);
  std::vector<std::pair<MazeTerminalRef, MazeTerminalRef>> asked;
  std::vector<std::vector<CopperGoal>> goals_seen;
  const MazeRouteResult result = RouteComponentJoinWith(
      board, TaskBetweenGroups(2), JoinConfig(), nullptr,
      [&](MazeTerminalRef a, MazeTerminalRef b, std::span<const CopperGoal> goals) {
        asked.emplace_back(a, b);
        goals_seen.emplace_back(goals.begin(), goals.end());
        return asked.size() == 1 ? Failed(5) : Completed(6);
      });
  EXPECT_TRUE(result.Complete());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].first, (MazeTerminalRef{0, 0}));  // the second runs the other way
  EXPECT_EQ(asked[1].second, (MazeTerminalRef{2, 0}));
  // The task carried no goals, so the first falls back to the pad's anchor
  // on both layers; the second aims at the from component's track.
  EXPECT_EQ(goals_seen[0].size(), 2u);
  ASSERT_EQ(goals_seen[1].size(), 1u);
  EXPECT_EQ(goals_seen[1][0].end, (Point{5 * kMm, 20 * kMm}));
  EXPECT_EQ(result.metrics.alternate_partner_retries, 1u);
  EXPECT_EQ(result.metrics.alternate_partner_rescues, 1u);
  EXPECT_EQ(result.metrics.expansions, 11u);
}

TEST(ComponentJoinRoutingTest, ThreeAlternatePartnersAllowAtMostSixPairQueries) {
  const Board board = TwoGroups(3);
  RoutingConfig config = JoinConfig();
  config.search_alternate_partners = 3;
  int calls = 0;
  const MazeRouteResult result = RouteComponentJoinWith(
      board, TaskBetweenGroups(3), config, nullptr,
      [&](MazeTerminalRef, MazeTerminalRef, std::span<const CopperGoal>) { return ++calls, Failed(calls); });
  EXPECT_FALSE(result.Complete());
  EXPECT_EQ(calls, 2 + 6);
  // The first query's failure is what comes back, with the call's totals.
  EXPECT_EQ(result.issues.front().code, "ROUTING_NO_PATH");
  EXPECT_EQ(result.metrics.alternate_partner_retries, 7u);
  EXPECT_EQ(result.metrics.alternate_partner_rescues, 0u);
  EXPECT_EQ(result.metrics.expansions, 36u);  // 1 + 2 + ... + 8
}

TEST(ComponentJoinRoutingTest, CancelledCallHasNoCopper) {
  const Board board = TwoGroups(2);
  RoutingControl control;
  control.Cancel();
  const MazeRouteResult result = RouteComponentJoinWith(
      board, TaskBetweenGroups(2), JoinConfig(), &control,
      [&](MazeTerminalRef, MazeTerminalRef, std::span<const CopperGoal>) { return Completed(); });
  EXPECT_EQ(result.status, RouteRunStatus::cancelled);
  EXPECT_TRUE(result.preview.segments.empty());
}

TEST(ComponentJoinRoutingTest, InvalidTasksFailWithAnIssueAndNoCopper) {
  Board board = TwoGroups(2);
  board.footprints[3].pads[0].net = 2;
  board.RebuildDerivedData();
  const std::vector<ComponentJoinTask> tasks = {
      {1, {9, 0}, {0, 0}, {}},  // missing pad
      {1, {3, 0}, {0, 0}, {}},  // pad of another net
      {2, {2, 0}, {0, 0}, {}},  // both of net 1, not of the task's net
  };
  for (const ComponentJoinTask& task : tasks) {
    int calls = 0;
    const MazeRouteResult result = RouteComponentJoinWith(
        board, task, JoinConfig(), nullptr,
        [&](MazeTerminalRef, MazeTerminalRef, std::span<const CopperGoal>) { return ++calls, Completed(); });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(result.status, RouteRunStatus::failed);
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].code, "ROUTING_JOIN_TASK_INVALID");
    EXPECT_TRUE(result.preview.segments.empty());
  }
}

TEST(ComponentJoinRoutingTest, FineGridRetriesOnlyForWantOfAPath) {
  RoutingConfig config = JoinConfig();
  config.grid_step = 400000;
  config.fine_grid_retries = 2;
  config.minimum_grid_step = 25000;
  std::vector<int64_t> steps;
  // No path twice, then found on a quarter step.
  MazeRouteResult rescued = RouteComponentQueryWith(config, nullptr, [&](const RoutingConfig& attempt) {
    steps.push_back(attempt.grid_step);
    return steps.size() < 3 ? Failed(100) : Completed(100);
  });
  EXPECT_TRUE(rescued.Complete());
  EXPECT_EQ(steps, (std::vector<int64_t>{400000, 200000, 100000}));
  EXPECT_EQ(rescued.metrics.fine_grid_retries, 2u);
  EXPECT_EQ(rescued.metrics.fine_grid_rescues, 1u);
  EXPECT_EQ(rescued.metrics.expansions, 300u);

  // Another refusal is not retried.
  steps.clear();
  RouteComponentQueryWith(config, nullptr, [&](const RoutingConfig& attempt) {
    steps.push_back(attempt.grid_step);
    MazeRouteResult blocked = Failed();
    blocked.issues[0].code = "ROUTING_TERMINAL_ACCESS_BLOCKED";
    return blocked;
  });
  EXPECT_EQ(steps.size(), 1u);

  // A minimum step above half the step stops before any retry.
  config.minimum_grid_step = 250000;
  steps.clear();
  RouteComponentQueryWith(config, nullptr, [&](const RoutingConfig& attempt) {
    steps.push_back(attempt.grid_step);
    return Failed();
  });
  EXPECT_EQ(steps.size(), 1u);

  // Retries get what is left of the budget, capped by the retry expansions.
  config.minimum_grid_step = 25000;
  config.search_expansions = 1000;
  config.fine_grid_retry_expansions = 300;
  std::vector<uint64_t> budgets;
  RouteComponentQueryWith(config, nullptr, [&](const RoutingConfig& attempt) {
    budgets.push_back(attempt.search_expansions);
    return Failed(800);
  });
  EXPECT_EQ(budgets, (std::vector<uint64_t>{1000, 200}));
}

TEST(ComponentJoinRoutingTest, JoinsTwoComponentsOnARealSearch) {
  const Board board = TwoGroups(2);
  const auto task = MakeComponentJoinTask(board, {2, 0}, {0, 0}, JoinConfig().stackup);
  ASSERT_TRUE(task.has_value());
  const MazeRouteResult result = RouteComponentJoin(board, *task, JoinConfig(), RoutingTraceContext{}, {}, {},
                                                    nullptr, nullptr);
  EXPECT_TRUE(result.Complete()) << (result.issues.empty() ? "" : result.issues[0].code);
  EXPECT_FALSE(result.preview.segments.empty());
  EXPECT_EQ(result.metrics.alternate_partner_retries, 0u);
}

}  // namespace
}  // namespace router::routing
