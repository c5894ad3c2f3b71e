// The redundant-track pass: straight tracks that close a loop of their net's
// copper are deleted one at a time when nothing is lost, on the whole route
// or net by net on worker threads.

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "core/derived_data.h"
#include "core/pad_geometry.h"
#include "core/thread_placement.h"
#include "core/tickwarden.h"
#include "routing/graph/route_graph.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

bool OnlyDisconnectedTerminals(const RouteValidationReport& report) {
  return std::all_of(report.issues.begin(), report.issues.end(),
                     [](const RoutingIssue& issue) { return issue.code == "ROUTING_TERMINALS_DISCONNECTED"; });
}

bool HoldsDisconnection(const RouteValidationReport& report) {
  return std::any_of(report.issues.begin(), report.issues.end(), [](const RoutingIssue& issue) {
    return issue.code == "ROUTING_VIA_DISCONNECTED" || issue.code == "ROUTING_TERMINALS_DISCONNECTED";
  });
}

struct NetDeletionSlot {
  std::vector<uint64_t> removed_keys;
  RouteCleanupMetrics metrics;
  std::exception_ptr failure;
};

void RememberDisconnected(std::set<uint64_t>& remembered, uint64_t key) {
  TICKWARDEN_SCOPE("Remember disconnected removal rejection");
  remembered.insert(key);
}

void RememberLostJoin(std::set<uint64_t>& remembered, uint64_t key) {
  TICKWARDEN_SCOPE("Remember lost join removal rejection");
  remembered.insert(key);
}

void ReuseRejection() { TICKWARDEN_SCOPE("Reuse disconnected removal rejection"); }

RoutePreview Without(const RoutePreview& route, uint64_t position) {
  RoutePreview candidate = route;
  candidate.segments.erase(candidate.segments.begin() + static_cast<std::ptrdiff_t>(position));
  return candidate;
}

class PerNetRemoval {
 public:
  PerNetRemoval(const cleanup_detail::ShorteningPassInputs& in, const std::set<int32_t>& excluded,
                const RoutingGeometry& geometry, const RouteValidationReport& baseline,
                const std::set<uint64_t>& candidates)
      : in_(in), excluded_(excluded), geometry_(geometry), baseline_(baseline), candidates_(candidates) {}

