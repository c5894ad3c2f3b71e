// Corner fillets: each corner's legs are shortened to two tangent points and
// joined by an arc tangent to both; the fillet pass keeps a fillet only when
// validation of its net finds exactly what it found before.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "geometry/arc.h"
#include "geometry/arc_cover.h"
#include "geometry/rounding.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/curve_realisation_internal.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using curve_detail::Corner;

constexpr double kPi = 3.141592653589793;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class FilletRefusal : int32_t {
  none = 0,
  straight = 1,
  too_tight = 2,
  ornamental = 3,
  tangent_error = 4,
  construction = 5,
};

std::string FilletRefusalCode(FilletRefusal refusal) {
  switch (refusal) {
    case FilletRefusal::none:
      return "";
    case FilletRefusal::straight:
      return "CURVE_CORNER_STRAIGHT";
    case FilletRefusal::too_tight:
      return "CURVE_RADIUS_TOO_TIGHT";
    case FilletRefusal::ornamental:
      return "CURVE_ARC_ORNAMENTAL";
    case FilletRefusal::tangent_error:
      return "CURVE_TANGENT_ERROR_EXCEEDED";
    case FilletRefusal::construction:
      break;
  }
  return "CURVE_CONSTRUCTION_FAILED";
}

uint64_t& CounterOf(CurveRealisationResult& result, FilletRefusal refusal) {
  switch (refusal) {
    case FilletRefusal::straight:
      return result.rejected_as_straight;
    case FilletRefusal::too_tight:
      return result.rejected_as_too_tight;
    case FilletRefusal::ornamental:
      return result.rejected_as_ornamental;
    case FilletRefusal::tangent_error:
      return result.rejected_by_tangent_error;
    default:
      return result.rejected_by_construction;
  }
}

double Diff(int64_t a, int64_t b) { return static_cast<double>(static_cast<__int128>(a) - b); }

// a - b, none when a coordinate leaves int64.
std::optional<Point> Minus(Point a, Point b) {
  Point out;
  if (__builtin_sub_overflow(a.x, b.x, &out.x) || __builtin_sub_overflow(a.y, b.y, &out.y)) return std::nullopt;
  return out;
}

// The two tangent checks where the arc meets its legs, and the larger error.
// None when a leg direction cannot be formed.
std::optional<int64_t> FilletTangentError(Point corner, Point t1, Point mid, Point t2, int64_t limit) {
  const auto [ts, te] = geometry::ArcEndpointTangents(t1, mid, t2);
  const std::optional<Point> into = Minus(corner, t1);
  const std::optional<Point> out = Minus(t2, corner);
  if (!into || !out) return std::nullopt;
  if (!JoinWithinTangentError(ts, *into, limit) || !JoinWithinTangentError(te, *out, limit)) return std::nullopt;
  return std::max(JoinTangentErrorPpm(te, *out), JoinTangentErrorPpm(ts, *into));
}

std::optional<CornerFillet> BuildFillet(const Corner& corner, const RouteSegment& leg, const CurvePolicy& policy,
                                        FilletRefusal& refusal, double first_limit, double second_limit) {
  const Point p = corner.point;
  const double ax = Diff(corner.first_far.x, p.x), ay = Diff(corner.first_far.y, p.y);
  const double bx = Diff(corner.second_far.x, p.x), by = Diff(corner.second_far.y, p.y);
  const double la = std::hypot(ax, ay);
  const double lb = std::hypot(bx, by);
  if (!(la > 0.0) || !(lb > 0.0)) {
    refusal = FilletRefusal::construction;
    return std::nullopt;
  }
  const double cosine = std::clamp((ax / la) * (bx / lb) + (ay / la) * (by / lb), -1.0, 1.0);
  const double theta = std::acos(cosine);
  if (theta > 3.137592653589793) {
    refusal = FilletRefusal::straight;
    return std::nullopt;
  }
  if (theta < 0.05) {
    refusal = FilletRefusal::too_tight;
    return std::nullopt;
  }
  const double t = std::tan(theta / 2.0);
  const double setback = std::min({static_cast<double>(policy.target_radius_nm) / t, la / 2.0, lb / 2.0,
                                   first_limit, second_limit});
  const double radius = setback * t;
  if (static_cast<double>(policy.minimum_radius_nm) > radius) {
    refusal = FilletRefusal::too_tight;
    return std::nullopt;
  }
  if (static_cast<double>(policy.minimum_arc_length_nm) > (kPi - theta) * radius) {
    refusal = FilletRefusal::ornamental;
    return std::nullopt;
  }
  const double px = static_cast<double>(p.x), py = static_cast<double>(p.y);
  const std::optional<Point> t1 = geometry::RoundToPoint(px + (ax / la) * setback, py + (ay / la) * setback);
  const std::optional<Point> t2 = geometry::RoundToPoint(px + (bx / lb) * setback, py + (by / lb) * setback);
  const double wx = ax / la + bx / lb, wy = ay / la + by / lb;
  const double lw = std::hypot(wx, wy);
  if (!t1 || !t2 || !(lw > 0.0)) {
    refusal = FilletRefusal::construction;
    return std::nullopt;
  }
  const double reach = radius / std::sin(theta / 2.0);
  const std::optional<Point> mid =
      geometry::RoundToPoint(px + (wx / lw) * reach - (wx / lw) * radius, py + (wy / lw) * reach - (wy / lw) * radius);
  const std::optional<int64_t> rounded_radius = geometry::RoundToNanometre(radius);
  if (!mid || !rounded_radius) {
    refusal = FilletRefusal::construction;
    return std::nullopt;
  }
  const RouteArcConstructionResult arc = ConstructRouteArc(*t1, *mid, *t2, leg.layer, leg.width, leg.net);
  if (!arc.Valid()) {
    refusal = FilletRefusal::construction;
    return std::nullopt;
  }
  const std::optional<int64_t> error = FilletTangentError(p, *t1, *mid, *t2, policy.maximum_tangent_error_ppm);
  if (!error) {
    refusal = FilletRefusal::tangent_error;
    return std::nullopt;
  }
  refusal = FilletRefusal::none;
  return CornerFillet{arc.arc, *t1, *t2, *rounded_radius, *error};
}

