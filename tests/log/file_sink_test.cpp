#include "log/file_sink.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_sink_support.h"
#include "log/platform.h"

namespace jotwell {
namespace {

using detail::FileSink;
using testing::FixedTime;
using testing::HasShape;
using testing::PlainFile;
using testing::ReadAll;
using testing::ScratchDir;
using testing::UtcStamp;
using testing::WriteAll;
using testing::WriteLine;
using testing::ZstdAccepts;
using testing::ZstdDecode;

// Lines of exactly 40 bytes with the line feed.
std::string Line40(char c) { return std::string(39, c); }

class FileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetCore(); }
  void TearDown() override { platform::set_rename_hook(nullptr); }

  std::uint64_t rotations() const { return detail::counters().rotations.load(); }

  ScratchDir dir;
  const std::string S = UtcStamp(FixedTime());
};

TEST_F(FileSinkTest, EmptyPathMeansLogTxtInTheCurrentFolder) {
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    FileSinkConfig config = PlainFile("");
    config.buffer_size = 0;  // taken as 1: every record reaches the file at once
    FileSink sink(config);
    EXPECT_EQ(sink.active_path(), dir / "log.txt");
    WriteLine(sink, "first");
    EXPECT_EQ(ReadAll(dir / "log.txt"), "first\n");
  }
  std::filesystem::current_path(saved);
}

TEST_F(FileSinkTest, RotatesBySizeBeforeTheRecordThatWouldOverflow) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 100;
  config.rotate_keep = 0;
  const std::uint64_t before = rotations();
  {
    FileSink sink(config);
    WriteLine(sink, Line40('a'));
    WriteLine(sink, Line40('b'));
    WriteLine(sink, Line40('c'));  // 120 > 100: rotate first
    WriteLine(sink, Line40('d'));
    WriteLine(sink, Line40('e'));  // rotates again within the same second
  }
  EXPECT_EQ(rotations() - before, 2u);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"app." + S + ".1.log", "app." + S + ".log", "app.log"}));
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".log")), Line40('a') + "\n" + Line40('b') + "\n");
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".1.log")), Line40('c') + "\n" + Line40('d') + "\n");
  EXPECT_EQ(ReadAll(dir / "app.log"), Line40('e') + "\n");
}

TEST_F(FileSinkTest, ExactFitLongLinesAndOversizedFilesAtStart) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 100;
  config.rotate_keep = 0;
  {
    FileSink sink(config);
    WriteLine(sink, std::string(59, 'a'));
    WriteLine(sink, std::string(39, 'b'));  // exactly 100 bytes: no rotation
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"app.log"});
  std::filesystem::remove(dir / "app.log");
  {
    FileSink sink(config);
    WriteLine(sink, std::string(149, 'x'));  // alone in an empty file: stays
    EXPECT_EQ(dir.names(), std::vector<std::string>{"app.log"});
    WriteLine(sink, "next");
  }
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".log")), std::string(149, 'x') + "\n");
  EXPECT_EQ(ReadAll(dir / "app.log"), "next\n");
  // An active file already past the limit is rotated by the first record.
  WriteAll(dir / "app.log", std::string(300, 'z'));
  {
    FileSink sink(config);
    WriteLine(sink, "fresh", FixedTime(2000000000));
  }
  EXPECT_EQ(ReadAll(dir / ("app." + UtcStamp(FixedTime(2000000000)) + ".log")), std::string(300, 'z'));
  EXPECT_EQ(ReadAll(dir / "app.log"), "fresh\n");
}

TEST_F(FileSinkTest, RotatedNamesSkipNamesAlreadyTaken) {
  WriteAll(dir / ("app." + S + ".log.zst"), "older run");
  WriteAll(dir / ("app." + S + ".1.log"), "older run");
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 10;
  config.rotate_keep = 0;
  {
    FileSink sink(config);
    WriteLine(sink, "0123456789");
    WriteLine(sink, "second");
  }
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".2.log")), "0123456789\n");
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".log.zst")), "older run");
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".1.log")), "older run");
  // A name without an extension.
  FileSinkConfig bare = PlainFile(dir / "plain");
  bare.rotate_size = 3;
  bare.rotate_keep = 0;
  {
    FileSink sink(bare);
    WriteLine(sink, "abc");
    WriteLine(sink, "def");
  }
  EXPECT_EQ(ReadAll(dir / ("plain." + S)), "abc\n");
}

