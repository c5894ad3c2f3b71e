#include "log/file_sink.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "file_sink_support.h"

namespace jotwell {
namespace {

using detail::FileSink;
using detail::Worker;
using testing::FixedTime;
using testing::PlainFile;
using testing::ReadAll;
using testing::ScratchDir;
using testing::UtcStamp;
using testing::WriteAll;
using testing::WriteLine;
using testing::ZstdAccepts;
using testing::ZstdDecode;

class Background : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetCore(); }
  void TearDown() override { detail::g_background_allowed.store(true); }

  ScratchDir dir;
  const std::string S = UtcStamp(FixedTime());
};

TEST_F(Background, WorkerRunsJobsInOrderAndSurvivesFailures) {
  Worker worker;
  worker.wait_idle();  // no thread yet: returns at once
  std::vector<int> ran;
  std::mutex mutex;
  const auto record = [&](int n) {
    return [&, n](const std::atomic<bool>&) {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(n);
    };
  };
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(worker.post(record(1)));
  EXPECT_TRUE(worker.post([](const std::atomic<bool>&) { throw std::runtime_error("disk trouble"); }));
  EXPECT_TRUE(worker.post([](const std::atomic<bool>&) { throw 7; }));
  EXPECT_TRUE(worker.post(record(2)));
  worker.wait_idle();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_NE(reported.find("jotwell: background job failed: disk trouble"), std::string::npos) << reported;
  EXPECT_NE(reported.find("jotwell: background job failed (error"), std::string::npos) << reported;

  // Stop cancels a running job and drops the queued ones; a later post starts again.
  std::atomic<bool> started{false};
  std::atomic<bool> saw_cancel{false};
  worker.post([&](const std::atomic<bool>& cancel) {
    started.store(true);
    while (!cancel.load()) std::this_thread::yield();
    saw_cancel.store(true);
  });
  worker.post(record(3));
  while (!started.load()) std::this_thread::yield();
  worker.stop();
  EXPECT_TRUE(saw_cancel.load());
  worker.wait_idle();
  EXPECT_TRUE(worker.post(record(4)));
  worker.wait_idle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));

  detail::g_background_allowed.store(false);
  EXPECT_FALSE(worker.post(record(5)));
}

TEST_F(Background, RotatedFilesAreCompressedAndReadBackByteForByte) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 4000;
  config.rotate_keep = 0;
  config.rotate_compress = Compression::zstd;
  config.rotate_compress_level = 19;
  std::vector<std::string> generations(1);
  {
    FileSink sink(config);
    for (int i = 0; i < 600; ++i) {
      std::string line = "record " + std::to_string(i) + " caf\xC3\xA9 " + std::string(static_cast<std::size_t>(i % 40), '=');
      if (generations.back().size() + line.size() + 1 > 4000) generations.emplace_back();
      generations.back() += line + "\n";
      WriteLine(sink, line);
    }
    sink.flush();
    sink.wait_idle();
  }
  ASSERT_GT(generations.size(), 3u);
  for (std::size_t n = 0; n + 1 < generations.size(); ++n) {
    const std::string name = n == 0 ? "app." + S + ".log.zst" : "app." + S + "." + std::to_string(n) + ".log.zst";
    EXPECT_TRUE(ZstdAccepts(dir / name)) << name;
    EXPECT_EQ(ZstdDecode(dir / name), generations[n]) << name;
  }
  EXPECT_EQ(ReadAll(dir / "app.log"), generations.back());
  for (const std::string& name : dir.names()) {
    EXPECT_TRUE(name == "app.log" || testing::HasShape(name, "app." + S + ".log.zst") ||
                testing::HasShape(name, "app." + S + ".+.log.zst"))
        << "left behind: " << name;
  }
}

TEST_F(Background, RetentionKeepsTheNewestCompressedLogs) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 10;
  config.rotate_keep = 2;
  config.rotate_compress = Compression::zstd;
  config.rotate_compress_level = 1;
  {
    FileSink sink(config);
    for (int i = 0; i < 6; ++i) WriteLine(sink, "generation" + std::to_string(i));
    sink.wait_idle();
  }
  const auto names = dir.names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "app." + S + ".3.log.zst");
  EXPECT_EQ(names[1], "app." + S + ".4.log.zst");
  EXPECT_EQ(names[2], "app.log");
  EXPECT_EQ(ZstdDecode(dir / names[1]), "generation4\n");
}

