#include "log/config.h"

#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace jotwell {
namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

ConsoleSinkConfig DefaultConsole() { return ConsoleSinkConfig{}; }

// Where the entry being applied is: its key (lower case) and value (as
// written), for the error messages.
struct Entry {
  std::string key;
  std::string_view value;
  std::string word;  // the value in lower case

  [[noreturn]] void bad(std::string_view expectation) const {
    throw std::invalid_argument("jotwell config: bad value '" + std::string(value) + "' for '" + key +
                                "' (expected " + std::string(expectation) + ")");
  }
};

constexpr std::string_view kLevelWords = "trace, debug, info, warning, error, critical, fatal or off";

Level LevelValue(const Entry& e) {
  const std::optional<Level> level = parse_level(e.value);
  if (!level) e.bad(kLevelWords);
  return *level;
}

bool BoolValue(const Entry& e) {
  const std::string& w = e.word;
  if (w == "1" || w == "on" || w == "yes" || w == "true") return true;
  if (w == "0" || w == "no" || w == "off" || w == "false") return false;
  e.bad("true or false");
}

Compression CompressionValue(const Entry& e) {
  const std::string& w = e.word;
  if (w == "zstd" || w == "true" || w == "on" || w == "1") return Compression::zstd;
  if (w == "none" || w == "false" || w == "off" || w == "0") return Compression::none;
  e.bad("zstd or none");
}

int IntegerValue(const Entry& e) {
  std::string_view text = e.value;
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) e.bad("an integer");
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') e.bad("an integer");
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) e.bad("an integer");
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) e.bad("an integer");
  return static_cast<int>(value);
}

// Leading digits as an unsigned 64-bit number; the trimmed rest is the unit.
std::uint64_t NumberValue(const Entry& e, std::string& unit) {
  std::string_view text = e.value;
  std::size_t i = 0;
  std::uint64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) e.bad("a number");
    value = value * 10 + digit;
    ++i;
  }
  if (i == 0) e.bad("a number");
  unit = Lower(Trim(text.substr(i)));
  return value;
}

std::int64_t DurationValue(const Entry& e) {
  std::string unit;
  const std::uint64_t n = NumberValue(e, unit);
  std::uint64_t factor = 0;
  if (unit.empty() || unit == "s") {
    factor = 1000;
  } else if (unit == "ms") {
    factor = 1;
  } else if (unit == "m" || unit == "min") {
    factor = 60000;
  } else if (unit == "h") {
    factor = 3600000;
  } else if (unit == "d") {
    factor = 86400000;
  } else {
    e.bad("a duration such as 500ms, 30s, 15m, 1h or 1d");
  }
  return static_cast<std::int64_t>(n * factor);
}

std::uint64_t SizeValue(const Entry& e) {
  std::string unit;
  const std::uint64_t n = NumberValue(e, unit);
  std::uint64_t factor = 0;
  if (unit.empty() || unit == "b") {
    factor = 1;
  } else if (unit == "k" || unit == "kb" || unit == "kib") {
    factor = 1024;
  } else if (unit == "m" || unit == "mb" || unit == "mib") {
    factor = 1048576;
  } else if (unit == "g" || unit == "gb" || unit == "gib") {
    factor = 1073741824;
  } else {
    e.bad("a size such as 512K, 10M or 1G");
  }
  if (n != 0 && factor > std::numeric_limits<std::uint64_t>::max() / n) e.bad("a smaller size");
  return n * factor;
}

class Applier {
 public:
  explicit Applier(Config& config) : config_(config) {
    current_ = config_.console_enabled ? config_.console.layout : Layout{};
  }

