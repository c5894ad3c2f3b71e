#include "routing/maze/legality_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "routing/maze/broad_phase.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using compute::MakeCpuBroadPhase;
using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

constexpr int64_t kStep = 500000;
constexpr int64_t kReach = 125000 + 250000;  // half the default width plus the clearance

// A 20 x 10 mm board with a pad of net 1, a tiny pad of net 2 at (16, 5) mm
// and a track of net 2 across x = 10 mm from y = 2 to 8 mm.
Board CacheBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "R1", Point{3 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  const uint64_t g = AddFootprint(board, "R2", Point{16 * kMm, 5 * kMm});
  AddSmdPad(board, g, "1", Point{0, 0}, Point{100000, 100000}, 2);
  board.tracks.push_back(Track{Point{10 * kMm, 2 * kMm}, Point{10 * kMm, 8 * kMm}, 250000, "F.Cu", 2, "B"});
  board.RebuildDerivedData();
  return board;
}

LegalityCacheStatistics Stats(const LegalityCache& cache) { return cache.Statistics(); }

TEST(LegalityCacheTest, DirectionsAreTheAxesThenTheDiagonals) {
  const auto& offsets = LegalityCache::StepOffsets(kStep);
  EXPECT_EQ(offsets[0], (Point{-kStep, 0}));
  EXPECT_EQ(offsets[3], (Point{kStep, 0}));
  EXPECT_EQ(offsets[4], (Point{-kStep, -kStep}));
  EXPECT_EQ(LegalityCache::DirectionOf(Point{kStep, kStep}, kStep), 7u);
  EXPECT_EQ(LegalityCache::DirectionOf(Point{0, -kStep}, kStep), 1u);
  EXPECT_EQ(LegalityCache::DirectionOf(Point{2 * kStep, 0}, kStep), std::nullopt);
  EXPECT_EQ(LegalityCache::DirectionOf(Point{0, 0}, kStep), std::nullopt);
  // Another step rebuilds the thread's table.
  EXPECT_EQ(LegalityCache::DirectionOf(Point{-7, 7}, 7), 5u);
  EXPECT_EQ(LegalityCache::StepOffsets(kStep)[6], (Point{kStep, -kStep}));
}

TEST(LegalityCacheTest, UnpreparedCacheAsksTheEmptyModelAndCountsNothing) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  EXPECT_FALSE(cache.StepLegal(1, 0, Point{5 * kMm, 5 * kMm}, 3, kReach, AnglePolicy::orthogonal));
  EXPECT_EQ(cache.StepVerdict(1, 0, Point{5 * kMm, 5 * kMm}, 3, kReach, AnglePolicy::orthogonal).Code(),
            "ROUTING_GEOMETRY_INVALID");
  EXPECT_FALSE(cache.ViaLegal(1, Point{5 * kMm, 5 * kMm}, board, config));
  EXPECT_EQ(Stats(cache), LegalityCacheStatistics{});
}

TEST(LegalityCacheTest, PrepareTwiceOnOneBoardBuildsOnce) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_EQ(Stats(cache).geometry_rebuilds, 1u);
  EXPECT_EQ(Stats(cache).invalidations, 1u);
  EXPECT_TRUE(cache.geometry.Valid());
  EXPECT_TRUE(cache.OnLattice(Point{0, 0}));
  EXPECT_FALSE(cache.OnLattice(Point{1, 0}));
  EXPECT_FALSE(cache.OnLattice(Point{cache.Origin().x - kStep, 0}));
}

TEST(LegalityCacheTest, PrepareRefusesAnotherConfiguration) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  RoutingConfig step = config;
  step.grid_step = 250000;
  RoutingConfig name = config;
  name.stackup = RoutingStackup({"F.Cu", "In1.Cu"}, {true, true});
  RoutingConfig flag = config;
  flag.stackup.enabled = {true, false};
  RoutingConfig count = config;
  count.stackup = RoutingStackup({"F.Cu", "In1.Cu", "B.Cu"}, {true, true, true});
  for (const RoutingConfig* other : {&step, &name, &flag, &count}) EXPECT_FALSE(cache.Prepare(board, *other));
  EXPECT_EQ(Stats(cache).geometry_rebuilds, 1u);
}