TEST_F(Background, LeftoversAreFinishedAtStart) {
  const std::string s1 = "20240101-000000";
  const std::string s2 = "20240102-000000";
  const std::string s3 = "20240103-000000";
  WriteAll(dir / ("x." + s1 + ".log"), "never compressed\n");
  WriteAll(dir / ("x." + s1 + ".log.zst.tmp"), "half a compression");
  WriteAll(dir / ("x." + s2 + ".log"), "compressed, source not yet removed\n");
  WriteAll(dir / ("x." + s2 + ".log.zst"), "finished compression");
  WriteAll(dir / ("x." + s3 + ".log.zst"), "untouched");
  FileSinkConfig config = PlainFile(dir / "x.log");
  config.rotate_compress = Compression::zstd;
  config.rotate_keep = 5;
  {
    FileSink sink(config);
    sink.wait_idle();
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"x." + s1 + ".log.zst", "x." + s2 + ".log.zst",
                                                   "x." + s3 + ".log.zst", "x.log"}));
  EXPECT_EQ(ZstdDecode(dir / ("x." + s1 + ".log.zst")), "never compressed\n");
  EXPECT_EQ(ReadAll(dir / ("x." + s2 + ".log.zst")), "finished compression");
  EXPECT_EQ(ReadAll(dir / ("x." + s3 + ".log.zst")), "untouched");
}

TEST_F(Background, RotationAtStartIsCompressedOnceBesideLeftovers) {
  WriteAll(dir / "x.log", "previous run\n");
  WriteAll(dir / "x.20240101-000000.log", "older\n");
  FileSinkConfig config = PlainFile(dir / "x.log");
  config.rotate_compress = Compression::zstd;
  config.rotate_on_open = true;
  const std::uint64_t errors = detail::counters().errors.load();
  {
    FileSink sink(config);
    sink.wait_idle();
  }
  EXPECT_EQ(detail::counters().errors.load(), errors);
  const auto names = dir.names();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "x.20240101-000000.log.zst");
  EXPECT_TRUE(testing::HasShape(names[1], "x.########-######.log.zst")) << names[1];
  EXPECT_EQ(ZstdDecode(dir / names[1]), "previous run\n");
  EXPECT_EQ(names[2], "x.log");
}

TEST_F(Background, WithoutBackgroundWorkRotatedFilesStayPlainAndArePruned) {
  detail::g_background_allowed.store(false);
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 10;
  config.rotate_keep = 1;
  config.rotate_compress = Compression::zstd;
  {
    FileSink sink(config);
    for (int i = 0; i < 3; ++i) WriteLine(sink, "generation" + std::to_string(i));
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"app." + S + ".1.log", "app.log"}));
}

TEST_F(Background, OneFileSharedByTwoWritersRotatesAsOne) {
  FileSinkConfig config = PlainFile(dir / "agent.log");
  config.rotate_size = 2000;
  config.rotate_keep = 0;
  config.rotate_compress = Compression::zstd;
  config.rotate_compress_level = 1;
  std::shared_ptr<Sink> first = make_file_sink(config);
  std::shared_ptr<Sink> second = make_file_sink(config);
  ASSERT_EQ(first, second);
  std::mutex serialise;  // the core serialises calls into one sink in the same way
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&, t] {
      Sink& sink = t == 0 ? *first : *second;
      for (int i = 0; i < 500; ++i) {
        std::lock_guard<std::mutex> lock(serialise);
        WriteLine(sink, "writer " + std::to_string(t) + " line " + std::to_string(i));
      }
    });
  }
  for (auto& writer : writers) writer.join();
  first->flush();
  first->wait_idle();
  first.reset();
  second.reset();
  std::string all;
  std::size_t rotated = 0;
  for (const std::string& name : dir.names()) {
    if (name == "agent.log") continue;
    ++rotated;
    const auto text = ZstdDecode(dir / name);
    ASSERT_TRUE(text.has_value()) << name;
    all += *text;
  }
  all += ReadAll(dir / "agent.log");
  std::size_t lines = 0;
  for (char c : all) lines += c == '\n';
  EXPECT_EQ(lines, 1000u);
  EXPECT_GT(rotated, 5u);
}

}  // namespace
}  // namespace jotwell
