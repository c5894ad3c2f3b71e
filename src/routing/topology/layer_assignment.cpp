// Layer assignment by saturation-first colouring of section ranges, with
// bounded rounds of cutting ranges at unresolved constraints.

#include "routing/topology/layer_assignment.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "geometry/integer_sqrt.h"

namespace router::routing {

namespace {

constexpr uint64_t kNone = ~uint64_t{0};

enum class ConstraintKind : int32_t { crossing = 0, proximity = 1, feedback = 2 };

struct LayerConstraint {
  uint64_t source = 0;
  ConstraintKind kind = ConstraintKind::crossing;
  uint64_t first_section = 0;
  uint64_t second_section = 0;
  uint64_t first_position = 0;
  uint64_t second_position = 0;
};

struct Range {
  uint64_t section = 0;
  uint64_t first_position = 0;
  uint64_t last_position = 0;
};

struct Attempt {
  std::vector<Range> ranges;
  std::vector<uint64_t> colours;
  std::vector<uint64_t> unresolved;
};

uint64_t PositionCount(const TopologicalSection& section) {
  return section.triangles.empty() ? 1 : section.triangles.size();
}

class Colouring {
 public:
  Colouring(const TopologicalSearchResult& search, const geometry::RoutingPartition& partition,
            const RoutingConfig& config, const std::vector<LayerConstraint>& constraints, uint64_t layers)
      : search_(search), partition_(partition), config_(config), constraints_(constraints), layers_(layers) {}

  Attempt Run(std::vector<Range> working) const;

 private:
  // Range index per position of every section.
  std::vector<std::vector<uint64_t>> PositionMap(const std::vector<Range>& ranges) const;
  std::vector<uint64_t> Colour(const std::vector<std::set<uint64_t>>& neighbours) const;

