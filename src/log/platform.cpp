#include "log/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace jotwell::platform {
namespace {

// The most one write or read call is asked to move; larger blocks loop.
constexpr std::uint64_t kMaxChunk = 0x40000000;  // 1 GiB

std::atomic<RenameHook> g_rename_hook{nullptr};

bool IsPipeOrSocket(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// process. For such descriptors the signal is blocked on this thread during
// the write and a SIGPIPE the write itself raised is consumed, so the caller
// sees EPIPE instead and the process-wide disposition stays untouched.
class PipeSignalGuard {
 public:
  explicit PipeSignalGuard(bool active) : active_(active) {
    if (!active_) return;
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0) already_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
  }
  ~PipeSignalGuard() {
    if (!active_) return;
    if (raised_ && !already_pending_) {
      const struct timespec zero {};
      while (sigtimedwait(&pipe_set_, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  void note_epipe() { raised_ = true; }
  PipeSignalGuard(const PipeSignalGuard&) = delete;
  PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

 private:
  bool active_;
  bool already_pending_ = false;
  bool raised_ = false;
  sigset_t pipe_set_{};
  sigset_t old_mask_{};
};

// Writes all bytes, retrying short writes and interruptions. Returns 0 or the
// errno of the failing call (EIO for a call that wrote nothing).
int WriteAll(int fd, const char* data, std::uint64_t count, bool pipe) {
  const int saved_errno = errno;
  PipeSignalGuard guard(pipe);
  int result = 0;
  while (count > 0) {
    const std::uint64_t chunk = count < kMaxChunk ? count : kMaxChunk;
    const ssize_t n = ::write(fd, data, static_cast<size_t>(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      if (result == EPIPE) guard.note_epipe();
      break;
    }
    if (n == 0) {
      result = EIO;
      break;
    }
    data += n;
    count -= static_cast<std::uint64_t>(n);
  }
  errno = saved_errno;
  return result;
}

[[noreturn]] void ThrowErrno(int code, const std::string& what) {
  throw std::system_error(code, std::system_category(), what);
}

}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_), pipe_(other.pipe_) {
  other.fd_ = -1;
  other.pipe_ = false;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    pipe_ = other.pipe_;
    other.fd_ = -1;
    other.pipe_ = false;
  }
  return *this;
}

File::~File() { close(); }

void File::open(const std::filesystem::path& path, Mode mode, bool truncate) {
  close();
  int flags = O_CLOEXEC;
  if (mode == Mode::append) {
    flags |= O_RDWR | O_CREAT | O_APPEND;
    if (truncate) flags |= O_TRUNC;
  } else {
    flags |= O_RDONLY;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    // A folder opens read-only on POSIX; a log can never be one.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      fd = -1;
      error = EISDIR;
    }
  }
  if (fd < 0) ThrowErrno(error, "cannot open '" + path.string() + "'");
  fd_ = fd;
  pipe_ = IsPipeOrSocket(fd);
  if (mode == Mode::read) ::lseek(fd_, 0, SEEK_END);
}

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    pipe_ = false;
  }
}

void File::write(const void* data, std::uint64_t count) {
  if (count == 0) return;
  if (fd_ < 0) ThrowErrno(EBADF, "log write failed");
  const int error = WriteAll(fd_, static_cast<const char*>(data), count, pipe_);
  if (error != 0) ThrowErrno(error, "log write failed");
}

std::uint64_t File::read_at(std::uint64_t offset, void* destination, std::uint64_t count) {
  if (fd_ < 0) ThrowErrno(EBADF, "log read failed");
  if (count > kMaxChunk) count = kMaxChunk;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, destination, static_cast<size_t>(count), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::uint64_t>(n);
    if (errno == EINTR) continue;
    ThrowErrno(errno, "log read failed");
  }
}

std::uint64_t File::size() {
  struct stat st {};
  if (fd_ < 0) ThrowErrno(EBADF, "cannot stat log");
  if (::fstat(fd_, &st) != 0) ThrowErrno(errno, "cannot stat log");
  return static_cast<std::uint64_t>(st.st_size);
}

void File::truncate(std::uint64_t size) {
  if (fd_ < 0) ThrowErrno(EBADF, "cannot truncate log");
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) ThrowErrno(errno, "cannot truncate log");
  ::lseek(fd_, static_cast<off_t>(size), SEEK_SET);
}

void File::sync() {
  if (fd_ < 0) ThrowErrno(EBADF, "cannot sync log");
  int rc;
  do {
    rc = ::fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  // Pipes and character devices cannot be synced; that is no failure.
  if (rc != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno, "cannot sync log");
}

std::error_code rename_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  if (RenameHook hook = g_rename_hook.load(std::memory_order_acquire)) return hook(source, target);
  if (::rename(source.c_str(), target.c_str()) != 0) return std::error_code(errno, std::system_category());
  return std::error_code(0, std::system_category());
}

void set_rename_hook(RenameHook hook) { g_rename_hook.store(hook, std::memory_order_release); }

void sync_directory(const std::filesystem::path& directory) {
  const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : directory;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

std::optional<std::string> getenv(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::uint64_t thread_id() {
  thread_local std::uint64_t cached = 0;
  thread_local bool set = false;
  if (!set) {
    cached = static_cast<std::uint64_t>(::gettid());
    set = true;
  }
  return cached;
}

std::tm local_time(std::int64_t seconds) {
  std::tm result{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  ::localtime_r(&t, &result);
  return result;
}

std::tm utc_time(std::int64_t seconds) {
  std::tm result{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  ::gmtime_r(&t, &result);
  return result;
}

Console::Console(bool use_stderr) {
  const int fd = use_stderr ? STDERR_FILENO : STDOUT_FILENO;
  if (::fcntl(fd, F_GETFD) == -1) return;  // closed: every write does nothing
  handle = fd;
  if (::isatty(fd) == 1) {
    is_console = true;
    const char* term = std::getenv("TERM");
    virtual_terminal = term != nullptr && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
  } else {
    pipe = IsPipeOrSocket(fd);
  }
}

void Console::write(std::string_view text) {
  if (handle < 0 || text.empty()) return;
  // A terminal takes UTF-8 directly; errors are swallowed by design.
  (void)WriteAll(handle, text.data(), text.size(), pipe || is_console);
}

}  // namespace jotwell::platform
