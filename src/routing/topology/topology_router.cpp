// The visibility-topology router and its selected-net batch.

#include "routing/topology/topology_router.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>
#include <string>

#include "routing/fanout/via_in_pad.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

namespace {

constexpr uint64_t kUnreached = std::numeric_limits<uint64_t>::max();

struct Terminal {
  Point position;
  const Pad* pad = nullptr;
  const Footprint* footprint = nullptr;
};

struct PointLayerLess {
  bool operator()(const PointLayer& a, const PointLayer& b) const {
    if (a.point.x != b.point.x) return a.point.x < b.point.x;
    if (a.point.y != b.point.y) return a.point.y < b.point.y;
    return a.layer < b.layer;
  }
};

struct SearchEntry {
  uint64_t node = 0;
  uint64_t g = 0;
  uint64_t f = 0;
  uint64_t sequence = 0;
};

struct SearchEntryGreater {
  bool operator()(const SearchEntry& a, const SearchEntry& b) const {
    if (a.f != b.f) return a.f > b.f;
    if (a.g != b.g) return a.g > b.g;
    return a.sequence > b.sequence;
  }
};

struct SearchParent {
  uint64_t parent = 0;
  std::vector<Point> bends;
  TransitionKind kind = TransitionKind::straight;
  uint64_t cost = 0;
  bool reached = false;
};

std::optional<RoutingLayer> FirstAllowedLayer(const Terminal& terminal, const RoutingConfig& config) {
  for (uint64_t i = 0; i < config.stackup.Count(); ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (config.stackup.Enabled(layer) && PadOnLayer(config.stackup, *terminal.pad, *terminal.footprint, layer)) {
      return layer;
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> NodeAt(const std::vector<VisibilityNode>& nodes, Point point, RoutingLayer layer) {
  const PointLayer key{point, layer};
  const auto it = std::lower_bound(nodes.begin(), nodes.end(), key, [](const VisibilityNode& n, const PointLayer& k) {
    return PointLayerLess{}(n.position, k);
  });
  if (it == nodes.end() || !(it->position == key)) return std::nullopt;
  return static_cast<uint64_t>(it - nodes.begin());
}

uint64_t Manhattan(Point a, Point b) {
  const auto dx = static_cast<unsigned __int128>(std::abs(static_cast<__int128>(a.x) - b.x));
  const auto dy = static_cast<unsigned __int128>(std::abs(static_cast<__int128>(a.y) - b.y));
  const unsigned __int128 sum = dx + dy;
  return sum > kUnreached ? kUnreached : static_cast<uint64_t>(sum);
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > kUnreached - b ? kUnreached : a + b; }

int64_t Elapsed(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string_view AnchorKindName(AnchorKind kind) {
  switch (kind) {
    case AnchorKind::start_terminal:
      return "start_terminal";
    case AnchorKind::goal_terminal:
      return "goal_terminal";
    case AnchorKind::obstacle_corner:
      return "obstacle_corner";
  }
  return "unknown";
}

std::string_view TransitionKindName(TransitionKind kind) {
  switch (kind) {
    case TransitionKind::straight:
      return "straight";
    case TransitionKind::horizontal_then_vertical:
      return "horizontal_then_vertical";
    case TransitionKind::vertical_then_horizontal:
      return "vertical_then_horizontal";
    case TransitionKind::via:
      return "via";
  }
  return "unknown";
}

bool operator<(const TopologyAnchor& a, const TopologyAnchor& b) {
  if (a.kind != b.kind) return static_cast<int32_t>(a.kind) < static_cast<int32_t>(b.kind);
  if (a.source_index != b.source_index) return a.source_index < b.source_index;
  if (a.corner_index != b.corner_index) return a.corner_index < b.corner_index;
  return a.layer < b.layer;
}

std::vector<VisibilityNode> BuildNodes(const RoutingGeometry& geometry, const std::vector<Point>& terminals,
                                       int32_t net, int64_t trace_expansion) {
  std::map<PointLayer, TopologyAnchor, PointLayerLess> offered;
  auto offer = [&](Point point, RoutingLayer layer, TopologyAnchor anchor) {
    if (!IsRoutingPointLegal(geometry, point, layer, net, trace_expansion)) return;
    const auto [it, added] = offered.try_emplace(PointLayer{point, layer}, anchor);
    if (!added && anchor < it->second) it->second = anchor;
  };
  const uint64_t layers = geometry.stackup.Count();
  for (uint64_t i = 0; i < layers; ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    for (uint64_t t = 0; t < terminals.size() && t < 2; ++t) {
      offer(terminals[t], layer,
            TopologyAnchor{t == 0 ? AnchorKind::start_terminal : AnchorKind::goal_terminal, t, 0, layer});
    }
  }
  const int64_t e = trace_expansion;
  for (uint64_t j = 0; j < geometry.obstacles.size(); ++j) {
    const Bounds& b = geometry.obstacles[j].bounds;
    const Point corners[4] = {{b.min_x - e, b.min_y - e}, {b.max_x + e, b.min_y - e}, {b.max_x + e, b.max_y + e},
                              {b.min_x - e, b.max_y + e}};
    for (uint64_t k = 0; k < 4; ++k) {
      for (uint64_t i = 0; i < layers; ++i) {
        const RoutingLayer layer = MakeRoutingLayer(i);
        offer(corners[k], layer, TopologyAnchor{AnchorKind::obstacle_corner, j, k, layer});
      }
    }
  }
  std::vector<VisibilityNode> nodes;
  nodes.reserve(offered.size());
  for (const auto& [position, anchor] : offered) nodes.push_back(VisibilityNode{position, anchor});
  return nodes;
}

TopologyRouteResult RouteTopologyTwoTerminalNet(const Board& board, const RoutingScope& scope,
                                                const RoutingConfig& config, const RoutingTraceContext& trace) {
  const auto started = std::chrono::steady_clock::now();
  TopologyRouteResult result;
  const uint64_t budget = config.search_expansions;
  auto finish = [&]() -> TopologyRouteResult {
    result.runtime_ns = Elapsed(started);
    trace.Emit(TraceEvent::intent_result, [&](RoutingTraceEnvelope& e) {
      e.decision = result.status != RouteRunStatus::complete ? TraceDecision::refused : TraceDecision::accepted;
      if (!result.issues.empty()) e.reason_code = result.issues.front().code;
      e.fields.push_back(TraceText("engine", "visibility_two_terminal"));
      e.fields.push_back(TraceText("status", std::string(RouteRunStatusName(result.status))));
      e.fields.push_back(TraceCount("anchors", result.anchors.size()));
      e.fields.push_back(TraceCount("transitions", result.transitions.size()));
      e.fields.push_back(TraceCount("segments", result.preview.segments.size()));
      e.fields.push_back(TraceCount("vias", result.preview.vias.size()));
      e.fields.push_back(TraceCount("graph_nodes", result.graph_nodes));
      e.fields.push_back(TraceCount("links_evaluated", result.links_evaluated));
      e.fields.push_back(TraceNanometres("length_nm", static_cast<int64_t>(result.metrics.route_length_nm)));
      for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
      e.cost.budget_used = result.expansions;
      e.cost.budget_limit = budget;
    });
    return std::move(result);
  };

  const RoutingCapabilityReport capabilities = EvaluateRoutingCapabilities(board, config);
  if (!capabilities.Allowed()) {
    for (const RoutingIssue& issue : capabilities.issues) {
      result.issues.push_back(issue);
      trace.Emit(TraceEvent::capability_blocked, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = issue.code;
        e.fields.push_back(TraceText("detail", issue.message));
      });
    }
    return finish();
  }
  if (!scope.Valid() || scope.nets.size() != 1) {
    result.issues.push_back(RoutingIssue{"TOPOLOGY_SINGLE_NET_SCOPE_REQUIRED", ""});
    return finish();
  }
  const int32_t net = scope.nets.front();
  std::vector<Terminal> terminals;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net) terminals.push_back(Terminal{board.PadBoardPosition(footprint, pad), &pad, &footprint});
    }
  }
  if (terminals.size() != 2) {
    result.issues.push_back(RoutingIssue{"TOPOLOGY_TWO_TERMINALS_REQUIRED", std::to_string(terminals.size())});
    return finish();
  }
  const std::optional<RoutingLayer> start_layer = FirstAllowedLayer(terminals[0], config);
  const std::optional<RoutingLayer> goal_layer = FirstAllowedLayer(terminals[1], config);
  if (!start_layer || !goal_layer) {
    result.issues.push_back(RoutingIssue{"TOPOLOGY_TERMINAL_LAYER_UNAVAILABLE", ""});
    return finish();
  }
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  if (!geometry.Valid()) {
    result.issues = geometry.issues;
    return finish();
  }

  const NetRule& rule = config.RuleFor(net);
  const bool own = net >= 1;
  const int64_t clearance = config.clearance;
  const int64_t width = own && rule.width > 0 ? rule.width : config.trace_width;
  const int64_t via_diameter = own && rule.via_diameter > 0 ? rule.via_diameter : config.via_diameter;
  const int64_t via_drill = own && rule.via_drill > 0 ? rule.via_drill : config.via_drill;
  const int64_t trace_expansion = clearance + width / 2;
  const int64_t via_expansion = clearance + via_diameter / 2;
  const uint64_t via_cost = config.via_cost < 0 ? 0 : static_cast<uint64_t>(config.via_cost);
  const Point start_point = terminals[0].position;
  const Point goal_point = terminals[1].position;

  const std::vector<VisibilityNode> nodes = BuildNodes(geometry, {start_point, goal_point}, net, trace_expansion);
  result.graph_nodes = nodes.size();
  const uint64_t layer_count = config.stackup.Count();
  trace.Emit(TraceEvent::graph_built, [&](RoutingTraceEnvelope& e) {
    e.fields.push_back(TraceText("graph", "visibility"));
    e.fields.push_back(TraceCount("nodes", nodes.size()));
    e.fields.push_back(TraceCount("obstacles", geometry.obstacles.size()));
    e.fields.push_back(TraceCount("copper_layers", layer_count));
    e.fields.push_back(TraceNanometres("trace_expansion_nm", trace_expansion));
    e.fields.push_back(TraceNanometres("via_expansion_nm", via_expansion));
    e.fields.push_back(TraceCount("nodes_per_layer", layer_count == 0 ? nodes.size() : nodes.size() / layer_count));
  });
  const std::optional<uint64_t> start = NodeAt(nodes, start_point, *start_layer);
  const std::optional<uint64_t> goal = NodeAt(nodes, goal_point, *goal_layer);
  if (!start || !goal) {
    result.status = RouteRunStatus::failed;
    result.metrics.unrouted_connections = 1;
    result.issues.push_back(RoutingIssue{"TOPOLOGY_TERMINAL_ACCESS_BLOCKED", ""});
    return finish();
  }

  auto heuristic = [&](uint64_t v) {
    const uint64_t h = Manhattan(nodes[v].position.point, goal_point);
    return nodes[v].position.layer != *goal_layer ? SaturatingSum(h, via_cost) : h;
  };
  // Nodes by layer, each list in node order.
  std::map<RoutingLayer, std::vector<uint64_t>> by_layer;
  for (uint64_t i = 0; i < nodes.size(); ++i) by_layer[nodes[i].position.layer].push_back(i);
  std::vector<uint64_t> best(nodes.size(), kUnreached);
  std::vector<SearchParent> parents(nodes.size());
  std::priority_queue<SearchEntry, std::vector<SearchEntry>, SearchEntryGreater> queue;
  uint64_t sequence = 0;
  best[*start] = 0;
  queue.push(SearchEntry{*start, 0, heuristic(*start), sequence++});
  const bool geometry_traced = trace.Enabled(TraceLevel::full_geometry);
  auto state_content = [&](RoutingTraceEnvelope& e, uint64_t from, uint64_t to) {
    const PointLayer& a = nodes[from].position;
    const PointLayer& b = nodes[to].position;
    e.objects.push_back(TraceObjectId{"search_state", TraceSearchStateId(a.point, a.layer, from)});
    e.objects.push_back(TraceObjectId{"search_state", TraceSearchStateId(b.point, b.layer, to)});
    e.objects.push_back(TraceObjectId{"layer", TraceLayerId(config.stackup, b.layer)});
    e.fields.push_back(TraceText("from_anchor", std::string(AnchorKindName(nodes[from].anchor.kind))));
    e.fields.push_back(TraceText("to_anchor", std::string(AnchorKindName(nodes[to].anchor.kind))));
    e.fields.push_back(TraceCount("to_obstacle_ordinal", nodes[to].anchor.source_index));
    if (geometry_traced) e.geometry = TracePathShape{{a.point, b.point}, b.layer};
  };
  auto legal = [&](Point a, Point b, RoutingLayer layer) {
    return IsRoutingSegmentLegal(geometry, a, b, layer, net, trace_expansion, config.angle_policy);
  };

  bool found = false;
  while (!queue.empty() && result.expansions < budget) {
    const SearchEntry entry = queue.top();
    queue.pop();
    if (entry.g != best[entry.node]) continue;
    ++result.expansions;
    const uint64_t u = entry.node;
    if (u == *goal) {
      found = true;
      break;
    }
    const PointLayer here = nodes[u].position;
    for (const uint64_t v : by_layer[here.layer]) {
      if (v == u) continue;
      ++result.links_evaluated;
      const Point p = here.point;
      const Point q = nodes[v].position.point;
      std::string_view refusal;
      std::vector<Point> bends;
      TransitionKind kind = TransitionKind::straight;
      if (p == q) {
        refusal = "TOPOLOGY_LINK_SAME_POINT";
      } else if (p.x == q.x || p.y == q.y) {
        if (legal(p, q, here.layer)) {
          bends = {p, q};
        } else {
          refusal = "TOPOLOGY_LINK_STRAIGHT_BLOCKED";
        }
      } else {
        const Point horizontal{q.x, p.y};
        const Point vertical{p.x, q.y};
        if (legal(p, horizontal, here.layer) && legal(horizontal, q, here.layer)) {
          bends = {p, horizontal, q};
          kind = TransitionKind::horizontal_then_vertical;
        } else if (legal(p, vertical, here.layer) && legal(vertical, q, here.layer)) {
          bends = {p, vertical, q};
          kind = TransitionKind::vertical_then_horizontal;
        } else {
          refusal = "TOPOLOGY_LINK_BOTH_BENDS_BLOCKED";
        }
      }
      if (!refusal.empty()) {
        trace.Emit(TraceEvent::visibility_candidate, [&](RoutingTraceEnvelope& e) {
          e.decision = TraceDecision::rejected;
          e.reason_code = std::string(refusal);
          state_content(e, u, v);
        });
        continue;
      }
      const uint64_t cost = Manhattan(p, q);
      const uint64_t candidate = SaturatingSum(entry.g, cost);
      if (candidate >= best[v]) {
        trace.Emit(TraceEvent::visibility_candidate, [&](RoutingTraceEnvelope& e) {
          e.decision = TraceDecision::dominated;
          state_content(e, u, v);
          e.cost.g_cost_nm = static_cast<int64_t>(candidate);
          e.cost.f_cost_nm = static_cast<int64_t>(best[v]);
        });
        continue;
      }
      const uint64_t h = heuristic(v);
      trace.Emit(TraceEvent::visibility_candidate, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        state_content(e, u, v);
        e.fields.push_back(TraceText("transition", std::string(TransitionKindName(kind))));
        e.cost.g_cost_nm = static_cast<int64_t>(candidate);
        e.cost.h_cost_nm = static_cast<int64_t>(h);
        e.cost.queue_size_before = queue.size();
      });
      best[v] = candidate;
      parents[v] = SearchParent{u, std::move(bends), kind, cost, true};
      queue.push(SearchEntry{v, candidate, SaturatingSum(candidate, h), sequence++});
    }

    // Through vias at the node's point.
    const ViaInPadCheck pads = CheckViaOnPads(board, config, here.point, via_diameter, via_drill, net);
    bool centred = true;
    for (const Track& track : board.tracks) {
      if (track.net != net) continue;
      if (!ViaSegmentContactIsCentred(here.point, via_diameter / 2, track.start, track.end, track.width / 2)) {
        centred = false;
        break;
      }
    }
    if (!centred || !pads.allowed ||
        !ViaLandingIsLegal(geometry, config.stackup, here.point, net, via_diameter, clearance)) {
      continue;
    }
    for (uint64_t i = 0; i < layer_count; ++i) {
      const RoutingLayer layer = MakeRoutingLayer(i);
      if (layer == here.layer || !config.stackup.Enabled(layer)) continue;
      const std::optional<uint64_t> w = NodeAt(nodes, here.point, layer);
      if (!w) continue;
      const uint64_t candidate = SaturatingSum(entry.g, via_cost);
      if (candidate >= best[*w]) continue;
      best[*w] = candidate;
      parents[*w] = SearchParent{u, {here.point}, TransitionKind::via, via_cost, true};
      queue.push(SearchEntry{*w, candidate, SaturatingSum(candidate, heuristic(*w)), sequence++});
      trace.Emit(TraceEvent::visibility_candidate, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::accepted;
        state_content(e, u, *w);
        e.fields.push_back(TraceText("transition", "via"));
        e.cost.g_cost_nm = static_cast<int64_t>(candidate);
        e.cost.via_cost_nm = static_cast<int64_t>(via_cost);
      });
    }
  }
  if (!found) {
    result.status = RouteRunStatus::failed;
    result.metrics.unrouted_connections = 1;
    result.issues.push_back(RoutingIssue{
        result.expansions >= budget ? "TOPOLOGY_EXPANSION_BUDGET_EXHAUSTED" : "TOPOLOGY_NO_REALISABLE_PATH", ""});
    return finish();
  }

  std::vector<uint64_t> path;
  for (uint64_t at = *goal;;) {
    path.push_back(at);
    if (at == *start || !parents[at].reached) break;
    at = parents[at].parent;
  }
  std::reverse(path.begin(), path.end());
  result.net = net;
  for (uint64_t i = 0; i < path.size(); ++i) {
    const VisibilityNode& node = nodes[path[i]];
    result.anchors.push_back(node.anchor);
    result.points.push_back(node.position.point);
    trace.Emit(TraceEvent::anchor_selected, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::selected;
      e.fields.push_back(TraceCount("position", i));
      e.fields.push_back(TraceText("kind", std::string(AnchorKindName(node.anchor.kind))));
      e.fields.push_back(TraceCount("source_index", node.anchor.source_index));
      e.fields.push_back(TraceCount("corner_index", node.anchor.corner_index));
      e.objects.push_back(TraceObjectId{"search_state", TraceSearchStateId(node.position.point, node.position.layer, path[i])});
      e.objects.push_back(TraceObjectId{"layer", TraceLayerId(config.stackup, node.position.layer)});
      e.cost.g_cost_nm = static_cast<int64_t>(best[path[i]]);
      e.geometry = TracePoint{node.position.point, node.position.layer};
    });
  }
  for (uint64_t m = 1; m < path.size(); ++m) {
    const SearchParent& step = parents[path[m]];
    const PointLayer& at = nodes[path[m]].position;
    result.transitions.push_back(step.kind);
    if (step.kind == TransitionKind::via) {
      result.preview.vias.push_back(
          RouteVia{at.point, via_diameter, via_drill, net, config.stackup.Front(), config.stackup.Back()});
      continue;
    }
    for (size_t k = 1; k < step.bends.size(); ++k) {
      const Point a = step.bends[k - 1];
      const Point b = step.bends[k];
      if (a == b) continue;
      if (!result.preview.segments.empty()) {
        RouteSegment& last = result.preview.segments.back();
        const bool joined = last.layer == at.layer && last.net == net && last.end == a;
        const bool vertical = last.start.x == a.x && a.x == b.x;
        const bool horizontal = last.start.y == a.y && a.y == b.y;
        if (joined && (vertical || horizontal)) {
          last.end = b;
          continue;
        }
      }
      result.preview.segments.push_back(RouteSegment{a, b, at.layer, width, net});
    }
  }
  const RouteValidationReport report = ValidateRoutePreview(board, scope, config, result.preview);
  if (report.Valid()) {
    result.status = RouteRunStatus::complete;
    result.metrics.routed_connections = 1;
    result.metrics.via_count = result.preview.vias.size();
    uint64_t length = 0;
    for (const RouteSegment& s : result.preview.segments) {
      length += static_cast<uint64_t>(RouteSegmentOctilinearLengthNm(s.start, s.end));
    }
    result.metrics.route_length_nm = length;
  } else {
    result.status = RouteRunStatus::failed;
    result.metrics.unrouted_connections = 1;
    result.issues = report.issues;
  }
  return finish();
}

