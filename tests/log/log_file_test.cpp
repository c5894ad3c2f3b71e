#include "app/log_file.h"

#include <gtest/gtest.h>

#include "file_sink_support.h"
#include "log/core.h"
#include "log_support.h"

namespace router::app {
namespace {

using jotwell::testing::HasShape;
using jotwell::testing::ReadAll;
using jotwell::testing::ScopedEnv;
using jotwell::testing::ScratchDir;
using jotwell::testing::WriteAll;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class LogFileTest : public ::testing::Test {
 protected:
  ScopedEnv config_{"JOTWELL_CONFIG", std::nullopt};
  ScopedEnv level_{"JOTWELL_LEVEL", std::nullopt};
  ScratchDir dir;
};

TEST_F(LogFileTest, WritesPlainLinesVerbatim) {
  const auto path = dir / "logs" / "quillmere.log";
  {
    LogFile log(path, false);
    EXPECT_TRUE(log.started());
    EXPECT_EQ(log.location(), path);
    LogInfo("started {} with {braces}");
    LogWarning("careful");
    LogError("broken");
  }
  const auto lines = Lines(ReadAll(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(HasShape(lines[0], "[####-##-## ##:##:##.###] [info] started {} with {braces}")) << lines[0];
  EXPECT_TRUE(HasShape(lines[1], "[####-##-## ##:##:##.###] [warning] careful")) << lines[1];
  EXPECT_TRUE(HasShape(lines[2], "[####-##-## ##:##:##.###] [error] broken")) << lines[2];
}

TEST_F(LogFileTest, NothingIsWrittenOnceTheLogIsClosed) {
  const auto path = dir / "app.log";
  { LogFile log(path, false); }
  const std::uint64_t records = jotwell::stats().records;
  LogWarning("after the end");
  LogInfo("after the end");
  EXPECT_EQ(ReadAll(path), "");
  EXPECT_EQ(jotwell::stats().records, records);
}

TEST_F(LogFileTest, LevelFromTheEnvironment) {
  const auto path = dir / "app.log";
  {
    ScopedEnv warning("JOTWELL_LEVEL", std::string("warning"));
    LogFile log(path, false);
    LogInfo("quiet");
    LogWarning("loud");
  }
  const auto lines = Lines(ReadAll(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("loud"), std::string::npos);
}

TEST_F(LogFileTest, UnwritableFolderFallsBackToTheStateFolderAndSaysSo) {
  WriteAll(dir / "usr-bin", "a file where the program's folder would be");
  const auto wanted = dir / "usr-bin" / "logs" / "quillmere.log";
  const auto state = dir / "state";
  ScopedEnv xdg("XDG_STATE_HOME", state.string());
  ::testing::internal::CaptureStderr();
  {
    LogFile log(wanted, false);
    EXPECT_TRUE(log.started());
    EXPECT_EQ(log.path(), wanted);
    EXPECT_EQ(log.location(), state / "velkanbrook" / "logs" / "quillmere.log");
    LogInfo("written anyway");
  }
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("log: cannot open '" + wanted.string() + "'"), std::string::npos) << told;
  EXPECT_NE(told.find("writing the log to '" + (state / "velkanbrook" / "logs" / "quillmere.log").string() + "'"),
            std::string::npos)
      << told;
  const std::string text = ReadAll(state / "velkanbrook" / "logs" / "quillmere.log");
  EXPECT_NE(text.find("[warning] cannot open '" + wanted.string() + "'"), std::string::npos) << text;
  EXPECT_NE(text.find("[info] written anyway"), std::string::npos);

  // Without a usable state folder either, the program runs without a log.
  ScopedEnv bad_xdg("XDG_STATE_HOME", (dir / "usr-bin" / "state").string());
  ScopedEnv no_home("HOME", (dir / "usr-bin").string());
  ::testing::internal::CaptureStderr();
  {
    LogFile log(wanted, false);
    EXPECT_FALSE(log.started());
    EXPECT_TRUE(log.location().empty());
    EXPECT_NO_THROW(LogInfo("nowhere to go"));
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("running without a log"), std::string::npos);
}

TEST_F(LogFileTest, BadConfigurationTextMeansNoLog) {
  ScopedEnv bad("JOTWELL_CONFIG", std::string("nonsense"));
  ::testing::internal::CaptureStderr();
  LogFile log(dir / "app.log", false);
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(log.started());
  EXPECT_NE(told.find("jotwell config: expected key=value, got 'nonsense'"), std::string::npos) << told;
  EXPECT_NO_THROW(LogWarning("dropped"));
}

TEST_F(LogFileTest, SeparateLogsShareTheirFileAndStayOutOfTheProcessLog) {
  const auto process_path = dir / "server.log";
  const auto agent_path = dir / "agents" / "agent-7.log";
  LogFile log(process_path, false);
  {
    SeparateLog second_owner_outlives(agent_path);
    {
      SeparateLog first(agent_path);
      first.Write("closed first");
    }
    second_owner_outlives.Write("still writing after the other closed");
  }
  EXPECT_EQ(Lines(ReadAll(agent_path)).size(), 2u);
  EXPECT_NE(ReadAll(agent_path).find("[info] still writing after the other closed\n"), std::string::npos);
  std::filesystem::remove(agent_path);
  {
    SeparateLog first(agent_path);
    SeparateLog second(agent_path);
    ASSERT_TRUE(first.is_open());
    ASSERT_TRUE(second.is_open());
    const std::string prefix = agent_path.string() + "#";
    ASSERT_EQ(first.name().rfind(prefix, 0), 0u);
    const int n = std::stoi(first.name().substr(prefix.size()));
    EXPECT_EQ(second.name(), prefix + std::to_string(n + 1));
    first.Write("from the first");
    second.Write("from the second");
    first.Write("first again");
    first.Flush();
    LogInfo("process line");
  }
  const auto agent = Lines(ReadAll(agent_path));
  ASSERT_EQ(agent.size(), 3u);
  EXPECT_TRUE(HasShape(agent[0], "[####-##-## ##:##:##.###] [info] from the first")) << agent[0];
  EXPECT_TRUE(HasShape(agent[1], "[####-##-## ##:##:##.###] [info] from the second")) << agent[1];
  EXPECT_TRUE(HasShape(agent[2], "[####-##-## ##:##:##.###] [info] first again")) << agent[2];
  jotwell::flush();
  const auto process = Lines(ReadAll(process_path));
  ASSERT_EQ(process.size(), 1u);
  EXPECT_NE(process[0].find("process line"), std::string::npos);
}

TEST_F(LogFileTest, SeparateLogThatCannotOpenIsInert) {
  WriteAll(dir / "plain", "x");
  SeparateLog inert(dir / "plain" / "agent.log");
  EXPECT_FALSE(inert.is_open());
  EXPECT_NO_THROW(inert.Write("nothing"));
  EXPECT_NO_THROW(inert.Flush());
}

}  // namespace
}  // namespace router::app
