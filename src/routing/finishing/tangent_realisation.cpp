// The tangent strategy over a whole route: each run of straight copper is
// replaced by the quantised taut path round the obstacles it bends round,
// when that is shorter, leaves no more sharp joins than the run had corners
// and adds no finding on its net; a candidate the validator rejects is tried
// again with obstacles grown by a larger margin.

#include "routing/finishing/tangent_realisation.h"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "geometry/predicates.h"
#include "geometry/rounding.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/curve_realisation_internal.h"
#include "routing/finishing/tangent_realisation_internal.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using tangent_detail::AdmittedRun;
using tangent_detail::ChainSearch;
using tangent_detail::ModelObstacle;
using tangent_detail::Quantised;
using tangent_detail::Run;

int64_t Rounded(double v) { return geometry::RoundToNanometre(v).value_or(0); }

// Interior points where the steps before and after are not parallel.
uint64_t CornersOf(const std::vector<Point>& points) {
  uint64_t corners = 0;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const Point a = points[i - 1], b = points[i], c = points[i + 1];
    // Parallel steps: b - a and c - b have a zero cross product, which is
    // the orientation of a, b, c translated (exact for all of int64).
    if (geometry::Orientation(a, b, c) != 0) ++corners;
  }
  return corners;
}

// One tangent pass; runs of the held nets are left as they are, counted as
// rejected by validation.
CurveRealisationResult TangentPass(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                   const RoutePreview& preview, const CurvePolicy& policy,
                                   const TangentRealisationOptions& options, const RoutingTraceContext& trace,
                                   const std::set<int32_t>& held) {
  CurveRealisationResult result;
  result.preview = preview;
  result.sharp_joins_before = result.sharp_joins_after = SharpInteriorJoins(preview);
  result.tangent = TangentRealisationStats{};
  TangentRealisationStats& stats = *result.tangent;
  if (policy.mode == CurveMode::off) return result;
  if (config.angle_policy != AnglePolicy::any_angle) {
    stats.refusals["TANGENT_NEEDS_ANY_ANGLE"] += 1;
    return result;
  }

  std::vector<Run> runs = tangent_detail::FindRuns(board, scope, preview);
  if (runs.size() > options.maximum_runs) {
    stats.refusals["TANGENT_RUN_BUDGET"] += runs.size() - options.maximum_runs;
    runs.resize(options.maximum_runs);
  }
  stats.runs_considered = runs.size();
  trace.Emit(TraceEvent::curve_realisation_started, [&](RoutingTraceEnvelope& e) {
    e.fields = {TraceText("mode", std::string(CurveModeName(policy.mode))),
                TraceText("algorithm", "tangent_realiser"),
                TraceCount("runs", runs.size()),
                TraceCount("sharp_joins_before", result.sharp_joins_before),
                TraceNanometres("margin_nm", options.margin_nm),
                TraceNanometres("minimum_radius_nm", policy.minimum_radius_nm),
                TraceNanometres("minimum_arc_length_nm", policy.minimum_arc_length_nm),
                TraceField{"maximum_tangent_error_ppm", policy.maximum_tangent_error_ppm, TraceUnit::ppm}};
  });

  std::vector<bool> removed(preview.segments.size(), false);
  std::vector<RouteSegment> new_segments;
  std::vector<RouteArc> new_arcs;
  auto current_copper = [&]() {
    RoutePreview copper;
    for (size_t i = 0; i < preview.segments.size(); ++i) {
      if (!removed[i]) copper.segments.push_back(preview.segments[i]);
    }
    copper.segments.insert(copper.segments.end(), new_segments.begin(), new_segments.end());
    copper.arcs = preview.arcs;
    copper.arcs.insert(copper.arcs.end(), new_arcs.begin(), new_arcs.end());
    copper.vias = preview.vias;
    return copper;
  };

  std::optional<RoutingGeometry> geometry;
  std::optional<int32_t> geometry_net;
  for (uint64_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const RoutingTraceContext run_trace = trace.ForCandidate(i);
    if (!geometry || *geometry_net != run.net) {
      geometry = BuildRoutingGeometry(curve_detail::BoardWithCopper(board, config.stackup, current_copper()), config);
      geometry_net = run.net;
    }
    AdmittedRun admitted{run.points, {}};
    admitted.cumulative_nm.reserve(run.points.size());
    for (size_t k = 0; k < run.points.size(); ++k) {
      admitted.cumulative_nm.push_back(
          k == 0 ? 0.0
                 : admitted.cumulative_nm.back() +
                       std::hypot(static_cast<double>(run.points[k].x) - static_cast<double>(run.points[k - 1].x),
                                  static_cast<double>(run.points[k].y) - static_cast<double>(run.points[k - 1].y)));
    }
    const double run_length = run.points.size() < 2 ? 0.0 : admitted.cumulative_nm.back();
    const uint64_t corners = CornersOf(run.points);

    std::string refusal;
    bool accepted = false;
    // A held net's replacements lost a join before: its runs stay.
    const std::vector<int64_t> no_margins;
    const bool held_net = held.count(run.net) != 0;
    if (held_net) refusal = "TANGENT_REJECTED_BY_VALIDATION";
    for (const int64_t multiplier : held_net ? no_margins : options.margin_multipliers) {
      int64_t margin = 0;
      if (__builtin_mul_overflow(options.margin_nm, multiplier, &margin)) {
        margin = (options.margin_nm < 0) != (multiplier < 0) ? INT64_MIN : INT64_MAX;
      }
      const std::vector<ModelObstacle> obstacles = tangent_detail::ModelObstacles(*geometry, config, run, margin);
      const ChainSearch chain = tangent_detail::SearchChain(admitted, obstacles, options.iteration_budget,
                                                            static_cast<double>(options.margin_nm) * 0.5);
      if (!chain.refusal.empty()) {
        refusal = chain.refusal;
        break;
      }
      const std::vector<TangentDisc> discs = tangent_detail::DiscsOf(chain.members, obstacles);
      run_trace.Emit(TraceEvent::curve_candidate_generated, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::generated;
        e.objects = {TraceObjectId{"candidate", TraceCandidateId(TraceStage::curved_realisation, i)}};
        e.fields = {TraceCount("run", i),
                    TraceCount("net", static_cast<uint64_t>(run.net)),
                    TraceCount("segments", run.segments.size()),
                    TraceCount("chain_discs", chain.members.size()),
                    TraceCount("iterations", chain.iterations),
                    TraceNanometres("margin_nm", margin)};
        e.geometry = TracePathShape{run.points, run.layer};
      });
      if (chain.path.length_nm >= run_length - 1000.0) {
        refusal = "TANGENT_NOT_SHORTER";
        break;
      }
      const Quantised q = tangent_detail::Quantise(chain.path, discs, run.points.front(), run.points.back(), run.layer,
                                                   run.width_nm, run.net, policy);
      if (!q.refusal.empty()) {
        refusal = q.refusal;
        break;
      }
      if (q.length_nm >= run_length - 1000.0 || q.sharp_joins > corners) {
        refusal = "TANGENT_NO_IMPROVEMENT";
        break;
      }
      run_trace.Emit(TraceEvent::tangent_contact_generated, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::generated;
        e.fields = {TraceCount("run", i), TraceCount("arcs", q.arcs.size()),
                    TraceField{"tangent_error_ppm", q.tangent_error_ppm, TraceUnit::ppm}};
        TracePathShape shape{{}, run.layer};
        for (const RouteSegment& s : q.segments) shape.points_nm.push_back(s.start);
        shape.points_nm.push_back(run.points.back());
        e.geometry = std::move(shape);
      });

      const RoutePreview before = current_copper();
      RoutePreview candidate;
      {
        std::vector<bool> in_run(preview.segments.size(), false);
        for (uint64_t s : run.segments) in_run[s] = true;
        for (size_t k = 0; k < preview.segments.size(); ++k) {
          if (!removed[k] && !in_run[k]) candidate.segments.push_back(preview.segments[k]);
        }
        candidate.segments.insert(candidate.segments.end(), new_segments.begin(), new_segments.end());
        candidate.segments.insert(candidate.segments.end(), q.segments.begin(), q.segments.end());
        candidate.arcs = before.arcs;
        candidate.arcs.insert(candidate.arcs.end(), q.arcs.begin(), q.arcs.end());
        candidate.vias = before.vias;
      }
      const ValidationFocus focus{{run.net}};
      const std::string first_new = curve_detail::FirstNewCode(
          curve_detail::SortedCodes(ValidateRoutePreview(board, scope, config, before, focus).issues),
          curve_detail::SortedCodes(ValidateRoutePreview(board, scope, config, candidate, focus).issues));
      if (first_new.empty()) {
        for (uint64_t s : run.segments) removed[s] = true;
        new_segments.insert(new_segments.end(), q.segments.begin(), q.segments.end());
        new_arcs.insert(new_arcs.end(), q.arcs.begin(), q.arcs.end());
        ++stats.runs_realised;
        stats.arcs_added += q.arcs.size();
        stats.sharp_joins_left += q.sharp_joins;
        stats.length_before_nm += run_length;
        stats.length_after_nm += q.length_nm;
        stats.worst_tangent_error_ppm = std::max(stats.worst_tangent_error_ppm, q.tangent_error_ppm);
        if (q.smallest_radius_nm > 0) {
          stats.smallest_radius_nm = stats.smallest_radius_nm == 0
                                         ? q.smallest_radius_nm
                                         : std::min(stats.smallest_radius_nm, q.smallest_radius_nm);
        }
        for (const RouteArc& a : q.arcs) {
          run_trace.Emit(TraceEvent::arc_quantized, [&](RoutingTraceEnvelope& e) {
            e.decision = TraceDecision::generated;
            e.fields = {TraceCount("run", i)};
            e.geometry = TraceArcShape{a.start, a.mid, a.end, a.width, a.layer, a.net};
          });
        }
        run_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
          e.decision = TraceDecision::accepted;
          e.fields = {TraceCount("run", i),
                      TraceCount("arcs", q.arcs.size()),
                      TraceCount("segments", q.segments.size()),
                      TraceCount("sharp_joins", q.sharp_joins),
                      TraceNanometres("length_before_nm", Rounded(run_length)),
                      TraceNanometres("length_after_nm", Rounded(q.length_nm)),
                      TraceNanometres("margin_nm", margin)};
        });
        accepted = true;
        break;
      }
      refusal = "TANGENT_REJECTED_BY_VALIDATION";
      run_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = "TANGENT_REJECTED_BY_VALIDATION";
        e.fields = {TraceCount("run", i), TraceText("first_new_finding", first_new),
                    TraceNanometres("margin_nm", margin), TraceFlag("rolled_back", true)};
      });
    }
    if (!accepted) {
      if (refusal.empty()) refusal = "TANGENT_REJECTED_BY_VALIDATION";
      stats.refusals[refusal] += 1;
      run_trace.Emit(TraceEvent::curve_candidate_disposition, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::rejected;
        e.reason_code = refusal;
        e.fields = {TraceCount("run", i), TraceCount("net", static_cast<uint64_t>(run.net))};
        e.geometry = TracePathShape{run.points, run.layer};
      });
    }
  }

  result.preview = current_copper();
  result.sharp_joins_after = SharpInteriorJoins(result.preview);
  trace.Emit(TraceEvent::curve_realisation_result, [&](RoutingTraceEnvelope& e) {
    if (stats.runs_realised == 0) {
      e.decision = TraceDecision::refused;
      e.reason_code = "CURVE_NOTHING_ACCEPTED";
    } else {
      e.decision = TraceDecision::accepted;
    }
    e.fields = {TraceText("algorithm", "tangent_realiser"),
                TraceCount("runs_considered", stats.runs_considered),
                TraceCount("runs_realised", stats.runs_realised),
                TraceCount("arcs_added", stats.arcs_added),
                TraceCount("sharp_joins_left", stats.sharp_joins_left),
                TraceCount("sharp_joins_before", result.sharp_joins_before),
                TraceCount("sharp_joins_after", result.sharp_joins_after)};
    for (const auto& [code, count] : stats.refusals) e.fields.push_back(TraceCount(code, count));
  });
  return result;
}

}  // namespace

CurveRealisationResult RealiseTangentRoute(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                           const RoutePreview& preview, const CurvePolicy& policy,
                                           const TangentRealisationOptions& options,
                                           const RoutingTraceContext& trace) {
  std::set<int32_t> held;
  for (;;) {
    CurveRealisationResult result = TangentPass(board, scope, config, preview, policy, options, trace, held);
    if (!result.Changed()) return result;
    // Validation judges contacts its own way; a replacement that leaves a
    // pad unjoined in the board's join map is undone by passing again with
    // that net's runs held.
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
