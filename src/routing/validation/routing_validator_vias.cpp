// Proposed vias judged on their own (sizes, span, pads, placement, how many
// layers they join, centred contact with their net's copper), the spacing of
// drilled holes, and how proposed vias and the board's vias meet each other's
// copper.

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "geometry/board_outline.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing::validator_detail {

namespace {

// The via's net names one of the configuration's poured nets.
bool NetIsPoured(const ValidationCall& call, int32_t net) {
  for (const Net& board_net : call.board.nets) {
    if (board_net.code != net) continue;
    return std::find(call.config.poured_nets.begin(), call.config.poured_nets.end(), board_net.name) !=
           call.config.poured_nets.end();
  }
  return false;
}

// The layer names a zone's filled polygon lies on: its own name when it
// records one, else every layer of the zone.
bool FillOnLayer(const Zone& zone, size_t fill, std::string_view layer) {
  if (fill < zone.fill_layers.size() && !zone.fill_layers[fill].empty()) return zone.fill_layers[fill] == layer;
  return std::find(zone.layers.begin(), zone.layers.end(), layer) != zone.layers.end();
}

bool FillOfNetContains(const ValidationCall& call, int32_t net, std::string_view layer, Point at) {
  return ForNetZones(call.board, call.nets, net, [&](const Zone& zone) {
    for (size_t f = 0; f < zone.fills.size(); ++f) {
      if (FillOnLayer(zone, f, layer) && PointInFill(at, zone.fills[f])) return true;
    }
    return false;
  });
}

bool PourOutlineOfNetHolds(const ValidationCall& call, int32_t net, std::string_view layer, Point at) {
  return ForNetZones(call.board, call.nets, net, [&](const Zone& zone) {
    if (zone.outline.size() < 3) return false;
    if (std::find(zone.layers.begin(), zone.layers.end(), layer) == zone.layers.end()) return false;
    return geometry::PointInOrOnPolygon(at, zone.outline);
  });
}

// The layers a via is placed and counted on: its own span, stopping at the
// first index beyond the stack-up (or beyond the 64 a layer can name).
std::vector<RoutingLayer> SpanLayers(const ValidationCall& call, const RouteVia& via) {
  std::vector<RoutingLayer> layers;
  const uint64_t count = WalkedLayerCount(call.stackup);
  for (uint64_t k = via.top; k <= via.bottom && k < count; ++k) layers.push_back(MakeRoutingLayer(k));
  return layers;
}

// The preview's copper of a net joined through a via's centre, computed the
// first time a contact needs it.
class JoinedThroughCentre {
 public:
  JoinedThroughCentre(const RoutePreview& preview, Point centre, int64_t radius, int32_t net)
      : preview(preview), centre(centre), radius(radius), net(net) {}

  bool Segment(uint64_t index) { return Flags().first[index]; }
  bool Arc(uint64_t index) { return Flags().second[index]; }

 private:
  const std::pair<std::vector<bool>, std::vector<bool>>& Flags() {
    if (!flags) flags = CopperJoinedThroughViaCentre(preview, centre, radius, net);
    return *flags;
  }

  const RoutePreview& preview;
  Point centre;
  int64_t radius;
  int32_t net;
  std::optional<std::pair<std::vector<bool>, std::vector<bool>>> flags;
};

}  // namespace

