#pragma once

// Helpers shared by the logging tests: scratch folders, whole-file reads,
// running the zstd command, environment variables set for one test, and
// records with fixed contents.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/core.h"
#include "support/scoped_env.h"

namespace jotwell::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }
  // File names in the folder, sorted.
  std::vector<std::string> names() const { return names_of(path_); }
  static std::vector<std::string> names_of(const std::filesystem::path& folder);

 private:
  std::filesystem::path path_;
};

std::string ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, std::string_view bytes);

struct CommandResult {
  int status = -1;  // the exit status, or -1 when the command did not exit
  std::string output;
};
// Runs a shell command and collects its standard output.
CommandResult Run(const std::string& command);
std::string Quote(const std::filesystem::path& path);
// `zstd -t` accepts the file.
bool ZstdAccepts(const std::filesystem::path& path);
// `zstd -dc` of the file; nullopt when it fails.
std::optional<std::string> ZstdDecode(const std::filesystem::path& path);

using ScopedEnv = router::testing::ScopedEnv;

// Local time one hour ahead of UTC for one scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz = "XXX-1");
  ~ScopedTimeZone();

 private:
  std::optional<ScopedEnv> env_;
};

// 2024-03-05 13:07:09.042517 UTC plus the given nanoseconds.
TimePoint FixedTime(std::int64_t extra_nanoseconds = 0);
// Seconds since 1970 of a UTC calendar time.
std::int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);
TimePoint AtSeconds(std::int64_t seconds);

Record MakeRecord(std::string_view message, Level level = Level::info, TimePoint time = FixedTime());

// Puts the logging core back into a plain state: synchronous, no console, no
// files, every level admitted, no environment.
void ResetCore();

}  // namespace jotwell::testing