  const TopologicalSearchResult& search_;
  const geometry::RoutingPartition& partition_;
  const RoutingConfig& config_;
  const std::vector<LayerConstraint>& constraints_;
  const uint64_t layers_;
};

std::vector<std::vector<uint64_t>> Colouring::PositionMap(const std::vector<Range>& ranges) const {
  std::vector<std::vector<uint64_t>> map(search_.sections.size());
  for (uint64_t s = 0; s < search_.sections.size(); ++s) map[s].assign(PositionCount(search_.sections[s]), kNone);
  for (uint64_t i = 0; i < ranges.size(); ++i) {
    std::vector<uint64_t>& positions = map[ranges[i].section];
    for (uint64_t p = ranges[i].first_position; p <= ranges[i].last_position && p < positions.size(); ++p) {
      positions[p] = i;
    }
  }
  return map;
}

// Saturation first: the uncoloured range with the most distinct neighbour
// colours, then the most neighbours, then the lowest index.
std::vector<uint64_t> Colouring::Colour(const std::vector<std::set<uint64_t>>& neighbours) const {
  const uint64_t n = neighbours.size();
  std::vector<uint64_t> colours(n, kNone);
  std::vector<std::vector<uint64_t>> seen(n, std::vector<uint64_t>(layers_, 0));
  std::vector<uint64_t> saturation(n, 0);
  // Ordered so that begin() is the next range to colour.
  auto key = [&](uint64_t i) {
    return std::tuple<uint64_t, uint64_t, uint64_t>{~saturation[i], ~static_cast<uint64_t>(neighbours[i].size()), i};
  };
  std::set<std::tuple<uint64_t, uint64_t, uint64_t>> open;
  for (uint64_t i = 0; i < n; ++i) open.insert(key(i));
  while (!open.empty()) {
    const uint64_t v = std::get<2>(*open.begin());
    open.erase(open.begin());
    uint64_t chosen = kNone;
    for (uint64_t c = 0; c < layers_; ++c) {
      if (seen[v][c] == 0) {
        chosen = c;
        break;
      }
    }
    if (chosen == kNone) {
      chosen = 0;
      for (uint64_t c = 1; c < layers_; ++c) {
        if (seen[v][c] < seen[v][chosen]) chosen = c;
      }
    }
    colours[v] = chosen;
    for (const uint64_t u : neighbours[v]) {
      if (colours[u] != kNone) continue;
      if (seen[u][chosen]++ == 0) {
        open.erase(key(u));
        ++saturation[u];
        open.insert(key(u));
      }
    }
  }
  return colours;
}

Attempt Colouring::Run(std::vector<Range> working) const {
  const uint64_t rounds = std::max<uint64_t>(config_.layer_assignment_rounds, 1);
  const int64_t pitch = config_.trace_width + config_.clearance;
  Attempt best;
  for (uint64_t round = 1;; ++round) {
    const std::vector<std::vector<uint64_t>> map = PositionMap(working);
    auto range_at = [&](uint64_t section, uint64_t position) {
      return position < map[section].size() ? map[section][position] : kNone;
    };
    std::vector<std::set<uint64_t>> neighbours(working.size());
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    pairs.reserve(constraints_.size());
    for (const LayerConstraint& c : constraints_) {
      const uint64_t a = range_at(c.first_section, c.first_position);
      const uint64_t b = range_at(c.second_section, c.second_position);
      pairs.emplace_back(a, b);
      if (a == kNone || b == kNone || a == b) continue;
      neighbours[a].insert(b);
      neighbours[b].insert(a);
    }
    for (const EdgeOccupancy& o : search_.edge_occupancy) {
      if (o.occupants.size() < 2) continue;
      if (o.edge.first >= partition_.points.size() || o.edge.second >= partition_.points.size()) continue;
      const Point a = partition_.points[o.edge.first];
      const Point b = partition_.points[o.edge.second];
      const __int128 dx = static_cast<__int128>(a.x) - b.x, dy = static_cast<__int128>(a.y) - b.y;
      // clearance + k * pitch <= length holds exactly when it holds against
      // the floor of the length, the left side being whole.
      const __int128 length = geometry::IntegerSqrt(dx * dx + dy * dy);
      uint64_t capacity = 0;
      if (pitch > 0 && static_cast<__int128>(config_.clearance) + pitch <= length) {
        capacity = static_cast<uint64_t>((length - config_.clearance) / pitch);
      }
      if (capacity >= o.occupants.size()) continue;
      std::vector<uint64_t> collected;
      for (const uint64_t s : o.occupants) {
        if (s >= search_.sections.size() || search_.sections[s].edges.empty()) continue;
        const auto& edges = search_.sections[s].edges;
        const auto at = std::find(edges.begin(), edges.end(), o.edge);
        if (at == edges.end()) continue;
        const uint64_t r = range_at(s, static_cast<uint64_t>(at - edges.begin()) + 1);
        if (r != kNone) collected.push_back(r);
      }
      for (size_t i = 0; i < collected.size(); ++i) {
        for (size_t j = i + 1; j < collected.size(); ++j) {
          if (collected[i] == collected[j]) continue;
          neighbours[collected[i]].insert(collected[j]);
          neighbours[collected[j]].insert(collected[i]);
        }
      }
    }
    const std::vector<uint64_t> colours = Colour(neighbours);
    std::vector<uint64_t> unresolved;
    for (uint64_t i = 0; i < pairs.size(); ++i) {
      const auto [a, b] = pairs[i];
      if (a != kNone && b != kNone && colours[a] == colours[b]) unresolved.push_back(i);
    }
    if (round == 1 || unresolved.size() < best.unresolved.size() ||
        (unresolved.size() == best.unresolved.size() && working.size() < best.ranges.size())) {
      best = Attempt{working, colours, unresolved};
    }
    if (unresolved.empty()) break;

    std::map<uint64_t, uint64_t> named;
    for (const uint64_t i : unresolved) {
      ++named[constraints_[i].first_section];
      ++named[constraints_[i].second_section];
    }
    std::vector<std::vector<uint64_t>> by_section(search_.sections.size());
    for (uint64_t i = 0; i < working.size(); ++i) by_section[working[i].section].push_back(i);
    uint64_t splits = 0;
    auto cut = [&](uint64_t section, uint64_t position) {
      for (const uint64_t i : by_section[section]) {
        Range& r = working[i];
        if (r.first_position > position || r.last_position < position) continue;
        if (r.first_position >= position) return false;
        const uint64_t last = r.last_position;
        r.last_position = position - 1;
        working.push_back(Range{section, position, last});
        by_section[section].push_back(working.size() - 1);
        return true;
      }
      return false;
    };
    for (const uint64_t i : unresolved) {
      const LayerConstraint& c = constraints_[i];
      const uint64_t first_count = named[c.first_section];
      const uint64_t second_count = named[c.second_section];
      const bool first_side_first = first_count != second_count ? first_count > second_count
                                                                : c.first_section < c.second_section;
      const std::pair<uint64_t, uint64_t> sides[2] = {
          first_side_first ? std::pair{c.first_section, c.first_position} : std::pair{c.second_section, c.second_position},
          first_side_first ? std::pair{c.second_section, c.second_position} : std::pair{c.first_section, c.first_position}};
      if (cut(sides[0].first, sides[0].second) || cut(sides[1].first, sides[1].second)) ++splits;
    }
    if (splits == 0 || round == rounds) break;
  }
  return best;
}

struct ViaSize {
  int64_t diameter = 0;
  int64_t drill = 0;
};

ViaSize ViaSizeOf(const RoutingConfig& config, int32_t net) {
  ViaSize size{config.via_diameter, config.via_drill};
  if (net > 0 && static_cast<size_t>(net) < config.net_rules.size()) {
    const NetRule& rule = config.net_rules[static_cast<size_t>(net)];
    if (rule.via_diameter > 0) size.diameter = rule.via_diameter;
    if (rule.via_drill > 0) size.drill = rule.via_drill;
  }
  return size;
}

}  // namespace

std::string_view LayerAssignmentOutcome(LayerAssignmentStatus status) {
  switch (status) {
    case LayerAssignmentStatus::assigned:
      return "assigned";
    case LayerAssignmentStatus::refused_by_rules:
      return "refused_by_rules";
    case LayerAssignmentStatus::no_enabled_layer:
      return "no_enabled_layer";
  }
  return "unknown";
}

bool LayerAssignmentResult::Assigned() const { return status == LayerAssignmentStatus::assigned && issues.empty(); }

bool LayerAssignmentResult::Complete() const {
  return Assigned() && unresolved_crossings.empty() && unresolved_proximities.empty() && unresolved_feedback.empty();
}

LayerAssignmentResult AssignLayers(const Board& board, const geometry::RoutingPartition& partition,
                                   const TopologicalSearchResult& search, const RoutingConfig& config,
                                   const RoutingRules& rules, const RoutingTraceContext& trace,
                                   const std::vector<LayerAssignmentFeedback>& feedback) {
  LayerAssignmentResult result;
  const RoutingStackup& stackup = config.stackup;
  std::vector<RoutingLayer> enabled;
  for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (stackup.Enabled(layer)) enabled.push_back(layer);
  }
  trace.Emit(TraceEvent::assignment_started, [&](RoutingTraceEnvelope& e) {
    for (const RoutingLayer layer : enabled) e.objects.push_back(TraceObjectId{"layer", TraceLayerId(stackup, layer)});
    e.fields.push_back(TraceCount("sections", search.sections.size()));
    e.fields.push_back(TraceCount("crossings", search.crossings.size()));
    e.fields.push_back(TraceCount("proximities", search.proximities.size()));
    e.fields.push_back(TraceCount("feedback_constraints", feedback.size()));
    e.fields.push_back(TraceCount("layers_enabled", enabled.size()));
    e.fields.push_back(TraceCount("layers_in_stackup", stackup.Count()));
  });
  auto emit_result = [&] {
    trace.Emit(TraceEvent::assignment_result, [&](RoutingTraceEnvelope& e) {
      if (result.status == LayerAssignmentStatus::refused_by_rules) {
        e.decision = TraceDecision::refused;
        e.reason_code = "LAYER_REFUSED_BY_RULES";
      } else if (result.status == LayerAssignmentStatus::no_enabled_layer) {
        e.decision = TraceDecision::refused;
        e.reason_code = "LAYER_NO_ENABLED_LAYER";
      } else if (!result.unresolved_crossings.empty()) {
        e.decision = TraceDecision::refused;
        e.reason_code = "LAYER_CROSSING_UNRESOLVED";
      } else if (!result.unresolved_proximities.empty()) {
        e.decision = TraceDecision::refused;
        e.reason_code = "LAYER_PROXIMITY_UNRESOLVED";
      } else if (!result.unresolved_feedback.empty()) {
        e.decision = TraceDecision::refused;
        e.reason_code = "LAYER_FEEDBACK_UNRESOLVED";
      } else if (!result.issues.empty()) {
        e.decision = TraceDecision::refused;
        e.reason_code = result.issues.front().code;
      } else {
        e.decision = TraceDecision::accepted;
      }
      e.fields.push_back(TraceText("outcome", std::string(LayerAssignmentOutcome(result.status))));
      e.fields.push_back(TraceCount("runs", result.runs.size()));
      e.fields.push_back(TraceCount("vias", result.vias.size()));
      e.fields.push_back(TraceCount("splits", result.splits));
      e.fields.push_back(TraceCount("unresolved_crossings", result.unresolved_crossings.size()));
      e.fields.push_back(TraceCount("unresolved_proximities", result.unresolved_proximities.size()));
      e.fields.push_back(TraceCount("unresolved_feedback", result.unresolved_feedback.size()));
      for (const BoundRule& rule : result.bound_rules) e.fields.push_back(TraceText("bound_rule", rule.rule));
      for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
    });
  };
  if (enabled.empty()) {
    result.issues.push_back(RoutingIssue{"ROUTING_LAYER_DISABLED", "no layer of the stackup is enabled"});
    emit_result();
    return result;
  }
  const std::vector<TopologicalSection>& sections = search.sections;
  if (sections.empty()) {
    result.status = LayerAssignmentStatus::assigned;
    emit_result();
    return result;
  }

