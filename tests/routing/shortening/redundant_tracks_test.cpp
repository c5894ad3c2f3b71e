#include <gtest/gtest.h>

#include <vector>

#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

const RouteSegment kLink{{0, 0}, {2 * kMm, 0}, 0, 250000, 1};

// Pads of net 1 at (0, 0) and (2, 0) mm, and of net 2 at (0, 5) and (2, 5) mm.
PassHarness TwoNetHarness() {
  PassHarness h;
  h.board = OpenBoard(2);
  AddThroughPad(h.board, {0, 0}, 1, "A");
  AddThroughPad(h.board, {2 * kMm, 0}, 1, "B");
  AddThroughPad(h.board, {0, 5 * kMm}, 2, "C");
  AddThroughPad(h.board, {2 * kMm, 5 * kMm}, 2, "D");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(2);
  h.config = OctilinearConfig();
  return h;
}

TEST(RedundantTracksTest, ARouteWithoutALoopTakesOnePass) {
  PassHarness h = TwoNetHarness();
  h.route.segments = {kLink};
  cleanup_detail::RemoveRedundantTracks(h.Inputs(), {});
  EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{kLink}));
  EXPECT_EQ(h.result.metrics.deletion_passes, 1u);
  EXPECT_EQ(h.result.metrics.deletion_validations, 0u);
}

struct LoopCase {
  const char* name;
  bool other_finding;  // net 2 laid at a width its rules do not allow
  uint64_t passes;
};

// Two identical tracks join the pads of net 1: the later one closes the loop
// and goes. On a valid route each net works alone (the body's pass and the
// net's two rounds); with another finding the whole route is checked pass by
// pass, and the second pass finds no loop.
TEST(RedundantTracksTest, TheLaterOfTwoIdenticalTracksIsDeleted) {
  for (const LoopCase& c : {LoopCase{"valid route", false, 3}, LoopCase{"another finding", true, 2}}) {
    SCOPED_TRACE(c.name);
    PassHarness h = TwoNetHarness();
    const RouteSegment other{{0, 5 * kMm}, {2 * kMm, 5 * kMm}, 0, c.other_finding ? 200000 : 250000, 2};
    h.route.segments = {kLink, other, kLink};
    cleanup_detail::RemoveRedundantTracks(h.Inputs(), {});
    EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{kLink, other}));
    EXPECT_EQ(h.result.metrics.deletions_accepted, 1u);
    EXPECT_EQ(h.result.metrics.shortcuts_accepted, 1u);
    EXPECT_EQ(h.result.metrics.deletion_passes, c.passes);
    EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  }
}

TEST(RedundantTracksTest, LoopsClosedByAnArcOrOfNetsLeftAloneGiveNoCandidate) {
  PassHarness h = TwoNetHarness();
  RoutePreview route;
  route.segments = {kLink};
  route.arcs = {{{0, 0}, {1 * kMm, 1 * kMm}, {2 * kMm, 0}, 0, 250000, 1}};
  EXPECT_EQ(cleanup_detail::FindRedundantTracks(h.board, h.scope, h.config, route, nullptr, {}, 1),
            std::set<uint64_t>{});
  route.arcs.clear();
  route.segments = {kLink, kLink};
  EXPECT_EQ(cleanup_detail::FindRedundantTracks(h.board, h.scope, h.config, route, nullptr, {}, 1),
            std::set<uint64_t>{1});
  EXPECT_EQ(cleanup_detail::FindRedundantTracks(h.board, h.scope, h.config, route, nullptr, {1}, 1),
            std::set<uint64_t>{});
}

TEST(RedundantTracksTest, AnEndLeftOverlappingAnotherTrackIsAnOverlapJoint) {
  // T runs from F (0, 0) to E (1000, 0); U, not linked to F, passes 100 nm
  // from E. Taking out the segment S that also ended at E leaves T alone
  // there, overlapping U.
  const RouteSegment t{{0, 0}, {1000, 0}, 0, 300, 1};
  const RouteSegment u{{1100, -500}, {1100, 500}, 0, 300, 1};
  const RouteSegment s{{1000, 0}, {1000, 800}, 0, 300, 1};
  RoutePreview candidate;
  candidate.segments = {t, u};
  EXPECT_TRUE(cleanup_detail::LeavesAnOverlapJoint(candidate, s));
  candidate.vias = {{{1000, 0}, 400, 200, 1, 0, 1}};
  EXPECT_FALSE(cleanup_detail::LeavesAnOverlapJoint(candidate, s)) << "a via of the net at E";
  candidate.vias.clear();
  candidate.segments.push_back({{1000, -100}, {1000, 100}, 0, 300, 1});
  EXPECT_FALSE(cleanup_detail::LeavesAnOverlapJoint(candidate, s)) << "another track passes through E";
}

}  // namespace
}  // namespace router::routing
