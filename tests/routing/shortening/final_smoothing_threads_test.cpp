// The lines pass's workers: any number of them gives the one result, and a
// worker's failure reaches the caller after every worker has been joined.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/thread_placement.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using cleanup_detail::ForEachNetOnWorkers;
using namespace smoothing_testing;

std::shared_ptr<const ThreadPlacement> Helpers(uint64_t count) {
  return std::make_shared<const ThreadPlacement>(ThreadPlacement{count, {}});
}

FinalSmoothingResult SmoothWith(uint64_t threads, const Board& board, const RoutingScope& scope,
                                const RoutingConfig& config, const RoutePreview& route) {
  const ScopedThreadPlacement placement(Helpers(threads));
  return cleanup_detail::SmoothFinishedRoute45With(PassesThatChangeNothing(), board, scope, config, route, nullptr, 8,
                                                   12, 0, 16, kPadEntryLimits);
}

void ExpectSame(const FinalSmoothingResult& a, const FinalSmoothingResult& b) {
  EXPECT_EQ(a.preview, b.preview);
  EXPECT_EQ(a.validation.issues, b.validation.issues);
  EXPECT_EQ(a.improved, b.improved);
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.rejection_issues, b.rejection_issues);
  EXPECT_EQ(a.stage_rejections, b.stage_rejections);
  EXPECT_EQ(a.nets_changed, b.nets_changed);
  EXPECT_EQ(a.nets_unchanged, b.nets_unchanged);
  EXPECT_EQ(a.metrics.shortcuts_evaluated, b.metrics.shortcuts_evaluated);
  EXPECT_EQ(a.metrics.shortcuts_accepted, b.metrics.shortcuts_accepted);
  EXPECT_EQ(a.metrics.output_segments, b.metrics.output_segments);
  EXPECT_EQ(a.metrics.output_length_nm, b.metrics.output_length_nm);
}

TEST(FinalSmoothingThreadsTest, OneTwoAndEightWorkersGiveOneResult) {
  const int32_t nets = 12;
  const Board board = StaircaseBoard(nets);
  RoutePreview route = StaircaseRoute(nets);
  // Net 5's copper strays across net 6's staircase: its shortcut is refused
  // while the other nets' stand.
  route.segments.push_back(RouteSegment{{3 * kMm, 25 * kMm}, {3 * kMm, 32 * kMm}, 0, 250000, 5});
  const FinalSmoothingResult one = SmoothWith(1, board, ScopeOf(nets), OctilinearConfig(), route);
  EXPECT_GT(one.nets_changed, 0u);
  for (const uint64_t threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    ExpectSame(one, SmoothWith(threads, board, ScopeOf(nets), OctilinearConfig(), route));
  }
}

TEST(FinalSmoothingThreadsTest, OneTwoAndEightWorkersGiveOneResultOnAnOriginal) {
  ROUTER_REQUIRE_BOARDS();
  const testing::RoutedBoard original = testing::LoadRoutedBoard(::router::testing::BoardsDir(), "ecc83-pp");
  const FinalSmoothingResult one = SmoothWith(1, original.board, original.scope, original.config, original.preview);
  EXPECT_TRUE(one.improved) << one.outcome;
  for (const uint64_t threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    ExpectSame(one, SmoothWith(threads, original.board, original.scope, original.config, original.preview));
  }
}

TEST(FinalSmoothingThreadsTest, TheFailureOfTheLowestNetReachesTheCaller) {
  for (const uint64_t threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> worked(40);
    std::string message;
    try {
      ForEachNetOnWorkers(worked.size(), threads, nullptr, [&](uint64_t index) {
        worked[index].store(1);
        if (index == 9 || index == 23) throw std::runtime_error("net at " + std::to_string(index));
      });
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, "net at 9");
    for (uint64_t i = 0; i < 9; ++i) EXPECT_EQ(worked[i].load(), 1) << i;
    if (threads == 1) {
      EXPECT_EQ(worked[10].load(), 0);
    }
  }
}

TEST(FinalSmoothingThreadsTest, NoNetIsClaimedAfterCancellation) {
  RoutingControl control;
  control.Cancel();
  for (const uint64_t threads : {1u, 4u}) {
    std::atomic<uint64_t> worked{0};
    ForEachNetOnWorkers(10, threads, &control, [&](uint64_t) { worked.fetch_add(1); });
    EXPECT_EQ(worked.load(), 0u);
  }
  std::atomic<uint64_t> worked{0};
  ForEachNetOnWorkers(10, 4, nullptr, [&](uint64_t) { worked.fetch_add(1); });
  EXPECT_EQ(worked.load(), 10u);
}

}  // namespace
}  // namespace router::routing
