// Run control on one thread: pause and cancel bookkeeping, the small
// publications, anchors, mirroring, reset and snapshots. Threaded behaviour
// (parking, waking, concurrent publishing) is in the threads tests.

#include "routing/model/routing_control.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "routing/model/routing_control_support.h"

namespace router::routing {
namespace {

using testing::ManualClock;

constexpr SteadyDuration kSecond = 1'000'000'000;

RoutePreview OneSegmentPreview(int32_t net) {
  RoutePreview preview;
  preview.segments.push_back(RouteSegment{{0, 0}, {1000, 0}, 0, 200, net});
  return preview;
}

TEST(RoutingControlTest, NewControlIsIdleWithTheDefaultRecord) {
  RoutingControl control;
  EXPECT_FALSE(control.Paused());
  EXPECT_FALSE(control.Cancelled());
  EXPECT_EQ(control.PauseWaiters(), 0);
  EXPECT_EQ(control.PausedDuration(), 0);
  EXPECT_EQ(control.CopperRevision(), 0u);
  EXPECT_EQ(control.AttemptBoardRevision(), 0u);
  EXPECT_EQ(control.SearchRevision(), 0u);
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot, RoutingProgress{});
  EXPECT_EQ(snapshot.stage, RoutingStage::Preparing);
  EXPECT_EQ(snapshot.unit, "connections attempted");
  EXPECT_EQ(snapshot.completed, 0u);
  EXPECT_EQ(snapshot.total, 0u);
  EXPECT_TRUE(snapshot.stage_elapsed.empty());
  EXPECT_TRUE(snapshot.stage_remaining.empty());
  EXPECT_TRUE(snapshot.anchors.empty());
  EXPECT_FALSE(snapshot.paused);
  EXPECT_FALSE(control.BoardConnectivity().known);
  EXPECT_FALSE(control.ProvisionalBoardConnectivity().known);
}

TEST(RoutingControlTest, StageNames) {
  const std::pair<int32_t, std::string_view> cases[] = {
      {0, "preparing"},   {1, "comparing net orders"}, {2, "routing"}, {3, "cleaning up"},
      {4, "validating"},  {5, "curving"},              {6, "writing"}, {7, "finished"},
      {8, "working"},     {-1, "working"},             {1000, "working"}};
  for (const auto& [value, name] : cases) EXPECT_EQ(RoutingStageName(static_cast<RoutingStage>(value)), name) << value;
}

TEST(RoutingControlTest, PerMilleClampsAndTruncates) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t completed;
    uint64_t total;
    uint64_t per_mille;
    bool determinate;
  };
  const Case cases[] = {
      {0, 0, 0, false},   {5, 0, 0, false},     {1, 3, 333, true},  {2, 3, 666, true},
      {12, 10, 1000, true}, {10, 10, 1000, true}, {0, 10, 0, true},
      // Large counts must not wrap when multiplied by 1000.
      {kMax, kMax, 1000, true}, {kMax / 2, kMax, 499, true}, {uint64_t{1} << 62, uint64_t{1} << 62, 1000, true},
  };
  for (const Case& c : cases) {
    RoutingProgress progress;
    progress.completed = c.completed;
    progress.total = c.total;
    EXPECT_EQ(progress.PerMille(), c.per_mille) << c.completed << "/" << c.total;
    EXPECT_EQ(progress.Determinate(), c.determinate) << c.completed << "/" << c.total;
  }
}

