#pragma once

// Working pieces of the route validator shared by its own sources: the state
// of one validation call, the steps it runs, and the connectivity and
// surface-pad checks they call. Nothing outside the validator includes this
// header.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/board.h"
#include "geometry/arc_cover.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::validator_detail {

// ---------------------------------------------------------------------------
// Layers that never throw

// How many of the stack-up's layers the checks walk: the count, clamped to
// the 64 a `RoutingLayer` can name. An oversized stack-up has already been
// reported by the capability check; the validator must still run to its end.
uint64_t WalkedLayerCount(const RoutingStackup& stackup);

// The stack-up's last layer, or 0 when it is empty; a stack-up of more than
// 64 names gives layer 63 instead of throwing.
RoutingLayer BackLayer(const RoutingStackup& stackup);

// `RoutingStackup::Find` without its refusal: a name first listed at index 64
// or beyond is simply not a routing layer.
std::optional<RoutingLayer> FindLayer(const RoutingStackup& stackup, std::string_view name);

// ---------------------------------------------------------------------------
// One net's items

namespace net_items_detail {

// A visit either returns nothing or whether to stop the walk.
template <typename Visit, typename... Items>
bool Stops(Visit& visit, const Items&... items) {
  if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const Items&...>>) {
    visit(items...);
    return false;
  } else {
    return static_cast<bool>(visit(items...));
  }
}

// The net's items of the board list `Items`, from the lists' `Listed` when
// there are lists, else by walking the whole board list.
template <auto Items, auto Listed, typename Visit>
bool ForNetItems(const Board& board, const BoardNetLists* lists, int32_t net, Visit& visit) {
  const auto& items = board.*Items;
  if (lists != nullptr) {
    for (const uint64_t i : (lists->*Listed)(net)) {
      if (Stops(visit, items[i])) return true;
    }
    return false;
  }
  for (const auto& item : items) {
    if (item.net == net && Stops(visit, item)) return true;
  }
  return false;
}

}  // namespace net_items_detail

// Calls visit(item) for each of the net's tracks, track arcs, vias or zones
// in board order, from the lists when given, else by walking the board. A
// visit that returns true stops the walk, which then returns true.
template <typename Visit>
bool ForNetTracks(const Board& board, const BoardNetLists* lists, int32_t net, Visit&& visit) {
  return net_items_detail::ForNetItems<&Board::tracks, &BoardNetLists::TracksOf>(board, lists, net, visit);
}
template <typename Visit>
bool ForNetArcs(const Board& board, const BoardNetLists* lists, int32_t net, Visit&& visit) {
  return net_items_detail::ForNetItems<&Board::arcs, &BoardNetLists::ArcsOf>(board, lists, net, visit);
}
template <typename Visit>
bool ForNetVias(const Board& board, const BoardNetLists* lists, int32_t net, Visit&& visit) {
  return net_items_detail::ForNetItems<&Board::vias, &BoardNetLists::ViasOf>(board, lists, net, visit);
}
template <typename Visit>
bool ForNetZones(const Board& board, const BoardNetLists* lists, int32_t net, Visit&& visit) {
  return net_items_detail::ForNetItems<&Board::zones, &BoardNetLists::ZonesOf>(board, lists, net, visit);
}
// The same for pads: visit(footprint, pad).
template <typename Visit>
bool ForNetPads(const Board& board, const BoardNetLists* lists, int32_t net, Visit&& visit) {
  if (lists != nullptr) {
    for (const auto& [f, p] : lists->PadsOf(net)) {
      if (net_items_detail::Stops(visit, board.footprints[f], board.footprints[f].pads[p])) return true;
    }
    return false;
  }
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && net_items_detail::Stops(visit, footprint, pad)) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Net connectivity

// Appends "ROUTING_TERMINALS_DISCONNECTED" ("net <net>") when the board's
// copper of the net together with the preview's does not join every pad of
// the net into one conductor. At most one finding per call.
// `lists`, when given, are the board's items by net.
void ValidateNetConnectivity(const RoutingStackup& stackup, const Board& board, const RoutePreview& preview,
                             int32_t net, RouteValidationReport& report, const BoardNetLists* lists = nullptr);

