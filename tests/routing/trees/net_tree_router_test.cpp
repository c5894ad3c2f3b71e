// Net-tree routing on small fixture boards: the driver's net selection and
// refusals, a routed tree, cancellation inside a net, the retry ladder on a
// walled-in pad, the exit reservation, the net-order attempts and the
// 45-degree comparison's phases.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "routing/model/routing_control.h"
#include "routing/model/routing_trace.h"
#include "routing/trees/net_tree_internal.h"
#include "routing/trees/net_tree_support.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using tree_testing::FixturePad;
using tree_testing::kMm;
using tree_testing::PadBoard;
using tree_testing::StrategyPolicy;
using tree_testing::TreeConfig;

MazeTreeRouteResult Route(const Board& board, const RoutingConfig& config = TreeConfig(),
                          const TreeRoutingPolicy& policy = StrategyPolicy(), RoutingControl* control = nullptr) {
  return RouteAllNetTrees(board, config, policy, RoutingTraceContext(), control);
}

// Net 2's pad at (15, 10) mm sits inside a square ring of net 3's track on
// both layers, so no branch can reach it; net 1 is free.
Board WalledBoard() {
  Board board = PadBoard(30, 20, {"A", "B", "WALL"}, {{1, {3, 3}}, {1, {27, 3}}, {2, {4, 17}}, {2, {15, 10}}});
  const int64_t lo = 13 * kMm, hi = 17 * kMm;
  for (const char* layer : {"F.Cu", "B.Cu"}) {
    board.tracks.push_back(Track{{lo, lo - 5 * kMm}, {hi, lo - 5 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{hi, lo - 5 * kMm}, {hi, hi - 5 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{hi, hi - 5 * kMm}, {lo, hi - 5 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{lo, hi - 5 * kMm}, {lo, lo - 5 * kMm}, 250000, layer, 3, "WALL"});
  }
  board.RebuildDerivedData();
  return board;
}

TEST(NetTreeDriverTest, RoutesAThreePadTree) {
  const Board board = PadBoard(30, 20, {"A"}, {{1, {5, 5}}, {1, {25, 5}}, {1, {15, 15}}});
  RoutingConfig config = TreeConfig();
  config.seed = 42;
  const MazeTreeRouteResult result = Route(board, config);
  EXPECT_EQ(result.status, RouteRunStatus::complete);
  EXPECT_TRUE(result.Complete()) << (result.issues.empty() ? "" : result.issues[0].code);
  EXPECT_EQ(result.seed, 42u);
  EXPECT_EQ(result.scope.nets, (std::vector<int32_t>{1}));
  EXPECT_EQ(result.branch_metrics.routed_connections, 2u);
  EXPECT_EQ(result.routed_nets, 1u);
  ASSERT_EQ(result.nets.size(), 1u);
  EXPECT_TRUE(result.nets[0].connected);
  EXPECT_EQ(result.nets[0].outcome, NetOutcome::routed);
  EXPECT_EQ(result.nets[0].routed_branches, 2u);
  EXPECT_FALSE(result.preview.segments.empty());
  EXPECT_GT(result.branch_metrics.route_length_nm, 0u);
  EXPECT_TRUE(ValidateRoutePreview(board, result.scope, config, result.preview).Valid());
}

TEST(NetTreeDriverTest, OnePadNetLeavesNothingToRoute) {
  const Board board = PadBoard(20, 20, {"A"}, {{1, {5, 5}}});
  const MazeTreeRouteResult result = Route(board);
  EXPECT_EQ(result.status, RouteRunStatus::blocked);
  ASSERT_EQ(result.nets.size(), 1u);
  EXPECT_EQ(result.nets[0].issues, (std::vector<RoutingIssue>{{"TREE_NET_TERMINALS_INSUFFICIENT", "1"}}));
  EXPECT_EQ(result.scope.issues, (std::vector<RoutingIssue>{{"TREE_NO_ROUTABLE_NETS", ""}}));
  EXPECT_EQ(result.issues, (std::vector<RoutingIssue>{{"TREE_NO_ROUTABLE_NETS", ""}}));
  EXPECT_TRUE(result.scope.nets.empty());
}

TEST(NetTreeDriverTest, PouredNetsAreCountedNotRouted) {
  const Board board = PadBoard(30, 20, {"GND", "SIG", "VCC"},
                               {{1, {3, 3}}, {1, {27, 3}}, {1, {15, 17}}, {2, {5, 10}}, {2, {25, 10}}, {3, {9, 9}}});
  RoutingConfig config = TreeConfig();
  config.poured_nets = {"GND", "VCC"};
  const MazeTreeRouteResult result = Route(board, config);
  EXPECT_EQ(result.poured_branches, 2u);
  EXPECT_EQ(result.poured_net_names, (std::vector<std::string>{"GND", "VCC"}));
  EXPECT_EQ(result.scope.nets, (std::vector<int32_t>{2}));
  ASSERT_EQ(result.nets.size(), 3u);
  for (const NetTreeRouteRecord& record : result.nets) {
    EXPECT_EQ(record.outcome, record.intent.net_id == 2 ? NetOutcome::routed : NetOutcome::not_routed_poured);
  }
  EXPECT_EQ(result.status, RouteRunStatus::complete);

  TreeRoutingPolicy only = StrategyPolicy();
  only.nets = {2};
  const MazeTreeRouteResult filtered = Route(board, config, only);
  ASSERT_EQ(filtered.nets.size(), 1u);
  EXPECT_EQ(filtered.nets[0].intent.net_id, 2);
  EXPECT_TRUE(filtered.poured_net_names.empty());
}

// GND poured as horizontal strips across the whole board on both layers, two
// GND pads in each strip; SIG must cross every strip from top to bottom.
Board StripsBoard(const std::vector<std::pair<int64_t, int64_t>>& strips) {
  std::vector<FixturePad> pads = {{2, {15, 1}}, {2, {15, 19}}};
  for (const auto& [y0, y1] : strips) {
    pads.push_back({1, {2, (y0 + y1) / 2}});
    pads.push_back({1, {28, (y0 + y1) / 2}});
  }
  Board board = PadBoard(30, 20, {"GND", "SIG"}, pads);
  for (const auto& [y0, y1] : strips) {
    Zone zone;
    zone.net = 1;
    zone.net_name = "GND";
    zone.layers = {"F.Cu", "B.Cu"};
    zone.outline = {{0, y0 * kMm}, {30 * kMm, y0 * kMm}, {30 * kMm, y1 * kMm}, {0, y1 * kMm}};
    board.zones.push_back(zone);
  }
  board.RebuildDerivedData();
  return board;
}

TEST(NetTreeDriverTest, CostModeToleratesOnePartedPourConnectionAndRefusesTwo) {
  RoutingConfig config = TreeConfig();
  config.poured_nets = {"GND"};
  config.pour_islands_mode = PourIslandsMode::cost;
  config.pour_islands_weight_permille = 500;
  config.net_workers = 8;  // an active guard routes on one worker all the same

  const MazeTreeRouteResult one = Route(StripsBoard({{8, 12}}), config);
  EXPECT_EQ(one.pour_splits_tolerated, 1u);
  EXPECT_EQ(one.pour_splits_refused, 0u);
  EXPECT_EQ(one.branch_metrics.routed_connections, 1u);
  EXPECT_EQ(one.net_rounds, 0u);
  EXPECT_GT(one.pour_measure_seconds, 0.0);

  const MazeTreeRouteResult two = Route(StripsBoard({{5, 8}, {12, 15}}), config);
  EXPECT_EQ(two.pour_splits_refused, 1u);
  EXPECT_EQ(two.pour_splits_tolerated, 0u);
  EXPECT_EQ(two.branch_metrics.unrouted_connections, 1u);
  EXPECT_TRUE(two.preview.segments.empty());
  ASSERT_EQ(two.nets.size(), 2u);
  const NetTreeRouteRecord& sig = two.nets[1].intent.net_id == 2 ? two.nets[1] : two.nets[0];
  ASSERT_EQ(sig.failed_branches.size(), 1u);
  EXPECT_EQ(sig.failed_branches[0].code, "ROUTING_POUR_SPLIT");
  // The refusal itself is no issue; only the net's validation (its pads are
  // still apart) speaks.
  for (const RoutingIssue& issue : sig.issues) EXPECT_NE(issue.code, "ROUTING_POUR_SPLIT");
  for (const RoutingIssue& issue : two.issues) EXPECT_NE(issue.code, "ROUTING_TALLY_DISAGREES_WITH_BOARD");
}

TEST(NetTreeDriverTest, SummaryTraceOfAPouredAndARoutableNet) {
  const Board board =
      PadBoard(30, 20, {"GND", "SIG"}, {{1, {3, 3}}, {1, {27, 3}}, {1, {15, 17}}, {2, {5, 10}}, {2, {25, 10}}});
  RoutingConfig config = TreeConfig();
  config.poured_nets = {"GND"};
  MemoryTraceSink sink(TraceLevel::summary, {});
  const MazeTreeRouteResult result = RouteAllNetTrees(board, config, StrategyPolicy(), RoutingTraceContext(sink), nullptr);
  ASSERT_EQ(result.status, RouteRunStatus::complete);
  std::vector<TraceEvent> driver;
  for (const RoutingTraceEnvelope& envelope : sink.Events()) {
    if (envelope.branch_id) continue;  // the worker's and the grid search's own
    if (envelope.net_id && envelope.type != TraceEvent::net_selected) continue;
    driver.push_back(envelope.type);
  }
  ASSERT_GE(driver.size(), 4u);
  EXPECT_EQ(driver.front(), TraceEvent::run_started);
  EXPECT_EQ(driver.back(), TraceEvent::run_terminal);
  const auto poured = sink.Of(TraceEvent::net_selected);
  ASSERT_FALSE(poured.empty());
  EXPECT_EQ(poured[0]->decision, TraceDecision::refused);
  EXPECT_EQ(poured[0]->reason_code, "NET_DECLARED_POURED");
  EXPECT_EQ(poured[0]->fields[0], TraceText("net_name", "GND"));
  const auto started = sink.Of(TraceEvent::validation_started);
  ASSERT_FALSE(started.empty());  // the grid search validates its own connection too
  EXPECT_EQ(started.back()->fields[0], TraceCount("nets_in_scope", 1));
  const auto ended = sink.Of(TraceEvent::validation_ended);
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(ended.back()->decision, TraceDecision::accepted);
  const RoutingTraceEnvelope& terminal = sink.Events().back();
  EXPECT_EQ(terminal.fields[0], TraceText("status", "complete"));
  EXPECT_NE(std::find(terminal.fields.begin(), terminal.fields.end(), TraceCount("poured_branches", 2)),
            terminal.fields.end());
  EXPECT_EQ(sink.CountOf(TraceEvent::validation_finding), 0u);
}

// Cancels the run's control when the trace shows the given branch of a net.
class CancellingSink : public MemoryTraceSink {
 public:
  CancellingSink(RoutingControl& control, uint64_t branch)
      : MemoryTraceSink(TraceLevel::summary, {}), control_(control), branch_(branch) {}
  void Emit(const RoutingTraceEnvelope& envelope) override {
    if (envelope.type == TraceEvent::branch_selected && envelope.branch_id == branch_) control_.Cancel();
    MemoryTraceSink::Emit(envelope);
  }

 private:
  RoutingControl& control_;
  uint64_t branch_;
};

TEST(NetTreeDriverTest, CancelInTheSecondBranchKeepsTheFirst) {
  const Board board = PadBoard(40, 20, {"A"}, {{1, {3, 10}}, {1, {13, 10}}, {1, {23, 10}}, {1, {33, 10}}});
  ASSERT_EQ(BuildManhattanTreeIntent(board, 1, 0).branches.size(), 3u);
  RoutingControl control;
  CancellingSink sink(control, 1);
  const RoutingTraceContext trace(sink);
  const MazeTreeRouteResult result = RouteAllNetTrees(board, TreeConfig(), StrategyPolicy(), trace, &control);
  EXPECT_EQ(result.status, RouteRunStatus::cancelled);
  ASSERT_FALSE(result.issues.empty());
  EXPECT_EQ(result.issues.back(), (RoutingIssue{"ROUTING_CANCELLED", "the run was stopped after 2 of 3 branch(es)"}));
  EXPECT_EQ(result.branch_metrics.routed_connections, 1u);
  EXPECT_EQ(result.branch_metrics.unrouted_connections, 0u);
  ASSERT_EQ(result.nets.size(), 1u);
  EXPECT_EQ(result.nets[0].routed_branches, 1u);
  EXPECT_EQ(result.nets[0].unrouted_branches, 0u);
  EXPECT_FALSE(result.preview.segments.empty());
  // The driver's own events open and close a traced run.
  ASSERT_FALSE(sink.Events().empty());
  EXPECT_EQ(sink.Events().front().type, TraceEvent::run_started);
  EXPECT_EQ(sink.Events().back().type, TraceEvent::run_terminal);
  EXPECT_EQ(sink.Of(TraceEvent::net_selected).size(), 1u);
}

TEST(NetTreeDriverTest, AWalledPadFailsAfterTheLadder) {
  const Board board = WalledBoard();
  struct Case {
    int64_t minimum_step;
    uint64_t fine_grid_retries;
  };
  for (const Case& c : {Case{25000, 2}, Case{300000, 0}}) {
    RoutingConfig config = TreeConfig();
    config.minimum_grid_step = c.minimum_step;
    const MazeTreeRouteResult result = Route(board, config);
    EXPECT_EQ(result.status, RouteRunStatus::partial);
    EXPECT_EQ(result.routed_nets, 1u);
    EXPECT_EQ(result.unrouted_nets, 1u);
    EXPECT_EQ(result.branch_metrics.fine_grid_retries, c.fine_grid_retries);
    EXPECT_EQ(result.branch_metrics.fine_grid_rescues, 0u);
    EXPECT_EQ(result.branch_metrics.alternate_partner_retries, 0u);  // no other pair on a two-pad net
    const auto record = std::find_if(result.nets.begin(), result.nets.end(),
                                     [](const NetTreeRouteRecord& r) { return r.intent.net_id == 2; });
    ASSERT_NE(record, result.nets.end());
    ASSERT_EQ(record->failed_branches.size(), 1u);
    EXPECT_EQ(record->failed_branches[0].code, "ROUTING_NO_PATH");
    EXPECT_EQ(record->outcome, NetOutcome::unrouted);
    ASSERT_FALSE(record->issues.empty());
    EXPECT_EQ(record->issues[0].message.rfind("net 2, branch 0", 0), 0u) << record->issues[0].message;
    // The tally agrees with the board.
    for (const RoutingIssue& issue : result.issues) EXPECT_NE(issue.code, "ROUTING_TALLY_DISAGREES_WITH_BOARD");
  }
}

TEST(NetTreeDriverTest, ViolationRetryLaysThroughOtherNetsTracks) {
  RoutingConfig config = TreeConfig();
  config.commit_with_violations = true;
  config.fine_grid_retries = 0;
  const MazeTreeRouteResult result = Route(WalledBoard(), config);
  EXPECT_EQ(result.branch_metrics.connections_with_violations, 1u);
  EXPECT_EQ(result.branch_metrics.routed_connections, 2u);
  EXPECT_FALSE(result.validation.Valid());
}

TEST(NetTreeDriverTest, ReservationLooksAtLaterNetsPads) {
  const Board board = PadBoard(30, 20, {"A", "B"}, {{1, {3, 10}}, {1, {27, 10}}, {2, {15, 5}}, {2, {15, 15}}});
  RoutingConfig off = TreeConfig();
  const MazeTreeRouteResult plain = Route(board, off);
  EXPECT_EQ(plain.reserved_exits, 0u);
  EXPECT_TRUE(plain.zugzwangs.empty());
  RoutingConfig on = TreeConfig();
  on.zugzwang_reservation = true;
  on.zugzwang_exits = 1000;  // every pad with an exit is reserved
  const MazeTreeRouteResult reserved = Route(board, on);
  // Net 1 reserves net 2's two pads; net 2 comes last and reserves nothing.
  EXPECT_EQ(reserved.reserved_exits, 2u);
  EXPECT_EQ(reserved.status, RouteRunStatus::complete);
  on.zugzwang_reach = 0;  // net 2's pads lie outside net 1's box
  EXPECT_EQ(Route(board, on).reserved_exits, 0u);
}

// The phase texts a control saw, oldest first.
std::vector<std::string> Phases(const RoutingControl& control) {
  std::vector<std::string> phases;
  for (const ProgressAnchor& anchor : control.Snapshot().anchors) {
    if (phases.empty() || phases.back() != anchor.phase) phases.push_back(anchor.phase);
  }
  return phases;
}

TEST(NetOrderAttemptsTest, FourPassesOnAWalledPad) {
  const Board board = WalledBoard();
  RoutingConfig config = TreeConfig();
  config.fine_grid_retries = 0;  // only the attempts are looked at here
  RoutingControl control;
  const TreeCleanupComparison comparison = CompareTree45Cleanup(
      board, config, RoutingTraceContext(), &control, 4, TreeNetOrder::AscendingId, 0, false, false, 2);
  // Attempt 1 leaves unrouted exactly the net it was given first, so two
  // attempts run in turn and two jobs side by side.
  EXPECT_EQ(comparison.passes, 4u);
  EXPECT_EQ(comparison.unrouted_per_pass, (std::vector<uint64_t>{1, 1, 1, 1}));
  EXPECT_EQ(comparison.order_per_pass,
            (std::vector<TreeNetOrder>{TreeNetOrder::AscendingId, TreeNetOrder::AscendingId,
                                       TreeNetOrder::BoundingBoxRules, TreeNetOrder::ShortestFirst}));
  EXPECT_EQ(comparison.best_pass, 0u);
  EXPECT_EQ(comparison.best_seed, 0u);
  const std::vector<std::string> phases = Phases(control);
  const std::vector<std::string> expected = {"attempt 1 of 4", "attempt 2 of 4, best so far 1 unrouted, 0 vias",
                                             "attempts 3 to 4 of 4, 2 at a time", "pass 2 of 2 (45_cleanup)"};
  for (const std::string& phase : expected) {
    EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end()) << phase;
  }
  EXPECT_EQ(std::find(phases.begin(), phases.end(), "pass 1 of 2 (orthogonal)"), phases.end());
  EXPECT_EQ(control.Snapshot().attempts.size(), 4u);
}

TEST(CleanupComparisonTest, OnePassRunsBothStrategies) {
  const Board board = PadBoard(30, 20, {"A"}, {{1, {5, 5}}, {1, {25, 15}}});
  RoutingControl control;
  for (uint64_t passes : {0u, 1u}) {
    const TreeCleanupComparison comparison = CompareTree45Cleanup(
        board, TreeConfig(), RoutingTraceContext(), &control, passes, TreeNetOrder::AscendingId, 0, false, true, 0);
    EXPECT_EQ(comparison.passes, 1u);
    EXPECT_TRUE(comparison.unrouted_per_pass.empty());
    EXPECT_EQ(comparison.best_pass, 0u);
    EXPECT_EQ(comparison.vias_before, 0u);  // via minimisation belongs to the final pass
    EXPECT_TRUE(comparison.via_refusal.empty());
    EXPECT_EQ(comparison.baseline.status, RouteRunStatus::complete);
    EXPECT_EQ(comparison.cleaned_candidate.status, RouteRunStatus::complete);
    const trees::CleanupVerdict verdict = trees::JudgeCleanup(comparison.baseline, comparison.cleaned_candidate);
    EXPECT_EQ(comparison.accepted, verdict.accepted);
    EXPECT_EQ(&comparison.Selected(), comparison.accepted ? &comparison.cleaned_candidate : &comparison.baseline);
  }
  const std::vector<std::string> phases = Phases(control);
  EXPECT_NE(std::find(phases.begin(), phases.end(), "pass 1 of 2 (orthogonal)"), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "pass 2 of 2 (45_cleanup)"), phases.end());
}

TEST(CleanupComparisonTest, FinalPassSmoothsTheBaselineInsteadOfASecondRoute) {
  const Board board = PadBoard(30, 20, {"A"}, {{1, {5, 5}}, {1, {25, 15}}});
  RoutingControl control;
  // Preview checkpoints are traced from the iterations level up.
  MemoryTraceSink sink(TraceLevel::iterations, {});
  const TreeCleanupComparison comparison = CompareTree45Cleanup(
      board, TreeConfig(), RoutingTraceContext(sink), &control, 1, TreeNetOrder::AscendingId, 0, true, true, 0);
  const std::vector<std::string> phases = Phases(control);
  EXPECT_NE(std::find(phases.begin(), phases.end(), "reassigning layers to remove vias"), phases.end());
  EXPECT_NE(std::find(phases.begin(), phases.end(), "smoothing the finished board"), phases.end());
  EXPECT_EQ(std::find(phases.begin(), phases.end(), "pass 2 of 2 (45_cleanup)"), phases.end());
  EXPECT_EQ(comparison.via_refusal, "there are no vias to remove");
  EXPECT_EQ(comparison.cleaned_candidate.routed_nets, comparison.baseline.routed_nets);
  EXPECT_EQ(comparison.cleaned_candidate.branch_metrics.routed_connections,
            comparison.baseline.branch_metrics.routed_connections);
  EXPECT_EQ(sink.CountOf(TraceEvent::order_candidate_started), 1u);
  bool candidate_checkpoint = false;
  for (const RoutingTraceEnvelope& envelope : sink.Events()) {
    if (envelope.type == TraceEvent::preview_checkpoint && envelope.candidate_id == 1u) candidate_checkpoint = true;
  }
  EXPECT_TRUE(candidate_checkpoint);
  // Without vias the candidate changes only when the smoothing was taken,
  // and then it gives no refusal.
  EXPECT_EQ(comparison.smoothing_refusal.empty(), comparison.cleaned_candidate.preview != comparison.baseline.preview);
}

TEST(CleanupComparisonTest, SummaryTraceEventsInOrder) {
  const Board board = PadBoard(30, 20, {"A"}, {{1, {5, 5}}, {1, {25, 15}}});
  MemoryTraceSink sink(TraceLevel::summary, {});
  const RoutingTraceContext trace(sink);
  const TreeCleanupComparison comparison =
      CompareTree45Cleanup(board, TreeConfig(), trace, nullptr, 1, TreeNetOrder::AscendingId, 0, false, false, 0);
  std::vector<TraceEvent> order;
  for (const RoutingTraceEnvelope& envelope : sink.Events()) {
    if (envelope.type == TraceEvent::order_candidate_started || envelope.type == TraceEvent::order_candidate_result ||
        envelope.type == TraceEvent::order_selected) {
      order.push_back(envelope.type);
    }
  }
  EXPECT_EQ(order, (std::vector<TraceEvent>{TraceEvent::order_candidate_started, TraceEvent::order_candidate_result,
                                            TraceEvent::order_candidate_started, TraceEvent::order_candidate_result,
                                            TraceEvent::order_selected}));
  const auto selected = sink.Of(TraceEvent::order_selected);
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]->decision, TraceDecision::selected);
  EXPECT_EQ(selected[0]->fields[0], TraceText("strategy", comparison.accepted ? "45_cleanup" : "orthogonal"));
}

}  // namespace
}  // namespace router::routing