TEST(RoutingControlTest, PausedDurationCountsFinishedAndRunningPauses) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  control.SetPaused(true);
  EXPECT_TRUE(control.Paused());
  clock.AdvanceSeconds(2);
  EXPECT_EQ(control.PausedDuration(), 2 * kSecond) << "a running pause counts";
  control.SetPaused(true);  // a second request does not restart the pause clock
  clock.AdvanceSeconds(1);
  EXPECT_EQ(control.PausedDuration(), 3 * kSecond);
  control.SetPaused(false);
  EXPECT_FALSE(control.Paused());
  clock.AdvanceSeconds(5);
  EXPECT_EQ(control.PausedDuration(), 3 * kSecond);
  control.SetPaused(false);  // resuming while running changes nothing
  control.SetPaused(true);
  clock.AdvanceMs(500);
  control.SetPaused(false);
  EXPECT_EQ(control.PausedDuration(), 3 * kSecond + kSecond / 2);
}

TEST(RoutingControlTest, CancelRefusesLaterPausesAndAddsNoPauseTime) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  control.Cancel();
  EXPECT_TRUE(control.Cancelled());
  control.SetPaused(true);
  EXPECT_FALSE(control.Paused());
  clock.AdvanceSeconds(4);
  EXPECT_EQ(control.PausedDuration(), 0);
  // Not paused, so the stop test answers at once.
  EXPECT_TRUE(CancelRequested(&control));
}

TEST(RoutingControlTest, CancelEndsARunningPause) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  control.SetPaused(true);
  clock.AdvanceSeconds(3);
  control.Cancel();
  EXPECT_FALSE(control.Paused());
  clock.AdvanceSeconds(3);
  EXPECT_EQ(control.PausedDuration(), 3 * kSecond);
  EXPECT_TRUE(CancelRequested(&control));
}

TEST(RoutingControlTest, StopTestWithoutPauseNeverBlocks) {
  EXPECT_FALSE(CancelRequested(nullptr));
  RoutingControl control;
  EXPECT_FALSE(CancelRequested(&control));
  control.WaitWhilePaused();
  EXPECT_EQ(control.PauseWaiters(), 0);
  EXPECT_FALSE(control.Snapshot().paused);
}

TEST(RoutingControlTest, PauseRequestAloneIsNotReportedAsPaused) {
  RoutingControl control;
  control.SetPaused(true);
  EXPECT_TRUE(control.Paused());
  EXPECT_FALSE(control.Snapshot().paused) << "no engine thread has stopped yet";
}

TEST(RoutingControlTest, AnchorsKeepTheNewest256WithRisingOrdinals) {
  for (const auto& [restarts, first_ordinal] : {std::pair<int, uint64_t>{300, 44}, {257, 1}, {256, 0}, {3, 0}}) {
    RoutingControl control;
    for (int i = 0; i < restarts; ++i) control.BeginOperation(RoutingStage::Routing, 10, "nets", std::to_string(i));
    const RoutingProgress snapshot = control.Snapshot();
    const std::size_t expected = std::min(restarts, 256);
    ASSERT_EQ(snapshot.anchors.size(), expected) << restarts;
    for (std::size_t i = 0; i < expected; ++i) {
      EXPECT_EQ(snapshot.anchors[i].ordinal, first_ordinal + i) << restarts;
      EXPECT_EQ(snapshot.anchors[i].detail, std::to_string(first_ordinal + i)) << restarts;
    }
  }
}

TEST(RoutingControlTest, AnchorCallbackSeesEachAnchorAndMayReadTheControl) {
  RoutingControl control;
  std::vector<ProgressAnchor> seen;
  std::vector<std::size_t> anchors_in_snapshot;
  control.SetProgressAnchorCallback([&](const ProgressAnchor& anchor) {
    seen.push_back(anchor);
    // Runs outside the lock: a snapshot from here must not deadlock.
    anchors_in_snapshot.push_back(control.Snapshot().anchors.size());
  });
  control.SetPhase("global");
  control.BeginOperation(RoutingStage::Routing, 40, "nets", "net 3");
  control.Publish(RoutingStage::Routing, 5, 40, "net 4");  // no restart
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(anchors_in_snapshot, (std::vector<std::size_t>{1, 2}));
  // The anchor shows the record after the change, with the current phase.
  EXPECT_EQ(seen[1], (ProgressAnchor{1, RoutingStage::Routing, 0, 40, "global", "nets", "net 3"}));

  control.SetProgressAnchorCallback({});
  control.SetPhase("detail");
  EXPECT_EQ(seen.size(), 2u) << "an empty callable removes the callback";
  EXPECT_EQ(control.Snapshot().anchors.size(), 3u);
}

