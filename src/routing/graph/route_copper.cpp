#include "routing/graph/route_copper.h"

#include <string>

namespace router::routing {
namespace {

// Empty past the stack-up's end; the counter is wider than a layer so that
// any index a byte can hold is answered.
std::string NameAt(const RoutingStackup& stackup, uint64_t index) {
  const auto& names = stackup.Names();
  return index < names.size() ? names[index] : std::string();
}

Track TrackOf(const RouteSegment& segment, const RoutingStackup& stackup, RoutingLayer layer) {
  return Track{segment.start, segment.end, segment.width, NameAt(stackup, layer), segment.net, ""};
}

TrackArc TrackArcOf(const RouteArc& arc, const RoutingStackup& stackup) {
  return TrackArc{arc.start, arc.mid, arc.end, arc.width, NameAt(stackup, arc.layer), arc.net, ""};
}

Via ViaOf(const RouteVia& via, std::vector<std::string> layers) {
  return Via{via.position, via.diameter, via.drill, std::move(layers), via.net, ""};
}

// The names from top to bottom, both included; none when bottom lies above
// top, and an empty name for a layer past the stack-up.
std::vector<std::string> Slice(const RouteVia& via, const RoutingStackup& stackup) {
  std::vector<std::string> layers;
  for (uint64_t index = via.top; index <= via.bottom; ++index) layers.push_back(NameAt(stackup, index));
  return layers;
}

// The segments and arcs of a route; the vias are the caller's, because the
// forms name their layers differently.
void AppendLines(Board& board, const RoutePreview& route, const RoutingStackup& stackup) {
  for (const RouteSegment& segment : route.segments) board.tracks.push_back(TrackOf(segment, stackup, segment.layer));
  for (const RouteArc& arc : route.arcs) board.arcs.push_back(TrackArcOf(arc, stackup));
}

}  // namespace

Board BoardWithRoute(const Board& board, const RoutingConfig& config, const RoutePreview& route) {
  Board out = board;
  AppendLines(out, route, config.stackup);
  for (const RouteVia& via : route.vias) {
    std::vector<std::string> layers;
    for (uint64_t index = via.top; index <= via.bottom; ++index) {
      layers.emplace_back(config.stackup.Name(MakeRoutingLayer(index)));
    }
    out.vias.push_back(ViaOf(via, std::move(layers)));
  }
  out.RebuildDerivedData();
  return out;
}

Board BoardWithCopper(const Board& board, const RoutingConfig& config, const std::vector<Run>& runs,
                      const std::vector<RouteVia>& vias) {
  Board out = board;
  for (const Run& run : runs) {
    for (const RouteSegment& segment : run.segments) out.tracks.push_back(TrackOf(segment, config.stackup, run.layer));
  }
  for (const RouteVia& via : vias) out.vias.push_back(ViaOf(via, config.stackup.Names()));
  out.RebuildDerivedData();
  return out;
}

void Append(Board& board, RoutePreview& collected, const RoutePreview& copper, const RoutingStackup& stackup) {
  // Inserting a list into itself would read from storage it reallocates.
  const RoutePreview alias_copy = &collected == &copper ? copper : RoutePreview{};
  const RoutePreview& route = &collected == &copper ? alias_copy : copper;
  AppendLines(board, route, stackup);
  for (const RouteVia& via : route.vias) board.vias.push_back(ViaOf(via, Slice(via, stackup)));
  collected.segments.insert(collected.segments.end(), route.segments.begin(), route.segments.end());
  collected.arcs.insert(collected.arcs.end(), route.arcs.begin(), route.arcs.end());
  collected.vias.insert(collected.vias.end(), route.vias.begin(), route.vias.end());
  board.RebuildDerivedData();
}

Board WithCopper(Board board, const RoutePreview& route, const RoutingStackup& stackup) {
  AppendLines(board, route, stackup);
  for (const RouteVia& via : route.vias) board.vias.push_back(ViaOf(via, Slice(via, stackup)));
  board.RebuildDerivedData();
  return board;
}

}  // namespace router::routing
