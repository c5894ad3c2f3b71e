#include "log/core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include "log/config.h"
#include "log_support.h"
#include "recording_sink_support.h"

namespace jotwell {
namespace {

using testing::RecordingSink;
using testing::ScopedEnv;

std::shared_ptr<RecordingSink> InitWith(Config config = {}) {
  auto sink = std::make_shared<RecordingSink>();
  config.console_enabled = false;
  config.use_environment = false;
  config.sinks.push_back(sink);
  detail::init_checked(config, kHeaderVersion);
  return sink;
}

Config AtLevel(Level level) {
  Config config;
  config.level = level;
  return config;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetCore(); }
};

TEST_F(CoreTest, VersionCheck) {
  EXPECT_EQ(version(), "0.5.0");
  EXPECT_EQ(version_number(), 500);
  Config config;
  config.console_enabled = false;
  config.use_environment = false;
  try {
    detail::init_checked(config, 600);
    FAIL() << "header version 600 accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "jotwell headers (600) do not match the library (500)");
  }
  EXPECT_THROW(detail::init_checked(config, 499), std::runtime_error);
  EXPECT_NO_THROW(detail::init_checked(config, 599));
  EXPECT_NO_THROW(detail::init_checked(config, 500));
}

TEST_F(CoreTest, LevelMask) {
  set_level(Level::error);
  EXPECT_EQ(level_mask(), 0x70u);
  EXPECT_EQ(level(), Level::error);
  enable(Level::debug);
  EXPECT_EQ(level_mask(), 0x72u);
  EXPECT_EQ(level(), Level::debug);
  disable(Level::debug);
  enable(Level::off);  // no bit
  EXPECT_EQ(level_mask(), 0x70u);
  set_level(Level::off);
  EXPECT_EQ(level_mask(), 0u);
  EXPECT_EQ(level(), Level::off);
  set_level(static_cast<Level>(9));
  EXPECT_EQ(level_mask(), 0u);
  set_level_mask(0xff);
  EXPECT_EQ(level_mask(), 0x7fu);
  EXPECT_EQ(level(), Level::trace);
}

TEST_F(CoreTest, RecordsReachSinksByMaskAndSinkLevel) {
  auto all = InitWith(AtLevel(Level::info));
  auto errors_only = std::make_shared<RecordingSink>(Level::error);
  add_sink(errors_only);
  add_sink(nullptr);
  write(Level::debug, "filtered by the mask");
  write(Level::warning, "warned", SourceLocation{"src/app/x.cc", "Run", 12});
  write(Level::error, "failed");
  write(static_cast<Level>(7), "never");
  const auto records = all->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "warned");
  EXPECT_EQ(records[0].level, Level::warning);
  EXPECT_EQ(records[0].file, "src/app/x.cc");
  EXPECT_EQ(records[0].function, "Run");
  EXPECT_EQ(records[0].line, 12u);
  EXPECT_EQ(records[0].channel, "");
  EXPECT_EQ(records[0].thread_id, platform::thread_id());
  const auto now = std::chrono::system_clock::now();
  EXPECT_LE(records[0].time, now);
  EXPECT_GT(records[0].time, now - std::chrono::minutes(1));
  EXPECT_EQ(errors_only->messages(), std::vector<std::string>{"failed"});
  EXPECT_EQ(stats().records, 2u);  // the debug record and "never" fail the mask before submission
}

TEST_F(CoreTest, FormattedLoggingAndFormatErrors) {
  auto sink = InitWith(AtLevel(Level::trace));
  JOTWELL_INFO("{} + {} = {}", 1, 2, 3);
  log(Level::warning, {}, "{:>4}|", "ab");
  detail::vlog(Level::info, {}, "{:d}", fmt::make_format_args("text"));
  detail::vlog(Level::info, {}, "{} and {}", fmt::make_format_args(1));
  const auto records = sink->records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].message, "1 + 2 = 3");
  EXPECT_NE(records[0].file.find("core_test.cpp"), std::string::npos);
  EXPECT_EQ(records[0].function, "TestBody");
  EXPECT_EQ(records[1].message, "  ab|");
  EXPECT_EQ(records[2].message.rfind("[format error: ", 0), 0u) << records[2].message;
  EXPECT_EQ(records[2].message.substr(records[2].message.size() - 6), "] {:d}");
  EXPECT_EQ(records[3].message.rfind("[format error: ", 0), 0u);
  EXPECT_EQ(records[3].message.substr(records[3].message.size() - 11), "] {} and {}");
}

