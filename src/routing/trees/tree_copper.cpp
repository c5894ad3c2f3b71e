#include <map>
#include <string>
#include <tuple>

#include "routing/trees/net_tree_internal.h"

namespace router::routing::trees {

void AppendAcceptedRoute(const RoutingStackup& stackup, Board& board, RoutePreview& preview,
                         const RoutePreview& route) {
  preview.segments.insert(preview.segments.end(), route.segments.begin(), route.segments.end());
  preview.vias.insert(preview.vias.end(), route.vias.begin(), route.vias.end());
  for (const RouteSegment& segment : route.segments) {
    board.tracks.push_back(
        Track{segment.start, segment.end, segment.width, std::string(LayerName(stackup, segment.layer)), segment.net, ""});
  }
  // The grid lays through vias only: every one joins the whole stack-up,
  // whatever pair of layers its search record names.
  for (const RouteVia& via : route.vias) {
    Via board_via;
    board_via.at = via.position;
    board_via.diameter = via.diameter;
    board_via.drill = via.drill;
    board_via.layers = stackup.Names();
    board_via.net = via.net;
    board.vias.push_back(std::move(board_via));
  }
}

void DropTidiedCopper(RoutePreview& preview, const Board& board, int32_t net, const FixedCopper& fixed,
                      const RoutingStackup& stackup) {
  using TrackKey = std::tuple<int64_t, int64_t, int64_t, int64_t, std::string, int64_t>;
  std::map<TrackKey, uint64_t> tracks;
  for (uint64_t i = fixed.tracks; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    if (track.net != net) continue;
    ++tracks[TrackKey{track.start.x, track.start.y, track.end.x, track.end.y, track.layer, track.width}];
  }
  std::map<std::pair<int64_t, int64_t>, uint64_t> vias;
  for (uint64_t i = fixed.vias; i < board.vias.size(); ++i) {
    if (board.vias[i].net == net) ++vias[{board.vias[i].at.x, board.vias[i].at.y}];
  }
  std::erase_if(preview.segments, [&](const RouteSegment& segment) {
    if (segment.net != net) return false;
    const auto found = tracks.find(TrackKey{segment.start.x, segment.start.y, segment.end.x, segment.end.y,
                                            std::string(LayerName(stackup, segment.layer)), segment.width});
    if (found == tracks.end() || found->second == 0) return true;
    --found->second;
    return false;
  });
  std::erase_if(preview.vias, [&](const RouteVia& via) {
    if (via.net != net) return false;
    const auto found = vias.find({via.position.x, via.position.y});
    if (found == vias.end() || found->second == 0) return true;
    --found->second;
    return false;
  });
}

namespace {

template <typename Item>
void AppendRemoved(const std::vector<Item>& before, const std::vector<Item>& after, std::vector<Item>& removed) {
  size_t i = 0;
  for (const Item& item : before) {
    if (i < after.size() && after[i] == item) {
      ++i;
    } else {
      removed.push_back(item);
    }
  }
}

}  // namespace

RoutePreview RemovedCopper(const RoutePreview& before, const RoutePreview& after) {
  RoutePreview removed;
  AppendRemoved(before.segments, after.segments, removed.segments);
  AppendRemoved(before.arcs, after.arcs, removed.arcs);
  AppendRemoved(before.vias, after.vias, removed.vias);
  return removed;
}

RoutePreview PreviewForNet(const RoutePreview& preview, int32_t net) {
  RoutePreview out;
  for (const RouteSegment& segment : preview.segments) {
    if (segment.net == net) out.segments.push_back(segment);
  }
  for (const RouteVia& via : preview.vias) {
    if (via.net == net) out.vias.push_back(via);
  }
  return out;
}

Board WithoutOtherNetTraces(const Board& board, int32_t net) {
  Board copy = board;
  std::erase_if(copy.tracks, [net](const Track& track) { return track.net != net; });
  std::erase_if(copy.arcs, [net](const TrackArc& arc) { return arc.net != net; });
  return copy;
}

}  // namespace router::routing::trees
