#pragma once

// The routed originals as the shove meets them: each two-pad net's copper
// taken off (up to 20 nets a board), and `ShoveRoute` asked to lay it back
// on each copper layer both pads share, on an any-angle copy of the board's
// configuration, with the shove stage's options. Header-only, so that the
// benchmark program, which links no test sources, runs the very same check.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_model.h"
#include "routing/shove/shove_route.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::shove_testing {

struct RoutedOriginal {
  std::string name;  // "modern/x" for the modern folder
  Board board;
  RoutingConfig config;
};

// Every routed original whose name is in `only` (all when it is empty).
inline std::vector<RoutedOriginal> RoutedOriginals(const std::vector<std::string>& only = {}) {
  namespace fs = std::filesystem;
  const std::string suffix = ".routed.kicad_pcb";
  std::vector<RoutedOriginal> boards;
  const fs::path root = ::router::testing::BoardsDir();
  if (root.empty()) return boards;
  std::vector<std::pair<std::string, fs::path>> found;
  for (const std::string folder : {"", "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      const std::string file = entry.path().filename().string();
      if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
      const std::string stem = file.substr(0, file.size() - suffix.size());
      const std::string name = folder.empty() ? stem : folder + "/" + stem;
      if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
      found.emplace_back(name, entry.path());
    }
  }
  std::sort(found.begin(), found.end());
  for (const auto& [name, path] : found) {
    RoutedOriginal real;
    real.name = name;
    real.board = kicad::KicadReader().Read(path);
    // The routed copy shares the unrouted board's project.
    const fs::path unrouted = path.parent_path() / (path.filename().string().substr(
                                                        0, path.filename().string().size() - suffix.size()) +
                                                    ".kicad_pcb");
    real.config = ::router::testing::ProjectRoutingConfig(real.board, unrouted);
    real.config.angle_policy = AnglePolicy::any_angle;
    boards.push_back(std::move(real));
  }
  return boards;
}

struct TwoPadNet {
  int32_t net = 0;
  std::pair<uint64_t, uint64_t> first;   // (footprint, pad)
  std::pair<uint64_t, uint64_t> second;
};

// Nets of exactly two pads, ascending, at most `limit`.
inline std::vector<TwoPadNet> TwoPadNets(const Board& board, size_t limit) {
  std::map<int32_t, std::vector<std::pair<uint64_t, uint64_t>>> pads;
  for (size_t f = 0; f < board.footprints.size(); ++f) {
    for (size_t p = 0; p < board.footprints[f].pads.size(); ++p) {
      const int32_t net = board.footprints[f].pads[p].net;
      if (net > 0) pads[net].emplace_back(f, p);
    }
  }
  std::vector<TwoPadNet> nets;
  for (const auto& [net, list] : pads) {
    if (list.size() != 2) continue;
    nets.push_back({net, list[0], list[1]});
    if (nets.size() == limit) break;
  }
  return nets;
}

// The board without any copper of the net.
inline Board WithoutNetCopper(const Board& board, int32_t net) {
  Board copy = board;
  std::erase_if(copy.tracks, [net](const Track& t) { return t.net == net; });
  std::erase_if(copy.arcs, [net](const TrackArc& a) { return a.net == net; });
  std::erase_if(copy.vias, [net](const Via& v) { return v.net == net; });
  copy.RebuildDerivedData();
  return copy;
}

// One request per copper layer of the stack-up both pads lie on, with the
// net's own width where its rules give one.
inline std::vector<ShoveRequest> RequestsFor(const Board& board, const RoutingConfig& config, const TwoPadNet& n) {
  const Footprint& f1 = board.footprints[n.first.first];
  const Pad& p1 = f1.pads[n.first.second];
  const Footprint& f2 = board.footprints[n.second.first];
  const Pad& p2 = f2.pads[n.second.second];
  const int64_t own = config.RuleFor(n.net).width;
  std::vector<ShoveRequest> requests;
  const uint64_t layers = RepresentableLayerCount(config.stackup);
  for (uint64_t l = 0; l < layers; ++l) {
    const RoutingLayer layer = MakeRoutingLayer(l);
    if (!config.stackup.Enabled(layer) || !PadOnLayer(config.stackup, p1, f1, layer) ||
        !PadOnLayer(config.stackup, p2, f2, layer)) {
      continue;
    }
    ShoveRequest request;
    request.net = n.net;
    request.from = board.PadBoardPosition(f1, p1);
    request.to = board.PadBoardPosition(f2, p2);
    request.layer = std::string(config.stackup.Name(layer));
    request.width = own > 0 ? own : config.trace_width;
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace router::routing::shove_testing
