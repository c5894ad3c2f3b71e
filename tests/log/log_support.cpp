#include "log_support.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "log/config.h"

namespace jotwell::testing {

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("jotwell-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::names_of(const std::filesystem::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) result.push_back(entry.path().filename().string());
  std::sort(result.begin(), result.end());
  return result;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CommandResult Run(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> chunk{};
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (char c : path.string()) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool ZstdAccepts(const std::filesystem::path& path) {
  return Run("zstd -q -t " + Quote(path) + " 2>/dev/null").status == 0;
}

std::optional<std::string> ZstdDecode(const std::filesystem::path& path) {
  CommandResult r = Run("zstd -q -dc " + Quote(path) + " 2>/dev/null");
  if (r.status != 0) return std::nullopt;
  return std::move(r.output);
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  env_.emplace("TZ", std::string(tz));
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  env_.reset();
  ::tzset();
}

std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<std::int64_t>(::timegm(&tm));
}

TimePoint AtSeconds(std::int64_t seconds) { return TimePoint(std::chrono::seconds(seconds)); }

TimePoint FixedTime(std::int64_t extra_nanoseconds) {
  return AtSeconds(UtcSeconds(2024, 3, 5, 13, 7, 9)) + std::chrono::nanoseconds(42517000 + extra_nanoseconds);
}

Record MakeRecord(std::string_view message, Level level, TimePoint time) {
  Record record;
  record.level = level;
  record.time = time;
  record.thread_id = 5120;
  record.message = message;
  return record;
}

void ResetCore() {
  Config config;
  config.console_enabled = false;
  config.use_environment = false;
  config.level = Level::trace;
  detail::init_checked(config, kHeaderVersion);
}

}  // namespace jotwell::testing
