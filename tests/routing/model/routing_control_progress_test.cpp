// Progress publishing with a hand-set clock: restarts and anchors, elapsed
// time without pauses, and the remaining-work estimate.

#include "routing/model/routing_control.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "routing/model/routing_control_support.h"

namespace router::routing {
namespace {

using testing::ManualClock;

TEST(RoutingEstimateTest, EstimateTexts) {
  constexpr int64_t kMaxMs = std::numeric_limits<int64_t>::max();
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    int64_t elapsed_ms;
    uint64_t completed;
    uint64_t total;
    std::string_view text;
  };
  const Case cases[] = {
      {10000, 10, 40, "~30 s at current rate"},
      {1500, 1, 100, "~2 min 29 s at current rate"},  // 148.5 s rounded up
      {999, 1000, 1001, "~1 s at current rate"},      // any positive fraction is a second
      {60000, 1, 61, "~1 h 0 min at current rate"},
      {5000, 3, 0, "Unknown: work not yet counted"},
      {0, 0, 0, "Unknown: work not yet counted"},
      {5000, 12, 10, "Complete"},
      {5000, 10, 10, "Complete"},
      {0, 5, 10, "Estimating..."},
      {-20, 5, 10, "Estimating..."},
      {5000, 0, 10, "Estimating..."},
      // Capped at 2^63 seconds.
      {kMaxMs, 1, kMax, "~2562047788015215 h 30 min at current rate"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimateRoutingWork(c.elapsed_ms, c.completed, c.total), c.text)
        << c.elapsed_ms << " ms, " << c.completed << " of " << c.total;
  }
}

TEST(RoutingEstimateTest, DurationTexts) {
  // Half the work done: the rest takes as long as the time so far.
  const std::pair<int64_t, std::string_view> cases[] = {
      {1, "~1 s"},             {59'000, "~59 s"},          {60'000, "~1 min 0 s"},
      {3'599'000, "~59 min 59 s"}, {3'600'000, "~1 h 0 min"}, {3'660'000, "~1 h 1 min"},
      {3'659'000, "~1 h 0 min"},   {172'800'000, "~48 h 0 min"}};
  for (const auto& [elapsed_ms, prefix] : cases) {
    EXPECT_EQ(EstimateRoutingWork(elapsed_ms, 1, 2), std::string(prefix) + " at current rate") << elapsed_ms;
  }
}

class ProgressTimingTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RoutingControl control{clock.Source()};
};

TEST_F(ProgressTimingTest, ElapsedAndRemainingAfterThirtySeconds) {
  control.BeginOperation(RoutingStage::Routing, 200, "connections", "net 1");
  RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage_elapsed, "0 s");
  EXPECT_EQ(snapshot.stage_remaining, "Estimating...");
  clock.AdvanceSeconds(30);
  control.Publish(RoutingStage::Routing, 50, 200, "net 9");
  snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.anchors.size(), 1u) << "the publish is no restart";
  EXPECT_EQ(snapshot.stage_elapsed, "30 s");
  EXPECT_EQ(snapshot.stage_remaining, "~1 min 30 s at current rate");
  EXPECT_EQ(snapshot.completed, 50u);
  EXPECT_EQ(snapshot.detail, "net 9");
  EXPECT_EQ(snapshot.unit, "connections");
}

TEST_F(ProgressTimingTest, PausedTimeIsExcluded) {
  control.BeginOperation(RoutingStage::Routing, 200, "connections", "");
  clock.AdvanceSeconds(12);
  control.SetPaused(true);
  clock.AdvanceSeconds(10);
  control.SetPaused(false);
  clock.AdvanceSeconds(8);
  control.Publish(RoutingStage::Routing, 50, 200, "");
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage_elapsed, "20 s");
  EXPECT_EQ(snapshot.stage_remaining, "~1 min 0 s at current rate");
}

TEST_F(ProgressTimingTest, RunningPauseIsExcludedToo) {
  control.BeginOperation(RoutingStage::Routing, 100, "connections", "");
  clock.AdvanceSeconds(5);
  control.SetPaused(true);
  clock.AdvanceSeconds(100);
  control.Publish(RoutingStage::Routing, 50, 100, "");
  EXPECT_EQ(control.Snapshot().stage_elapsed, "5 s");
  EXPECT_EQ(control.Snapshot().stage_remaining, "~5 s at current rate");
}

TEST_F(ProgressTimingTest, PhaseChangeMovesTheBaseline) {
  control.BeginOperation(RoutingStage::Routing, 200, "connections", "");
  clock.AdvanceSeconds(7);
  control.Publish(RoutingStage::Routing, 50, 200, "");
  control.SetPhase("rip-up");
  clock.AdvanceSeconds(20);
  control.Publish(RoutingStage::Routing, 100, 200, "");
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage_elapsed, "20 s");
  EXPECT_EQ(snapshot.stage_remaining, "~40 s at current rate");  // 20 s x 100 / 50
  ASSERT_EQ(snapshot.anchors.size(), 2u);
  EXPECT_EQ(snapshot.anchors[1], (ProgressAnchor{1, RoutingStage::Routing, 50, 200, "rip-up", "connections", ""}));
}

TEST_F(ProgressTimingTest, SamePhaseKeepsTheBaseline) {
  control.SetPhase("global");
  control.BeginOperation(RoutingStage::Routing, 10, "nets", "");
  clock.AdvanceSeconds(4);
  control.SetPhase("global");
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.anchors.size(), 2u);
  EXPECT_EQ(snapshot.stage_elapsed, "4 s");
}

