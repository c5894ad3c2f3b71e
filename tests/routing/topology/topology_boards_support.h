#pragma once

// Real boards for the topological search and layer assignment tests: every
// unrouted board of ../shared/boards and its modern folder, read with its
// project's rules, with its routing partition and a scope of all its nets.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::topology_testing {

struct RealBoard {
  std::string name;
  Board board;
  RoutingConfig config;
  geometry::RoutingPartition partition;
  RoutingScope scope;
};

inline std::vector<std::filesystem::path> UnroutedBoards() {
  return ::router::testing::UnroutedBoardPaths();
}

inline RealBoard LoadRealBoard(const std::filesystem::path& path) {
  RealBoard real;
  real.name = path.stem().string();
  real.board = kicad::KicadReader().Read(path);
  real.config = ::router::testing::ProjectRoutingConfig(real.board, path);
  real.partition = geometry::BuildRoutingPartition(real.board, {});
  for (const Net& net : real.board.nets) {
    if (net.code > 0) real.scope.nets.push_back(net.code);
  }
  std::sort(real.scope.nets.begin(), real.scope.nets.end());
  real.scope.nets.erase(std::unique(real.scope.nets.begin(), real.scope.nets.end()), real.scope.nets.end());
  return real;
}

}  // namespace router::routing::topology_testing
