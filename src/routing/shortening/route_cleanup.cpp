#include "routing/shortening/route_cleanup.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include "core/derived_data.h"
#include "core/pad_geometry.h"
#include "core/thread_placement.h"
#include "core/tickwarden.h"
#include "geometry/arc.h"
#include "routing/graph/route_copper.h"
#include "routing/graph/route_optimisation.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

int64_t SaturatingAdd(int64_t total, uint64_t amount) {
  const uint64_t room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - total);
  return amount > room ? std::numeric_limits<int64_t>::max() : total + static_cast<int64_t>(amount);
}

// Maximal stretches of consecutive segments that chain end to start with one
// layer, width and net.
std::vector<std::vector<RouteSegment>> Runs(const std::vector<RouteSegment>& segments) {
  std::vector<std::vector<RouteSegment>> runs;
  for (size_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& s = segments[i];
    const bool continues = i > 0 && s.start == segments[i - 1].end && s.layer == segments[i - 1].layer &&
                           s.width == segments[i - 1].width && s.net == segments[i - 1].net;
    if (!continues) runs.emplace_back();
    runs.back().push_back(s);
  }
  return runs;
}

int64_t ElapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

namespace cleanup_detail {

int64_t PreviewLength(const RoutePreview& route) {
  int64_t total = 0;
  for (const RouteSegment& s : route.segments) {
    total = SaturatingAdd(total, static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(s.start, s.end))));
  }
  for (const RouteArc& a : route.arcs) total = SaturatingAdd(total, geometry::ArcLengthBoundsNm(a.start, a.mid, a.end).first);
  return total;
}