TEST_F(FileSinkTest, RotatesAtIntervalBoundaries) {
  using testing::AtSeconds;
  using testing::UtcSeconds;
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_interval = 3600;
  config.rotate_keep = 0;
  const TimePoint t1059 = AtSeconds(UtcSeconds(2024, 3, 5, 10, 59, 30));
  const TimePoint t1100 = AtSeconds(UtcSeconds(2024, 3, 5, 11, 0, 0));
  {
    // The first boundary is the next multiple of the interval after the wall
    // clock, so records from the past never rotate.
    FileSink sink(config);
    WriteLine(sink, "a", t1059);
    WriteLine(sink, "b", t1100);
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"app.log"});
  EXPECT_EQ(ReadAll(dir / "app.log"), "a\nb\n");

  // Records that cross a boundary: construct at a time whose boundary is known
  // by writing an empty file and using records from the far future.
  ScratchDir later;
  config.path = later / "app.log";
  const TimePoint future = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now() + std::chrono::hours(48));
  const std::int64_t future_seconds = std::chrono::duration_cast<std::chrono::seconds>(future.time_since_epoch()).count();
  const TimePoint hour_start = testing::AtSeconds(future_seconds / 3600 * 3600);
  {
    FileSink sink(config);
    WriteLine(sink, "x", hour_start - std::chrono::seconds(30));  // past the first boundary: rotates the empty file
    WriteLine(sink, "y", hour_start - std::chrono::seconds(20));
    WriteLine(sink, "z", hour_start);                             // the next boundary: rotate first
    WriteLine(sink, "back", hour_start - std::chrono::seconds(5));  // clock stepped back: no rotation
  }
  EXPECT_EQ(ReadAll(later / ("app." + UtcStamp(hour_start) + ".log")), "x\ny\n");
  EXPECT_EQ(ReadAll(later / "app.log"), "z\nback\n");
}

TEST_F(FileSinkTest, IntervalRotationAtStartLooksAtTheLastWrite) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_interval = 3600;
  config.rotate_keep = 0;
  WriteAll(dir / "app.log", "from an earlier hour\n");
  std::filesystem::last_write_time(dir / "app.log", std::filesystem::file_time_type::clock::now() - std::chrono::hours(3));
  { FileSink sink(config); }
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(ReadAll(dir / "app.log"), "");

  ScratchDir same_hour;
  config.path = same_hour / "app.log";
  WriteAll(same_hour / "app.log", "this hour\n");
  { FileSink sink(config); }
  EXPECT_EQ(same_hour.names(), std::vector<std::string>{"app.log"});
}

TEST_F(FileSinkTest, RotateOnOpenAndTruncate) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_on_open = true;
  config.rotate_keep = 0;
  { FileSink sink(config); }  // missing file: nothing to rotate
  EXPECT_EQ(dir.names(), std::vector<std::string>{"app.log"});
  WriteAll(dir / "app.log", "previous run\n");
  { FileSink sink(config); }
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(ReadAll(dir / "app.log"), "");

  ScratchDir other;
  WriteAll(other / "app.log", "previous run\n");
  FileSinkConfig truncating = PlainFile(other / "app.log");
  truncating.truncate = true;
  truncating.rotate_on_open = true;
  {
    FileSink sink(truncating);
    WriteLine(sink, "new");
  }
  EXPECT_EQ(other.names(), std::vector<std::string>{"app.log"});
  EXPECT_EQ(ReadAll(other / "app.log"), "new\n");
}

