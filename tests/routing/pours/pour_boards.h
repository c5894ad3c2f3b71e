#pragma once

// The real boards that carry zones, for the pour, tidy and apply tests.

#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "support/test_paths.h"

namespace router::routing::pour_testing {

// Unrouted boards (NAME.kicad_pcb) with at least one zone, classic then modern.
inline std::vector<std::filesystem::path> ZonedBoardPaths() {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path root = router::testing::BoardsDir();
  if (root.empty()) return out;
  for (const auto& dir : {root, root / "modern"}) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 10 && name.ends_with(".kicad_pcb") && !name.ends_with(".routed.kicad_pcb")) {
        found.push_back(entry.path());
      }
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

inline std::filesystem::path RoutedPath(const std::filesystem::path& unrouted) {
  std::filesystem::path routed = unrouted;
  routed.replace_extension(".routed.kicad_pcb");
  return routed;
}

// The board's tracks, arcs and vias as a route, keeping only copper whose net
// passes `keep`; copper on layers the stack-up lacks is left out.
template <typename Keep>
RoutePreview CopperOf(const Board& board, const RoutingStackup& stackup, Keep&& keep) {
  RoutePreview preview;
  for (const Track& t : board.tracks) {
    const auto layer = stackup.Find(t.layer);
    if (layer && keep(t.net)) preview.segments.push_back(RouteSegment{t.start, t.end, *layer, t.width, t.net});
  }
  for (const TrackArc& a : board.arcs) {
    const auto layer = stackup.Find(a.layer);
    if (layer && keep(a.net)) preview.arcs.push_back(RouteArc{a.start, a.mid, a.end, *layer, a.width, a.net});
  }
  for (const Via& v : board.vias) {
    if (keep(v.net)) {
      preview.vias.push_back(RouteVia{v.at, v.diameter, v.drill, v.net, stackup.Front(), stackup.Back()});
    }
  }
  return preview;
}

}  // namespace router::routing::pour_testing