void CheckProposedVias(ValidationCall& call) {
  const RoutingConfig& config = call.config;
  const RoutingStackup& stackup = call.stackup;
  const RoutePreview& preview = call.preview;
  for (uint64_t i = 0; i < preview.vias.size(); ++i) {
    TICKWARDEN_SCOPE("ValidateRoutePreview");
    const RouteVia& via = preview.vias[i];
    if (!call.Passes(via.net)) continue;
    const std::string index = std::to_string(i);

    if (!call.scope.Contains(via.net)) call.Add("ROUTING_OUT_OF_SCOPE", "via " + index);

    const NetRule* rule = NetRuleOf(config, via.net);
    const int64_t diameter = rule != nullptr && rule->via_diameter > 0 ? rule->via_diameter : config.via_diameter;
    const int64_t drill = rule != nullptr && rule->via_drill > 0 ? rule->via_drill : config.via_drill;
    if (via.diameter != diameter || via.drill != drill) call.Add("ROUTING_VIA_GEOMETRY_MISMATCH", index);

    if (via.top != stackup.Front() || via.bottom != BackLayer(stackup) || via.top == via.bottom) {
      call.Add("ROUTING_VIA_SPAN_UNSUPPORTED", index);
    }

    const ViaInPadCheck pads = CheckViaOnPads(call.board, config, via.position, via.diameter, via.drill, via.net, call.pad_screen);
    if (!pads.allowed) call.Add(pads.code, "via " + index + ":pad " + pads.message);

    const std::vector<RoutingLayer> layers = SpanLayers(call, via);
    bool refused = false;
    bool border = false;
    bool outside = false;
    for (RoutingLayer layer : layers) {
      const ConductorVerdict verdict =
          ClassifyRoutingViaPlacement(call.geometry, via.position, layer, via.net, via.diameter, config.clearance);
      if (verdict.Legal()) continue;
      refused = true;
      border = border || verdict.legality == ConductorLegality::ViaBorderOverlap;
      outside = outside || verdict.legality == ConductorLegality::LeavesBoard;
    }
    if (border) {
      call.Add("ROUTING_VIA_BORDER_OVERLAP", "via " + index + ":fixed via");
    } else if (outside) {
      call.Add("ROUTING_VIA_OUTSIDE_OUTLINE", index);
    } else if (refused) {
      call.Add("ROUTING_VIA_COLLISION", index);
    } else if (std::any_of(layers.begin(), layers.end(), [&](RoutingLayer layer) {
                 return !ClassifyViaHole(call.geometry, via.position, layer, via.net, via.drill).Legal();
               })) {
      call.Add("ROUTING_HOLE_CLEARANCE", "via " + index);
    }

    // A via must join copper on at least two layers: copper through its
    // centre, then fills of its net, then (for a poured net) pour outlines.
    std::vector<bool> joined(layers.size(), false);
    uint64_t count = 0;
    for (size_t k = 0; k < layers.size(); ++k) {
      joined[k] = HasConnectionAt(stackup, call.board, call.ConnectionPreview(), via.position, layers[k], via.net,
                                  call.nets);
      if (joined[k]) ++count;
    }
    if (count <= 1) {
      for (size_t k = 0; k < layers.size(); ++k) {
        if (joined[k]) continue;
        if (FillOfNetContains(call, via.net, LayerName(stackup, layers[k]), via.position)) {
          joined[k] = true;
          ++count;
        }
      }
    }
    if (count <= 1 && NetIsPoured(call, via.net)) {
      for (size_t k = 0; k < layers.size(); ++k) {
        if (!joined[k] && PourOutlineOfNetHolds(call, via.net, LayerName(stackup, layers[k]), via.position)) {
          ++count;
        }
      }
    }
    if (count <= 1) call.Add("ROUTING_VIA_DISCONNECTED", index);

    // Copper of the via's net that touches it must pass through its centre,
    // or continue copper that does.
    const int64_t radius = via.diameter / 2;
    JoinedThroughCentre through(preview, via.position, radius, via.net);
    for (uint64_t s = 0; s < preview.segments.size(); ++s) {
      const RouteSegment& segment = preview.segments[s];
      if (segment.net != via.net) continue;
      if (ViaSegmentContactIsCentred(via.position, radius, segment.start, segment.end, segment.width / 2)) continue;
      if (CentredOnOverlappingVia(call.board, preview, via.net, via.position, via.diameter, segment.start,
                                  segment.end, segment.width, call.nets)) {
        continue;
      }
      if (through.Segment(s)) continue;
      call.Add("ROUTING_VIA_OFF_CENTRE_CONTACT", "via " + index + ":segment " + std::to_string(s));
    }
    for (uint64_t a = 0; a < preview.arcs.size(); ++a) {
      const RouteArc& arc = preview.arcs[a];
      if (arc.net != via.net) continue;
      if (geometry::PointOnArc(arc.start, arc.mid, arc.end, via.position)) continue;
      if (!ArcTooCloseToVia(arc.start, arc.mid, arc.end, arc.width / 2, via.position, radius)) continue;
      if (through.Arc(a)) continue;
      call.Add("ROUTING_VIA_OFF_CENTRE_CONTACT", "via " + index + ":arc " + std::to_string(a));
    }
  }
}

