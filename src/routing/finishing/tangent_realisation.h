#pragma once

// The tangent strategy of curving: a run of straight copper is replaced by
// the taut path that wraps the obstacles it bends round, common tangents
// between obstacle discs joined by arcs on them, like a string pulled round
// pegs. `TangentPathThrough` builds that path in real coordinates for an
// ordered chain of discs, `QuantiseTangentPath` turns it into integer copper
// (the sketch router uses both), and `RealiseTangentRoute` does it for every
// run of a finished route, keeping a replacement only when it is shorter and
// adds no finding on its net.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct CurvePolicy;
struct CurveRealisationResult;
class RoutingTraceContext;
struct RoutingScope;

// ---------------------------------------------------------------------------
// Tangent paths through discs

// One disc the path goes round. side +1: the disc lies to the left of the
// direction of travel ((dx, dy) turned by +90 degrees) and the path turns
// round it counter-clockwise; -1: to the right, clockwise.
struct TangentDisc {
  double centre_x = 0.0;
  double centre_y = 0.0;
  double radius_nm = 0.0;
  int32_t side = 1;
};

struct TangentPoint {
  double x = 0.0;
  double y = 0.0;
};

struct TangentPiece {
  bool is_arc = false;
  TangentPoint from;
  TangentPoint to;
  uint64_t disc = 0;           // arcs: index of the disc; segments: 0
  double sweep_radians = 0.0;  // arcs: in [0, 2 pi) in the disc's direction
};

// A found path alternates segment, arc, segment, ..., segment (2 x discs + 1
// pieces); a refused or flagged one has no pieces and length 0.
struct TangentPath {
  std::vector<TangentPiece> pieces;
  // "", "TANGENT_DEGENERATE", "TANGENT_END_INSIDE_OBSTACLE" or
  // "TANGENT_NO_ROOM_BETWEEN".
  std::string refusal;
  uint64_t redundant_disc = 0;  // meaningful only with has_redundant_disc
  bool has_redundant_disc = false;
  double length_nm = 0.0;
};

// The taut path from `from` to `to` round the discs in order, each on its
// side; or a refusal; or the one disc that makes the chain slack (the caller
// drops it and asks again).
TangentPath TangentPathThrough(Point from, Point to, const std::vector<TangentDisc>& discs);

// ---------------------------------------------------------------------------
// Quantising tangent paths

struct QuantisedTangentPath {
  std::vector<RouteSegment> segments;  // in path order
  std::vector<RouteArc> arcs;          // in path order
  uint64_t sharp_joins = 0;
  double length_nm = 0.0;
  std::string refusal;  // "" or "TANGENT_ARC_CONSTRUCTION"
};

// Integer copper for a found path of `TangentPathThrough` over the same
// discs, between the integer ends it was built for. Of the policy only the
// minimum radius, minimum arc length and tangent-error limit are read.
// Callers include "routing/finishing/curve_realisation.h" for the policy.
QuantisedTangentPath QuantiseTangentPath(const TangentPath& path, const std::vector<TangentDisc>& discs, Point from,
                                         Point to, RoutingLayer layer, int64_t width, int32_t net,
                                         const CurvePolicy& policy);

// ---------------------------------------------------------------------------
// Tangent route realisation

struct TangentRealisationOptions {
  int64_t margin_nm = 2000;
  std::vector<int64_t> margin_multipliers{1, 4, 16};
  uint64_t iteration_budget = 256;
  uint64_t maximum_runs = 4096;
};

// Member names are also the run-record keys.
struct TangentRealisationStats {
  uint64_t runs_considered = 0;
  uint64_t runs_realised = 0;
  uint64_t arcs_added = 0;
  uint64_t sharp_joins_left = 0;
  std::map<std::string, uint64_t> refusals;  // refused runs per code
  double length_before_nm = 0.0;
  double length_after_nm = 0.0;
  int64_t worst_tangent_error_ppm = 0;
  int64_t smallest_radius_nm = 0;

  friend bool operator==(const TangentRealisationStats&, const TangentRealisationStats&) = default;
};

// Fills only the result's `preview`, `sharp_joins_before`,
// `sharp_joins_after` and `tangent`. Callers include
// "routing/finishing/curve_realisation.h" for the result and policy.
CurveRealisationResult RealiseTangentRoute(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                           const RoutePreview& preview, const CurvePolicy& policy,
                                           const TangentRealisationOptions& options,
                                           const RoutingTraceContext& trace);

}  // namespace router::routing
