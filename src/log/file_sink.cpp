#include "log/file_sink.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace jotwell {
namespace {

namespace fs = std::filesystem;
using detail::report_error;

const std::string& ZstSuffix() {
  static const std::string suffix = ".zst";
  return suffix;
}
const std::string& TmpSuffix() {
  static const std::string suffix = ".tmp";
  return suffix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct RotatedName {
  std::string key;
  bool is_compressed = false;
  bool is_temporary = false;
};

// Recognises stem.YYYYMMDD-HHMMSS[.N]extension[.zst][.tmp]; the key sorts the
// rotated logs of one folder in rotation order.
bool parse_rotated(std::string_view name, std::string_view stem, std::string_view extension, RotatedName& out) {
  out = RotatedName{};
  if (ends_with(name, TmpSuffix())) {
    out.is_temporary = true;
    name.remove_suffix(TmpSuffix().size());
  }
  if (ends_with(name, ZstSuffix())) {
    out.is_compressed = true;
    name.remove_suffix(ZstSuffix().size());
  }
  if (!ends_with(name, extension)) return false;
  name.remove_suffix(extension.size());
  if (name.size() < stem.size() + 16) return false;
  if (name.substr(0, stem.size()) != stem || name[stem.size()] != '.') return false;
  const std::string_view tail = name.substr(stem.size() + 1);
  if (tail.size() != 15 && (tail.size() < 17 || tail.size() > 25)) return false;
  if (!AllDigits(tail.substr(0, 8)) || tail[8] != '-' || !AllDigits(tail.substr(9, 6))) return false;
  unsigned long long sequence = 0;
  if (tail.size() > 15) {
    if (tail[15] != '.') return false;
    const std::string_view digits = tail.substr(16);
    if (!AllDigits(digits)) return false;
    for (char c : digits) sequence = sequence * 10 + static_cast<unsigned long long>(c - '0');
  }
  char number[32];
  std::snprintf(number, sizeof number, "%09llu", sequence);
  out.key.assign(tail.substr(0, 15));
  out.key.push_back('.');
  out.key.append(number);
  return true;
}

std::int64_t WholeSeconds(TimePoint time) {
  return static_cast<std::int64_t>(time.time_since_epoch().count() / 1000000000);
}

std::string stamp(TimePoint now, bool utc) {
  const std::int64_t ns = now.time_since_epoch().count();
  std::int64_t seconds = ns / 1000000000;
  if (ns % 1000000000 < 0) seconds -= 1;
  const std::tm tm = utc ? platform::utc_time(seconds) : platform::local_time(seconds);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return std::string(text, n);
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

fs::path WithSuffix(const fs::path& path, std::string_view suffix) {
  fs::path result = path;
  result += std::string(suffix);
  return result;
}

// What retention needs, copied so that a prune job never touches its sink.
struct PruneSettings {
  fs::path directory;
  std::string stem;
  std::string extension;
  std::uint64_t keep = 0;
};

template <typename Visit>
void ListRotated(const PruneSettings& settings, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(settings.directory, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    RotatedName name;
    const std::string file_name = it->path().filename().string();
    if (parse_rotated(file_name, settings.stem, settings.extension, name)) visit(it->path(), name);
  }
}

void Prune(const PruneSettings& settings) {
  try {
    std::map<std::string, std::vector<fs::path>> by_key;
    ListRotated(settings, [&](const fs::path& path, const RotatedName& name) {
      if (!name.is_temporary) by_key[name.key].push_back(path);
    });
    if (by_key.size() <= settings.keep) return;
    std::size_t excess = by_key.size() - static_cast<std::size_t>(settings.keep);
    for (const auto& [key, paths] : by_key) {
      if (excess-- == 0) break;
      for (const fs::path& path : paths) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) report_error("cannot remove old log '" + path.string() + "': " + ec.message());
      }
    }
  } catch (const std::exception& e) {
    report_error(std::string("log retention failed: ") + e.what());
  }
}

// The active path, directory, stem and extension a configuration gives.
struct SinkPaths {
  fs::path active;
  fs::path plain;  // the configured name without the ".zst" of live compression
};

SinkPaths PathsFor(const FileSinkConfig& config) {
  fs::path p = config.path.empty() ? fs::path("log.txt") : config.path;
  std::error_code ec;
  const fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  p = p.lexically_normal();
  SinkPaths paths;
  if (config.compress == Compression::zstd) {
    if (p.extension() == ZstSuffix()) {
      paths.active = p;
      p.replace_extension();
    } else {
      paths.active = WithSuffix(p, ZstSuffix());
    }
  } else {
    paths.active = p;
  }
  paths.plain = p;
  return paths;
}

}  // namespace