TEST(LegalityCacheTest, CachedStepsAgreeWithTheClassifier) {
  const Board board = CacheBoard();
  RoutingConfig config = FixtureConfig();
  const auto broad_phase = MakeCpuBroadPhase(1);
  for (const bool with_broad_phase : {false, true}) {
    config.broad_phase = with_broad_phase ? broad_phase.get() : nullptr;
    LegalityCache cache(config);
    ASSERT_TRUE(cache.Prepare(board, config));
    const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
    for (int round = 0; round < 2; ++round) {
      for (int64_t x = 0; x <= 20 * kMm; x += kStep) {
        for (int64_t y = 0; y <= 10 * kMm; y += kStep) {
          for (size_t d = 0; d < 8; ++d) {
            const Point from{x, y};
            const Point offset = LegalityCache::StepOffsets(kStep)[d];
            const Point to{x + offset.x, y + offset.y};
            for (const int32_t net : {1, 2}) {
              const ConductorVerdict expected =
                  ClassifyRoutingSegment(geometry, from, to, 0, net, kReach, AnglePolicy::octilinear);
              const ConductorVerdict got = cache.StepVerdict(net, 0, from, d, kReach, AnglePolicy::octilinear);
              ASSERT_EQ(got.legality, expected.legality) << x << "," << y << " d" << d << " net " << net;
              ASSERT_EQ(got.obstacle, expected.obstacle);
              ASSERT_EQ(got.obstacle_label, expected.obstacle_label);
              ASSERT_EQ(cache.StepLegal(net, 0, from, d, kReach, AnglePolicy::octilinear), expected.Legal());
            }
          }
          const bool via = cache.ViaLegal(1, Point{x, y}, board, config);
          ASSERT_EQ(via, cache.ViaLegalOnBoard(1, Point{x, y}, board, config)) << x << "," << y;
        }
      }
    }
    const LegalityCacheStatistics s = Stats(cache);
    EXPECT_GT(s.step_hits, 0u);
    EXPECT_GT(s.via_hits, 0u);
    EXPECT_GT(s.via_fills, 0u);
    if (with_broad_phase) {
      EXPECT_EQ(s.raster_builds, 1u);
      EXPECT_GT(s.raster_hits, 0u);
    } else {
      EXPECT_EQ(s.raster_hits, 0u);
    }
  }
}

TEST(LegalityCacheTest, RefusedStepIsReclassifiedOnceForItsReason) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point from{9500000, 5 * kMm};
  ASSERT_FALSE(cache.StepLegal(1, 0, from, 3, kReach, AnglePolicy::orthogonal));
  const uint64_t fills = Stats(cache).step_fills;
  const ConductorVerdict first = cache.StepVerdict(1, 0, from, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(first.Code(), "SEGMENT_COLLIDES");
  EXPECT_EQ(first.obstacle_label, "track");
  EXPECT_EQ(first.obstacle_net, 2);
  EXPECT_EQ(Stats(cache).step_fills, fills + 1);
  const uint64_t hits = Stats(cache).step_hits;
  const ConductorVerdict again = cache.StepVerdict(1, 0, from, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(Stats(cache).step_hits, hits + 1);
  EXPECT_EQ(again.legality, first.legality);
  EXPECT_EQ(again.obstacle, first.obstacle);
  EXPECT_EQ(again.obstacle_bounds, first.obstacle_bounds);
}

TEST(LegalityCacheTest, StepsOffTheLatticeAreClassifiedEveryTime) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  // From the lattice's last column, direction 3 ends outside it.
  const Point last{cache.Origin().x + static_cast<int64_t>(cache.Columns() - 1) * kStep, 5 * kMm};
  cache.StepLegal(1, 0, last, 3, kReach, AnglePolicy::orthogonal);
  cache.StepLegal(1, 0, last, 3, kReach, AnglePolicy::orthogonal);
  cache.StepLegal(1, 0, Point{1, 0}, 3, kReach, AnglePolicy::orthogonal);
  cache.StepLegal(1, 7, Point{0, 0}, 3, kReach, AnglePolicy::orthogonal);  // no such layer
  EXPECT_EQ(Stats(cache).step_fills + Stats(cache).step_hits, 0u);
}

