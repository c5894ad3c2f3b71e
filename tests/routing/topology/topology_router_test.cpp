#include "routing/topology/topology_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::MakePad;

constexpr int64_t kMm = 1000000;

// A 20 mm two-layer board with 1 mm surface pads of the given nets at the
// given places (mm), one footprint each.
Board PadBoard(const std::vector<std::pair<int32_t, Point>>& pads) {
  Board board = testing::RectangleBoard(20 * kMm, 20 * kMm);
  board.nets = {Net{0, ""}, Net{7, "N7"}, Net{8, "N8"}};
  int n = 0;
  for (const auto& [net, at] : pads) {
    Pad pad = MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, net);
    pad.net_name = net == 7 ? "N7" : "N8";
    AddFootprint(board, "P" + std::to_string(++n), Point{at.x * kMm, at.y * kMm}, {pad});
  }
  board.RebuildDerivedData();
  return board;
}

RoutingScope Scope(std::vector<int32_t> nets) {
  RoutingScope scope;
  scope.nets = std::move(nets);
  return scope;
}

RoutingConfig Config(const Board& board) { return testing::ConfigWithClearance(board, 200000); }

TEST(TopologyRouterTest, ThreePadsAreRefusedBlocked) {
  const Board board = PadBoard({{7, {3, 3}}, {7, {10, 3}}, {7, {17, 3}}});
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const TopologyRouteResult r = RouteTopologyTwoTerminalNet(board, Scope({7}), Config(board), RoutingTraceContext(sink));
  EXPECT_EQ(r.status, RouteRunStatus::blocked);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].code, "TOPOLOGY_TWO_TERMINALS_REQUIRED");
  EXPECT_EQ(r.issues[0].message, "3");
  const auto results = sink.Of(TraceEvent::intent_result);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]->decision, TraceDecision::refused);
  EXPECT_EQ(results[0]->reason_code, "TOPOLOGY_TWO_TERMINALS_REQUIRED");
  const TopologyRouteResult two = RouteTopologyTwoTerminalNet(board, Scope({7, 8}), Config(board), {});
  ASSERT_EQ(two.issues.size(), 1u);
  EXPECT_EQ(two.issues[0].code, "TOPOLOGY_SINGLE_NET_SCOPE_REQUIRED");
}

TEST(TopologyRouterTest, AlignedPadsGiveOneStraightSegmentDiagonalPadsAnLHorizontalFirst) {
  const Board aligned = PadBoard({{7, {3, 5}}, {7, {15, 5}}});
  const TopologyRouteResult straight = RouteTopologyTwoTerminalNet(aligned, Scope({7}), Config(aligned), {});
  ASSERT_TRUE(straight.Complete()) << (straight.issues.empty() ? "" : straight.issues[0].code);
  ASSERT_EQ(straight.preview.segments.size(), 1u);
  EXPECT_EQ(straight.metrics.route_length_nm, 12u * kMm);
  EXPECT_EQ(straight.transitions, (std::vector<TransitionKind>{TransitionKind::straight}));

  const Board diagonal = PadBoard({{7, {3, 5}}, {7, {15, 12}}});
  const TopologyRouteResult l = RouteTopologyTwoTerminalNet(diagonal, Scope({7}), Config(diagonal), {});
  ASSERT_TRUE(l.Complete()) << (l.issues.empty() ? "" : l.issues[0].code);
  EXPECT_EQ(l.transitions, (std::vector<TransitionKind>{TransitionKind::horizontal_then_vertical}));
  ASSERT_EQ(l.preview.segments.size(), 2u);
  EXPECT_EQ(l.preview.segments[0].start, (Point{3 * kMm, 5 * kMm}));
  EXPECT_EQ(l.preview.segments[0].end, (Point{15 * kMm, 5 * kMm}));
  EXPECT_EQ(l.preview.segments[1].end, (Point{15 * kMm, 12 * kMm}));
  EXPECT_EQ(l.anchors.front().kind, AnchorKind::start_terminal);
  EXPECT_EQ(l.anchors.back().kind, AnchorKind::goal_terminal);
  EXPECT_TRUE(l.preview.vias.empty());

  // A pad of another net on the horizontal leg's corner turns the L round.
  const Board blocked = PadBoard({{7, {3, 5}}, {7, {15, 12}}, {8, {15, 5}}, {8, {18, 18}}});
  const TopologyRouteResult turned = RouteTopologyTwoTerminalNet(blocked, Scope({7}), Config(blocked), {});
  ASSERT_TRUE(turned.Complete()) << (turned.issues.empty() ? "" : turned.issues[0].code);
  EXPECT_NE(turned.transitions.front(), TransitionKind::horizontal_then_vertical);
}

// The capability check refuses a budget of 0; a budget of 1 expands the
// start only.
TEST(TopologyRouterTest, BudgetSpentAfterTheStart) {
  const Board board = PadBoard({{7, {3, 5}}, {7, {15, 5}}});
  RoutingConfig config = Config(board);
  config.search_expansions = 1;
  const TopologyRouteResult r = RouteTopologyTwoTerminalNet(board, Scope({7}), config, {});
  EXPECT_EQ(r.status, RouteRunStatus::failed);
  EXPECT_EQ(r.expansions, 1u);
  EXPECT_GT(r.links_evaluated, 0u);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].code, "TOPOLOGY_EXPANSION_BUDGET_EXHAUSTED");
  EXPECT_EQ(r.metrics.unrouted_connections, 1u);
}

TEST(TopologyRouterTest, BatchRelabelsAFailedNetsIssues) {
  const Board board = PadBoard({{7, {3, 3}}, {7, {10, 3}}, {7, {17, 3}}, {8, {3, 15}}, {8, {15, 15}}});
  const TopologyBatchResult r = RouteTopologySelectedNets(board, Scope({7, 8}), Config(board), {});
  EXPECT_EQ(r.status, RouteRunStatus::partial);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].code, "TOPOLOGY_TWO_TERMINALS_REQUIRED");
  EXPECT_EQ(r.issues[0].message, "net 7: 3");
  EXPECT_EQ(r.metrics.routed_connections, 1u);
  EXPECT_EQ(r.metrics.unrouted_connections, 1u);
  ASSERT_EQ(r.intents.size(), 1u);
  EXPECT_EQ(r.intents[0].net, 8);
  EXPECT_EQ(r.metrics.runtime, r.runtime_ns);
  const TopologyBatchResult none = RouteTopologySelectedNets(board, RoutingScope{}, Config(board), {});
  ASSERT_EQ(none.issues.size(), 1u);
  EXPECT_EQ(none.issues[0].code, "ROUTING_SCOPE_UNRESOLVED");
  EXPECT_EQ(none.status, RouteRunStatus::blocked);
}

}  // namespace
}  // namespace router::routing
