// How proposed copper meets the pads of the nets being routed: necks leave a
// surface pad from its centre along an allowed axis, copper reaching a
// surface pad reaches its centre, and copper does not stop at a pad's centre
// on a layer where the pad has no copper.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "routing/fanout/package_pin_join.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing::validator_detail {

namespace {

using PadRef = std::pair<uint64_t, uint64_t>;  // footprint index, pad index
using NetLayer = std::pair<int32_t, RoutingLayer>;

// |a - b| <= d on both axes.
bool NearWithin(Point a, Point b, int64_t d) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx <= d && -dx <= d && dy <= d && -dy <= d;
}

template <typename Value>
const std::vector<Value>& ListOf(const std::map<NetLayer, std::vector<Value>>& table, int32_t net,
                                 RoutingLayer layer) {
  static const std::vector<Value> kEmpty;
  const auto found = table.find({net, layer});
  return found == table.end() ? kEmpty : found->second;
}

bool HasSameNetViaAt(const Board& board, const BoardNetLists* lists, const RoutePreview& preview, Point point,
                     int32_t net) {
  TICKWARDEN_SCOPE("HasSameNetViaAt");
  if (ForNetVias(board, lists, net, [&](const Via& via) { return via.at == point; })) return true;
  for (const RouteVia& via : preview.vias) {
    if (via.net == net && via.position == point) return true;
  }
  return false;
}

// Exactly one copper end of the net meets the point on the layer, and
// nothing passes through it. The preview's copper of (net, layer) comes from
// the call's tables.
bool IsConductorLeafAt(const Board& board, const BoardNetLists* lists, const RoutingStackup& stackup,
                       const RoutePreview& preview,
                       const std::vector<uint64_t>& segments, const std::vector<uint64_t>& arcs, Point point,
                       RoutingLayer layer, int32_t net) {
  TICKWARDEN_SCOPE("IsConductorLeafAt");
  uint64_t count = 0;
  auto straight = [&](Point a, Point b) {
    if (a == point || b == point) {
      count += 1;
    } else if (PointOnSegment(point, a, b)) {
      count += 2;
    }
  };
  auto curved = [&](Point a, Point b) {
    if (a == point || b == point) count += 1;
  };
  ForNetTracks(board, lists, net, [&](const Track& track) {
    if (FindLayer(stackup, track.layer) == layer) straight(track.start, track.end);
  });
  for (uint64_t s : segments) straight(preview.segments[s].start, preview.segments[s].end);
  ForNetArcs(board, lists, net, [&](const TrackArc& arc) {
    if (FindLayer(stackup, arc.layer) == layer) curved(arc.start, arc.end);
  });
  for (uint64_t a : arcs) curved(preview.arcs[a].start, preview.arcs[a].end);
  return count == 1;
}

// `SameNetPadCopperAt` over the net's listed pads.
bool SameNetPadCopperAt(const Board& board, const BoardNetLists* lists, const RoutingStackup& stackup, Point point,
                        RoutingLayer layer, int32_t net) {
  if (lists == nullptr) return SameNetPadCopperAt(board, stackup, point, layer, net);
  return ForNetPads(board, lists, net, [&](const Footprint& footprint, const Pad& pad) {
    return PadCopperRectangleHolds(board, stackup, footprint, pad, point, layer);
  });
}

