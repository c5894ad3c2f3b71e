#pragma once

// The real boards' routed originals as routes to curve: the copper a routed
// original holds beyond its unrouted board, on that unrouted board, under
// the routing configuration of the board's project.

#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"

namespace router::routing::testing {

struct CurveBoard {
  std::string name;          // as listed, e.g. "modern/dac2020_bm02"
  std::filesystem::path unrouted;
  Board board;               // the unrouted board
  RoutingConfig config;      // any angle, poured nets from its zones
  RoutingScope scope;        // every named net
  RoutePreview copper;       // the routed original's copper beyond the board
  std::vector<RoutingIssue> copper_issues;
  bool kicad6 = false;       // a KiCad 6 board (not one of modern/)
};

// Every board with a routed original, KiCad 6 ones first.
const std::vector<std::string>& CurveBoardNames();

CurveBoard LoadCurveBoard(const std::string& name);

// The board with the copper added as its tracks, arcs and vias, derived data
// rebuilt.
Board BoardWithCopper(const Board& board, const RoutingStackup& stackup, const RoutePreview& copper);

}  // namespace router::routing::testing