TopologyBatchResult RouteTopologySelectedNets(const Board& board, const RoutingScope& scope,
                                              const RoutingConfig& config, const RoutingTraceContext& trace) {
  const auto started = std::chrono::steady_clock::now();
  TopologyBatchResult result;
  trace.Emit(TraceEvent::run_started, [&](RoutingTraceEnvelope& e) {
    e.fields.push_back(TraceText("engine", "visibility_batch"));
    e.fields.push_back(TraceCount("nets_selected", scope.nets.size()));
    e.fields.push_back(TraceNanometres("trace_width_nm", config.trace_width));
    e.fields.push_back(TraceNanometres("clearance_nm", config.clearance));
    e.fields.push_back(TraceCount("copper_layers", config.stackup.Count()));
    e.cost.budget_limit = config.search_expansions;
  });
  auto finish = [&]() -> TopologyBatchResult {
    result.runtime_ns = Elapsed(started);
    result.metrics.runtime = result.runtime_ns;
    trace.Emit(TraceEvent::run_terminal, [&](RoutingTraceEnvelope& e) {
      e.fields.push_back(TraceText("engine", "visibility_batch"));
      e.fields.push_back(TraceText("status", std::string(RouteRunStatusName(result.status))));
      e.fields.push_back(TraceCount("routed", result.metrics.routed_connections));
      e.fields.push_back(TraceCount("unrouted", result.metrics.unrouted_connections));
      e.fields.push_back(TraceCount("segments", result.preview.segments.size()));
      e.fields.push_back(TraceCount("vias", result.preview.vias.size()));
      e.fields.push_back(TraceNanometres("length_nm", static_cast<int64_t>(result.metrics.route_length_nm)));
      for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
    });
    return std::move(result);
  };
  const RoutingCapabilityReport capabilities = EvaluateRoutingCapabilities(board, config);
  if (!capabilities.Allowed()) {
    for (const RoutingIssue& issue : capabilities.issues) {
      result.issues.push_back(issue);
      trace.Emit(TraceEvent::capability_blocked, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = issue.code;
        e.fields.push_back(TraceText("detail", issue.message));
      });
    }
    return finish();
  }
  if (!scope.Valid()) {
    result.issues.push_back(RoutingIssue{"ROUTING_SCOPE_UNRESOLVED", ""});
    return finish();
  }
  Board working = board;
  for (const int32_t net : scope.nets) {
    RoutingScope one;
    one.nets = {net};
    const TopologyRouteResult routed = RouteTopologyTwoTerminalNet(working, one, config, trace.ForNet(net));
    result.graph_nodes += routed.graph_nodes;
    result.links_evaluated += routed.links_evaluated;
    result.expansions += routed.expansions;
    if (routed.Complete()) {
      ++result.metrics.routed_connections;
      result.metrics.route_length_nm += routed.metrics.route_length_nm;
      result.metrics.via_count += routed.metrics.via_count;
      result.intents.push_back(TopologyIntent{net, routed.anchors, routed.transitions});
      result.points.insert(result.points.end(), routed.points.begin(), routed.points.end());
      for (const RouteSegment& s : routed.preview.segments) {
        result.preview.segments.push_back(s);
        working.tracks.push_back(
            Track{s.start, s.end, s.width, std::string(LayerName(config.stackup, s.layer)), s.net, ""});
      }
      for (const RouteVia& v : routed.preview.vias) {
        result.preview.vias.push_back(v);
        working.vias.push_back(Via{v.position, v.diameter, v.drill, config.stackup.Names(), v.net, ""});
      }
      continue;
    }
    ++result.metrics.unrouted_connections;
    for (const RoutingIssue& issue : routed.issues) {
      std::string message = "net " + std::to_string(net);
      if (!issue.message.empty()) message += ": " + issue.message;
      result.issues.push_back(RoutingIssue{issue.code, std::move(message)});
    }
  }
  RoutingScope routed_scope;
  for (const TopologyIntent& intent : result.intents) routed_scope.nets.push_back(intent.net);
  const RouteValidationReport report =
      routed_scope.Valid() ? ValidateRoutePreview(board, routed_scope, config, result.preview) : RouteValidationReport{};
  if (report.Valid()) {
    if (result.metrics.unrouted_connections == 0) {
      result.status = RouteRunStatus::complete;
    } else {
      result.status = result.metrics.routed_connections == 0 ? RouteRunStatus::failed : RouteRunStatus::partial;
    }
  } else {
    result.status = RouteRunStatus::failed;
    result.issues.insert(result.issues.end(), report.issues.begin(), report.issues.end());
  }
  return finish();
}

}  // namespace router::routing