TEST(LegalityCacheTest, AnotherWidthForgetsStepsButKeepsVias) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point p{5 * kMm, 5 * kMm};
  cache.StepLegal(1, 0, p, 3, kReach, AnglePolicy::orthogonal);
  cache.ViaLegal(1, p, board, config);
  cache.StepLegal(1, 0, p, 3, kReach + 1, AnglePolicy::orthogonal);
  EXPECT_EQ(Stats(cache).step_fills, 2u);
  cache.ViaLegal(1, p, board, config);
  EXPECT_EQ(Stats(cache).via_hits, 1u);
  EXPECT_EQ(cache.TableFor(1).width, kReach + 1);
}

TEST(LegalityCacheTest, AddedTrackForgetsOnlyNearbyStates) {
  Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point near{15 * kMm, 5 * kMm};
  const Point far{2 * kMm, 1 * kMm};
  EXPECT_TRUE(cache.StepLegal(1, 0, near, 3, kReach, AnglePolicy::orthogonal));
  EXPECT_TRUE(cache.StepLegal(1, 0, far, 3, kReach, AnglePolicy::orthogonal));
  board.tracks.push_back(Track{Point{15 * kMm, 3 * kMm}, Point{15 * kMm, 7 * kMm}, 250000, "F.Cu", 2, "B"});
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_EQ(Stats(cache).geometry_rebuilds, 2u);
  EXPECT_EQ(Stats(cache).invalidations, 2u);
  const LegalityCacheStatistics before = Stats(cache);
  EXPECT_FALSE(cache.StepLegal(1, 0, near, 3, kReach, AnglePolicy::orthogonal));
  EXPECT_EQ(Stats(cache).step_fills, before.step_fills + 1);
  EXPECT_TRUE(cache.StepLegal(1, 0, far, 3, kReach, AnglePolicy::orthogonal));
  EXPECT_EQ(Stats(cache).step_hits, before.step_hits + 1);
  // Taking the track away again forgets the refusal.
  board.tracks.pop_back();
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_TRUE(cache.StepLegal(1, 0, near, 3, kReach, AnglePolicy::orthogonal));
}

