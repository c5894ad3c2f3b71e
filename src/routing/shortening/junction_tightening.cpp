// The junction pass: a branch point of a net's tree moves to a place its
// branches reach with less copper, each branch redrawn straight or through
// free space.

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "geometry/arc.h"
#include "routing/freespace/free_space_path.h"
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

struct Spoke {
  Point far;
  RoutingLayer layer = 0;
  int64_t width = 0;
  int32_t net = 0;
};

struct CandidatePoint {
  uint64_t spoke_sum = 0;
  Point at;
};

class JunctionPass {
 public:
  JunctionPass(const cleanup_detail::ShorteningPassInputs& in, const std::set<int32_t>& uncertain,
               uint64_t& search_budget)
      : in_(in),
        config_(in.config),
        metrics_(in.result.metrics),
        uncertain_(uncertain),
        budget_(search_budget),
        joins_(in.board, in.config) {}

  void Run() {
    points_ = cleanup_detail::ProtectedSmdEscapePoints(in_.board, config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points_, in_.control);
    std::vector<RouteTreeNode> candidates;
    for (const RouteTreeNode& node : graph_.nodes) {
      if (!node.anchored && node.pieces.size() >= 3 && in_.scope.Contains(node.net) && !uncertain_.contains(node.net)) {
        candidates.push_back(node);
      }
    }
    std::sort(candidates.begin(), candidates.end(), [](const RouteTreeNode& a, const RouteTreeNode& b) {
      return std::tie(a.net, a.layer, a.position.x, a.position.y) < std::tie(b.net, b.layer, b.position.x, b.position.y);
    });
    if (in_.control) {
      in_.control->BeginOperation(RoutingStage::CleaningUp, candidates.size(), "junctions checked",
                                  "Tightening net junctions");
    }
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    plain_ = BuildRoutingGeometry(in_.board, config_);
    if (!copper_.Valid() || !plain_.Valid()) return;
    for (uint64_t k = 0; k < candidates.size(); ++k) {
      if (graph_.cancelled || CancelRequested(in_.control)) return;
      if (!TryJunction(candidates[k], k, candidates.size())) return;
    }
  }

