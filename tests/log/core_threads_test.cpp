#include "log/core.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "log/config.h"
#include "log/file_sink.h"
#include "log_support.h"
#include "recording_sink_support.h"

namespace jotwell {
namespace {

using testing::RecordingSink;

Config Queued(std::uint64_t queue_size = 4194304, Overflow overflow = Overflow::block) {
  Config config;
  config.console_enabled = false;
  config.use_environment = false;
  config.level = Level::trace;
  config.mode = Mode::async;
  config.queue_size = queue_size;
  config.overflow = overflow;
  return config;
}

// A sink whose first write blocks until released, to hold the queue worker.
class GateSink : public Sink {
 public:
  void write(const Record& record) override {
    std::unique_lock<std::mutex> lock(mutex_);
    messages_.emplace_back(record.message);
    if (!entered_) {
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    }
  }
  void wait_until_entered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  bool entered_ = false;
  bool open_ = false;
};

// Remembers, for every message, whether a flush has happened since.
class FlushTrackingSink : public Sink {
 public:
  void write(const Record& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    position_[std::string(record.message)] = written_++;
  }
  void flush() override {
    std::lock_guard<std::mutex> lock(mutex_);
    flushed_up_to_ = written_;
  }
  bool flushed(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = position_.find(message);
    return it != position_.end() && it->second < flushed_up_to_;
  }
  std::size_t written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::size_t> position_;
  std::size_t written_ = 0;
  std::size_t flushed_up_to_ = 0;
};

class QueuedCore : public ::testing::Test {
 protected:
  void TearDown() override { testing::ResetCore(); }
};

TEST_F(QueuedCore, FlushFromManyThreadsCoversEverythingLoggedBefore) {
  auto sink = std::make_shared<FlushTrackingSink>();
  Config config = Queued(65536);
  config.flush_level = Level::fatal;
  config.flush_interval = 0;
  config.sinks.push_back(sink);
  detail::init_checked(config, kHeaderVersion);
  constexpr int kThreads = 16;
  constexpr int kRecords = 400;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        const std::string message = "t" + std::to_string(t) + "-" + std::to_string(i);
        write(Level::info, message);
        if (i % 50 == 49) {
          flush();
          if (!sink->flushed(message)) failures.fetch_add(1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  flush();
  EXPECT_EQ(sink->written(), static_cast<std::size_t>(kThreads * kRecords));
  EXPECT_EQ(stats().records, static_cast<std::uint64_t>(kThreads * kRecords));
}

TEST_F(QueuedCore, DropCountsEveryRecordThatDidNotFit) {
  auto gate = std::make_shared<GateSink>();
  Config config = Queued(4096, Overflow::drop);
  config.sinks.push_back(gate);
  detail::init_checked(config, kHeaderVersion);
  write(Level::info, "hold");  // the worker takes it and waits in the sink
  gate->wait_until_entered();
  // 8-byte messages without a location make 56-byte entries: 73 fit in 4096.
  for (int i = 0; i < 100; ++i) write(Level::info, "12345678");
  EXPECT_EQ(stats().dropped, 27u);
  EXPECT_EQ(stats().records, 74u);
  gate->open();
  flush();
  EXPECT_EQ(gate->count(), 74u);
  // An entry larger than the whole queue is still taken into an empty queue.
  write(Level::info, std::string(10000, 'x'));
  flush();
  EXPECT_EQ(gate->count(), 75u);
  EXPECT_EQ(stats().dropped, 27u);
}

TEST_F(QueuedCore, BlockingProducersLoseNothing) {
  auto gate = std::make_shared<GateSink>();
  Config config = Queued(4096, Overflow::block);
  config.sinks.push_back(gate);
  detail::init_checked(config, kHeaderVersion);
  write(Level::info, "hold");
  gate->wait_until_entered();
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([] {
      for (int i = 0; i < 100; ++i) write(Level::info, "12345678");
    });
  }
  gate->open();
  for (auto& producer : producers) producer.join();
  flush();
  EXPECT_EQ(gate->count(), 401u);
  EXPECT_EQ(stats().dropped, 0u);
}

TEST_F(QueuedCore, SinkThatLogsFromInsideWriteIsDroppedWithoutDeadlock) {
  auto recorder = std::make_shared<RecordingSink>();
  Config config = Queued();
  config.sinks.push_back(std::make_shared<CallbackSink>([](const Record& record) {
    if (record.message == "outer") write(Level::error, "inner");
  }));
  config.sinks.push_back(recorder);
  detail::init_checked(config, kHeaderVersion);
  ::testing::internal::CaptureStderr();
  write(Level::info, "outer");
  flush();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(recorder->messages(), std::vector<std::string>{"outer"});
  EXPECT_NE(reported.find("a sink logged from inside write(); message dropped"), std::string::npos) << reported;
}

TEST_F(QueuedCore, LocationTextsAreCopiedIntoTheQueue) {
  auto gate = std::make_shared<GateSink>();
  auto recorder = std::make_shared<RecordingSink>();
  Config config = Queued();
  config.sinks.push_back(gate);
  config.sinks.push_back(recorder);
  detail::init_checked(config, kHeaderVersion);
  write(Level::info, "hold");
  gate->wait_until_entered();
  {
    std::string file = "generated/source.cc";
    std::string function = "Generated";
    write(Level::warning, "located", SourceLocation{file.c_str(), function.c_str(), 77});
    std::fill(file.begin(), file.end(), '#');
    std::fill(function.begin(), function.end(), '#');
  }
  gate->open();
  flush();
  const auto records = recorder->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].file, "generated/source.cc");
  EXPECT_EQ(records[1].function, "Generated");
  EXPECT_EQ(records[1].line, 77u);
  EXPECT_EQ(records[1].level, Level::warning);
  EXPECT_EQ(records[0].file, "(null)");
}

TEST_F(QueuedCore, FlushLevelTriggersRoutineFlushesAndFlushForcesOne) {
  auto recorder = std::make_shared<RecordingSink>();
  Config config = Queued();
  config.flush_level = Level::error;
  config.flush_interval = 3600000;
  config.sinks.push_back(recorder);
  detail::init_checked(config, kHeaderVersion);
  const int forced_before = recorder->forced_flushes();
  write(Level::error, "urgent");
  while (recorder->flushes() == 0) std::this_thread::yield();
  EXPECT_EQ(recorder->forced_flushes(), forced_before);
  write(Level::info, "later");
  flush();
  EXPECT_EQ(recorder->forced_flushes(), forced_before + 1);
  EXPECT_EQ(recorder->messages(), (std::vector<std::string>{"urgent", "later"}));
}

TEST_F(QueuedCore, StoppingDeliversWhatIsQueued) {
  for (const bool by_shutdown : {true, false}) {
    auto gate = std::make_shared<GateSink>();
    Config config = Queued();
    config.sinks.push_back(gate);
    detail::init_checked(config, kHeaderVersion);
    write(Level::info, "hold");
    gate->wait_until_entered();
    for (int i = 0; i < 50; ++i) write(Level::info, "queued");
    std::thread opener([&] { gate->open(); });
    if (by_shutdown) {
      shutdown();
    } else {
      testing::ResetCore();  // re-initialising in the synchronous mode
    }
    opener.join();
    EXPECT_EQ(gate->count(), 51u) << (by_shutdown ? "shutdown" : "re-initialisation");
  }
}

TEST_F(QueuedCore, ClosingAChannelDrainsItsQueuedRecordsIntoItsFile) {
  testing::ScratchDir dir;
  detail::init_checked(Queued(), kHeaderVersion);
  ChannelConfig channel_config;
  FileSinkConfig file;
  file.path = dir / "agent.log";
  file.layout.timestamp = Precision::none;
  file.layout.show_level = false;
  file.layout.channel = false;
  channel_config.files.push_back(file);
  Channel agent = open_channel("agent", channel_config);
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    agent.write(Level::info, "line " + std::to_string(i));
    expected += "line " + std::to_string(i) + "\n";
  }
  EXPECT_TRUE(close_channel("agent"));
  EXPECT_EQ(testing::ReadAll(dir / "agent.log"), expected);
}

TEST(PlatformThreads, ThreadIdentifiersDifferBetweenLiveThreads) {
  const std::uint64_t mine = platform::thread_id();
  std::uint64_t theirs = 0;
  std::uint64_t theirs_again = 0;
  std::thread other([&] {
    theirs = platform::thread_id();
    theirs_again = platform::thread_id();
  });
  other.join();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(theirs, theirs_again);
}

}  // namespace
}  // namespace jotwell
