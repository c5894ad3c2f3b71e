#include "routing/validation/routing_validator_boards_support.h"

#include <string_view>

#include "kicad/kicad_reader.h"
#include "support/board_routing_options.h"

namespace router::routing::testing {

namespace {

// The configuration the board's project asks for, with the nets its zones
// pour; designer copper takes any angle.
RoutingConfig ConfigFromProject(const Board& board, const std::filesystem::path& unrouted) {
  RoutingConfig config =
      ::router::app::BuildNativeRoutingConfig(board, ::router::testing::ProjectRoutingOptions(board, unrouted));
  config.angle_policy = AnglePolicy::any_angle;
  config.poured_nets = PouredNetsFromZones(board);
  return config;
}

}  // namespace

RoutedBoard LoadRoutedBoard(const std::filesystem::path& dir, const std::string& name) {
  RoutedBoard out;
  out.board = kicad::KicadReader().Read(dir / (name + ".routed.kicad_pcb"));
  out.config = ConfigFromProject(out.board, dir / (name + ".kicad_pcb"));
  const RoutingStackup& stackup = out.config.stackup;

  for (const Track& track : out.board.tracks) {
    const auto layer = stackup.Find(track.layer);
    if (!layer) {
      ++out.skipped;
      continue;
    }
    out.preview.segments.push_back(RouteSegment{track.start, track.end, *layer, track.width, track.net});
  }
  for (const TrackArc& arc : out.board.arcs) {
    const auto layer = stackup.Find(arc.layer);
    if (!layer) {
      ++out.skipped;
      continue;
    }
    out.preview.arcs.push_back(RouteArc{arc.start, arc.mid, arc.end, *layer, arc.width, arc.net});
  }
  for (const Via& via : out.board.vias) {
    // A via spans from the first to the last of its layers that the stack-up
    // names; a via listing none is taken as a through via.
    std::optional<RoutingLayer> top;
    std::optional<RoutingLayer> bottom;
    for (const std::string& layer_name : via.layers) {
      if (const auto layer = stackup.Find(layer_name)) {
        top = top ? std::min(*top, *layer) : *layer;
        bottom = bottom ? std::max(*bottom, *layer) : *layer;
      }
    }
    out.preview.vias.push_back(RouteVia{via.at, via.diameter, via.drill, via.net, top.value_or(stackup.Front()),
                                        bottom.value_or(stackup.Back())});
  }
  out.board.tracks.clear();
  out.board.arcs.clear();
  out.board.vias.clear();
  out.board.RebuildDerivedData();

  std::vector<std::string_view> names;
  for (const Net& net : out.board.nets) {
    if (net.code > 0 && !net.name.empty()) names.push_back(net.name);
  }
  out.scope = ResolveRoutingScope(out.board, names);
  return out;
}

}  // namespace router::routing::testing
