// The grid router gives the same result, findings and trace whatever the
// legality cache, its prefill threads and the broad phase do.

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/broad_phase.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_trace.h"

namespace router::routing {
namespace {

using maze_testing::kMm;
using maze_testing::ScopeOf;
using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;

// Twelve two-pad nets on a 30 x 20 mm board: rows of front surface pads
// joined across the board and columns joined down it, so that connections
// cross through vias, and a keep-out and a foreign track to go around.
Board BusyBoard() {
  std::vector<std::string> names;
  for (int i = 0; i < 13; ++i) names.push_back("N" + std::to_string(i + 1));
  Board board = FixtureBoard(30 * kMm, 20 * kMm, names);
  int32_t net = 1;
  for (int row = 0; row < 6; ++row, ++net) {
    const uint64_t a = AddFootprint(board, "L" + std::to_string(row), Point{2 * kMm, (3 + 3 * row) * kMm / 1});
    AddSmdPad(board, a, "1", Point{0, 0}, Point{kMm, 600000}, net);
    const uint64_t b = AddFootprint(board, "R" + std::to_string(row), Point{28 * kMm, (2 + 3 * row) * kMm});
    AddSmdPad(board, b, "1", Point{0, 0}, Point{kMm, 600000}, net);
  }
  for (int column = 0; column < 6; ++column, ++net) {
    const uint64_t a = AddFootprint(board, "T" + std::to_string(column), Point{(6 + 4 * column) * kMm, 1 * kMm});
    AddSmdPad(board, a, "1", Point{0, 0}, Point{600000, kMm}, net);
    const uint64_t b = AddFootprint(board, "B" + std::to_string(column), Point{(7 + 4 * column) * kMm, 19 * kMm});
    AddSmdPad(board, b, "1", Point{0, 0}, Point{600000, kMm}, net);
  }
  Keepout keepout;
  keepout.layers = {"F.Cu", "B.Cu"};
  keepout.polygon = {{13 * kMm, 8 * kMm}, {16 * kMm, 8 * kMm}, {16 * kMm, 11 * kMm}, {13 * kMm, 11 * kMm}};
  keepout.name = "hole";
  board.keepouts.push_back(keepout);
  board.tracks.push_back(Track{{20 * kMm, 5 * kMm}, {24 * kMm, 9 * kMm}, 250000, "B.Cu", 13, "N13"});
  board.RebuildDerivedData();
  return board;
}

MazeRouteResult WithoutRuntime(MazeRouteResult result) {
  result.metrics.runtime = 0;
  return result;
}

struct BusyRun {
  std::vector<MazeRouteResult> connections;  // each net alone, traced
  std::vector<std::vector<RoutingTraceEnvelope>> traces;
  MazeRouteResult scope;  // all nets in turn
  LegalityCacheStatistics statistics;  // timing-dependent: never compared
};

enum class Mode { NoCache, CacheWithoutPrefill, CacheBroadPhaseAndPrefill };

BusyRun RouteBusyBoard(Mode mode) {
  const Board board = BusyBoard();
  RoutingConfig config = FixtureConfig();
  config.angle_policy = AnglePolicy::octilinear;
  config.pattern_routing = true;
  config.refusal_history_cost = 1000;
  const auto broad_phase = compute::MakeCpuBroadPhase(0);
  std::unique_ptr<LegalityCache> cache;
  if (mode != Mode::NoCache) {
    config.use_legality_cache = true;
    config.broad_phase = mode == Mode::CacheBroadPhaseAndPrefill ? broad_phase.get() : nullptr;
    config.prefill_threads = mode == Mode::CacheBroadPhaseAndPrefill ? -1 : 0;
    cache = std::make_unique<LegalityCache>(config);
    config.legality_cache = cache.get();
  } else {
    config.use_legality_cache = false;
  }
  BusyRun run;
  for (int32_t net = 1; net <= 12; ++net) {
    MemoryTraceSink sink(TraceLevel::full_geometry, {});
    run.connections.push_back(WithoutRuntime(
        RouteTwoTerminalNet(board, ScopeOf({net}), config, RoutingTraceContext(sink), nullptr, {}, {}, {}, {})));
    run.traces.push_back(sink.Events());
  }
  std::vector<int32_t> all;
  for (int32_t net = 1; net <= 12; ++net) all.push_back(net);
  run.scope = WithoutRuntime(RouteSelectedNets(board, ScopeOf(all), config));
  if (cache) run.statistics = cache->Statistics();
  return run;
}

TEST(MazeRouterThreadsTest, CacheBroadPhaseAndPrefillChangeNothing) {
  const BusyRun reference = RouteBusyBoard(Mode::NoCache);
  ASSERT_GE(reference.scope.metrics.routed_connections, 10u);
  ASSERT_GT(reference.scope.metrics.via_count, 0u);
  for (int repeat = 0; repeat < 3; ++repeat) {
    for (const Mode mode : {Mode::CacheWithoutPrefill, Mode::CacheBroadPhaseAndPrefill}) {
      const BusyRun run = RouteBusyBoard(mode);
      for (size_t i = 0; i < reference.connections.size(); ++i) {
        EXPECT_EQ(run.connections[i], reference.connections[i]) << "net " << i + 1 << " mode " << int(mode);
        ASSERT_EQ(run.traces[i].size(), reference.traces[i].size()) << "net " << i + 1 << " mode " << int(mode);
        for (size_t e = 0; e < run.traces[i].size(); ++e) {
          ASSERT_EQ(run.traces[i][e], reference.traces[i][e])
              << "net " << i + 1 << " event " << e << " mode " << int(mode);
        }
      }
      EXPECT_EQ(run.scope, reference.scope) << "mode " << int(mode);
      // The cache did answer: from its tables, and with the broad phase
      // from rasters too.
      EXPECT_GT(run.statistics.step_hits, 0u);
      EXPECT_GT(run.statistics.via_hits, 0u);
      if (mode == Mode::CacheBroadPhaseAndPrefill) {
        EXPECT_GT(run.statistics.raster_hits, 0u);
      }
    }
  }
}

// Searches on several threads at once, each with its own cache over one
// shared broad phase, agree with one another.
TEST(MazeRouterThreadsTest, ConcurrentSearchesWithTheirOwnCaches) {
  const Board board = BusyBoard();
  RoutingConfig config = FixtureConfig();
  const auto broad_phase = compute::MakeCpuBroadPhase(2);
  config.broad_phase = broad_phase.get();
  config.prefill_threads = 2;
  std::vector<int32_t> all;
  for (int32_t net = 1; net <= 12; ++net) all.push_back(net);
  RoutingConfig plain = FixtureConfig();
  plain.use_legality_cache = false;
  const MazeRouteResult expected = WithoutRuntime(RouteSelectedNets(board, ScopeOf(all), plain));
  std::vector<MazeRouteResult> results(4);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < results.size(); ++i) {
    workers.emplace_back([&, i] {
      RoutingConfig own = config;
      LegalityCache cache(own);
      own.legality_cache = &cache;
      results[i] = WithoutRuntime(RouteSelectedNets(board, ScopeOf(all), own));
    });
  }
  for (std::thread& t : workers) t.join();
  for (const MazeRouteResult& r : results) EXPECT_EQ(r, expected);
}

// Takes the search's expansions as they are traced and, at the given one,
// holds the search until another thread has cancelled the run: the cancel
// then always lands inside the search, however the threads are scheduled.
class CancelAtExpansionSink : public RoutingTraceSink {
 public:
  CancelAtExpansionSink(uint64_t expansion, std::latch& reached, std::latch& cancelled)
      : expansion_(expansion), reached_(reached), cancelled_(cancelled) {}