TEST_F(FileSinkTest, LiveCompressionWritesZstdFramesAndRotatesCompressed) {
  for (const char* name : {"x.log", "x.log.zst"}) {
    ScratchDir here;
    FileSinkConfig config = PlainFile(here / name);
    config.compress = Compression::zstd;
    config.frame_size = 64;
    config.rotate_size = 120;
    config.rotate_keep = 0;
    std::string expected;
    {
      FileSink sink(config);
      EXPECT_EQ(sink.active_path(), here / "x.log.zst");
      for (int i = 0; i < 120; ++i) {
        const std::string line = "line " + std::to_string(i);
        WriteLine(sink, line);
        sink.flush();
        expected += line + "\n";
      }
    }
    std::vector<std::string> names = here.names();
    ASSERT_GT(names.size(), 3u) << name;
    for (const std::string& file : names) {
      EXPECT_TRUE(file == "x.log.zst" || file == "x." + S + ".log.zst" || HasShape(file, "x." + S + ".+.log.zst"))
          << file;
      EXPECT_TRUE(ZstdAccepts(here / file)) << file;
    }
    // In rotation order: no sequence number first, then 1, 2, ...
    std::string decoded;
    for (std::size_t n = 0; n + 1 < names.size(); ++n) {
      const std::string file = n == 0 ? "x." + S + ".log.zst" : "x." + S + "." + std::to_string(n) + ".log.zst";
      const auto text = ZstdDecode(here / file);
      ASSERT_TRUE(text.has_value()) << file;
      decoded += *text;
    }
    decoded += *ZstdDecode(here / "x.log.zst");
    EXPECT_EQ(decoded, expected) << name;
  }
}

// Moves the file aside like rename does, but leaves a folder where the active
// file was, so that reopening it fails until the folder goes.
std::error_code RenameAndBlock(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) std::filesystem::create_directory(from, ec);
  return ec;
}

int g_rename_attempts = 0;
std::error_code RefuseRename(const std::filesystem::path&, const std::filesystem::path&) {
  ++g_rename_attempts;
  return std::make_error_code(std::errc::device_or_resource_busy);
}

TEST_F(FileSinkTest, FailedRenameKeepsWritingAndBacksOffThirtySeconds) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 10;
  config.rotate_keep = 0;
  FileSink sink(config);
  platform::set_rename_hook(RefuseRename);
  g_rename_attempts = 0;
  ::testing::internal::CaptureStderr();
  WriteLine(sink, "0123456789");
  WriteLine(sink, "second", FixedTime());                            // attempt 1 fails
  WriteLine(sink, "third", FixedTime(10 * 1000000000LL));            // within the back-off
  WriteLine(sink, "fourth", FixedTime(29 * 1000000000LL));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_rename_attempts, 1);
  EXPECT_NE(reported.find("jotwell: cannot rotate '" + (dir / "app.log").string() + "': "), std::string::npos)
      << reported;
  platform::set_rename_hook(nullptr);
  WriteLine(sink, "fifth", FixedTime(30 * 1000000000LL));  // back-off over: rotates
  sink.flush();
  EXPECT_EQ(ReadAll(dir / ("app." + UtcStamp(FixedTime(30 * 1000000000LL)) + ".log")),
            "0123456789\nsecond\nthird\nfourth\n");
  EXPECT_EQ(ReadAll(dir / "app.log"), "fifth\n");
}

TEST_F(FileSinkTest, AFailedReopenIsRetriedByLaterWrites) {
  FileSinkConfig config = PlainFile(dir / "app.log");
  config.rotate_size = 10;
  config.rotate_keep = 0;
  config.buffer_size = 1;
  FileSink sink(config);
  platform::set_rename_hook(RenameAndBlock);
  WriteLine(sink, "0123456789");
  EXPECT_THROW(WriteLine(sink, "lost while the folder is there"), std::system_error);
  platform::set_rename_hook(nullptr);
  std::filesystem::remove(dir / "app.log");
  WriteLine(sink, "kept");  // reopens the active file
  sink.flush();
  EXPECT_EQ(ReadAll(dir / "app.log"), "kept\n");
  EXPECT_EQ(ReadAll(dir / ("app." + S + ".log")), "0123456789\n");
}

TEST_F(FileSinkTest, FullDiskDropsPendingTextAndClosingReports) {
  FileSinkConfig config = PlainFile("/dev/full");
  auto sink = std::make_unique<FileSink>(config);
  WriteLine(*sink, "pending");
  EXPECT_THROW(sink->flush(), std::system_error);
  WriteLine(*sink, "pending again");
  const std::uint64_t errors = detail::counters().errors.load();
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(sink.reset());
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(detail::counters().errors.load(), errors + 1);
  EXPECT_NE(reported.find("jotwell: closing log failed: log write failed"), std::string::npos) << reported;
}