// Some copper of the net passes through the point on the layer: a preview
// segment or arc, a board track or track arc, or a pad anchored exactly
// there. Vias and zone fills do not count.
bool HasConnectionAt(const RoutingStackup& stackup, const Board& board, const RoutePreview& preview, Point point,
                     RoutingLayer layer, int32_t net, const BoardNetLists* lists = nullptr);

// The preview's segments, arcs and vias whose net is in `nets` (ascending).
RoutePreview CopperOfNets(const RoutePreview& preview, const std::vector<int32_t>& nets);

// ---------------------------------------------------------------------------
// Via contacts

// A segment that touches the via at `centre` off its centre meets, centred,
// another via of the net whose disc overlaps this one.
bool CentredOnOverlappingVia(const Board& board, const RoutePreview& preview, int32_t net, Point centre,
                             int64_t diameter, Point a, Point b, int64_t width,
                             const BoardNetLists* lists = nullptr);

// ---------------------------------------------------------------------------
// Surface pads

// Appends "ROUTING_SMD_PAD_LAYER_MISMATCH" and "ROUTING_SMD_PAD_ENTRY"
// findings for the pads of the scope's nets. `stackup` is the one the
// preview was made for; `pin_join` exempts direct joins between two pins of
// one package from the neck rule.
void ValidateSurfacePadCoupling(const Board& board, const RoutingStackup& stackup, const RoutingScope& scope,
                                const RoutePreview& preview, RouteValidationReport& report, SmdExitRule rule,
                                bool pin_join, int64_t tolerance, const RoutingGeometry& geometry,
                                const BoardNetLists* lists = nullptr);

// ---------------------------------------------------------------------------
// One validation call

// The state one validation shares between its steps; none of it outlives the
// call.
struct ValidationCall {
  ValidationCall(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                 const RoutePreview& preview, const ValidationFocus& focus, const RoutingGeometry& geometry);

  const Board& board;
  const RoutingScope& scope;  // as given: "ROUTING_OUT_OF_SCOPE" asks this one
  const RoutingConfig& config;
  const RoutingStackup& stackup;  // the configuration's routing stack-up
  const RoutePreview& preview;    // the full preview: indices in messages count here
  const RoutingGeometry& geometry;
  ValidationFocus focus;      // sorted copy of the caller's focus
  RoutingScope working_scope;  // the scope's nets that pass the focus
  RoutePreview focus_copper;   // the focus nets' copper, when there is a focus
  std::vector<geometry::ArcCover> covers;  // one per preview arc, made before the arc checks
  const PadBoxScreen* pad_screen = nullptr;  // the caller's screen of the board's pads, if any
  const BoardNetLists* nets = nullptr;       // the caller's lists of the board's items by net, if any
  RouteValidationReport report;

  bool Focused() const { return !focus.nets.empty(); }
  // The focus test: every net passes an empty focus.
  bool Passes(int32_t net) const { return focus.nets.empty() || focus.Includes(net); }
  // The preview the connection checks read.
  const RoutePreview& ConnectionPreview() const { return Focused() ? focus_copper : preview; }
  void Add(std::string code, std::string message);
};

// The steps, each appending its findings to `call.report`.
void CheckProposedSegments(ValidationCall& call);
// "ROUTING_SEGMENT_RETRACED": two segments of one net on one layer that
// leave a shared end along one line in the same direction, where no other
// copper of the net meets that end: the copper runs out and back over
// itself and leaves a stub whose end joins nothing.
void CheckRetracedSegments(ValidationCall& call);
void CheckProposedArcs(ValidationCall& call);
void CheckProposedVias(ValidationCall& call);
void CheckProposedClearances(ValidationCall& call);  // with the hole-to-hole check
void CheckHoleToHole(ValidationCall& call);
void CheckAreaRules(ValidationCall& call);
void CheckProposedViasAgainstBoardCopper(ValidationCall& call);
void CheckBoardViasAgainstProposedCopper(ValidationCall& call);

// The net's rule entry when 0 < net < the rule count.
const NetRule* NetRuleOf(const RoutingConfig& config, int32_t net);

// "(x,y)" in decimal nanometres.
std::string PointText(Point p);

}  // namespace router::routing::validator_detail
