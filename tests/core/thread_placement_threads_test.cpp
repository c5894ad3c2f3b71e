#include "core/thread_placement.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace router {
namespace {

std::shared_ptr<const ThreadPlacement> Placement(uint64_t helpers, std::function<void()> apply = {}) {
  return std::make_shared<const ThreadPlacement>(ThreadPlacement{helpers, std::move(apply)});
}

uint64_t MachineThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

cpu_set_t ThisThreadsMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  return set;
}

TEST(ThreadPlacementTest, CountsWithAndWithoutAPlacement) {
  EXPECT_EQ(CurrentThreadPlacement(), nullptr);
  EXPECT_EQ(HelperThreads(), MachineThreads());
  for (uint64_t n : {uint64_t{0}, uint64_t{1}, uint64_t{8}, uint64_t{1000}}) EXPECT_EQ(CapHelperThreads(n), n);
  {
    ScopedThreadPlacement guard(Placement(4));
    EXPECT_EQ(HelperThreads(), 4u);
    EXPECT_EQ(CapHelperThreads(8), 4u);
    EXPECT_EQ(CapHelperThreads(2), 2u);
    EXPECT_EQ(CapHelperThreads(0), 0u);
  }
  {
    // A count of 0 sets no limit.
    ScopedThreadPlacement guard(Placement(0));
    EXPECT_EQ(HelperThreads(), MachineThreads());
    EXPECT_EQ(CapHelperThreads(1000), 1000u);
  }
  EXPECT_EQ(CurrentThreadPlacement(), nullptr);
}

TEST(ThreadPlacementTest, GuardsNestAndRestoreInOrder) {
  const auto outer = Placement(6);
  const auto inner = Placement(2);
  {
    ScopedThreadPlacement first(outer);
    EXPECT_EQ(CurrentThreadPlacement(), outer);
    {
      ScopedThreadPlacement second(inner);
      EXPECT_EQ(CurrentThreadPlacement(), inner);
      EXPECT_EQ(HelperThreads(), 2u);
      {
        ScopedThreadPlacement none(nullptr);  // an empty placement may be installed too
        EXPECT_EQ(CurrentThreadPlacement(), nullptr);
      }
      EXPECT_EQ(CurrentThreadPlacement(), inner);
    }
    EXPECT_EQ(CurrentThreadPlacement(), outer);
  }
  EXPECT_EQ(CurrentThreadPlacement(), nullptr);
  EXPECT_EQ(outer.use_count(), 1);  // the slot let go of it
}

TEST(ThreadPlacementTest, WorkersCarryTheCreatorsPlacementAtEveryLevel) {
  std::atomic<int> applied{0};
  const auto placement = Placement(3, [&applied] { ++applied; });
  uint64_t first_level = 0;
  uint64_t second_level = 0;
  const ThreadPlacement* seen_inside = nullptr;
  {
    ScopedThreadPlacement guard(placement);
    std::thread worker(Placed([&] {
      first_level = HelperThreads();
      seen_inside = CurrentThreadPlacement().get();
      std::thread nested(Placed([&] { second_level = CapHelperThreads(16); }));
      nested.join();
    }));
    worker.join();
  }
  EXPECT_EQ(first_level, 3u);
  EXPECT_EQ(second_level, 3u);
  EXPECT_EQ(seen_inside, placement.get());
  EXPECT_EQ(applied.load(), 2);  // once on each thread that entered it
  EXPECT_EQ(placement.use_count(), 1);
}

TEST(ThreadPlacementTest, ZeroHelpersStillApplies) {
  std::atomic<int> applied{0};
  uint64_t helpers = 0;
  {
    ScopedThreadPlacement guard(Placement(0, [&applied] { ++applied; }));
    std::thread worker(Placed([&] { helpers = HelperThreads(); }));
    worker.join();
  }
  EXPECT_EQ(applied.load(), 1);
  EXPECT_EQ(helpers, MachineThreads());
}

TEST(ThreadPlacementTest, PlacedTakesArgumentsReturnsAndOwnsItsBody) {
  // The placement is copied when Placed is called, not when the thread runs.
  auto body = Placed([owned = std::make_unique<int>(41)](int add) { return *owned + add + static_cast<int>(HelperThreads() == 5); });
  int result = 0;
  {
    ScopedThreadPlacement guard(Placement(5));
    std::thread worker([&result, body = std::move(body)]() mutable { result = body(0); });
    worker.join();
  }
  EXPECT_EQ(result, 41);

  auto placed_later = [] {
    ScopedThreadPlacement guard(Placement(5));
    return Placed([] { return HelperThreads(); });
  }();
  uint64_t seen = 0;
  std::thread worker([&] { seen = placed_later(); });
  worker.join();
  EXPECT_EQ(seen, 5u);
}

TEST(ThreadPlacementTest, UnplacedThreadKeepsItsSlotEmpty) {
  const cpu_set_t before = ThisThreadsMask();
  bool empty = false;
  cpu_set_t inside;
  std::thread worker(Placed([&] {
    empty = CurrentThreadPlacement() == nullptr;
    inside = ThisThreadsMask();
  }));
  worker.join();
  EXPECT_TRUE(empty);
  EXPECT_TRUE(CPU_EQUAL(&before, &inside));
}

// A thread confined by one job must not pass its confinement on to a worker
// started without a placement: that worker gets the processors the process
// started with, as a thread of its own would.
TEST(ThreadPlacementTest, UnplacedWorkersOfAConfinedThreadGetTheStartupProcessors) {
  const cpu_set_t startup = ThisThreadsMask();
  if (CPU_COUNT(&startup) < 2) GTEST_SKIP() << "needs at least two processors";
  int first = 0;
  while (!CPU_ISSET(first, &startup)) ++first;
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  CPU_SET(first, &pinned);

  cpu_set_t inherited;
  cpu_set_t placed;
  cpu_set_t applied;
  std::thread confined([&] {
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(pinned), &pinned), 0);
    std::thread plain([&] { inherited = ThisThreadsMask(); });
    plain.join();
    std::thread unplaced(Placed([&] { placed = ThisThreadsMask(); }));
    unplaced.join();
    // With a placement, its own binding decides.
    ScopedThreadPlacement guard(
        Placement(1, [&] { pthread_setaffinity_np(pthread_self(), sizeof(pinned), &pinned); }));
    std::thread bound(Placed([&] { applied = ThisThreadsMask(); }));
    bound.join();
  });
  confined.join();
  EXPECT_TRUE(CPU_EQUAL(&inherited, &pinned));
  EXPECT_TRUE(CPU_EQUAL(&placed, &startup));
  EXPECT_TRUE(CPU_EQUAL(&applied, &pinned));
}

}  // namespace
}  // namespace router
