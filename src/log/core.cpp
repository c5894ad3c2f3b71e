#include "log/core.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "log/config.h"
#include "log/console_sink.h"
#include "log/file_sink.h"
#include "log/format.h"
#include "log/platform.h"

namespace jotwell {

namespace detail {
std::atomic<std::uint32_t> g_level_mask{0x7c};
std::atomic<bool> g_background_allowed{true};
std::atomic<bool> g_finalizing{false};
}  // namespace detail

namespace {

using detail::report_error;

constexpr int kLibraryVersion = 500;
constexpr std::uint32_t kChannelOpenBit = 0x80000000u;
// A per-thread formatting buffer that grew past this is released after use.
constexpr std::size_t kBufferKeepLimit = 1048576;
// The queue's initial reservation; it grows past this only when it must.
constexpr std::uint64_t kQueueReserveLimit = 64ull << 20;

thread_local bool t_in_sink = false;
thread_local bool t_forced_flush = false;

std::uint32_t MaskFrom(Level level) {
  const auto v = static_cast<unsigned>(level);
  return v > 6 ? 0u : (0x7fu << v) & 0x7fu;
}

Level LowestAdmitted(std::uint32_t mask) {
  mask &= 0x7fu;
  return mask == 0 ? Level::off : static_cast<Level>(std::countr_zero(mask));
}

bool Admits(const Sink& sink, Level level) {
  return static_cast<unsigned>(sink.level) <= static_cast<unsigned>(level);
}

// Calls into a sink never let an exception through.
template <typename Call>
void Guarded(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    report_error(e.what());
  } catch (...) {
    report_error("unknown exception in a sink");
  }
}

// A growable byte buffer that is never zero-filled.
struct ByteBuffer {
  std::unique_ptr<unsigned char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void reserve(std::size_t wanted) {
    if (wanted <= capacity) return;
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(wanted);
    if (size > 0) std::memcpy(grown.get(), data.get(), size);
    data = std::move(grown);
    capacity = wanted;
  }
  void release() {
    data.reset();
    size = capacity = 0;
  }
};

// A queued entry: this header, then the message, then the texts of the
// source location (each with its terminating zero), zero-padded to a
// multiple of 8. The location texts are copied because a caller's file or
// function name need not outlive its call.
struct EntryHeader {
  std::int64_t time;
  std::uint64_t thread_id;
  std::uint64_t file_size;      // bytes stored with the zero; 0 for no file
  std::uint64_t function_size;  // likewise
  std::uint32_t line;
  std::uint32_t message_size;
  std::uint32_t channel_id;
  std::uint8_t level;
  std::uint8_t unused[3];
};
static_assert(sizeof(EntryHeader) == 48);

std::size_t RoundUp8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

struct ChannelEntry {
  std::shared_ptr<detail::ChannelState> state;
  std::vector<std::shared_ptr<Sink>> sinks;
  std::vector<std::shared_ptr<Sink>> built;
  bool propagate = false;
};

struct Core {
  std::mutex lifecycle;
  std::atomic<bool> initialized{false};
  std::mutex sinks_mutex;
  std::vector<std::shared_ptr<Sink>> root;
  std::vector<std::shared_ptr<Sink>> built;
  // Atomic so that the queue worker may read them without the sinks mutex.
  std::atomic<Level> flush_level{Level::trace};
  std::atomic<std::int64_t> flush_interval{1000};
  TimePoint last_flush{};
  std::map<std::uint32_t, ChannelEntry> channels;
  std::map<std::string, std::uint32_t, std::less<>> channel_ids;
  std::uint32_t next_channel_id = 1;