// The first fault of how copper enters a surface pad on one layer, or empty.
std::string SurfacePadEntryFault(const Board& board, const BoardNetLists* lists, const Footprint& footprint, const Pad& pad, Point centre,
                                 const std::vector<Point>& rectangle, const RoutePreview& preview,
                                 const std::vector<uint64_t>& segments, const std::vector<uint64_t>& arcs,
                                 SmdExitRule rule, int64_t tolerance, const std::vector<Point>& centres,
                                 std::string_view layer_name, const Board* pin_board) {
  if (pad.type != "smd" || pad.offset == Point{0, 0}) return {};

  // Necks: each segment leaving the centre is followed through the pad until
  // it leaves the rectangle; there the exit rule judges the path so far.
  for (uint64_t first : segments) {
    const RouteSegment& s = preview.segments[first];
    if (s.start != centre && s.end != centre) continue;
    if (pin_board != nullptr && IsPackagePinJoin(*pin_board, s.start, s.end, pad.net)) continue;
    std::set<uint64_t> used{first};
    std::vector<Point> path{centre, s.start == centre ? s.end : s.start};
    while (true) {
      const Point q = path.back();
      if (!geometry::PointInOrOnPolygon(q, rectangle)) {
        if (SmdPadEscapePathIsLegal(footprint, pad, centre, rectangle, path, rule)) break;
        std::string fault = "the neck leaves off its axis:";
        for (const Point& p : path) {
          fault += ' ';
          fault += PointText(p);
        }
        return fault;
      }
      std::optional<uint64_t> next;
      uint64_t found = 0;
      for (uint64_t k : segments) {
        if (used.count(k) != 0) continue;
        const RouteSegment& candidate = preview.segments[k];
        if (candidate.start != q && candidate.end != q) continue;
        if (++found == 1) next = k;
      }
      if (found == 0) return "copper ends inside the pad at " + PointText(q);
      if (found > 1) return "copper branches inside the pad at " + PointText(q);
      used.insert(*next);
      const RouteSegment& step = preview.segments[*next];
      path.push_back(step.start == q ? step.end : step.start);
    }
  }

  for (uint64_t a : arcs) {
    if (preview.arcs[a].start == centre || preview.arcs[a].end == centre) return "an arc leaves the centre";
  }

  // Copper that touches the pad must reach its centre (or the centre of
  // another pad of the net it also lies on).
  const int64_t reach = PadCopperReach(pad);
  bool reaches = false;
  std::optional<Point> off_centre;
  auto examine = [&](Point a, Point b, bool straight) {
    if (straight && PointOnSegment(centre, a, b)) reaches = true;
    if (!NearWithin(a, centre, reach) && !NearWithin(b, centre, reach)) return;
    for (const Point end : {a, b}) {
      if (NearWithin(end, centre, tolerance)) {
        reaches = true;
      } else if (NearWithin(end, centre, reach) && board.PadCopperJoins(footprint, pad, end)) {
        const bool at_a_centre = std::any_of(centres.begin(), centres.end(),
                                             [&](Point c) { return NearWithin(end, c, tolerance); });
        if (at_a_centre) {
          reaches = true;
        } else if (!off_centre) {
          off_centre = end;
        }
      }
    }
  };
  for (uint64_t s : segments) examine(preview.segments[s].start, preview.segments[s].end, true);
  for (uint64_t a : arcs) examine(preview.arcs[a].start, preview.arcs[a].end, false);
  if (!off_centre || reaches) return {};
  ForNetTracks(board, lists, pad.net, [&](const Track& track) {
    if (track.layer == layer_name) examine(track.start, track.end, true);
  });
  ForNetArcs(board, lists, pad.net, [&](const TrackArc& arc) {
    if (arc.layer == layer_name) examine(arc.start, arc.end, false);
  });
  if (off_centre && !reaches) return "copper reaches the pad only away from its centre, at " + PointText(*off_centre);
  return {};
}

}  // namespace

