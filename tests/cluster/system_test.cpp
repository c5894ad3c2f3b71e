#include "cluster/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/scoped_env.h"

namespace router::net {
namespace {

namespace fs = std::filesystem;

fs::path Scratch(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("system_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir / name;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CommandLine, QuotesEveryWordAsTheArgumentSplitterUndoesIt) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {R"(C:\tools\run.exe)", {}, R"("C:\tools\run.exe")"},
      {R"(C:\tools\run.exe)", {"a b", ""}, R"("C:\tools\run.exe" "a b" "")"},
      {"p", {R"(x"y)"}, R"("p" "x\"y")"},
      {"p", {R"(a\\b)"}, R"("p" "a\\b")"},
      {"p", {R"(C:\out\)"}, R"("p" "C:\out\\")"},
      {"p", {R"(a\"b)"}, R"("p" "a\\\"b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLine(c.program, c.arguments), c.expected) << c.expected;
}

TEST(RunProcess, ReportsExitCodesStartFailuresAndSignals) {
  EXPECT_EQ(RunProcess("/nonexistent/program", {}), -1);
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "exit 3"}), 3);
  // No shell reads the arguments: a metacharacter is just a byte.
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "exit 0", "; exit 5"}), 0);
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "kill -9 $$"}), 128 + 9);
}

TEST(RunProcess, StopFlagEndsALongProgramButNotAQuickOne) {
  std::atomic<bool> stop{true};
  EXPECT_EQ(RunProcess("/bin/sleep", {"30"}, {}, &stop), -2);
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "exit 4"}, {}, &stop), 4);
}

TEST(RunProcess, AppendsToTheLog) {
  auto log = Scratch("append.log");
  fs::remove(log);
  std::ofstream(log) << "before\n";
  EXPECT_EQ(RunProcess("/bin/sh", {"-c", "echo out; echo err >&2"}, log, nullptr), 0);
  EXPECT_EQ(ReadFile(log), "before\nout\nerr\n");
}

TEST(ProcessAlive, OwnIdOnlyInRange) {
  EXPECT_TRUE(ProcessAlive(CurrentProcessId()));
  EXPECT_FALSE(ProcessAlive(0));
  EXPECT_FALSE(ProcessAlive(-1));  // would name every process
  EXPECT_FALSE(ProcessAlive(int64_t{1} << 31));
}

TEST(ChildProcess, StartsStopsAndRefusesASecondStart) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Running());
  ASSERT_TRUE(child.Start("/bin/sleep", {"30"}, {}, error)) << error;
  EXPECT_TRUE(child.Running());
  EXPECT_TRUE(ProcessAlive(child.Id()));
  EXPECT_FALSE(child.Start("/bin/sleep", {"30"}, {}, error));
  EXPECT_EQ(error, "already started");
  int64_t id = child.Id();
  child.Stop(-1);
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(ProcessAlive(id));  // reaped, not left a zombie
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "exit 0"}, {}, error));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child.Stop(1000);
  EXPECT_EQ(child.Id(), 0);
}

TEST(ChildProcess, ReportsAProgramThatCannotStart) {
  ChildProcess child;
  std::string error = "untouched";
  EXPECT_FALSE(child.Start("/nonexistent/program", {}, {}, error));
  EXPECT_EQ(error, "could not start /nonexistent/program (error 2)");
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcess, WritesToTheLog) {
  auto log = Scratch("child.log");
  fs::remove(log);
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "echo hello"}, log, error));
  for (int i = 0; i < 500 && child.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  child.Stop(1000);
  EXPECT_EQ(ReadFile(log), "hello\n");
}

// Runs only as the middle process of the next test, which sets the variable.
TEST(ChildProcessHelper, DISABLED_HoldsAChildUntilKilled) {
  const char* pid_file = std::getenv("ROUTER_SYSTEM_TEST_PID_FILE");
  ASSERT_NE(pid_file, nullptr);
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start("/bin/sleep", {"60"}, {}, error));
  {
    std::ofstream out(std::string(pid_file) + ".tmp");
    out << child.Id();
  }
  fs::rename(std::string(pid_file) + ".tmp", pid_file);
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

// The kernel's view of a process: running, a zombie, or gone.
char ProcessState(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 'X';
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 'X' : text[close + 2];
}