  void Run() {
    TICKWARDEN_SCOPE("RemoveRedundantTracksPerNet");
    baseline_valid_ = baseline_.Valid();
    const RoutePreview& route = in_.route;
    std::map<int32_t, std::vector<uint64_t>> lists;
    for (const uint64_t p : candidates_) lists[route.segments[p].net].push_back(p);
    for (auto& [net, list] : lists) {
      nets_.push_back(net);
      keys_.push_back(std::move(list));
    }
    std::map<int32_t, uint64_t> counts;
    for (const RouteSegment& s : route.segments) ++counts[s.net];
    const uint64_t n = nets_.size();
    order_.resize(n);
    for (uint64_t i = 0; i < n; ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](uint64_t a, uint64_t b) { return counts[nets_[a]] > counts[nets_[b]]; });
    slots_.resize(n);
    const auto body = [this]() { Work(); };
    const uint64_t threads = n == 0 ? 0 : std::min<uint64_t>(HelperThreads(), n);
    if (threads < 2) {
      body();
    } else {
      std::vector<std::thread> workers;
      workers.reserve(threads);
      try {
        for (uint64_t i = 0; i < threads; ++i) workers.emplace_back(Placed(body));
      } catch (...) {
        stop_.store(true);
        for (std::thread& worker : workers) worker.join();
        throw;
      }
      for (std::thread& worker : workers) worker.join();
    }
    std::vector<bool> deleted(route.segments.size(), false);
    RouteCleanupMetrics& metrics = in_.result.metrics;
    for (uint64_t j = 0; j < n; ++j) {
      NetDeletionSlot& slot = slots_[j];
      if (slot.failure) std::rethrow_exception(slot.failure);
      for (const uint64_t key : slot.removed_keys) deleted[key] = true;
      if (!slot.removed_keys.empty()) in_.changed_nets.insert(nets_[j]);
      metrics.shortcuts_evaluated += slot.metrics.shortcuts_evaluated;
      metrics.shortcuts_accepted += slot.metrics.shortcuts_accepted;
      metrics.deletion_passes += slot.metrics.deletion_passes;
      metrics.deletion_validations += slot.metrics.deletion_validations;
      metrics.deletions_accepted += slot.metrics.deletions_accepted;
    }
    std::vector<RouteSegment> kept;
    for (uint64_t p = 0; p < route.segments.size(); ++p) {
      if (!deleted[p]) kept.push_back(route.segments[p]);
    }
    in_.route.segments = std::move(kept);
  }

 private:
  void Work() {
    const uint64_t n = nets_.size();
    while (true) {
      if (in_.control) in_.control->WaitWhilePaused();
      if (stop_.load() || CancelRequested(in_.control)) return;
      const uint64_t i = next_.fetch_add(1);
      if (i >= n) return;
      const uint64_t j = order_[i];
      try {
        WorkOnNet(j);
      } catch (...) {
        slots_[j].failure = std::current_exception();
      }
      const uint64_t f = finished_.fetch_add(1);
      if (in_.control) {
        in_.control->Publish(RoutingStage::CleaningUp, f + 1, n,
                             "Removed redundant tracks of net " + std::to_string(nets_[j]));
      }
    }
  }

  void WorkOnNet(uint64_t j) {
    TICKWARDEN_SCOPE("RemoveRedundantTracksOfNet");
    const int32_t net = nets_[j];
    NetDeletionSlot& slot = slots_[j];
    std::vector<uint64_t> pending = keys_[j];
    RouteValidationReport own = baseline_;
    RoutePreview net_route;
    std::vector<uint64_t> keys;
    for (uint64_t p = 0; p < in_.route.segments.size(); ++p) {
      if (in_.route.segments[p].net != net) continue;
      net_route.segments.push_back(in_.route.segments[p]);
      keys.push_back(p);
    }
    for (const RouteArc& arc : in_.route.arcs) {
      if (arc.net == net) net_route.arcs.push_back(arc);
    }
    for (const RouteVia& via : in_.route.vias) {
      if (via.net == net) net_route.vias.push_back(via);
    }
    const ValidationFocus focus{{net}};
    RoutingScope net_scope;
    net_scope.nets = {net};
    cleanup_detail::NetJoinCheck joins(in_.board, in_.config);
    std::set<uint64_t> remembered;
    uint64_t round = 1;
    while (true) {
      if (CancelRequested(in_.control)) return;
      ++slot.metrics.deletion_passes;
      if (pending.empty()) return;
      bool accepted = false;
      for (const uint64_t key : pending) {
        if (CancelRequested(in_.control)) return;
        ++slot.metrics.shortcuts_evaluated;
        if (remembered.contains(key)) {
          ReuseRejection();
          continue;
        }
        const uint64_t t = static_cast<uint64_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        const RouteSegment removed = net_route.segments[t];
        RoutePreview candidate = Without(net_route, t);
        if (cleanup_detail::LeavesAnOverlapJoint(candidate, removed)) {
          remembered.insert(key);
          continue;
        }
        if (!ValidateRoutePadCoupling(in_.board, net_scope, in_.config, candidate, geometry_).empty()) continue;
        ++slot.metrics.deletion_validations;
        const RouteValidationReport report =
            ValidateRoutePreview(in_.board, in_.scope, in_.config, candidate, focus, geometry_, true);
        if (cleanup_detail::IntroducesFindings(own, report)) {
          if (baseline_valid_ && HoldsDisconnection(report)) RememberDisconnected(remembered, key);
          continue;
        }
        if (!joins.Kept(net, net_route, candidate)) {
          RememberLostJoin(remembered, key);
          continue;
        }
        net_route = std::move(candidate);
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(t));
        slot.removed_keys.push_back(key);
        joins.BaselineChanged();
        if (!baseline_valid_) {
          const std::string message = "net " + std::to_string(net);
          std::erase_if(own.issues, [&](const RoutingIssue& issue) { return issue.message == message; });
          own.issues.insert(own.issues.end(), report.issues.begin(), report.issues.end());
        }
        ++slot.metrics.shortcuts_accepted;
        ++slot.metrics.deletions_accepted;
        accepted = true;
        break;
      }
      if (!accepted) return;
      ++round;
      const std::optional<std::set<uint64_t>> found = cleanup_detail::FindRedundantTracks(
          in_.board, in_.scope, in_.config, net_route, nullptr, excluded_, round);
      if (!found) return;
      pending.clear();
      for (const uint64_t p : *found) pending.push_back(keys[p]);
    }
  }

  const cleanup_detail::ShorteningPassInputs& in_;
  const std::set<int32_t>& excluded_;
  const RoutingGeometry& geometry_;
  const RouteValidationReport& baseline_;
  const std::set<uint64_t>& candidates_;
  bool baseline_valid_ = false;
  std::vector<int32_t> nets_;
  std::vector<std::vector<uint64_t>> keys_;
  std::vector<uint64_t> order_;
  std::vector<NetDeletionSlot> slots_;
  std::atomic<uint64_t> next_{0};
  std::atomic<uint64_t> finished_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

