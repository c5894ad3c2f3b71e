// The chain-section pass: a corner is cut off an end of a straight chain,
// from the chain's end node to the middle of a later piece.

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

// a + (b - a) / 2 per coordinate, truncated toward zero, in 128 bits: the
// difference may not fit in 64 bits, the halfway point always does.
Point Halfway(Point a, Point b) {
  const auto half = [](int64_t from, int64_t to) {
    return static_cast<int64_t>(from + (static_cast<__int128>(to) - from) / 2);
  };
  return {half(a.x, b.x), half(a.y, b.y)};
}

void AddSections(const std::vector<Point>& walk, const std::vector<uint64_t>& pieces, const RouteSegment& like,
                 uint64_t direction, std::vector<cleanup_detail::ChainSection>& out) {
  uint64_t cum = 0;
  const uint64_t n = pieces.size();
  for (uint64_t i = 0; i + 1 < n; ++i) {
    cum = SaturatingSum(cum, Length(walk[i], walk[i + 1]));
    if (i == 0) continue;
    const Point m = Halfway(walk[i], walk[i + 1]);
    if (!PointOnSegment(m, walk[i], walk[i + 1]) || m == walk[i] || m == walk[i + 1]) continue;
    const uint64_t s = SaturatingSum(Length(walk[0], m), Length(m, walk[i + 1]));
    if (s >= cum) continue;
    cleanup_detail::ChainSection section;
    section.removed.insert(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(i + 1));
    section.segments = {RouteSegment{walk[0], m, like.layer, like.width, like.net},
                        RouteSegment{m, walk[i + 1], like.layer, like.width, like.net}};
    section.saving = cum - s;
    section.direction = direction;
    section.index = i;
    out.push_back(std::move(section));
  }
}

class ChainSectionPass {
 public:
  ChainSectionPass(const cleanup_detail::ShorteningPassInputs& in, const std::set<int32_t>& uncertain,
                   uint64_t limit)
      : in_(in), config_(in.config), uncertain_(uncertain), limit_(limit), joins_(in.board, in.config) {}

  void Run() {
    if (limit_ == 0 || CancelRequested(in_.control)) return;
    const std::vector<Point> points = cleanup_detail::ProtectedSmdEscapePoints(in_.board, config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points, in_.control);
    if (graph_.cancelled) return;
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    plain_ = BuildRoutingGeometry(in_.board, config_);
    if (!copper_.Valid() || !plain_.Valid()) return;
    if (in_.control) {
      in_.control->BeginOperation(RoutingStage::CleaningUp, graph_.chains.size(), "chains checked",
                                  "Shortening chain sections");
    }
    join_reference_ = in_.route;
    bool kept = false;
    for (uint64_t c = 0; c < graph_.chains.size(); ++c) {
      if (CancelRequested(in_.control)) return;
      const std::optional<bool> chain_kept = TryChain(c);
      if (!chain_kept) return;
      kept = kept || *chain_kept;
    }
    if (kept) in_.route = RouteFromGraph({}, {});
  }

 private:
  RoutePreview RouteFromGraph(const std::set<uint64_t>& extra_removed, const std::vector<RouteSegment>& extra) const {
    RoutePreview route;
    route.vias = in_.route.vias;
    for (uint64_t p = 0; p < graph_.pieces.size(); ++p) {
      if (removed_.contains(p) || extra_removed.contains(p)) continue;
      const RouteTreePiece& piece = graph_.pieces[p];
      if (piece.mid) {
        route.arcs.push_back(RouteArc{piece.start, *piece.mid, piece.end, piece.layer, piece.width, piece.net});
      } else {
        route.segments.push_back(RouteSegment{piece.start, piece.end, piece.layer, piece.width, piece.net});
      }
    }
    route.segments.insert(route.segments.end(), added_.begin(), added_.end());
    route.segments.insert(route.segments.end(), extra.begin(), extra.end());
    return route;
  }

