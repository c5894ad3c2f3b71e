#include "routing/graph/via_minimisation.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include "geometry/predicates.h"
#include "routing/graph/route_copper.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

struct Candidate {
  int64_t delta = 0;
  uint64_t layer_rank = 0;
  uint64_t run_index = 0;
  RoutingLayer layer = 0;
};

// The point is an end of one of the run's segments or lies on one. The
// collinearity test is the exact orientation predicate: the plain products of
// two coordinate differences overflow 64 bits for far-apart points.
bool RunPassesThrough(const Run& run, Point point) {
  for (const RouteSegment& segment : run.segments) {
    if (point == segment.start || point == segment.end) return true;
    if (geometry::Orientation(segment.start, segment.end, point) != 0) continue;
    if (point.x >= std::min(segment.start.x, segment.end.x) && point.x <= std::max(segment.start.x, segment.end.x) &&
        point.y >= std::min(segment.start.y, segment.end.y) && point.y <= std::max(segment.start.y, segment.end.y)) {
      return true;
    }
  }
  return false;
}

std::vector<Run> BuildRuns(const RoutePreview& route) {
  std::vector<Run> runs;
  for (size_t i = 0; i < route.segments.size(); ++i) {
    const RouteSegment& segment = route.segments[i];
    const bool continues = i > 0 && segment.start == route.segments[i - 1].end &&
                           segment.layer == route.segments[i - 1].layer &&
                           segment.width == route.segments[i - 1].width && segment.net == route.segments[i - 1].net;
    if (!continues) runs.push_back(Run{{}, segment.layer, segment.net});
    runs.back().segments.push_back(segment);
  }
  return runs;
}

// Two or more runs at the via and not all on one layer; `moved` (when not
// null) is read on `moved_layer` instead of its current layer.
bool Needed(const std::vector<uint64_t>& runs_at, const std::vector<Run>& runs, const Run* moved,
            RoutingLayer moved_layer) {
  if (runs_at.size() < 2) return false;
  const auto layer_of = [&](uint64_t j) { return &runs[j] == moved ? moved_layer : runs[j].layer; };
  const RoutingLayer first = layer_of(runs_at.front());
  return std::any_of(runs_at.begin(), runs_at.end(), [&](uint64_t j) { return layer_of(j) != first; });
}

std::map<std::string, uint64_t> CountByCode(const std::vector<RoutingIssue>& issues) {
  std::map<std::string, uint64_t> counts;
  for (const RoutingIssue& issue : issues) ++counts[issue.code];
  return counts;
}

}  // namespace

