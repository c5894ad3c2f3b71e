#pragma once

// The application's door to the logging library: one process log per program
// (rotated at 1 MiB, fourteen compressed generations kept) and separate logs
// written through named channels that stay out of the process log.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace jotwell {
class Channel;
}

namespace router::app {

class LogFile {
 public:
  // Starts the logging library with one rotating file at `path` (and a
  // console sink when `console`). Never throws: when the file cannot be
  // written (a program installed in a read-only folder), the log goes to the
  // state folder ($XDG_STATE_HOME, else ~/.local/state) under
  // velkanbrook/logs, and standard error says where; when that fails too,
  // the program runs without a log.
  LogFile(const std::filesystem::path& path, bool console);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool started() const { return started_; }
  // The file the log is written to; empty when running without a log.
  const std::filesystem::path& location() const { return location_; }

 private:
  std::filesystem::path path_;
  bool started_ = false;
  std::filesystem::path location_;
};

// One message to the process log at info, warning or error level, written
// verbatim; nothing happens while no LogFile has the library started.
void LogInfo(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);

// A log of its own in another file, written through a named channel whose
// lines carry no channel bracket and do not reach the process log.
class SeparateLog {
 public:
  explicit SeparateLog(const std::filesystem::path& path);
  ~SeparateLog();
  SeparateLog(const SeparateLog&) = delete;
  SeparateLog& operator=(const SeparateLog&) = delete;

  void Write(std::string_view message);
  // Flushes the whole library, not only this log.
  void Flush();

  const std::string& name() const { return name_; }
  bool is_open() const { return channel_ != nullptr; }

 private:
  std::string name_;
  std::unique_ptr<jotwell::Channel> channel_;
};

}  // namespace router::app
