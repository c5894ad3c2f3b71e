#include "log/console_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "log_support.h"

namespace jotwell {
namespace {

using testing::MakeRecord;
using testing::ReadAll;
using testing::ScopedEnv;
using testing::ScratchDir;

// Sends a standard stream to a file for one scope.
class StreamToFile {
 public:
  StreamToFile(int stream, const std::filesystem::path& path) : stream_(stream), saved_(::dup(stream)) {
    std::fflush(nullptr);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, stream);
    ::close(fd);
  }
  ~StreamToFile() {
    ::dup2(saved_, stream_);
    ::close(saved_);
  }

 private:
  int stream_;
  int saved_;
};

ConsoleSinkConfig Console(ColorMode color, ConsoleStream stream = ConsoleStream::out) {
  ConsoleSinkConfig config;
  config.color = color;
  config.stream = stream;
  config.layout.timestamp = Precision::none;
  return config;
}

std::string WrittenTo(int stream, const ConsoleSinkConfig& config, const std::vector<Record>& records) {
  ScratchDir dir;
  const auto path = dir / "console.txt";
  {
    StreamToFile redirect(stream, path);
    detail::ConsoleSink sink(config);
    for (const Record& record : records) sink.write(record);
    sink.flush();
  }
  return ReadAll(path);
}

TEST(ConsoleSink, ColourOnlyAroundTheLevelName) {
  Record record = MakeRecord("started\r\n");
  record.channel = "net";
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, Console(ColorMode::always), {record}),
            "[\x1b[32minfo\x1b[0m] [net] started\n");
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, Console(ColorMode::always), {MakeRecord("down", Level::fatal)}),
            "[\x1b[1;37;41mfatal\x1b[0m] down\n");
  // Redirected output in automatic mode is plain.
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, Console(ColorMode::automatic), {record}), "[info] [net] started\n");
  ConsoleSinkConfig no_level = Console(ColorMode::always);
  no_level.layout.show_level = false;
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, no_level, {record}), "[net] started\n");
  ConsoleSinkConfig json = Console(ColorMode::always);
  json.layout.format = Format::json;
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, json, {MakeRecord("m")}).find('\x1b'), std::string::npos);
  // Messages cannot smuggle their own escape sequences to the terminal.
  EXPECT_EQ(WrittenTo(STDOUT_FILENO, Console(ColorMode::always), {MakeRecord("\x1b]0;title\x07")}),
            "[\x1b[32minfo\x1b[0m] \\x1b]0;title\\x07\n");
}

TEST(ConsoleSink, StandardErrorLeavesStandardOutputAlone) {
  ScratchDir dir;
  const auto out = dir / "out.txt";
  const auto err = dir / "err.txt";
  {
    StreamToFile to_out(STDOUT_FILENO, out);
    StreamToFile to_err(STDERR_FILENO, err);
    detail::ConsoleSink sink(Console(ColorMode::never, ConsoleStream::err));
    sink.write(MakeRecord("to stderr"));
    sink.flush();
  }
  EXPECT_EQ(ReadAll(out), "");
  EXPECT_EQ(ReadAll(err), "[info] to stderr\n");
}

TEST(ConsoleSink, PendingTextLeavesOnFlushOverflowOrDestruction) {
  ScratchDir dir;
  const auto path = dir / "console.txt";
  const std::string line(99, 'x');  // 100 bytes a line with the line feed
  ConsoleSinkConfig config = Console(ColorMode::never);
  config.layout.show_level = false;
  {
    StreamToFile redirect(STDOUT_FILENO, path);
    auto sink = std::make_unique<detail::ConsoleSink>(config);
    for (int i = 0; i < 327; ++i) sink->write(MakeRecord(line));  // 32700 bytes pending
    EXPECT_EQ(ReadAll(path).size(), 0u);
    sink->write(MakeRecord(line));  // 32800 > 32767: everything goes out at once
    EXPECT_EQ(ReadAll(path).size(), 32800u);
    sink->write(MakeRecord("tail"));
    EXPECT_EQ(ReadAll(path).size(), 32800u);
    sink.reset();  // destruction writes what is pending
    EXPECT_EQ(ReadAll(path).size(), 32805u);
  }
}

TEST(ConsoleSink, AutomaticColourOnATerminalUnlessNoColor) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(slave, STDOUT_FILENO);
  ScopedEnv term("TERM", std::string("xterm"));
  struct Case {
    std::optional<std::string> no_color;
    bool coloured;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{std::string(""), true}, Case{std::string("1"), false}}) {
    ScopedEnv no_color("NO_COLOR", c.no_color);
    EXPECT_EQ(detail::ConsoleSink(Console(ColorMode::automatic)).use_color(), c.coloured);
  }
  EXPECT_FALSE(detail::ConsoleSink(Console(ColorMode::never)).use_color());
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace jotwell