  // Queued delivery.
  std::atomic<bool> queued{false};
  std::mutex queue_mutex;
  std::condition_variable work;
  std::condition_variable space;
  std::condition_variable progress;
  ByteBuffer buffer;
  std::uint64_t queue_limit = 4096;
  Overflow overflow = Overflow::block;
  bool running = false;
  bool flush_requested = false;
  bool sleeping = false;
  std::uint64_t enqueued = 0;
  std::uint64_t processed = 0;
  std::thread worker;
  std::atomic<bool> worker_done{false};
};

void Finalize();

Core& TheCore() {
  // Never destroyed: code that logs late during exit still reaches the sinks.
  static Core* const instance = [] {
    Core* created = new Core;
    std::atexit(Finalize);
    return created;
  }();
  return *instance;
}

// ---- Delivery and flushing (sinks mutex held) ---------------------------------

void DeliverTo(const std::vector<std::shared_ptr<Sink>>& sinks, const Record& record) {
  for (const auto& sink : sinks) {
    if (Admits(*sink, record.level)) Guarded([&] { sink->write(record); });
  }
}

void Deliver(Core& c, const Record& record, std::uint32_t channel_id) {
  if (channel_id == 0) {
    DeliverTo(c.root, record);
    return;
  }
  const auto it = c.channels.find(channel_id);
  if (it == c.channels.end()) return;  // closed meanwhile
  Record named = record;
  named.channel = it->second.state->name;
  DeliverTo(it->second.sinks, named);
  if (it->second.propagate) DeliverTo(c.root, named);
}

void FlushAll(Core& c, bool forced) {
  const bool was_in_sink = t_in_sink;
  t_in_sink = true;
  t_forced_flush = forced;
  for (const auto& sink : c.root) Guarded([&] { sink->flush(); });
  for (const auto& [id, entry] : c.channels) {
    for (const auto& sink : entry.sinks) Guarded([&] { sink->flush(); });
  }
  c.last_flush = std::chrono::system_clock::now();
  t_forced_flush = false;
  t_in_sink = was_in_sink;
}

// ---- Queued delivery ------------------------------------------------------------

enum class Offer { taken, dropped, stopped };

Offer OfferRecord(Core& c, Level level, TimePoint time, std::uint64_t thread_id, const SourceLocation& location,
                  std::string_view message, std::uint32_t channel_id) {
  const std::size_t message_size = std::min<std::size_t>(message.size(), 0xFFFFFFFFu);
  const std::size_t file_size = location.file != nullptr ? std::strlen(location.file) + 1 : 0;
  const std::size_t function_size = location.function != nullptr ? std::strlen(location.function) + 1 : 0;
  const std::size_t entry_size = sizeof(EntryHeader) + RoundUp8(message_size + file_size + function_size);

  std::unique_lock<std::mutex> lock(c.queue_mutex);
  if (!c.running) return Offer::stopped;
  if (c.buffer.size != 0 && c.buffer.size + entry_size > c.queue_limit) {
    if (c.overflow == Overflow::drop) {
      detail::counters().dropped.fetch_add(1, std::memory_order_relaxed);
      return Offer::dropped;
    }
    c.space.wait(lock, [&] {
      return !c.running || c.buffer.size == 0 || c.buffer.size + entry_size <= c.queue_limit;
    });
    if (!c.running) return Offer::stopped;
  }
  if (c.buffer.size + entry_size > c.buffer.capacity) {
    c.buffer.reserve(std::max(c.buffer.size + entry_size, c.buffer.capacity * 2));
  }
  unsigned char* at = c.buffer.data.get() + c.buffer.size;
  EntryHeader header{};
  header.time = time.time_since_epoch().count();
  header.thread_id = thread_id;
  header.file_size = file_size;
  header.function_size = function_size;
  header.line = location.line;
  header.message_size = static_cast<std::uint32_t>(message_size);
  header.channel_id = channel_id;
  header.level = static_cast<std::uint8_t>(level);
  std::memcpy(at, &header, sizeof header);
  unsigned char* payload = at + sizeof header;
  if (message_size > 0) std::memcpy(payload, message.data(), message_size);
  payload += message_size;
  if (file_size > 0) std::memcpy(payload, location.file, file_size);
  payload += file_size;
  if (function_size > 0) std::memcpy(payload, location.function, function_size);
  payload += function_size;
  std::memset(payload, 0, static_cast<std::size_t>(at + entry_size - payload));
  c.buffer.size += entry_size;
  ++c.enqueued;
  detail::counters().records.fetch_add(1, std::memory_order_relaxed);
  const bool wake = c.sleeping || c.buffer.size * 2 >= c.queue_limit;
  lock.unlock();
  if (wake) c.work.notify_one();
  return Offer::taken;
}

// Delivers every entry of a batch (sinks mutex held); returns the highest level.
Level DeliverBatch(Core& c, const ByteBuffer& batch) {
  Level highest = Level::trace;
  std::size_t offset = 0;
  while (offset < batch.size) {
    EntryHeader header;
    std::memcpy(&header, batch.data.get() + offset, sizeof header);
    const char* payload = reinterpret_cast<const char*>(batch.data.get() + offset + sizeof header);
    Record record;
    record.level = static_cast<Level>(header.level);
    record.time = TimePoint(std::chrono::nanoseconds(header.time));
    record.thread_id = header.thread_id;
    record.message = std::string_view(payload, header.message_size);
    const char* texts = payload + header.message_size;
    record.location.file = header.file_size > 0 ? texts : nullptr;
    record.location.function = header.function_size > 0 ? texts + header.file_size : nullptr;
    record.location.line = header.line;
    t_in_sink = true;
    Deliver(c, record, header.channel_id);
    t_in_sink = false;
    if (header.level > static_cast<std::uint8_t>(highest)) highest = record.level;
    offset += sizeof header + RoundUp8(header.message_size + header.file_size + header.function_size);
  }
  return highest;
}

void QueueWorker(Core& c) {
  using Steady = std::chrono::steady_clock;
  int idle_passes = 0;
  bool unflushed = false;
  Steady::time_point last_flush = Steady::now();
  ByteBuffer batch;
  batch.reserve(static_cast<std::size_t>(std::min(c.queue_limit, kQueueReserveLimit)) + 1024);

  std::unique_lock<std::mutex> lock(c.queue_mutex);
  for (;;) {
    bool running = c.running;
    bool flush_requested = c.flush_requested;
    if (c.buffer.size != 0) {
      idle_passes = 0;
    } else if (!flush_requested && running) {
      if (idle_passes < 100) {
        ++idle_passes;
        c.work.wait_for(lock, std::chrono::milliseconds(1));
      } else {
        c.sleeping = true;
        const std::int64_t interval = c.flush_interval.load(std::memory_order_relaxed);
        if (unflushed && interval > 0) {
          c.work.wait_until(lock, last_flush + std::chrono::milliseconds(interval));
        } else {
          c.work.wait(lock);
        }
        c.sleeping = false;
      }
      running = c.running;
      flush_requested = c.flush_requested;
      if (c.buffer.size != 0) idle_passes = 0;
    }
    std::swap(c.buffer, batch);  // producers get the emptied spare
    const std::uint64_t batch_end = c.enqueued;
    c.flush_requested = false;
    lock.unlock();
    c.space.notify_all();

    const bool any = batch.size > 0;
    Level highest = Level::trace;
    if (any) {
      std::lock_guard<std::mutex> sinks(c.sinks_mutex);
      highest = DeliverBatch(c, batch);
      unflushed = true;
    }

    const bool forced = flush_requested || !running;
    const std::int64_t interval = c.flush_interval.load(std::memory_order_relaxed);
    bool flush_now = false;
    bool publish = true;
    if (interval > 0 && Steady::now() - last_flush >= std::chrono::milliseconds(interval)) {
      flush_now = forced || unflushed;
    } else if (forced) {
      flush_now = true;
    } else if (unflushed && any &&
               static_cast<unsigned>(highest) >= static_cast<unsigned>(c.flush_level.load(std::memory_order_relaxed))) {
      flush_now = true;
    } else {
      publish = false;
    }
    if (flush_now) {
      std::lock_guard<std::mutex> sinks(c.sinks_mutex);
      FlushAll(c, forced);
      last_flush = Steady::now();
      unflushed = false;
    }

    lock.lock();
    if (publish) c.processed = batch_end;
    c.progress.notify_all();
    if (!running && c.buffer.size == 0) {
      c.worker_done.store(true, std::memory_order_release);
      lock.unlock();
      batch.release();
      return;
    }
    batch.size = 0;
  }
}

void StartQueue(Core& c, std::uint64_t queue_size, Overflow overflow) {
  std::lock_guard<std::mutex> lock(c.queue_mutex);
  c.queue_limit = std::max<std::uint64_t>(queue_size, 4096);
  c.overflow = overflow;
  c.buffer.size = 0;
  c.buffer.reserve(static_cast<std::size_t>(std::min(c.queue_limit, kQueueReserveLimit)) + 1024);
  c.sleeping = false;
  c.running = true;
  c.flush_requested = false;
  c.enqueued = 0;
  c.processed = 0;
  c.worker_done.store(false, std::memory_order_release);
  try {
    c.worker = std::thread(QueueWorker, std::ref(c));
  } catch (...) {
    c.running = false;
    throw;
  }
  c.queued.store(true, std::memory_order_release);
}

void StopQueue(Core& c) {
  {
    std::lock_guard<std::mutex> lock(c.queue_mutex);
    if (!c.running) return;
    c.running = false;
  }
  c.queued.store(false, std::memory_order_release);
  c.work.notify_all();
  c.space.notify_all();
  c.progress.notify_all();
  if (!c.worker.joinable()) return;
  if (detail::g_finalizing.load(std::memory_order_acquire)) {
    for (int i = 0; i < 400 && !c.worker_done.load(std::memory_order_acquire); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    c.worker.detach();
  } else {
    c.worker.join();
  }
}

// Asks the worker for a forced flush and waits for everything queued so far.
// False when the queue is not running (the caller flushes synchronously).
bool FlushHandshake(Core& c) {
  std::unique_lock<std::mutex> lock(c.queue_mutex);
  if (!c.running) return false;
  c.flush_requested = true;
  const std::uint64_t target = c.enqueued;
  c.work.notify_one();
  c.progress.wait(lock, [&] { return c.processed >= target || !c.running; });
  return true;
}

// ---- Initialisation -------------------------------------------------------------

// Where records go when nothing better can be built: standard error, since
// some programs speak a protocol on standard output.
ConsoleSinkConfig FallbackConsole() {
  ConsoleSinkConfig console;
  console.stream = ConsoleStream::err;
  return console;
}

std::vector<std::shared_ptr<Sink>> BuildSinks(bool console_enabled, const ConsoleSinkConfig& console,
                                              const std::vector<FileSinkConfig>& files) {
  std::vector<std::shared_ptr<Sink>> sinks;
  if (console_enabled) sinks.push_back(make_console_sink(console));
  for (const FileSinkConfig& file : files) sinks.push_back(make_file_sink(file));
  return sinks;
}

void InitializeLocked(Core& c, Config config, std::optional<std::uint32_t> explicit_mask) {
  if (config.use_environment) {
    if (const auto text = platform::getenv("JOTWELL_CONFIG"); text && !text->empty()) {
      apply_config_string(config, *text);
    }
    if (!explicit_mask) {
      if (const auto word = platform::getenv("JOTWELL_LEVEL"); word && !word->empty()) {
        if (const auto level = parse_level(*word)) config.level = *level;
      }
    }
  }
  StopQueue(c);
  detail::g_background_allowed.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    FlushAll(c, true);
    for (const auto& sink : c.built) Guarded([&] { sink->stop_background(); });
    c.built.clear();
    c.root.clear();
    try {
      c.built = BuildSinks(config.console_enabled, config.console, config.files);
    } catch (...) {
      c.built = {make_console_sink(FallbackConsole())};
      c.root = c.built;
      c.initialized.store(true, std::memory_order_release);
      throw;
    }
    c.root = c.built;
    for (const auto& sink : config.sinks) {
      if (sink) c.root.push_back(sink);
    }
    c.flush_level.store(config.flush_level, std::memory_order_relaxed);
    c.flush_interval.store(config.flush_interval, std::memory_order_relaxed);
    c.last_flush = std::chrono::system_clock::now();
  }
  detail::g_level_mask.store(explicit_mask ? *explicit_mask : MaskFrom(config.level), std::memory_order_relaxed);
  detail::Counters& counters = detail::counters();
  counters.records.store(0);
  counters.dropped.store(0);
  counters.rotations.store(0);
  counters.errors.store(0);
  if (config.mode == Mode::async) StartQueue(c, config.queue_size, config.overflow);
  c.initialized.store(true, std::memory_order_release);
}

void LazyInitialize(Core& c) {
  if (c.initialized.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(c.lifecycle);
  if (c.initialized.load(std::memory_order_acquire)) return;
  const std::uint32_t mask = detail::g_level_mask.load(std::memory_order_relaxed);
  Config config;
  config.level = LowestAdmitted(mask);
  config.console = FallbackConsole();
  try {
    InitializeLocked(c, config, mask);
  } catch (const std::exception& e) {
    report_error(std::string("default configuration failed: ") + e.what());
    Config plain;
    plain.console = FallbackConsole();
    plain.use_environment = false;
    InitializeLocked(c, plain, mask);
  }
}

void ShutdownLocked(Core& c) {
  StopQueue(c);
  detail::g_background_allowed.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> lock(c.sinks_mutex);
  FlushAll(c, true);
  for (const auto& sink : c.root) Guarded([&] { sink->stop_background(); });
  for (const auto& [id, entry] : c.channels) {
    for (const auto& sink : entry.sinks) Guarded([&] { sink->stop_background(); });
  }
  c.flush_level.store(Level::trace, std::memory_order_relaxed);
}

void Finalize() {
  detail::g_finalizing.store(true, std::memory_order_release);
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.lifecycle);
  ShutdownLocked(c);
}

// ---- Submitting -------------------------------------------------------------------

void Submit(Level level, const SourceLocation& location, std::string_view message, std::uint32_t channel_id) {
  if (t_in_sink) {
    report_error("a sink logged from inside write(); message dropped");
    return;
  }
  Core& c = TheCore();
  try {
    LazyInitialize(c);
  } catch (...) {
    report_error("logger initialization failed");
  }
  try {
    const TimePoint now = std::chrono::system_clock::now();
    const std::uint64_t thread_id = platform::thread_id();
    if (c.queued.load(std::memory_order_acquire)) {
      if (OfferRecord(c, level, now, thread_id, location, message, channel_id) != Offer::stopped) return;
    }
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    detail::counters().records.fetch_add(1, std::memory_order_relaxed);
    Record record;
    record.level = level;
    record.time = now;
    record.thread_id = thread_id;
    record.location = location;
    record.message = message;
    t_in_sink = true;
    Deliver(c, record, channel_id);
    t_in_sink = false;
    const std::int64_t interval = c.flush_interval.load(std::memory_order_relaxed);
    const bool below = static_cast<unsigned>(level) < static_cast<unsigned>(c.flush_level.load(std::memory_order_relaxed));
    if (below && (interval <= 0 || now - c.last_flush < std::chrono::milliseconds(interval))) return;
    FlushAll(c, false);
  } catch (const std::exception& e) {
    t_in_sink = false;
    report_error(e.what());
  }
}

// Per-thread formatting buffers, one per nesting depth.
thread_local bool t_buffers_destroyed = false;

struct FormatBuffers {
  std::string buffers[4];
  int depth = 0;
  ~FormatBuffers() { t_buffers_destroyed = true; }
};

FormatBuffers& ThreadBuffers() {
  thread_local FormatBuffers buffers;
  return buffers;
}

void FormatAndSubmit(Level level, const SourceLocation& location, std::string_view format, fmt::format_args args,
                     std::uint32_t channel_id) {
  std::string local;
  std::string* text = &local;
  FormatBuffers* buffers = nullptr;
  if (!t_buffers_destroyed) {
    buffers = &ThreadBuffers();
    if (buffers->depth >= 4) return;
    text = &buffers->buffers[buffers->depth++];
  }
  struct DepthRelease {
    FormatBuffers* buffers;
    std::string* text;
    ~DepthRelease() {
      if (buffers == nullptr) return;
      --buffers->depth;
      if (text->capacity() > kBufferKeepLimit) std::string().swap(*text);
    }
  } release{buffers, text};
  try {
    text->clear();
    try {
      fmt::vformat_to(std::back_inserter(*text), fmt::string_view(format.data(), format.size()), args);
    } catch (const std::exception& e) {
      *text = "[format error: ";
      text->append(e.what());
      text->append("] ");
      text->append(format);
    } catch (...) {
      *text = "[format error] ";
      text->append(format);
    }
  } catch (const std::exception& e) {
    report_error(e.what());
    return;
  }
  Submit(level, location, *text, channel_id);
}

}  // namespace

