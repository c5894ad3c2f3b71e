// Run control under threads: engine threads parking at their stop test,
// waking on resume, cancel and reset, concurrent publishing and snapshots,
// and search displays on several threads.

#include "routing/model/routing_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace router::routing {
namespace {

// Polls (never sleeps a fixed time) until the condition holds; gives up after
// a generous deadline so a broken control fails the test instead of hanging.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Engine threads that loop on the stop test, publishing progress and net
// activity, and count their iterations.
class EngineThreads {
 public:
  EngineThreads(RoutingControl& control, int count) : counters_(static_cast<std::size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &control, i] {
        auto& counter = counters_[static_cast<std::size_t>(i)];
        uint64_t n = 0;
        while (!CancelRequested(&control)) {
          ++n;
          counter.store(n, std::memory_order_release);
          PublishProgress(&control, RoutingStage::Routing, n, 0, "thread " + std::to_string(i));
          PublishNetActivity(&control, i + 1, n % 2 ? NetActivityState::Active : NetActivityState::Routed, 2,
                             static_cast<uint32_t>(n % 3), 0);
          PublishTally(&control, n, 0, 0, 0, 0, 0);
        }
        cancelled_seen_.fetch_add(1, std::memory_order_acq_rel);
      });
    }
  }
  ~EngineThreads() { Join(); }

  void Join() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }
  std::vector<uint64_t> Counters() const {
    std::vector<uint64_t> values;
    for (const auto& counter : counters_) values.push_back(counter.load(std::memory_order_acquire));
    return values;
  }
  bool AllStarted() const {
    for (const auto& counter : counters_) {
      if (counter.load(std::memory_order_acquire) == 0) return false;
    }
    return true;
  }
  int CancelledSeen() const { return cancelled_seen_.load(std::memory_order_acquire); }

 private:
  std::vector<std::atomic<uint64_t>> counters_;
  std::atomic<int> cancelled_seen_{0};
  std::vector<std::thread> threads_;
};

TEST(RoutingControlThreadsTest, PauseParksEveryEngineThreadAndCancelReleasesThem) {
  RoutingControl control;
  EngineThreads engines(control, 8);
  ASSERT_TRUE(Eventually([&] { return engines.AllStarted(); }));

  control.SetPaused(true);
  // Paused is reported only once an engine thread is actually parked.
  ASSERT_TRUE(Eventually([&] { return control.Snapshot().paused; }));
  EXPECT_GE(control.PauseWaiters(), 1);
  ASSERT_TRUE(Eventually([&] { return control.PauseWaiters() == 8; }));

  // Every thread is parked: nothing moves however long we watch.
  const std::vector<uint64_t> frozen = engines.Counters();
  const RoutingProgress before = control.Snapshot();
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  EXPECT_EQ(engines.Counters(), frozen);
  EXPECT_EQ(control.Snapshot(), before);
  EXPECT_TRUE(before.paused);
  EXPECT_EQ(before.nets.size(), 8u);

  control.Cancel();
  engines.Join();
  EXPECT_EQ(engines.CancelledSeen(), 8);
  EXPECT_EQ(control.PauseWaiters(), 0);
  EXPECT_FALSE(control.Paused());
  EXPECT_FALSE(control.Snapshot().paused);
  EXPECT_TRUE(CancelRequested(&control));
}

TEST(RoutingControlThreadsTest, ResumeLetsParkedThreadsRunOn) {
  RoutingControl control;
  EngineThreads engines(control, 4);
  ASSERT_TRUE(Eventually([&] { return engines.AllStarted(); }));
  control.SetPaused(true);
  ASSERT_TRUE(Eventually([&] { return control.PauseWaiters() == 4; }));
  const std::vector<uint64_t> frozen = engines.Counters();

  control.SetPaused(false);
  ASSERT_TRUE(Eventually([&] {
    const std::vector<uint64_t> now = engines.Counters();
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] <= frozen[i]) return false;
    }
    return true;
  }));
  EXPECT_EQ(engines.CancelledSeen(), 0) << "a resume is not a cancel";
  control.Cancel();
  engines.Join();
  EXPECT_EQ(engines.CancelledSeen(), 4);
}