ViaMinimisationResult MinimiseVias(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                   const RoutePreview& route) {
  const auto started = std::chrono::steady_clock::now();
  ViaMinimisationResult result;
  result.route = route;
  result.vias_before = result.vias_after = route.vias.size();
  const auto finish = [&]() {
    result.runtime_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    return std::move(result);
  };
  const auto validate = [&](const RoutePreview& preview) {
    return ValidateRoutePreview(board, scope, config, preview).issues;
  };

  std::vector<Run> runs = BuildRuns(route);
  if (route.segments.empty() || route.vias.empty()) {
    result.issues = validate(route);
    result.outcome = "there are no vias to remove";
    return finish();
  }

  std::vector<std::vector<uint64_t>> runs_at(route.vias.size());
  std::vector<std::vector<uint64_t>> vias_on(runs.size());
  for (uint64_t v = 0; v < route.vias.size(); ++v) {
    for (uint64_t j = 0; j < runs.size(); ++j) {
      if (runs[j].net_id == route.vias[v].net && RunPassesThrough(runs[j], route.vias[v].position)) {
        runs_at[v].push_back(j);
        vias_on[j].push_back(v);
      }
    }
  }
  std::vector<std::vector<RoutingLayer>> allowed(runs.size());
  for (uint64_t j = 0; j < runs.size(); ++j) {
    for (uint64_t index = 0; index < config.stackup.Count(); ++index) {
      const RoutingLayer layer = MakeRoutingLayer(index);
      if (config.stackup.Enabled(layer)) allowed[j].push_back(layer);
    }
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net != runs[j].net_id || !RunPassesThrough(runs[j], board.PadBoardPosition(footprint, pad))) continue;
        std::erase_if(allowed[j], [&](RoutingLayer layer) { return !PadOnLayer(config.stackup, pad, footprint, layer); });
      }
    }
  }

  RoutingGeometry geometry = BuildRoutingGeometry(BoardWithCopper(board, config, runs, route.vias), config);
  if (!geometry.Valid()) {
    result.findings = geometry.issues;
    result.issues = validate(route);
    result.outcome = "the routed board has no usable geometry";
    return finish();
  }
  const int64_t reach = config.clearance + config.trace_width / 2;

  while (true) {
    std::vector<Candidate> candidates;
    for (uint64_t j = 0; j < runs.size(); ++j) {
      if (vias_on[j].empty()) continue;
      for (uint64_t k = 0; k < allowed[j].size(); ++k) {
        const RoutingLayer layer = allowed[j][k];
        if (layer == runs[j].layer) continue;
        int64_t delta = 0;
        for (const uint64_t v : vias_on[j]) {
          delta += static_cast<int64_t>(Needed(runs_at[v], runs, &runs[j], layer)) -
                   static_cast<int64_t>(Needed(runs_at[v], runs, nullptr, 0));
        }
        if (delta < 0) candidates.push_back(Candidate{delta, k, j, layer});
      }
    }
    if (candidates.empty()) break;
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return std::tuple(a.delta, a.layer_rank, a.run_index) < std::tuple(b.delta, b.layer_rank, b.run_index);
    });
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : candidates) {
      ++result.flips_tried;
      const Run& run = runs[candidate.run_index];
      const bool legal = std::all_of(run.segments.begin(), run.segments.end(), [&](const RouteSegment& segment) {
        return IsRoutingSegmentLegal(geometry, segment.start, segment.end, candidate.layer, segment.net, reach,
                                     config.angle_policy);
      });
      if (legal) {
        chosen = &candidate;
        break;
      }
    }
    if (!chosen) break;
    Run& run = runs[chosen->run_index];
    run.layer = chosen->layer;
    for (RouteSegment& segment : run.segments) segment.layer = chosen->layer;
    ++result.flips_applied;
    geometry = BuildRoutingGeometry(BoardWithCopper(board, config, runs, route.vias), config);
    if (!geometry.Valid()) {
      result.findings = geometry.issues;
      break;
    }
  }

  RoutePreview reduced;
  for (const Run& run : runs) reduced.segments.insert(reduced.segments.end(), run.segments.begin(), run.segments.end());
  reduced.arcs = route.arcs;
  for (uint64_t v = 0; v < route.vias.size(); ++v) {
    const bool one_layer = runs_at[v].size() >= 2 && !Needed(runs_at[v], runs, nullptr, 0);
    if (!one_layer) reduced.vias.push_back(route.vias[v]);
  }

  result.issues = validate(reduced);
  const std::vector<RoutingIssue> input_issues = validate(route);
  const auto before = CountByCode(input_issues);
  const auto revert = [&]() {
    result.route = route;
    result.issues = input_issues;
  };
  for (const auto& [code, count] : CountByCode(result.issues)) {
    const auto found = before.find(code);
    const uint64_t had = found == before.end() ? 0 : found->second;
    if (count > had) {
      result.findings = result.issues;
      result.outcome = "reassigning layers introduced " + std::to_string(count - had) + " x " + code;
      revert();
      return finish();
    }
  }
  if (reduced.vias.size() == route.vias.size()) {
    result.outcome = result.flips_applied == 0 ? "no run could change layer" : "the flips removed no via";
    revert();
    return finish();
  }
  result.route = std::move(reduced);
  result.improved = true;
  result.vias_after = result.route.vias.size();
  return finish();
}

}  // namespace router::routing