TEST_F(FileSinkTest, RetentionCountsRotatedLogsByKey) {
  // S is 2024-03-05 13:07:09; the older keys are earlier stamps.
  const std::vector<std::string> kept_aside = {
      "x.20240101-000000.log.txt", "x.20240101-000000.1234567890.log", "x.20240101-000000..log",
      "y.20240101-000000.log",     "x.2024010-000000.log",             "x.log." + S + ".corrupt",
      "x.20240101-000000.log.zst.tmp",
  };
  for (const auto& name : kept_aside) WriteAll(dir / name, "not a rotated log of this sink");
  for (const char* name : {"x.20240101-000000.log", "x.20240101-000000.log.zst", "x.20240102-000000.9.log",
                           "x.20240102-000000.10.log", "x.20240102-000000.log"}) {
    WriteAll(dir / name, "rotated");
  }
  FileSinkConfig config = PlainFile(dir / "x.log");
  config.rotate_size = 5;
  config.rotate_keep = 2;
  {
    FileSink sink(config);
    WriteLine(sink, "12345");
    WriteLine(sink, "next");  // rotates to x.S.log and prunes
  }
  std::vector<std::string> expected = kept_aside;
  expected.insert(expected.end(), {"x.20240102-000000.10.log", "x." + S + ".log", "x.log"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.names(), expected);

  // Keep 0: nothing is ever removed.
  ScratchDir all;
  for (int day = 1; day <= 3; ++day) WriteAll(all / ("x.2024010" + std::to_string(day) + "-000000.log"), "r");
  config.path = all / "x.log";
  config.rotate_keep = 0;
  {
    FileSink sink(config);
    WriteLine(sink, "12345");
    WriteLine(sink, "next");
  }
  EXPECT_EQ(all.names().size(), 5u);
}

TEST_F(FileSinkTest, TornLiveFileIsCutBackAndItsTextWrittenAgain) {
  const auto path = dir / "live.log.zst";
  std::string bytes;
  {
    detail::zstd::FrameWriter writer(3, 1 << 20);
    writer.write("whole frame\n", bytes);
    writer.end_frame(bytes);
    writer.write("flushed text\npart", bytes);
    writer.flush(bytes);
  }
  WriteAll(path, bytes);
  FileSinkConfig config = PlainFile(path);
  config.compress = Compression::zstd;
  {
    FileSink sink(config);
    WriteLine(sink, "after restart");
  }
  EXPECT_TRUE(ZstdAccepts(path));
  EXPECT_EQ(ZstdDecode(path), "whole frame\nflushed text\npart\nafter restart\n");

  // A file that ends on a frame end is left alone and appended to.
  {
    FileSink sink(config);
    WriteLine(sink, "third run");
  }
  EXPECT_EQ(ZstdDecode(path), "whole frame\nflushed text\npart\nafter restart\nthird run\n");
}

TEST_F(FileSinkTest, ActiveFileThatIsNotZstdIsMovedAsideWithoutReplacingEarlierOnes) {
  const auto path = dir / "live.log.zst";
  FileSinkConfig config = PlainFile(path);
  config.compress = Compression::zstd;
  config.layout.utc = false;
  // Damaged logs moved aside around this moment already exist.
  const auto now = std::chrono::system_clock::now();
  std::set<std::string> earlier;
  for (int offset = -1; offset <= 3; ++offset) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(offset));
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string name = std::string("live.log.zst.") + stamp + ".corrupt";
    WriteAll(dir / name, "earlier damage");
    earlier.insert(name);
  }
  WriteAll(path, "this is plain text, not zstd\n");
  ::testing::internal::CaptureStderr();
  {
    FileSink sink(config);
    WriteLine(sink, "fresh start");
  }
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("' is not a zstd stream; moved to '"), std::string::npos) << reported;
  int moved = 0;
  for (const std::string& name : dir.names()) {
    if (earlier.count(name) != 0) {
      EXPECT_EQ(ReadAll(dir / name), "earlier damage") << name;
    } else if (name != "live.log.zst") {
      EXPECT_TRUE(HasShape(name, "live.log.zst.########-######.1.corrupt")) << name;
      EXPECT_EQ(ReadAll(dir / name), "this is plain text, not zstd\n");
      ++moved;
    }
  }
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(ZstdDecode(path), "fresh start\n");
}

