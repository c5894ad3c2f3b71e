#pragma once

// The process and machine layer: running programs, long-lived children that
// end with this process, processor layout and thread placement, memory and
// identity queries, random identifiers and an exclusive file lock. Failures
// are values (false, -1, 0, an empty text or path); only ChildProcess::Start
// writes an error text. Nothing here logs.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace router::net {

// The program path and each argument quoted by the rules a Windows argument
// splitter undoes, joined by blanks. Kept for the service command lines of
// other machines; processes here are started from argument vectors.
std::string CommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Runs the program to its end from an argument vector (never through a
// shell). Its output is appended to `log` when that opens. Returns the exit
// code, 128 + the signal for a program ended by a signal, -1 when it cannot
// be started, -2 when `stop` was seen set (the program is then killed).
int32_t RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& log, const std::atomic<bool>* stop);
int32_t RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);

int64_t CurrentProcessId();
// False for ids outside 1..2^31-1; a process that exists but may not be
// signalled counts as alive.
bool ProcessAlive(int64_t id);

// One long-lived child that ends when this process ends, however it ends: it
// runs in its own process group, is killed by the kernel when this process
// dies, and is always reaped.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& log, std::string& error);
  bool Running();
  // Kills a running child's group, waits up to `wait_ms` for it (negative
  // counts as 0), reaps it and forgets it.
  void Stop(int32_t wait_ms);
  int64_t Id() const { return process_id_; }

 private:
  void Reap(int32_t wait_ms);

  int64_t process_id_ = 0;
  bool ended_ = false;
};

uint32_t LogicalThreads();
uint32_t PhysicalCores();
// Logical processor numbers below 64, one ascending list per physical core.
std::vector<std::vector<uint32_t>> CoreThreads();
bool PinCurrentThread(const std::vector<uint32_t>& processors);
// Gives the calling thread the processor set this process started with.
bool UnpinCurrentThread();
void LowerCurrentThreadPriority();

// MiB, capped by the control group's memory limit; 0 when unreadable.
uint64_t MemoryMegabytes();
uint64_t AvailableMemoryMegabytes();
std::string Architecture();
std::string PlatformName();
std::filesystem::path ExecutablePath();

// A version-4 UUID text from the kernel's random source.
std::string RandomUuid();

// An exclusive lock (flock) on a file, held for the life of the object. The
// file is created when missing and never written, truncated or deleted.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace router::net