  void apply(std::string_view raw) {
    const std::string_view entry = Trim(raw);
    if (entry.empty() || entry.front() == '#') return;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      throw std::invalid_argument("jotwell config: expected key=value, got '" + std::string(entry) + "'");
    }
    Entry e;
    e.key = Lower(Trim(entry.substr(0, eq)));
    e.value = Trim(entry.substr(eq + 1));
    e.word = Lower(e.value);
    dispatch(e);
  }

 private:
  FileSinkConfig& last_file(const Entry& e) {
    if (config_.files.empty()) {
      throw std::invalid_argument("jotwell config: '" + e.key + "' needs a preceding file=<path>");
    }
    return config_.files.back();
  }

  void switch_console_on() {
    if (!config_.console_enabled) {
      config_.console = DefaultConsole();
      config_.console_enabled = true;
    }
  }

  template <typename Set>
  void layout_key(Set set) {
    if (config_.console_enabled) set(config_.console.layout);
    for (FileSinkConfig& file : config_.files) set(file.layout);
    set(current_);
  }

  void dispatch(const Entry& e) {
    const std::string& k = e.key;
    if (k == "level") {
      config_.level = LevelValue(e);
    } else if (k == "mode") {
      if (e.word == "sync") {
        config_.mode = Mode::sync;
      } else if (e.word == "async") {
        config_.mode = Mode::async;
      } else {
        e.bad("sync or async");
      }
    } else if (k == "queue") {
      config_.queue_size = SizeValue(e);
    } else if (k == "overflow") {
      if (e.word == "block") {
        config_.overflow = Overflow::block;
      } else if (e.word == "drop") {
        config_.overflow = Overflow::drop;
      } else {
        e.bad("block or drop");
      }
    } else if (k == "flush") {
      config_.flush_level = LevelValue(e);
    } else if (k == "flush_interval") {
      config_.flush_interval = DurationValue(e);
    } else if (k == "console") {
      const std::string& w = e.word;
      if (w == "stdout" || w == "out" || w == "on" || w == "true" || w == "1") {
        switch_console_on();
        config_.console.stream = ConsoleStream::out;
      } else if (w == "stderr" || w == "err") {
        switch_console_on();
        config_.console.stream = ConsoleStream::err;
      } else if (w == "off" || w == "none" || w == "false" || w == "0") {
        config_.console_enabled = false;
      } else {
        switch_console_on();
        e.bad("stdout, stderr or off");
      }
    } else if (k == "console.level") {
      switch_console_on();
      config_.console.level = LevelValue(e);
    } else if (k == "console.color") {
      switch_console_on();
      const std::string& w = e.word;
      if (w == "auto") {
        config_.console.color = ColorMode::automatic;
      } else if (w == "always" || w == "on" || w == "true") {
        config_.console.color = ColorMode::always;
      } else if (w == "never" || w == "off" || w == "false") {
        config_.console.color = ColorMode::never;
      } else {
        e.bad("auto, always or never");
      }
    } else if (k == "format") {
      const Format format = FormatValue(e);
      layout_key([format](Layout& l) { l.format = format; });
    } else if (k == "timestamp") {
      const Precision precision = PrecisionValue(e);
      layout_key([precision](Layout& l) { l.timestamp = precision; });
    } else if (k == "utc") {
      const bool v = BoolValue(e);
      layout_key([v](Layout& l) { l.utc = v; });
    } else if (k == "show_level") {
      const bool v = BoolValue(e);
      layout_key([v](Layout& l) { l.show_level = v; });
    } else if (k == "thread") {
      const bool v = BoolValue(e);
      layout_key([v](Layout& l) { l.thread = v; });
    } else if (k == "source") {
      const bool v = BoolValue(e);
      layout_key([v](Layout& l) { l.source = v; });
    } else if (k == "channel") {
      const bool v = BoolValue(e);
      layout_key([v](Layout& l) { l.channel = v; });
    } else if (k == "file") {
      FileSinkConfig file;
      file.path = std::filesystem::path(std::string(e.value));
      file.layout = current_;
      config_.files.push_back(std::move(file));
    } else if (k == "file.level") {
      const Level v = LevelValue(e);
      last_file(e).level = v;
    } else if (k == "file.format") {
      const Format v = FormatValue(e);
      last_file(e).layout.format = v;
    } else if (k == "file.buffer") {
      const std::uint64_t v = SizeValue(e);
      last_file(e).buffer_size = v;
    } else if (k == "file.truncate") {
      const bool v = BoolValue(e);
      last_file(e).truncate = v;
    } else if (k == "file.frame") {
      const std::uint64_t v = SizeValue(e);
      last_file(e).frame_size = v;
    } else if (k == "file.compress") {
      const Compression v = CompressionValue(e);
      last_file(e).compress = v;
    } else if (k == "file.compress_level") {
      const int v = IntegerValue(e);
      last_file(e).compress_level = v;
    } else if (k == "rotate.size") {
      const std::uint64_t v = SizeValue(e);
      last_file(e).rotate_size = v;
    } else if (k == "rotate.interval") {
      const std::int64_t v = DurationValue(e);
      last_file(e).rotate_interval = v / 1000;
    } else if (k == "rotate.keep") {
      const int v = IntegerValue(e);
      if (v < 0) e.bad("0 (keep all) or more");
      last_file(e).rotate_keep = static_cast<std::uint64_t>(v);
    } else if (k == "rotate.on_open") {
      const bool v = BoolValue(e);
      last_file(e).rotate_on_open = v;
    } else if (k == "rotate.compress") {
      const Compression v = CompressionValue(e);
      last_file(e).rotate_compress = v;
    } else if (k == "rotate.compress_level") {
      const int v = IntegerValue(e);
      last_file(e).rotate_compress_level = v;
    } else {
      throw std::invalid_argument("jotwell config: unknown key '" + k + "'");
    }
  }

  static Format FormatValue(const Entry& e) {
    if (e.word == "text") return Format::text;
    if (e.word == "json") return Format::json;
    e.bad("text or json");
  }

  static Precision PrecisionValue(const Entry& e) {
    const std::string& w = e.word;
    if (w == "none" || w == "off") return Precision::none;
    if (w == "s" || w == "seconds") return Precision::seconds;
    if (w == "ms" || w == "millis") return Precision::millis;
    if (w == "us" || w == "micros") return Precision::micros;
    e.bad("none, s, ms or us");
  }

  Config& config_;
  Layout current_;
};

}  // namespace

Config parse_config(std::string_view text) {
  Config config;
  apply_config_string(config, text);
  return config;
}

void apply_config_string(Config& config, std::string_view text) {
  Applier applier(config);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\n;", start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    applier.apply(text.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace jotwell