  // Whether the chain kept a section; nothing when the pass must end
  // without writing the route.
  std::optional<bool> TryChain(uint64_t c) {
    const RouteTreeChain& chain = graph_.chains[c];
    if (chain.carries_nodes || chain.steps.size() < 3) return false;
    const RouteTreePiece& first = graph_.pieces[chain.steps.front().piece];
    const int32_t net = first.net;
    if (!in_.scope.Contains(net) || uncertain_.contains(net)) return false;
    std::vector<uint64_t> pieces;
    std::vector<Point> walk{graph_.nodes[chain.first_node].position};
    for (const RouteTreeChain::Step& step : chain.steps) {
      const RouteTreePiece& piece = graph_.pieces[step.piece];
      if (piece.mid || piece.layer != first.layer || piece.width != first.width) return false;
      pieces.push_back(step.piece);
    }
    for (const RouteTreeChain::Step& step : chain.steps) {
      const RouteTreePiece& piece = graph_.pieces[step.piece];
      const Point entry = step.reversed ? piece.end : piece.start;
      if (entry != walk.back()) return false;
      walk.push_back(step.reversed ? piece.start : piece.end);
    }
    if (walk.back() != graph_.nodes[chain.last_node].position) return false;

    std::vector<cleanup_detail::ChainSection> sections =
        cleanup_detail::RankedChainSections(walk, pieces, RouteSegment{{}, {}, first.layer, first.width, net});
    if (sections.size() > limit_) sections.resize(limit_);
    if (in_.control) {
      in_.control->Publish(RoutingStage::CleaningUp, c, graph_.chains.size(),
                           "Shortening a section of net " + std::to_string(net));
    }
    if (!baseline_) baseline_ = RouteFromGraph({}, {});
    if (!reports_.contains(net)) {
      reports_.emplace(net, ValidateRoutePreview(in_.board, in_.scope, config_, *baseline_, ValidationFocus{{net}},
                                                 plain_, true));
    }
    RouteCleanupMetrics& metrics = in_.result.metrics;
    const cleanup_detail::ChainSection* choice = nullptr;
    RoutePreview chosen;
    for (const cleanup_detail::ChainSection& section : sections) {
      if (CancelRequested(in_.control)) return std::nullopt;
      ++metrics.shortcuts_evaluated;
      cleanup_detail::PublishShorteningCandidate(in_.control, config_, net, section.segments,
                                                 metrics.shortcuts_evaluated);
      const RouteSegment& cut = section.segments.front();
      if (!IsSupportedRouteSegment(cut.start, cut.end, config_.angle_policy) ||
          !IsRoutingSegmentLegal(copper_, cut.start, cut.end, cut.layer, net, cut.width / 2 + config_.clearance,
                                 config_.angle_policy)) {
        continue;
      }
      RoutePreview candidate = RouteFromGraph(section.removed, section.segments);
      if (CompareRoutePreviews(candidate, choice ? chosen : *baseline_) != RouteComparison::Better) continue;
      const RouteValidationReport report =
          ValidateRoutePreview(in_.board, in_.scope, config_, candidate, ValidationFocus{{net}}, plain_, true);
      if (cleanup_detail::IntroducesFindings(reports_.at(net), report)) continue;
      if (!joins_.Kept(net, join_reference_, candidate)) continue;
      choice = &section;
      chosen = std::move(candidate);
    }
    if (!choice || CancelRequested(in_.control)) return false;
    removed_.insert(choice->removed.begin(), choice->removed.end());
    added_.insert(added_.end(), choice->segments.begin(), choice->segments.end());
    in_.changed_nets.insert(net);
    ++metrics.shortcuts_accepted;
    baseline_ = RouteFromGraph({}, {});
    reports_.clear();
    joins_.BaselineChanged();
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, *baseline_), config_);
    if (!copper_.Valid()) return std::nullopt;
    join_reference_ = *baseline_;
    return true;
  }

  const cleanup_detail::ShorteningPassInputs& in_;
  const RoutingConfig& config_;
  const std::set<int32_t>& uncertain_;
  const uint64_t limit_;
  cleanup_detail::NetJoinCheck joins_;

  MultilayerRouteGraph graph_;
  RoutingGeometry copper_;
  RoutingGeometry plain_;
  std::set<uint64_t> removed_;
  std::vector<RouteSegment> added_;
  std::optional<RoutePreview> baseline_;
  std::map<int32_t, RouteValidationReport> reports_;
  RoutePreview join_reference_;
};

}  // namespace

namespace cleanup_detail {

std::vector<ChainSection> RankedChainSections(const std::vector<Point>& walk, const std::vector<uint64_t>& pieces,
                                              const RouteSegment& like) {
  std::vector<ChainSection> sections;
  if (pieces.empty() || walk.size() != pieces.size() + 1) return sections;
  AddSections(walk, pieces, like, 0, sections);
  AddSections(std::vector<Point>(walk.rbegin(), walk.rend()), std::vector<uint64_t>(pieces.rbegin(), pieces.rend()),
              like, 1, sections);
  std::sort(sections.begin(), sections.end(), [](const ChainSection& x, const ChainSection& y) {
    return std::make_tuple(y.saving, x.direction, x.index) < std::make_tuple(x.saving, y.direction, y.index);
  });
  return sections;
}

void ShortcutTreeSubpaths(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain, uint64_t limit) {
  ChainSectionPass(in, uncertain, limit).Run();
}

}  // namespace cleanup_detail
}  // namespace router::routing
