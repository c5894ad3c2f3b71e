// The grid maze router on small fixture boards: one connection, its refusals
// and its findings.

#include "routing/maze/maze_router.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using maze_testing::CrossingBoard;
using maze_testing::kMm;
using maze_testing::Route;
using maze_testing::ScopeOf;
using maze_testing::TwoPadBoard;
using maze_testing::WallBoard;
using maze_testing::WithCopper;
using routing::testing::Codes;
using routing::testing::FixtureConfig;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(RouteRunStatusNameTest, NamesEveryStatusAndBlockedForTheRest) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "complete"}, {1, "partial"}, {2, "failed"}, {3, "blocked"}, {4, "cancelled"}, {5, "blocked"}, {-1, "blocked"}};
  for (const auto& [value, name] : cases) {
    EXPECT_EQ(RouteRunStatusName(static_cast<RouteRunStatus>(value)), name) << value;
  }
}

TEST(MazeRouteResultTest, CompleteNeedsTheStatusAndNoIssue) {
  MazeRouteResult result;
  EXPECT_FALSE(result.Complete());
  result.status = RouteRunStatus::complete;
  EXPECT_TRUE(result.Complete());
  result.issues.push_back(RoutingIssue{"ROUTING_SMD_PAD_ENTRY", ""});
  EXPECT_FALSE(result.Complete());
}

TEST(RouteTwoTerminalNetTest, PatternAttemptLaysOneStraightSegment) {
  const Board board = TwoPadBoard();
  RoutingConfig config = FixtureConfig();
  config.pattern_routing = true;
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult result = Route(board, 1, config, RoutingTraceContext(sink));
  ASSERT_EQ(result.status, RouteRunStatus::complete) << ::testing::PrintToString(Codes(result.issues));
  EXPECT_TRUE(result.Complete());
  EXPECT_EQ(result.metrics.expansions, 0u);
  EXPECT_EQ(result.metrics.route_length_nm, 16000000u);
  EXPECT_EQ(result.metrics.routed_connections, 1u);
  ASSERT_EQ(result.preview.segments.size(), 1u);
  EXPECT_EQ(result.preview.segments[0].start, (Point{2 * kMm, 5 * kMm}));
  EXPECT_EQ(result.preview.segments[0].end, (Point{18 * kMm, 5 * kMm}));
  EXPECT_TRUE(result.preview.vias.empty());
  EXPECT_EQ(sink.CountOf(TraceEvent::state_popped), 0u);
  const auto goals = sink.Of(TraceEvent::goal_reached);
  ASSERT_EQ(goals.size(), 1u);
  EXPECT_EQ(goals[0]->reason_code, "ROUTING_PATTERN_MATCHED");
}

TEST(RouteTwoTerminalNetTest, ConnectionValidatesDisconnectedBeforeAndCleanAfter) {
  const Board board = TwoPadBoard();
  const RoutingConfig config = FixtureConfig();
  const RoutingScope scope = ScopeOf({1});
  EXPECT_THAT(Codes(ValidateRoutePreview(board, scope, config, RoutePreview{}).issues),
              ElementsAre("ROUTING_TERMINALS_DISCONNECTED"));
  const MazeRouteResult result = Route(board, 1, config);
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
  EXPECT_GT(result.metrics.expansions, 0u);
  const Board routed = WithCopper(board, result.preview, config);
  EXPECT_THAT(Codes(ValidateRoutePreview(routed, scope, config, RoutePreview{}).issues), ElementsAre());
  EXPECT_THAT(Codes(ValidateRoutePreview(board, scope, config, result.preview).issues), ElementsAre());
}

TEST(RouteTwoTerminalNetTest, WallOfAnotherNetIsPassedWithTwoThroughVias) {
  const Board board = WallBoard();
  const RoutingConfig config = FixtureConfig();
  const MazeRouteResult result = Route(board, 1, config);
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
  ASSERT_EQ(result.preview.vias.size(), 2u);
  EXPECT_EQ(result.metrics.via_count, 2u);
  for (const RouteVia& via : result.preview.vias) {
    EXPECT_EQ(via.top, 0);
    EXPECT_EQ(via.bottom, 1);
    EXPECT_EQ(via.diameter, config.via_diameter);
    EXPECT_EQ(via.drill, config.via_drill);
  }
  bool back = false;
  for (const RouteSegment& s : result.preview.segments) back = back || s.layer == 1;
  EXPECT_TRUE(back);
  const Board routed = WithCopper(board, result.preview, config);
  EXPECT_THAT(Codes(ValidateRoutePreview(routed, ScopeOf({1}), config, RoutePreview{}).issues), ElementsAre());
}