  // Constraints: crossings, proximities, then feedback.
  const uint64_t count = sections.size();
  std::vector<std::map<uint64_t, uint64_t>> positions(count);
  for (uint64_t s = 0; s < count; ++s) {
    for (uint64_t p = 0; p < sections[s].triangles.size(); ++p) positions[s].try_emplace(sections[s].triangles[p], p);
  }
  auto valid_pair = [&](uint64_t a, uint64_t b) { return a < count && b < count && a != b; };
  std::vector<LayerConstraint> constraints;
  for (uint64_t i = 0; i < search.crossings.size(); ++i) {
    const TopologicalCrossing& c = search.crossings[i];
    if (!valid_pair(c.first_section, c.second_section)) continue;
    const auto a = positions[c.first_section].find(c.triangle);
    const auto b = positions[c.second_section].find(c.triangle);
    if (a == positions[c.first_section].end() || b == positions[c.second_section].end()) continue;
    constraints.push_back(
        LayerConstraint{i, ConstraintKind::crossing, c.first_section, c.second_section, a->second, b->second});
  }
  for (uint64_t i = 0; i < search.proximities.size(); ++i) {
    const TopologicalProximity& p = search.proximities[i];
    if (!valid_pair(p.first_section, p.second_section)) continue;
    constraints.push_back(LayerConstraint{i, ConstraintKind::proximity, p.first_section, p.second_section,
                                          p.first_position, p.second_position});
  }
  for (uint64_t i = 0; i < feedback.size(); ++i) {
    const LayerAssignmentFeedback& f = feedback[i];
    if (!valid_pair(f.section, f.other_section)) continue;
    if (f.place >= PositionCount(sections[f.section]) || f.other_place >= PositionCount(sections[f.other_section])) {
      continue;
    }
    constraints.push_back(
        LayerConstraint{i, ConstraintKind::feedback, f.section, f.other_section, f.place, f.other_place});
  }