TEST_F(FileSinkTest, OneSinkPerFile) {
  FileSinkConfig config = PlainFile(dir / "shared.log");
  FileSinkConfig same = PlainFile(dir.path() / "." / "sub" / ".." / "shared.log");
  std::shared_ptr<Sink> first = make_file_sink(config);
  std::shared_ptr<Sink> second = make_file_sink(same);
  EXPECT_EQ(first, second);
  EXPECT_NE(make_file_sink(PlainFile(dir / "other.log")), first);
  WriteLine(*first, "one");
  WriteLine(*second, "two");
  const Sink* address = first.get();
  first.reset();
  second.reset();
  EXPECT_EQ(ReadAll(dir / "shared.log"), "one\ntwo\n");
  std::shared_ptr<Sink> again = make_file_sink(config);
  WriteLine(*again, "three");
  again->flush();
  EXPECT_EQ(ReadAll(dir / "shared.log"), "one\ntwo\nthree\n");
  (void)address;
}

// ---- Crashes and failing disks, in child processes --------------------------

FileSinkConfig LiveConfig(const std::filesystem::path& path) {
  FileSinkConfig config = PlainFile(path);
  config.compress = Compression::zstd;
  config.frame_size = 4096;
  config.frame_flush_interval = 0;  // every flush makes the text on disk decodable
  config.buffer_size = 1;
  return config;
}

std::string Numbered(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "line %06d end", i);
  return text;
}

TEST_F(FileSinkTest, KillDuringLiveCompressionLosesNothingFlushed) {
  const auto path = dir / "live.log";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    auto* sink = new FileSink(LiveConfig(path));  // never destroyed: the process is killed
    for (int i = 1;; ++i) {
      WriteLine(*sink, Numbered(i));
      if (i % 7 == 0) {
        sink->flush();
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    }
  }
  ::close(fds[1]);
  int flushed = 0;
  int value = 0;
  while (flushed < 3000 && ::read(fds[0], &value, sizeof value) == sizeof value) flushed = value;
  ::kill(child, SIGKILL);
  while (::read(fds[0], &value, sizeof value) == sizeof value) flushed = value;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(flushed, 3000);

  {
    FileSink sink(LiveConfig(path));
    WriteLine(sink, "after restart");
  }
  const auto zst = dir / "live.log.zst";
  ASSERT_TRUE(ZstdAccepts(zst));
  const auto text = ZstdDecode(zst);
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = text->find('\n', start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "after restart");
  std::map<int, int> seen;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (HasShape(lines[i], "line ###### end")) {
      ++seen[std::stoi(lines[i].substr(5, 6))];
    } else {
      // Only the torn end of the last frame may hold a cut record.
      EXPECT_EQ(i + 2, lines.size()) << "cut record in the middle: " << lines[i];
    }
  }
  for (int i = 1; i <= flushed; ++i) EXPECT_EQ(seen[i], 1) << Numbered(i);
  for (const auto& [number, count] : seen) EXPECT_EQ(count, 1) << Numbered(number);
}

TEST_F(FileSinkTest, FailingWritesLeaveOnlyWholeFrames) {
  const auto path = dir / "limited.log";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writes past 3000 bytes fail (EFBIG), partly at first.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {3000, 3000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int failures = 0;
    {
      FileSink sink(LiveConfig(path));
      for (int i = 1; i <= 400; ++i) {
        try {
          WriteLine(sink, Numbered(i) + " with some padding to fill frames " + std::to_string(i * 7919));
          sink.flush();
        } catch (const std::system_error&) {
          ++failures;
        }
      }
    }
    ::_exit(failures > 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the size limit never made a write fail";
  const auto zst = dir / "limited.log.zst";
  platform::File file;
  file.open(zst, platform::File::Mode::read, false);
  const auto scan = detail::zstd::scan_frames(file, file.size());
  EXPECT_EQ(scan.state, detail::zstd::FrameScan::complete);
  EXPECT_TRUE(ZstdAccepts(zst));
  const auto text = ZstdDecode(zst);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind(Numbered(1), 0), 0u);
}

}  // namespace
}  // namespace jotwell