TEST_F(ProgressTimingTest, RestartRules) {
  control.BeginOperation(RoutingStage::Routing, 100, "connections", "");
  struct Step {
    RoutingStage stage;
    uint64_t completed;
    uint64_t total;
    bool restart;
  };
  const Step steps[] = {
      {RoutingStage::Routing, 10, 100, false},    // more done
      {RoutingStage::Routing, 10, 100, false},    // the same
      {RoutingStage::Routing, 40, 100, false},
      {RoutingStage::Routing, 30, 100, true},     // count went backwards
      {RoutingStage::Routing, 30, 120, true},     // total changed
      {RoutingStage::CleaningUp, 30, 120, true},  // stage changed
      {RoutingStage::CleaningUp, 500, 120, false},  // above the total: stored unchanged
  };
  std::size_t anchors = 1;
  for (const Step& step : steps) {
    clock.AdvanceSeconds(1);
    control.Publish(step.stage, step.completed, step.total, "");
    anchors += step.restart ? 1 : 0;
    const RoutingProgress snapshot = control.Snapshot();
    EXPECT_EQ(snapshot.anchors.size(), anchors) << step.completed << "/" << step.total;
    EXPECT_EQ(snapshot.completed, step.completed);
    if (step.restart) {
      EXPECT_EQ(snapshot.stage_elapsed, "0 s");
    }
  }
  EXPECT_EQ(control.Snapshot().stage_remaining, "Complete");
}

TEST_F(ProgressTimingTest, TwoArgumentPublish) {
  control.BeginOperation(RoutingStage::Routing, 100, "connections", "");
  control.Publish(RoutingStage::Routing, 25, 100, "");
  control.Publish(RoutingStage::Routing, "net 12");
  RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.completed, 25u);
  EXPECT_EQ(snapshot.total, 100u);
  EXPECT_EQ(snapshot.detail, "net 12");
  EXPECT_EQ(snapshot.anchors.size(), 1u);

  control.Publish(RoutingStage::Validating, "design rules");
  snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage, RoutingStage::Validating);
  EXPECT_EQ(snapshot.completed, 0u);
  EXPECT_EQ(snapshot.total, 0u);
  EXPECT_EQ(snapshot.anchors.size(), 2u);
  EXPECT_EQ(snapshot.stage_elapsed, "0 s");
  EXPECT_EQ(snapshot.stage_remaining, "Unknown: work not yet counted");
}

TEST_F(ProgressTimingTest, FinishedStageReadsFinished) {
  control.BeginOperation(RoutingStage::Finished, 10, "connections", "");
  EXPECT_EQ(control.Snapshot().stage_remaining, "Finished");
  clock.AdvanceSeconds(3);
  control.Publish(RoutingStage::Finished, 2, 10, "");
  EXPECT_EQ(control.Snapshot().stage_remaining, "Finished");
  EXPECT_EQ(control.Snapshot().stage_elapsed, "3 s");
}

TEST_F(ProgressTimingTest, BeginWithoutTotalIsUncounted) {
  control.BeginOperation(RoutingStage::Preparing, 0, "nets", "loading");
  EXPECT_EQ(control.Snapshot().stage_remaining, "Unknown: work not yet counted");
}

TEST_F(ProgressTimingTest, FirstPublishSetsTheBaselineWithoutAnAnchor) {
  control.Publish(RoutingStage::Preparing, 0, 0, "start");
  RoutingProgress snapshot = control.Snapshot();
  EXPECT_TRUE(snapshot.anchors.empty());
  EXPECT_EQ(snapshot.stage_elapsed, "0 s");
  clock.AdvanceMs(5'999);
  control.Publish(RoutingStage::Preparing, 0, 0, "later");
  snapshot = control.Snapshot();
  EXPECT_TRUE(snapshot.anchors.empty());
  EXPECT_EQ(snapshot.stage_elapsed, "5 s");
}

TEST_F(ProgressTimingTest, CountBelowTheBaselineResetsItWithoutAnAnchor) {
  control.BeginOperation(RoutingStage::Routing, 100, "connections", "");
  control.Publish(RoutingStage::Routing, 60, 100, "");
  control.SetPhase("a");  // baseline at 60
  RoutingProgress remote = control.Snapshot();
  remote.completed = 10;
  control.Mirror(remote);
  clock.AdvanceSeconds(10);
  control.SetPhase("a");  // no restart, but the count is below the baseline
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.anchors.size(), 2u);
  EXPECT_EQ(snapshot.stage_elapsed, "0 s");
  clock.AdvanceSeconds(10);
  control.Publish(RoutingStage::Routing, 20, 100, "");
  EXPECT_EQ(control.Snapshot().stage_elapsed, "10 s");
  EXPECT_EQ(control.Snapshot().stage_remaining, "~1 min 20 s at current rate");  // 10 s x 80 / 10
}

TEST_F(ProgressTimingTest, TextsStandBetweenPublishes) {
  control.BeginOperation(RoutingStage::Routing, 10, "connections", "");
  clock.AdvanceSeconds(2);
  control.Publish(RoutingStage::Routing, 5, 10, "");
  clock.AdvanceSeconds(100);
  EXPECT_EQ(control.Snapshot().stage_elapsed, "2 s") << "snapshots never recompute";
}

}  // namespace
}  // namespace router::routing
