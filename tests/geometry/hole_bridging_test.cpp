#include "geometry/hole_bridging.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "geometry_printers.h"

namespace router::geometry {
namespace {

using Ring = std::vector<Point>;

Ring Square(int64_t x, int64_t y, int64_t side, bool ccw) {
  Ring r{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  if (!ccw) std::reverse(r.begin(), r.end());
  return r;
}

void ExpectNoBridge(const Region& region) {
  try {
    BridgeRegionHoles(region);
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no visible bridge for a fill hole");
  }
}

TEST(HoleBridgingTest, SingleHoleExample) {
  const Region region{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{{40, 40}, {40, 60}, {60, 60}, {60, 40}}}};
  EXPECT_EQ(BridgeRegionHoles(region), (Ring{{0, 0}, {40, 40}, {40, 60}, {60, 60}, {60, 40}, {40, 40}, {0, 0},
                                             {100, 0}, {100, 100}, {0, 100}}));
}

TEST(HoleBridgingTest, TrivialRegions) {
  const Ring outer = Square(0, 0, 100, true);
  EXPECT_EQ(BridgeRegionHoles({outer, {}}), outer);
  EXPECT_EQ(BridgeRegionHoles({outer, {{}, {}}}), outer);
  EXPECT_TRUE(BridgeRegionHoles({{}, {}}).empty());
  ExpectNoBridge({{}, {Square(10, 10, 5, false)}});
  // A hole outside the outer ring.
  ExpectNoBridge({outer, {Square(200, 200, 10, false)}});
}

TEST(HoleBridgingTest, NearestVisibleVertexWins) {
  // H = (50, 50) is equally far from all four ring corners: the lowest
  // ring position is tried first.
  const Ring outer{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const Ring centred{{50, 50}, {50, 60}, {60, 60}, {60, 50}};  // H = (50, 50)
  const Ring bridged = BridgeRegionHoles({outer, {centred}});
  EXPECT_EQ(bridged[0], (Point{0, 0}));
  EXPECT_EQ(bridged[1], (Point{50, 50}));

  // A hole hidden behind another: the blocker at x 20..30 stands between
  // the second hole and the ring's vertex (0, 50); the blocker (smaller key
  // vertex) is bridged first, and the second finds a visible vertex anyway.
  const Ring left_edge{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}};
  const Ring blocker{{20, 40}, {20, 60}, {30, 60}, {30, 40}};
  const Ring hidden{{40, 48}, {40, 52}, {44, 52}, {44, 48}};
  const Ring ring = BridgeRegionHoles({left_edge, {hidden, blocker}});
  EXPECT_EQ(ring.size(), 5u + 6u + 6u);
  // The blocker (smaller key vertex) is bridged first, to (0, 50).
  EXPECT_EQ(ring[4], (Point{0, 50}));
  EXPECT_EQ(ring[5], (Point{20, 40}));
}

TEST(HoleBridgingTest, BridgesNeverPassThroughVertices) {
  // A ring vertex exactly on the straight line from H to the nearest
  // vertex blocks that bridge.
  const Ring outer{{0, 0}, {10, 0}, {20, 0}, {100, 0}, {100, 100}, {0, 100}};
  const Ring hole{{30, 0 + 1}, {30, 10}, {40, 10}, {40, 1}};
  const Ring ring = BridgeRegionHoles({outer, {hole}});
  // (20,0) is nearest to H = (30,1) and visible.
  EXPECT_EQ(ring[3], (Point{30, 1}));
  EXPECT_EQ(ring[2], (Point{20, 0}));
  // A hole vertex coinciding with a ring vertex is not bridged to itself.
  const Ring touching{{0, 50}, {10, 60}, {10, 40}};
  const Ring ring2 = BridgeRegionHoles({{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}}, {touching}});
  for (size_t i = 0; i + 1 < ring2.size(); ++i) EXPECT_NE(ring2[i], ring2[i + 1]);
}

// The bridged ring covers exactly the region: no difference either way
// under the non-zero rule, and the vertex count grows by m + 2 per hole.
TEST(HoleBridgingTest, RandomRegionsKeepTheirArea) {
  std::mt19937_64 rng(8);
  for (int round = 0; round < 30; ++round) {
    const int64_t cell = 1000;
    Region region{Square(0, 0, 20 * cell, true), {}};
    std::uniform_int_distribution<int64_t> inset(10, 300);
    std::bernoulli_distribution keep(0.4);
    size_t expected = 4;
    for (int64_t i = 1; i < 19; i += 2) {
      for (int64_t j = 1; j < 19; j += 2) {
        if (!keep(rng)) continue;
        const int64_t a = inset(rng), b = inset(rng);
        Ring hole{{i * cell + a, j * cell + b}, {i * cell + a, (j + 1) * cell - b}, {(i + 1) * cell - a, (j + 1) * cell - b},
                  {(i + 1) * cell - a, j * cell + b}};
        if (keep(rng)) hole.insert(hole.begin() + 1, {i * cell + a, j * cell + cell / 2});
        expected += hole.size() + 2;
        region.holes.push_back(hole);
      }
    }
    const Ring ring = BridgeRegionHoles(region);
    EXPECT_EQ(ring.size(), expected);
    EXPECT_EQ(ring.front(), region.outer.front());
    PathSet whole{region.outer};
    whole.insert(whole.end(), region.holes.begin(), region.holes.end());
    PolygonStatus status;
    EXPECT_TRUE(Difference({ring}, whole, FillRule::NonZero, &status).empty());
    EXPECT_EQ(status, PolygonStatus::Ok);
    EXPECT_TRUE(Difference(whole, {ring}, FillRule::NonZero, &status).empty());
    EXPECT_EQ(status, PolygonStatus::Ok);
    EXPECT_DOUBLE_EQ(CoveredArea(Union({ring}, FillRule::NonZero)), CoveredArea(whole));
  }
}

}  // namespace
}  // namespace router::geometry
