#pragma once

// The curving stage: the sharp interior corners of a finished route become
// circular arcs. Under the fillet strategy every qualifying corner is rounded
// in place by an arc tangent to both legs; under the tangent strategy runs of
// straight copper are first replaced by tangent chains round the obstacles
// (tangent_realisation.h) and what is left is filleted. Every fillet is
// validated and one that changes the findings is dropped, so the stage only
// removes corners, never adds problems.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/finishing/tangent_realisation.h"
#include "routing/model/routing_model.h"

namespace router::routing {

class RoutingControl;
class RoutingTraceContext;
struct RoutingScope;

// ---------------------------------------------------------------------------
// Vocabulary

// Settings texts "off", "prefer", "require".
enum class CurveMode : int32_t {
  off = 0,
  prefer_curves = 1,
  // As prefer, and every sharp interior join left afterwards is an issue.
  require_curves = 2,
};

// Any value other than tangent behaves as fillet.
enum class CurveStrategy : int32_t {
  fillet = 0,
  tangent = 1,
};

// "tangent" for 1, "fillet" for anything else.
std::string_view CurveStrategyName(CurveStrategy strategy);
// The trace text: "off", "prefer_curves", "require_curves", else "unknown".
std::string_view CurveModeName(CurveMode mode);

struct CurvePolicy {
  CurveMode mode = CurveMode::off;
  CurveStrategy strategy = CurveStrategy::fillet;
  int64_t target_radius_nm = 500000;
  int64_t minimum_radius_nm = 100000;
  int64_t minimum_arc_length_nm = 20000;
  int64_t maximum_tangent_error_ppm = 10000;
  // Carried with the curve settings; no curving or finishing step reads it.
  int64_t cover_target_error = 1000;
  uint64_t maximum_corners = 4096;

  friend bool operator==(const CurvePolicy&, const CurvePolicy&) = default;
};

// Member names are also the run-record keys.
struct CurveRealisationResult {
  RoutePreview preview;
  uint64_t corners_considered = 0;
  uint64_t corners_curved = 0;
  uint64_t rejected_as_straight = 0;
  uint64_t rejected_as_too_tight = 0;
  uint64_t rejected_as_ornamental = 0;
  uint64_t rejected_by_tangent_error = 0;
  uint64_t rejected_by_construction = 0;
  uint64_t rejected_by_validation = 0;
  uint64_t sharp_joins_before = 0;
  uint64_t sharp_joins_after = 0;
  int64_t worst_tangent_error_ppm = 0;
  int64_t smallest_radius_nm = 0;
  std::vector<RoutingIssue> issues;
  std::optional<TangentRealisationStats> tangent;  // only when the tangent strategy ran

  // A fillet was accepted, or the tangent pass realised a run.
  bool Changed() const;
};

// Corners (two straight segments of one net meeting on one layer with
// nothing else of the net there) that turn by more than 0.004 rad.
uint64_t SharpInteriorJoins(const RoutePreview& preview);

// The sine of the angle between two directions in parts per million, rounded
// up; 1000000 when either is zero; opposite directions give 0.
int64_t JoinTangentErrorPpm(Point a, Point b);
// Exactly: a.b > 0 and the sine is at most `limit` ppm. Below 0 nothing is
// within; from 1000000 on, every pair with a.b > 0.
bool JoinWithinTangentError(Point a, Point b, int64_t limit);

// ---------------------------------------------------------------------------
// Corner fillets

struct CornerFillet {
  RouteArc arc;  // first tangent point, mid, second tangent point
  Point first_tangent_point;
  Point second_tangent_point;
  int64_t radius_nm = 0;
  int64_t tangent_error_ppm = 0;
};

struct CornerFilletResult {
  std::optional<CornerFillet> fillet;
  std::string refusal;  // "" when built, else a "CURVE_" code
};

// The fillet of one corner. A limit of 0 or less means none; with a quantum
// above 1 a right-angle corner on that grid with axis-parallel legs gets a
// fillet whose ends and centre lie on the grid, when one fits.
CornerFilletResult ConstructCornerFillet(Point corner, Point first_far, Point second_far,
                                         const RouteSegment& first_leg, const CurvePolicy& policy,
                                         int64_t first_limit, int64_t second_limit, int64_t grid_quantum);

// The fillet pass: every corner (at most `maximum_corners`) rounded where a
// fillet passes its checks and leaves the findings of its net unchanged.
CurveRealisationResult FilletRoute(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                   const RoutePreview& preview, const CurvePolicy& policy,
                                   const RoutingTraceContext& trace, RoutingControl* control);

// ---------------------------------------------------------------------------
// Curving stage entry

// The fillet pass, or under the tangent strategy (mode not off) the tangent
// pass followed by the fillet pass.
CurveRealisationResult RealiseCurves(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                     const RoutePreview& preview, const CurvePolicy& policy,
                                     const RoutingTraceContext& trace, RoutingControl* control);

}  // namespace router::routing
