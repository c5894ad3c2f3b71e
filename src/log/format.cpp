#include "log/format.h"

#include <array>
#include <cctype>
#include <cstring>
#include <ctime>

#include "log/platform.h"

namespace jotwell {
namespace {

constexpr std::array<std::string_view, 8> kLevelNames = {"trace", "debug",    "info",  "warning",
                                                         "error", "critical", "fatal", "off"};

constexpr char kHex[] = "0123456789abcdef";

void AppendDecimal(std::string& out, std::uint64_t value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

void AppendPadded(std::string& out, std::uint64_t value, int width) {
  char digits[20];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Eight bytes at a time: whether a word holds a byte below `n` (n <= 128) or
// one equal to `b`. Most log text needs no escape, so whole words are skipped.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
bool HasByteBelow(std::uint64_t x, unsigned n) { return ((x - kOnes * n) & ~x & kHighs) != 0; }
bool HasByte(std::uint64_t x, unsigned b) { return HasByteBelow(x ^ (kOnes * b), 1); }

// No control byte and no DEL: copied as it is into a text line.
bool PlainTextWord(std::uint64_t x) { return !HasByteBelow(x, 0x20) && !HasByte(x, 0x7F); }
// Printable ASCII without quote or backslash: copied as it is into JSON.
bool PlainJsonWord(std::uint64_t x) {
  return (x & kHighs) == 0 && !HasByteBelow(x, 0x20) && !HasByte(x, '"') && !HasByte(x, '\\');
}

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0 when it
// is ill-formed; `bad_prefix` then says how many bytes form the longest
// start of a valid sequence (they become one U+FFFD together).
std::size_t Utf8Sequence(std::string_view text, std::size_t i, std::size_t& bad_prefix) {
  const auto at = [&](std::size_t k) -> int {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : -1;
  };
  const int lead = at(0);
  int length = 0;
  int low = 0x80;
  int high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad_prefix = 1;
    return 0;
  }
  for (int k = 1; k < length; ++k) {
    const int c = at(static_cast<std::size_t>(k));
    const bool ok = k == 1 ? (c >= low && c <= high) : (c >= 0 && IsContinuation(static_cast<unsigned char>(c)));
    if (!ok) {
      bad_prefix = static_cast<std::size_t>(k);
      return 0;
    }
  }
  return static_cast<std::size_t>(length);
}

// A JSON string: quotes, backslashes and control bytes escaped, and every
// ill-formed UTF-8 sequence replaced by U+FFFD so that each line stays valid
// UTF-8 whatever the message carried.
void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  std::size_t i = 0;
  const auto flush_run = [&] {
    if (i > run) out.append(text.data() + run, i - run);
  };
  while (i < text.size()) {
    if (i + 8 <= text.size() && PlainJsonWord(LoadWord(text.data() + i))) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      std::size_t bad = 0;
      const std::size_t length = Utf8Sequence(text, i, bad);
      if (length != 0) {
        i += length;
        continue;
      }
      flush_run();
      out.append("\xEF\xBF\xBD");
      i += bad;
      run = i;
      continue;
    }
    flush_run();
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, 6);
      }
    }
    ++i;
    run = i;
  }
  flush_run();
  out.push_back('"');
}

// Splits nanoseconds since 1970 into whole seconds and a fraction, flooring.
void SplitTime(TimePoint time, std::int64_t& seconds, std::int64_t& fraction) {
  const std::int64_t ns = time.time_since_epoch().count();
  seconds = ns / 1000000000;
  fraction = ns % 1000000000;
  if (fraction < 0) {
    fraction += 1000000000;
    seconds -= 1;
  }
}

}  // namespace

std::string_view to_string(Level level) {
  const auto v = static_cast<unsigned>(level);
  return v < kLevelNames.size() ? kLevelNames[v] : std::string_view("unknown");
}

std::optional<Level> parse_level(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return static_cast<Level>(text[0] - '0');
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (EqualsIgnoreCase(text, kLevelNames[i])) return static_cast<Level>(i);
  }
  struct Alias {
    std::string_view word;
    Level level;
  };
  static constexpr Alias kAliases[] = {{"warn", Level::warning},
                                       {"crit", Level::critical},
                                       {"none", Level::off},
                                       {"err", Level::error},
                                       {"verbose", Level::trace}};
  for (const Alias& alias : kAliases) {
    if (EqualsIgnoreCase(text, alias.word)) return alias.level;
  }
  return std::nullopt;
}

void format_record(const Record& record, const Layout& layout, std::string& out) {
  detail::Formatter formatter(layout);
  formatter.format(record, out);
}

