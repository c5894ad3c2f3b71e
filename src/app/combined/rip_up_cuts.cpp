#include "app/combined/rip_up_cuts.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/product/copper_text.h"
#include "geometry/arc.h"
#include "routing/graph/route_graph.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_trace.h"
#include "routing/rejoin/component_rejoin.h"

namespace router::app {

namespace {

constexpr int64_t kSmallestDiagnosticCorridor = 1000000;

// w / 2 rounded up for a width that is not negative.
int64_t Half(int64_t width) { return (width + 1) / 2; }

std::optional<routing::RoutingLayer> KnownLayer(const routing::RoutingStackup& stackup, const std::string& name) {
  try {
    return stackup.Find(name);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

std::optional<routing::MazeTerminalRef> Terminal(const Board& board, int32_t net, const std::string& pad_text,
                                                 Point at) {
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      if (pad.net != net || footprint.reference + ":" + pad.number != pad_text) continue;
      if (board.PadBoardPosition(footprint, pad) == at) return routing::MazeTerminalRef{f, p};
    }
  }
  return std::nullopt;
}

// The box the routing geometry gives the same copper, which is the box a
// failed search records for the obstacle it met.
Bounds ItemBox(const Track& track) {
  Bounds box;
  box.Include(track.start, track.width / 2);
  box.Include(track.end, track.width / 2);
  return box;
}

Bounds ItemBox(const TrackArc& arc) {
  const Bounds exact = geometry::ArcBounds(arc.start, arc.mid, arc.end);
  Bounds box;
  box.Include(Point{exact.min_x, exact.min_y}, arc.width / 2);
  box.Include(Point{exact.max_x, exact.max_y}, arc.width / 2);
  return box;
}

Bounds ItemBox(const Via& via) {
  Bounds box;
  box.Include(via.at, via.diameter / 2);
  return box;
}

bool SameBox(const Bounds& a, const Bounds& b) {
  return a.valid && b.valid && a.min_x == b.min_x && a.min_y == b.min_y && a.max_x == b.max_x && a.max_y == b.max_y;
}

// Within w of the reference segment a-b, measured to the centre line.
bool Within(const Track& t, Point a, Point b, int64_t w) { return routing::SegmentsTooClose(a, b, w, t.start, t.end, 0); }
bool Within(const TrackArc& t, Point a, Point b, int64_t w) {
  return routing::ArcTooCloseToSegment(t.start, t.mid, t.end, 0, a, b, w);
}
bool Within(const Via& v, Point a, Point b, int64_t w) { return routing::ViaTooCloseToSegment(v.at, 0, a, b, w); }

template <typename Item>
bool CorridorRemoves(const Item& item, std::string_view kind, const std::vector<int32_t>& blocker_nets,
                     const routing::UnroutedConnection& connection, int64_t w, bool clear_terminals) {
  if (std::find(blocker_nets.begin(), blocker_nets.end(), item.net) == blocker_nets.end()) return false;
  if (clear_terminals && (Within(item, connection.from_point, connection.from_point, w) ||
                          Within(item, connection.to_point, connection.to_point, w))) {
    return true;
  }
  const auto entry = std::find_if(connection.blockers.begin(), connection.blockers.end(),
                                  [&](const routing::BlockingNet& b) { return b.net_id == item.net; });
  if (entry != connection.blockers.end()) {
    if (entry->bounds.valid) return entry->source == kind && SameBox(ItemBox(item), entry->bounds);
    if (entry->refused_at) return Within(item, *entry->refused_at, *entry->refused_at, w);
  }
  return Within(item, connection.from_point, connection.to_point, w);
}

struct PieceKey {
  bool arc = false;
  uint64_t index = 0;
  friend auto operator<=>(const PieceKey&, const PieceKey&) = default;
};

}  // namespace

RelaxedPathCut CutAlongRelaxedPath(Board& board, const routing::UnroutedConnection& connection,
                                   const routing::RoutingConfig& config, bool local_runs,
                                   routing::RoutingControl* control) {
  const int32_t target = connection.net_id;
  Board relaxed = board;
  std::erase_if(relaxed.tracks, [&](const Track& t) { return t.net != target; });
  std::erase_if(relaxed.arcs, [&](const TrackArc& a) { return a.net != target; });
  if (local_runs) std::erase_if(relaxed.vias, [&](const Via& v) { return v.net > 0 && v.net != target; });
  relaxed.RebuildDerivedData();

  const auto from = Terminal(relaxed, target, connection.from_pad, connection.from_point);
  const auto to = Terminal(relaxed, target, connection.to_pad, connection.to_point);
  if (!from || !to) return {};
  const auto task = routing::MakeComponentJoinTask(relaxed, *from, *to, config.stackup);
  if (!task) return {};
  const routing::MazeRouteResult route = routing::RouteComponentJoin(
      relaxed, *task, config, routing::RoutingTraceContext(), {}, {}, control, nullptr);
  if (!route.Complete()) return {};
  const std::vector<routing::RouteSegment>& path = route.preview.segments;
  const std::vector<routing::RouteVia>& path_vias = route.preview.vias;

  RelaxedPathCut cut;
  auto cuts = [&](int32_t net) { return net != target && net > 0; };
  auto note = [&cut](int32_t net) {
    if (std::find(cut.nets.begin(), cut.nets.end(), net) == cut.nets.end()) cut.nets.push_back(net);
  };

  std::vector<Track> kept_tracks;
  for (Track& t : board.tracks) {
    bool hit = false;
    if (cuts(t.net)) {
      const int64_t c = config.ClearanceBetween(target, t.net);
      const int64_t h = Half(t.width);
      const auto layer = KnownLayer(config.stackup, t.layer);
      for (const routing::RouteSegment& s : path) {
        if (layer && s.layer != *layer) continue;
        if (routing::SegmentsTooClose(s.start, s.end, h + Half(s.width) + c, t.start, t.end, 0)) {
          hit = true;
          break;
        }
      }
      for (size_t i = 0; !hit && i < path_vias.size(); ++i) {
        const routing::RouteVia& v = path_vias[i];
        hit = routing::SegmentsTooClose(v.position, v.position, h + Half(v.diameter) + c, t.start, t.end, 0);
      }
    }
    if (hit) {
      cut.removed_tracks.push_back(t);
      note(t.net);
    } else {
      kept_tracks.push_back(std::move(t));
    }
  }
  board.tracks = std::move(kept_tracks);

  std::erase_if(board.arcs, [&](const TrackArc& a) {
    if (!cuts(a.net)) return false;
    const int64_t c = config.ClearanceBetween(target, a.net);
    const int64_t h = Half(a.width);
    const auto layer = KnownLayer(config.stackup, a.layer);
    bool hit = false;
    for (const routing::RouteSegment& s : path) {
      if (layer && s.layer != *layer) continue;
      if (routing::ArcTooCloseToSegment(a.start, a.mid, a.end, 0, s.start, s.end, h + Half(s.width) + c)) {
        hit = true;
        break;
      }
    }
    for (size_t i = 0; !hit && i < path_vias.size(); ++i) {
      const routing::RouteVia& v = path_vias[i];
      hit = routing::ArcTooCloseToSegment(a.start, a.mid, a.end, 0, v.position, v.position,
                                          h + Half(v.diameter) + c);
    }
    if (hit) note(a.net);
    return hit;
  });

  if (local_runs) {
    std::erase_if(board.vias, [&](const Via& via) {
      if (!cuts(via.net)) return false;
      const int64_t c = config.ClearanceBetween(target, via.net);
      const int64_t h = Half(via.diameter);
      bool hit = false;
      for (const routing::RouteSegment& s : path) {
        if (routing::ViaTooCloseToSegment(via.at, 0, s.start, s.end, h + Half(s.width) + c)) {
          hit = true;
          break;
        }
      }
      for (size_t i = 0; !hit && i < path_vias.size(); ++i) {
        const routing::RouteVia& v = path_vias[i];
        hit = routing::ViaTooCloseToSegment(via.at, 0, v.position, v.position, h + Half(v.diameter) + c);
      }
      if (hit) note(via.net);
      return hit;
    });
  }
  std::sort(cut.nets.begin(), cut.nets.end());
  return cut;
}

std::vector<Track> RemoveBlockingCorridorCopper(Board& board, const std::vector<int32_t>& blocker_nets,
                                                const routing::UnroutedConnection& connection,
                                                int64_t corridor_width, bool clear_terminals) {
  const int64_t w = corridor_width >= 1 ? corridor_width : 1;
  std::vector<Track> removed;
  std::vector<Track> kept;
  for (Track& t : board.tracks) {
    if (CorridorRemoves(t, "track", blocker_nets, connection, w, clear_terminals)) {
      removed.push_back(std::move(t));
    } else {
      kept.push_back(std::move(t));
    }
  }
  board.tracks = std::move(kept);
  std::erase_if(board.arcs, [&](const TrackArc& a) {
    return CorridorRemoves(a, "track arc", blocker_nets, connection, w, clear_terminals);
  });
  std::erase_if(board.vias,
                [&](const Via& v) { return CorridorRemoves(v, "via", blocker_nets, connection, w, clear_terminals); });
  return removed;
}

void ExtendCutToRuns(const Board& before, Board& after, const routing::RoutingConfig& config,
                     std::vector<Track>& removed_tracks, routing::RoutingControl* control) {
  Board stripped = before;
  stripped.tracks.clear();
  stripped.arcs.clear();
  const AddedCopperResult all = AddedCopper(before, stripped, config.stackup);
  const AddedCopperResult cut = AddedCopper(before, after, config.stackup);
  if (!all.issues.empty() || !cut.issues.empty()) return;
  const routing::MultilayerRouteGraph graph =
      routing::BuildMultilayerRouteGraph(stripped, config, all.copper, {}, control);
  if (graph.cancelled) return;

  auto key_of = [](const routing::RouteTreePiece& piece) { return PieceKey{piece.mid.has_value(), piece.source}; };
  std::map<PieceKey, uint64_t> total;
  for (const routing::RouteTreePiece& piece : graph.pieces) ++total[key_of(piece)];
  auto was_cut = [&](const PieceKey& key) {
    if (key.arc) {
      if (key.index >= all.copper.arcs.size()) return false;
      const routing::RouteArc& arc = all.copper.arcs[key.index];
      return std::find(cut.copper.arcs.begin(), cut.copper.arcs.end(), arc) != cut.copper.arcs.end();
    }
    if (key.index >= all.copper.segments.size()) return false;
    const routing::RouteSegment& segment = all.copper.segments[key.index];
    return std::find(cut.copper.segments.begin(), cut.copper.segments.end(), segment) != cut.copper.segments.end();
  };
  std::map<PieceKey, uint64_t> touched;
  for (const routing::RouteTreeChain& chain : graph.chains) {
    bool hit = false;
    for (const auto& step : chain.steps) {
      if (step.piece < graph.pieces.size() && was_cut(key_of(graph.pieces[step.piece]))) {
        hit = true;
        break;
      }
    }
    if (!hit) continue;
    for (const auto& step : chain.steps) {
      if (step.piece < graph.pieces.size()) ++touched[key_of(graph.pieces[step.piece])];
    }
  }
  auto goes = [&](const PieceKey& key) {
    const auto count = total.find(key);
    if (count == total.end()) return false;
    const auto hits = touched.find(key);
    return hits != touched.end() && hits->second == count->second;
  };

  std::vector<Track> kept;
  for (Track& t : after.tracks) {
    bool remove = false;
    if (const auto layer = KnownLayer(config.stackup, t.layer)) {
      const routing::RouteSegment as_segment{t.start, t.end, *layer, t.width, t.net};
      const auto& segments = all.copper.segments;
      const auto match = std::find(segments.begin(), segments.end(), as_segment);
      if (match != segments.end()) {
        remove = goes(PieceKey{false, static_cast<uint64_t>(match - segments.begin())});
      }
    }
    if (remove) {
      removed_tracks.push_back(std::move(t));
    } else {
      kept.push_back(std::move(t));
    }
  }
  after.tracks = std::move(kept);
  std::erase_if(after.arcs, [&](const TrackArc& a) {
    const auto layer = KnownLayer(config.stackup, a.layer);
    if (!layer) return false;
    const routing::RouteArc as_arc{a.start, a.mid, a.end, *layer, a.width, a.net};
    const auto& arcs = all.copper.arcs;
    const auto match = std::find(arcs.begin(), arcs.end(), as_arc);
    return match != arcs.end() && goes(PieceKey{true, static_cast<uint64_t>(match - arcs.begin())});
  });
}

void RemoveNetCopper(Board& board, int32_t net) {
  std::erase_if(board.tracks, [net](const Track& t) { return t.net == net; });
  std::erase_if(board.arcs, [net](const TrackArc& a) { return a.net == net; });
  std::erase_if(board.vias, [net](const Via& v) { return v.net == net; });
}

int64_t RipUpDiagnosticCorridor(const routing::RoutingConfig& config) {
  const int64_t twice = config.via_diameter > INT64_MAX / 2 ? INT64_MAX : 2 * config.via_diameter;
  return std::max(twice, kSmallestDiagnosticCorridor);
}

std::string SessionRefusal(const routing::RoutingConfig& config) {
  return "the copper cannot be put on the session's " + std::to_string(config.output_resolution) +
         " nm grid without breaking a rule or parting a connection";
}

}  // namespace router::app