TEST(LegalityCacheTest, MovedFootprintForgetsEverything) {
  Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point far{18 * kMm, 1 * kMm};
  cache.StepLegal(1, 0, far, 3, kReach, AnglePolicy::orthogonal);
  board.footprints[0].position.x += kStep;
  board.RebuildDerivedData();
  ASSERT_TRUE(cache.Prepare(board, config));
  const uint64_t fills = Stats(cache).step_fills;
  cache.StepLegal(1, 0, far, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(Stats(cache).step_fills, fills + 1);
  EXPECT_EQ(Stats(cache).invalidations, 2u);
}

// Changes besides tracks, vias, arcs and placements must not leave stale
// verdicts behind: each one rebuilds the model and forgets every state.
TEST(LegalityCacheTest, ChangesOfZonesKeepoutsOutlinePadsDrawingsAndRulesForgetEverything) {
  const Point p{15 * kMm, 5 * kMm};
  struct Case {
    const char* name;
    void (*change)(Board&, RoutingConfig&);
  };
  const std::vector<Case> cases = {
      {"keep-out",
       [](Board& b, RoutingConfig&) {
         Keepout k;
         k.layers = {"F.Cu"};
         k.polygon = {{14 * kMm, 4 * kMm}, {17 * kMm, 4 * kMm}, {17 * kMm, 6 * kMm}, {14 * kMm, 6 * kMm}};
         k.name = "K";
         b.keepouts.push_back(k);
       }},
      {"keep-out zone",
       [](Board& b, RoutingConfig&) {
         Zone z;
         z.layers = {"F.Cu"};
         z.outline = {{14 * kMm, 4 * kMm}, {17 * kMm, 4 * kMm}, {17 * kMm, 6 * kMm}, {14 * kMm, 6 * kMm}};
         z.keep_tracks_out = true;
         b.zones.push_back(z);
       }},
      {"outline",
       [](Board& b, RoutingConfig&) {
         // The right edge moves in to x = 15.2 mm.
         for (Graphic& g : b.graphics) {
           for (Point& q : g.points) {
             if (q.x == 20 * kMm) q.x = 15200000;
           }
         }
       }},
      {"pad grown",
       [](Board& b, RoutingConfig&) { b.footprints[1].pads[0].size = Point{2 * kMm, 2 * kMm}; }},
      {"footprint clearance", [](Board& b, RoutingConfig&) { b.footprints[1].clearance = kMm; }},
      {"copper line on the board",
       [](Board& b, RoutingConfig&) {
         b.graphics.push_back(Graphic{GraphicKind::Line, {{15200000, 4 * kMm}, {15200000, 6 * kMm}}, 100000, "F.Cu"});
       }},
      {"copper line of a footprint",
       [](Board& b, RoutingConfig&) {
         b.footprints[1].graphics.push_back(
             Graphic{GraphicKind::Line, {{-800000, -kMm}, {-800000, kMm}}, 100000, "F.Cu"});
       }},
      {"Margin edge",
       [](Board& b, RoutingConfig&) {
         b.graphics.push_back(Graphic{GraphicKind::Line, {{15200000, 4 * kMm}, {15200000, 6 * kMm}}, 100000, "Margin"});
       }},
      {"clearance rule",
       [](Board&, RoutingConfig& c) {
         AreaRule rule;
         rule.name = "wide";
         rule.polygon = {{0, 0}, {20 * kMm, 0}, {20 * kMm, 10 * kMm}, {0, 10 * kMm}};
         rule.clearance = 5 * kMm;
         c.area_rules.push_back(rule);
       }},
  };
  for (const Case& c : cases) {
    Board board = CacheBoard();
    RoutingConfig config = FixtureConfig();
    LegalityCache cache(config);
    ASSERT_TRUE(cache.Prepare(board, config)) << c.name;
    ASSERT_TRUE(cache.StepLegal(1, 0, p, 3, kReach, AnglePolicy::orthogonal)) << c.name;
    c.change(board, config);
    board.RebuildDerivedData();
    ASSERT_TRUE(cache.Prepare(board, config)) << c.name;
    EXPECT_EQ(Stats(cache).geometry_rebuilds, 2u) << c.name;
    const bool expected = ClassifyRoutingSegment(BuildRoutingGeometry(board, config), p, Point{p.x + kStep, p.y}, 0, 1,
                                                 kReach, AnglePolicy::orthogonal)
                              .Legal();
    EXPECT_FALSE(expected) << c.name << ": the change should refuse the step";
    EXPECT_EQ(cache.StepLegal(1, 0, p, 3, kReach, AnglePolicy::orthogonal), expected) << c.name;
  }
}

TEST(LegalityCacheTest, ViaStatesFollowTheViaSize) {
  Board board = CacheBoard();
  RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  // 1 mm from the net-2 track's centre line: a 0.8 mm via keeps clear of
  // it, a 2 mm one does not. A search for a net with bigger vias must not be
  // answered from the states of the smaller ones.
  const Point p{11 * kMm, 5 * kMm};
  ASSERT_TRUE(cache.ViaLegal(1, p, board, config));
  RoutingConfig big = config;
  big.via_diameter = 2 * kMm;
  EXPECT_FALSE(cache.ViaLegalOnBoard(1, p, board, big));
  EXPECT_FALSE(cache.ViaLegal(1, p, board, big));
  EXPECT_TRUE(cache.ViaLegal(1, p, board, config));
}

TEST(LegalityCacheTest, EmptyInvalidationKeepsStatesAndDropsRefusalRecords) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point refused{9500000, 5 * kMm};
  cache.StepVerdict(1, 0, refused, 3, kReach, AnglePolicy::orthogonal);
  cache.StepLegal(1, 0, Point{2 * kMm, kMm}, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(cache.TableFor(1).refusals.size(), 1u);
  cache.Invalidate({});
  EXPECT_EQ(Stats(cache).invalidations, 2u);
  EXPECT_TRUE(cache.TableFor(1).refusals.empty());
  const LegalityCacheStatistics before = Stats(cache);
  cache.StepLegal(1, 0, Point{2 * kMm, kMm}, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(Stats(cache).step_hits, before.step_hits + 1);
  // The refused state stays; its reason is classified again.
  cache.StepVerdict(1, 0, refused, 3, kReach, AnglePolicy::orthogonal);
  EXPECT_EQ(Stats(cache).step_fills, before.step_fills + 1);
}

TEST(LegalityCacheTest, RastersCertifyForEveryNetOrOneNet) {
  const Board board = CacheBoard();
  RoutingConfig config = FixtureConfig();
  const auto broad_phase = MakeCpuBroadPhase(1);
  config.broad_phase = broad_phase.get();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point open{5 * kMm, 1 * kMm};
  EXPECT_TRUE(cache.RasterCertifies(0, 0, cache.CellIndex(open), 3, kReach));
  EXPECT_TRUE(cache.RasterCertifies(-3, 0, cache.CellIndex(open), 3, kReach));
  EXPECT_EQ(Stats(cache).raster_builds, 1u);
  // Beside the net-2 track only net 2 is certified.
  const Point beside{9500000, 5 * kMm};
  EXPECT_TRUE(cache.RasterCertifies(2, 0, cache.CellIndex(beside), 3, kReach));
  EXPECT_FALSE(cache.RasterCertifies(1, 0, cache.CellIndex(beside), 3, kReach));
  EXPECT_FALSE(cache.RasterCertifies(0, 0, cache.CellIndex(beside), 3, kReach));
  // A second width makes a second raster; dropping the broad phase drops them.
  cache.RasterCertifies(1, 0, cache.CellIndex(open), 3, kReach + 1);
  EXPECT_EQ(Stats(cache).raster_builds, 2u);
  config.broad_phase = nullptr;
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_FALSE(cache.RasterCertifies(0, 0, cache.CellIndex(open), 3, kReach));
}

TEST(LegalityCacheTest, RastersFollowAddedCopper) {
  Board board = CacheBoard();
  RoutingConfig config = FixtureConfig();
  const auto broad_phase = MakeCpuBroadPhase(1);
  config.broad_phase = broad_phase.get();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const Point p{15 * kMm, 5 * kMm};
  EXPECT_TRUE(cache.RasterCertifies(1, 0, cache.CellIndex(p), 3, kReach));
  board.tracks.push_back(Track{Point{15 * kMm, 3 * kMm}, Point{15 * kMm, 7 * kMm}, 250000, "F.Cu", 2, "B"});
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_EQ(Stats(cache).raster_refreshes, 1u);
  EXPECT_FALSE(cache.RasterCertifies(1, 0, cache.CellIndex(p), 3, kReach));
  EXPECT_TRUE(cache.RasterCertifies(2, 0, cache.CellIndex(p), 3, kReach));
  EXPECT_FALSE(cache.StepLegal(1, 0, p, 3, kReach, AnglePolicy::orthogonal));
}

// A conductor inside an area of wider clearance keeps that clearance from
// copper outside the area too; a raster must not certify it closer.
TEST(LegalityCacheTest, RastersKeepTheClearanceOfAreasWithoutObstacles) {
  const Board board = CacheBoard();
  RoutingConfig config = FixtureConfig();
  AreaRule rule;
  rule.name = "wide";
  // No obstacle lies in the area: the track of net 2 ends at x = 10.125 mm
  // and the pad of net 2 sits at x = 16 mm.
  rule.polygon = {{11 * kMm, 0}, {15 * kMm, 0}, {15 * kMm, 10 * kMm}, {11 * kMm, 10 * kMm}};
  rule.clearance = 2 * kMm;
  config.area_rules.push_back(rule);
  const auto broad_phase = MakeCpuBroadPhase(1);
  config.broad_phase = broad_phase.get();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  for (int64_t x = 11 * kMm; x <= 13 * kMm; x += kStep) {
    for (int64_t y = 2 * kMm; y <= 8 * kMm; y += kStep) {
      const bool expected = ClassifyRoutingSegment(geometry, Point{x, y}, Point{x + kStep, y}, 0, 1, kReach,
                                                   AnglePolicy::orthogonal)
                                .Legal();
      EXPECT_EQ(cache.StepLegal(1, 0, Point{x, y}, 3, kReach, AnglePolicy::orthogonal), expected) << x << "," << y;
    }
  }
}

TEST(LegalityCacheTest, PrefillWithoutThreadsStartsNothing) {
  const Board board = CacheBoard();
  const RoutingConfig config = FixtureConfig();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  Bounds region;
  region.Include(Point{2 * kMm, 2 * kMm});
  region.Include(Point{6 * kMm, 6 * kMm});
  cache.Prefill(1, region, kReach, AnglePolicy::orthogonal, board, config, 0);
  cache.StopPrefill();
  EXPECT_EQ(Stats(cache).prefilled, 0u);
  // Nor does an unprepared cache.
  LegalityCache fresh(config);
  fresh.Prefill(1, region, kReach, AnglePolicy::orthogonal, board, config, 4);
  fresh.StopPrefill();
  EXPECT_EQ(Stats(fresh).prefilled, 0u);
}

}  // namespace
}  // namespace router::routing
