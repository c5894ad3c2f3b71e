#include <gtest/gtest.h>

#include <vector>

#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

// Net 1 joins pads A (0, 0), B (6 mm, 0) and C (3 mm, 6 mm) at a free branch
// point J (3 mm, 3 mm): A and B each through a free corner 3 mm up, C
// straight down. 15 mm of copper.
PassHarness JunctionHarness(AnglePolicy policy) {
  PassHarness h;
  h.board = OpenBoard(1);
  AddThroughPad(h.board, {0, 0}, 1, "A");
  AddThroughPad(h.board, {6 * kMm, 0}, 1, "B");
  AddThroughPad(h.board, {3 * kMm, 6 * kMm}, 1, "C");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(1);
  h.config = OctilinearConfig();
  h.config.angle_policy = policy;
  const auto at = [](int64_t x, int64_t y) { return Point{x * kMm, y * kMm}; };
  const auto segment = [](Point a, Point b) { return RouteSegment{a, b, 0, 250000, 1}; };
  h.route.segments = {segment(at(0, 0), at(0, 3)), segment(at(0, 3), at(3, 3)), segment(at(6, 0), at(6, 3)),
                      segment(at(6, 3), at(3, 3)), segment(at(3, 6), at(3, 3))};
  return h;
}

struct JunctionCase {
  const char* name;
  AnglePolicy policy;
  uint64_t budget;
  Point moved_to;
  bool exhausted;
};

// Seven places are tried in order of their spoke sums: the centroid
// (3, 2) mm, the midpoint (3, 0) of A and B, those of A and C and of B and
// C, then A, B and C. Octilinear, only (3, 0) mm reaches every pad straight,
// and with no budget each other place counts one candidate; at any angle the
// centroid comes first, and no later place compares better.
TEST(JunctionTighteningTest, TheBestPlaceIsKeptAndEachPlaceCountsOnce) {
  const std::vector<JunctionCase> cases = {
      {"octilinear without budget", AnglePolicy::octilinear, 0, {3 * kMm, 0}, true},
      {"any angle", AnglePolicy::any_angle, 0, {3 * kMm, 2 * kMm}, false},
  };
  for (const JunctionCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassHarness h = JunctionHarness(c.policy);
    uint64_t budget = c.budget;
    cleanup_detail::TightenJunctions(h.Inputs(), {}, budget);
    EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 7u);
    EXPECT_EQ(h.result.metrics.shortcuts_accepted, 1u);
    EXPECT_EQ(h.result.metrics.search_budget_exhausted, c.exhausted);
    EXPECT_EQ(h.result.metrics.searches, 0u);
    EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
    const auto spoke = [&](Point far) { return RouteSegment{c.moved_to, far, 0, 250000, 1}; };
    EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{spoke({0, 0}), spoke({6 * kMm, 0}),
                                                           spoke({3 * kMm, 6 * kMm})}));
  }
}

TEST(JunctionTighteningTest, NetsLeftAloneAndTwoWayNodesAreNotVisited) {
  PassHarness h = JunctionHarness(AnglePolicy::octilinear);
  const RoutePreview before = h.route;
  uint64_t budget = 5;
  cleanup_detail::TightenJunctions(h.Inputs(), {1}, budget);
  EXPECT_EQ(h.route, before);
  h.route.segments.pop_back();  // J now joins two branches only
  const RoutePreview two_way = h.route;
  cleanup_detail::TightenJunctions(h.Inputs(), {}, budget);
  EXPECT_EQ(h.route, two_way);
  EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 0u);
  EXPECT_EQ(budget, 5u);
}

}  // namespace
}  // namespace router::routing
