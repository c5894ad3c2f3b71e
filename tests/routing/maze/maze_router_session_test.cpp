// The maze routing session: its states, its events and its budget.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"

namespace router::routing {
namespace {

using maze_testing::ScopeOf;
using maze_testing::TwoPadBoard;
using maze_testing::WallBoard;
using routing::testing::FixtureConfig;
using ::testing::ElementsAre;
using Kind = RoutingEventKind;

std::vector<Kind> Kinds(const MazeRoutingSession& session) {
  std::vector<Kind> kinds;
  for (const RoutingEvent& e : session.Events()) kinds.push_back(e.kind);
  return kinds;
}

class Recorder : public RoutingObserver {
 public:
  void OnEvent(const RoutingEvent& event, const MazeRoutingSession& session) override {
    seen.push_back(event);
    statuses.push_back(session.Status());
  }
  std::vector<RoutingEvent> seen;
  std::vector<MazeSessionStatus> statuses;
};

TEST(MazeRoutingSessionTest, NewSessionIsIdleWithOneResetEvent) {
  Recorder recorder;
  const MazeRoutingSession session(TwoPadBoard(), ScopeOf({1}), FixtureConfig(), 100, &recorder);
  EXPECT_EQ(session.Status(), MazeSessionStatus::Idle);
  ASSERT_EQ(session.Events().size(), 1u);
  EXPECT_EQ(session.Events()[0], (RoutingEvent{0, Kind::Reset, 0, 0, 0}));
  EXPECT_EQ(recorder.seen, session.Events());
  EXPECT_EQ(session.Result().status, RouteRunStatus::blocked);
  EXPECT_EQ(session.Stackup().Count(), 2u);
}

TEST(MazeRoutingSessionTest, StepOfZeroFails) {
  MazeRoutingSession session(TwoPadBoard(), ScopeOf({1}), FixtureConfig(), 0, nullptr);
  session.Start();
  session.Tick();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Failed);
  EXPECT_THAT(session.Result().issues, ElementsAre(RoutingIssue{"ROUTING_CONTROL_STEP_INVALID", ""}));
  EXPECT_THAT(Kinds(session), ElementsAre(Kind::Reset, Kind::Started, Kind::Failed));
}

TEST(MazeRoutingSessionTest, BudgetGrowsUntilTheScopeCompletes) {
  Recorder recorder;
  RoutingConfig config = FixtureConfig();
  MazeRoutingSession session(WallBoard(), ScopeOf({1}), config, 40, &recorder);
  session.Start();
  session.Tick();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Running);
  EXPECT_THAT(session.Result().issues,
              ElementsAre(RoutingIssue{"ROUTING_EXPANSION_BUDGET_EXHAUSTED", "net 1"}));
  EXPECT_EQ(session.Events().back(), (RoutingEvent{2, Kind::Advanced, 40, 40, 0}));
  int ticks = 1;
  while (session.Status() == MazeSessionStatus::Running && ticks < 1000) {
    session.Tick();
    ++ticks;
  }
  ASSERT_EQ(session.Status(), MazeSessionStatus::Finished);
  EXPECT_TRUE(session.Result().Complete());
  EXPECT_EQ(session.Result().metrics.routed_connections, 1u);
  // Every tick advanced; the last one routed and finished.
  const std::vector<Kind> kinds = Kinds(session);
  EXPECT_EQ(static_cast<int>(std::count(kinds.begin(), kinds.end(), Kind::Advanced)), ticks);
  EXPECT_THAT(std::vector<Kind>(kinds.end() - 3, kinds.end()), ElementsAre(Kind::Advanced, Kind::Routed, Kind::Finished));
  EXPECT_EQ(session.Events().back().expansion_allowance, 40u * static_cast<uint64_t>(ticks));
  for (size_t i = 0; i < session.Events().size(); ++i) EXPECT_EQ(session.Events()[i].sequence, i);
  EXPECT_EQ(recorder.seen, session.Events());
  // Ticks after the end change nothing.
  session.Tick();
  EXPECT_EQ(session.Events().size(), kinds.size());
}

TEST(MazeRoutingSessionTest, BudgetCapEndsTheSession) {
  RoutingConfig config = FixtureConfig();
  config.search_expansions = 25;
  MazeRoutingSession session(WallBoard(), ScopeOf({1}), config, 10, nullptr);
  session.Start();
  session.Tick();
  session.Tick();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Running);
  session.Tick();  // allowance 25: the maximum
  EXPECT_EQ(session.Status(), MazeSessionStatus::Finished);
  EXPECT_EQ(session.Events().back().kind, Kind::Finished);
  EXPECT_EQ(session.Events().back().expansion_allowance, 25u);
  EXPECT_EQ(session.Result().status, RouteRunStatus::failed);
}

TEST(MazeRoutingSessionTest, BlockedResultFailsTheSession) {
  MazeRoutingSession session(TwoPadBoard(), RoutingScope{}, FixtureConfig(), 10, nullptr);
  session.Step();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Failed);
  EXPECT_THAT(Kinds(session), ElementsAre(Kind::Reset, Kind::Advanced, Kind::Stepped, Kind::Failed));
}