TEST(RouteTwoTerminalNetTest, WallWithTheBackLayerOffNamesTheBlockingNet) {
  const Board board = WallBoard();
  RoutingConfig config = FixtureConfig();
  config.stackup.enabled = {true, false};
  const MazeRouteResult result = Route(board, 1, config);
  EXPECT_EQ(result.status, RouteRunStatus::failed);
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].code, "ROUTING_NO_PATH");
  EXPECT_THAT(result.issues[0].message, StartsWith("blocked by movable net 2 ("));
  EXPECT_THAT(result.issues[0].message, HasSubstr(" refusals)"));
  ASSERT_EQ(result.blocking_nets.size(), 1u);
  EXPECT_EQ(result.blocking_nets[0].net, 2);
  EXPECT_GT(result.blocking_nets[0].refusals, 0u);
  EXPECT_TRUE(result.blocking_nets[0].has_point);
  EXPECT_EQ(result.blocking_nets[0].description, "track");
  EXPECT_TRUE(result.blocking_nets[0].bounds.valid);
  EXPECT_EQ(result.metrics.unrouted_connections, 1u);
  EXPECT_TRUE(result.preview.segments.empty());
  // No refusal cost: no refused cells are recorded.
  EXPECT_TRUE(result.refused_cells.empty());
  config.refusal_history_cost = 1000;
  const MazeRouteResult charged = Route(board, 1, config);
  EXPECT_EQ(charged.refused_cells.size(), charged.blocking_nets[0].refusals);
  for (const RefusedCell& cell : charged.refused_cells) EXPECT_EQ(cell.layer, 0);
}

TEST(RouteTwoTerminalNetTest, BudgetOfFiveIsExhausted) {
  const Board board = WallBoard();
  RoutingConfig config = FixtureConfig();
  config.search_expansions = 5;
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult result = Route(board, 1, config, RoutingTraceContext(sink));
  EXPECT_EQ(result.status, RouteRunStatus::failed);
  EXPECT_THAT(result.issues, ElementsAre(RoutingIssue{"ROUTING_EXPANSION_BUDGET_EXHAUSTED", ""}));
  EXPECT_EQ(result.metrics.expansions, 5u);
  EXPECT_EQ(result.expanded_cells.size(), 5u);
  const auto reached = sink.Of(TraceEvent::budget_reached);
  ASSERT_EQ(reached.size(), 1u);
  EXPECT_EQ(reached[0]->reason_code, "ROUTING_EXPANSION_BUDGET_EXHAUSTED");
  EXPECT_EQ(reached[0]->cost.budget_used, 5u);
}

// A search whose queue runs dry on its very last allowed expansion found
// everything there was to find: more budget would not help, so it reports
// no path.
TEST(RouteTwoTerminalNetTest, QueueRunningDryAtTheBudgetIsNoPath) {
  const Board board = WallBoard();
  RoutingConfig config = FixtureConfig();
  config.stackup.enabled = {true, false};
  const MazeRouteResult free_run = Route(board, 1, config);
  ASSERT_EQ(free_run.issues.at(0).code, "ROUTING_NO_PATH");
  const uint64_t used = free_run.metrics.expansions;
  config.search_expansions = used;
  const MazeRouteResult exact = Route(board, 1, config);
  EXPECT_EQ(exact.metrics.expansions, used);
  EXPECT_EQ(exact.issues.at(0).code, "ROUTING_NO_PATH");
  config.search_expansions = used - 1;
  EXPECT_EQ(Route(board, 1, config).issues.at(0).code, "ROUTING_EXPANSION_BUDGET_EXHAUSTED");
}