// ---- Records, counters and errors --------------------------------------------------

namespace detail {

Counters& counters() {
  static Counters instance;
  return instance;
}

void report_error(std::string_view text) {
  const std::uint64_t count = counters().errors.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count > 10 && count % 10000 != 0) return;
  try {
    const std::string line = fmt::format("jotwell: {} (error #{})\n", text, count);
    platform::Console(true).write(line);
  } catch (...) {
  }
}

bool forced_flush() { return t_forced_flush; }

void init_checked(const Config& config, int header_version) {
  if (header_version < 500 || header_version >= 600) {
    throw std::runtime_error("jotwell headers (" + std::to_string(header_version) + ") do not match the library (" +
                             std::to_string(kLibraryVersion) + ")");
  }
  Config copy = config;
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.lifecycle);
  InitializeLocked(c, std::move(copy), std::nullopt);
}

void vlog(Level level, const SourceLocation& location, std::string_view format, fmt::format_args args) {
  FormatAndSubmit(level, location, format, args, 0);
}

void channel_vlog(const ChannelState& channel, Level level, const SourceLocation& location, std::string_view format,
                  fmt::format_args args) {
  FormatAndSubmit(level, location, format, args, channel.id);
}

void channel_write(const ChannelState& channel, Level level, std::string_view message,
                   const SourceLocation& location) {
  Submit(level, location, message, channel.id);
}

}  // namespace detail

