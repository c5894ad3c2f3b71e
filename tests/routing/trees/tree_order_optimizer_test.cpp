// The net-order optimiser: its selection keys over made-up results, and its
// four runs on fixture boards and on small real boards.

#include "routing/trees/tree_order_optimizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "routing/trees/net_tree_boards_support.h"
#include "routing/trees/net_tree_internal.h"
#include "routing/trees/net_tree_support.h"

namespace router::routing {
namespace {

using tree_testing::PadBoard;
using trees::BetterOrderCandidate;

constexpr TreeNetOrder kOrders[] = {TreeNetOrder::AscendingId, TreeNetOrder::DescendingId,
                                    TreeNetOrder::MostTerminalsFirst, TreeNetOrder::FewestTerminalsFirst};

// A complete route of three nets, five connections, two vias, 1 mm, four
// segments and 100 expansions.
MazeTreeRouteResult Crafted() {
  MazeTreeRouteResult result;
  result.status = RouteRunStatus::complete;
  result.routed_nets = 3;
  result.branch_metrics.routed_connections = 5;
  result.branch_metrics.via_count = 2;
  result.branch_metrics.route_length_nm = 1000000;
  result.branch_metrics.expansions = 100;
  result.preview.segments.resize(4);
  return result;
}

struct KeyCase {
  const char* name;
  std::function<void(MazeTreeRouteResult&)> better;  // makes the result better on this key alone
  std::function<void(MazeTreeRouteResult&)> worse;   // and worse on it alone
};

// In the order the keys are taken.
const std::vector<KeyCase>& Keys() {
  static const std::vector<KeyCase> keys = {
      {"completeness", [](MazeTreeRouteResult&) {},
       [](MazeTreeRouteResult& r) { r.status = RouteRunStatus::partial; }},
      {"routed nets", [](MazeTreeRouteResult& r) { ++r.routed_nets; }, [](MazeTreeRouteResult& r) { --r.routed_nets; }},
      {"routed connections", [](MazeTreeRouteResult& r) { ++r.branch_metrics.routed_connections; },
       [](MazeTreeRouteResult& r) { --r.branch_metrics.routed_connections; }},
      {"validation findings", [](MazeTreeRouteResult&) {},
       [](MazeTreeRouteResult& r) { r.validation.issues.push_back({"CLEARANCE", ""}); }},
      {"vias", [](MazeTreeRouteResult& r) { --r.branch_metrics.via_count; },
       [](MazeTreeRouteResult& r) { ++r.branch_metrics.via_count; }},
      {"length", [](MazeTreeRouteResult& r) { --r.branch_metrics.route_length_nm; },
       [](MazeTreeRouteResult& r) { ++r.branch_metrics.route_length_nm; }},
      {"segments", [](MazeTreeRouteResult& r) { r.preview.segments.pop_back(); },
       [](MazeTreeRouteResult& r) { r.preview.segments.emplace_back(); }},
      {"expansions", [](MazeTreeRouteResult& r) { --r.branch_metrics.expansions; },
       [](MazeTreeRouteResult& r) { ++r.branch_metrics.expansions; }},
  };
  return keys;
}

// Apart from completeness, each key is also tried between incomplete
// results, where validation findings can differ.
TEST(TreeOrderSelectionTest, EachKeyDecidesAloneAndEqualKeysKeepTheSelected) {
  for (const bool complete : {true, false}) {
    MazeTreeRouteResult base = Crafted();
    if (!complete) base.status = RouteRunStatus::partial;
    ASSERT_EQ(base.Complete(), complete);
    EXPECT_FALSE(BetterOrderCandidate(base, base));
    for (size_t k = complete ? 0 : 1; k < Keys().size(); ++k) {
      const KeyCase& key = Keys()[k];
      SCOPED_TRACE(std::string(key.name) + (complete ? ", complete" : ", incomplete"));
      MazeTreeRouteResult worse = base;
      key.worse(worse);
      EXPECT_TRUE(BetterOrderCandidate(base, worse));
      EXPECT_FALSE(BetterOrderCandidate(worse, base));
    }
  }
}

// A result better on a later key loses to one better on an earlier key.
TEST(TreeOrderSelectionTest, AnEarlierKeyOutranksEveryLaterOne) {
  const std::vector<KeyCase>& keys = Keys();
  for (size_t early = 0; early < keys.size(); ++early) {
    for (size_t late = early + 1; late < keys.size(); ++late) {
      SCOPED_TRACE(std::string(keys[early].name) + " over " + keys[late].name);
      MazeTreeRouteResult a = Crafted();
      MazeTreeRouteResult b = Crafted();
      // Past completeness, both are incomplete so that a validation finding
      // decides only on its own key.
      if (early > 0) a.status = b.status = RouteRunStatus::partial;
      keys[early].worse(a);
      keys[late].better(a);
      keys[late].worse(b);
      // A finding leaves a complete route incomplete: that pair is the
      // completeness key's own case.
      if (early == 0 && !b.Complete()) continue;
      EXPECT_TRUE(BetterOrderCandidate(b, a));
      EXPECT_FALSE(BetterOrderCandidate(a, b));
    }
  }
}

TEST(TreeOrderSelectionTest, ACompleteRouteBeatsOneThatRoutedMore) {
  MazeTreeRouteResult complete = Crafted();
  MazeTreeRouteResult more = Crafted();
  more.routed_nets = 9;
  more.branch_metrics.routed_connections = 40;
  more.issues.push_back({"ROUTING_TERMINALS_DISCONNECTED", "net 4"});  // complete in status, not in result
  EXPECT_TRUE(BetterOrderCandidate(complete, more));
  EXPECT_FALSE(BetterOrderCandidate(more, complete));
  // Counts are compared as unsigned: the largest value is the most.
  MazeTreeRouteResult long_route = Crafted();
  long_route.branch_metrics.route_length_nm = UINT64_MAX;
  EXPECT_TRUE(BetterOrderCandidate(Crafted(), long_route));
}

TEST(TreeOrderSelectionTest, SelectedChecksItsIndex) {
  OptimizedTreeRouteResult empty;
  EXPECT_THROW((void)empty.Selected(), std::out_of_range);
  OptimizedTreeRouteResult two;
  two.candidates.push_back({TreeNetOrder::AscendingId, Crafted()});
  two.candidates.push_back({TreeNetOrder::DescendingId, Crafted()});
  two.selected = 1;
  EXPECT_EQ(two.Selected().net_order, TreeNetOrder::DescendingId);
  two.selected = 2;
  EXPECT_THROW((void)two.Selected(), std::out_of_range);
}

void ExpectFourOrders(const OptimizedTreeRouteResult& optimized) {
  ASSERT_EQ(optimized.candidates.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(optimized.candidates[i].net_order, kOrders[i]);
  EXPECT_LT(optimized.selected, 4u);
  EXPECT_GT(optimized.runtime, 0);
}

TEST(TreeOrderOptimizerTest, OneNetGivesFourEqualRoutesAndTheFirstIsSelected) {
  const Board board = PadBoard(30, 20, {"A"}, {{1, {5, 5}}, {1, {25, 5}}, {1, {15, 15}}});
  const OptimizedTreeRouteResult optimized = OptimizeTreeNetOrder(board, tree_testing::TreeConfig());
  ExpectFourOrders(optimized);
  EXPECT_EQ(optimized.selected, 0u);
  EXPECT_TRUE(optimized.Selected().result.Complete());
  for (const TreeOrderCandidate& candidate : optimized.candidates) {
    tree_testing::ExpectSameRoute(candidate.result, optimized.candidates[0].result);
  }
}

// Each run is the driver's own under the optimiser's policy and the
// configuration exactly as passed, whatever that configuration holds.
TEST(TreeOrderOptimizerTest, EachRunIsTheDriversRouteUnderItsOrder) {
  const Board board = PadBoard(30, 20, {"A", "B", "C"},
                               {{1, {3, 10}}, {1, {27, 10}}, {2, {15, 3}}, {2, {15, 17}}, {2, {9, 17}}, {3, {5, 3}},
                                {3, {25, 17}}});
  RoutingConfig config = tree_testing::TreeConfig();
  config.search_expansions = 30000;
  const OptimizedTreeRouteResult optimized = OptimizeTreeNetOrder(board, config);
  ExpectFourOrders(optimized);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(TreeNetOrderName(kOrders[i]));
    const MazeTreeRouteResult direct =
        RouteAllNetTrees(board, config, tree_testing::StrategyPolicy(kOrders[i]), RoutingTraceContext(), nullptr);
    tree_testing::ExpectSameRoute(optimized.candidates[i].result, direct);
    EXPECT_EQ(optimized.candidates[i].result.nets.front().intent.net_id,
              direct.nets.front().intent.net_id);
  }
  for (size_t i = 0; i < 4; ++i) {
    if (i != optimized.selected) {
      EXPECT_FALSE(BetterOrderCandidate(optimized.candidates[i].result, optimized.Selected().result)) << i;
    }
    if (i < optimized.selected) {
      EXPECT_TRUE(BetterOrderCandidate(optimized.Selected().result, optimized.candidates[i].result)) << i;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The selected run is the best by the keys, and the earliest of the best.
void CheckBoards(const std::vector<std::string>& names) {
  const std::vector<tree_testing::RealBoard> boards = tree_testing::UnroutedBoards(names);
  ASSERT_EQ(boards.size(), names.size());
  for (tree_testing::RealBoard real : boards) {
    SCOPED_TRACE(real.name);
    real.config.search_expansions = 20000;
    const OptimizedTreeRouteResult optimized = OptimizeTreeNetOrder(real.board, real.config);
    ExpectFourOrders(optimized);
    for (size_t i = 0; i < 4; ++i) {
      const MazeTreeRouteResult& result = optimized.candidates[i].result;
      EXPECT_NE(result.status, RouteRunStatus::blocked) << i;
      EXPECT_EQ(result.branch_metrics.routed_connections + result.branch_metrics.unrouted_connections,
                optimized.Selected().result.branch_metrics.routed_connections +
                    optimized.Selected().result.branch_metrics.unrouted_connections);
      if (i < optimized.selected) {
        EXPECT_TRUE(BetterOrderCandidate(optimized.Selected().result, result)) << i;
      } else if (i > optimized.selected) {
        EXPECT_FALSE(BetterOrderCandidate(result, optimized.Selected().result)) << i;
      }
    }
  }
}

TEST(TreeOrderOptimizerBoardsTest, SmallBoardsSelectTheEarliestBest) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards({"test_pads_inside_pads", "ecc83-pp", "dac2020_bm08", "min_fr_test"});
}

TEST(TreeOrderOptimizerBoardsTest, LargeBoardsSelectTheEarliestBest) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards run in builds without sanitizers";
  CheckBoards({"pic_programmer", "dac2020_bm04"});
}

}  // namespace
}  // namespace router::routing
