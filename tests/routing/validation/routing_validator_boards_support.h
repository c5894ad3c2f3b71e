#pragma once

// Real boards for the route validator's tests: a routed copy read back, its
// copper turned into a proposed route on the board without copper, and a
// routing configuration made from the board's own project rules.

#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"

namespace router::routing::testing {

struct RoutedBoard {
  Board board;             // the routed copy with its tracks, arcs and vias taken off
  RoutePreview preview;    // that copper, on the board's own stack-up
  RoutingConfig config;    // from the project rules beside the unrouted board
  RoutingScope scope;      // every named net of the board
  uint64_t skipped = 0;    // copper on layers the stack-up does not name
};

// Reads `<dir>/<name>.routed.kicad_pcb` and the rules of `<dir>/<name>.kicad_pcb`.
RoutedBoard LoadRoutedBoard(const std::filesystem::path& dir, const std::string& name);

}  // namespace router::routing::testing
