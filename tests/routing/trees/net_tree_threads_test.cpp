// Net-tree routing on worker threads: parallel net batches and parallel
// net-order attempts lay the copper one thread lays, and no worker reaches
// a legality cache the calling thread owns.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "routing/maze/lattice_board_support.h"
#include "routing/maze/legality_cache.h"
#include "routing/trees/net_tree_boards_support.h"
#include "routing/trees/net_tree_internal.h"
#include "routing/trees/net_tree_support.h"

namespace router::routing {
namespace {

using tree_testing::ExpectSameRoute;
using tree_testing::FixturePad;
using tree_testing::PadBoard;
using tree_testing::StrategyPolicy;

// Three-pad nets in a row of cells, far enough apart for some batches to
// take every worker's result over and near enough for others to recompute.
Board TreeRowBoard() {
  std::vector<FixturePad> pads;
  std::vector<std::string> names;
  for (int32_t n = 0; n < 9; ++n) {
    names.push_back("N" + std::to_string(n + 1));
    const int64_t x = 3 + 6 * n;
    pads.push_back({n + 1, {x, 3}});
    pads.push_back({n + 1, {x + 2, 12}});
    pads.push_back({n + 1, {x + (n % 2 == 0 ? 4 : -1), 18}});
  }
  return PadBoard(60, 22, names, pads);
}

RoutingConfig WithWorkers(RoutingConfig config, uint64_t workers) {
  config.net_workers = workers;
  return config;
}

TEST(NetTreeBatchesThreadsTest, OneTwoAndEightWorkersLayTheSameCopper) {
  struct Case {
    const char* name;
    Board board;
    RoutingConfig config;
    TreeRoutingPolicy policy;
  };
  RoutingConfig lattice_config;
  std::vector<Case> cases;
  cases.push_back({"lattice", maze_testing::LatticeBoard(24), lattice_config, StrategyPolicy()});
  cases.push_back({"trees", TreeRowBoard(), tree_testing::TreeConfig(), StrategyPolicy(TreeNetOrder::ShortestFirst, true)});
  RoutingConfig reserving = tree_testing::TreeConfig();
  reserving.zugzwang_reservation = true;
  reserving.join_net_copper = true;
  cases.push_back({"trees, reservation, copper goals", TreeRowBoard(), reserving, StrategyPolicy()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MazeTreeRouteResult one = RouteAllNetTrees(c.board, WithWorkers(c.config, 1), c.policy, {}, nullptr);
    EXPECT_EQ(one.net_rounds, 0u);
    EXPECT_GT(one.branch_metrics.routed_connections, 0u);
    for (uint64_t workers : {2u, 8u}) {
      const MazeTreeRouteResult many = RouteAllNetTrees(c.board, WithWorkers(c.config, workers), c.policy, {}, nullptr);
      ExpectSameRoute(one, many);
      EXPECT_GT(many.net_rounds, 0u);
      EXPECT_EQ(many.net_rounds_used + many.net_rounds_recomputed > 0, true);
    }
  }
}

TEST(NetTreeBatchesThreadsTest, WorkersNeverShareTheCallersCache) {
  const Board board = TreeRowBoard();
  const RoutingConfig config = tree_testing::TreeConfig();
  const MazeTreeRouteResult reference = RouteAllNetTrees(board, WithWorkers(config, 1), StrategyPolicy(), {}, nullptr);
  RoutingConfig with_cache = WithWorkers(config, 8);
  LegalityCache cache(with_cache);
  with_cache.legality_cache = &cache;
  with_cache.commit_with_violations = true;
  const MazeTreeRouteResult many = RouteAllNetTrees(board, with_cache, StrategyPolicy(), {}, nullptr);
  ExpectSameRoute(reference, many);
}

TEST(NetOrderAttemptsThreadsTest, ParallelAttemptsAgreeWithOneWorkerAndLeaveTheCallersCache) {
  // Net 2 is walled in: every attempt leaves it open, so the parallel phase
  // runs; the caller's cache is attached but belongs to this thread.
  Board board = PadBoard(30, 20, {"A", "B", "WALL"}, {{1, {3, 3}}, {1, {27, 3}}, {2, {4, 17}}, {2, {15, 10}}});
  for (const char* layer : {"F.Cu", "B.Cu"}) {
    using routing::testing::kMm;
    board.tracks.push_back(Track{{13 * kMm, 8 * kMm}, {17 * kMm, 8 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{17 * kMm, 8 * kMm}, {17 * kMm, 12 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{17 * kMm, 12 * kMm}, {13 * kMm, 12 * kMm}, 250000, layer, 3, "WALL"});
    board.tracks.push_back(Track{{13 * kMm, 12 * kMm}, {13 * kMm, 8 * kMm}, 250000, layer, 3, "WALL"});
  }
  board.RebuildDerivedData();
  RoutingConfig config = tree_testing::TreeConfig();
  config.fine_grid_retries = 0;
  config.net_workers = 2;
  LegalityCache cache(config);
  config.legality_cache = &cache;
  const TreeCleanupComparison one =
      CompareTree45Cleanup(board, config, {}, nullptr, 8, TreeNetOrder::AscendingId, 0, false, false, 1);
  const TreeCleanupComparison eight =
      CompareTree45Cleanup(board, config, {}, nullptr, 8, TreeNetOrder::AscendingId, 0, false, false, 8);
  EXPECT_EQ(one.passes, 8u);
  EXPECT_EQ(one.unrouted_per_pass, eight.unrouted_per_pass);
  EXPECT_EQ(one.order_per_pass, eight.order_per_pass);
  EXPECT_EQ(one.best_pass, eight.best_pass);
  EXPECT_EQ(one.best_seed, eight.best_seed);
  EXPECT_EQ(one.accepted, eight.accepted);
  ExpectSameRoute(one.Selected(), eight.Selected());
}

// Real boards on many threads: the ASan suite takes the small boards; the
// Release benchmark program runs the large ones.
TEST(NetTreeBoardsThreadsTest, WorkerCountsDoNotChangeTheRoute) {
  ROUTER_REQUIRE_BOARDS();
  for (const tree_testing::RealBoard& real :
       tree_testing::UnroutedBoards({"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "corney_island_wireless",
                                     "min_fr_test", "tastexx"})) {
    SCOPED_TRACE(real.name);
    RoutingConfig one = real.config;
    one.search_expansions = 20000;
    one.net_workers = 1;
    RoutingConfig eight = one;
    eight.net_workers = 8;
    for (uint64_t passes : {1u, 4u}) {
      const TreeCleanupComparison a =
          CompareTree45Cleanup(real.board, one, {}, nullptr, passes, TreeNetOrder::MostTerminalsFirst, 0, false, false, 1);
      const TreeCleanupComparison b = CompareTree45Cleanup(real.board, eight, {}, nullptr, passes,
                                                           TreeNetOrder::MostTerminalsFirst, 0, false, false, 8);
      EXPECT_EQ(a.accepted, b.accepted);
      EXPECT_EQ(a.unrouted_per_pass, b.unrouted_per_pass);
      ExpectSameRoute(a.baseline, b.baseline);
      ExpectSameRoute(a.cleaned_candidate, b.cleaned_candidate);
    }
  }
}

}  // namespace
}  // namespace router::routing
