#include "log/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "log_support.h"

namespace jotwell::platform {
namespace {

using testing::ReadAll;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::WriteAll;

std::error_code OpenError(const std::filesystem::path& path, File::Mode mode, std::string* what = nullptr) {
  File file;
  try {
    file.open(path, mode, false);
  } catch (const std::system_error& e) {
    if (what != nullptr) *what = e.what();
    return e.code();
  }
  return {};
}

// Points a standard descriptor somewhere else for one scope.
class Redirect {
 public:
  Redirect(int target, int replacement) : target_(target), saved_(::dup(target)) { ::dup2(replacement, target); }
  ~Redirect() {
    ::dup2(saved_, target_);
    ::close(saved_);
  }

 private:
  int target_;
  int saved_;
};

TEST(PlatformFile, AppendCreatesKeepsAndTruncates) {
  ScratchDir dir;
  const auto path = dir / "a.log";
  File file;
  file.open(path, File::Mode::append, false);
  EXPECT_TRUE(file.is_open());
  EXPECT_EQ(file.size(), 0u);
  file.write("one\n", 4);
  file.close();
  EXPECT_FALSE(file.is_open());

  file.open(path, File::Mode::append, false);
  file.write("two\n", 4);
  EXPECT_EQ(ReadAll(path), "one\ntwo\n");
  file.truncate(0);
  file.write("new", 3);
  EXPECT_EQ(ReadAll(path), "new");

  file.open(path, File::Mode::append, true);
  EXPECT_EQ(file.size(), 0u);
  File moved(std::move(file));
  EXPECT_FALSE(file.is_open());
  EXPECT_TRUE(moved.is_open());
}

TEST(PlatformFile, TwoWritersAppendRatherThanOverwrite) {
  ScratchDir dir;
  const auto path = dir / "shared.log";
  File first;
  File second;
  first.open(path, File::Mode::append, false);
  second.open(path, File::Mode::append, false);
  first.write("aaaa", 4);
  second.write("bb", 2);
  first.write("cc", 2);
  EXPECT_EQ(ReadAll(path), "aaaabbcc");
}

TEST(PlatformFile, ReadsAtOffsetsAndSurvivesRenameAndDelete) {
  ScratchDir dir;
  const auto path = dir / "r.log";
  WriteAll(path, "0123456789");
  File reader;
  reader.open(path, File::Mode::read, false);
  File writer;
  writer.open(path, File::Mode::append, false);
  char buffer[16] = {};
  EXPECT_EQ(reader.read_at(8, buffer, 16), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(reader.read_at(10, buffer, 4), 0u);
  EXPECT_EQ(reader.read_at(1000, buffer, 4), 0u);
  EXPECT_FALSE(rename_file(path, dir / "moved.log"));
  writer.write("ab", 2);
  EXPECT_EQ(reader.read_at(10, buffer, 4), 2u);
  std::filesystem::remove(dir / "moved.log");
  EXPECT_EQ(reader.size(), 12u);
}

TEST(PlatformFile, OpenFailuresCarryThePathAndTheCause) {
  ScratchDir dir;
  WriteAll(dir / "plain", "x");
  std::filesystem::create_directory(dir / "folder");
  std::string what;
  EXPECT_EQ(OpenError(dir / "missing.log", File::Mode::read, &what), std::errc::no_such_file_or_directory);
  EXPECT_EQ(what.rfind("cannot open '" + (dir / "missing.log").string() + "'", 0), 0u) << what;
  EXPECT_EQ(OpenError("", File::Mode::read, &what), std::errc::no_such_file_or_directory);
  EXPECT_EQ(what.rfind("cannot open ''", 0), 0u) << what;
  EXPECT_EQ(OpenError(dir / "plain" / "under.log", File::Mode::append), std::errc::not_a_directory);
  EXPECT_EQ(OpenError(dir / "folder", File::Mode::append), std::errc::is_a_directory);
  EXPECT_EQ(OpenError(dir / "folder", File::Mode::read), std::errc::is_a_directory);
}

TEST(PlatformFile, FullDiskFailsTheWrite) {
  File file;
  file.open("/dev/full", File::Mode::append, false);
  try {
    file.write("x", 1);
    FAIL() << "a write to /dev/full succeeded";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    EXPECT_EQ(std::string(e.what()).rfind("log write failed", 0), 0u) << e.what();
  }
}

TEST(PlatformFile, ProgramsWeStartDoNotInheritLogs) {
  ScratchDir dir;
  const auto path = dir / "secret-descriptor.log";
  File file;
  file.open(path, File::Mode::append, false);
  File reader;
  reader.open(path, File::Mode::read, false);
  const auto listing = testing::Run("ls -l /proc/self/fd/");
  ASSERT_EQ(listing.status, 0);
  EXPECT_EQ(listing.output.find("secret-descriptor.log"), std::string::npos) << listing.output;
}

TEST(PlatformRename, ReplacesTargetsReportsErrorsAndTakesAHook) {
  ScratchDir dir;
  WriteAll(dir / "a", "new");
  WriteAll(dir / "b", "old");
  EXPECT_FALSE(rename_file(dir / "a", dir / "b"));
  EXPECT_EQ(ReadAll(dir / "b"), "new");
  EXPECT_EQ(rename_file(dir / "a", dir / "c"), std::errc::no_such_file_or_directory);

  set_rename_hook([](const std::filesystem::path&, const std::filesystem::path&) {
    return std::make_error_code(std::errc::device_or_resource_busy);
  });
  EXPECT_EQ(rename_file(dir / "b", dir / "c"), std::errc::device_or_resource_busy);
  EXPECT_TRUE(std::filesystem::exists(dir / "b"));
  set_rename_hook(nullptr);
  EXPECT_FALSE(rename_file(dir / "b", dir / "c"));
}

TEST(PlatformEnvironment, GetenvAndCalendarTime) {
  {
    ScopedEnv unset("JOTWELL_TEST_VARIABLE", std::nullopt);
    EXPECT_FALSE(getenv("JOTWELL_TEST_VARIABLE").has_value());
  }
  {
    ScopedEnv set("JOTWELL_TEST_VARIABLE", std::string("a b\xC3\xA9"));
    EXPECT_EQ(getenv("JOTWELL_TEST_VARIABLE"), "a b\xC3\xA9");
  }
  {
    ScopedEnv empty("JOTWELL_TEST_VARIABLE", std::string());
    EXPECT_EQ(getenv("JOTWELL_TEST_VARIABLE"), "");
  }
  const std::tm utc = utc_time(86400 + 3600 + 61);
  EXPECT_EQ(utc.tm_year, 70);
  EXPECT_EQ(utc.tm_mday, 2);
  EXPECT_EQ(utc.tm_hour, 1);
  EXPECT_EQ(utc.tm_min, 1);
  EXPECT_EQ(utc.tm_sec, 1);
  testing::ScopedTimeZone plus_one_hour;
  EXPECT_EQ(local_time(0).tm_hour, 1);
  EXPECT_EQ(thread_id(), thread_id());
  EXPECT_EQ(thread_id(), static_cast<std::uint64_t>(::getpid()));  // the main thread
}

TEST(PlatformConsole, RedirectedOutputGetsTheExactBytes) {
  ScratchDir dir;
  const auto path = dir / "out.txt";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    std::fflush(stdout);
    Redirect redirect(STDOUT_FILENO, fd);
    Console console(false);
    EXPECT_EQ(console.handle, STDOUT_FILENO);
    EXPECT_FALSE(console.is_console);
    EXPECT_FALSE(console.virtual_terminal);
    console.write("caf\xC3\xA9 \x1b[32mgreen\x1b[0m\n");
    console.write("");
  }
  ::close(fd);
  EXPECT_EQ(ReadAll(path), "caf\xC3\xA9 \x1b[32mgreen\x1b[0m\n");
}

TEST(PlatformConsole, TerminalsTakeEscapesUnlessDumb) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  {
    Redirect redirect(STDERR_FILENO, slave);
    {
      ScopedEnv term("TERM", std::string("xterm-256color"));
      Console console(true);
      EXPECT_TRUE(console.is_console);
      EXPECT_TRUE(console.virtual_terminal);
    }
    for (const std::optional<std::string>& value : {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
      ScopedEnv term("TERM", value);
      Console console(true);
      EXPECT_TRUE(console.is_console);
      EXPECT_FALSE(console.virtual_terminal);
    }
  }
  ::close(slave);
  ::close(master);
}

TEST(PlatformConsole, ClosedPipeDoesNotEndTheProcess) {
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  {
    Redirect redirect(STDERR_FILENO, fds[1]);
    Console console(true);
    EXPECT_TRUE(console.pipe);
    console.write("nobody reads this\n");  // with SIGPIPE raised, the process would end here
  }
  ::close(fds[1]);
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
}

TEST(PlatformConsole, ClosedStandardStreamWritesNothing) {
  const int saved = ::dup(STDOUT_FILENO);
  ::close(STDOUT_FILENO);
  Console console(false);
  EXPECT_EQ(console.handle, -1);
  console.write("lost\n");
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
}

}  // namespace
}  // namespace jotwell::platform