// ---- Public operations ---------------------------------------------------------------

std::string_view version() { return "0.5.0"; }
int version_number() { return kLibraryVersion; }

void set_level(Level level) { detail::g_level_mask.store(MaskFrom(level), std::memory_order_relaxed); }

void enable(Level level) {
  const auto v = static_cast<unsigned>(level);
  if (v <= 6) detail::g_level_mask.fetch_or(1u << v, std::memory_order_relaxed);
}

void disable(Level level) {
  const auto v = static_cast<unsigned>(level);
  if (v <= 6) detail::g_level_mask.fetch_and(~(1u << v), std::memory_order_relaxed);
}

void set_level_mask(unsigned mask) { detail::g_level_mask.store(mask & 0x7fu, std::memory_order_relaxed); }
unsigned level_mask() { return detail::g_level_mask.load(std::memory_order_relaxed); }
Level level() { return LowestAdmitted(detail::g_level_mask.load(std::memory_order_relaxed)); }

void write(Level level, std::string_view message, const SourceLocation& location) {
  if (!enabled(level)) return;
  Submit(level, location, message, 0);
}

void add_sink(std::shared_ptr<Sink> sink) {
  if (!sink) return;
  Core& c = TheCore();
  LazyInitialize(c);
  std::lock_guard<std::mutex> lock(c.sinks_mutex);
  c.root.push_back(std::move(sink));
}