void ValidateSurfacePadCoupling(const Board& board, const RoutingStackup& stackup, const RoutingScope& scope,
                                const RoutePreview& preview, RouteValidationReport& report, SmdExitRule rule,
                                bool pin_join, int64_t tolerance, const RoutingGeometry& geometry,
                                const BoardNetLists* lists) {
  TICKWARDEN_SCOPE("ValidateSurfacePadCoupling");

  // Every pad of the scope's nets, by (footprint, pad). A reference the board
  // does not hold (a model built from another board) is passed over.
  std::vector<PadRef> pads;
  if (lists != nullptr) {
    for (int32_t net : scope.nets) {
      if (net < 1) continue;
      const std::span<const PadRef> listed = lists->PadsOf(net);
      pads.insert(pads.end(), listed.begin(), listed.end());
    }
    std::sort(pads.begin(), pads.end());
  } else if (!geometry.pads_by_net.empty()) {
    for (int32_t net : scope.nets) {
      const auto found = geometry.pads_by_net.find(net);
      if (found == geometry.pads_by_net.end()) continue;
      for (const PadRef& ref : found->second) {
        if (ref.first < board.footprints.size() && ref.second < board.footprints[ref.first].pads.size()) {
          pads.push_back(ref);
        }
      }
    }
    std::sort(pads.begin(), pads.end());
  } else {
    for (uint64_t f = 0; f < board.footprints.size(); ++f) {
      for (uint64_t p = 0; p < board.footprints[f].pads.size(); ++p) {
        const int32_t net = board.footprints[f].pads[p].net;
        if (net > 0 && scope.Contains(net)) pads.push_back({f, p});
      }
    }
  }

  std::map<NetLayer, std::vector<uint64_t>> segments;
  std::map<NetLayer, std::vector<uint64_t>> arcs;
  for (uint64_t s = 0; s < preview.segments.size(); ++s) {
    segments[{preview.segments[s].net, preview.segments[s].layer}].push_back(s);
  }
  for (uint64_t a = 0; a < preview.arcs.size(); ++a) arcs[{preview.arcs[a].net, preview.arcs[a].layer}].push_back(a);
  if (pads.empty()) return;

  const uint64_t layer_count = WalkedLayerCount(stackup);
  std::map<NetLayer, std::vector<Point>> centres;
  for (const auto& [f, p] : pads) {
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    for (uint64_t k = 0; k < layer_count; ++k) {
      const RoutingLayer layer = MakeRoutingLayer(k);
      if (PadOnLayer(stackup, pad, footprint, layer)) {
        centres[{pad.net, layer}].push_back(board.PadBoardPosition(footprint, pad));
      }
    }
  }

  const Board* pin_board = pin_join ? &board : nullptr;
  for (const auto& [f, p] : pads) {
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    const int32_t net = pad.net;
    const Point centre = board.PadBoardPosition(footprint, pad);
    const bool via_on_centre = HasSameNetViaAt(board, lists, preview, centre, net);
    const auto corners = board.PadBoardCorners(footprint, pad);
    const std::vector<Point> rectangle(corners.begin(), corners.end());
    const std::string label = footprint.reference + ":" + pad.number + " on ";
    for (uint64_t k = 0; k < layer_count; ++k) {
      const RoutingLayer layer = MakeRoutingLayer(k);
      const std::vector<uint64_t>& layer_segments = ListOf(segments, net, layer);
      const std::vector<uint64_t>& layer_arcs = ListOf(arcs, net, layer);
      const bool on_layer = PadOnLayer(stackup, pad, footprint, layer);
      if (!on_layer) {
        if (!via_on_centre &&
            IsConductorLeafAt(board, lists, stackup, preview, layer_segments, layer_arcs, centre, layer, net) &&
            !SameNetPadCopperAt(board, lists, stackup, centre, layer, net)) {
          report.issues.push_back({"ROUTING_SMD_PAD_LAYER_MISMATCH", label + std::string(stackup.Name(layer))});
        }
        continue;
      }
      const std::string fault =
          SurfacePadEntryFault(board, lists, footprint, pad, centre, rectangle, preview, layer_segments, layer_arcs, rule,
                               tolerance, ListOf(centres, net, layer), stackup.Name(layer), pin_board);
      if (!fault.empty()) {
        report.issues.push_back({"ROUTING_SMD_PAD_ENTRY", label + std::string(stackup.Name(layer)) + ": " + fault});
      }
    }
  }
}

}  // namespace router::routing::validator_detail