// -1, 0 or 1 as a is below, at or above b (no difference is formed).
int64_t SignOf(int64_t a, int64_t b) { return (a > b) - (a < b); }

// The right-angle fillet whose ends and centre lie on the output grid; none
// where the grid variant does not apply or does not fit (the caller falls
// back to the plain fillet).
std::optional<CornerFillet> GridFillet(Point p, Point a, Point b, const RouteSegment& leg, const CurvePolicy& policy,
                                       double first_limit, double second_limit, int64_t quantum) {
  if (quantum <= 1 || p.x % quantum != 0 || p.y % quantum != 0) return std::nullopt;
  const bool a_vertical = a.x == p.x, a_horizontal = a.y == p.y;
  const bool b_vertical = b.x == p.x, b_horizontal = b.y == p.y;
  if (a_vertical == a_horizontal || b_vertical == b_horizontal || a_vertical == b_vertical) return std::nullopt;
  const Point u1{SignOf(a.x, p.x), SignOf(a.y, p.y)};
  const Point u2{SignOf(b.x, p.x), SignOf(b.y, p.y)};
  const double first_length = std::fabs(Diff(a.x, p.x)) + std::fabs(Diff(a.y, p.y));
  const double second_length = std::fabs(Diff(b.x, p.x)) + std::fabs(Diff(b.y, p.y));
  const double largest = std::min({static_cast<double>(policy.target_radius_nm), first_length / 2.0,
                                   second_length / 2.0, first_limit, second_limit});
  if (quantum > std::numeric_limits<int64_t>::max() / 5) return std::nullopt;
  // Arcs on a grid need a step the lattice midpoints can meet: a multiple of 5.
  const int64_t step = quantum % 5 == 0 ? quantum : 5 * quantum;
  const std::optional<int64_t> steps = geometry::RoundToNanometre(std::floor(largest / static_cast<double>(step)));
  if (!steps) return std::nullopt;
  __int128 wide_radius = static_cast<__int128>(*steps) * step;
  if (wide_radius <= 0 || wide_radius > (int64_t{1} << 40)) return std::nullopt;
  const auto radius = static_cast<int64_t>(wide_radius);
  if (radius < policy.minimum_radius_nm ||
      static_cast<double>(policy.minimum_arc_length_nm) > static_cast<double>(radius) * 1.5707963267948966) {
    return std::nullopt;
  }
  Point t1, t2, centre;
  if (__builtin_add_overflow(p.x, radius * u1.x, &t1.x) || __builtin_add_overflow(p.y, radius * u1.y, &t1.y) ||
      __builtin_add_overflow(p.x, radius * u2.x, &t2.x) || __builtin_add_overflow(p.y, radius * u2.y, &t2.y) ||
      __builtin_add_overflow(t1.x, radius * u2.x, &centre.x) ||
      __builtin_add_overflow(t1.y, radius * u2.y, &centre.y)) {
    return std::nullopt;
  }
  const std::optional<Point> mid = geometry::LatticeMidOfMinorArc(t1, t2, centre, 5000);
  if (!mid) return std::nullopt;
  const RouteArcConstructionResult arc = ConstructRouteArc(t1, *mid, t2, leg.layer, leg.width, leg.net);
  if (!arc.Valid()) return std::nullopt;
  const std::optional<int64_t> error = FilletTangentError(p, t1, *mid, t2, policy.maximum_tangent_error_ppm);
  if (!error) return std::nullopt;
  return CornerFillet{arc.arc, t1, t2, radius, *error};
}