  bool Enabled(TraceLevel level) const override { return TraceLevelAdmits(TraceLevel::full_geometry, level); }
  bool Discards(const RoutingTraceEnvelope& envelope) const override {
    return envelope.type != TraceEvent::state_popped;
  }
  void Emit(const RoutingTraceEnvelope& envelope) override {
    if (envelope.type != TraceEvent::state_popped || envelope.decision != TraceDecision::accepted) return;
    if (++expanded_ != expansion_) return;
    reached_.count_down();
    cancelled_.wait();
  }
  uint64_t Expanded() const { return expanded_; }

 private:
  uint64_t expansion_;
  std::latch& reached_;
  std::latch& cancelled_;
  uint64_t expanded_ = 0;
};

// A cancel from another thread, landing mid-search, stops the search at its
// next poll.
TEST(MazeRouterThreadsTest, CancelFromAnotherThreadStopsTheSearch) {
  Board board = BusyBoard();
  RoutingConfig config = FixtureConfig();
  config.grid_step = 50000;
  config.stackup.enabled = {true, false};
  RoutingControl control;
  constexpr uint64_t kCancelAt = 1500;
  std::latch reached(1);
  std::latch cancelled(1);
  std::thread canceller([&] {
    reached.wait();
    control.Cancel();
    cancelled.count_down();
  });
  CancelAtExpansionSink sink(kCancelAt, reached, cancelled);
  const MazeRouteResult result =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(sink), &control, {}, {}, {}, {});
  // A search that ends before the chosen expansion must not leave the
  // canceller waiting.
  if (sink.Expanded() < kCancelAt) reached.count_down();
  canceller.join();
  ASSERT_GE(sink.Expanded(), kCancelAt) << "the search ended before the cancel could land";
  EXPECT_EQ(result.status, RouteRunStatus::cancelled);
  ASSERT_FALSE(result.issues.empty());
  EXPECT_EQ(result.issues.front().code, "ROUTING_CANCELLED");
  // Stopped at the first poll after the cancel, with no copper laid.
  EXPECT_GT(result.metrics.expansions, kCancelAt);
  EXPECT_EQ((result.metrics.expansions - 1) % 1024, 0u);
  EXPECT_EQ(result.metrics.unrouted_connections, 1u);
  EXPECT_TRUE(result.preview.segments.empty());
}

}  // namespace
}  // namespace router::routing