TEST(RouteTwoTerminalNetTest, RefusesBeforeAnySearch) {
  Board three = TwoPadBoard();
  const uint64_t f = routing::testing::AddFootprint(three, "R5", Point{10 * kMm, 8 * kMm});
  routing::testing::AddSmdPad(three, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  three.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();

  struct Case {
    const char* name;
    const Board* board;
    RoutingScope scope;
    RoutingIssue issue;
  };
  const Board two = TwoPadBoard();
  const std::vector<Case> cases = {
      {"three pads", &three, ScopeOf({1}), {"ROUTING_TWO_TERMINALS_REQUIRED", "3"}},
      {"two nets", &two, ScopeOf({1, 2}), {"ROUTING_SINGLE_NET_SCOPE_REQUIRED", ""}},
      {"empty scope", &two, ScopeOf({}), {"ROUTING_SINGLE_NET_SCOPE_REQUIRED", ""}},
      {"net without pads", &two, ScopeOf({2}), {"ROUTING_TWO_TERMINALS_REQUIRED", "0"}},
  };
  for (const Case& c : cases) {
    MemoryTraceSink sink(TraceLevel::full_geometry, {});
    const MazeRouteResult result =
        RouteTwoTerminalNet(*c.board, c.scope, config, RoutingTraceContext(sink), nullptr, {}, {}, {}, {});
    EXPECT_EQ(result.status, RouteRunStatus::blocked) << c.name;
    EXPECT_THAT(result.issues, ElementsAre(c.issue)) << c.name;
    EXPECT_EQ(result.metrics.expansions, 0u) << c.name;
    ASSERT_EQ(sink.Events().size(), 2u) << c.name;
    EXPECT_EQ(sink.Events()[0].type, TraceEvent::run_started);
    EXPECT_EQ(sink.Events()[1].type, TraceEvent::run_terminal);
  }

  // Naming two of the three pads routes between those two.
  const std::vector<MazeTerminalRef> refs = {{0, 0}, {1, 0}};
  const MazeRouteResult named =
      RouteTwoTerminalNet(three, ScopeOf({1}), config, RoutingTraceContext(), nullptr, refs, {}, {}, {});
  EXPECT_TRUE(named.Complete()) << ::testing::PrintToString(Codes(named.issues));
}

TEST(RouteTwoTerminalNetTest, SearchBoxWidensUntilTheWholeBoard) {
  const Board board = WallBoard();
  RoutingConfig config = FixtureConfig();
  config.stackup.enabled = {true, false};
  config.search_box_margin = kMm;
  const MazeRouteResult result = Route(board, 1, config);
  EXPECT_EQ(result.metrics.search_box_widenings, 3u);
  EXPECT_EQ(result.issues.at(0).code, "ROUTING_NO_PATH");
  config.search_box_margin = 0;
  const MazeRouteResult whole = Route(board, 1, config);
  EXPECT_GT(result.metrics.expansions, whole.metrics.expansions);
  EXPECT_EQ(whole.metrics.search_box_widenings, 0u);

  // A box that holds the route needs no widening.
  RoutingConfig open = FixtureConfig();
  open.search_box_margin = 2 * kMm;
  const MazeRouteResult boxed = Route(TwoPadBoard(), 1, open);
  EXPECT_TRUE(boxed.Complete());
  EXPECT_EQ(boxed.metrics.search_box_widenings, 0u);
}

TEST(RouteTwoTerminalNetTest, CancelledSearchIsNotRetried) {
  const Board board = WallBoard();
  RoutingConfig config = FixtureConfig();
  config.search_box_margin = kMm;
  RoutingControl control;
  control.Cancel();
  const MazeRouteResult result =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), &control, {}, {}, {}, {});
  EXPECT_EQ(result.status, RouteRunStatus::cancelled);
  EXPECT_THAT(result.issues, ElementsAre(RoutingIssue{"ROUTING_CANCELLED", ""}));
  EXPECT_EQ(result.metrics.search_box_widenings, 0u);
  EXPECT_EQ(result.metrics.expansions, 1u);
}

TEST(RouteTwoTerminalNetTest, NetRuleGivesTheTrackWidthOnly) {
  const Board board = TwoPadBoard();
  RoutingConfig config = FixtureConfig();
  config.net_rules.resize(3);
  config.net_rules[1].width = 300000;
  const MazeRouteResult result = Route(board, 1, config);
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(Codes(result.issues));
  for (const RouteSegment& s : result.preview.segments) EXPECT_EQ(s.width, 300000);

  const MazeRouteResult vias = Route(WallBoard(), 1, config);
  ASSERT_TRUE(vias.Complete());
  for (const RouteVia& v : vias.preview.vias) {
    EXPECT_EQ(v.diameter, config.via_diameter);
    EXPECT_EQ(v.drill, config.via_drill);
  }
}

