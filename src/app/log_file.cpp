#include "app/log_file.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>

#include "log/config.h"
#include "log/core.h"
#include "log/file_sink.h"
#include "log/platform.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_open{false};

// The file-sink settings every application log uses.
jotwell::FileSinkConfig RotatingFile(const fs::path& path) {
  jotwell::FileSinkConfig file;
  file.path = path;
  file.rotate_size = 1048576;
  file.rotate_keep = 14;
  file.rotate_compress = jotwell::Compression::zstd;
  return file;
}

void Start(const fs::path& path, bool console) {
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  jotwell::Config config;
  config.console_enabled = console;
  config.files.push_back(RotatingFile(path));
  jotwell::detail::init_checked(config, 500);
}

// The per-user state folder of this system's programs, for logs that cannot
// be written where they were asked for.
fs::path FallbackFor(const fs::path& path) {
  fs::path state;
  if (const auto xdg = jotwell::platform::getenv("XDG_STATE_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    state = *xdg;
  } else if (const auto home = jotwell::platform::getenv("HOME"); home && !home->empty()) {
    state = fs::path(*home) / ".local" / "state";
  } else {
    return {};
  }
  const fs::path name = path.filename().empty() ? fs::path("log.txt") : path.filename();
  return state / "velkanbrook" / "logs" / name;
}

void Tell(const std::string& text) { jotwell::platform::Console(true).write("log: " + text + "\n"); }

void LogAt(jotwell::Level level, const char* function, std::uint32_t line, std::string_view message) {
  if (!g_open.load(std::memory_order_acquire)) return;
  if (!jotwell::enabled(level)) return;
  jotwell::detail::vlog(level, jotwell::SourceLocation{__FILE__, function, line}, "{}",
                        fmt::make_format_args(message));
}

}  // namespace

LogFile::LogFile(const fs::path& path, bool console) : path_(path) {
  try {
    Start(path, console);
    started_ = true;
    location_ = path;
    g_open.store(true, std::memory_order_release);
    return;
  } catch (const std::system_error& e) {
    const fs::path fallback = FallbackFor(path);
    if (fallback.empty() || fallback == path) {
      Tell(std::string(e.what()) + "; running without a log");
      return;
    }
    const std::string reason = e.what();
    try {
      Start(fallback, console);
      started_ = true;
      location_ = fallback;
      g_open.store(true, std::memory_order_release);
      Tell(reason + "; writing the log to '" + fallback.string() + "' instead");
      LogWarning(reason + "; the log is written here instead");
    } catch (const std::exception& second) {
      Tell(reason + "; " + second.what() + "; running without a log");
    }
  } catch (const std::exception& e) {
    Tell(std::string(e.what()) + "; running without a log");
  }
}

LogFile::~LogFile() {
  if (!started_) return;
  g_open.exchange(false);
  jotwell::shutdown();
}

void LogInfo(std::string_view message) { LogAt(jotwell::Level::info, "LogInfo", __LINE__, message); }
void LogWarning(std::string_view message) { LogAt(jotwell::Level::warning, "LogWarning", __LINE__, message); }
void LogError(std::string_view message) { LogAt(jotwell::Level::error, "LogError", __LINE__, message); }

SeparateLog::SeparateLog(const fs::path& path) {
  static std::atomic<std::uint32_t> counter{0};
  const std::uint32_t n = counter.fetch_add(1);
  name_ = path.string() + "#" + std::to_string(n);
  try {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    jotwell::ChannelConfig config{};
    jotwell::FileSinkConfig file = RotatingFile(path);
    file.layout.channel = false;
    config.files.push_back(file);
    channel_ = std::make_unique<jotwell::Channel>(jotwell::open_channel(name_, config));
  } catch (const std::exception&) {
    channel_.reset();
  }
}

SeparateLog::~SeparateLog() {
  if (!channel_) return;
  jotwell::close_channel(name_);
  channel_.reset();
}

void SeparateLog::Write(std::string_view message) {
  if (!channel_ || !channel_->state()) return;
  const auto& state = *channel_->state();
  if ((state.mask.load(std::memory_order_relaxed) >> static_cast<unsigned>(jotwell::Level::info) & 1u) == 0) return;
  jotwell::detail::channel_write(state, jotwell::Level::info, message, jotwell::SourceLocation{});
}

void SeparateLog::Flush() {
  if (channel_) jotwell::flush();
}

}  // namespace router::app
