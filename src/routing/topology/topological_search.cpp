// The topological search driver: checks, regions, terminals, the order of
// nets and each net's tree, then the crossings pass.

#include "routing/topology/topological_search.h"

#include <algorithm>
#include <map>
#include <string>

#include "geometry/board_outline.h"
#include "routing/topology/partition_view.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing {

namespace {

using topology_search::SearchWork;
using topology_view::Region;

std::string NetName(const Board& board, int32_t net) {
  std::string name;
  for (const Net& n : board.nets) {
    if (n.code == net) name = n.name;
  }
  return name;
}

void Fallback(const Board& board, const RoutingScope& scope, TopologicalSearchResult& result) {
  for (const int32_t net : scope.nets) {
    TopologicalNetResult entry;
    entry.net = net;
    entry.net_name = NetName(board, net);
    uint64_t pads = 0;
    for (const Footprint& f : board.footprints) {
      for (const Pad& p : f.pads) pads += p.net == net ? 1 : 0;
    }
    if (pads < 2) {
      entry.status = TopologicalNetStatus::no_terminal;
    } else {
      entry.status = TopologicalNetStatus::no_path;
      entry.connections_wanted = pads - 1;
    }
    result.nets.push_back(std::move(entry));
  }
}

__int128 SquaredDistance(Point a, Point b) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// One net's tree: repeatedly the nearest pair of a tree terminal and an
// outside one. Each outside terminal keeps its nearest tree terminal (the
// earliest in net order on ties), so a new tree member updates each outside
// terminal once instead of every pair being measured again.
void GrowTree(SearchWork& work, TopologicalNetResult& entry, const std::vector<uint64_t>& terminals,
              const std::vector<uint64_t>& groups, const RoutingTraceContext& net_trace) {
  TopologicalSearchResult& r = work.result;
  const size_t n = terminals.size();
  std::vector<bool> in_tree(n, false);
  std::vector<__int128> nearest(n, -1);
  std::vector<size_t> partner(n, 0);
  auto join = [&](size_t i) {
    in_tree[i] = true;
    for (size_t o = 0; o < n; ++o) {
      if (in_tree[o]) continue;
      const __int128 d = SquaredDistance(r.terminals[terminals[i]].position, r.terminals[terminals[o]].position);
      if (nearest[o] < 0 || d < nearest[o] || (d == nearest[o] && i < partner[o])) {
        nearest[o] = d;
        partner[o] = i;
      }
    }
  };
  auto join_group = [&](uint64_t group) {
    // Every member joins before the nearest partners are updated, so that a
    // member is never offered as an outside terminal.
    std::vector<size_t> joining;
    for (size_t i = 0; i < n; ++i) {
      if (!in_tree[i] && groups[i] == group) {
        in_tree[i] = true;
        joining.push_back(i);
      }
    }
    for (const size_t i : joining) join(i);
  };
  join_group(groups[0]);
  for (uint64_t branch = 1; branch < n; ++branch) {
    size_t best = n;
    for (size_t o = 0; o < n; ++o) {
      if (in_tree[o] || nearest[o] < 0) continue;
      if (best == n || nearest[o] < nearest[best] || (nearest[o] == nearest[best] && partner[o] < partner[best])) {
        best = o;
      }
    }
    if (best == n) break;
    const size_t inside = partner[best];
    const uint64_t from = terminals[inside];
    const uint64_t to = terminals[best];
    join_group(groups[best]);

    const RoutingTraceContext trace = net_trace.ForBranch(branch - 1);
    const std::string branch_id = TraceBranchId(entry.net, branch - 1);
    trace.Emit(TraceEvent::section_search_started, [&](RoutingTraceEnvelope& e) {
      uint64_t searchable = 0;
      for (uint64_t t = 0; t < work.partition.triangles.size(); ++t) {
        searchable += topology_view::Enterable(work.classification, t, entry.net) ? 1 : 0;
      }
      const TopologicalTerminal& a = r.terminals[from];
      const TopologicalTerminal& b = r.terminals[to];
      e.objects.push_back(TraceObjectId{"branch", branch_id});
      e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(a.net, a.reference, a.pad_name)});
      e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(b.net, b.reference, b.pad_name)});
      e.fields.push_back(TraceCount("from_terminal", from));
      e.fields.push_back(TraceCount("to_terminal", to));
      e.fields.push_back(TraceCount("start_triangles", a.triangles.size()));
      e.fields.push_back(TraceCount("goal_triangles", b.triangles.size()));
      e.fields.push_back(TraceCount("triangles_searchable", searchable));
      e.fields.push_back(TraceFlag("layer_independent", true));
      e.cost.budget_used = r.expansions;
      e.cost.budget_limit = work.config.search_expansions;
    });
    topology_search::ResetTouched(work);
    for (const uint64_t t : r.terminals[to].triangles) work.goal[t] = true;
    std::optional<uint64_t> shared;
    for (const uint64_t t : r.terminals[from].triangles) {
      if (work.goal[t]) {
        shared = t;
        break;
      }
    }
    if (shared) {
      TopologicalSection section;
      section.net = entry.net;
      section.from_terminal = from;
      section.to_terminal = to;
      section.triangles = {*shared};
      const uint64_t index = r.sections.size();
      entry.sections.push_back(index);
      r.sections.push_back(std::move(section));
      ++entry.connections_made;
      trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        e.reason_code = "TOPOLOGY_TERMINALS_ALREADY_TOGETHER";
        e.objects.push_back(TraceObjectId{"section", TraceSectionId(entry.net, from, to, "")});
        e.fields.push_back(TraceCount("section", index));
        e.fields.push_back(TraceCount("edges", 0));
        e.fields.push_back(TraceCount("triangles", 1));
      });
    } else {
      topology_search::SearchBranch(work, entry, from, to, branch - 1, trace);
    }
    for (const uint64_t t : r.terminals[to].triangles) work.goal[t] = false;
    if (work.cancelled) return;
  }
}

}  // namespace