// A value whose formatting logs again, nesting formatted calls on one thread.
struct Nested {
  int depth;
};

}  // namespace
}  // namespace jotwell

template <>
struct fmt::formatter<jotwell::Nested> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  auto format(const jotwell::Nested& n, fmt::format_context& ctx) const {
    if (n.depth > 0) jotwell::log(jotwell::Level::info, {}, "inner {}", jotwell::Nested{n.depth - 1});
    return fmt::format_to(ctx.out(), "depth {}", n.depth);
  }
};

namespace jotwell {
namespace {

TEST_F(CoreTest, FormattingThatLogsNestsAtMostFourDeep) {
  auto sink = InitWith(AtLevel(Level::trace));
  log(Level::info, {}, "outer {}", Nested{6});
  // Calls 1 to 4 are logged, innermost first; the fifth nested call is not.
  EXPECT_EQ(sink->messages(),
            (std::vector<std::string>{"inner depth 3", "inner depth 4", "inner depth 5", "outer depth 6"}));
}

TEST_F(CoreTest, SinkThatLogsFromInsideWriteDoesNotDeadlock) {
  auto recorder = std::make_shared<RecordingSink>();
  auto chatty = std::make_shared<CallbackSink>([](const Record& record) {
    if (record.message == "outer") {
      write(Level::error, "from inside write");
      JOTWELL_ERROR("formatted from inside {}", "write");
    }
  });
  Config config = AtLevel(Level::trace);
  config.sinks.push_back(chatty);
  auto sink = InitWith(config);
  ::testing::internal::CaptureStderr();
  write(Level::info, "outer");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink->messages(), std::vector<std::string>{"outer"});
  EXPECT_NE(reported.find("jotwell: a sink logged from inside write(); message dropped (error #1)"), std::string::npos)
      << reported;
  EXPECT_NE(reported.find("(error #2)"), std::string::npos);
  EXPECT_EQ(stats().errors, 2u);
}

TEST_F(CoreTest, ThrowingSinksAreReportedAndSkipped) {
  Config config = AtLevel(Level::trace);
  config.sinks.push_back(std::make_shared<CallbackSink>([](const Record&) { throw std::runtime_error("boom"); }));
  config.sinks.push_back(std::make_shared<CallbackSink>([](const Record&) { throw 42; }));
  config.sinks.push_back(std::make_shared<CallbackSink>());  // no callback: takes records, does nothing
  auto sink = InitWith(config);
  ::testing::internal::CaptureStderr();
  write(Level::info, "still delivered");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink->messages(), std::vector<std::string>{"still delivered"});
  EXPECT_NE(reported.find("jotwell: boom (error #1)"), std::string::npos) << reported;
  EXPECT_NE(reported.find("jotwell: unknown exception in a sink (error #2)"), std::string::npos) << reported;
}

TEST_F(CoreTest, ErrorReportsPrintTheFirstTenThenEveryTenThousandth) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 20001; ++i) detail::report_error("trouble");
  const std::string reported = ::testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (char c : reported) lines += c == '\n';
  EXPECT_EQ(lines, 12u);
  EXPECT_NE(reported.find("jotwell: trouble (error #10)\n"), std::string::npos);
  EXPECT_EQ(reported.find("(error #11)"), std::string::npos);
  EXPECT_NE(reported.find("jotwell: trouble (error #10000)\n"), std::string::npos);
  EXPECT_NE(reported.find("jotwell: trouble (error #20000)\n"), std::string::npos);
  testing::ResetCore();
  EXPECT_EQ(stats().errors, 0u);
}

TEST_F(CoreTest, FlushPolicy) {
  Config config = AtLevel(Level::trace);
  config.flush_level = Level::error;
  config.flush_interval = 0;
  auto sink = InitWith(config);
  const int base = sink->flushes();
  write(Level::info, "below the flush level");
  EXPECT_EQ(sink->flushes(), base);
  write(Level::error, "at the flush level");
  EXPECT_EQ(sink->flushes(), base + 1);
  EXPECT_EQ(sink->forced_flushes(), 0);  // routine
  flush();
  EXPECT_EQ(sink->flushes(), base + 2);
  EXPECT_EQ(sink->forced_flushes(), 1);
  wait_idle();
  EXPECT_EQ(sink->idle_waits(), 1);
  EXPECT_FALSE(detail::forced_flush());

  // After shutdown every record is flushed, and counting goes on.
  shutdown();
  const std::uint64_t records = stats().records;
  const int flushes = sink->flushes();
  write(Level::info, "after shutdown");
  EXPECT_EQ(sink->flushes(), flushes + 1);
  EXPECT_EQ(stats().records, records + 1);
  EXPECT_EQ(sink->messages().back(), "after shutdown");
  EXPECT_FALSE(detail::g_background_allowed.load());
  testing::ResetCore();
  EXPECT_TRUE(detail::g_background_allowed.load());
}

