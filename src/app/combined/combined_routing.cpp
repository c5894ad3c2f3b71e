#include "app/combined/combined_routing.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/combined/combined_routing_internal.h"
#include "app/combined/combined_stages.h"
#include "app/combined/pour_island_joins.h"
#include "app/product/copper_text.h"

namespace router::app {

namespace {

// The indices of a removal list as they can be applied: each once, only
// those inside the list, highest first so lower ones stay valid.
std::vector<uint64_t> RemovalOrder(const std::vector<uint64_t>& indices, size_t size) {
  std::vector<uint64_t> order;
  for (const uint64_t index : indices) {
    if (index < size) order.push_back(index);
  }
  std::sort(order.begin(), order.end(), std::greater<>());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  return order;
}

}  // namespace

void ApplyRouteToBoard(Board& board, const routing::RoutePreview& route, const routing::RoutingStackup& stackup) {
  for (const routing::RouteSegment& segment : route.segments) {
    Track track;
    track.start = segment.start;
    track.end = segment.end;
    track.width = segment.width;
    track.layer = std::string(routing::LayerName(stackup, segment.layer));
    track.net = segment.net;
    board.tracks.push_back(std::move(track));
  }
  for (const routing::RouteArc& arc : route.arcs) {
    TrackArc track_arc;
    track_arc.start = arc.start;
    track_arc.mid = arc.mid;
    track_arc.end = arc.end;
    track_arc.width = arc.width;
    track_arc.layer = std::string(routing::LayerName(stackup, arc.layer));
    track_arc.net = arc.net;
    board.arcs.push_back(std::move(track_arc));
  }
  for (const routing::RouteVia& route_via : route.vias) {
    Via via;
    via.at = route_via.position;
    via.diameter = route_via.diameter;
    via.drill = route_via.drill;
    via.layers = stackup.Names();
    via.net = route_via.net;
    board.vias.push_back(std::move(via));
  }
}

void MarkPouredNets(Board& board, const std::vector<std::string>& poured_nets) {
  board.poured_nets = poured_nets;
  board.RebuildDerivedData();
}

routing::PlaneFanoutResult FanOutPouredPads(Board& board, const routing::RoutingConfig& config,
                                            const std::vector<std::string>& poured_nets) {
  routing::PlaneFanoutResult fanout = routing::FanoutToPlanes(board, config, poured_nets);
  ApplyRouteToBoard(board, fanout.preview, config.stackup);
  board.RebuildDerivedData();
  return fanout;
}

CombinedRoutingResult RouteBoardCombined(const Board& board, const CombinedRoutingOptions& options) {
  routing::RoutingControl* control = options.board.control;
  if (routing::CancelRequested(control)) {
    CombinedRoutingResult stopped;
    stopped.board = board;
    stopped.notes.push_back("Stopped before preparation.");
    return stopped;
  }
  CombinedRoutingResult result = RouteCombinedStages(board, options);
  if (options.global_graph_repair && options.rip_up_only) {
    if (!routing::CancelRequested(control)) combined_detail::StageNotBuilt("global-graph repair (RepairWithGlobalGraph)");
  } else {
    if (!routing::CancelRequested(control) && options.sketch_last) {
      Board last = result.board;
      last.RebuildDerivedData();
      if (!last.airwires.empty()) combined_detail::StageNotBuilt("closing sketch pass (RouteInSketch)");
    }
    if (!routing::CancelRequested(control)) JoinPourIslands(result, options);
    if (options.global_graph_repair && !routing::CancelRequested(control)) {
      combined_detail::StageNotBuilt("global-graph repair (RepairWithGlobalGraph)");
    }
  }
  const routing::RoutingStackup& stackup = result.grid.config.stackup;
  if (options.board.trace != nullptr && stackup.Count() > 0) {
    const AddedCopperResult added = AddedCopper(result.board, board, stackup);
    routing::EmitPreviewCheckpoint(*options.board.trace, added.copper, "combined");
  }
  return result;
}

namespace combined_detail {

void StageNotBuilt(std::string_view stage) {
  throw std::logic_error("internal error: the " + std::string(stage) + " stage is not built yet");
}

void ApplyRejoin(Board& board, const routing::RejoinResult& rejoin, const routing::RoutingStackup& stackup) {
  for (const uint64_t index : RemovalOrder(rejoin.removed_tracks, board.tracks.size())) {
    board.tracks.erase(board.tracks.begin() + static_cast<std::ptrdiff_t>(index));
  }
  for (const uint64_t index : RemovalOrder(rejoin.removed_vias, board.vias.size())) {
    board.vias.erase(board.vias.begin() + static_cast<std::ptrdiff_t>(index));
  }
  const auto& idle = rejoin.removed_idle_vias;
  std::erase_if(board.vias, [&](const Via& via) { return std::find(idle.begin(), idle.end(), via.at) != idle.end(); });
  ApplyRouteToBoard(board, rejoin.copper, stackup);
  board.RebuildDerivedData();
}

}  // namespace combined_detail

}  // namespace router::app
