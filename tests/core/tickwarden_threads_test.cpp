#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tickwarden.h"

namespace tickwarden {
namespace {

void Leaf() { TICKWARDEN_SCOPE("ThreadsLeaf"); }

void Branch() {
  TICKWARDEN_SCOPE("ThreadsBranch");
  Leaf();
  Leaf();
}

uint64_t CountListed(const char* name) {
  uint64_t count = 0;
  for (Site* site = detail::head.load(); site != nullptr; site = site->next) {
    if (std::string(site->function) == name) ++count;
  }
  return count;
}

// Every thread records into the same sites at once: each site is listed
// exactly once, no call is lost, and reports can be written meanwhile.
TEST(TickwardenThreadsTest, SitesRecordFromManyThreadsWithoutLocks) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<bool> go{false};
  std::atomic<int> reports{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < kRounds; ++i) Branch();
    });
  }
  std::thread reader([&] {
    while (!go.load()) {
    }
    for (int i = 0; i < 20; ++i) {
      std::ostringstream out;
      if (printCsv(out)) ++reports;
    }
  });
  go = true;
  for (auto& thread : threads) thread.join();
  reader.join();

  EXPECT_EQ(CountListed("ThreadsBranch"), 1u);
  EXPECT_EQ(CountListed("ThreadsLeaf"), 1u);
  uint64_t branch_calls = 0;
  uint64_t leaf_calls = 0;
  uint64_t branch_self = 0;
  uint64_t branch_inclusive = 0;
  uint64_t leaf_inclusive = 0;
  for (const Row& row : rows()) {
    const std::string name = row.site->function;
    if (name == "ThreadsBranch") {
      branch_calls = row.calls;
      branch_self = row.selfNanos;
      branch_inclusive = row.inclusiveNanos;
    } else if (name == "ThreadsLeaf") {
      leaf_calls = row.calls;
      leaf_inclusive = row.inclusiveNanos;
    }
  }
  EXPECT_EQ(branch_calls, uint64_t{kThreads} * kRounds);
  EXPECT_EQ(leaf_calls, 2 * uint64_t{kThreads} * kRounds);
  // Nested time is subtracted per thread, and only the leaves nest here.
  EXPECT_EQ(branch_self, branch_inclusive - leaf_inclusive);
}

}  // namespace
}  // namespace tickwarden