 private:
  // False once the body must end.
  bool TryJunction(const RouteTreeNode& wanted, uint64_t k, uint64_t total) {
    const auto found = std::find_if(graph_.nodes.begin(), graph_.nodes.end(), [&](const RouteTreeNode& node) {
      return node.net == wanted.net && node.layer == wanted.layer && node.position == wanted.position;
    });
    if (found == graph_.nodes.end() || found->anchored || found->pieces.size() < 3) return true;
    const uint64_t junction = static_cast<uint64_t>(found - graph_.nodes.begin());
    const Point at = found->position;
    const int32_t net = found->net;

    std::vector<Spoke> spokes;
    std::set<uint64_t> removed;
    __int128 sum_x = 0;
    __int128 sum_y = 0;
    bool skip = false;
    for (const RouteTreeChain& chain : graph_.chains) {
      if (chain.first_node != junction && chain.last_node != junction) continue;
      const uint64_t far_node = chain.first_node == junction ? chain.last_node : chain.first_node;
      const RouteTreePiece& first = graph_.pieces[chain.steps.front().piece];
      spokes.push_back(Spoke{graph_.nodes[far_node].position, first.layer, first.width, first.net});
      for (const RouteTreeChain::Step& step : chain.steps) removed.insert(step.piece);
      sum_x += spokes.back().far.x;
      sum_y += spokes.back().far.y;
      skip = skip || chain.carries_nodes || far_node == junction;
    }
    if (skip || spokes.size() != found->pieces.size()) return true;

    // The centroid and the pair midpoints are taken in 128 bits; an average
    // of coordinates always fits again.
    const __int128 count = static_cast<__int128>(spokes.size());
    std::vector<Point> places{{static_cast<int64_t>(sum_x / count), static_cast<int64_t>(sum_y / count)}};
    for (const Spoke& spoke : spokes) places.push_back(spoke.far);
    const auto halfway = [](int64_t a, int64_t b) {
      return static_cast<int64_t>(a + (static_cast<__int128>(b) - a) / 2);
    };
    for (uint64_t i = 0; i < spokes.size(); ++i) {
      for (uint64_t j = i + 1; j < spokes.size(); ++j) {
        places.push_back({halfway(spokes[i].far.x, spokes[j].far.x), halfway(spokes[i].far.y, spokes[j].far.y)});
      }
    }
    std::vector<CandidatePoint> points;
    for (const Point& p : places) {
      uint64_t sum = 0;
      for (const Spoke& spoke : spokes) sum = SaturatingSum(sum, Length(p, spoke.far));
      points.push_back({sum, p});
    }
    std::sort(points.begin(), points.end(), [](const CandidatePoint& a, const CandidatePoint& b) {
      return std::tie(a.spoke_sum, a.at.x, a.at.y) < std::tie(b.spoke_sum, b.at.x, b.at.y);
    });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const CandidatePoint& a, const CandidatePoint& b) { return a.at == b.at; }),
                 points.end());

    if (in_.control) {
      in_.control->Publish(RoutingStage::CleaningUp, k, total, "Tightening junction of net " + std::to_string(net));
    }
    RoutePreview base;
    base.vias = in_.route.vias;
    uint64_t old_length = 0;
    for (uint64_t p = 0; p < graph_.pieces.size(); ++p) {
      const RouteTreePiece& piece = graph_.pieces[p];
      if (removed.contains(p)) {
        old_length = SaturatingSum(old_length, piece.mid ? geometry::ArcLengthBoundsNm(piece.start, *piece.mid,
                                                                                        piece.end).first
                                                         : Length(piece.start, piece.end));
      } else if (piece.mid) {
        base.arcs.push_back(RouteArc{piece.start, *piece.mid, piece.end, piece.layer, piece.width, piece.net});
      } else {
        base.segments.push_back(RouteSegment{piece.start, piece.end, piece.layer, piece.width, piece.net});
      }
    }
    const ValidationFocus focus{{net}};
    if (!reports_.contains(net)) {
      reports_.emplace(net, ValidateRoutePreview(in_.board, in_.scope, config_, in_.route, focus, plain_, true));
    }
    uint64_t allowance = config_.search_expansions;
    std::optional<RoutePreview> best;

    for (const CandidatePoint& point : points) {
      const Point p = point.at;
      if (p == at || point.spoke_sum >= old_length || CancelRequested(in_.control)) continue;
      RoutePreview candidate = base;
      FreeSpacePathOptions options;
      options.window_percents = {60, 200, 600};
      options.max_obstacles = 900;
      options.control = in_.control;
      bool given_up = false;
      for (const Spoke& spoke : spokes) {
        if (p == spoke.far) continue;
        const int64_t reach = spoke.width / 2 + config_.clearance;
        if (IsRoutingSegmentLegal(copper_, p, spoke.far, spoke.layer, spoke.net, reach, config_.angle_policy)) {
          candidate.segments.push_back(RouteSegment{p, spoke.far, spoke.layer, spoke.width, spoke.net});
          continue;
        }
        if (config_.search_expansions != 0 && allowance == 0) {
          given_up = true;
          break;
        }
        if (budget_ == 0) {
          metrics_.search_budget_exhausted = true;
          given_up = true;
          break;
        }
        --budget_;
        ++metrics_.searches;
        options.max_expansions = allowance;
        const FreeSpacePathResult path =
            FindFreeSpacePath(copper_, p, spoke.far, spoke.layer, spoke.net, reach, config_.angle_policy, options);
        if (path.cancelled || CancelRequested(in_.control)) return false;
        if (path.points.size() < 2) {
          given_up = true;
          break;
        }
        if (config_.search_expansions != 0) allowance -= std::min(allowance, path.expansions);
        for (uint64_t i = 1; i < path.points.size(); ++i) {
          candidate.segments.push_back(
              RouteSegment{path.points[i - 1], path.points[i], spoke.layer, spoke.width, spoke.net});
        }
      }
      ++metrics_.shortcuts_evaluated;
      if (given_up) continue;
      cleanup_detail::PublishShorteningCandidate(
          in_.control, config_, net,
          std::span<const RouteSegment>(candidate.segments).subspan(base.segments.size()),
          metrics_.shortcuts_evaluated);
      if (CompareRoutePreviews(candidate, best ? *best : in_.route) != RouteComparison::Better) continue;
      const RouteValidationReport after =
          ValidateRoutePreview(in_.board, in_.scope, config_, candidate, focus, plain_, true);
      if (cleanup_detail::IntroducesFindings(reports_.at(net), after)) continue;
      if (!joins_.Kept(net, in_.route, candidate)) continue;
      best = std::move(candidate);
    }
    if (!best) return true;
    if (CancelRequested(in_.control)) return false;
    in_.route = std::move(*best);
    reports_.clear();
    joins_.BaselineChanged();
    in_.changed_nets.insert(net);
    ++metrics_.shortcuts_accepted;
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points_, in_.control);
    return copper_.Valid();
  }

  const cleanup_detail::ShorteningPassInputs& in_;
  const RoutingConfig& config_;
  RouteCleanupMetrics& metrics_;
  const std::set<int32_t>& uncertain_;
  uint64_t& budget_;
  cleanup_detail::NetJoinCheck joins_;

  std::vector<Point> points_;
  MultilayerRouteGraph graph_;
  RoutingGeometry copper_;
  RoutingGeometry plain_;
  std::map<int32_t, RouteValidationReport> reports_;
};

}  // namespace

namespace cleanup_detail {

void TightenJunctions(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t& search_budget) {
  JunctionPass(in, uncertain, search_budget).Run();
}

}  // namespace cleanup_detail
}  // namespace router::routing