TEST(RouteSelectedNetsTest, CrossingNetsRouteAndValidateTogether) {
  const Board board = CrossingBoard();
  const RoutingConfig config = FixtureConfig();
  const RoutingScope scope = ScopeOf({1, 2});
  const MazeRouteResult result = RouteSelectedNets(board, scope, config);
  ASSERT_EQ(result.status, RouteRunStatus::complete) << ::testing::PrintToString(Codes(result.issues));
  EXPECT_EQ(result.metrics.routed_connections, 2u);
  EXPECT_EQ(result.metrics.unrouted_connections, 0u);
  EXPECT_GE(result.preview.vias.size(), 2u);
  EXPECT_THAT(Codes(ValidateRoutePreview(board, scope, config, result.preview).issues), ElementsAre());
  const Board routed = WithCopper(board, result.preview, config);
  EXPECT_THAT(Codes(ValidateRoutePreview(routed, scope, config, RoutePreview{}).issues), ElementsAre());
}

TEST(RouteSelectedNetsTest, FailedNetsAreNamedAndTheRestStillRoute) {
  Board board = CrossingBoard();
  const uint64_t f = routing::testing::AddFootprint(board, "R5", Point{4 * kMm, 8 * kMm});
  routing::testing::AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 2);
  board.RebuildDerivedData();
  const RoutingConfig config = FixtureConfig();
  const MazeRouteResult partial = RouteSelectedNets(board, ScopeOf({1, 2}), config);
  EXPECT_EQ(partial.status, RouteRunStatus::partial);
  EXPECT_THAT(partial.issues, ElementsAre(RoutingIssue{"ROUTING_TWO_TERMINALS_REQUIRED", "net 2: 3"}));
  EXPECT_EQ(partial.metrics.routed_connections, 1u);
  EXPECT_EQ(partial.metrics.unrouted_connections, 1u);

  const MazeRouteResult failed = RouteSelectedNets(board, ScopeOf({2}), config);
  EXPECT_EQ(failed.status, RouteRunStatus::failed);

  const MazeRouteResult unresolved = RouteSelectedNets(board, RoutingScope{}, config);
  EXPECT_EQ(unresolved.status, RouteRunStatus::blocked);
  EXPECT_THAT(unresolved.issues, ElementsAre(RoutingIssue{"ROUTING_SCOPE_UNRESOLVED", ""}));

  RoutingConfig refused = config;
  refused.grid_step = 0;
  const MazeRouteResult blocked = RouteSelectedNets(board, ScopeOf({1}), refused);
  EXPECT_EQ(blocked.status, RouteRunStatus::blocked);
  EXPECT_FALSE(blocked.issues.empty());
  EXPECT_EQ(blocked.metrics.expansions, 0u);
}

TEST(BuildPreviewTest, RunsBecomeSegmentsAndLayerChangesThroughVias) {
  RoutingConfig config = FixtureConfig();
  config.stackup = RoutingStackup({"F.Cu", "In1.Cu", "B.Cu"}, {true, true, true});
  const std::vector<State> path = {{0, 0, 0},       {500, 0, 0},     {1000, 0, 0}, {1500, 500, 0},
                                   {1500, 500, 1},  {1500, 1000, 1}, {1500, 1500, 1}, {1500, 2000, 1},
                                   {1500, 3000, 1}, {1500, 3000, 2}};
  const RoutePreview preview = BuildPreview(path, config, 7);
  ASSERT_EQ(preview.segments.size(), 4u);
  EXPECT_EQ(preview.segments[0], (RouteSegment{{0, 0}, {1000, 0}, 0, config.trace_width, 7}));
  EXPECT_EQ(preview.segments[1], (RouteSegment{{1000, 0}, {1500, 500}, 0, config.trace_width, 7}));
  // The step length changes at (1500, 2000): a segment per change.
  EXPECT_EQ(preview.segments[2], (RouteSegment{{1500, 500}, {1500, 2000}, 1, config.trace_width, 7}));
  EXPECT_EQ(preview.segments[3], (RouteSegment{{1500, 2000}, {1500, 3000}, 1, config.trace_width, 7}));
  ASSERT_EQ(preview.vias.size(), 2u);
  EXPECT_EQ(preview.vias[0], (RouteVia{{1500, 500}, config.via_diameter, config.via_drill, 7, 0, 2}));
  EXPECT_EQ(preview.vias[1].position, (Point{1500, 3000}));
  EXPECT_TRUE(BuildPreview({{0, 0, 0}}, config, 7).segments.empty());
}

}  // namespace
}  // namespace router::routing
