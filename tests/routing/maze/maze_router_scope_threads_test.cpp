// A scope run on one shared model with the legality cache's prefill threads
// and the broad phase at work: the copper, counts and findings are those of
// the run without the cache.

#include <gtest/gtest.h>

#include <memory>

#include "routing/maze/broad_phase.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_router.h"

namespace router::routing {
namespace {

TEST(ScopeWorldThreadsTest, PrefillAndRastersBesideAScopeRunChangeNothing) {
  const Board board = maze_testing::LatticeBoard(24);
  const RoutingScope scope = maze_testing::AllNetsOf(board);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = 250000;
  config.use_legality_cache = false;
  const MazeRouteResult plain = RouteSelectedNets(board, scope, config);

  const auto broad_phase = compute::MakeCpuBroadPhase(2);
  config.use_legality_cache = true;
  config.broad_phase = broad_phase.get();
  config.prefill_threads = 3;
  LegalityCache cache(config);
  config.legality_cache = &cache;
  for (int round = 0; round < 2; ++round) {
    // The second round starts from the first one's states and appended model.
    const MazeRouteResult cached = RouteSelectedNets(board, scope, config);
    EXPECT_EQ(cached.preview, plain.preview);
    EXPECT_EQ(cached.metrics.expansions, plain.metrics.expansions);
    EXPECT_EQ(cached.metrics.routed_connections, plain.metrics.routed_connections);
    EXPECT_EQ(cached.expanded_cells, plain.expanded_cells);
    EXPECT_EQ(cached.issues.size(), plain.issues.size());
  }
  EXPECT_GT(cache.Statistics().prefilled, 0u);
}

}  // namespace
}  // namespace router::routing
