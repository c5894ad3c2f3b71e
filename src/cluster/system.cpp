#include "cluster/system.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace router::net {
namespace {

using Clock = std::chrono::steady_clock;

void QuoteWord(std::string& out, const std::string& word) {
  out += '"';
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(2 * backslashes + 1, '\\');
      out += '"';
      backslashes = 0;
    } else {
      out.append(backslashes, '\\');
      out += c;
      backslashes = 0;
    }
  }
  out.append(2 * backslashes, '\\');
  out += '"';
}

// The exit status as one number: the code, or 128 + the signal that ended it.
int32_t StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Everything a child needs is prepared before fork: after it, only
// async-signal-safe calls are allowed.
struct ExecSetup {
  std::string program;
  std::vector<std::string> words;
  std::vector<char*> argv;
  int input_fd = -1;   // becomes standard input when >= 0
  int output_fd = -1;  // becomes standard output and error when >= 0
  bool tie_to_parent = false;
  pid_t parent = 0;

  ExecSetup(const std::filesystem::path& path, const std::vector<std::string>& arguments) : program(path.string()) {
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    for (const auto& a : arguments) words.push_back(a);
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
  }
};

[[noreturn]] void ChildSide(const ExecSetup& setup, int report_fd) {
  if (setup.tie_to_parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl; the signal would then
    // never come.
    if (getppid() != setup.parent) _exit(127);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.input_fd >= 0) dup2(setup.input_fd, 0);
  if (setup.output_fd >= 0) {
    dup2(setup.output_fd, 1);
    dup2(setup.output_fd, 2);
  }
  execv(setup.program.c_str(), setup.argv.data());
  int err = errno;
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Forks and execs; the exec's failure comes back through a close-on-exec
// pipe, so a program that cannot be started is told apart from one that
// exits with 127. Returns the pid, or -errno.
pid_t Spawn(const ExecSetup& setup) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -errno;
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return -err;
  }
  if (pid == 0) ChildSide(setup, report[1]);
  if (setup.tie_to_parent) setpgid(pid, pid);
  close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -(err == 0 ? ENOEXEC : err);
  }
  return pid;
}

int OpenLog(const std::filesystem::path& log) {
  if (log.empty()) return -1;
  return open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Waits for the child up to `ms`; returns its status code once reaped.
std::optional<int32_t> WaitFor(pid_t pid, int64_t ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return StatusCode(status);
    if (got < 0 && errno != EINTR) return -1;
    if (Clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int32_t WaitBlocking(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t got = waitpid(pid, &status, 0);
    if (got == pid) return StatusCode(status);
    if (got < 0 && errno != EINTR) return -1;
  }
}

// The parent-death signal follows the thread that forked, not the process:
// children that must end with this process are forked from one thread that
// lives until the process ends.
class Launcher {
 public:
  static Launcher& Get() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { current = nullptr; }); });
    std::lock_guard lock(creating);
    // Never destroyed: its thread outlives main. A forked copy of this process
    // has the object but not its thread, so the fork handler drops it and the
    // copy makes its own.
    if (current == nullptr) current = new Launcher();
    return *current;
  }

  pid_t Run(const ExecSetup& setup) {
    std::packaged_task<pid_t()> task([&setup] { return Spawn(setup); });
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return result.get();
  }

 private:
  Launcher() { std::thread([this] { Serve(); }).detach(); }

  void Serve() {
    for (;;) {
      std::packaged_task<pid_t()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  static inline Launcher* current = nullptr;
  static inline std::mutex creating;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<pid_t()>> queue_;
};

// The processors this process was started on, read before main runs, so
// that unpinning restores them even after a pin.
cpu_set_t ReadStartMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
  return set;
}
const cpu_set_t kStartMask = ReadStartMask();

std::vector<uint32_t> ParseCpuList(const std::string& text) {
  std::vector<uint32_t> cpus;
  std::stringstream in(text);
  std::string range;
  while (std::getline(in, range, ',')) {
    if (range.empty() || range == "\n") continue;
    try {
      auto dash = range.find('-');
      unsigned long lo = std::stoul(range.substr(0, dash));
      unsigned long hi = dash == std::string::npos ? lo : std::stoul(range.substr(dash + 1));
      for (unsigned long c = lo; c <= hi && c < 4096; ++c) cpus.push_back(static_cast<uint32_t>(c));
    } catch (...) {
      return {};
    }
  }
  return cpus;
}

std::optional<std::string> ReadSmall(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  return text;
}

std::optional<uint64_t> ReadNumber(const std::filesystem::path& path) {
  auto text = ReadSmall(path);
  if (!text || text->empty() || text->front() < '0' || text->front() > '9') return std::nullopt;  // "max" is no limit
  try {
    return std::stoull(*text);
  } catch (...) {
    return std::nullopt;
  }
}

// The control group's memory limit in bytes, when one is set (v2, then v1).
std::optional<uint64_t> CgroupLimit() {
  if (auto v2 = ReadNumber("/sys/fs/cgroup/memory.max")) return v2;
  if (auto v1 = ReadNumber("/sys/fs/cgroup/memory/memory.limit_in_bytes")) {
    if (*v1 < (uint64_t{1} << 60)) return v1;  // v1 writes a huge number for no limit
  }
  return std::nullopt;
}

std::optional<uint64_t> CgroupUsage() {
  if (auto v2 = ReadNumber("/sys/fs/cgroup/memory.current")) return v2;
  return ReadNumber("/sys/fs/cgroup/memory/memory.usage_in_bytes");
}

constexpr uint64_t kMiB = 1048576;

}  // namespace

