#pragma once

// The sink that writes log lines to standard output or standard error, with
// the level name coloured on a terminal that takes escape sequences.

#include <cstdint>
#include <memory>
#include <string>

#include "log/core.h"
#include "log/format.h"
#include "log/platform.h"

namespace jotwell {

enum class ConsoleStream : std::uint8_t { out = 0, err = 1 };
enum class ColorMode : std::uint8_t { automatic = 0, always = 1, never = 2 };

struct ConsoleSinkConfig {
  ConsoleStream stream = ConsoleStream::out;
  ColorMode color = ColorMode::automatic;
  Level level = Level::trace;
  Layout layout{};
};

std::shared_ptr<Sink> make_console_sink(const ConsoleSinkConfig& config);

namespace detail {

class ConsoleSink : public Sink {
 public:
  explicit ConsoleSink(const ConsoleSinkConfig& config);
  ~ConsoleSink() override;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;

  void write(const Record& record) override;
  void flush() override;

  bool use_color() const { return use_color_; }

 private:
  platform::Console console_;
  Formatter formatter_;
  std::string pending_;
  bool use_color_ = false;
};

}  // namespace detail
}  // namespace jotwell
