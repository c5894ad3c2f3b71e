#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "core/exact_products.h"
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

namespace {

// The point lies on the closed segment a-b.
bool OnSegment(Point p, Point a, Point b) {
  const __int128 ax = a.x, ay = a.y;
  if (exact::SignOfProductDifference(__int128{b.x} - ax, __int128{p.y} - ay, __int128{b.y} - ay, __int128{p.x} - ax) != 0) {
    return false;
  }
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

uint64_t DistanceAlong(Point from, Point p) {
  const auto difference = [](int64_t u, int64_t v) {
    return u >= v ? static_cast<uint64_t>(u) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v) - static_cast<uint64_t>(u);
  };
  return difference(p.x, from.x) + difference(p.y, from.y);
}

}  // namespace

void DropTidiedCopper(RoutePreview& preview, const Board& board, int32_t net, const FixedCopper& fixed,
                      const RoutingStackup& stackup) {
  using TrackKey = std::tuple<int64_t, int64_t, int64_t, int64_t, std::string, int64_t>;
  const auto key_of = [](const Track& track) {
    return TrackKey{track.start.x, track.start.y, track.end.x, track.end.y, track.layer, track.width};
  };
  std::map<TrackKey, uint64_t> tracks;
  for (uint64_t i = fixed.tracks; i < board.tracks.size(); ++i) {
    if (board.tracks[i].net == net) ++tracks[key_of(board.tracks[i])];
  }
  std::map<std::pair<int64_t, int64_t>, uint64_t> vias;
  for (uint64_t i = fixed.vias; i < board.vias.size(); ++i) {
    if (board.vias[i].net == net) ++vias[{board.vias[i].at.x, board.vias[i].at.y}];
  }
  // Segments whose very track is still on the board stay, each track
  // keeping one segment, the first in preview order.
  std::vector<bool> matched(preview.segments.size(), true);
  bool any_unmatched = false;
  for (size_t i = 0; i < preview.segments.size(); ++i) {
    const RouteSegment& segment = preview.segments[i];
    if (segment.net != net) continue;
    const auto found = tracks.find(TrackKey{segment.start.x, segment.start.y, segment.end.x, segment.end.y,
                                            std::string(LayerName(stackup, segment.layer)), segment.width});
    if (found == tracks.end() || found->second == 0) {
      matched[i] = false;
      any_unmatched = true;
    } else {
      --found->second;
    }
  }
  // The tidy cuts tracks where copper of the net ends on them before it
  // removes pieces, so a segment may survive only as pieces along it: those
  // pieces take its place, or the copper still on the board would be lost
  // from the preview.
  std::vector<Track> pieces;
  std::vector<bool> taken;
  if (any_unmatched) {
    for (uint64_t i = fixed.tracks; i < board.tracks.size(); ++i) {
      const Track& track = board.tracks[i];
      if (track.net != net) continue;
      const auto left = tracks.find(key_of(track));
      if (left == tracks.end() || left->second == 0) continue;
      --left->second;
      pieces.push_back(track);
    }
    taken.assign(pieces.size(), false);
  }
  std::vector<RouteSegment> kept;
  kept.reserve(preview.segments.size());
  for (size_t i = 0; i < preview.segments.size(); ++i) {
    const RouteSegment& segment = preview.segments[i];
    if (matched[i]) {
      kept.push_back(segment);
      continue;
    }
    const std::string layer(LayerName(stackup, segment.layer));
    std::vector<RouteSegment> along;
    for (size_t p = 0; p < pieces.size(); ++p) {
      const Track& piece = pieces[p];
      if (taken[p] || piece.layer != layer || piece.width != segment.width) continue;
      if (!OnSegment(piece.start, segment.start, segment.end) || !OnSegment(piece.end, segment.start, segment.end)) continue;
      taken[p] = true;
      RouteSegment part = segment;
      const bool forward = DistanceAlong(segment.start, piece.start) <= DistanceAlong(segment.start, piece.end);
      part.start = forward ? piece.start : piece.end;
      part.end = forward ? piece.end : piece.start;
      along.push_back(part);
    }
    std::stable_sort(along.begin(), along.end(), [&](const RouteSegment& a, const RouteSegment& b) {
      return DistanceAlong(segment.start, a.start) < DistanceAlong(segment.start, b.start);
    });
    kept.insert(kept.end(), along.begin(), along.end());
  }
  preview.segments = std::move(kept);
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
