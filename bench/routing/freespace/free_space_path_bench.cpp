// The free-space path search at the callers' obstacle cap: 900 obstacles
// around a walled-off goal, no cap on candidate points, so every window
// searches its whole visibility graph and fails. Reports segment tests and
// the peak memory of the process.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "routing/freespace/free_space_board_support.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/routing_geometry.h"
#include "support/peak_memory.h"

namespace {

using namespace router;
using namespace router::routing;

using router::bench::PeakMemoryMiB;
using router::bench::ResetPeakMemory;

void BM_FindFreeSpacePathWalledGoal(benchmark::State& state) {
  const int side = 30;  // 896 lattice pads and 4 walls
  const Board board = freespace_testing::WalledGoalBoard(side);
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.clearance = 200000;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  FreeSpacePathOptions options;
  options.window_percents = {60, 200, 600};
  options.max_obstacles = 900;
  const bool peak_known = ResetPeakMemory();
  FreeSpacePathResult last;
  for (auto _ : state) {
    last = FindFreeSpacePath(geometry, freespace_testing::LatticeStart(), freespace_testing::WalledGoal(side), 0, 1,
                             100000 + 200000, AnglePolicy::any_angle, options);
    benchmark::DoNotOptimize(last.points.data());
  }
  state.counters["obstacles"] = static_cast<double>(last.obstacles);
  state.counters["candidates"] = static_cast<double>(last.candidates);
  state.counters["segment_tests"] = static_cast<double>(last.segment_tests);
  state.counters["expansions"] = static_cast<double>(last.expansions);
  state.counters["found"] = last.points.empty() ? 0.0 : 1.0;
  if (peak_known) state.counters["peak_memory_mib"] = PeakMemoryMiB();
}
BENCHMARK(BM_FindFreeSpacePathWalledGoal)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