TEST_F(CoreTest, EnvironmentAtInitialisation) {
  Config config = AtLevel(Level::warning);
  config.console_enabled = false;
  {
    ScopedEnv level("JOTWELL_LEVEL", std::string("debug"));
    ScopedEnv text("JOTWELL_CONFIG", std::nullopt);
    detail::init_checked(config, kHeaderVersion);
    EXPECT_EQ(level_mask(), 0x7eu);
    Config no_env = config;
    no_env.use_environment = false;
    detail::init_checked(no_env, kHeaderVersion);
    EXPECT_EQ(level_mask(), 0x78u);
  }
  {
    ScopedEnv level("JOTWELL_LEVEL", std::string("loud"));  // ignored
    ScopedEnv text("JOTWELL_CONFIG", std::string("level=error; console=off"));
    detail::init_checked(config, kHeaderVersion);
    EXPECT_EQ(level_mask(), 0x70u);
  }
  {
    // A bad text reaches the caller and leaves the core as it was.
    auto sink = InitWith(AtLevel(Level::trace));
    ScopedEnv text("JOTWELL_CONFIG", std::string("level=debug; nonsense"));
    EXPECT_THROW(detail::init_checked(config, kHeaderVersion), std::invalid_argument);
    write(Level::trace, "old sinks still work");
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"old sinks still work"});
  }
}

TEST_F(CoreTest, UnbuildableSinksFallBackToStandardError) {
  testing::ScratchDir dir;
  testing::WriteAll(dir / "plain", "x");
  Config config = AtLevel(Level::warning);
  config.use_environment = false;
  config.console_enabled = false;
  FileSinkConfig file;
  file.path = dir / "plain" / "under.log";
  config.files.push_back(file);
  set_level(Level::trace);
  EXPECT_THROW(detail::init_checked(config, kHeaderVersion), std::system_error);
  EXPECT_EQ(level_mask(), 0x7fu);  // unchanged
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  write(Level::info, "where does this go");
  flush();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("where does this go"), std::string::npos);
  EXPECT_NE(err.find("[info] where does this go\n"), std::string::npos) << err;
}

TEST_F(CoreTest, ReinitialisationReplacesRootSinksAndKeepsChannels) {
  auto first = InitWith(AtLevel(Level::trace));
  auto extra = std::make_shared<RecordingSink>();
  add_sink(extra);
  auto channel_sink = std::make_shared<RecordingSink>();
  ChannelConfig channel_config;
  channel_config.sinks.push_back(channel_sink);
  Channel channel = open_channel("kept", channel_config);
  auto second = InitWith(AtLevel(Level::trace));
  write(Level::info, "root");
  channel.write(Level::info, "channel");
  EXPECT_TRUE(first->messages().empty());
  EXPECT_TRUE(extra->messages().empty());
  EXPECT_EQ(second->messages(), std::vector<std::string>{"root"});
  EXPECT_EQ(channel_sink->messages(), std::vector<std::string>{"channel"});
  EXPECT_TRUE(close_channel("kept"));
}