namespace detail {

// ---- Worker ----------------------------------------------------------------

Worker::~Worker() {
  stop();
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();
}

bool Worker::post(Job job) {
  if (!g_background_allowed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    stop_requested_.store(false, std::memory_order_release);
    exited_.store(false, std::memory_order_release);
    thread_ = std::thread(&Worker::run, this);
  }
  jobs_.push_back(std::move(job));
  wake_.notify_one();
  return true;
}

void Worker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_requested_.load(std::memory_order_acquire) || !jobs_.empty(); });
    if (stop_requested_.load(std::memory_order_acquire)) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      job(stop_requested_);
    } catch (const std::exception& e) {
      report_error(std::string("background job failed: ") + e.what());
    } catch (...) {
      report_error("background job failed");
    }
    job = nullptr;
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
  jobs_.clear();
  busy_ = false;
  idle_.notify_all();
  exited_.store(true, std::memory_order_release);
}

void Worker::stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stop_requested_.store(true, std::memory_order_release);
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (g_finalizing.load(std::memory_order_acquire)) {
    // At process exit a stuck job must not hold the process: wait at most 2 s.
    for (int i = 0; i < 400 && !exited_.load(std::memory_order_acquire); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.detach();
  } else {
    thread.join();
  }
}

void Worker::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] {
    return !thread_.joinable() || stop_requested_.load(std::memory_order_acquire) || (jobs_.empty() && !busy_);
  });
}

// ---- FileSink: construction and writing -------------------------------------

FileSink::FileSink(const FileSinkConfig& config) : config_(config), formatter_(config.layout) {
  level = config_.level;
  const SinkPaths paths = PathsFor(config_);
  active_path_ = paths.active;
  if (config_.compress == Compression::zstd) {
    frame_writer_ = std::make_unique<zstd::FrameWriter>(config_.compress_level, config_.frame_size);
  }
  directory_ = paths.plain.parent_path();
  stem_ = paths.plain.stem().string();
  extension_ = paths.plain.extension().string();
  if (config_.buffer_size == 0) config_.buffer_size = 1;
  // The reservation is only a hint; a huge configured buffer grows on demand.
  buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(config_.buffer_size, 1 << 20)) + 1024);
  std::error_code ignored;
  fs::create_directories(directory_, ignored);
  open_active();
}

FileSink::~FileSink() {
  try {
    drain(false, false);
    if (frame_writer_) {
      frame_writer_->end_frame(compressed_);
      write_disk();
    }
  } catch (const std::exception& e) {
    report_error(std::string("closing log failed: ") + e.what());
  } catch (...) {
  }
}

void FileSink::open_active() {
  const TimePoint now = Clock::now();
  opening_ = true;
  if (config_.truncate) {
    file_.open(active_path_, platform::File::Mode::append, true);
  } else {
    if (frame_writer_ && Exists(active_path_)) recover_compressed();
    file_.open(active_path_, platform::File::Mode::append, false);
  }
  written_ = frame_start_ = file_.size();
  const std::uint64_t size = written_;
  const std::int64_t interval = config_.rotate_interval;
  if (size == 0) {
    update_boundary(now);
  } else if (config_.rotate_on_open) {
    update_boundary(now);
    rotate(now);
  } else if (interval > 0) {
    std::error_code ec;
    const fs::file_time_type modified = fs::last_write_time(active_path_, ec);
    bool earlier = false;
    if (!ec) {
      const auto as_system = std::chrono::file_clock::to_sys(modified);
      const std::int64_t modified_seconds =
          std::chrono::duration_cast<std::chrono::seconds>(as_system.time_since_epoch()).count();
      earlier = modified_seconds / interval < WholeSeconds(now) / interval;
    }
    update_boundary(now);
    if (earlier) rotate(now);
  } else {
    next_boundary_ = 0;
  }
  opening_ = false;
  if (config_.rotate_compress == Compression::zstd && !frame_writer_) pick_up_leftovers();
}

void FileSink::write(const Record& record) {
  if (next_boundary_ != 0 && WholeSeconds(record.time) >= next_boundary_) rotate(record.time);
  const std::size_t pos = buffer_.size();
  formatter_.format(record, buffer_);
  if (config_.rotate_size != 0) {
    bool full;
    if (!frame_writer_) {
      full = written_ + pos != 0 && written_ + buffer_.size() > config_.rotate_size;
    } else {
      const std::uint64_t on_disk = written_ + compressed_.size();
      full = on_disk != 0 && on_disk >= config_.rotate_size;
    }
    if (full) {
      std::string line = buffer_.substr(pos);
      buffer_.resize(pos);
      rotate(record.time);
      buffer_.append(line);
    }
  }
  if (buffer_.size() >= config_.buffer_size) drain(false, false);
}