TEST(RoutingControlThreadsTest, ParkedStopTestAnswersFalseAfterResumeAndTrueAfterCancel) {
  for (bool cancel : {false, true}) {
    RoutingControl control;
    control.SetPaused(true);
    std::atomic<int> answer{-1};
    std::thread engine([&] { answer.store(CancelRequested(&control) ? 1 : 0); });
    ASSERT_TRUE(Eventually([&] { return control.Snapshot().paused; }));
    EXPECT_EQ(control.PauseWaiters(), 1);
    EXPECT_EQ(answer.load(), -1) << "still parked";
    if (cancel) {
      control.Cancel();
    } else {
      control.SetPaused(false);
    }
    engine.join();
    EXPECT_EQ(answer.load(), cancel ? 1 : 0);
    EXPECT_EQ(control.PauseWaiters(), 0);
  }
}

TEST(RoutingControlThreadsTest, ResetWakesAParkedThread) {
  RoutingControl control;
  control.BeginOperation(RoutingStage::Routing, 10, "nets", "");
  control.SetPaused(true);
  std::atomic<int> answer{-1};
  std::thread engine([&] { answer.store(CancelRequested(&control) ? 1 : 0); });
  ASSERT_TRUE(Eventually([&] { return control.PauseWaiters() == 1; }));
  control.Reset();
  engine.join();
  EXPECT_EQ(answer.load(), 0);
  EXPECT_EQ(control.PausedDuration(), 0);
  EXPECT_FALSE(control.Snapshot().paused);
  EXPECT_EQ(control.Snapshot(), RoutingProgress{});
}

TEST(RoutingControlThreadsTest, AnchorCallbackMayTakeSnapshotsWhileOthersPublish) {
  RoutingControl control;
  std::atomic<uint64_t> callbacks{0};
  control.SetProgressAnchorCallback([&](const ProgressAnchor& anchor) {
    const RoutingProgress snapshot = control.Snapshot();
    EXPECT_FALSE(snapshot.anchors.empty());
    EXPECT_LE(snapshot.anchors.size(), 256u);
    EXPECT_FALSE(anchor.unit.empty());
    callbacks.fetch_add(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&control, t] {
      for (int i = 0; i < 200; ++i) {
        control.BeginOperation(RoutingStage::Routing, 100, "unit " + std::to_string(t), "");
        control.Publish(RoutingStage::Routing, static_cast<uint64_t>(i), 100, "");
        control.SetPhase("phase " + std::to_string(i % 3));
      }
    });
  }
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done.load()) {
      const RoutingProgress snapshot = control.Snapshot();
      EXPECT_LE(snapshot.anchors.size(), 256u);
    }
  });
  for (auto& thread : threads) thread.join();
  done.store(true);
  watcher.join();
  EXPECT_GE(callbacks.load(), 800u);
  const RoutingProgress snapshot = control.Snapshot();
  ASSERT_EQ(snapshot.anchors.size(), 256u);
  for (std::size_t i = 1; i < snapshot.anchors.size(); ++i) {
    EXPECT_EQ(snapshot.anchors[i].ordinal, snapshot.anchors[i - 1].ordinal + 1);
  }
}

TEST(RoutingControlThreadsTest, SnapshotNeverShowsAHalfAppliedPublish) {
  RoutingControl control;
  std::atomic<bool> done{false};
  std::vector<std::thread> publishers;
  for (int t = 0; t < 4; ++t) {
    publishers.emplace_back([&control] {
      for (uint64_t i = 1; i <= 2000; ++i) {
        control.Publish(RoutingStage::Routing, i, 2000, std::to_string(i));
        SearchPreview picture;
        picture.ordinal = i;
        picture.label = std::to_string(i);
        control.PublishSearch(std::move(picture));
      }
    });
  }
  std::thread watcher([&] {
    while (!done.load()) {
      const RoutingProgress snapshot = control.Snapshot();
      if (snapshot.completed != 0) {
        EXPECT_EQ(snapshot.detail, std::to_string(snapshot.completed));
      }
      if (snapshot.search.ordinal != 0) {
        EXPECT_EQ(snapshot.search.label, std::to_string(snapshot.search.ordinal));
      }
    }
  });
  for (auto& thread : publishers) thread.join();
  done.store(true);
  watcher.join();
  EXPECT_EQ(control.SearchRevision(), 8000u);
}

