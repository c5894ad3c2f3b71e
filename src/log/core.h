#pragma once

// jotwell: the logging library. One process-wide core carries records from
// any thread to its sinks, synchronously or through a queue drained by one
// worker thread; named channels have sinks and level masks of their own.
//
// Logging never throws to the caller: the library's own problems go to
// detail::report_error. The level test (one atomic load) comes before any
// formatting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace jotwell {

// The version number this copy of the header was written for; explicit
// initialisation passes it so that a mismatched library is refused.
inline constexpr int kHeaderVersion = 500;

enum class Level : std::uint8_t { trace = 0, debug = 1, info = 2, warning = 3, error = 4, critical = 5, fatal = 6, off = 7 };

// Where a record was logged. The queued mode copies both texts, so they need
// not outlive the call.
struct SourceLocation {
  const char* file = nullptr;
  const char* function = nullptr;
  std::uint32_t line = 0;
};

using TimePoint = std::chrono::system_clock::time_point;
static_assert(std::is_same_v<TimePoint::duration, std::chrono::nanoseconds>,
              "record times are nanoseconds since 1970");

// What a sink receives; every view is valid only during the call.
struct Record {
  Level level = Level::info;
  TimePoint time{};
  std::uint64_t thread_id = 0;
  SourceLocation location{};
  std::string_view message;
  std::string_view channel;  // empty for records outside any channel
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) = 0;
  virtual void flush() {}
  // Blocks until the sink's own background work is done.
  virtual void wait_idle() {}
  // Stops the sink's background threads for good.
  virtual void stop_background() {}

  Level level = Level::trace;  // the lowest level this sink takes
};

class CallbackSink : public Sink {
 public:
  CallbackSink() = default;
  explicit CallbackSink(std::function<void(const Record&)> fn) : callback(std::move(fn)) {}
  void write(const Record& record) override {
    if (callback) callback(record);
  }

  std::function<void(const Record&)> callback;
};

struct Stats {
  std::uint64_t records = 0;
  std::uint64_t dropped = 0;
  std::uint64_t rotations = 0;
  std::uint64_t errors = 0;
};

struct Config;
struct ChannelConfig;

namespace detail {

struct Counters {
  std::atomic<std::uint64_t> records{0};
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<std::uint64_t> rotations{0};
  std::atomic<std::uint64_t> errors{0};
};

Counters& counters();

// The library's own error report: counts every call and prints the first ten
// and then every ten-thousandth to standard error. Never throws, never logs.
void report_error(std::string_view text);

// Inside a sink's flush(): whether this flush was asked for explicitly.
bool forced_flush();

// Bit n admits level n; 0x7c (info and above) at program load.
extern std::atomic<std::uint32_t> g_level_mask;
extern std::atomic<bool> g_background_allowed;
extern std::atomic<bool> g_finalizing;

struct ChannelState {
  std::string name;
  std::uint32_t id = 0;
  // Bit n admits level n; bit 31 is set while the channel is open.
  std::atomic<std::uint32_t> mask{0};
};

void init_checked(const Config& config, int header_version);
void vlog(Level level, const SourceLocation& location, std::string_view format, fmt::format_args args);
void channel_vlog(const ChannelState& channel, Level level, const SourceLocation& location, std::string_view format,
                  fmt::format_args args);
void channel_write(const ChannelState& channel, Level level, std::string_view message,
                   const SourceLocation& location);

}  // namespace detail

std::string_view version();
int version_number();

void set_level(Level level);
void enable(Level level);
void disable(Level level);
void set_level_mask(unsigned mask);
unsigned level_mask();
Level level();

inline bool enabled(Level level) {
  const auto v = static_cast<unsigned>(level);
  return v <= 6 && ((detail::g_level_mask.load(std::memory_order_relaxed) >> v) & 1u) != 0;
}

void write(Level level, std::string_view message, const SourceLocation& location = {});
void add_sink(std::shared_ptr<Sink> sink);
void flush();
void wait_idle();
void shutdown();
Stats stats();

// Explicit initialisation with this header's version.
inline void init(const Config& config) { detail::init_checked(config, kHeaderVersion); }

template <typename... Args>
void log(Level level, const SourceLocation& location, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled(level)) return;
  const fmt::string_view text = format;
  detail::vlog(level, location, std::string_view(text.data(), text.size()), fmt::make_format_args(args...));
}

// The handle of an open channel. It outlives the channel: once closed, its
// mask is 0 and writes through it are ignored.
class Channel {
 public:
  Channel() = default;
  explicit Channel(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}

  const std::shared_ptr<detail::ChannelState>& state() const { return state_; }
  explicit operator bool() const { return state_ != nullptr; }

  bool enabled(Level level) const {
    const auto v = static_cast<unsigned>(level);
    return state_ != nullptr && v <= 6 && ((state_->mask.load(std::memory_order_relaxed) >> v) & 1u) != 0;
  }
  void write(Level level, std::string_view message, const SourceLocation& location = {}) const {
    if (enabled(level)) detail::channel_write(*state_, level, message, location);
  }
  template <typename... Args>
  void log(Level level, const SourceLocation& location, fmt::format_string<Args...> format, Args&&... args) const {
    if (enabled(level)) {
      const fmt::string_view text = format;
      detail::channel_vlog(*state_, level, location, std::string_view(text.data(), text.size()),
                           fmt::make_format_args(args...));
    }
  }

 private:
  std::shared_ptr<detail::ChannelState> state_;
};

Channel open_channel(std::string_view name, const ChannelConfig& config);
Channel find_channel(std::string_view name);
bool close_channel(std::string_view name);

}  // namespace jotwell

// Formatted logging with the caller's source location.
#define JOTWELL_LOG(level, ...) \
  ::jotwell::log((level), ::jotwell::SourceLocation{__FILE__, __func__, static_cast<std::uint32_t>(__LINE__)}, __VA_ARGS__)
#define JOTWELL_TRACE(...) JOTWELL_LOG(::jotwell::Level::trace, __VA_ARGS__)
#define JOTWELL_DEBUG(...) JOTWELL_LOG(::jotwell::Level::debug, __VA_ARGS__)
#define JOTWELL_INFO(...) JOTWELL_LOG(::jotwell::Level::info, __VA_ARGS__)
#define JOTWELL_WARNING(...) JOTWELL_LOG(::jotwell::Level::warning, __VA_ARGS__)
#define JOTWELL_ERROR(...) JOTWELL_LOG(::jotwell::Level::error, __VA_ARGS__)
#define JOTWELL_CRITICAL(...) JOTWELL_LOG(::jotwell::Level::critical, __VA_ARGS__)
#define JOTWELL_FATAL(...) JOTWELL_LOG(::jotwell::Level::fatal, __VA_ARGS__)