void flush() {
  if (t_in_sink) return;  // a sink cannot wait for itself
  Core& c = TheCore();
  if (FlushHandshake(c)) return;
  std::lock_guard<std::mutex> lock(c.sinks_mutex);
  FlushAll(c, true);
}

void wait_idle() {
  if (t_in_sink) return;
  flush();
  Core& c = TheCore();
  std::vector<std::shared_ptr<Sink>> sinks;
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    sinks = c.root;
    for (const auto& [id, entry] : c.channels) sinks.insert(sinks.end(), entry.sinks.begin(), entry.sinks.end());
  }
  for (const auto& sink : sinks) {
    try {
      sink->wait_idle();
    } catch (...) {
    }
  }
}

void shutdown() {
  if (t_in_sink) return;
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.lifecycle);
  ShutdownLocked(c);
}

Stats stats() {
  const detail::Counters& counters = detail::counters();
  return Stats{counters.records.load(), counters.dropped.load(), counters.rotations.load(), counters.errors.load()};
}

// ---- Channels -----------------------------------------------------------------------------

Channel open_channel(std::string_view name, const ChannelConfig& config) {
  Core& c = TheCore();
  LazyInitialize(c);
  std::lock_guard<std::mutex> life(c.lifecycle);
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    if (c.channel_ids.find(name) != c.channel_ids.end()) {
      throw std::invalid_argument("jotwell: channel '" + std::string(name) + "' is already open");
    }
  }
  ChannelEntry entry;
  entry.built = BuildSinks(config.console_enabled, config.console, config.files);
  entry.sinks = entry.built;
  for (const auto& sink : config.sinks) {
    if (sink) entry.sinks.push_back(sink);
  }
  entry.propagate = config.propagate;
  auto state = std::make_shared<detail::ChannelState>();
  state->name = std::string(name);
  state->mask.store(MaskFrom(config.level) | kChannelOpenBit, std::memory_order_relaxed);
  entry.state = state;
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    state->id = c.next_channel_id++;
    c.channel_ids.emplace(state->name, state->id);
    c.channels.emplace(state->id, std::move(entry));
  }
  return Channel(std::move(state));
}

