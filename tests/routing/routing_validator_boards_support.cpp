#include "routing_validator_boards_support.h"

#include <string_view>

#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"

namespace router::routing::testing {

namespace {

// The configuration the board's project asks for: the default class's track
// width, clearance and via, each net's class values as its own rule, the
// board-wide hole-to-hole and edge clearances, and the nets its zones pour.
// Designer copper takes any angle.
RoutingConfig ConfigFromProject(const Board& board, const std::filesystem::path& unrouted) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.angle_policy = AnglePolicy::any_angle;
  config.poured_nets = PouredNetsFromZones(board);
  const kicad::ProjectReadResult project = kicad::ReadProjectRules(unrouted);
  if (!project.Found()) return config;
  const kicad::ProjectRules& rules = *project.rules;
  config.trace_width = rules.track_width.value_or(config.trace_width);
  config.clearance = rules.clearance.value_or(config.clearance);
  config.via_diameter = rules.via_diameter.value_or(config.via_diameter);
  config.via_drill = rules.via_drill.value_or(config.via_drill);
  config.edge_clearance = rules.min_copper_edge_clearance.value_or(0);
  if (rules.min_hole_to_hole && *rules.min_hole_to_hole > 0) {
    config.spacing_rules.push_back(HoleSpacing{false, false, *rules.min_hole_to_hole});
  }
  int32_t highest = 0;
  for (const Net& net : board.nets) highest = std::max(highest, net.code);
  config.net_rules.assign(static_cast<size_t>(highest) + 1, NetRule{});
  for (const Net& net : board.nets) {
    if (net.code <= 0) continue;
    const std::string cls = kicad::ResolveNetClass(rules, net.name);
    for (const kicad::NetClassRules& rule : rules.net_classes) {
      if (rule.name != cls) continue;
      NetRule& own = config.net_rules[static_cast<size_t>(net.code)];
      own.width = rule.track_width.value_or(0);
      own.clearance = rule.clearance.value_or(0);
      own.via_diameter = rule.via_diameter.value_or(0);
      own.via_drill = rule.via_drill.value_or(0);
    }
  }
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