TEST(RoutingControlTest, CallbackExceptionReachesThePublisherAfterTheUpdate) {
  RoutingControl control;
  control.SetProgressAnchorCallback([](const ProgressAnchor&) { throw std::runtime_error("observer failed"); });
  EXPECT_THROW(control.BeginOperation(RoutingStage::Validating, 3, "checks", "drc"), std::runtime_error);
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage, RoutingStage::Validating);
  EXPECT_EQ(snapshot.anchors.size(), 1u);
  // The lock was released: the control still works.
  control.PublishTally(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(control.Snapshot().vias, 5u);
}

TEST(RoutingControlTest, TallyUnitAndGraphMetrics) {
  RoutingControl control;
  control.PublishTally(10, 2, 4, 5, 7, 123456);
  control.SetUnit("branches");
  control.PublishGraphMetrics(3, 40, 12, 6, 2, 9, 17);
  const RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.connections_routed, 10u);
  EXPECT_EQ(snapshot.connections_failed, 2u);
  EXPECT_EQ(snapshot.nets_routed, 4u);
  EXPECT_EQ(snapshot.nets_finished, 5u);
  EXPECT_EQ(snapshot.vias, 7u);
  EXPECT_EQ(snapshot.copper_nm, 123456u);
  EXPECT_EQ(snapshot.unit, "branches");
  EXPECT_TRUE(snapshot.anchors.empty()) << "SetUnit restarts nothing";
  EXPECT_EQ(snapshot.graph, (GraphMetrics{true, 3, 40, 12, 6, 2, 9, 17}));
}

TEST(RoutingControlTest, AttemptsAreListedAndTheirCopperKept) {
  RoutingControl control;
  control.PublishAttempt({1, 5, 2, 900, true}, 0, RoutePreview{});
  EXPECT_EQ(control.AttemptBoardRevision(), 0u) << "empty copper is not kept";
  EXPECT_EQ(control.AttemptBoard(1), RoutePreview{});

  control.PublishAttempt({2, 3, 1, 800, true}, 0, OneSegmentPreview(4));
  RoutePreview via_only;
  via_only.vias.push_back(RouteVia{{5, 5}, 600, 300, 4, 0, 1});
  control.PublishAttempt({3, 3, 2, 850, false}, 1, via_only);
  control.PublishAttempt({2, 9, 9, 9, false}, 2, OneSegmentPreview(8));  // same ordinal again
  EXPECT_EQ(control.AttemptBoardRevision(), 3u);
  EXPECT_EQ(control.AttemptBoard(2), OneSegmentPreview(4)) << "the first entry of an ordinal answers";
  EXPECT_EQ(control.AttemptBoard(3), via_only);
  EXPECT_EQ(control.AttemptBoard(77), RoutePreview{});

  const RoutingProgress snapshot = control.Snapshot();
  ASSERT_EQ(snapshot.attempts.size(), 4u);
  EXPECT_EQ(snapshot.attempts[0], (RoutingProgress::Attempt{1, 5, 2, 900, true}));
  EXPECT_EQ(snapshot.attempts[3].ordinal, 2u);
  EXPECT_EQ(snapshot.attempts_without_gain, 2u);
}

