#pragma once

// Turning one record into exactly one line: a text line with bracketed prefix
// fields, or a JSON object. Also the level names and the console colours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "log/core.h"

namespace jotwell {

enum class Format : std::uint8_t { text = 0, json = 1 };
enum class Precision : std::uint8_t { none = 0, seconds = 1, millis = 2, micros = 3 };

struct Layout {
  Format format = Format::text;
  Precision timestamp = Precision::millis;
  bool utc = false;         // text prefix in UTC instead of local time (JSON is always UTC)
  bool show_level = true;
  bool thread = false;
  bool source = false;
  bool channel = true;
};

std::string_view to_string(Level level);
std::optional<Level> parse_level(std::string_view text);

// Formats with a fresh Formatter for this one call.
void format_record(const Record& record, const Layout& layout, std::string& out);

namespace detail {

std::string_view ansi_color(Level level);
std::string_view trim_newline(std::string_view text);
std::string_view file_name(const char* path);

// Appends text that goes inside a text line: line feeds, carriage returns and
// other control bytes (tab excepted) are written as escapes, so a message can
// neither forge a second record nor send terminal control sequences.
void append_text_escaped(std::string& out, std::string_view text);

// One per sink; not safe for concurrent use (its date cache changes).
class Formatter {
 public:
  explicit Formatter(const Layout& layout) : layout_(layout) {}

  const Layout& layout() const { return layout_; }

  void append_timestamp(TimePoint time, bool utc, bool separator, std::string& out);
  // Appends the text prefix; returns where the level name begins and ends.
  std::pair<std::size_t, std::size_t> format_prefix(const Record& record, std::string& out);
  void format_json(const Record& record, std::string& out);
  void format(const Record& record, std::string& out);

 private:
  Layout layout_;
  std::int64_t cached_second_ = INT64_MIN;
  bool cached_utc_ = false;
  bool cached_separator_ = false;
  char cached_text_[19] = {};
};

}  // namespace detail
}  // namespace jotwell