TEST_F(CoreTest, ChannelsHaveTheirOwnSinksAndMasks) {
  auto root = InitWith(AtLevel(Level::trace));
  auto own = std::make_shared<RecordingSink>();
  ChannelConfig config;
  config.level = Level::warning;
  config.sinks.push_back(own);
  config.sinks.push_back(nullptr);
  Channel net = open_channel("net", config);
  try {
    open_channel("net", config);
    FAIL() << "opened twice";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "jotwell: channel 'net' is already open");
  }
  set_level(Level::off);  // the root mask does not silence channels
  net.write(Level::info, "ignored");
  net.write(Level::warning, "taken", SourceLocation{"f.cc", "g", 3});
  net.log(Level::error, {}, "{}!", "formatted");
  EXPECT_EQ(own->messages(), (std::vector<std::string>{"taken", "formatted!"}));
  EXPECT_EQ(own->records()[0].channel, "net");
  EXPECT_TRUE(root->messages().empty());  // no propagation

  Channel found = find_channel("net");
  EXPECT_EQ(found.state().get(), net.state().get());
  EXPECT_FALSE(find_channel("other"));
  const std::uint32_t first_id = net.state()->id;

  EXPECT_TRUE(close_channel("net"));
  EXPECT_FALSE(close_channel("net"));
  EXPECT_FALSE(find_channel("net"));
  EXPECT_EQ(net.state()->mask.load(), 0u);
  const std::uint64_t errors = stats().errors;
  net.write(Level::fatal, "after close");
  detail::channel_write(*net.state(), Level::fatal, "stale id", {});  // skipped without a report
  EXPECT_EQ(own->messages().size(), 2u);
  EXPECT_EQ(stats().errors, errors);

  Channel again = open_channel("net", config);
  EXPECT_GT(again.state()->id, first_id);
  EXPECT_TRUE(close_channel("net"));
}

TEST_F(CoreTest, PropagatingChannelsAlsoReachTheRoot) {
  auto root = InitWith(AtLevel(Level::trace));
  auto strict_root = std::make_shared<RecordingSink>(Level::error);
  add_sink(strict_root);
  ChannelConfig config;
  config.propagate = true;
  auto own = std::make_shared<RecordingSink>();
  config.sinks.push_back(own);
  Channel job = open_channel("job", config);
  job.write(Level::info, "progress");
  job.write(Level::error, "failed");
  EXPECT_EQ(own->messages(), (std::vector<std::string>{"progress", "failed"}));
  EXPECT_EQ(root->messages(), (std::vector<std::string>{"progress", "failed"}));
  EXPECT_EQ(root->records()[0].channel, "job");
  EXPECT_EQ(strict_root->messages(), std::vector<std::string>{"failed"});
  EXPECT_TRUE(close_channel("job"));
}

// The scenarios below need a fresh process: the core initialises lazily only
// once. The test runs this binary again with JOTWELL_TEST_CHILD set.
int RunChildScenario(const char* scenario) {
  if (std::string_view(scenario) == "lazy") {
    write(Level::info, "lazy hello");
    return 0;
  }
  if (std::string_view(scenario) == "mask") {
    set_level(Level::error);
    write(Level::warning, "hidden warning");
    write(Level::error, "shown error");
    return level_mask() == 0x70u ? 0 : 1;
  }
  if (std::string_view(scenario) == "preload") {
    write(Level::info, "hidden info");
    write(Level::warning, "shown warning");
    return level_mask() == 0x78u ? 0 : 1;
  }
  return 2;
}

TEST(CoreFreshProcess, Scenarios) {
  if (const char* scenario = std::getenv("JOTWELL_TEST_CHILD")) std::_Exit(RunChildScenario(scenario));
  struct Case {
    const char* scenario;
    const char* environment;
    const char* shown;
    const char* hidden;
  };
  const Case cases[] = {
      // The lazily made default sink writes to standard error.
      {"lazy", "", "[info] lazy hello", nullptr},
      // set_level before the first record outlives the "level" of JOTWELL_CONFIG.
      {"mask", "JOTWELL_CONFIG='level=debug' ", "shown error", "hidden warning"},
      // JOTWELL_LEVEL sets the mask before main.
      {"preload", "JOTWELL_LEVEL=warning ", "shown warning", "hidden info"},
  };
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    const auto err = dir / (std::string(c.scenario) + ".err");
    const std::string command = std::string("env -u JOTWELL_CONFIG -u JOTWELL_LEVEL ") + c.environment +
                                "JOTWELL_TEST_CHILD=" + c.scenario + " " + testing::Quote(self) +
                                " --gtest_filter=CoreFreshProcess.Scenarios 2>" + testing::Quote(err);
    const auto result = testing::Run(command);
    const std::string errors = testing::ReadAll(err);
    EXPECT_EQ(result.status, 0) << c.scenario << "\n" << errors;
    EXPECT_EQ(result.output.find(c.shown), std::string::npos) << c.scenario << ": standard output got the record";
    EXPECT_NE(errors.find(c.shown), std::string::npos) << c.scenario << "\n" << errors;
    if (c.hidden != nullptr) {
      EXPECT_EQ(errors.find(c.hidden), std::string::npos) << c.scenario;
    }
  }
}

}  // namespace
}  // namespace jotwell