std::vector<Point> ProtectedSmdEscapePoints(const Board& board, const RoutingConfig& config) {
  std::vector<Point> points;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point centre = board.PadBoardPosition(footprint, pad);
      const auto corners = board.PadBoardCorners(footprint, pad);
      for (const bool reversed : {false, true}) {
        if (reversed && !config.smd_neck_either_end) break;
        if (const auto point = SmdPadEscapePoint(footprint, pad, centre, corners, config.trace_width / 2, reversed,
                                                 config.output_resolution)) {
          points.push_back(*point);
        }
      }
    }
  }
  std::sort(points.begin(), points.end(), [](Point a, Point b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

void CleanupRun(const RoutingGeometry& geometry, const RoutingConfig& config, const std::vector<RouteSegment>& run,
                std::span<const Point> protected_points, std::span<const RouteVia> vias, RoutePreview& out,
                RouteCleanupMetrics& metrics) {
  const RouteSegment& first = run.front();
  std::vector<Point> p;
  p.push_back(first.start);
  for (const RouteSegment& segment : run) p.push_back(segment.end);
  const size_t n = run.size();
  const auto is_protected = [&](Point point) {
    return std::find(protected_points.begin(), protected_points.end(), point) != protected_points.end();
  };
  size_t a = 0;
  size_t i = 1;
  while (i < n + 1) {
    size_t chosen = i;
    for (size_t j = n; j >= i; --j) {
      ++metrics.shortcuts_evaluated;
      bool refused = false;
      for (size_t k = i; k < j && !refused; ++k) refused = is_protected(p[k]);
      for (const RouteVia& via : vias) {
        if (refused) break;
        if (via.net != first.net) continue;
        refused = !ViaSegmentContactIsCentred(via.position, via.diameter / 2, p[a], p[j], first.width / 2);
      }
      refused = refused || !IsSupportedRouteSegment(p[a], p[j], config.angle_policy) ||
                !IsRoutingSegmentLegal(geometry, p[a], p[j], first.layer, first.net,
                                       first.width / 2 + config.clearance, config.angle_policy);
      if (!refused) {
        chosen = j;
        if (j > i) ++metrics.shortcuts_accepted;
        break;
      }
      if (j == i) break;
    }
    out.segments.push_back(RouteSegment{p[a], p[chosen], first.layer, first.width, first.net});
    a = chosen;
    i = a + 1;
  }
}

std::optional<RoutingIssue> FirstIntroducedFinding(const RouteValidationReport& before,
                                                   const RouteValidationReport& after) {
  std::map<std::pair<std::string, std::string>, uint64_t> counts;
  for (const RoutingIssue& issue : before.issues) ++counts[{issue.code, issue.message}];
  for (const RoutingIssue& issue : after.issues) {
    uint64_t& count = counts[{issue.code, issue.message}];
    if (count == 0) return issue;
    --count;
  }
  return std::nullopt;
}

bool IntroducesFindings(const RouteValidationReport& before, const RouteValidationReport& after) {
  return FirstIntroducedFinding(before, after).has_value();
}

RoutePreview NetCopper(const RoutePreview& route, int32_t net) {
  RoutePreview copper;
  for (const RouteSegment& segment : route.segments) {
    if (segment.net == net) copper.segments.push_back(segment);
  }
  for (const RouteArc& arc : route.arcs) {
    if (arc.net == net) copper.arcs.push_back(arc);
  }
  for (const RouteVia& via : route.vias) {
    if (via.net == net) copper.vias.push_back(via);
  }
  return copper;
}

Board BoardWithRoutedCopper(const Board& board, const RoutingConfig& config, const RoutePreview& route) {
  TICKWARDEN_SCOPE("BoardWithRoutedCopper");
  return WithCopper(board, route, config.stackup);
}

void PublishShorteningCandidate(const RoutingControl* control, const RoutingConfig& config, int32_t net,
                                std::span<const RouteSegment> segments, uint64_t candidate) {
  if (!control) return;
  SearchPreview preview;
  preview.kind = "shortening";
  preview.label = "Shortening candidate on net " + std::to_string(net);
  preview.net_id = net;
  preview.ordinal = candidate;
  preview.expanded = 0;
  preview.active = true;
  preview.counter_label = "Candidate " + std::to_string(candidate);
  preview.candidate.assign(segments.begin(), segments.end());
  preview.layers = config.stackup.Names();
  control->PublishSearch(std::move(preview));
}

CandidateRejection::CandidateRejection(const RouteValidationReport& baseline_report, const Board& board,
                                       const RoutingScope& scope, const RoutingConfig& config,
                                       const RoutePreview& baseline)
    : baseline_report_(baseline_report), board_(board), scope_(scope), config_(config), baseline_(baseline) {}

std::optional<std::string> CandidateRejection::operator()(const RoutePreview& candidate) {
  const RouteValidationReport report = ValidateRoutePreview(board_, scope_, config_, candidate);
  if (const auto finding = FirstIntroducedFinding(baseline_report_, report)) {
    return finding->code + ": " + finding->message;
  }
  if (!baseline_board_) baseline_board_ = BoardWithRoutedCopper(board_, config_, baseline_);
  {
    const Board candidate_board = BoardWithRoutedCopper(board_, config_, candidate);
    const std::vector<int32_t> lost = NetsThatLostAJoin(*baseline_board_, candidate_board);
    if (!lost.empty()) return "JOIN_LOST: net " + std::to_string(lost.front());
  }
  if (config_.poured_nets.empty() || config_.pour_islands_mode == PourIslandsMode::off) return std::nullopt;
  const ZoneFillParameters parameters{50000};
  if (!baseline_missing_) {
    baseline_missing_ =
        EstimatePouredConnectivity(*baseline_board_, config_, config_.poured_nets, parameters).missing;
  }
  const uint64_t missing =
      EstimatePouredConnectivity(BoardWithRoutedCopper(board_, config_, candidate), config_, config_.poured_nets,
                                 parameters)
          .missing;
  if (missing > *baseline_missing_) {
    return "POUR_PARTED: " + std::to_string(missing - *baseline_missing_) + " poured connection(s)";
  }
  return std::nullopt;
}

namespace {

// The board as far as the joins of `net` can see it: its layers, its rules
// and only the net's own pads (in footprints of their own, in board order),
// copper and zones. The rebuild joins nothing across nets, keys pads only by
// their place within the board it is given and tells jumpers by pad number,
// so the net's pads are joined here exactly as on the whole board, while the
// other nets' pads, identical before and after, could never lose a join. It
// costs the net's size rather than the board's on every candidate.
Board NetOnlyBoard(const Board& board, int32_t net) {
  Board only;
  only.version = board.version;
  only.layers = board.layers;
  only.poured_nets = board.poured_nets;
  only.pad_to_mask_clearance = board.pad_to_mask_clearance;
  only.solder_mask_to_copper_clearance = board.solder_mask_to_copper_clearance;
  only.solder_mask_bridge_ignored = board.solder_mask_bridge_ignored;
  only.solder_mask_min_width = board.solder_mask_min_width;
  for (const Footprint& footprint : board.footprints) {
    if (std::none_of(footprint.pads.begin(), footprint.pads.end(), [net](const Pad& pad) { return pad.net == net; })) {
      continue;
    }
    Footprint& kept = only.footprints.emplace_back(footprint);
    std::erase_if(kept.pads, [net](const Pad& pad) { return pad.net != net; });
  }
  for (const Track& track : board.tracks) {
    if (track.net == net) only.tracks.push_back(track);
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.net == net) only.arcs.push_back(arc);
  }
  for (const Via& via : board.vias) {
    if (via.net == net) only.vias.push_back(via);
  }
  for (const Zone& zone : board.zones) {
    if (zone.net == net) only.zones.push_back(zone);
  }
  return only;
}

}  // namespace

NetJoinCheck::NetJoinCheck(const Board& board, const RoutingConfig& config) : board_(board), config_(config) {}

bool NetJoinCheck::Kept(int32_t net, const RoutePreview& before, const RoutePreview& after) {
  auto net_board = net_boards_.find(net);
  if (net_board == net_boards_.end()) net_board = net_boards_.emplace(net, NetOnlyBoard(board_, net)).first;
  auto before_board = before_boards_.find(net);
  if (before_board == before_boards_.end()) {
    before_board =
        before_boards_.emplace(net, BoardWithRoutedCopper(net_board->second, config_, NetCopper(before, net))).first;
  }
  const Board after_board = BoardWithRoutedCopper(net_board->second, config_, NetCopper(after, net));
  return NetsThatLostAJoin(before_board->second, after_board).empty();
}

}  // namespace cleanup_detail
namespace {

RouteCleanupResult CleanupRoutePreview45Impl(const Board& board, const RoutingScope& scope,
                                             const RoutingConfig& config, const RoutePreview& route) {
  const auto started = std::chrono::steady_clock::now();
  RouteCleanupResult result;
  RouteCleanupMetrics& metrics = result.metrics;
  metrics.input_segments = route.segments.size();
  metrics.input_length_nm = cleanup_detail::PreviewLength(route);
  // Arcs are no part of any run; they are carried as they are so that the
  // rebuilt copper is measured and judged with them, never shorter for
  // having lost them.
  result.preview.arcs = route.arcs;
  result.preview.vias = route.vias;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const auto keep_input = [&]() {
    result.preview = route;
    result.validation = ValidateRoutePreview(board, scope, config, route);
    metrics.output_segments = metrics.input_segments;
    metrics.output_length_nm = metrics.input_length_nm;
  };
  if (!geometry.Valid()) {
    keep_input();
    result.rejection_issues = geometry.issues;
    metrics.runtime = ElapsedSince(started);
    return result;
  }
  const std::vector<Point> protected_points = cleanup_detail::ProtectedSmdEscapePoints(board, config);
  for (const std::vector<RouteSegment>& run : Runs(route.segments)) {
    cleanup_detail::CleanupRun(geometry, config, run, protected_points, route.vias, result.preview, metrics);
  }
  metrics.output_segments = result.preview.segments.size();
  metrics.output_length_nm = cleanup_detail::PreviewLength(result.preview);
  result.validation = ValidateRoutePreview(board, scope, config, result.preview);
  const bool better = metrics.output_length_nm < metrics.input_length_nm ||
                      (metrics.output_length_nm == metrics.input_length_nm &&
                       metrics.output_segments < metrics.input_segments);
  if (better && result.validation.issues.empty()) {
    result.improved = true;
  } else {
    result.rejection_issues = result.validation.issues;
    keep_input();
    metrics.shortcuts_accepted = 0;
  }
  metrics.runtime = ElapsedSince(started);
  return result;
}

}  // namespace

