#include "app/combined/idle_fanouts.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/pad_geometry.h"
#include "geometry/board_outline.h"

namespace router::app {

namespace {

bool Identical(const Track& track, const routing::RouteSegment& segment) {
  return track.net == segment.net && track.start == segment.start && track.end == segment.end;
}

bool IdenticalEitherWay(const Track& track, const routing::RouteSegment& segment) {
  return track.net == segment.net && ((track.start == segment.start && track.end == segment.end) ||
                                      (track.start == segment.end && track.end == segment.start));
}

bool EndsAt(const Track& track, Point p) { return track.start == p || track.end == p; }
bool EndsAt(const TrackArc& arc, Point p) { return arc.start == p || arc.end == p; }

// Squared distance against the squared half diameter (integer-halved), in
// 128 bits so that no coordinate can overflow the squares.
bool WithinVia(Point p, const Via& via) {
  const __int128 dx = static_cast<__int128>(p.x) - via.at.x;
  const __int128 dy = static_cast<__int128>(p.y) - via.at.y;
  const __int128 r = via.diameter / 2;
  return dx * dx + dy * dy <= r * r;
}

bool ZoneOfVia(const Board& board, const Zone& zone, const Via& via) {
  if (zone.net >= 1) return zone.net == via.net;
  if (zone.net_name.empty()) return false;
  if (!via.net_name.empty()) return zone.net_name == via.net_name;
  const auto net = std::find_if(board.nets.begin(), board.nets.end(), [&](const Net& n) { return n.code == via.net; });
  return net != board.nets.end() && zone.net_name == net->name;
}

// The layer names at which the via's net meets it: pads centred on it,
// track and arc ends within it, and pours of its net under it.
std::set<std::string> LayersAtGridVia(const Board& board, const Via& via) {
  std::set<std::string> layers;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == via.net && board.PadBoardPosition(footprint, pad) == via.at) layers.insert(footprint.layer);
    }
  }
  for (const Track& track : board.tracks) {
    if (track.net == via.net && (WithinVia(track.start, via) || WithinVia(track.end, via))) layers.insert(track.layer);
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.net == via.net && (WithinVia(arc.start, via) || WithinVia(arc.end, via))) layers.insert(arc.layer);
  }
  for (const Zone& zone : board.zones) {
    if (!ZoneOfVia(board, zone, via)) continue;
    for (size_t i = 0; i < zone.fills.size(); ++i) {
      if (!geometry::PointInOrOnPolygon(via.at, zone.fills[i])) continue;
      if (i < zone.fill_layers.size() && !zone.fill_layers[i].empty()) {
        layers.insert(zone.fill_layers[i]);
      } else {
        layers.insert(zone.layers.begin(), zone.layers.end());
      }
    }
  }
  return layers;
}

bool StubReached(const Board& board, const routing::GridArrayEscapeStub& stub, const std::string& layer) {
  const Point exit = stub.end;
  for (const Track& track : board.tracks) {
    if (track.net != stub.net || track.layer != layer || !EndsAt(track, exit)) continue;
    const bool own = std::any_of(stub.segments.begin(), stub.segments.end(),
                                 [&](const routing::RouteSegment& s) { return Identical(track, s); });
    if (!own) return true;
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.net == stub.net && arc.layer == layer && EndsAt(arc, exit)) return true;
  }
  return std::any_of(board.vias.begin(), board.vias.end(),
                     [&](const Via& via) { return via.net == stub.net && via.at == exit; });
}

// Removes every track identical to one of the segments; true when any went.
bool RemoveIdentical(Board& board, const std::vector<routing::RouteSegment>& segments, const std::string* layer) {
  const size_t before = board.tracks.size();
  std::erase_if(board.tracks, [&](const Track& track) {
    if (layer && track.layer != *layer) return false;
    return std::any_of(segments.begin(), segments.end(),
                       [&](const routing::RouteSegment& s) { return Identical(track, s); });
  });
  return board.tracks.size() != before;
}

bool OnNeck(Point p, const std::vector<routing::RouteSegment>& neck) {
  return std::any_of(neck.begin(), neck.end(),
                     [&](const routing::RouteSegment& s) { return PointOnSegment(p, s.start, s.end); });
}

