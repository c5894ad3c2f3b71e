#pragma once

// What an initialisation of the logging core needs, and its text form: short
// `key=value` entries separated by line feeds or semicolons, as found in the
// environment variable JOTWELL_CONFIG.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "log/console_sink.h"
#include "log/core.h"
#include "log/file_sink.h"
#include "log/format.h"

namespace jotwell {

enum class Mode : std::uint8_t { sync = 0, async = 1 };
enum class Overflow : std::uint8_t { block = 0, drop = 1 };

struct Config {
  Level level = Level::info;
  Mode mode = Mode::sync;
  std::uint64_t queue_size = 4194304;  // bytes; raised to 4096 when the queue starts
  Overflow overflow = Overflow::block;
  Level flush_level = Level::trace;    // a delivery at or above this level is flushed
  std::int64_t flush_interval = 1000;  // milliseconds; 0 or less is off
  ConsoleSinkConfig console{};
  bool console_enabled = true;
  std::vector<FileSinkConfig> files;
  std::vector<std::shared_ptr<Sink>> sinks;
  bool use_environment = true;
};

// The settings of one named channel; a value-initialised one has the defaults.
struct ChannelConfig {
  Level level = Level::trace;
  ConsoleSinkConfig console{};
  bool console_enabled = false;
  std::vector<FileSinkConfig> files;
  std::vector<std::shared_ptr<Sink>> sinks;
  bool propagate = false;
};

// A Config of defaults with the text applied. Throws std::invalid_argument at
// the first bad entry.
Config parse_config(std::string_view text);
// Applies the entries in order; throws std::invalid_argument at the first bad
// entry, leaving the entries before it applied.
void apply_config_string(Config& config, std::string_view text);

}  // namespace jotwell