std::string CommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string line;
  QuoteWord(line, program.string());
  for (const auto& a : arguments) {
    line += ' ';
    QuoteWord(line, a);
  }
  return line;
}

int32_t RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& log, const std::atomic<bool>* stop) {
  ExecSetup setup(program, arguments);
  setup.output_fd = OpenLog(log);
  pid_t pid = Spawn(setup);
  if (setup.output_fd >= 0) close(setup.output_fd);
  if (pid < 0) return -1;
  if (stop == nullptr) return WaitBlocking(pid);
  for (;;) {
    if (auto code = WaitFor(pid, 250)) return *code;
    if (stop->load()) {
      kill(pid, SIGKILL);
      WaitBlocking(pid);
      return -2;
    }
  }
}

int32_t RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return RunProcess(program, arguments, {}, nullptr);
}

int64_t CurrentProcessId() { return static_cast<int64_t>(getpid()); }

bool ProcessAlive(int64_t id) {
  if (id < 1 || id > 2147483647) return false;  // 0 and negatives would name groups
  if (kill(static_cast<pid_t>(id), 0) == 0) return true;
  return errno == EPERM;
}

ChildProcess::~ChildProcess() { Stop(2000); }

bool ChildProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& log, std::string& error) {
  if (process_id_ != 0) {
    error = "already started";
    return false;
  }
  ExecSetup setup(program, arguments);
  setup.tie_to_parent = true;
  setup.parent = getpid();
  setup.output_fd = log.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC) : OpenLog(log);
  setup.input_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = Launcher::Get().Run(setup);
  if (setup.output_fd >= 0) close(setup.output_fd);
  if (setup.input_fd >= 0) close(setup.input_fd);
  if (pid < 0) {
    error = "could not start " + program.string() + " (error " + std::to_string(-pid) + ")";
    return false;
  }
  process_id_ = pid;
  ended_ = false;
  return true;
}

bool ChildProcess::Running() {
  if (process_id_ == 0 || ended_) return false;
  if (WaitFor(static_cast<pid_t>(process_id_), 0)) ended_ = true;
  return !ended_;
}

void ChildProcess::Reap(int32_t wait_ms) {
  if (ended_) return;
  if (WaitFor(static_cast<pid_t>(process_id_), wait_ms < 0 ? 0 : wait_ms)) return;
  // SIGKILL cannot be refused: the child ends promptly and is reaped here
  // rather than left as a zombie.
  WaitBlocking(static_cast<pid_t>(process_id_));
}

void ChildProcess::Stop(int32_t wait_ms) {
  if (process_id_ == 0) return;
  if (Running()) {
    kill(-static_cast<pid_t>(process_id_), SIGKILL);  // the whole group: its own children too
    Reap(wait_ms);
  }
  process_id_ = 0;
  ended_ = false;
}

uint32_t LogicalThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::vector<std::vector<uint32_t>> CoreThreads() {
  auto online = ReadSmall("/sys/devices/system/cpu/online");
  if (!online) return {};
  // Cores keyed by (package, core id) in the order their first processor is
  // listed; processors 64 and above are left out like the mask's.
  std::map<std::pair<uint64_t, uint64_t>, size_t> index;
  std::vector<std::vector<uint32_t>> cores;
  for (uint32_t cpu : ParseCpuList(*online)) {
    if (cpu >= 64) continue;
    std::filesystem::path topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology";
    auto package = ReadNumber(topology / "physical_package_id");
    auto core = ReadNumber(topology / "core_id");
    if (!package || !core) return {};
    auto [it, added] = index.emplace(std::make_pair(*package, *core), cores.size());
    if (added) cores.emplace_back();
    cores[it->second].push_back(cpu);
  }
  return cores;
}

uint32_t PhysicalCores() {
  auto cores = CoreThreads();
  return cores.empty() ? LogicalThreads() : static_cast<uint32_t>(cores.size());
}

bool PinCurrentThread(const std::vector<uint32_t>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  bool any = false;
  for (uint32_t p : processors) {
    if (p >= 64) continue;
    CPU_SET(p, &set);
    any = true;
  }
  if (!any) return false;
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool UnpinCurrentThread() {
  if (CPU_COUNT(&kStartMask) == 0) return false;
  return sched_setaffinity(0, sizeof kStartMask, &kStartMask) == 0;
}

void LowerCurrentThreadPriority() {
  // On Linux a thread's nice value is its own; one step lower than now.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  errno = 0;
  int now = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), now + 1);
}

uint64_t MemoryMegabytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  uint64_t total = static_cast<uint64_t>(info.totalram) * info.mem_unit;
  if (auto limit = CgroupLimit(); limit && *limit < total) total = *limit;
  return total / kMiB;
}

uint64_t AvailableMemoryMegabytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  bool found = false;
  while (in >> key) {
    if (key == "MemAvailable:") {
      found = static_cast<bool>(in >> kib);
      break;
    }
    in.ignore(1 << 12, '\n');
  }
  if (!found) return 0;
  uint64_t available = kib * 1024;
  if (auto limit = CgroupLimit()) {
    uint64_t used = CgroupUsage().value_or(0);
    uint64_t room = used < *limit ? *limit - used : 0;
    if (room < available) available = room;
  }
  return available / kMiB;
}

std::string Architecture() { return "x86_64"; }
std::string PlatformName() { return "linux-x64"; }

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return path;
}

std::string RandomUuid() {
  unsigned char bytes[16] = {};
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    filled += static_cast<size_t>(got);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

FileLock::FileLock(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // flock belongs to the open file description, so a second FileLock in this
  // process conflicts just like one in another process.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace router::net