TopologicalSearchResult SearchTopology(const Board& board, const geometry::RoutingPartition& partition,
                                       const RoutingScope& scope, const RoutingConfig& config,
                                       const std::vector<EdgePenalty>& edge_penalties,
                                       const RoutingTraceContext& trace,
                                       const std::vector<TopologicalSection>& anticipated_sections,
                                       const RoutingControl* control) {
  TopologicalSearchResult result;
  if (CancelRequested(control)) return result;
  TracePartition(trace, partition);
  if (partition.triangles.empty()) {
    result.issues.push_back(RoutingIssue{"TOPOLOGY_NO_PARTITION", "the partition has no triangles to search"});
    trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "TOPOLOGY_NO_PARTITION";
    });
    Fallback(board, scope, result);
    return result;
  }
  if (!partition.unrecovered.empty()) {
    const uint64_t unrecovered = partition.unrecovered.size();
    result.issues.push_back(
        RoutingIssue{"TOPOLOGY_PARTITION_UNSOUND", std::to_string(unrecovered) + " boundaries were not recovered"});
    trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "TOPOLOGY_PARTITION_UNSOUND";
      e.fields.push_back(TraceCount("unrecovered_edges", unrecovered));
    });
    Fallback(board, scope, result);
    return result;
  }

  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, 10000);
  std::vector<Point> tripled_outline;
  if (outline.Valid()) {
    tripled_outline = topology_view::Tripled(outline.polygon);
  } else {
    result.issues.push_back(
        RoutingIssue{"TOPOLOGY_OUTLINE_UNUSABLE", "no usable board outline; nothing bounds the search"});
  }

  // Regions: pads first, footprint by footprint, then keep-outs.
  const RoutingStackup& stackup = config.stackup;
  std::vector<RoutingLayer> enabled;
  for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (stackup.Enabled(layer)) enabled.push_back(layer);
  }
  std::vector<Region> regions;
  std::vector<std::pair<uint64_t, uint64_t>> region_pads;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
      Region region;
      region.polygon = topology_view::Tripled(std::vector<Point>(corners.begin(), corners.end()));
      region.box = topology_view::BoxOf(region.polygon);
      region.net = pad.net;
      region.binds = config.surface_pads_block_search ||
                     std::all_of(enabled.begin(), enabled.end(),
                                 [&](RoutingLayer layer) { return PadOnLayer(stackup, pad, footprint, layer); });
      regions.push_back(std::move(region));
      region_pads.emplace_back(f, p);
    }
  }
  uint64_t widened = 0;
  for (uint64_t k = 0; k < board.keepouts.size(); ++k) {
    const Keepout& keepout = board.keepouts[k];
    if (keepout.polygon.size() <= 2 || !keepout.no_tracks) continue;
    const bool partial = std::any_of(enabled.begin(), enabled.end(), [&](RoutingLayer layer) {
      return std::find(keepout.layers.begin(), keepout.layers.end(), stackup.Name(layer)) == keepout.layers.end();
    });
    if (partial) {
      ++widened;
      trace.Emit(TraceEvent::constraint_recovery, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = "TOPOLOGY_KEEPOUT_WIDENED_TO_ALL_LAYERS";
        e.objects.push_back(TraceObjectId{"rule", TraceRuleId("keepout", keepout.name + "#" + std::to_string(k))});
        e.objects.push_back(TraceObjectId{"obstacle", TraceObstacleOrdinalId("keepout", k)});
        e.fields.push_back(TraceCount("layers_named", keepout.layers.size()));
        e.fields.push_back(TraceCount("layers_bound", enabled.size()));
        e.fields.push_back(TraceFlag("tracks_forbidden", keepout.no_tracks));
        e.fields.push_back(TraceFlag("vias_forbidden", keepout.no_vias));
        for (const std::string& name : keepout.layers) e.fields.push_back(TraceText("layer_named", name));
      });
    }
    Region region;
    region.polygon = topology_view::Tripled(keepout.polygon);
    region.box = topology_view::BoxOf(region.polygon);
    region.net = 0;
    region.blocks = true;
    region.binds = true;
    regions.push_back(std::move(region));
  }
  if (widened > 0) {
    result.issues.push_back(RoutingIssue{
        "TOPOLOGY_KEEPOUT_WIDENED_TO_ALL_LAYERS",
        std::to_string(widened) +
            " keepout(s) name only some usable layers; this search is layer-independent, so they bind on every layer "
            "here"});
  }

  const topology_view::Classification classification =
      topology_view::ClassifyTriangles(partition, regions, tripled_outline, outline.Valid());
  const topology_view::Dual dual = topology_view::BuildDual(partition);
  SearchWork work(board, partition, config, classification, dual, control, result);
  work.midpoints.reserve(partition.triangles.size());
  for (uint64_t t = 0; t < partition.triangles.size(); ++t) {
    const geometry::Triangle& tri = partition.triangles[t];
    const Point a = partition.points[tri.a], b = partition.points[tri.b], c = partition.points[tri.c];
    auto mid = [](Point p, Point q) { return Point{2 * (p.x + q.x), 2 * (p.y + q.y)}; };
    work.midpoints.push_back({mid(a, b), mid(b, c), mid(c, a)});
    if (classification.inside[t] && !classification.blocked[t]) ++result.free_triangles;
  }

  // Terminals of every scope net, nets in board order.
  std::vector<int32_t> order;
  std::map<int32_t, std::vector<uint64_t>> net_terminals;
  for (const Net& net : board.nets) {
    if (!scope.Contains(net.code)) continue;
    if (net_terminals.count(net.code) != 0) continue;
    const RoutingTraceContext net_trace = trace.ForNet(net.code);
    std::vector<uint64_t>& terminals = net_terminals[net.code];
    for (uint64_t j = 0; j < region_pads.size(); ++j) {
      if (regions[j].net != net.code) continue;
      const auto [f, p] = region_pads[j];
      const Footprint& footprint = board.footprints[f];
      const Pad& pad = footprint.pads[p];
      if (classification.region_triangles[j].empty()) {
        net_trace.Emit(TraceEvent::terminal_classified, [&](RoutingTraceEnvelope& e) {
          e.decision = TraceDecision::refused;
          e.reason_code = "TOPOLOGY_TERMINAL_NO_TRIANGLE";
          e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(net.code, footprint.reference, pad.number)});
          e.fields.push_back(TraceCount("region", j));
        });
        continue;
      }
      const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
      Point sum;
      for (const Point& c : corners) sum = Point{sum.x + c.x, sum.y + c.y};
      TopologicalTerminal terminal;
      terminal.net = net.code;
      terminal.footprint = f;
      terminal.pad = p;
      terminal.reference = footprint.reference;
      terminal.pad_name = pad.number;
      terminal.position = Point{sum.x / 4, sum.y / 4};
      terminal.triangles = classification.region_triangles[j];
      const uint64_t index = result.terminals.size();
      result.terminals.push_back(std::move(terminal));
      work.terminal_quarters.push_back(sum);
      terminals.push_back(index);
      const TopologicalTerminal& stored = result.terminals.back();
      net_trace.Emit(TraceEvent::terminal_classified, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        e.objects.push_back(TraceObjectId{"terminal", TraceTerminalId(net.code, footprint.reference, pad.number)});
        e.fields.push_back(TraceCount("terminal_index", index));
        e.fields.push_back(TraceCount("triangles", stored.triangles.size()));
        e.geometry = TracePoint{stored.position, 0};
      });
    }
    order.push_back(net.code);
  }

  topology_search::PrepareSearch(work, edge_penalties, anticipated_sections);

  for (const int32_t net : order) {
    if (CancelRequested(control)) return result;
    const RoutingTraceContext net_trace = trace.ForNet(net);
    TopologicalNetResult entry;
    entry.net = net;
    entry.net_name = NetName(board, net);
    entry.status = TopologicalNetStatus::no_path;
    const std::vector<uint64_t>& terminals = net_terminals[net];
    if (std::find(config.poured_nets.begin(), config.poured_nets.end(), entry.net_name) != config.poured_nets.end()) {
      net_trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = "NET_DECLARED_POURED";
        e.fields.push_back(TraceText("net_name", entry.net_name));
      });
      entry.status = TopologicalNetStatus::poured;
      result.nets.push_back(std::move(entry));
      continue;
    }
    if (terminals.size() < 2) {
      net_trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = "TOPOLOGY_NET_TOO_FEW_TERMINALS";
        e.fields.push_back(TraceText("net_name", entry.net_name));
        e.fields.push_back(TraceCount("terminals", terminals.size()));
      });
      entry.status = TopologicalNetStatus::no_terminal;
      result.nets.push_back(std::move(entry));
      continue;
    }
    // Copper groups: the board's pad component, or a value of the terminal's own.
    std::vector<uint64_t> groups;
    for (size_t i = 0; i < terminals.size(); ++i) {
      const TopologicalTerminal& t = result.terminals[terminals[i]];
      const auto joined = board.joins.find({t.footprint, t.pad});
      groups.push_back(joined != board.joins.end() ? joined->second : ~static_cast<uint64_t>(i));
    }
    std::vector<uint64_t> distinct = groups;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    entry.connections_wanted = distinct.size() - 1;
    if (entry.connections_wanted == 0) {
      entry.status = TopologicalNetStatus::complete;
      result.nets.push_back(std::move(entry));
      continue;
    }
    GrowTree(work, entry, terminals, groups, net_trace);
    if (work.cancelled) return result;
    if (entry.connections_made == entry.connections_wanted) {
      entry.status = TopologicalNetStatus::complete;
    } else {
      entry.status = entry.connections_made == 0 ? TopologicalNetStatus::no_path : TopologicalNetStatus::partial;
    }
    result.nets.push_back(std::move(entry));
    work.finished.insert(net);
  }

  const int64_t separation = config.trace_width + config.clearance;
  topology_search::CollectCrossings(partition, result.sections, separation, result);
  for (const TopologicalCrossing& c : result.crossings) {
    trace.Emit(TraceEvent::crossing_detected, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.fields.push_back(TraceCount("first_section", c.first_section));
      e.fields.push_back(TraceCount("second_section", c.second_section));
      e.fields.push_back(TraceCount("triangle", c.triangle));
      if (c.first_section < result.sections.size() && c.second_section < result.sections.size()) {
        const int32_t a = result.sections[c.first_section].net;
        const int32_t b = result.sections[c.second_section].net;
        e.fields.push_back(TraceCount("first_net", a < 0 ? 0 : static_cast<uint64_t>(a)));
        e.fields.push_back(TraceCount("second_net", b < 0 ? 0 : static_cast<uint64_t>(b)));
      }
    });
  }
  for (const TopologicalProximity& p : result.proximities) {
    trace.Emit(TraceEvent::proximity_detected, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.fields.push_back(TraceCount("first_section", p.first_section));
      e.fields.push_back(TraceCount("second_section", p.second_section));
      e.fields.push_back(TraceCount("first_position", p.first_position));
      e.fields.push_back(TraceCount("second_position", p.second_position));
      e.fields.push_back(TraceNanometres("required_separation_nm", separation));
    });
  }
  for (const EdgeOccupancy& o : result.edge_occupancy) {
    for (uint64_t i = 0; i < o.occupants.size(); ++i) {
      trace.Emit(TraceEvent::partition_edge_crossed, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::selected;
        e.reason_code = "TOPOLOGY_EDGE_OCCUPANCY";
        e.objects.push_back(TraceObjectId{"partition_edge", TracePartitionEdgeId(o.edge.first, o.edge.second)});
        e.fields.push_back(TraceCount("section", o.occupants[i]));
        e.fields.push_back(TraceCount("order_along_edge", i));
        e.fields.push_back(TraceCount("occupants", o.occupants.size()));
      });
    }
  }
  trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
    const bool complete = result.ConnectionsMade() == result.ConnectionsWanted();
    e.decision = complete ? TraceDecision::accepted : TraceDecision::refused;
    if (!complete) e.reason_code = "TOPOLOGY_CONNECTIONS_INCOMPLETE";
    e.fields.push_back(TraceText("scope", "search_total"));
    e.fields.push_back(TraceCount("connections_made", result.ConnectionsMade()));
    e.fields.push_back(TraceCount("connections_wanted", result.ConnectionsWanted()));
    e.fields.push_back(TraceCount("sections", result.sections.size()));
    e.fields.push_back(TraceCount("crossings", result.crossings.size()));
    e.fields.push_back(TraceCount("proximities", result.proximities.size()));
    for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
    e.cost.budget_used = result.expansions;
    e.cost.budget_limit = config.search_expansions;
  });
  return result;
}

}  // namespace router::routing
