#include "app/product/product_copper.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/combined/combined_routing.h"

namespace router::app {
namespace {

// Board items keyed by the fields a route item is compared on; each key keeps
// the positions of its items in board order, so the first unmatched one is
// the front of its list.
template <typename Key>
using Positions = std::map<Key, std::vector<size_t>>;

template <typename Key>
bool Take(Positions<Key>& positions, std::map<Key, size_t>& next, const Key& key, std::vector<bool>& removed) {
  const auto found = positions.find(key);
  if (found == positions.end()) return false;
  size_t& at = next[key];
  if (at >= found->second.size()) return false;
  removed[found->second[at++]] = true;
  return true;
}

template <typename Item>
void Keep(std::vector<Item>& items, const std::vector<bool>& removed) {
  size_t out = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!removed[i]) {
      if (out != i) items[out] = std::move(items[i]);
      ++out;
    }
  }
  items.resize(out);
}

using LineKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int32_t, std::string>;
using ArcKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int32_t, std::string>;
using ViaKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int32_t>;

}  // namespace

void AppendRoute(Board& board, const routing::RoutePreview& route, const routing::RoutingStackup& stackup) {
  const size_t first_via = board.vias.size();
  ApplyRouteToBoard(board, route, stackup);
  // The product keeps its vias without a layer list: removal and comparison
  // match vias by position, size and net only.
  for (size_t i = first_via; i < board.vias.size(); ++i) board.vias[i].layers.clear();
}

Board WithoutCopper(const Board& board, const routing::RoutePreview& route,
                    const routing::RoutingStackup& stackup) {
  Board copy = board;

  Positions<LineKey> tracks;
  for (size_t i = 0; i < copy.tracks.size(); ++i) {
    const Track& t = copy.tracks[i];
    tracks[LineKey{t.start.x, t.start.y, t.end.x, t.end.y, t.width, t.net, t.layer}].push_back(i);
  }
  std::vector<bool> tracks_removed(copy.tracks.size(), false);
  std::map<LineKey, size_t> next_track;
  for (const routing::RouteSegment& s : route.segments) {
    const LineKey key{s.start.x, s.start.y, s.end.x, s.end.y, s.width, s.net,
                      std::string(routing::LayerName(stackup, s.layer))};
    Take(tracks, next_track, key, tracks_removed);
  }

  Positions<ArcKey> arcs;
  for (size_t i = 0; i < copy.arcs.size(); ++i) {
    const TrackArc& a = copy.arcs[i];
    arcs[ArcKey{a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y, a.width, a.net, a.layer}].push_back(i);
  }
  std::vector<bool> arcs_removed(copy.arcs.size(), false);
  std::map<ArcKey, size_t> next_arc;
  for (const routing::RouteArc& a : route.arcs) {
    const ArcKey key{a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y, a.width, a.net,
                     std::string(routing::LayerName(stackup, a.layer))};
    Take(arcs, next_arc, key, arcs_removed);
  }

  Positions<ViaKey> vias;
  for (size_t i = 0; i < copy.vias.size(); ++i) {
    const Via& v = copy.vias[i];
    vias[ViaKey{v.at.x, v.at.y, v.diameter, v.drill, v.net}].push_back(i);
  }
  std::vector<bool> vias_removed(copy.vias.size(), false);
  std::map<ViaKey, size_t> next_via;
  for (const routing::RouteVia& v : route.vias) {
    Take(vias, next_via, ViaKey{v.position.x, v.position.y, v.diameter, v.drill, v.net}, vias_removed);
  }

  Keep(copy.tracks, tracks_removed);
  Keep(copy.arcs, arcs_removed);
  Keep(copy.vias, vias_removed);
  return copy;
}

int64_t MillimetresToNanometres(double millimetres) {
  if (std::isnan(millimetres)) return 0;
  // std::round rounds halves away from zero. 2^63 is exact as a double, so
  // comparing against it decides saturation before any conversion can
  // overflow.
  const double nanometres = std::round(millimetres * 1000000.0);
  constexpr double kLimit = 9223372036854775808.0;
  if (nanometres >= kLimit) return std::numeric_limits<int64_t>::max();
  if (nanometres < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(nanometres);
}

}  // namespace router::app