namespace cleanup_detail {

std::optional<std::set<uint64_t>> FindRedundantTracks(const Board& board, const RoutingScope& scope,
                                                      const RoutingConfig& config, const RoutePreview& route,
                                                      RoutingControl* control, const std::set<int32_t>& excluded,
                                                      uint64_t pass) {
  const std::vector<Point> points = ProtectedSmdEscapePoints(board, config);
  const MultilayerRouteGraph graph = BuildMultilayerRouteGraph(board, config, route, points, control);
  if (graph.cancelled) return std::nullopt;
  const uint64_t count = graph.pieces.size();
  const std::string phase = "Finding redundant tracks in pass " + std::to_string(pass);
  if (control) control->BeginOperation(RoutingStage::CleaningUp, count, "copper pieces checked", phase);
  std::vector<uint64_t> parent(graph.nodes.size());
  for (uint64_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto find = [&](uint64_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const auto unite = [&](uint64_t a, uint64_t b) {
    const uint64_t ra = find(a);
    const uint64_t rb = find(b);
    if (ra != rb) parent[ra] = rb;
  };
  for (const std::vector<uint64_t>& join : graph.layer_joins) {
    for (uint64_t k = 1; k < join.size(); ++k) unite(join.front(), join[k]);
  }
  for (const auto& [a, b] : graph.pad_contacts) unite(a, b);
  std::set<uint64_t> candidates;
  for (uint64_t i = 0; i < count; ++i) {
    const RouteTreePiece& piece = graph.pieces[i];
    const bool closes = find(piece.start_node) == find(piece.end_node);
    if (!closes) unite(piece.start_node, piece.end_node);
    for (const uint64_t node : piece.interior_nodes) unite(piece.start_node, node);
    if (closes && !piece.mid && piece.source < route.segments.size() && scope.Contains(piece.net) &&
        !excluded.contains(piece.net)) {
      candidates.insert(piece.source);
    }
    if (control && ((i + 1) % 32 == 0 || i + 1 == count)) {
      control->Publish(RoutingStage::CleaningUp, i + 1, count, phase);
    }
  }
  return candidates;
}

bool LeavesAnOverlapJoint(const RoutePreview& candidate, const RouteSegment& removed) {
  const auto same = [&](int32_t net, RoutingLayer layer) { return net == removed.net && layer == removed.layer; };
  for (const Point e : {removed.start, removed.end}) {
    uint64_t count = 0;
    const RouteSegment* only = nullptr;
    bool only_is_segment = false;
    for (const RouteSegment& s : candidate.segments) {
      if (same(s.net, s.layer) && (s.start == e || s.end == e)) {
        ++count;
        only = &s;
        only_is_segment = true;
      }
    }
    for (const RouteArc& a : candidate.arcs) {
      if (same(a.net, a.layer) && (a.start == e || a.end == e)) {
        ++count;
        only_is_segment = false;
      }
    }
    if (count != 1 || !only_is_segment) continue;
    const RouteSegment& t = *only;
    if (std::any_of(candidate.vias.begin(), candidate.vias.end(),
                    [&](const RouteVia& via) { return via.net == removed.net && via.position == e; })) {
      continue;
    }
    const auto other = [&](const RouteSegment& s) { return &s != &t && same(s.net, s.layer); };
    if (std::any_of(candidate.segments.begin(), candidate.segments.end(),
                    [&](const RouteSegment& s) { return other(s) && PointOnSegment(e, s.start, s.end); })) {
      continue;
    }
    const Point f = t.end == e ? t.start : t.end;
    for (const RouteSegment& u : candidate.segments) {
      if (!other(u) || u.start == f || u.end == f) continue;
      const bool linked = std::any_of(candidate.segments.begin(), candidate.segments.end(), [&](const RouteSegment& v) {
        return other(v) && (v.start == f || v.end == f) &&
               (v.start == u.start || v.start == u.end || v.end == u.start || v.end == u.end);
      });
      if (linked) continue;
      if (CopperEndInsideTrack(e, u.start, u.end, t.width + u.width)) return true;
    }
  }
  return false;
}

void RemoveRedundantTracks(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain) {
  TICKWARDEN_SCOPE("RemoveRedundantTracks");
  RouteCleanupMetrics& metrics = in.result.metrics;
  std::vector<uint64_t> keys(in.route.segments.size());
  for (uint64_t i = 0; i < keys.size(); ++i) keys[i] = i;
  std::set<uint64_t> remembered;
  std::optional<RoutingGeometry> geometry;
  RouteValidationReport baseline;
  for (uint64_t pass = 1;; ++pass) {
    if (CancelRequested(in.control)) return;
    ++metrics.deletion_passes;
    if (in.control) {
      in.control->BeginOperation(RoutingStage::CleaningUp, 0, "graph rebuilds",
                                 "Rebuilding graph for redundant-track pass " + std::to_string(pass));
    }
    const std::optional<std::set<uint64_t>> found =
        FindRedundantTracks(in.board, in.scope, in.config, in.route, in.control, uncertain, pass);
    if (!found || found->empty()) return;
    const std::set<uint64_t>& candidates = *found;
    if (pass == 1) {
      geometry = BuildRoutingGeometry(in.board, in.config);
      baseline = ValidateRoutePreview(in.board, in.scope, in.config, in.route, ValidationFocus{}, *geometry, true);
      if (OnlyDisconnectedTerminals(baseline)) {
        PerNetRemoval(in, uncertain, *geometry, baseline, candidates).Run();
        return;
      }
    }
    const uint64_t total = candidates.size();
    if (in.control) {
      in.control->BeginOperation(RoutingStage::CleaningUp, total, "redundant tracks checked",
                                 "Checking redundant-track removals in pass " + std::to_string(pass));
    }
    const Board baseline_board = BoardWithRoutedCopper(in.board, in.config, in.route);
    uint64_t done = 0;
    const auto report = [&](const char* verb, uint64_t number) {
      if (!in.control) return;
      in.control->Publish(RoutingStage::CleaningUp, done, total,
                          std::string(verb) + " redundant track " + std::to_string(number) + " of " +
                              std::to_string(total));
    };
    const auto checked = [&]() {
      ++done;
      report("Checked", done);
    };
    bool accepted = false;
    for (const uint64_t p : candidates) {
      if (CancelRequested(in.control)) return;
      report("Checking", done + 1);
      ++metrics.shortcuts_evaluated;
      const uint64_t key = keys[p];
      if (remembered.contains(key)) {
        ReuseRejection();
        checked();
        continue;
      }
      const RouteSegment removed = in.route.segments[p];
      RoutePreview candidate = Without(in.route, p);
      const int32_t net = removed.net;
      if (LeavesAnOverlapJoint(candidate, removed)) {
        remembered.insert(key);
        checked();
        continue;
      }
      const bool narrow = OnlyDisconnectedTerminals(baseline);
      ValidationFocus focus;
      if (narrow) {
        focus.nets = {net};
        RoutingScope net_scope;
        net_scope.nets = {net};
        if (!ValidateRoutePadCoupling(in.board, net_scope, in.config, candidate, *geometry).empty()) {
          checked();
          continue;
        }
      }
      ++metrics.deletion_validations;
      const RouteValidationReport after =
          ValidateRoutePreview(in.board, in.scope, in.config, candidate, focus, *geometry, true);
      if (IntroducesFindings(baseline, after)) {
        if (baseline.Valid() && HoldsDisconnection(after)) RememberDisconnected(remembered, key);
        checked();
        continue;
      }
      if (!NetsThatLostAJoin(baseline_board, BoardWithRoutedCopper(in.board, in.config, candidate)).empty()) {
        RememberLostJoin(remembered, key);
        checked();
        continue;
      }
      in.route = std::move(candidate);
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(p));
      if (!narrow || baseline.Valid()) {
        baseline = after;
      } else {
        const std::string message = "net " + std::to_string(net);
        std::erase_if(baseline.issues, [&](const RoutingIssue& issue) { return issue.message == message; });
        baseline.issues.insert(baseline.issues.end(), after.issues.begin(), after.issues.end());
      }
      in.changed_nets.insert(net);
      ++metrics.shortcuts_accepted;
      ++metrics.deletions_accepted;
      ++done;
      report("Removed", done);
      accepted = true;
      break;
    }
    if (!accepted) return;
  }
}

}  // namespace cleanup_detail
}  // namespace router::routing