void FileSink::flush() { drain(true, forced_flush()); }

void FileSink::wait_idle() { worker_.wait_idle(); }

void FileSink::stop_background() {
  drain(false, false);
  if (frame_writer_) {
    try {
      frame_writer_->end_frame(compressed_);
      unflushed_ = 0;
      write_disk();
      frame_start_ = written_;
    } catch (...) {
      compressed_.clear();
      frame_writer_->reset();
      try {
        if (file_.is_open()) file_.truncate(frame_start_);
      } catch (...) {
      }
      written_ = frame_start_;
      throw;
    }
  }
  worker_.stop();
}

// A rotation whose reopen failed leaves the sink without a file; every later
// drain tries again, so records are not lost until the next rotation.
void FileSink::reopen_if_closed() {
  if (file_.is_open()) return;
  file_.open(active_path_, platform::File::Mode::append, false);
  written_ = frame_start_ = file_.size();
}

void FileSink::drain(bool flush_frame, bool forced) {
  try {
    reopen_if_closed();
    if (!frame_writer_) {
      if (!buffer_.empty()) {
        file_.write(buffer_.data(), buffer_.size());
        written_ += buffer_.size();
        buffer_.clear();
      }
      return;
    }
    if (!buffer_.empty()) {
      unflushed_ += buffer_.size();
      const std::uint64_t start = frame_writer_->write(buffer_, compressed_);
      if (start != zstd::kNoFrame) frame_start_ = written_ + start;
      buffer_.clear();
    }
    if (flush_frame && unflushed_ > 0) {
      const auto now = std::chrono::steady_clock::now();
      const bool due = forced || unflushed_ > 65535 ||
                       now - last_frame_flush_ >= std::chrono::milliseconds(config_.frame_flush_interval);
      if (due) {
        frame_writer_->flush(compressed_);
        last_frame_flush_ = now;
        unflushed_ = 0;
      }
    }
    write_disk();
  } catch (...) {
    buffer_.clear();
    compressed_.clear();
    if (frame_writer_) {
      frame_writer_->reset();
      unflushed_ = 0;
      try {
        if (file_.is_open()) file_.truncate(frame_start_);
      } catch (...) {
      }
      written_ = frame_start_;
    }
    throw;
  }
}

void FileSink::write_disk() {
  if (compressed_.empty()) return;
  file_.write(compressed_.data(), compressed_.size());
  written_ += compressed_.size();
  compressed_.clear();
}

// ---- Rotation ----------------------------------------------------------------

void FileSink::rotate(TimePoint now) {
  if (now < retry_after_) return;
  drain(false, false);
  if (frame_writer_) {
    frame_writer_->end_frame(compressed_);
    unflushed_ = 0;
    write_disk();
  }
  file_.close();
  const fs::path target = rotated_path(now);
  const std::error_code ec = platform::rename_file(active_path_, target);
  if (!ec) {
    counters().rotations.fetch_add(1, std::memory_order_relaxed);
    file_.open(active_path_, platform::File::Mode::append, false);
    written_ = frame_start_ = file_.size();
    update_boundary(now);
    if (opening_) rotated_at_open_ = target;
    schedule_maintenance(target);
    return;
  }
  retry_after_ = now + std::chrono::seconds(30);
  file_.open(active_path_, platform::File::Mode::append, false);
  written_ = frame_start_ = file_.size();
  update_boundary(now);
  report_error("cannot rotate '" + active_path_.string() + "': " + ec.message());
}

fs::path FileSink::rotated_path(TimePoint now) {
  const std::string s = stamp(now, config_.layout.utc);
  std::uint32_t n = s == last_stamp_ ? last_sequence_ + 1 : 0;
  last_stamp_ = s;
  fs::path candidate;
  for (;; ++n) {
    std::string name = stem_ + "." + s;
    if (n > 0) name += "." + std::to_string(n);
    name += extension_;
    candidate = directory_ / name;
    if (!Exists(candidate) && !Exists(WithSuffix(candidate, ZstSuffix()))) break;
  }
  last_sequence_ = n;
  return frame_writer_ ? WithSuffix(candidate, ZstSuffix()) : candidate;
}

void FileSink::update_boundary(TimePoint now) {
  const std::int64_t interval = config_.rotate_interval;
  next_boundary_ = interval > 0 ? (WholeSeconds(now) / interval + 1) * interval : 0;
}

// ---- Maintenance: compression, retention, start-up repair -------------------