TEST(RoutingControlTest, NetActivityTimesFollowTheStates) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  const SteadyTime t0 = clock.Now();
  control.PublishNet(7, NetActivityState::Routed, 3, 3, 0);
  clock.AdvanceSeconds(1);
  control.PublishNet(2, NetActivityState::Queued, 4, 0, 0);
  clock.AdvanceSeconds(1);
  control.PublishNet(7, NetActivityState::Active, 3, 2, 0);  // keeps both times
  control.PublishNet(2, NetActivityState::Active, 4, 1, 0);
  const SteadyTime t2 = clock.Now();
  clock.AdvanceSeconds(1);
  control.PublishNet(2, NetActivityState::Active, 4, 2, 0);  // started stays
  control.PublishNet(2, NetActivityState::Failed, 4, 2, 2);
  const SteadyTime t3 = clock.Now();
  clock.AdvanceSeconds(1);
  control.PublishNet(2, static_cast<NetActivityState>(9), 5, 2, 2);  // stored, no time changes

  const std::vector<NetActivity> nets = control.Snapshot().nets;
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0], (NetActivity{7, NetActivityState::Active, 3, 2, 0, t0, t0}));
  EXPECT_EQ(nets[1], (NetActivity{2, static_cast<NetActivityState>(9), 5, 2, 2, t2, t3}));

  control.ResetNets();
  EXPECT_TRUE(control.Snapshot().nets.empty());
  control.PublishNet(2, NetActivityState::Queued, 1, 0, 0);
  EXPECT_EQ(control.Snapshot().nets.front(), (NetActivity{2, NetActivityState::Queued, 1, 0, 0, 0, 0}));
}

TEST(RoutingControlTest, MirrorAdoptsTheRecordAndItsSearchPicture) {
  RoutingControl control;
  int callbacks = 0;
  control.SetProgressAnchorCallback([&](const ProgressAnchor&) { ++callbacks; });
  control.BeginOperation(RoutingStage::Routing, 5, "nets", "local");
  ASSERT_EQ(callbacks, 1);
  const uint64_t search_revision = control.SearchRevision();

  RoutingProgress remote;
  remote.paused = true;
  remote.stage = RoutingStage::CleaningUp;
  remote.completed = 3;
  remote.total = 9;
  remote.phase = "remote phase";
  remote.unit = "checks";
  remote.anchors = {ProgressAnchor{10}, ProgressAnchor{11}, ProgressAnchor{12}};
  remote.negotiation.unsettled_nets = 4;
  remote.search.kind = "Grid";
  remote.search.ordinal = 50;
  remote.nets = {NetActivity{5, NetActivityState::Routed}};
  control.Mirror(remote);

  EXPECT_EQ(control.SearchRevision(), search_revision + 1);
  EXPECT_EQ(callbacks, 1) << "mirroring records no anchor";
  const RoutingProgress snapshot = control.Snapshot();
  ASSERT_EQ(snapshot.anchors.size(), 3u);
  EXPECT_EQ(snapshot.anchors[0].ordinal, 10u);
  EXPECT_EQ(snapshot.stage, RoutingStage::CleaningUp);
  EXPECT_EQ(snapshot.phase, "remote phase");
  EXPECT_EQ(snapshot.unit, "checks");
  EXPECT_TRUE(snapshot.paused) << "a mirrored pause shows in snapshots";
  EXPECT_EQ(snapshot.negotiation.unsettled_nets, 4u);
  EXPECT_EQ(snapshot.search, remote.search);
  EXPECT_EQ(control.SearchSnapshot(), remote.search);
  EXPECT_EQ(snapshot.nets, remote.nets);
  EXPECT_FALSE(control.Cancelled());
}

