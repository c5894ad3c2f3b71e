#include "app/cli/product_dispatch.h"

#include "app/cli/board_cli.h"
#include "app/config/app_config.h"

namespace router::app {

CliEntryPoints ProductEntryPoints() {
  CliEntryPoints entry;
  entry.routing_defaults = CurrentAppConfig().routing_defaults;
  return entry;
}

std::optional<int32_t> DispatchProductCommand(std::span<const std::string_view> words, std::ostream& out,
                                              std::ostream& err, const CliEntryPoints& entry) {
  // The trace verbs and the Specctra and board parsers join here as their
  // families arrive; a family whose runner is empty is skipped.
  if (entry.cluster) {
    if (auto code = entry.cluster(words, out, err)) return code;
  }
  if (entry.board) {
    // A record with command 0 is no board command: the words go on.
    const BoardCliOptions options = ParseBoardCommand(words, entry.routing_defaults);
    if (options.command != 0) return static_cast<int32_t>(entry.board(options, out, err));
  }
  return std::nullopt;
}

}  // namespace router::app
