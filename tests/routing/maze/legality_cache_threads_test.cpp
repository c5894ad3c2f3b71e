// The legality cache's prefill threads: what they fill, and that the owner
// may look up, invalidate and start again while they run.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "routing/maze/legality_cache.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

constexpr int64_t kStep = 500000;
constexpr int64_t kReach = 375000;

Board PrefillBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  board.tracks.push_back(Track{Point{10 * kMm, 2 * kMm}, Point{10 * kMm, 8 * kMm}, 250000, "F.Cu", 2, "B"});
  board.vias.push_back(Via{Point{6 * kMm, 6 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 2, "B"});
  board.RebuildDerivedData();
  return board;
}

// How many states prefill threads compute over the cells of columns c0..c1
// and rows r0..r1 of a fresh table: every step whose end is on the lattice,
// on every enabled layer, and one via per cell.
uint64_t ExpectedStates(const LegalityCache& cache, uint64_t c0, uint64_t c1, uint64_t r0, uint64_t r1,
                        uint64_t layers) {
  uint64_t count = 0;
  for (uint64_t r = r0; r <= r1; ++r) {
    for (uint64_t c = c0; c <= c1; ++c) {
      const Point p{cache.Origin().x + static_cast<int64_t>(c) * kStep, cache.Origin().y + static_cast<int64_t>(r) * kStep};
      for (const Point& offset : LegalityCache::StepOffsets(kStep)) {
        if (cache.OnLattice(Point{p.x + offset.x, p.y + offset.y})) count += layers;
      }
      ++count;
    }
  }
  return count;
}

// Waits until the prefill threads have added `expected` states; they add
// their counts when they finish.
bool AwaitPrefilled(const LegalityCache& cache, uint64_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (cache.Statistics().prefilled < expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return cache.Statistics().prefilled == expected;
}

TEST(LegalityCacheThreadsTest, PrefillComputesTheRegionAheadOfTheOwner) {
  const Board board = PrefillBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  Bounds region;
  region.Include(Point{8 * kMm, 3 * kMm});
  region.Include(Point{12 * kMm, 7 * kMm});
  cache.Prefill(1, region, kReach, AnglePolicy::octilinear, board, config, 3);
  const uint64_t c0 = static_cast<uint64_t>((8 * kMm - cache.Origin().x) / kStep);
  const uint64_t c1 = static_cast<uint64_t>((12 * kMm - cache.Origin().x) / kStep);
  const uint64_t r0 = static_cast<uint64_t>((3 * kMm - cache.Origin().y) / kStep);
  const uint64_t r1 = static_cast<uint64_t>((7 * kMm - cache.Origin().y) / kStep);
  ASSERT_TRUE(AwaitPrefilled(cache, ExpectedStates(cache, c0, c1, r0, r1, 2)));
  cache.StopPrefill();

  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const LegalityCacheStatistics before = cache.Statistics();
  uint64_t lookups = 0;
  for (int64_t x = 8 * kMm; x <= 12 * kMm; x += kStep) {
    for (int64_t y = 3 * kMm; y <= 7 * kMm; y += kStep) {
      for (RoutingLayer layer = 0; layer < 2; ++layer) {
        for (size_t d = 0; d < 8; ++d) {
          const Point offset = LegalityCache::StepOffsets(kStep)[d];
          const bool expected = ClassifyRoutingSegment(geometry, Point{x, y}, Point{x + offset.x, y + offset.y},
                                                       layer, 1, kReach, AnglePolicy::octilinear)
                                    .Legal();
          ASSERT_EQ(cache.StepLegal(1, layer, Point{x, y}, d, kReach, AnglePolicy::octilinear), expected);
          ++lookups;
        }
      }
      ASSERT_EQ(cache.ViaLegal(1, Point{x, y}, board, config), cache.ViaLegalOnBoard(1, Point{x, y}, board, config));
    }
  }
  const LegalityCacheStatistics after = cache.Statistics();
  EXPECT_EQ(after.step_hits - before.step_hits, lookups);
  EXPECT_EQ(after.step_fills, before.step_fills);
  EXPECT_EQ(after.via_fills, before.via_fills);
}

TEST(LegalityCacheThreadsTest, RegionLeftOfTheLatticeFillsColumnZero) {
  const Board board = PrefillBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  Bounds region;
  region.Include(Point{-100 * kMm, 2 * kMm});
  region.Include(Point{-90 * kMm, 4 * kMm});
  // More threads than rows: one thread per row.
  cache.Prefill(1, region, kReach, AnglePolicy::orthogonal, board, config, 64);
  const uint64_t r0 = static_cast<uint64_t>((2 * kMm - cache.Origin().y) / kStep);
  const uint64_t r1 = static_cast<uint64_t>((4 * kMm - cache.Origin().y) / kStep);
  EXPECT_TRUE(AwaitPrefilled(cache, ExpectedStates(cache, 0, 0, r0, r1, 2)));
}

// The owner keeps looking up, invalidating, re-preparing and starting new
// prefills while threads run; every answer stays the classifier's.
TEST(LegalityCacheThreadsTest, OwnerWorksBesideRunningPrefills) {
  Board board = PrefillBoard();
  const RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  Bounds everything;
  everything.Include(Point{-kMm, -kMm});
  everything.Include(Point{21 * kMm, 11 * kMm});
  for (int round = 0; round < 6; ++round) {
    cache.Prefill(1 + round % 2, everything, kReach, AnglePolicy::octilinear, board, config, 4);
    for (int64_t x = 0; x <= 20 * kMm; x += 3 * kStep) {
      for (int64_t y = 0; y <= 10 * kMm; y += 2 * kStep) {
        const int32_t net = 1 + (x / kStep) % 2;
        const bool expected = ClassifyRoutingSegment(geometry, Point{x, y}, Point{x + kStep, y}, 0, net, kReach,
                                                     AnglePolicy::octilinear)
                                  .Legal();
        ASSERT_EQ(cache.StepLegal(net, 0, Point{x, y}, 3, kReach, AnglePolicy::octilinear), expected);
        ASSERT_EQ(cache.ViaLegal(net, Point{x, y}, board, config), cache.ViaLegalOnBoard(net, Point{x, y}, board, config));
      }
    }
    if (round == 2) {
      Bounds box;
      box.Include(Point{5 * kMm, 5 * kMm}, kMm);
      cache.Invalidate({box});
    }
    if (round == 4) {
      ASSERT_TRUE(cache.Prepare(board, config));
    }
  }
  // The destructor stops the last prefill.
}

}  // namespace
}  // namespace router::routing