void CheckHoleToHole(ValidationCall& call) {
  const RoutingConfig& config = call.config;
  if (config.spacing_rules.empty()) return;
  const Board& board = call.board;
  const RoutePreview& preview = call.preview;

  // Pad holes, then board via holes, then proposed via holes (whatever the
  // focus), each remembering the proposed via it came from.
  constexpr uint64_t kBoardHole = ~uint64_t{0};
  std::vector<DrilledHole> holes;
  std::vector<uint64_t> sources;
  auto add = [&](Point centre, int64_t drill, int32_t net, bool via, uint64_t source) {
    holes.push_back(DrilledHole{centre, drill / 2 + drill % 2, net, via});
    sources.push_back(source);
  };
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.drill < 1) continue;
      add(board.PadBoardPosition(footprint, pad), pad.drill, pad.type == "np_thru_hole" ? 0 : pad.net, false,
          kBoardHole);
    }
  }
  for (const Via& via : board.vias) {
    if (via.drill >= 1) add(via.at, via.drill, via.net, true, kBoardHole);
  }
  for (uint64_t v = 0; v < preview.vias.size(); ++v) {
    const RouteVia& via = preview.vias[v];
    if (via.drill >= 1) add(via.position, via.drill, via.net, true, v);
  }

  std::vector<uint64_t> order(holes.size());
  std::iota(order.begin(), order.end(), uint64_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&holes](uint64_t a, uint64_t b) { return holes[a].centre.x < holes[b].centre.x; });
  std::vector<DrilledHole> sorted;
  std::vector<uint64_t> sorted_sources;
  sorted.reserve(order.size());
  sorted_sources.reserve(order.size());
  for (uint64_t k : order) {
    sorted.push_back(holes[k]);
    sorted_sources.push_back(sources[k]);
  }

  for (uint64_t v = 0; v < preview.vias.size(); ++v) {
    const RouteVia& via = preview.vias[v];
    if (!call.Passes(via.net) || via.drill <= 0) continue;
    // Each pair of proposed vias is judged once: from the earlier via, or,
    // with a focus, from the later one when the earlier is not checked.
    const HoleFilter consider = [&](uint64_t k) {
      const uint64_t source = sorted_sources[k];
      if (source == kBoardHole) return true;
      if (source == v) return false;
      if (source > v) return true;
      return call.Focused() && !call.Passes(preview.vias[source].net);
    };
    const auto hit = HoleTooCloseTo(sorted, config.spacing_rules, via.position, via.net, via.drill, consider);
    if (!hit) continue;
    const Point other = sorted[*hit].centre;
    call.Add("ROUTING_HOLE_TO_HOLE", fmt::format("via {} at {},{}: hole too near the hole at {},{}", v,
                                                 via.position.x, via.position.y, other.x, other.y));
  }
}

void CheckProposedViasAgainstBoardCopper(ValidationCall& call) {
  const Board& board = call.board;
  for (uint64_t i = 0; i < call.preview.vias.size(); ++i) {
    const RouteVia& via = call.preview.vias[i];
    if (!call.Passes(via.net)) continue;
    const int64_t radius = via.diameter / 2;
    const bool off_centre =
        ForNetTracks(board, call.nets, via.net,
                     [&](const Track& track) {
                       return !ViaSegmentContactIsCentred(via.position, radius, track.start, track.end,
                                                          track.width / 2);
                     }) ||
        ForNetArcs(board, call.nets, via.net, [&](const TrackArc& arc) {
          return !geometry::PointOnArc(arc.start, arc.mid, arc.end, via.position) &&
                 ArcTooCloseToVia(arc.start, arc.mid, arc.end, arc.width / 2, via.position, radius);
        });
    if (off_centre) call.Add("ROUTING_VIA_OFF_CENTRE_CONTACT", "via " + std::to_string(i) + ":fixed copper");
  }
}

void CheckBoardViasAgainstProposedCopper(ValidationCall& call) {
  const RoutePreview& preview = call.preview;
  // Only a via of a net with proposed copper can meet it. With the lists,
  // those vias are taken from them, in board order as the walk would.
  std::vector<uint64_t> listed;
  if (call.nets != nullptr) {
    std::vector<int32_t> nets;
    for (const RouteSegment& segment : preview.segments) nets.push_back(segment.net);
    for (const RouteArc& arc : preview.arcs) nets.push_back(arc.net);
    std::sort(nets.begin(), nets.end());
    nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
    for (const int32_t net : nets) {
      const std::span<const uint64_t> vias = call.nets->ViasOf(net);
      listed.insert(listed.end(), vias.begin(), vias.end());
    }
    std::sort(listed.begin(), listed.end());
  }
  const uint64_t count = call.nets != nullptr ? listed.size() : call.board.vias.size();
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t b = call.nets != nullptr ? listed[k] : k;
    const Via& via = call.board.vias[b];
    if (!call.Passes(via.net)) continue;
    const int64_t radius = via.diameter / 2;
    JoinedThroughCentre through(preview, via.at, radius, via.net);
    const std::string named = ":fixed via " + std::to_string(b);
    for (uint64_t s = 0; s < preview.segments.size(); ++s) {
      const RouteSegment& segment = preview.segments[s];
      if (segment.net != via.net) continue;
      if (ViaSegmentContactIsCentred(via.at, radius, segment.start, segment.end, segment.width / 2)) continue;
      if (CentredOnOverlappingVia(call.board, preview, via.net, via.at, via.diameter, segment.start, segment.end,
                                  segment.width, call.nets)) {
        continue;
      }
      if (through.Segment(s)) continue;
      call.Add("ROUTING_VIA_OFF_CENTRE_CONTACT", "segment " + std::to_string(s) + named);
    }
    for (uint64_t a = 0; a < preview.arcs.size(); ++a) {
      const RouteArc& arc = preview.arcs[a];
      if (arc.net != via.net) continue;
      if (geometry::PointOnArc(arc.start, arc.mid, arc.end, via.at)) continue;
      if (!ArcTooCloseToVia(arc.start, arc.mid, arc.end, arc.width / 2, via.at, radius)) continue;
      if (through.Arc(a)) continue;
      call.Add("ROUTING_VIA_OFF_CENTRE_CONTACT", "arc " + std::to_string(a) + named);
    }
  }
}

}  // namespace router::routing::validator_detail
