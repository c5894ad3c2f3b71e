#pragma once

// Offers one command to the program's command families in a fixed order and
// runs the first that claims it.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/cli/cli_exit.h"

namespace router::app {

struct DsnCliOptions;
struct BoardCliOptions;

struct CliEntryPoints {
  std::function<std::optional<int32_t>(std::span<const std::string_view>, std::ostream&, std::ostream&)> cluster;
  std::function<CliExit(const DsnCliOptions&, std::ostream&, std::ostream&)> dsn;
  std::function<CliExit(const BoardCliOptions&, std::ostream&, std::ostream&)> board;
  // The configuration's routing defaults, the settings text the Specctra
  // and board parsers start from.
  std::string routing_defaults;
};

// The runners of the families this build holds (an empty runner is
// skipped) and the current configuration's routing defaults.
CliEntryPoints ProductEntryPoints();

// The exit code of the command a family ran; none when no family claims
// the words.
std::optional<int32_t> DispatchProductCommand(std::span<const std::string_view> words, std::ostream& out,
                                              std::ostream& err, const CliEntryPoints& entry);

}  // namespace router::app
