#pragma once

// The real unrouted boards as the combined stages meet them: each board's
// project rules as its routing options, the project's minimum track width as
// the neck width (half the track width where a board has no project), no
// poured nets, and everything after the grid stage switched off.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "core/board.h"
#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::app::testing {

struct CombinedBoard {
  std::string name;
  Board board;
  CombinedRoutingOptions options;
};

inline std::vector<CombinedBoard> CombinedBoards(const std::vector<std::string>& only = {}) {
  const std::vector<std::filesystem::path> paths = ::router::testing::UnroutedBoardPaths();
  std::vector<CombinedBoard> boards;
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.stem().string();
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    CombinedBoard real;
    real.name = name;
    real.board = kicad::KicadReader().Read(path);
    real.options.board = ::router::testing::ProjectRoutingOptions(real.board, path);
    const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
    const int64_t minimum = project.Found() ? project.rules->min_track_width.value_or(0) : 0;
    real.options.board.neck_down_width = minimum > 0 ? minimum : real.options.board.trace_width / 2;
    real.options.board.poured_nets.clear();
    real.options.hand_over_residue = false;
    real.options.shove = false;
    real.options.rip_up = false;
    boards.push_back(std::move(real));
  }
  return boards;
}

}  // namespace router::app::testing