void FileSink::schedule_maintenance(const fs::path& rotated) {
  const PruneSettings settings{directory_, stem_, extension_, config_.rotate_keep};
  const auto prune_job = [settings](const std::atomic<bool>&) { Prune(settings); };
  if (config_.rotate_compress == Compression::zstd && !frame_writer_) {
    const int level = config_.rotate_compress_level;
    const auto compress_job = [source = rotated, target = WithSuffix(rotated, ZstSuffix()),
                               level](const std::atomic<bool>& cancel) {
      if (!Exists(source)) return;
      (void)zstd::compress_file(source, target, level, cancel);
    };
    const bool accepted = worker_.post(compress_job);
    if (config_.rotate_keep == 0) return;
    if (accepted && worker_.post(prune_job)) return;
    prune();
    return;
  }
  if (config_.rotate_keep == 0) return;
  prune();
}

void FileSink::prune() { Prune(PruneSettings{directory_, stem_, extension_, config_.rotate_keep}); }

void FileSink::pick_up_leftovers() {
  const PruneSettings settings{directory_, stem_, extension_, config_.rotate_keep};
  // A rotation at start has already queued its own file; its temporary and
  // the plain file belong to that job, not to an unfinished earlier run.
  const fs::path own = rotated_at_open_;
  const fs::path own_zst = own.empty() ? fs::path() : WithSuffix(own, ZstSuffix());
  const fs::path own_tmp = own.empty() ? fs::path() : WithSuffix(own_zst, TmpSuffix());
  std::vector<fs::path> to_compress;
  ListRotated(settings, [&](const fs::path& path, const RotatedName& name) {
    if (!own.empty() && (path == own || path == own_zst || path == own_tmp)) return;
    std::error_code ignored;
    if (name.is_temporary) {
      fs::remove(path, ignored);
    } else if (!name.is_compressed) {
      if (Exists(WithSuffix(path, ZstSuffix()))) {
        fs::remove(path, ignored);
      } else {
        to_compress.push_back(path);
      }
    }
  });
  if (!to_compress.empty()) {
    std::sort(to_compress.begin(), to_compress.end(), std::less<>());
    for (const fs::path& path : to_compress) schedule_maintenance(path);
  } else if (config_.rotate_keep != 0) {
    prune();
  }
}

void FileSink::recover_compressed() {
  platform::File file;
  file.open(active_path_, platform::File::Mode::read, false);
  const std::uint64_t size = file.size();
  if (size == 0) return;
  const zstd::FrameScan scan = zstd::scan_frames(file, size);
  if (scan.state == zstd::FrameScan::complete) return;
  if (scan.state == zstd::FrameScan::truncated) {
    std::string text = zstd::salvage(file, scan.good_end, size);
    file.close();
    platform::File cut;
    cut.open(active_path_, platform::File::Mode::append, false);
    cut.truncate(scan.good_end);
    cut.close();
    // The torn frame may end inside a record; end that line so the next
    // record is not glued onto it.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    buffer_.insert(0, text);
    return;
  }
  file.close();
  const std::string when = stamp(Clock::now(), config_.layout.utc);
  // Never replace an earlier damaged log moved aside in the same second.
  fs::path target = WithSuffix(active_path_, "." + when + ".corrupt");
  for (unsigned n = 1; Exists(target); ++n) {
    target = WithSuffix(active_path_, "." + when + "." + std::to_string(n) + ".corrupt");
  }
  const std::error_code ec = platform::rename_file(active_path_, target);
  if (ec) throw std::system_error(ec, "cannot move damaged log '" + active_path_.string() + "' aside");
  report_error("'" + active_path_.string() + "' is not a zstd stream; moved to '" + target.string() + "'");
}

}  // namespace detail

// ---- Shared sinks per file -----------------------------------------------------

std::shared_ptr<Sink> make_file_sink(const FileSinkConfig& config) {
  static std::mutex* registry_mutex = new std::mutex;
  static auto* registry = new std::map<fs::path, std::weak_ptr<detail::FileSink>>;
  std::error_code ec;
  fs::path key = PathsFor(config).active;
  const fs::path canonical = fs::weakly_canonical(key, ec);
  if (!ec) key = canonical;
  std::lock_guard<std::mutex> lock(*registry_mutex);
  for (auto it = registry->begin(); it != registry->end();) {
    it = it->second.expired() ? registry->erase(it) : std::next(it);
  }
  if (auto it = registry->find(key); it != registry->end()) {
    if (std::shared_ptr<detail::FileSink> existing = it->second.lock()) return existing;
  }
  auto sink = std::make_shared<detail::FileSink>(config);
  (*registry)[key] = sink;
  return sink;
}

}  // namespace jotwell