TEST(MazeRoutingSessionTest, StepFromIdlePausesAndAdvancesOnce) {
  MazeRoutingSession session(TwoPadBoard(), ScopeOf({1}), FixtureConfig(), 100000, nullptr);
  session.Step();
  // The route completes at once: Finished follows.
  EXPECT_THAT(Kinds(session), ElementsAre(Kind::Reset, Kind::Advanced, Kind::Routed, Kind::Stepped, Kind::Finished));
  EXPECT_EQ(session.Status(), MazeSessionStatus::Finished);

  MazeRoutingSession slow(WallBoard(), ScopeOf({1}), FixtureConfig(), 10, nullptr);
  slow.Step();
  EXPECT_EQ(slow.Status(), MazeSessionStatus::Paused);
  EXPECT_THAT(Kinds(slow), ElementsAre(Kind::Reset, Kind::Advanced, Kind::Stepped));
  slow.Tick();  // paused: nothing
  EXPECT_EQ(slow.Events().size(), 3u);
  slow.Start();  // from Paused: resumes
  EXPECT_EQ(slow.Status(), MazeSessionStatus::Running);
  EXPECT_EQ(slow.Events().back().kind, Kind::Resumed);
}

TEST(MazeRoutingSessionTest, CommandsMoveBetweenStates) {
  MazeRoutingSession session(WallBoard(), ScopeOf({1}), FixtureConfig(), 10, nullptr);
  session.Pause();   // Idle: nothing
  session.Resume();  // Idle: nothing
  session.Start();
  session.Start();  // Running: nothing
  session.Pause();
  session.Resume();
  session.Stop();
  session.Start();  // Stopped: only Reset leads back
  session.Step();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Stopped);
  EXPECT_THAT(Kinds(session), ElementsAre(Kind::Reset, Kind::Started, Kind::Paused, Kind::Resumed, Kind::Stopped));
  session.Cancel();  // Stopped: cancelled
  EXPECT_EQ(session.Status(), MazeSessionStatus::Cancelled);
  session.Cancel();  // Cancelled: again
  EXPECT_EQ(session.Events().back().kind, Kind::Cancelled);
  EXPECT_EQ(session.Events().size(), 7u);
  session.Reset();
  EXPECT_EQ(session.Status(), MazeSessionStatus::Idle);
  EXPECT_EQ(session.Events().size(), 8u);
  EXPECT_EQ(session.Events().back().kind, Kind::Reset);
}

TEST(MazeRoutingSessionTest, CancelDropsCopperButKeepsFindings) {
  MazeRoutingSession finished(TwoPadBoard(), ScopeOf({1}), FixtureConfig(), 100000, nullptr);
  finished.Start();
  finished.Tick();
  ASSERT_EQ(finished.Status(), MazeSessionStatus::Finished);
  const size_t events = finished.Events().size();
  finished.Cancel();
  EXPECT_EQ(finished.Status(), MazeSessionStatus::Finished);
  EXPECT_EQ(finished.Events().size(), events);
  EXPECT_FALSE(finished.Result().preview.segments.empty());

  // Two nets of which one routes while the other runs out of budget.
  Board board = maze_testing::CrossingBoard();
  MazeRoutingSession running(board, ScopeOf({1, 2}), FixtureConfig(), 60, nullptr);
  running.Start();
  running.Tick();
  ASSERT_EQ(running.Status(), MazeSessionStatus::Running);
  const MazeRouteResult before = running.Result();
  ASSERT_FALSE(before.preview.segments.empty());
  running.Cancel();
  EXPECT_EQ(running.Status(), MazeSessionStatus::Cancelled);
  EXPECT_EQ(running.Result().status, RouteRunStatus::cancelled);
  EXPECT_EQ(running.Result().preview, RoutePreview{});
  EXPECT_EQ(running.Result().issues, before.issues);
  EXPECT_EQ(running.Result().metrics, before.metrics);
}

TEST(MazeRoutingSessionTest, FullEventListCountsButDropsEvents) {
  Recorder recorder;
  RoutingConfig config = FixtureConfig();
  config.maximum_events = 2;
  MazeRoutingSession session(WallBoard(), ScopeOf({1}), config, 10, &recorder);
  session.Start();
  EXPECT_FALSE(session.EventsTruncated());
  session.Pause();
  EXPECT_TRUE(session.EventsTruncated());
  EXPECT_THAT(Kinds(session), ElementsAre(Kind::Reset, Kind::Started));
  EXPECT_EQ(recorder.seen.size(), 2u);
  session.Reset();  // the list is full: the Reset itself is dropped
  EXPECT_TRUE(session.EventsTruncated());
  EXPECT_EQ(session.Events().size(), 2u);
  EXPECT_EQ(session.Status(), MazeSessionStatus::Idle);
  // Sequences 2 (Paused) and 3 (Reset) were used up.
  RoutingConfig roomy = config;
  roomy.maximum_events = 10;
  MazeRoutingSession other(WallBoard(), ScopeOf({1}), roomy, 10, nullptr);
  other.Start();
  other.Pause();
  other.Reset();
  EXPECT_EQ(other.Events().back().sequence, 3u);
  EXPECT_FALSE(other.EventsTruncated());
}

}  // namespace
}  // namespace router::routing