struct FinePitchCounts {
  uint64_t vias = 0;
  uint64_t necks = 0;
  uint64_t stubs = 0;
  uint64_t Total() const { return vias + necks + stubs; }
};

// Access stubs from the via at the fanout's site that join nothing.
uint64_t DropAccessStubs(Board& board, const routing::FinePitchPadFanout& fanout) {
  const int32_t net = fanout.net_id;
  std::vector<size_t> idle;
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    if (track.net != net) continue;
    const bool neck_piece = track.layer == fanout.layer_name &&
                            std::any_of(fanout.neck.begin(), fanout.neck.end(), [&](const routing::RouteSegment& s) {
                              return track.start == s.start && track.end == s.end;
                            });
    if (neck_piece) continue;
    Point other;
    if (track.start == fanout.site) {
      other = track.end;
    } else if (track.end == fanout.site) {
      other = track.start;
    } else {
      continue;
    }
    bool joins = false;
    for (size_t j = 0; j < board.tracks.size() && !joins; ++j) {
      const Track& t = board.tracks[j];
      joins = j != i && t.net == net && t.layer == track.layer && PointOnSegment(other, t.start, t.end);
    }
    for (const TrackArc& arc : board.arcs) {
      if (joins) break;
      joins = arc.net == net && arc.layer == track.layer && EndsAt(arc, other);
    }
    for (const Via& via : board.vias) {
      if (joins) break;
      joins = via.net == net && via.at == other;
    }
    for (const Footprint& footprint : board.footprints) {
      if (joins) break;
      for (const Pad& pad : footprint.pads) {
        if (pad.net != net) continue;
        const bool on_layer =
            pad.layers.empty()
                ? footprint.layer == track.layer
                : std::any_of(pad.layers.begin(), pad.layers.end(),
                              [&](const std::string& l) { return l == track.layer || l == "*.Cu"; });
        if (on_layer && board.PadCopperContains(footprint, pad, other)) {
          joins = true;
          break;
        }
      }
    }
    if (!joins) idle.push_back(i);
  }
  // The last collected first, so the earlier indices stay valid.
  for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
    board.tracks.erase(board.tracks.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  return idle.size();
}

bool NeckTouched(const Board& board, const routing::FinePitchPadFanout& fanout, Point pad_end) {
  const int32_t net = fanout.net_id;
  const auto& neck = fanout.neck;
  for (const Track& track : board.tracks) {
    if (track.net != net || track.layer != fanout.layer_name) continue;
    if (std::any_of(neck.begin(), neck.end(), [&](const routing::RouteSegment& s) { return Identical(track, s); })) {
      continue;
    }
    for (const Point end : {track.start, track.end}) {
      if (end != pad_end && OnNeck(end, neck)) return true;
    }
    for (const routing::RouteSegment& s : neck) {
      for (const Point end : {s.start, s.end}) {
        if (end != pad_end && PointOnSegment(end, track.start, track.end)) return true;
      }
    }
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.net != net || arc.layer != fanout.layer_name) continue;
    for (const Point end : {arc.start, arc.end}) {
      if (end != pad_end && OnNeck(end, neck)) return true;
    }
  }
  return std::any_of(board.vias.begin(), board.vias.end(),
                     [&](const Via& via) { return via.net == net && via.at != pad_end && OnNeck(via.at, neck); });
}

void DropIdleFinePitchFanout(Board& board, const routing::FinePitchPadFanout& fanout, FinePitchCounts& counts) {
  const auto via = std::find_if(board.vias.begin(), board.vias.end(),
                                [&](const Via& v) { return v.net == fanout.net_id && v.at == fanout.site; });
  if (via != board.vias.end()) {
    counts.stubs += DropAccessStubs(board, fanout);
    // Removing stubs leaves the via list as it was.
    const Via& kept = *via;
    std::set<std::string> layers;
    for (const Track& track : board.tracks) {
      if (track.net == fanout.net_id && (WithinVia(track.start, kept) || WithinVia(track.end, kept))) {
        layers.insert(track.layer);
      }
    }
    for (const TrackArc& arc : board.arcs) {
      if (arc.net == fanout.net_id && (WithinVia(arc.start, kept) || WithinVia(arc.end, kept))) {
        layers.insert(arc.layer);
      }
    }
    if (layers.size() >= 2) return;
    board.vias.erase(via);
    ++counts.vias;
  }
  if (fanout.neck.empty()) return;
  if (NeckTouched(board, fanout, fanout.neck.front().start)) return;
  if (RemoveIdentical(board, fanout.neck, &fanout.layer_name)) ++counts.necks;
}

}  // namespace