TEST(RoutingControlTest, MirrorHoldsARemoteRecordToTheLocalBounds) {
  RoutingControl control;
  RoutingProgress remote;
  for (uint64_t i = 0; i < 1000; ++i) remote.anchors.push_back(ProgressAnchor{i});
  remote.search.explored.assign(600, RouteSegment{});
  remote.search.explored_opacity.assign(600, 100);
  remote.search.frontier.assign(300, RouteSegment{});
  remote.search.candidate.assign(300, RouteSegment{});
  remote.search.endpoints.assign(300, RouteSegment{});
  control.Mirror(remote);
  const RoutingProgress snapshot = control.Snapshot();
  ASSERT_EQ(snapshot.anchors.size(), 256u);
  EXPECT_EQ(snapshot.anchors.front().ordinal, 744u) << "the newest anchors are kept";
  EXPECT_EQ(snapshot.anchors.back().ordinal, 999u);
  EXPECT_EQ(snapshot.search.explored.size(), 256u);
  EXPECT_EQ(snapshot.search.explored_opacity.size(), 256u);
  EXPECT_EQ(snapshot.search.frontier.size(), 256u);
  EXPECT_EQ(snapshot.search.candidate.size(), 256u);
  EXPECT_EQ(snapshot.search.endpoints.size(), 256u);
}

TEST(RoutingControlTest, MirrorKeepsProvisionalLiveNegotiation) {
  RoutingControl control;
  const NegotiationProgress live{true, 6, 2, 1, 0};
  control.ReplaceCopper({}, {}, {}, live);
  RoutingProgress remote;
  remote.negotiation = NegotiationProgress{false, 1, 1, 1, 1};
  control.Mirror(remote);
  EXPECT_EQ(control.Snapshot().negotiation, live) << "live copper received since is more recent";

  control.ReplaceCopper({}, {}, {}, NegotiationProgress{false, 0, 0, 0, 0});
  control.Mirror(remote);
  EXPECT_EQ(control.Snapshot().negotiation, remote.negotiation);
}

TEST(RoutingControlTest, ResetReturnsToANewControlButKeepsTheCallback) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  std::vector<uint64_t> ordinals;
  control.SetProgressAnchorCallback([&](const ProgressAnchor& anchor) { ordinals.push_back(anchor.ordinal); });
  control.BeginOperation(RoutingStage::Routing, 10, "nets", "a");
  control.SetPhase("b");
  control.PublishTally(1, 1, 1, 1, 1, 1);
  control.PublishNet(3, NetActivityState::Active, 1, 0, 0);
  control.PublishAttempt({1, 0, 0, 0, true}, 0, OneSegmentPreview(3));
  control.ReplaceCopper({RouteSegment{}}, {}, {}, NegotiationProgress{true, 1, 1, 1, 1});
  control.PublishBoardConnectivity(10, 3, false);
  control.PublishBoardConnectivity(10, 1, true);
  for (int i = 0; i < 5; ++i) control.PublishSearch(SearchPreview{"Grid"});
  control.Cancel();
  control.SetPaused(true);
  ASSERT_EQ(control.SearchRevision(), 5u);
  control.Mirror(RoutingProgress{});
  ASSERT_EQ(control.SearchRevision(), 6u);
  control.PublishSearch(SearchPreview{"Grid"});
  ASSERT_EQ(control.SearchRevision(), 7u);

  control.Reset();
  EXPECT_EQ(control.SearchRevision(), 8u) << "the search revision keeps rising";
  EXPECT_EQ(control.CopperRevision(), 0u);
  EXPECT_EQ(control.AttemptBoardRevision(), 0u);
  EXPECT_FALSE(control.Cancelled());
  EXPECT_FALSE(CancelRequested(&control));
  EXPECT_FALSE(control.Paused());
  EXPECT_EQ(control.PausedDuration(), 0);
  EXPECT_EQ(control.Snapshot(), RoutingProgress{});
  EXPECT_EQ(control.SearchSnapshot(), SearchPreview{});
  EXPECT_EQ(control.BoardConnectivity(), ConnectivitySummary{});
  EXPECT_EQ(control.ProvisionalBoardConnectivity(), ConnectivitySummary{});
  EXPECT_EQ(control.AttemptBoard(1), RoutePreview{});
  const RoutingPreview copper = control.CopperSnapshot();
  EXPECT_TRUE(copper.segments.empty() && copper.vias.empty() && copper.arcs.empty() && copper.arc_segments.empty());
  EXPECT_EQ(copper.revision, 0u);
  EXPECT_EQ(copper.negotiation, NegotiationProgress{});

  ordinals.clear();
  control.BeginOperation(RoutingStage::Routing, 10, "nets", "again");
  EXPECT_EQ(ordinals, std::vector<uint64_t>{0}) << "callback kept, ordinals restart at 0";
  EXPECT_EQ(control.Snapshot().stage_elapsed, "0 s");
}

