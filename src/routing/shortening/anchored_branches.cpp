// The branches pass: pads of one footprint that share a net and layer are
// joined centre to centre through a hub pad, and a branch leaving an anchor
// is replaced by one straight segment to nearer copper of its net.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "core/pad_geometry.h"
#include "routing/graph/route_graph.h"
#include "routing/graph/route_optimisation.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

uint64_t SaturatingSum(uint64_t total, uint64_t amount) {
  return amount > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                 : total + amount;
}

uint64_t Length(Point a, Point b) { return static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(a, b))); }

bool XYLess(Point a, Point b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); }

// Sorted by length from `from`, then x, then y, without repeats.
void SortByDistance(std::vector<Point>& points, Point from) {
  std::sort(points.begin(), points.end(), [&](Point a, Point b) {
    const uint64_t la = Length(from, a);
    const uint64_t lb = Length(from, b);
    return la != lb ? la < lb : XYLess(a, b);
  });
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

struct AnchoredBranch {
  int32_t net = 0;
  RoutingLayer layer = 0;
  Point anchor;
  Point far;

  auto Key() const { return std::make_tuple(net, layer, anchor.x, anchor.y, far.x, far.y); }
};

struct FanoutBranch {
  Point centre;
  std::set<uint64_t> pieces;
  int64_t width = 0;
};

using GroupKey = std::tuple<uint64_t, int32_t, RoutingLayer>;

class BranchPass {
 public:
  BranchPass(const cleanup_detail::ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t limit)
      : in_(in),
        config_(in.config),
        metrics_(in.result.metrics),
        uncertain_(uncertain),
        limit_(limit),
        joins_(in.board, in.config) {}

  void Run() {
    points_ = cleanup_detail::ProtectedSmdEscapePoints(in_.board, config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points_, in_.control);
    std::vector<AnchoredBranch> records;
    for (const RouteTreeChain& chain : graph_.chains) {
      for (const bool last : {false, true}) {
        const RouteTreeNode& node = graph_.nodes[last ? chain.last_node : chain.first_node];
        if (!node.anchored || !in_.scope.Contains(node.net) || uncertain_.contains(node.net)) continue;
        records.push_back({node.net, node.layer, node.position,
                           graph_.nodes[last ? chain.first_node : chain.last_node].position});
      }
    }
    std::sort(records.begin(), records.end(),
              [](const AnchoredBranch& a, const AnchoredBranch& b) { return a.Key() < b.Key(); });
    if (in_.control) {
      in_.control->BeginOperation(RoutingStage::CleaningUp, records.size(), "branches checked",
                                  "Reconnecting anchored branches");
    }
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    plain_ = BuildRoutingGeometry(in_.board, config_);
    if (!copper_.Valid() || !plain_.Valid()) return;
    if (!ComponentFanout()) return;
    for (uint64_t r = 0; r < records.size(); ++r) {
      if (graph_.cancelled || CancelRequested(in_.control)) return;
      if (!ReconnectBranch(records[r], r, records.size())) return;
    }
  }

 private:
  void Refuse(const std::string& code) { ++metrics_.component_fanout_refusals[code]; }

  RoutePreview RemainingCopper(const std::set<uint64_t>& removed) const {
    RoutePreview route;
    for (uint64_t p = 0; p < graph_.pieces.size(); ++p) {
      if (removed.contains(p)) continue;
      const RouteTreePiece& piece = graph_.pieces[p];
      if (piece.mid) {
        route.arcs.push_back(RouteArc{piece.start, *piece.mid, piece.end, piece.layer, piece.width, piece.net});
      } else {
        route.segments.push_back(RouteSegment{piece.start, piece.end, piece.layer, piece.width, piece.net});
      }
    }
    route.vias = in_.route.vias;
    return route;
  }

  bool Legal(Point a, Point b, RoutingLayer layer, int32_t net, int64_t width) const {
    return IsRoutingSegmentLegal(copper_, a, b, layer, net, width / 2 + config_.clearance, config_.angle_policy);
  }

  // Whether `candidate` beats the best so far, or the pass's route while
  // there is none; the route is measured once per route, not per candidate.
  bool Better(const RoutePreview& candidate, const RouteQuality& quality, const std::optional<RoutePreview>& best,
              const RouteQuality& best_quality) {
    if (best) return CompareRoutePreviews(candidate, *best, quality, best_quality) == RouteComparison::Better;
    if (!route_quality_) route_quality_ = MeasureRouteQuality(in_.route);
    return CompareRoutePreviews(candidate, in_.route, quality, *route_quality_) == RouteComparison::Better;
  }

  // The first finding the candidate adds for the net, or "ROUTING_JOIN_LOST"
  // for a lost join; nothing when it may be kept.
  std::optional<std::string> Judge(int32_t net, const RoutePreview& candidate) {
    const ValidationFocus focus{{net}};
    if (!reports_.contains(net)) {
      reports_.emplace(net, ValidateRoutePreview(in_.board, in_.scope, config_, in_.route, focus, plain_, true));
    }
    const RouteValidationReport report =
        ValidateRoutePreview(in_.board, in_.scope, config_, candidate, focus, plain_, true);
    if (const std::optional<RoutingIssue> found = cleanup_detail::FirstIntroducedFinding(reports_.at(net), report)) {
      return found->code;
    }
    if (!joins_.Kept(net, in_.route, candidate)) return "ROUTING_JOIN_LOST";
    return std::nullopt;
  }

  // False when the rebuilt copper geometry is not valid or the rebuilt graph
  // was cancelled.
  bool Apply(RoutePreview candidate, int32_t net, uint64_t k) {
    in_.route = std::move(candidate);
    route_quality_.reset();
    reports_.clear();
    joins_.BaselineChanged();
    in_.changed_nets.insert(net);
    metrics_.shortcuts_accepted += k;
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points_, in_.control);
    return copper_.Valid() && !graph_.cancelled;
  }

  // False when the whole body must stop.
  bool ComponentFanout() {
    std::map<GroupKey, std::vector<Point>> groups;
    std::set<GroupKey> poured;
    const uint64_t layers = config_.stackup.Count();
    for (uint64_t f = 0; f < in_.board.footprints.size(); ++f) {
      const Footprint& footprint = in_.board.footprints[f];
      for (const Pad& pad : footprint.pads) {
        if (pad.net <= 0 || !in_.scope.Contains(pad.net) || uncertain_.contains(pad.net)) continue;
        const bool is_poured = std::find(config_.poured_nets.begin(), config_.poured_nets.end(), pad.net_name) !=
                               config_.poured_nets.end();
        // The layer counter is wider than a layer: a stack-up of 255 layers
        // would never end a loop over `RoutingLayer`.
        for (uint64_t j = 0; j < layers; ++j) {
          const RoutingLayer layer = MakeRoutingLayer(j);
          const std::string_view name = config_.stackup.Name(layer);
          const bool on = std::any_of(pad.layers.begin(), pad.layers.end(),
                                      [&](const std::string& l) { return l == name || l == "*.Cu"; });
          if (!on) continue;
          const GroupKey key{f, pad.net, layer};
          groups[key].push_back(in_.board.PadBoardPosition(footprint, pad));
          if (is_poured) poured.insert(key);
        }
      }
    }
    for (auto& [key, centres] : groups) {
      const auto [f, net, layer] = key;
      std::sort(centres.begin(), centres.end(), XYLess);
      centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
      if (centres.size() < 2 || CancelRequested(in_.control)) continue;
      ++metrics_.component_fanout_groups;
      if (poured.contains(key)) {
        Refuse("POURED_NET_LEFT_TO_ZONE_REFILL");
        continue;
      }
      std::vector<FanoutBranch> branches;
      for (const Point centre : centres) {
        if (std::optional<FanoutBranch> branch = PadBranch(centre, net, layer)) branches.push_back(std::move(*branch));
      }
      if (branches.size() < 2) {
        Refuse("FEWER_THAN_TWO_ROUTED_PAD_CENTER_LEAVES");
        continue;
      }
      const int64_t w = branches.front().width;
      if (std::any_of(branches.begin(), branches.end(), [&](const FanoutBranch& b) { return b.width != w; })) {
        Refuse("MIXED_BRANCH_WIDTHS");
        continue;
      }
      std::vector<uint64_t> hubs(branches.size());
      std::vector<uint64_t> spread(branches.size(), 0);
      for (uint64_t h = 0; h < branches.size(); ++h) {
        hubs[h] = h;
        for (const FanoutBranch& b : branches) spread[h] = SaturatingSum(spread[h], Length(b.centre, branches[h].centre));
      }
      std::sort(hubs.begin(), hubs.end(), [&](uint64_t a, uint64_t b) {
        return spread[a] != spread[b] ? spread[a] < spread[b] : XYLess(branches[a].centre, branches[b].centre);
      });
      if (hubs.size() > limit_) hubs.resize(limit_);
      std::optional<RoutePreview> best;
      RouteQuality best_quality;
      for (const uint64_t h : hubs) {
        ++metrics_.component_fanout_hubs_evaluated;
        std::set<uint64_t> removed;
        for (uint64_t b = 0; b < branches.size(); ++b) {
          if (b != h) removed.insert(branches[b].pieces.begin(), branches[b].pieces.end());
        }
        RoutePreview candidate = RemainingCopper(removed);
        const Point hub = branches[h].centre;
        bool dropped = false;
        for (uint64_t b = 0; b < branches.size() && !dropped; ++b) {
          if (b == h) continue;
          ++metrics_.shortcuts_evaluated;
          const Point from = branches[b].centre;
          if (!IsSupportedRouteSegment(from, hub, config_.angle_policy)) {
            Refuse("PAD_CENTER_SEGMENT_ANGLE_NOT_SUPPORTED");
            dropped = true;
          } else if (!Legal(from, hub, layer, net, w)) {
            Refuse("PAD_CENTER_SEGMENT_BLOCKED_BY_COPPER_OR_CLEARANCE");
            dropped = true;
          } else {
            candidate.segments.push_back(RouteSegment{from, hub, layer, w, net});
          }
        }
        if (dropped) continue;
        const RouteQuality quality = MeasureRouteQuality(candidate);
        if (!Better(candidate, quality, best, best_quality)) {
          Refuse("CANDIDATE_NOT_SHORTER_OR_BETTER");
          continue;
        }
        if (const std::optional<std::string> code = Judge(net, candidate)) {
          Refuse(*code);
          continue;
        }
        best = std::move(candidate);
        best_quality = quality;
      }
      if (!best) continue;
      ++metrics_.component_fanout_groups_accepted;
      if (!Apply(std::move(*best), net, branches.size() - 1)) return false;
    }
    return true;
  }

  std::optional<FanoutBranch> PadBranch(Point centre, int32_t net, RoutingLayer layer) {
    const auto leaf = std::find_if(graph_.nodes.begin(), graph_.nodes.end(), [&](const RouteTreeNode& node) {
      return node.net == net && node.layer == layer && node.position == centre && node.anchored &&
             node.pieces.size() == 1;
    });
    if (leaf == graph_.nodes.end()) return std::nullopt;
    const uint64_t leaf_index = static_cast<uint64_t>(leaf - graph_.nodes.begin());
    const auto chain = std::find_if(graph_.chains.begin(), graph_.chains.end(), [&](const RouteTreeChain& c) {
      return c.first_node == leaf_index || c.last_node == leaf_index;
    });
    if (chain == graph_.chains.end()) {
      Refuse("PAD_LEAF_CHAIN_NOT_FOUND");
      return std::nullopt;
    }
    if (chain->carries_nodes) {
      Refuse("PAD_BRANCH_HAS_INTERIOR_CONTACTS");
      return std::nullopt;
    }
    const int64_t width = graph_.pieces[chain->steps.front().piece].width;
    FanoutBranch branch{centre, {}, width};
    for (const RouteTreeChain::Step& step : chain->steps) {
      const RouteTreePiece& piece = graph_.pieces[step.piece];
      if (piece.mid || piece.layer != layer || piece.width != width) {
        Refuse("UNSUPPORTED_PAD_BRANCH_GEOMETRY");
        return std::nullopt;
      }
      branch.pieces.insert(step.piece);
    }
    return branch;
  }

  // False when the whole body must stop.
  bool ReconnectBranch(const AnchoredBranch& record, uint64_t r, uint64_t total) {
    const auto node = std::find_if(graph_.nodes.begin(), graph_.nodes.end(), [&](const RouteTreeNode& n) {
      return n.net == record.net && n.layer == record.layer && n.position == record.anchor;
    });
    if (node == graph_.nodes.end() || !node->anchored) return true;
    const uint64_t node_index = static_cast<uint64_t>(node - graph_.nodes.begin());
    const auto chain = std::find_if(graph_.chains.begin(), graph_.chains.end(), [&](const RouteTreeChain& c) {
      return (c.first_node == node_index && graph_.nodes[c.last_node].position == record.far) ||
             (c.last_node == node_index && graph_.nodes[c.first_node].position == record.far);
    });
    if (chain == graph_.chains.end() || chain->carries_nodes || chain->first_node == chain->last_node) return true;
    const RouteTreePiece p0 = graph_.pieces[chain->steps.front().piece];
    uint64_t branch_length = 0;
    std::set<uint64_t> pieces;
    for (const RouteTreeChain::Step& step : chain->steps) {
      const RouteTreePiece& piece = graph_.pieces[step.piece];
      if (piece.mid || piece.width != p0.width) return true;
      branch_length = SaturatingSum(branch_length, Length(piece.start, piece.end));
      pieces.insert(step.piece);
    }
    const RoutePreview base = RemainingCopper(pieces);
    const Point anchor = record.anchor;

    std::vector<Point> targets;
    for (uint64_t p = 0; p < graph_.pieces.size(); ++p) {
      const RouteTreePiece& piece = graph_.pieces[p];
      if (pieces.contains(p) || piece.net != p0.net || piece.layer != p0.layer) continue;
      targets.push_back(piece.start);
      targets.push_back(piece.end);
      if (piece.mid) continue;
      const auto half = [](int64_t a, int64_t b) { return static_cast<int64_t>(a + (static_cast<__int128>(b) - a) / 2); };
      const Point m{half(piece.start.x, piece.end.x), half(piece.start.y, piece.end.y)};
      if (PointOnSegment(m, piece.start, piece.end)) targets.push_back(m);
    }
    SortByDistance(targets, anchor);
    std::vector<Point> pad_targets;
    for (const Footprint& footprint : in_.board.footprints) {
      const bool holds_anchor = std::any_of(footprint.pads.begin(), footprint.pads.end(), [&](const Pad& pad) {
        return pad.net == p0.net && in_.board.PadBoardPosition(footprint, pad) == anchor;
      });
      if (!holds_anchor) continue;
      for (const Pad& pad : footprint.pads) {
        const Point at = in_.board.PadBoardPosition(footprint, pad);
        if (pad.net == p0.net && at != anchor && std::find(targets.begin(), targets.end(), at) != targets.end()) {
          pad_targets.push_back(at);
        }
      }
    }
    SortByDistance(pad_targets, anchor);
    std::vector<Point> trial = pad_targets;
    for (const Point t : targets) {
      if (std::find(pad_targets.begin(), pad_targets.end(), t) == pad_targets.end()) trial.push_back(t);
    }
    if (trial.size() > limit_) trial.resize(limit_);
    if (in_.control) {
      in_.control->Publish(RoutingStage::CleaningUp, r, total, "Reconnecting branch of net " + std::to_string(p0.net));
    }

    std::optional<RoutePreview> best;
    RouteQuality best_quality;
    for (const Point t : trial) {
      if (CancelRequested(in_.control)) return false;
      const uint64_t length = Length(anchor, t);
      if (length == 0 || length >= branch_length) continue;
      ++metrics_.shortcuts_evaluated;
      if (!IsSupportedRouteSegment(anchor, t, config_.angle_policy) || !Legal(anchor, t, p0.layer, p0.net, p0.width)) {
        continue;
      }
      RoutePreview candidate = base;
      const RouteSegment segment{anchor, t, p0.layer, p0.width, p0.net};
      candidate.segments.push_back(segment);
      cleanup_detail::PublishShorteningCandidate(in_.control, config_, p0.net, std::span<const RouteSegment>(&segment, 1),
                                                 metrics_.shortcuts_evaluated);
      const RouteQuality quality = MeasureRouteQuality(candidate);
      if (!Better(candidate, quality, best, best_quality)) continue;
      if (Judge(p0.net, candidate)) continue;
      best = std::move(candidate);
      best_quality = quality;
    }
    if (!best) return true;
    if (CancelRequested(in_.control)) return true;  // the next record's check stops the body
    return Apply(std::move(*best), p0.net, 1);
  }

  const cleanup_detail::ShorteningPassInputs& in_;
  const RoutingConfig& config_;
  RouteCleanupMetrics& metrics_;
  const std::set<int32_t>& uncertain_;
  const uint64_t limit_;
  cleanup_detail::NetJoinCheck joins_;

  std::vector<Point> points_;
  MultilayerRouteGraph graph_;
  RoutingGeometry copper_;
  RoutingGeometry plain_;
  std::map<int32_t, RouteValidationReport> reports_;
  std::optional<RouteQuality> route_quality_;  // of `in_.route`, measured on first need
};

}  // namespace

namespace cleanup_detail {

void ReconnectAnchoredBranches(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t limit) {
  BranchPass(in, uncertain, limit).Run();
}

}  // namespace cleanup_detail
}  // namespace router::routing