  const Colouring colouring(search, partition, config, constraints, enabled.size());
  std::vector<Range> whole;
  for (uint64_t s = 0; s < count; ++s) whole.push_back(Range{s, 0, PositionCount(sections[s]) - 1});
  Attempt taken = colouring.Run(whole);
  if (!taken.unresolved.empty()) {
    std::vector<std::set<uint64_t>> cuts(count);
    for (const LayerConstraint& c : constraints) {
      if (c.first_position != 0) cuts[c.first_section].insert(c.first_position);
      if (c.second_position != 0) cuts[c.second_section].insert(c.second_position);
    }
    std::vector<Range> cut;
    for (uint64_t s = 0; s < count; ++s) {
      const uint64_t last = PositionCount(sections[s]) - 1;
      uint64_t start = 0;
      for (const uint64_t c : cuts[s]) {
        if (start < c && c <= last) {
          cut.push_back(Range{s, start, c - 1});
          start = c;
        }
      }
      cut.push_back(Range{s, start, last});
    }
    Attempt second = colouring.Run(cut);
    if (second.unresolved.size() < taken.unresolved.size() ||
        (second.unresolved.size() == taken.unresolved.size() && second.ranges.size() < taken.ranges.size())) {
      taken = std::move(second);
    }
  }
  result.splits = taken.ranges.size() - count;

