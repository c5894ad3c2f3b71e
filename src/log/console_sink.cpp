#include "log/console_sink.h"

namespace jotwell {
namespace {

// Pending text beyond this is written at once rather than at the next flush.
constexpr std::size_t kPendingLimit = 32767;

}  // namespace

std::shared_ptr<Sink> make_console_sink(const ConsoleSinkConfig& config) {
  return std::make_shared<detail::ConsoleSink>(config);
}

namespace detail {

ConsoleSink::ConsoleSink(const ConsoleSinkConfig& config)
    : console_(config.stream == ConsoleStream::err), formatter_(config.layout) {
  level = config.level;
  if (config.layout.format == Format::json) {
    use_color_ = false;
  } else if (config.color == ColorMode::always) {
    use_color_ = true;
  } else if (config.color == ColorMode::never) {
    use_color_ = false;
  } else {
    const auto no_color = platform::getenv("NO_COLOR");
    if (no_color && !no_color->empty()) {
      use_color_ = false;
    } else {
      use_color_ = console_.is_console && console_.virtual_terminal;
    }
  }
  pending_.reserve(4096);
}

ConsoleSink::~ConsoleSink() { flush(); }

void ConsoleSink::write(const Record& record) {
  if (!use_color_) {
    formatter_.format(record, pending_);
  } else {
    const auto [begin, end] = formatter_.format_prefix(record, pending_);
    if (begin != end) {
      const std::string_view color = ansi_color(record.level);
      pending_.insert(begin, color);
      pending_.insert(end + color.size(), "\x1b[0m");
    }
    append_text_escaped(pending_, trim_newline(record.message));
    pending_.push_back('\n');
  }
  if (pending_.size() > kPendingLimit) flush();
}

void ConsoleSink::flush() {
  if (pending_.empty()) return;
  console_.write(pending_);
  pending_.clear();
}

}  // namespace detail
}  // namespace jotwell
