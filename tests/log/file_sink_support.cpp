#include "file_sink_support.h"

#include <ctime>

namespace jotwell::testing {

Layout BareUtcLayout() {
  Layout layout;
  layout.timestamp = Precision::none;
  layout.show_level = false;
  layout.channel = false;
  layout.utc = true;
  return layout;
}

FileSinkConfig PlainFile(const std::filesystem::path& path) {
  FileSinkConfig config;
  config.path = path;
  config.layout = BareUtcLayout();
  return config;
}

void WriteLine(Sink& sink, std::string_view message, TimePoint time) { sink.write(MakeRecord(message, Level::info, time)); }

std::string UtcStamp(TimePoint time) {
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return std::string(text, n);
}

bool HasShape(std::string_view text, std::string_view pattern) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '+') {
    std::size_t n = 0;
    while (n < text.size() && digit(text[n])) ++n;
    for (std::size_t take = n; take >= 1; --take) {
      if (HasShape(text.substr(take), pattern.substr(1))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  const bool ok = pattern.front() == '#' ? digit(text.front()) : text.front() == pattern.front();
  return ok && HasShape(text.substr(1), pattern.substr(1));
}

}  // namespace jotwell::testing
