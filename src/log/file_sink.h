#pragma once

// The sink that writes records into one active log file: buffered, optionally
// written as live zstd frames, rotated by size, by interval and at start to
// time-stamped names beside it. Rotated files are compressed and pruned by a
// background worker; torn compressed logs and unfinished compressions are
// repaired when the sink starts.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/core.h"
#include "log/format.h"
#include "log/platform.h"
#include "log/zstd_util.h"

namespace jotwell {

enum class Compression : std::uint8_t { none = 0, zstd = 1 };

struct FileSinkConfig {
  std::filesystem::path path = "log.txt";
  Level level = Level::trace;
  Layout layout{};
  std::uint64_t rotate_size = 0;      // bytes; 0 is off
  std::int64_t rotate_interval = 0;   // whole seconds; 0 is off
  bool rotate_on_open = false;
  std::uint64_t rotate_keep = 5;      // rotated logs kept; 0 keeps all
  Compression rotate_compress = Compression::none;
  std::int32_t rotate_compress_level = 19;
  Compression compress = Compression::none;  // the active file itself as zstd frames
  std::int32_t compress_level = 3;
  std::uint64_t frame_size = 4194304;
  std::int64_t frame_flush_interval = 1000;  // milliseconds
  std::uint64_t buffer_size = 65536;
  bool truncate = false;
};

// Makes a file sink. A path that an existing file sink of this process already
// writes (compared by canonical path) gets that same sink, whose settings stay
// in force: two sinks on one file would overwrite each other's rotations.
std::shared_ptr<Sink> make_file_sink(const FileSinkConfig& config);

namespace detail {

// One background thread per file sink that runs queued jobs in order.
class Worker {
 public:
  using Job = std::function<void(const std::atomic<bool>& cancel)>;

  Worker() = default;
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // False when background work is not allowed (the job is dropped).
  bool post(Job job);
  // Requests stop, cancels the running job, drops queued ones, ends the thread.
  void stop();
  // Blocks until no job is queued or running.
  void wait_idle();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::thread thread_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> exited_{false};
  bool busy_ = false;
};

class FileSink : public Sink {
 public:
  explicit FileSink(const FileSinkConfig& config);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const Record& record) override;
  void flush() override;
  void wait_idle() override;
  void stop_background() override;

  const FileSinkConfig& config() const { return config_; }
  const std::filesystem::path& active_path() const { return active_path_; }

 private:
  using Clock = std::chrono::system_clock;

  void open_active();
  void reopen_if_closed();
  void rotate(TimePoint now);
  std::filesystem::path rotated_path(TimePoint now);
  void update_boundary(TimePoint now);
  void drain(bool flush_frame, bool forced);
  void write_disk();
  void schedule_maintenance(const std::filesystem::path& rotated);
  void prune();
  void pick_up_leftovers();
  void recover_compressed();

  FileSinkConfig config_;
  std::filesystem::path active_path_;
  std::filesystem::path directory_;
  std::string stem_;
  std::string extension_;
  platform::File file_;
  Formatter formatter_;
  std::string buffer_;
  std::string compressed_;
  std::unique_ptr<zstd::FrameWriter> frame_writer_;
  std::uint64_t written_ = 0;
  std::uint64_t frame_start_ = 0;
  std::int64_t next_boundary_ = 0;
  TimePoint retry_after_{};
  std::string last_stamp_;
  std::uint32_t last_sequence_ = 0;
  std::chrono::steady_clock::time_point last_frame_flush_{};
  std::uint64_t unflushed_ = 0;
  // The file rotated by a rotation at start, already queued for compression,
  // which the leftover sweep must leave to that job.
  std::filesystem::path rotated_at_open_;
  bool opening_ = false;
  Worker worker_;
};

}  // namespace detail
}  // namespace jotwell