RouteCleanupResult CleanupRoutePreview45(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                         const RoutePreview& route) {
  return CleanupRoutePreview45Impl(board, scope, config, route);
}

namespace cleanup_detail {

RoutePreview SpliceNetCopper(const RoutePreview& first, const RoutePreview& other, const std::set<int32_t>& nets) {
  RoutePreview out;
  const auto splice = [&](auto member) {
    auto& to = out.*member;
    for (const auto& item : other.*member) {
      if (!nets.contains(item.net)) to.push_back(item);
    }
    for (const auto& item : first.*member) {
      if (nets.contains(item.net)) to.push_back(item);
    }
  };
  splice(&RoutePreview::segments);
  splice(&RoutePreview::arcs);
  splice(&RoutePreview::vias);
  return out;
}

std::set<int32_t> UnsupportedPhysicalContacts(const Board& board, const RoutingConfig& config,
                                              const RoutePreview& route) {
  const MultilayerRouteGraph graph = BuildMultilayerRouteGraph(board, config, route, {}, nullptr);
  std::vector<uint64_t> parent(graph.nodes.size());
  std::iota(parent.begin(), parent.end(), uint64_t{0});
  const auto find = [&](uint64_t node) {
    while (parent[node] != node) {
      parent[node] = parent[parent[node]];
      node = parent[node];
    }
    return node;
  };
  const auto unite = [&](uint64_t a, uint64_t b) { parent[find(a)] = find(b); };
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  std::vector<uint64_t> segment_node(route.segments.size(), kNone);
  std::vector<uint64_t> arc_node(route.arcs.size(), kNone);
  for (const RouteTreePiece& piece : graph.pieces) {
    unite(piece.start_node, piece.end_node);
    for (const uint64_t node : piece.interior_nodes) unite(piece.start_node, node);
    std::vector<uint64_t>& owner = piece.mid ? arc_node : segment_node;
    if (piece.source < owner.size()) owner[piece.source] = piece.start_node;
  }
  for (const std::vector<uint64_t>& join : graph.layer_joins) {
    for (const uint64_t node : join) unite(join.front(), node);
  }
  for (const auto& [a, b] : graph.pad_contacts) unite(a, b);

  // The first node of a net and layer at each position, where a via meets it.
  std::map<std::tuple<int32_t, RoutingLayer, int64_t, int64_t>, uint64_t> first_node;
  for (uint64_t i = 0; i < graph.nodes.size(); ++i) {
    const RouteTreeNode& node = graph.nodes[i];
    first_node.emplace(std::make_tuple(node.net, node.layer, node.position.x, node.position.y), i);
  }
  const auto via_node = [&](const RouteVia& via, RoutingLayer layer) -> uint64_t {
    if (via.top > layer || via.bottom < layer) return kNone;
    const auto found = first_node.find(std::make_tuple(via.net, layer, via.position.x, via.position.y));
    return found == first_node.end() ? kNone : found->second;
  };
  const auto apart = [&](uint64_t a, uint64_t b) { return a != kNone && b != kNone && find(a) != find(b); };

  // Only copper of one net (and, but for vias, one layer) is ever tested
  // together; a net found once needs no further test.
  const auto& segments = route.segments;
  const auto& arcs = route.arcs;
  std::map<std::pair<int32_t, RoutingLayer>, std::vector<size_t>> segments_by_layer;
  std::map<std::pair<int32_t, RoutingLayer>, std::vector<size_t>> arcs_by_layer;
  std::map<int32_t, std::vector<size_t>> vias_by_net;
  for (size_t i = 0; i < segments.size(); ++i) segments_by_layer[{segments[i].net, segments[i].layer}].push_back(i);
  for (size_t i = 0; i < arcs.size(); ++i) arcs_by_layer[{arcs[i].net, arcs[i].layer}].push_back(i);
  for (size_t i = 0; i < route.vias.size(); ++i) vias_by_net[route.vias[i].net].push_back(i);
  const auto listed = [](const auto& lists, const auto& key) -> const std::vector<size_t>& {
    static const std::vector<size_t> kEmpty;
    const auto found = lists.find(key);
    return found == lists.end() ? kEmpty : found->second;
  };

  std::set<int32_t> nets;
  for (const auto& [key, members] : segments_by_layer) {
    const auto [net, layer] = key;
    if (nets.contains(net)) continue;
    const std::vector<size_t>& net_vias = listed(vias_by_net, net);
    const std::vector<size_t>& layer_arcs = listed(arcs_by_layer, key);
    const auto uncertain = [&]() {
      for (size_t m = 0; m < members.size(); ++m) {
        const size_t i = members[m];
        const RouteSegment& a = segments[i];
        for (size_t n = m + 1; n < members.size(); ++n) {
          const size_t j = members[n];
          const RouteSegment& b = segments[j];
          if (!apart(segment_node[i], segment_node[j])) continue;
          if (PointOnSegment(a.start, b.start, b.end) || PointOnSegment(a.end, b.start, b.end) ||
              PointOnSegment(b.start, a.start, a.end) || PointOnSegment(b.end, a.start, a.end)) {
            continue;
          }
          if (SegmentsTooClose(a.start, a.end, a.width / 2, b.start, b.end, b.width / 2)) return true;
        }
        for (const size_t v : net_vias) {
          const RouteVia& via = route.vias[v];
          if (!apart(segment_node[i], via_node(via, layer)) || PointOnSegment(via.position, a.start, a.end)) continue;
          if (ViaTooCloseToSegment(via.position, via.diameter / 2, a.start, a.end, a.width / 2)) return true;
        }
        for (const size_t k : layer_arcs) {
          const RouteArc& arc = arcs[k];
          if (!apart(arc_node[k], segment_node[i])) continue;
          if (ArcTooCloseToSegment(arc.start, arc.mid, arc.end, arc.width / 2, a.start, a.end, a.width / 2)) {
            return true;
          }
        }
      }
      return false;
    };
    if (uncertain()) nets.insert(net);
  }
  for (const auto& [key, members] : arcs_by_layer) {
    const auto [net, layer] = key;
    if (nets.contains(net)) continue;
    const std::vector<size_t>& net_vias = listed(vias_by_net, net);
    const auto uncertain = [&]() {
      for (size_t m = 0; m < members.size(); ++m) {
        const size_t i = members[m];
        const RouteArc& arc = arcs[i];
        for (size_t n = m + 1; n < members.size(); ++n) {
          const size_t j = members[n];
          const RouteArc& b = arcs[j];
          if (!apart(arc_node[i], arc_node[j])) continue;
          if (ArcTooCloseToArc(arc.start, arc.mid, arc.end, b.start, b.mid, b.end, arc.width / 2, b.width / 2)) {
            return true;
          }
        }
        for (const size_t v : net_vias) {
          const RouteVia& via = route.vias[v];
          if (!apart(arc_node[i], via_node(via, layer))) continue;
          if (ArcTooCloseToVia(arc.start, arc.mid, arc.end, arc.width / 2, via.position, via.diameter / 2)) {
            return true;
          }
        }
      }
      return false;
    };
    if (uncertain()) nets.insert(net);
  }
  return nets;
}

void ForEachNetOnWorkers(uint64_t count, uint64_t threads, const RoutingControl* control,
                         const std::function<void(uint64_t index)>& work) {
  std::atomic<uint64_t> next{0};
  std::atomic<bool> failed{false};
  // One slot per index, written only by the worker that claimed the index.
  std::vector<std::exception_ptr> failures(threads < 2 ? 0 : count);
  const auto body = [&]() {
    while (!failed.load(std::memory_order_relaxed) && !CancelRequested(control)) {
      const uint64_t index = next.fetch_add(1);
      if (index >= count) return;
      if (failures.empty()) {
        work(index);
        continue;
      }
      try {
        work(index);
      } catch (...) {
        failures[index] = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  if (count == 0 || threads < 2) {
    body();
    return;
  }
  std::vector<std::thread> workers;
  workers.reserve(threads);
  try {
    for (uint64_t i = 0; i < threads; ++i) workers.emplace_back(Placed(body));
  } catch (...) {
    // A thread that could not start: let the started ones finish before the
    // failure leaves, so none outlives the state it reads.
    failed.store(true);
    for (std::thread& worker : workers) worker.join();
    throw;
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace cleanup_detail
namespace {

using cleanup_detail::NetLinesSlot;

// One run of the route's segment list: [begin, end) and its net.
struct RunSpan {
  uint64_t begin = 0;
  uint64_t end = 0;
  int32_t net = 0;
};

std::vector<RunSpan> RunList(const std::vector<RouteSegment>& segments) {
  std::vector<RunSpan> runs;
  for (uint64_t i = 0; i < segments.size(); ++i) {
    const RouteSegment& s = segments[i];
    const bool continues = i > 0 && s.start == segments[i - 1].end && s.layer == segments[i - 1].layer &&
                           s.width == segments[i - 1].width && s.net == segments[i - 1].net;
    if (continues) {
      runs.back().end = i + 1;
    } else {
      runs.push_back(RunSpan{i, i + 1, s.net});
    }
  }
  return runs;
}

RoutePreview WithRunSegments(const RoutePreview& copper, const std::vector<std::vector<RouteSegment>>& runs) {
  RoutePreview out;
  out.arcs = copper.arcs;
  out.vias = copper.vias;
  for (const std::vector<RouteSegment>& run : runs) out.segments.insert(out.segments.end(), run.begin(), run.end());
  return out;
}

// What every worker of the lines pass reads; only the atomics are written.
struct LinesPass {
  const Board& board;
  const RoutingScope& scope;
  const RoutingConfig& config;
  RoutingControl* control;
  const std::vector<int32_t>& nets;
  std::vector<NetLinesSlot>& slots;
  const std::set<int32_t>& uncertain;
  const RoutingGeometry& copper_geometry;
  const RoutingGeometry& plain_geometry;
  const std::vector<RunSpan>& runs;
  const std::vector<std::vector<RouteSegment>>& run_segments;
  const RoutePreview& input;
  const RoutePreview& base;
  std::span<const Point> protected_points;
  std::atomic<uint64_t> done{0};

  void Published(std::string text) {
    const uint64_t count = done.fetch_add(1) + 1;
    if (control) control->Publish(RoutingStage::CleaningUp, count, nets.size(), std::move(text));
  }

  // Shortcuts the runs of the net at `index` between the points where other
  // copper or a pad of the net attaches, and proposes them in its slot when
  // they add no finding to the net and keep its joins.
  void ShortenNet(uint64_t index) {
    const int32_t net = nets[index];
    NetLinesSlot& slot = slots[index];
    if (uncertain.contains(net)) {
      Published("Skipped uncertain contacts on net " + std::to_string(net));
      return;
    }
    if (!copper_geometry.Valid()) {
      slot.issues = copper_geometry.issues;
      Published("Geometry rejected net " + std::to_string(net));
      return;
    }
    std::vector<Point> joints;
    for (const RunSpan& run : runs) {
      if (run.net != net || run.end == run.begin) continue;
      joints.push_back(input.segments[run.begin].start);
      joints.push_back(input.segments[run.end - 1].end);
    }
    for (const RouteVia& via : input.vias) {
      if (via.net == net) joints.push_back(via.position);
    }
    for (const RouteArc& arc : input.arcs) {
      if (arc.net != net) continue;
      joints.push_back(arc.start);
      joints.push_back(arc.end);
    }
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net == net) joints.push_back(board.PadBoardPosition(footprint, pad));
      }
    }
    joints.insert(joints.end(), protected_points.begin(), protected_points.end());
    std::sort(joints.begin(), joints.end(), [](Point a, Point b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    const auto is_joint = [&](Point p) {
      return std::binary_search(joints.begin(), joints.end(), p,
                                [](Point a, Point b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    };

    std::vector<std::vector<RouteSegment>> working = run_segments;
    const ValidationFocus focus{{net}};
    const RouteValidationReport baseline =
        ValidateRoutePreview(board, scope, config, base, focus, plain_geometry, true);
    bool changed = false;
    for (uint64_t r = 0; r < runs.size(); ++r) {
      const std::vector<RouteSegment>& run = run_segments[r];
      if (runs[r].net != net || run.empty()) continue;
      std::vector<RouteSegment> rebuilt;
      size_t piece_start = 0;
      for (size_t k = 1; k <= run.size(); ++k) {
        if (k < run.size() && !is_joint(run[k].start)) continue;
        const std::vector<RouteSegment> piece(run.begin() + static_cast<std::ptrdiff_t>(piece_start),
                                              run.begin() + static_cast<std::ptrdiff_t>(k));
        RoutePreview out;
        cleanup_detail::CleanupRun(copper_geometry, config, piece, protected_points, input.vias, out, slot.metrics);
        rebuilt.insert(rebuilt.end(), out.segments.begin(), out.segments.end());
        piece_start = k;
      }
      if (rebuilt.size() < run.size()) {
        working[r] = std::move(rebuilt);
        changed = true;
      }
    }
    if (changed) {
      const RoutePreview candidate = WithRunSegments(base, working);
      const RouteValidationReport after =
          ValidateRoutePreview(board, scope, config, candidate, focus, plain_geometry, true);
      changed = !cleanup_detail::IntroducesFindings(baseline, after) &&
                cleanup_detail::NetJoinCheck(board, config).Kept(net, base, candidate);
      if (changed) {
        for (uint64_t r = 0; r < runs.size(); ++r) {
          if (runs[r].net == net) slot.runs[r] = std::move(working[r]);
        }
      }
    }
    slot.changed = changed;
    Published("Shortened net " + std::to_string(net));
  }
};

std::string NotBuilt(std::string_view pass) {
  return "route shortening pass \"" + std::string(pass) + "\" is not built yet";
}

}  // namespace
namespace cleanup_detail {

void RunShorteningPass(ShorteningFrame& frame, std::string_view name, int64_t& elapsed,
                       const std::function<void()>& body) {
  const auto started = std::chrono::steady_clock::now();
  RouteCleanupMetrics& metrics = frame.result.metrics;
  const RoutePreview saved = frame.route;
  const std::set<int32_t> saved_nets = frame.changed_nets;
  const uint64_t saved_accepted = metrics.shortcuts_accepted;
  const uint64_t saved_joined = metrics.region_pairs_joined;
  const auto undo = [&]() {
    frame.route = saved;
    frame.changed_nets = saved_nets;
    metrics.shortcuts_accepted = saved_accepted;
    metrics.region_pairs_joined = saved_joined;
  };
  body();
  if (CancelRequested(frame.control)) {
    undo();
    elapsed += ElapsedSince(started);
    return;
  }
  if (frame.route == saved) {
    elapsed += ElapsedSince(started);
    return;
  }
  const RouteValidationReport baseline = ValidateRoutePreview(frame.board, frame.scope, frame.config, saved);
  CandidateRejection judge(baseline, frame.board, frame.scope, frame.config, saved);
  const std::optional<std::string> reason = judge(frame.route);
  if (reason) {
    frame.result.stage_rejections.push_back(std::string(name) + ": " + *reason);
    if (frame.first_refusal.empty()) frame.first_refusal = std::string(name) + " introduced " + *reason;
    std::set<int32_t> good;
    for (const int32_t net : frame.changed_nets) {
      if (saved_nets.contains(net)) continue;
      if (!judge(SpliceNetCopper(frame.route, saved, {net}))) good.insert(net);
    }
    RoutePreview combined;
    if (!good.empty()) {
      combined = SpliceNetCopper(frame.route, saved, good);
      if (judge(combined)) {
        std::set<int32_t> accepted;
        for (const int32_t net : good) {
          std::set<int32_t> trial = accepted;
          trial.insert(net);
          if (!judge(SpliceNetCopper(frame.route, saved, trial))) accepted = std::move(trial);
        }
        good = std::move(accepted);
        combined = SpliceNetCopper(frame.route, saved, good);
      }
    }
    if (good.empty()) {
      undo();
    } else {
      frame.route = std::move(combined);
      frame.changed_nets = saved_nets;
      frame.changed_nets.insert(good.begin(), good.end());
    }
  }
  elapsed += ElapsedSince(started);
}

ShorteningPasses BuiltShorteningPasses() {
  ShorteningPasses passes;
  passes.tree_chains = ShortcutTreeChains;
  passes.chain_subpaths = ShortcutTreeSubpaths;
  passes.junctions = TightenJunctions;
  passes.branches = ReconnectAnchoredBranches;
  passes.redundant_tracks = RemoveRedundantTracks;
  passes.pad_centres = [](const ShorteningPassInputs& in, const PadEntryRepairLimits& limits) {
    EnterCrossedPadsAtTheirCentres(in.board, in.scope, in.config, limits, in.route, in.changed_nets);
  };
  return passes;
}

void DecideFinalSmoothing(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                          const RoutePreview& input, RoutePreview working, const std::set<int32_t>& changed_nets,
                          std::vector<int32_t> nets, const std::string& first_refusal, FinalSmoothingResult& result) {
  RouteCleanupMetrics& metrics = result.metrics;
  for (const int32_t net : changed_nets) {
    if (std::find(nets.begin(), nets.end(), net) == nets.end()) nets.push_back(net);
  }
  result.nets_changed = changed_nets.size();
  result.nets_unchanged = nets.size() - changed_nets.size();

  // Validation is deterministic, so an unchanged route reuses the input's
  // report and cannot have lost a join; the input's report also serves when
  // the input is returned.
  const auto checks_started = std::chrono::steady_clock::now();
  const bool unchanged = working == input;
  const RouteValidationReport input_report = ValidateRoutePreview(board, scope, config, input);
  result.validation = unchanged ? input_report : ValidateRoutePreview(board, scope, config, working);
  const int64_t length = PreviewLength(working);
  const bool better = working.vias.size() <= input.vias.size() &&
                      CompareRoutePreviews(working, input) == RouteComparison::Better;
  const std::vector<int32_t> lost =
      unchanged ? std::vector<int32_t>{}
                : NetsThatLostAJoin(BoardWithRoutedCopper(board, config, input),
                                    BoardWithRoutedCopper(board, config, working));
  const std::optional<RoutingIssue> introduced = FirstIntroducedFinding(input_report, result.validation);
  metrics.final_validation_runtime += ElapsedSince(checks_started);

  if (introduced) {
    result.rejection_issues = {*introduced};
    result.outcome = "smoothing introduced " + introduced->code;
  } else if (!lost.empty()) {
    result.outcome = "smoothing lost an existing pad join";
  } else if (better) {
    result.preview = std::move(working);
    result.improved = true;
    metrics.output_segments = result.preview.segments.size();
    metrics.output_length_nm = length;
    return;
  } else if (!first_refusal.empty()) {
    result.outcome = first_refusal;
  } else if (metrics.search_budget_exhausted) {
    result.outcome = "search budget exhausted; no safe improvement kept";
  } else if (metrics.shortcuts_accepted == 0) {
    result.outcome = "no corner could be cut";
  } else {
    result.outcome = "the cuts made it no shorter and no simpler";
  }
  result.preview = input;
  result.validation = input_report;
  result.nets_changed = 0;
  result.nets_unchanged = nets.size();
}

FinalSmoothingResult SmoothFinishedRoute45With(const ShorteningPasses& passes, const Board& board,
                                               const RoutingScope& scope, const RoutingConfig& config,
                                               const RoutePreview& route, RoutingControl* control,
                                               uint64_t rejoin_places, uint64_t tree_searches, uint64_t region_pairs,
                                               uint64_t region_nodes, const PadEntryRepairLimits& pad_entry_limits) {
  const auto started = std::chrono::steady_clock::now();
  FinalSmoothingResult result;
  RouteCleanupMetrics& metrics = result.metrics;
  result.preview = route;
  metrics.input_segments = metrics.output_segments = route.segments.size();
  metrics.input_length_nm = metrics.output_length_nm = PreviewLength(route);

  const std::set<int32_t> uncertain = UnsupportedPhysicalContacts(board, config, route);
  metrics.excluded_contact_nets = uncertain.size();
  const std::vector<RunSpan> runs = RunList(route.segments);
  const std::vector<Point> protected_points = ProtectedSmdEscapePoints(board, config);
  std::vector<int32_t> nets;
  for (const RunSpan& run : runs) nets.push_back(run.net);
  for (const RouteArc& arc : route.arcs) nets.push_back(arc.net);
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  if (control) control->BeginOperation(RoutingStage::CleaningUp, nets.size(), "nets checked", "Shortening routed copper");

  std::vector<std::vector<RouteSegment>> run_segments;
  run_segments.reserve(runs.size());
  for (const RunSpan& run : runs) {
    run_segments.emplace_back(route.segments.begin() + static_cast<std::ptrdiff_t>(run.begin),
                              route.segments.begin() + static_cast<std::ptrdiff_t>(run.end));
  }
  const RoutePreview base = WithRunSegments(route, run_segments);
  const RoutingGeometry copper_geometry =
      BuildRoutingGeometry(BoardWithRoutedCopper(board, config, base), config);
  const RoutingGeometry plain_geometry = BuildRoutingGeometry(board, config);
  std::vector<NetLinesSlot> slots(nets.size());
  for (NetLinesSlot& slot : slots) slot.runs.resize(runs.size());

  // Lines pass: nets shortened apart on workers, then adopted one by one in
  // ascending order, each judged against what the nets before it left.
  {
    LinesPass lines{board,           scope,          config, control,    nets,  slots,           uncertain,
                    copper_geometry, plain_geometry, runs,   run_segments, route, base,          protected_points};
    const uint64_t threads = std::min<uint64_t>(HelperThreads(), nets.size());
    ForEachNetOnWorkers(nets.size(), threads, control, [&lines](uint64_t index) { lines.ShortenNet(index); });
  }
  std::set<int32_t> changed_nets;
  for (uint64_t i = 0; i < nets.size(); ++i) {
    NetLinesSlot& slot = slots[i];
    metrics.shortcuts_evaluated += slot.metrics.shortcuts_evaluated;
    metrics.searches += slot.metrics.searches;
    metrics.search_budget_exhausted = metrics.search_budget_exhausted || slot.metrics.search_budget_exhausted;
    result.rejection_issues.insert(result.rejection_issues.end(), slot.issues.begin(), slot.issues.end());
    if (!slot.changed) continue;
    std::vector<std::vector<RouteSegment>> candidate_runs = run_segments;
    for (uint64_t r = 0; r < runs.size(); ++r) {
      if (runs[r].net == nets[i]) candidate_runs[r] = slot.runs[r];
    }
    const RoutePreview candidate = WithRunSegments(base, candidate_runs);
    const RoutePreview current = WithRunSegments(route, run_segments);
    const ValidationFocus focus{{nets[i]}};
    if (IntroducesFindings(ValidateRoutePreview(board, scope, config, current, focus, plain_geometry, true),
                           ValidateRoutePreview(board, scope, config, candidate, focus, plain_geometry, true))) {
      continue;
    }
    if (!NetJoinCheck(board, config).Kept(nets[i], current, candidate)) continue;
    run_segments = std::move(candidate_runs);
    metrics.shortcuts_accepted += slot.metrics.shortcuts_accepted;
    changed_nets.insert(nets[i]);
  }
  metrics.lines_runtime = ElapsedSince(started);

  RoutePreview working = WithRunSegments(route, run_segments);
  std::string first_refusal;
  ShorteningFrame frame{board, scope, config, control, working, changed_nets, result, first_refusal};
  const ShorteningPassInputs inputs{board, scope, config, working, result, changed_nets, control};
  uint64_t search_budget = tree_searches;
  // A pass has work only for copper it may touch; a cancelled pass is undone
  // whatever its body did. A pass whose body is missing may stand aside only
  // then: reaching it with work is an internal error.
  const auto has_work = [&](bool skip_uncertain) {
    if (CancelRequested(control)) return false;
    const auto open = [&](int32_t net) { return !skip_uncertain || !uncertain.contains(net); };
    return std::any_of(working.segments.begin(), working.segments.end(), [&](const auto& s) { return open(s.net); }) ||
           std::any_of(working.arcs.begin(), working.arcs.end(), [&](const auto& a) { return open(a.net); }) ||
           std::any_of(working.vias.begin(), working.vias.end(), [&](const auto& v) { return open(v.net); });
  };
  const auto run = [&](std::string_view name, int64_t& elapsed, const auto& body, bool can_work, auto&&... args) {
    RunShorteningPass(frame, name, elapsed, [&]() {
      if (body) {
        body(inputs, args...);
      } else if (can_work) {
        throw std::logic_error(NotBuilt(name));
      }
    });
  };
  run("tree chains", metrics.chains_runtime, passes.tree_chains, has_work(true), uncertain, search_budget);
  run("chain subpaths", metrics.subpaths_runtime, passes.chain_subpaths, has_work(true), uncertain, rejoin_places);
  run("junctions", metrics.junctions_runtime, passes.junctions, has_work(true), uncertain, search_budget);
  run("branches", metrics.branches_runtime, passes.branches, has_work(true), uncertain, rejoin_places);
  run("redundant tracks", metrics.branches_runtime, passes.redundant_tracks, has_work(true), uncertain);
  run("regions", metrics.regions_runtime, passes.regions, region_pairs > 0 && region_nodes > 0 && has_work(true),
      uncertain, region_pairs, region_nodes);
  run("pad centres", metrics.branches_runtime, passes.pad_centres, has_work(false), pad_entry_limits);

  DecideFinalSmoothing(board, scope, config, route, std::move(working), changed_nets, std::move(nets), first_refusal,
                       result);
  metrics.runtime = ElapsedSince(started);
  return result;
}

}  // namespace cleanup_detail

FinalSmoothingResult SmoothFinishedRoute45(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                           const RoutePreview& route, RoutingControl* control,
                                           unsigned long long rejoin_places, unsigned long long tree_searches,
                                           unsigned long long region_pairs, unsigned long long region_nodes,
                                           const PadEntryRepairLimits& pad_entry_limits) {
  return cleanup_detail::SmoothFinishedRoute45With(cleanup_detail::BuiltShorteningPasses(), board, scope, config,
                                                   route, control, rejoin_places, tree_searches, region_pairs,
                                                   region_nodes, pad_entry_limits);
}

}  // namespace router::routing