// ---------------------------------------------------------------------------
// The fillet pass

struct FilletPass {
  const Board& board;
  const RoutingScope& scope;
  const RoutingConfig& config;
  const RoutePreview& input;
  const CurvePolicy& policy;
  const RoutingTraceContext& trace;
  RoutingControl* control;
  // Nets whose fillets lost a join in an earlier pass: their corners stay.
  const std::set<int32_t>& held;
};

void EmitResult(const RoutingTraceContext& trace, const CurveRealisationResult& result, const CurvePolicy& policy) {
  trace.Emit(TraceEvent::curve_realisation_result, [&](RoutingTraceEnvelope& e) {
    e.decision = result.Changed() ? TraceDecision::accepted : TraceDecision::refused;
    if (!result.Changed()) e.reason_code = "CURVE_NOTHING_ACCEPTED";
    e.fields = {TraceText("mode", std::string(CurveModeName(policy.mode))),
                TraceCount("corners_considered", result.corners_considered),
                TraceCount("corners_curved", result.corners_curved),
                TraceCount("rejected_as_straight", result.rejected_as_straight),
                TraceCount("rejected_as_too_tight", result.rejected_as_too_tight),
                TraceCount("rejected_as_ornamental", result.rejected_as_ornamental),
                TraceCount("rejected_by_tangent_error", result.rejected_by_tangent_error),
                TraceCount("rejected_by_construction", result.rejected_by_construction),
                TraceCount("rejected_by_validation", result.rejected_by_validation),
                TraceCount("sharp_joins_before", result.sharp_joins_before),
                TraceCount("sharp_joins_after", result.sharp_joins_after),
                TraceField{"worst_tangent_error_ppm", result.worst_tangent_error_ppm, TraceUnit::ppm},
                TraceNanometres("smallest_radius_nm", result.smallest_radius_nm)};
    for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
  });
}

// The candidate copper: the corner's legs end at the tangent points, the arc
// follows the existing arcs, and zero-length segments are dropped.
RoutePreview WithFillet(const RoutePreview& current, const Corner& corner, const CornerFillet& fillet) {
  RoutePreview candidate = current;
  RouteSegment& first = candidate.segments[corner.first_segment];
  (first.start == corner.point ? first.start : first.end) = fillet.first_tangent_point;
  RouteSegment& second = candidate.segments[corner.second_segment];
  (second.start == corner.point ? second.start : second.end) = fillet.second_tangent_point;
  candidate.arcs.push_back(fillet.arc);
  std::erase_if(candidate.segments, [](const RouteSegment& s) { return s.start == s.end; });
  return candidate;
}