  std::vector<uint64_t> order(taken.ranges.size());
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
    const Range& x = taken.ranges[a];
    const Range& y = taken.ranges[b];
    return x.section != y.section ? x.section < y.section : x.first_position < y.first_position;
  });
  for (const uint64_t i : order) {
    const Range& r = taken.ranges[i];
    const bool coloured = taken.colours[i] != kNone && taken.colours[i] < enabled.size();
    const RoutingLayer layer = coloured ? enabled[taken.colours[i]] : enabled.front();
    result.runs.push_back(SectionRun{r.section, r.first_position, r.last_position, layer});
    trace.ForNet(sections[r.section].net).Emit(TraceEvent::assignment_choice, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::selected;
      e.objects.push_back(TraceObjectId{"layer", TraceLayerId(stackup, layer)});
      e.fields.push_back(TraceCount("section", r.section));
      e.fields.push_back(TraceCount("first_position", r.first_position));
      e.fields.push_back(TraceCount("last_position", r.last_position));
      e.fields.push_back(TraceFlag("coloured", coloured));
    });
  }
  for (const uint64_t i : taken.unresolved) {
    const LayerConstraint& c = constraints[i];
    std::string_view reason;
    std::string_view kind;
    if (c.kind == ConstraintKind::crossing) {
      result.unresolved_crossings.push_back(search.crossings[c.source]);
      reason = "LAYER_CROSSING_UNRESOLVED";
      kind = "crossing";
    } else if (c.kind == ConstraintKind::proximity) {
      result.unresolved_proximities.push_back(search.proximities[c.source]);
      reason = "LAYER_PROXIMITY_UNRESOLVED";
      kind = "proximity";
    } else {
      result.unresolved_feedback.push_back(feedback[c.source]);
      reason = "LAYER_FEEDBACK_UNRESOLVED";
      kind = "realisation_feedback";
    }
    trace.Emit(TraceEvent::assignment_constraint, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = std::string(reason);
      e.fields.push_back(TraceText("kind", std::string(kind)));
      e.fields.push_back(TraceCount("first_section", c.first_section));
      e.fields.push_back(TraceCount("second_section", c.second_section));
      e.fields.push_back(TraceCount("first_position", c.first_position));
      e.fields.push_back(TraceCount("second_position", c.second_position));
      e.fields.push_back(TraceCount("layers_available", enabled.size()));
      if (c.kind == ConstraintKind::feedback) {
        e.fields.push_back(TraceCount("iteration_observed", feedback[c.source].round));
      }
    });
  }
  if (!result.unresolved_crossings.empty() || !result.unresolved_proximities.empty() ||
      !result.unresolved_feedback.empty()) {
    result.bound_rules.push_back(BoundRule{
        "RULE_LAYER_DISABLED", std::to_string(enabled.size()) + " layers enabled; " +
                                   std::to_string(result.unresolved_crossings.size()) + " of " +
                                   std::to_string(search.crossings.size()) + " crossings unresolved"});
  }

  // The layer nearest the run's on which the terminal's pad lies, when the
  // pad is not on the run's layer; earlier in the enabled list on ties.
  auto pad_of = [&](uint64_t terminal) -> const Pad* {
    if (terminal >= search.terminals.size()) return nullptr;
    const TopologicalTerminal& t = search.terminals[terminal];
    if (t.footprint >= board.footprints.size() || t.pad >= board.footprints[t.footprint].pads.size()) return nullptr;
    return &board.footprints[t.footprint].pads[t.pad];
  };
  auto on_layer = [&](uint64_t terminal, RoutingLayer layer) {
    const Pad* pad = pad_of(terminal);
    return pad != nullptr && PadOnLayer(stackup, *pad, board.footprints[search.terminals[terminal].footprint], layer);
  };
  auto pad_layer = [&](uint64_t terminal, RoutingLayer run_layer) -> std::optional<RoutingLayer> {
    if (pad_of(terminal) == nullptr || on_layer(terminal, run_layer)) return std::nullopt;
    std::optional<RoutingLayer> best;
    int best_distance = 0;
    for (const RoutingLayer layer : enabled) {
      if (!on_layer(terminal, layer)) continue;
      const int distance = std::abs(static_cast<int>(layer) - static_cast<int>(run_layer));
      if (!best || distance < best_distance) {
        best = layer;
        best_distance = distance;
      }
    }
    return best;
  };

  const std::vector<SectionRun> coloured = std::move(result.runs);
  result.runs.clear();
  auto first_of = [&](const std::vector<SectionRun>& runs, size_t i) {
    return i == 0 || runs[i - 1].section != runs[i].section;
  };
  auto last_of = [&](const std::vector<SectionRun>& runs, size_t i) {
    return i + 1 == runs.size() || runs[i + 1].section != runs[i].section;
  };
  for (size_t i = 0; i < coloured.size(); ++i) {
    const SectionRun& run = coloured[i];
    const TopologicalSection& section = sections[run.section];
    if (section.edges.empty() || run.first_position >= run.last_position) {
      result.runs.push_back(run);
      continue;
    }
    uint64_t start = run.first_position;
    if (first_of(coloured, i)) {
      if (const std::optional<RoutingLayer> layer = pad_layer(section.from_terminal, run.layer)) {
        result.runs.push_back(SectionRun{run.section, run.first_position, run.first_position, *layer});
        start = run.first_position + 1;
      }
    }
    if (last_of(coloured, i) && start < run.last_position) {
      if (const std::optional<RoutingLayer> layer = pad_layer(section.to_terminal, run.layer)) {
        result.runs.push_back(SectionRun{run.section, start, run.last_position - 1, run.layer});
        result.runs.push_back(SectionRun{run.section, run.last_position, run.last_position, *layer});
        continue;
      }
    }
    result.runs.push_back(SectionRun{run.section, start, run.last_position, run.layer});
  }

  for (size_t i = 1; i < result.runs.size(); ++i) {
    const SectionRun& before = result.runs[i - 1];
    const SectionRun& after = result.runs[i];
    if (before.section != after.section) continue;
    const TopologicalSection& section = sections[after.section];
    if (section.triangles.empty()) continue;
    const uint64_t position = std::min<uint64_t>(after.first_position, section.triangles.size() - 1);
    const geometry::Triangle& t = partition.triangles[section.triangles[position]];
    const Point a = partition.points[t.a], b = partition.points[t.b], c = partition.points[t.c];
    const ViaSize size = ViaSizeOf(config, section.net);
    result.vias.push_back(RouteVia{Point{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}, size.diameter, size.drill,
                                   section.net, stackup.Front(), stackup.Back()});
  }

  for (size_t i = 0; i < result.runs.size(); ++i) {
    const SectionRun& run = result.runs[i];
    const TopologicalSection& section = sections[run.section];
    std::vector<uint64_t> checked;
    if (first_of(result.runs, i)) checked.push_back(section.from_terminal);
    if (last_of(result.runs, i)) checked.push_back(section.to_terminal);
    for (const uint64_t terminal : checked) {
      if (terminal >= search.terminals.size() || on_layer(terminal, run.layer)) continue;
      const TopologicalTerminal& t = search.terminals[terminal];
      const std::optional<RoutingLayer> layer = pad_layer(terminal, run.layer);
      const RoutingTraceContext net_trace = trace.ForNet(t.net);
      if (!layer) {
        result.issues.push_back(
            RoutingIssue{"ROUTING_LAYER_DISABLED", t.reference + "." + t.pad_name + " reaches no enabled layer"});
        net_trace.Emit(TraceEvent::assignment_constraint, [&](RoutingTraceEnvelope& e) {
          e.decision = TraceDecision::refused;
          e.reason_code = "ROUTING_LAYER_DISABLED";
          e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(t.net, t.reference, t.pad_name)});
          e.objects.push_back(TraceObjectId{"layer", TraceLayerId(stackup, run.layer)});
          e.fields.push_back(TraceText("detail", "pad reaches no enabled layer"));
        });
        continue;
      }
      net_trace.Emit(TraceEvent::assignment_constraint, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        e.reason_code = "LAYER_TERMINAL_NOT_ON_RUN_LAYER";
        e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(t.net, t.reference, t.pad_name)});
        e.objects.push_back(TraceObjectId{"layer", TraceLayerId(stackup, run.layer)});
        e.objects.push_back(TraceObjectId{"layer", TraceLayerId(stackup, *layer)});
        e.fields.push_back(TraceCount("section", run.section));
        e.fields.push_back(
            TraceCount("layer_distance", static_cast<uint64_t>(std::abs(static_cast<int>(*layer) - static_cast<int>(run.layer)))));
      });
      const ViaSize size = ViaSizeOf(config, t.net);
      result.vias.push_back(RouteVia{t.position, size.diameter, size.drill, t.net, stackup.Front(), stackup.Back()});
    }
  }

  if (rules.maximum_vias && *rules.maximum_vias < result.vias.size()) {
    result.bound_rules.push_back(BoundRule{"RULE_VIA_BUDGET_EXHAUSTED", std::to_string(result.vias.size()) + " of " +
                                                                            std::to_string(*rules.maximum_vias)});
    result.status = LayerAssignmentStatus::refused_by_rules;
    trace.Emit(TraceEvent::assignment_constraint, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "RULE_VIA_BUDGET_EXHAUSTED";
      e.objects.push_back(TraceObjectId{"rule", TraceRuleId("maximum_vias", "")});
      e.fields.push_back(TraceCount("vias", result.vias.size()));
      e.fields.push_back(TraceCount("maximum_vias", *rules.maximum_vias));
    });
  } else {
    result.status = LayerAssignmentStatus::assigned;
  }
  emit_result();
  return result;
}

}  // namespace router::routing