namespace detail {

std::string_view ansi_color(Level level) {
  switch (level) {
    case Level::trace: return "\x1b[90m";
    case Level::debug: return "\x1b[36m";
    case Level::info: return "\x1b[32m";
    case Level::warning: return "\x1b[1;33m";
    case Level::error: return "\x1b[1;31m";
    case Level::critical: return "\x1b[1;35m";
    case Level::fatal: return "\x1b[1;37;41m";
    default: return {};
  }
}

std::string_view trim_newline(std::string_view text) {
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  }
  return text;
}

std::string_view file_name(const char* path) {
  if (path == nullptr) return {};
  const std::string_view text(path);
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] != '/' && text[start - 1] != '\\') --start;
  return text.substr(start);
}

void append_text_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (i + 8 <= text.size() && PlainTextWord(LoadWord(text.data() + i))) i += 8;
    if (i >= text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c != 0x7F) || c == '\t') continue;
    if (i > run) out.append(text.data() + run, i - run);
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else {
      const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, 4);
    }
    run = i + 1;
  }
  if (text.size() > run) out.append(text.data() + run, text.size() - run);
}

void Formatter::append_timestamp(TimePoint time, bool utc, bool separator, std::string& out) {
  std::int64_t seconds = 0;
  std::int64_t fraction = 0;
  SplitTime(time, seconds, fraction);
  if (seconds != cached_second_ || utc != cached_utc_ || separator != cached_separator_) {
    const std::tm tm = utc ? platform::utc_time(seconds) : platform::local_time(seconds);
    const std::int64_t year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    char* p = cached_text_;
    const auto put = [&p](std::int64_t value, int width) {
      std::uint64_t v = value < 0 ? 0 : static_cast<std::uint64_t>(value);
      for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
      p += width;
    };
    put(year, 4);
    *p++ = '-';
    put(tm.tm_mon + 1, 2);
    *p++ = '-';
    put(tm.tm_mday, 2);
    *p++ = separator ? 'T' : ' ';
    put(tm.tm_hour, 2);
    *p++ = ':';
    put(tm.tm_min, 2);
    *p++ = ':';
    put(tm.tm_sec, 2);
    cached_second_ = seconds;
    cached_utc_ = utc;
    cached_separator_ = separator;
  }
  out.append(cached_text_, sizeof cached_text_);
  if (layout_.timestamp == Precision::millis) {
    out.push_back('.');
    AppendPadded(out, static_cast<std::uint64_t>(fraction / 1000000), 3);
  } else if (layout_.timestamp == Precision::micros) {
    out.push_back('.');
    AppendPadded(out, static_cast<std::uint64_t>(fraction / 1000), 6);
  }
}

std::pair<std::size_t, std::size_t> Formatter::format_prefix(const Record& record, std::string& out) {
  const std::size_t entry = out.size();
  std::size_t begin = entry;
  std::size_t end = entry;
  if (layout_.timestamp != Precision::none) {
    out.push_back('[');
    append_timestamp(record.time, layout_.utc, false, out);
    out.append("] ");
  }
  if (layout_.show_level) {
    out.push_back('[');
    begin = out.size();
    out.append(to_string(record.level));
    end = out.size();
    out.append("] ");
  }
  if (layout_.channel && !record.channel.empty()) {
    out.push_back('[');
    append_text_escaped(out, record.channel);
    out.append("] ");
  }
  if (layout_.thread) {
    out.push_back('[');
    AppendDecimal(out, record.thread_id);
    out.append("] ");
  }
  if (layout_.source && record.location.file != nullptr) {
    out.push_back('[');
    append_text_escaped(out, file_name(record.location.file));
    out.push_back(':');
    AppendDecimal(out, record.location.line);
    out.append("] ");
  }
  return {begin, end};
}

void Formatter::format_json(const Record& record, std::string& out) {
  out.append("{\"ts\":\"");
  append_timestamp(record.time, true, true, out);
  out.append("Z\",\"level\":");
  append_json_string(out, to_string(record.level));
  if (layout_.channel && !record.channel.empty()) {
    out.append(",\"channel\":");
    append_json_string(out, record.channel);
  }
  out.append(",\"thread\":");
  AppendDecimal(out, record.thread_id);
  if (record.location.file != nullptr) {
    out.append(",\"file\":");
    append_json_string(out, file_name(record.location.file));
    out.append(",\"line\":");
    AppendDecimal(out, record.location.line);
    if (record.location.function != nullptr) {
      out.append(",\"func\":");
      append_json_string(out, record.location.function);
    }
  }
  out.append(",\"msg\":");
  append_json_string(out, trim_newline(record.message));
  out.append("}\n");
}

void Formatter::format(const Record& record, std::string& out) {
  if (layout_.format == Format::json) {
    format_json(record, out);
    return;
  }
  format_prefix(record, out);
  append_text_escaped(out, trim_newline(record.message));
  out.push_back('\n');
}

}  // namespace detail
}  // namespace jotwell
