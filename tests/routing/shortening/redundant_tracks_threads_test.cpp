// The redundant-track pass's per-net workers and the smoothing around them:
// eight workers give the route one gives, and a rerun gives it again.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/thread_placement.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

struct PassRun {
  RoutePreview route;
  RouteCleanupMetrics metrics;
  std::set<int32_t> changed;
};

// Nets 1..`nets` each join their two pads by a staircase and, later in the
// route, by a diagonal that closes a loop.
PassRun RemoveWith(uint64_t threads, int32_t nets) {
  PassHarness h;
  h.board = StaircaseBoard(nets);
  h.scope = ScopeOf(nets);
  h.config = OctilinearConfig();
  for (int32_t net = 1; net <= nets; ++net) {
    for (const RouteSegment& s : Staircase(net)) h.route.segments.push_back(s);
  }
  for (int32_t net = 1; net <= nets; ++net) h.route.segments.push_back(Diagonal(net));
  const ScopedThreadPlacement placement(std::make_shared<const ThreadPlacement>(ThreadPlacement{threads, {}}));
  cleanup_detail::RemoveRedundantTracks(h.Inputs(), {});
  return {h.route, h.result.metrics, h.changed};
}

void ExpectSamePass(const PassRun& a, const PassRun& b) {
  EXPECT_EQ(a.route, b.route);
  EXPECT_EQ(a.changed, b.changed);
  EXPECT_EQ(a.metrics.deletions_accepted, b.metrics.deletions_accepted);
  EXPECT_EQ(a.metrics.deletion_passes, b.metrics.deletion_passes);
  EXPECT_EQ(a.metrics.deletion_validations, b.metrics.deletion_validations);
  EXPECT_EQ(a.metrics.shortcuts_evaluated, b.metrics.shortcuts_evaluated);
  EXPECT_EQ(a.metrics.shortcuts_accepted, b.metrics.shortcuts_accepted);
}

TEST(RedundantTracksThreadsTest, EightWorkersDeleteWhatOneDeletes) {
  const int32_t nets = 12;
  const PassRun one = RemoveWith(1, nets);
  // Each net's loop loses one track.
  EXPECT_EQ(one.metrics.deletions_accepted, static_cast<uint64_t>(nets));
  EXPECT_EQ(one.route.segments.size(), static_cast<size_t>(nets * 4));
  EXPECT_EQ(one.changed.size(), static_cast<size_t>(nets));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ExpectSamePass(one, RemoveWith(8, nets));
  }
}

FinalSmoothingResult SmoothWith(uint64_t threads, const testing::RoutedBoard& original) {
  const ScopedThreadPlacement placement(std::make_shared<const ThreadPlacement>(ThreadPlacement{threads, {}}));
  return SmoothFinishedRoute45(original.board, original.scope, original.config, original.preview, nullptr, 8, 12, 0,
                               16, kPadEntryLimits);
}

// Every built pass, its workers included, on a small original.
TEST(RedundantTracksThreadsTest, TheSmoothedOriginalIsOneRouteOnOneOrEightThreadsAndOnARerun) {
  ROUTER_REQUIRE_BOARDS();
  const testing::RoutedBoard original = testing::LoadRoutedBoard(::router::testing::BoardsDir(), "ecc83-pp");
  const FinalSmoothingResult one = SmoothWith(1, original);
  EXPECT_TRUE(one.improved) << one.outcome;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const FinalSmoothingResult other = SmoothWith(8, original);
    EXPECT_EQ(one.preview, other.preview);
    EXPECT_EQ(one.validation.issues, other.validation.issues);
    EXPECT_EQ(one.outcome, other.outcome);
    EXPECT_EQ(one.stage_rejections, other.stage_rejections);
    EXPECT_EQ(one.nets_changed, other.nets_changed);
    EXPECT_EQ(one.metrics.deletions_accepted, other.metrics.deletions_accepted);
    EXPECT_EQ(one.metrics.shortcuts_accepted, other.metrics.shortcuts_accepted);
  }
}

}  // namespace
}  // namespace router::routing