TEST(RoutingControlThreadsTest, CopperSnapshotRevisionNamesItsCopper) {
  RoutingControl control;
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&control, t] {
      for (int i = 0; i < 500; ++i) {
        PublishCopper(&control, {RouteSegment{{i, t}, {i + 1, t}, 0, 10, t + 1}}, {});
      }
    });
  }
  std::thread watcher([&] {
    uint64_t last = 0;
    while (!done.load()) {
      if (control.CopperRevision() == last) continue;
      const RoutingPreview copper = control.CopperSnapshot();
      // Each append adds one segment and one generation.
      EXPECT_EQ(copper.segments.size(), copper.revision);
      EXPECT_GE(copper.revision, last);
      last = copper.revision;
    }
  });
  for (auto& worker : workers) worker.join();
  done.store(true);
  watcher.join();
  EXPECT_EQ(control.CopperRevision(), 2000u);
  EXPECT_EQ(control.CopperSnapshot().segments.size(), 2000u);
}

// A reset racing an engine that keeps appending copper: once both are done,
// the revision watchers read without the lock names the copper the control
// holds (each append adds one segment and one generation, a reset empties
// both). Were the revision zeroed before the lock is taken, an append landing
// between the two would leave it ahead of the emptied copper, and a watcher
// that fetches copper only when the revision moves would show stale copper.
// The engine stops once the reset begins, so no later append hides such a
// step; an append still in flight then meets the reset.
TEST(RoutingControlThreadsTest, ResetAndAppendNeverLeaveTheRevisionApartFromTheCopper) {
  RoutingControl control;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> appended{false};
    std::atomic<bool> resetting{false};
    std::thread engine([&] {
      for (int64_t i = 0; !resetting.load(); ++i) {
        PublishCopper(&control, {RouteSegment{{i, round}, {i + 1, round}, 0, 10, 1}}, {});
        appended.store(true);
      }
    });
    while (!appended.load()) std::this_thread::yield();
    resetting.store(true);
    control.Reset();
    engine.join();
    const RoutingPreview copper = control.CopperSnapshot();
    ASSERT_EQ(control.CopperRevision(), copper.revision);
    ASSERT_EQ(copper.segments.size(), copper.revision);
    ASSERT_LE(copper.revision, 1u);  // at most the append that met the reset
  }
}

TEST(RoutingControlThreadsTest, SearchDisplaysOnManyThreadsTakeDistinctOrdinals) {
  RoutingControl control;
  constexpr int kThreads = 8;
  constexpr int kDisplays = 100;
  std::vector<std::vector<uint64_t>> ordinals(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kDisplays; ++i) {
        SearchDisplay display(&control, "Grid", t, {}, {}, 1000);
        ordinals[static_cast<std::size_t>(t)].push_back(control.SearchSnapshot().ordinal);
        display.Due(64);
        display.Record({RouteSegment{}});
        display.Publish({}, {});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // What each thread read back may be another thread's picture; what matters
  // is that no two displays took the same number, so the numbers handed out
  // are exactly 1 to 800.
  std::set<uint64_t> seen;
  for (const auto& list : ordinals) seen.insert(list.begin(), list.end());
  EXPECT_LE(*seen.rbegin(), static_cast<uint64_t>(kThreads * kDisplays));
  SearchDisplay next(&control, "Grid", 0, {}, {}, std::nullopt);
  EXPECT_EQ(control.SearchSnapshot().ordinal, static_cast<uint64_t>(kThreads * kDisplays) + 1);
}

}  // namespace
}  // namespace router::routing
