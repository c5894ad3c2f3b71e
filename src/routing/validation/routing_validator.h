#pragma once

// Route validation: the checks that judge a board, its configuration and the
// copper routers propose against the design rules. Every stage that lays or
// changes copper asks `ValidateRoutePreview` before it applies the copper;
// the answer is a list of findings in a fixed order, never an exception.

#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/validation/routing_scope.h"

namespace router::routing {

struct RoutingGeometry;
class PadBoxScreen;

// True when the pad's own outline (at least three points) covers all four
// corners of its size rectangle around the anchor. Both are taken in the
// pad's own frame: no rotation, drill offset or placement is applied, and the
// half sizes truncate toward zero. The routing geometry adds a separate
// anchor obstacle for a pad whose outline does not cover its rectangle.
bool CustomPadPolygonCoversAnchor(const Pad& pad);

// ---------------------------------------------------------------------------
// Capability check

// Every finding of one capability check, in the order the checks ran.
struct RoutingCapabilityReport {
  std::vector<RoutingIssue> issues;

  bool Allowed() const { return issues.empty(); }
};

// Whether the board and the configuration stay within what the routers can
// handle: sane basic values, a routing stack-up that fits the board, poured
// nets that exist, a usable outline, pad shapes the obstacle model knows and
// no track arc the board reader gave up on. Every check runs on every call;
// nothing is thrown for bad input.
RoutingCapabilityReport EvaluateRoutingCapabilities(const Board& board, const RoutingConfig& config);

// The pad's shape text is exactly "custom" and its outline has at least three
// points.
bool CustomPadIsRoutable(const Pad& pad);

// ---------------------------------------------------------------------------
// Route validation

// The nets a validation is restricted to: ascending, without repeats. Empty
// means everything is validated.
struct ValidationFocus {
  std::vector<int32_t> nets;

  // Binary search; false for an empty focus.
  bool Includes(int32_t net) const;
};

// Every finding of one validation, in the order the checks found them.
struct RouteValidationReport {
  std::vector<RoutingIssue> issues;

  bool Valid() const { return issues.empty(); }
};

// Judges proposed copper against the design rules, in this order: the
// capability check, the scope, the obstacle model's own findings, each
// segment, each arc, each via, clearance between proposed objects (with the
// hole-to-hole spacing), area rules, surface-pad entry, net connectivity, and
// how proposed and board vias meet each other's copper. Nothing stops the
// check early and nothing is thrown; messages name proposed objects by their
// index in the full preview.
//
// The four-argument form validates everything. The focus form validates only
// the focus nets' copper (and other copper that comes too close to it),
// building the obstacle model for the call. The last form takes an obstacle
// model built from the same board and configuration, whose verdict memo keeps
// segment verdicts across calls; without `check_connectivity` no
// "ROUTING_TERMINALS_DISCONNECTED" is reported.
RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview);
RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus);
RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus, const RoutingGeometry& geometry,
                                           bool check_connectivity);

// The board's pads, tracks, track arcs, vias and zones by net, each list in
// board order, so that a check of one net walks that net's items instead of
// the whole board's. A caller that appends copper to its board appends the
// new items' indices with `ListAppendedCopper`.
struct BoardNetLists {
  using PadRef = std::pair<uint64_t, uint64_t>;  // footprint index, pad index

  std::map<int32_t, std::vector<PadRef>> pads;
  std::map<int32_t, std::vector<uint64_t>> tracks;
  std::map<int32_t, std::vector<uint64_t>> arcs;
  std::map<int32_t, std::vector<uint64_t>> vias;
  std::map<int32_t, std::vector<uint64_t>> zones;

  // The net's list, empty when the net has none.
  std::span<const PadRef> PadsOf(int32_t net) const { return Find(pads, net); }
  std::span<const uint64_t> TracksOf(int32_t net) const { return Find(tracks, net); }
  std::span<const uint64_t> ArcsOf(int32_t net) const { return Find(arcs, net); }
  std::span<const uint64_t> ViasOf(int32_t net) const { return Find(vias, net); }
  std::span<const uint64_t> ZonesOf(int32_t net) const { return Find(zones, net); }

 private:
  template <typename Value>
  static std::span<const Value> Find(const std::map<int32_t, std::vector<Value>>& table, int32_t net) {
    const auto found = table.find(net);
    if (found == table.end()) return {};
    return found->second;
  }
};

// Lists every item of the board by net.
BoardNetLists ListBoardNets(const Board& board);

// Lists the board's tracks from `first_track` and vias from `first_via` on,
// which the caller has just appended.
void ListAppendedCopper(BoardNetLists& lists, const Board& board, uint64_t first_track, uint64_t first_via);

// What a caller that validates net after net on one working board already
// holds for that board, so that a validation costs what its copper costs
// rather than what the board costs. Each given item must stand for exactly
// the board and configuration of the call; anything not given is worked out.
struct ValidationKnowledge {
  // The capability report of the board and configuration (tracks and vias,
  // which the check does not read, aside).
  const RoutingCapabilityReport* capabilities = nullptr;
  // A screen of the board's pads in front of the via-on-pad check.
  const PadBoxScreen* pads = nullptr;
  // The board's items by net, for the checks that follow one net's copper.
  const BoardNetLists* nets = nullptr;
};

// The last form with what the caller knows.
RouteValidationReport ValidateRoutePreview(const Board& board, const RoutingScope& scope,
                                           const RoutingConfig& config, const RoutePreview& preview,
                                           const ValidationFocus& focus, const RoutingGeometry& geometry,
                                           bool check_connectivity, const ValidationKnowledge& known);

// The surface-pad entry check alone ("ROUTING_SMD_PAD_ENTRY",
// "ROUTING_SMD_PAD_LAYER_MISMATCH") over the scope's nets, for stages that
// change finished copper and need nothing else judged.
std::vector<RoutingIssue> ValidateRoutePadCoupling(const Board& board, const RoutingScope& scope,
                                                   const RoutingConfig& config, const RoutePreview& preview,
                                                   const RoutingGeometry& geometry);

// The tolerance of every surface-pad entry and escape test: half the output
// quantum when it is above 5 nm, else 2 nm.
int64_t SurfacePadTolerance(const RoutingConfig& config);

// ---------------------------------------------------------------------------
// Via-centre contact and neck width

// The copper of `net` in the preview that is joined to a via's centre inside
// the via's own area (`radius` around `centre`): a chain of contacts, each
// within the radius plus the larger half width of the centre, that leads to a
// segment or arc running exactly through the centre. One flag per preview
// segment, then one per preview arc.
std::pair<std::vector<bool>, std::vector<bool>> CopperJoinedThroughViaCentre(const RoutePreview& preview,
                                                                             Point centre, int64_t radius,
                                                                             int32_t net);

// Whether copper of `net` may run at `width`, narrower than its rule width,
// from `a` to `b`: inside an area rule whose minimum admits the width, or,
// with neck-down allowed, with both ends near one pad of the net. False for
// copper at or above its rule width.
bool NeckWidthAllowed(const Board& board, const RoutingConfig& config, int32_t net, int64_t width, Point a,
                      Point b);

}  // namespace router::routing