TEST(RoutingControlTest, ResetDuringAPauseClosesItAndClearsPauseTime) {
  ManualClock clock;
  RoutingControl control(clock.Source());
  control.SetPaused(true);
  clock.AdvanceSeconds(7);
  control.Reset();
  EXPECT_FALSE(control.Paused());
  EXPECT_EQ(control.PausedDuration(), 0);
  clock.AdvanceSeconds(2);
  EXPECT_EQ(control.PausedDuration(), 0);
}

TEST(RoutingControlTest, SnapshotAndSearchSnapshotShowTheSamePicture) {
  RoutingControl control;
  SearchPreview picture;
  picture.kind = "Sketch";
  picture.ordinal = 4;
  picture.explored = {RouteSegment{{0, 0}, {1, 1}, 0, 1, 2}};
  picture.explored_opacity = {200};
  control.PublishSearch(picture);
  EXPECT_EQ(control.Snapshot().search, control.SearchSnapshot());
  EXPECT_EQ(control.SearchSnapshot(), picture);
}

TEST(RoutingControlTest, NullControlFormsDoNothing) {
  PublishTally(nullptr, 1, 2, 3, 4, 5, 6);
  PublishUnit(nullptr, "x");
  PublishAttempt(nullptr, {1}, 0, OneSegmentPreview(1));
  PublishNetActivity(nullptr, 1, NetActivityState::Active, 1, 0, 0);
  ResetNetActivity(nullptr);
  PublishCopper(nullptr, {RouteSegment{}}, {});
  ResetPublishedCopper(nullptr);
  PublishProgress(nullptr, RoutingStage::Routing, 1, 2, "x");
  PublishProgress(nullptr, RoutingStage::Routing, "x");
  PublishPhase(nullptr, "x");
  EXPECT_FALSE(CancelRequested(nullptr));
}

TEST(RoutingControlTest, NullSafeFormsForwardToTheControl) {
  RoutingControl control;
  PublishTally(&control, 1, 2, 3, 4, 5, 6);
  PublishUnit(&control, "branches");
  PublishAttempt(&control, {9, 1, 1, 1, true}, 4, OneSegmentPreview(1));
  PublishNetActivity(&control, 8, NetActivityState::Active, 2, 0, 0);
  PublishProgress(&control, RoutingStage::Routing, 1, 2, "four");
  PublishPhase(&control, "phase");
  PublishCopper(&control, {RouteSegment{}}, {});
  RoutingProgress snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.copper_nm, 6u);
  EXPECT_EQ(snapshot.unit, "branches");
  EXPECT_EQ(snapshot.attempts.size(), 1u);
  EXPECT_EQ(control.AttemptBoard(9), OneSegmentPreview(1));
  EXPECT_EQ(snapshot.nets.size(), 1u);
  EXPECT_EQ(snapshot.detail, "four");
  EXPECT_EQ(snapshot.phase, "phase");
  EXPECT_EQ(control.CopperRevision(), 1u);
  PublishProgress(&control, RoutingStage::Validating, "two");
  ResetNetActivity(&control);
  ResetPublishedCopper(&control);
  snapshot = control.Snapshot();
  EXPECT_EQ(snapshot.stage, RoutingStage::Validating);
  EXPECT_TRUE(snapshot.nets.empty());
  EXPECT_EQ(control.CopperRevision(), 2u);
  EXPECT_TRUE(control.CopperSnapshot().segments.empty());
}

}  // namespace
}  // namespace router::routing
