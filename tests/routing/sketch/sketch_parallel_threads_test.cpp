#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

// Threads are told apart by a number given at their start: a finished
// thread's id may be handed to the next one.
thread_local uint64_t tls_thread_number = 0;
std::atomic<uint64_t> next_thread_number{0};

std::thread Start(std::function<void()> run) {
  const uint64_t number = ++next_thread_number;
  return std::thread([run = std::move(run), number] {
    tls_thread_number = number;
    run();
  });
}

// Which thread ran which indices, the caller's set first.
class Recorder {
 public:
  void Record(uint64_t i) {
    std::lock_guard lock(mutex_);
    by_thread_[tls_thread_number].push_back(i);
  }
  std::vector<uint64_t> OfCaller() { return by_thread_[0]; }
  std::set<std::vector<uint64_t>> OfOthers() {
    std::set<std::vector<uint64_t>> others;
    for (const auto& [id, indices] : by_thread_) {
      if (id != 0) others.insert(indices);
    }
    return others;
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::vector<uint64_t>> by_thread_;
};

TEST(SketchParallelTest, StridesOverWorkers) {
  struct Case {
    uint64_t count, workers;
    std::vector<uint64_t> caller;
    std::set<std::vector<uint64_t>> others;
  };
  const Case cases[] = {
      {7, 3, {0, 3, 6}, {{1, 4}, {2, 5}}},
      {5, 2, {0, 2, 4}, {{1, 3}}},
      {3, 1, {0, 1, 2}, {}},
      {1, 8, {0}, {}},
      {0, 4, {}, {}},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    RunStrided(c.count, c.workers, [&](uint64_t i) { recorder.Record(i); }, Start);
    EXPECT_EQ(recorder.OfCaller(), c.caller) << c.count << " over " << c.workers;
    EXPECT_EQ(recorder.OfOthers(), c.others) << c.count << " over " << c.workers;
  }
}

TEST(SketchParallelTest, LowestSlotsExceptionAfterEveryWorkerFinished) {
  std::atomic<int> entered{0}, left{0};
  Recorder recorder;
  try {
    RunStrided(7, 3,
               [&](uint64_t i) {
                 ++entered;
                 recorder.Record(i);
                 ++left;
                 if (i == 1 || i == 2) throw std::runtime_error(std::to_string(i));
               },
               Start);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "1");
    EXPECT_EQ(entered.load(), left.load());
  }
  // The throwing workers stop their own series; the caller finishes its own.
  EXPECT_EQ(recorder.OfCaller(), (std::vector<uint64_t>{0, 3, 6}));
  EXPECT_EQ(recorder.OfOthers(), (std::set<std::vector<uint64_t>>{{1}, {2}}));
}

TEST(SketchParallelTest, AFailedStartJoinsTheStartedThreads) {
  Recorder recorder;
  int starts = 0;
  auto start = [&](std::function<void()> run) {
    if (++starts == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return Start(std::move(run));
  };
  EXPECT_THROW(RunStrided(8, 4, [&](uint64_t i) { recorder.Record(i); }, start), std::system_error);
  // The first thread ran its whole series and was joined before the throw.
  EXPECT_EQ(recorder.OfOthers(), (std::set<std::vector<uint64_t>>{{1, 5}}));
  EXPECT_EQ(recorder.OfCaller(), (std::vector<uint64_t>{0, 4}));
}

TEST(SketchParallelTest, CallersOwnExceptionWins) {
  try {
    RunStrided(4, 4, [](uint64_t i) { throw std::runtime_error(std::to_string(3 - i)); }, Start);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "3");
  }
}

}  // namespace
}  // namespace router::routing::sketch