Channel find_channel(std::string_view name) {
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.sinks_mutex);
  const auto id = c.channel_ids.find(name);
  if (id == c.channel_ids.end()) return Channel();
  return Channel(c.channels.at(id->second).state);
}

bool close_channel(std::string_view name) {
  if (t_in_sink) return false;
  Core& c = TheCore();
  std::lock_guard<std::mutex> life(c.lifecycle);
  std::shared_ptr<detail::ChannelState> state;
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    const auto id = c.channel_ids.find(name);
    if (id == c.channel_ids.end()) return false;
    state = c.channels.at(id->second).state;
  }
  state->mask.store(0, std::memory_order_relaxed);
  if (!FlushHandshake(c)) {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    FlushAll(c, true);
  }
  ChannelEntry entry;
  std::vector<const Sink*> shared;
  {
    std::lock_guard<std::mutex> lock(c.sinks_mutex);
    const auto it = c.channels.find(state->id);
    entry = std::move(it->second);
    c.channels.erase(it);
    c.channel_ids.erase(c.channel_ids.find(name));
    // A file sink shared with the root or another channel (one sink per file)
    // goes on working for them: leave its background work alone.
    const auto used_by = [](const std::vector<std::shared_ptr<Sink>>& list, const Sink* sink) {
      return std::any_of(list.begin(), list.end(), [sink](const auto& s) { return s.get() == sink; });
    };
    for (const auto& sink : entry.built) {
      bool elsewhere = used_by(c.root, sink.get());
      for (const auto& [id, other] : c.channels) elsewhere = elsewhere || used_by(other.sinks, sink.get());
      if (elsewhere) shared.push_back(sink.get());
    }
  }
  for (const auto& sink : entry.built) {
    if (std::find(shared.begin(), shared.end(), sink.get()) != shared.end()) continue;
    Guarded([&] { sink->wait_idle(); });
    Guarded([&] { sink->stop_background(); });
  }
  return true;
}

namespace {

// Before main: the mask from JOTWELL_LEVEL, when it names a level.
[[maybe_unused]] const bool g_level_from_environment = [] {
  if (const auto word = platform::getenv("JOTWELL_LEVEL")) {
    if (const auto level = parse_level(*word)) detail::g_level_mask.store(MaskFrom(*level));
  }
  return true;
}();

}  // namespace

}  // namespace jotwell