void DropIdleFanoutVias(CombinedRoutingResult& result) {
  if (!result.grid_fanout) return;
  Board& board = result.board;
  const routing::RoutingStackup& stackup = result.grid.config.stackup;

  std::vector<const routing::GridArrayEscapeStub*> stubs;
  if (result.grid_escape) {
    for (const auto& stub : result.grid_escape->stubs) stubs.push_back(&stub);
  }
  if (result.neck_escape) {
    for (const auto& stub : result.neck_escape->stubs) stubs.push_back(&stub);
  }
  uint64_t stubs_dropped = 0;
  for (const routing::GridArrayEscapeStub* stub : stubs) {
    const std::string layer(stackup.Name(stub->layer));
    if (StubReached(board, *stub, layer)) continue;
    if (RemoveIdentical(board, stub->segments, nullptr)) ++stubs_dropped;
  }
  result.escape_stubs_dropped = stubs_dropped;

  uint64_t vias_dropped = 0;
  const routing::RoutePreview& fanout = result.grid_fanout->preview;
  for (const routing::RouteVia& fanout_via : fanout.vias) {
    const auto via = std::find_if(board.vias.begin(), board.vias.end(), [&](const Via& v) {
      return v.net == fanout_via.net && v.at == fanout_via.position;
    });
    if (via == board.vias.end()) continue;
    if (LayersAtGridVia(board, *via).size() >= 2) continue;
    const Point at = via->at;
    const int32_t net = via->net;
    board.vias.erase(via);
    ++vias_dropped;
    for (const routing::RouteSegment& segment : fanout.segments) {
      if (segment.net != net || (segment.start != at && segment.end != at)) continue;
      const std::string layer(stackup.Name(segment.layer));
      const bool shared =
          std::any_of(board.tracks.begin(), board.tracks.end(),
                      [&](const Track& t) {
                        return t.net == net && t.layer == layer && !IdenticalEitherWay(t, segment) && EndsAt(t, at);
                      }) ||
          std::any_of(board.arcs.begin(), board.arcs.end(),
                      [&](const TrackArc& a) { return a.net == net && a.layer == layer && EndsAt(a, at); });
      if (shared) continue;
      std::erase_if(board.tracks,
                    [&](const Track& t) { return t.layer == layer && IdenticalEitherWay(t, segment); });
    }
  }
  result.grid_fanout->idle_vias_dropped = vias_dropped;
  if (vias_dropped == 0 && stubs_dropped == 0) return;
  board.RebuildDerivedData();
  result.notes.push_back(std::to_string(vias_dropped) + " fanout via(s) and " + std::to_string(stubs_dropped) +
                         " escape stub(s) no route reached were dropped.");
}

void DropIdleFinePitchFanouts(CombinedRoutingResult& result) {
  if (!result.fine_pitch_fanout || result.fine_pitch_fanout->fanouts.empty()) return;
  FinePitchCounts counts;
  uint64_t before = 0;
  do {
    before = counts.Total();
    for (const routing::FinePitchPadFanout& fanout : result.fine_pitch_fanout->fanouts) {
      DropIdleFinePitchFanout(result.board, fanout, counts);
    }
  } while (counts.Total() != before);
  routing::FinePitchFanoutResult& fine = *result.fine_pitch_fanout;
  fine.idle_vias_dropped += counts.vias;
  fine.idle_necks_dropped += counts.necks;
  fine.idle_stubs_dropped += counts.stubs;
  if (counts.Total() == 0) return;
  result.board.RebuildDerivedData();
  result.notes.push_back(std::to_string(counts.vias) + " fine-pitch fanout via(s) no route used, " +
                         std::to_string(counts.necks) + " neck(s) and " + std::to_string(counts.stubs) +
                         " access stub(s) left joining nothing were dropped.");
}

}  // namespace router::app
