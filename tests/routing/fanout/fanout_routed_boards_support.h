#pragma once

// The designers' routed originals as the repair stages meet them: each board
// with its copper, configured from its project's rules (the board's defaults
// where it has no project), any angle allowed and its zones' nets poured; the
// neck width is the project's smallest track width, where it sets one.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_model.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::fanout_testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Boards whose repair runs take minutes under the sanitizers: there they are
// left to builds without them and to bench_routing.
inline const std::vector<std::string> kLargeBoards = {"StickHub",     "carte_test",   "complex_hierarchy",
                                                      "pic_programmer", "dac2020_bm02", "dac2020_bm04",
                                                      "dac2020_bm07"};

struct RoutedOriginal {
  std::string name;
  Board board;
  RoutingConfig config;
  int64_t neck_width = 0;  // 0: the project sets none
};

inline bool IsLarge(const std::string& name) {
  return std::find(kLargeBoards.begin(), kLargeBoards.end(), name) != kLargeBoards.end();
}

// Every NAME.routed.kicad_pcb of the boards folder and its modern folder, in
// name order; `large` chooses the large boards or the others.
inline std::vector<RoutedOriginal> RoutedOriginals(bool large) {
  const std::string suffix = ".routed.kicad_pcb";
  std::vector<std::filesystem::path> paths;
  const std::filesystem::path root = ::router::testing::BoardsDir();
  if (root.empty()) return {};
  for (const std::filesystem::path& folder : {root, root / "modern"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file.size() > suffix.size() && file.substr(file.size() - suffix.size()) == suffix) {
        paths.push_back(entry.path());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<RoutedOriginal> boards;
  for (const std::filesystem::path& path : paths) {
    const std::string file = path.filename().string();
    RoutedOriginal original;
    original.name = file.substr(0, file.size() - suffix.size());
    if (IsLarge(original.name) != large) continue;
    const std::filesystem::path unrouted = path.parent_path() / (original.name + ".kicad_pcb");
    original.board = kicad::KicadReader().Read(path);
    original.config = ::router::testing::ProjectRoutingConfig(original.board, unrouted);
    original.config.angle_policy = AnglePolicy::any_angle;
    original.config.poured_nets = PouredNetsFromZones(original.board);
    const kicad::ProjectReadResult project = kicad::ReadProjectRules(unrouted);
    if (project.Found() && project.rules->min_track_width) original.neck_width = *project.rules->min_track_width;
    original.board.RebuildDerivedData();
    boards.push_back(std::move(original));
  }
  return boards;
}

inline std::map<int32_t, uint64_t> OpenPerNet(const Board& board) {
  std::map<int32_t, uint64_t> open;
  for (const Airwire& airwire : board.airwires) ++open[airwire.net];
  return open;
}

}  // namespace router::routing::fanout_testing
