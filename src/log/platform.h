#pragma once

// The logging library's only doors to the operating system: log files,
// renaming, the environment, thread identifiers, calendar time and the
// console. Every function is a thin wrapper; the sinks above decide policy.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace jotwell::platform {

// One open log file (a POSIX descriptor), or none. Descriptors are opened
// close-on-exec so that programs we start never inherit our logs.
class File {
 public:
  enum class Mode : std::uint8_t { append = 0, read = 1 };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Mode::append creates a missing file and writes always land at its end
  // (O_APPEND), so two writers on one file never overwrite each other.
  // Throws std::system_error "cannot open '<path>'".
  void open(const std::filesystem::path& path, Mode mode, bool truncate);
  bool is_open() const { return fd_ >= 0; }
  void close();

  // Writes every byte; throws std::system_error "log write failed".
  void write(const void* data, std::uint64_t count);
  // One positioned read; 0 at or past the end. Throws "log read failed".
  std::uint64_t read_at(std::uint64_t offset, void* destination, std::uint64_t count);
  // Throws "cannot stat log".
  std::uint64_t size();
  // Throws "cannot truncate log".
  void truncate(std::uint64_t size);
  // Commits the file's data to stable storage; throws "cannot sync log".
  void sync();

 private:
  int fd_ = -1;
  bool pipe_ = false;  // a FIFO or socket: writes must not raise SIGPIPE
};

// Renames, replacing an existing target. Never throws; the error code is the
// errno value in the system category.
std::error_code rename_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Test hook: when set, rename_file calls it in place of renaming and returns
// what it returns, so tests can make a rename fail or act around it. Pass
// nullptr to remove it.
using RenameHook = std::error_code (*)(const std::filesystem::path& source,
                                       const std::filesystem::path& target);
void set_rename_hook(RenameHook hook);

// Commits a folder's entries (a rename or a new file) to stable storage.
// Errors are ignored: a folder that cannot be synced is no reason to fail.
void sync_directory(const std::filesystem::path& directory);

std::optional<std::string> getenv(const char* name);

// The kernel's identifier of the calling thread, cached per thread.
std::uint64_t thread_id();

std::tm local_time(std::int64_t seconds);
std::tm utc_time(std::int64_t seconds);

// Standard output or standard error. `is_console` is true for a terminal;
// `virtual_terminal` when that terminal takes escape sequences (TERM is set
// and is not "dumb").
struct Console {
  explicit Console(bool use_stderr);
  // Writes the bytes; never fails, never throws, and a closed pipe does not
  // end the process.
  void write(std::string_view text);

  int handle = -1;
  bool is_console = false;
  bool virtual_terminal = false;
  bool pipe = false;
};

}  // namespace jotwell::platform