TEST(ChildProcess, DiesWithItsKilledParent) {
  auto pid_file = Scratch("grandchild.pid");
  fs::remove(pid_file);
  router::testing::ScopedEnv env("ROUTER_SYSTEM_TEST_PID_FILE", pid_file.string());
  ChildProcess middle;
  std::string error;
  ASSERT_TRUE(middle.Start(ExecutablePath(),
                           {"--gtest_filter=ChildProcessHelper.DISABLED_HoldsAChildUntilKilled",
                            "--gtest_also_run_disabled_tests"},
                           {}, error))
      << error;
  for (int i = 0; i < 3000 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(pid_file));
  int64_t grandchild = std::stoll(ReadFile(pid_file));
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(ProcessAlive(grandchild));
  middle.Stop(2000);  // SIGKILL: the middle process runs no clean-up of its own
  char state = ProcessState(grandchild);
  for (int i = 0; i < 1000 && state != 'X' && state != 'Z'; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = ProcessState(grandchild);
  }
  EXPECT_TRUE(state == 'X' || state == 'Z') << "state " << state;
}

TEST(RandomUuid, HasTheVersion4Shape) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto u = RandomUuid();
    ASSERT_EQ(u.size(), 36u);
    for (size_t p : {8u, 13u, 18u, 23u}) EXPECT_EQ(u[p], '-');
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    for (size_t p = 0; p < 36; ++p) {
      if (p == 8 || p == 13 || p == 18 || p == 23) continue;
      EXPECT_NE(std::string("0123456789abcdef").find(u[p]), std::string::npos) << u;
    }
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(FileLock, ExcludesThisAndAnotherProcess) {
  auto path = Scratch("worker.lock");
  {
    FileLock first(path);
    ASSERT_TRUE(first.Held());
    FileLock second(path);
    EXPECT_FALSE(second.Held());
    // flock(1) -n exits 1 when it cannot take the lock.
    EXPECT_EQ(RunProcess("/usr/bin/flock", {"-n", path.string(), "true"}), 1);
  }
  FileLock again(path);
  EXPECT_TRUE(again.Held());
  EXPECT_TRUE(fs::exists(path));
}

TEST(FileLock, HeldByAnotherProcessIsNotHeldHere) {
  auto path = Scratch("other.lock");
  ChildProcess holder;
  std::string error;
  ASSERT_TRUE(holder.Start("/usr/bin/flock", {path.string(), "sleep", "30"}, {}, error));
  bool refused = false;
  for (int i = 0; i < 500 && !refused; ++i) {
    FileLock probe(path);
    refused = !probe.Held();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refused);
  holder.Stop(2000);
  // The group is killed and the holder reaped, but the lock lives on until
  // its last descriptor closes: flock's own child (sleep) may still be dying.
  bool free = false;
  for (int i = 0; i < 1000 && !free; ++i) {
    free = FileLock(path).Held();
    if (!free) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(free);
}

TEST(Machine, AnswersWithinTheirRanges) {
  EXPECT_GE(LogicalThreads(), 1u);
  EXPECT_GE(PhysicalCores(), 1u);
  EXPECT_LE(PhysicalCores(), LogicalThreads());
  EXPECT_GT(MemoryMegabytes(), 0u);
  EXPECT_LE(AvailableMemoryMegabytes(), MemoryMegabytes() + 1);
  EXPECT_EQ(PlatformName(), "linux-x64");
  EXPECT_EQ(Architecture(), "x86_64");
  EXPECT_TRUE(fs::exists(ExecutablePath()));
  for (const auto& core : CoreThreads()) {
    EXPECT_FALSE(core.empty());
    for (uint32_t cpu : core) EXPECT_LT(cpu, 64u);
  }
}

TEST(Placement, PinIgnoresNumbersBeyondTheMaskAndUnpinRestores) {
  std::thread worker([] {
    EXPECT_FALSE(PinCurrentThread({64, 65}));
    EXPECT_FALSE(PinCurrentThread({}));
    auto cores = CoreThreads();
    if (!cores.empty()) {
      EXPECT_TRUE(PinCurrentThread(cores.front()));
      EXPECT_EQ(static_cast<uint32_t>(sched_getcpu()) <= 63, true);
    }
    EXPECT_TRUE(UnpinCurrentThread());
    LowerCurrentThreadPriority();
  });
  worker.join();
}

}  // namespace
}  // namespace router::net