CurveRealisationResult FilletRouteWith(const FilletPass& pass, bool focused) {
  const RoutePreview& input = pass.input;
  const CurvePolicy& policy = pass.policy;
  const RoutingTraceContext& trace = pass.trace;
  CurveRealisationResult result;
  result.preview = input;
  result.sharp_joins_before = result.sharp_joins_after = SharpInteriorJoins(input);
  if (policy.mode == CurveMode::off) {
    trace.Emit(TraceEvent::curve_realisation_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "CURVE_MODE_OFF";
      e.fields = {TraceText("mode", std::string(CurveModeName(policy.mode))),
                  TraceCount("sharp_joins_before", result.sharp_joins_before)};
    });
    return result;
  }

  const RoutingGeometry geometry = BuildRoutingGeometry(pass.board, pass.config);
  auto validate = [&](const RoutePreview& copper, const ValidationFocus& focus) {
    return curve_detail::SortedCodes(
        ValidateRoutePreview(pass.board, pass.scope, pass.config, copper, focus, geometry, true).issues);
  };
  const std::vector<std::string> baseline = validate(input, ValidationFocus{});
  std::map<int32_t, std::vector<std::string>> net_baselines;

  const std::vector<Corner> corners = curve_detail::FindCorners(input);
  result.corners_considered = std::min<uint64_t>(corners.size(), policy.maximum_corners);
  trace.Emit(TraceEvent::curve_realisation_started, [&](RoutingTraceEnvelope& e) {
    e.fields = {TraceText("mode", std::string(CurveModeName(policy.mode))),
                TraceText("algorithm", "fillet_baseline"),
                TraceCount("corners_found", corners.size()),
                TraceCount("corners_considered", result.corners_considered),
                TraceCount("sharp_joins_before", result.sharp_joins_before),
                TraceCount("segments", input.segments.size()),
                TraceCount("arcs", input.arcs.size()),
                TraceNanometres("target_radius_nm", policy.target_radius_nm),
                TraceNanometres("minimum_radius_nm", policy.minimum_radius_nm),
                TraceNanometres("minimum_arc_length_nm", policy.minimum_arc_length_nm),
                TraceField{"maximum_tangent_error_ppm", policy.maximum_tangent_error_ppm, TraceUnit::ppm},
                TraceCount("baseline_findings", baseline.size())};
  });

  RoutePreview& current = result.preview;
  // The corners of the current copper. Only an accepted fillet changes the
  // copper, so they are found again only then, not for every corner.
  std::vector<Corner> current_corners = corners;
  for (uint64_t i = 0; i < result.corners_considered; ++i) {
    PublishProgress(pass.control, RoutingStage::Curving, i, result.corners_considered,
                    "curve realisation: corner " + std::to_string(i + 1) + " of " +
                        std::to_string(result.corners_considered));
    const Corner& wanted = corners[i];
    const RouteSegment& wanted_leg = input.segments[wanted.first_segment];
    const RoutingTraceContext candidate_trace = trace.ForCandidate(i);
    // Two nets' corners, or one net's on two layers, may share a point: the
    // corner is the one of the same net and layer at the point.
    const Corner* found = nullptr;
    for (const Corner& c : current_corners) {
      const RouteSegment& leg = current.segments[c.first_segment];
      if (c.point == wanted.point && leg.net == wanted_leg.net && leg.layer == wanted_leg.layer) {
        found = &c;
        break;
      }
    }
    if (found == nullptr) {
      candidate_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = "CURVE_CORNER_CONSUMED";
        e.fields = {TraceCount("corner", i)};
        e.geometry = TracePoint{wanted.point, wanted_leg.layer};
      });
      continue;
    }
    const Corner corner = *found;
    const RouteSegment leg = current.segments[corner.first_segment];
    candidate_trace.Emit(TraceEvent::curve_candidate_generated, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.objects = {TraceObjectId{"candidate", TraceCandidateId(TraceStage::curved_realisation, i)}};
      e.fields = {TraceCount("corner", i), TraceCount("first_segment", corner.first_segment),
                  TraceCount("second_segment", corner.second_segment)};
      e.geometry = TracePoint{corner.point, leg.layer};
    });
    if (pass.held.count(leg.net) != 0) {
      ++result.rejected_by_validation;
      candidate_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = "CURVE_REJECTED_BY_VALIDATION";
        e.fields = {TraceCount("corner", i), TraceCount("baseline_findings", baseline.size()),
                    TraceFlag("rolled_back", true)};
      });
      continue;
    }
    FilletRefusal refusal = FilletRefusal::none;
    const std::optional<CornerFillet> fillet = BuildFillet(corner, leg, policy, refusal, kInfinity, kInfinity);
    if (!fillet) {
      candidate_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = FilletRefusalCode(refusal);
        e.fields = {TraceCount("corner", i)};
        e.geometry = TracePoint{corner.point, leg.layer};
      });
      ++CounterOf(result, refusal);
      continue;
    }
    candidate_trace.Emit(TraceEvent::tangent_contact_generated, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.fields = {TraceCount("corner", i), TraceField{"tangent_error_ppm", fillet->tangent_error_ppm, TraceUnit::ppm},
                  TraceField{"maximum_tangent_error_ppm", policy.maximum_tangent_error_ppm, TraceUnit::ppm}};
      e.geometry = TracePathShape{{fillet->first_tangent_point, corner.point, fillet->second_tangent_point}, leg.layer};
    });
    candidate_trace.Emit(TraceEvent::radius_adjusted, [&](RoutingTraceEnvelope& e) {
      if (fillet->radius_nm < policy.target_radius_nm) {
        e.decision = TraceDecision::accepted;
        e.reason_code = "CURVE_RADIUS_CAPPED_BY_LEG";
      } else {
        e.decision = TraceDecision::generated;
      }
      e.fields = {TraceCount("corner", i), TraceNanometres("radius_nm", fillet->radius_nm),
                  TraceNanometres("target_radius_nm", policy.target_radius_nm),
                  TraceNanometres("minimum_radius_nm", policy.minimum_radius_nm)};
    });
    candidate_trace.Emit(TraceEvent::arc_quantized, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.fields = {TraceCount("corner", i)};
      const RouteArc& a = fillet->arc;
      e.geometry = TraceArcShape{a.start, a.mid, a.end, a.width, a.layer, a.net};
    });

    RoutePreview candidate = WithFillet(current, corner, *fillet);
    bool agrees = false;
    if (focused) {
      const int32_t net = fillet->arc.net;
      const ValidationFocus focus{{net}};
      auto it = net_baselines.find(net);
      if (it == net_baselines.end()) it = net_baselines.emplace(net, validate(current, focus)).first;
      std::vector<std::string> codes = validate(candidate, focus);
      agrees = codes == it->second;
      if (agrees) it->second = std::move(codes);
    } else {
      agrees = validate(candidate, ValidationFocus{}) == baseline;
    }
    if (!agrees) {
      ++result.rejected_by_validation;
      candidate_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = "CURVE_REJECTED_BY_VALIDATION";
        e.fields = {TraceCount("corner", i), TraceCount("baseline_findings", baseline.size()),
                    TraceFlag("rolled_back", true)};
      });
      continue;
    }
    current = std::move(candidate);
    current_corners = curve_detail::FindCorners(current);
    ++result.corners_curved;
    candidate_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::accepted;
      e.fields = {TraceCount("corner", i), TraceNanometres("radius_nm", fillet->radius_nm),
                  TraceField{"tangent_error_ppm", fillet->tangent_error_ppm, TraceUnit::ppm},
                  TraceCount("segments", current.segments.size()), TraceCount("arcs", current.arcs.size())};
    });
    result.worst_tangent_error_ppm = std::max(result.worst_tangent_error_ppm, fillet->tangent_error_ppm);
    result.smallest_radius_nm = result.smallest_radius_nm == 0
                                    ? fillet->radius_nm
                                    : std::min(result.smallest_radius_nm, fillet->radius_nm);
  }

  if (focused && result.corners_curved > 0 && validate(current, ValidationFocus{}) != baseline) {
    trace.Emit(TraceEvent::curve_realisation_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "CURVE_FOCUSED_GATE_DISAGREED";
    });
    return FilletRouteWith(pass, false);
  }

  result.sharp_joins_after = SharpInteriorJoins(current);
  if (policy.mode == CurveMode::require_curves && result.sharp_joins_after > 0) {
    result.issues.push_back(RoutingIssue{"CURVE_SHARP_JOIN_REMAINS", std::to_string(result.sharp_joins_after) +
                                                                         " interior join(s) could not be curved"});
  }
  EmitResult(trace, result, policy);
  return result;
}

}  // namespace

CornerFilletResult ConstructCornerFillet(Point corner, Point first_far, Point second_far,
                                         const RouteSegment& first_leg, const CurvePolicy& policy,
                                         int64_t first_limit, int64_t second_limit, int64_t grid_quantum) {
  const double la = first_limit > 0 ? static_cast<double>(first_limit) : kInfinity;
  const double lb = second_limit > 0 ? static_cast<double>(second_limit) : kInfinity;
  CornerFilletResult result;
  if (std::optional<CornerFillet> grid =
          GridFillet(corner, first_far, second_far, first_leg, policy, la, lb, grid_quantum)) {
    result.fillet = std::move(grid);
    return result;
  }
  FilletRefusal refusal = FilletRefusal::none;
  result.fillet = BuildFillet(Corner{0, 0, corner, first_far, second_far}, first_leg, policy, refusal, la, lb);
  result.refusal = FilletRefusalCode(refusal);
  return result;
}

CurveRealisationResult FilletRoute(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                   const RoutePreview& preview, const CurvePolicy& policy,
                                   const RoutingTraceContext& trace, RoutingControl* control) {
  std::set<int32_t> held;
  for (;;) {
    CurveRealisationResult result =
        FilletRouteWith(FilletPass{board, scope, config, preview, policy, trace, control, held}, true);
    if (result.corners_curved == 0) return result;
    // Validation judges contacts its own way; a fillet that leaves a pad
    // unjoined in the board's join map (its corner end moved out of the pad,
    // off a via or out of a fill) is undone by passing again with that net's
    // corners held.
    bool grew = false;
    for (const int32_t net : curve_detail::NetsLosingJoins(board, config.stackup, preview, result.preview)) {
      grew = held.insert(net).second || grew;
    }
    if (!grew) return result;
    trace.Emit(TraceEvent::curve_realisation_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "CURVE_JOIN_LOST";
      e.fields = {TraceCount("nets", held.size())};
    });
  }
}

}  // namespace router::routing
