// The tree-chain pass: whole stretches of a net's copper between points
// where it branches, ends or is held are replaced by a straight segment, a
// free-space path or a path tapered between the stretch's widths.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "geometry/arc.h"
#include "routing/freespace/free_space_path.h"
#include "routing/graph/route_graph.h"
#include "routing/graph/route_optimisation.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

// One chain, or several chains walked end to end through nodes where only
// the track width changes.
struct Trace {
  uint64_t start_node = 0;
  uint64_t end_node = 0;
  std::vector<uint64_t> pieces;
  bool has_interior_contact = false;
  std::vector<uint64_t> chains;
  bool keep_pad_entry = false;
};

uint64_t SaturatingSum(uint64_t total, uint64_t amount) {
  return amount > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                 : total + amount;
}

uint64_t PieceLength(const RouteTreePiece& piece) {
  if (piece.mid) return geometry::ArcLengthBoundsNm(piece.start, *piece.mid, piece.end).first;
  return static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(piece.start, piece.end)));
}

uint64_t Distance(Point a, Point b) {
  return static_cast<uint64_t>(std::max<int64_t>(0, RouteSegmentLengthNm(a, b)));
}

RouteSegment SegmentOf(const RouteTreePiece& piece) {
  return RouteSegment{piece.start, piece.end, piece.layer, piece.width, piece.net};
}

uint64_t UpperLength(const std::vector<RouteSegment>& segments) {
  RoutePreview route;
  route.segments = segments;
  return MeasureRouteQuality(route).length_upper_nm;
}

// p + (d × j) / n per coordinate in 128 bits: d spans up to twice the
// coordinate range and d × j overflows long before the part leaves the leg,
// which it never does, so the result always fits again.
Point PartPoint(Point p, Point q, uint64_t j, uint64_t n) {
  const auto along = [&](int64_t from, int64_t to) {
    const __int128 d = static_cast<__int128>(to) - from;
    return static_cast<int64_t>(from + d * static_cast<__int128>(j) / static_cast<__int128>(n));
  };
  return {along(p.x, q.x), along(p.y, q.y)};
}

bool NearPoint(Point a, Point b) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
}

// The first surface pad of the net whose centre lies within 2 nm of `at`.
bool SmdPadCentreAt(const Board& board, int32_t net, Point at) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && pad.type == "smd" && NearPoint(board.PadBoardPosition(footprint, pad), at)) return true;
    }
  }
  return false;
}

class TreeChainPass {
 public:
  TreeChainPass(const cleanup_detail::ShorteningPassInputs& in, const std::set<int32_t>& uncertain,
                uint64_t& search_budget)
      : in_(in),
        config_(in.config),
        metrics_(in.result.metrics),
        uncertain_(uncertain),
        budget_(search_budget),
        joins_(in.board, in.config) {}

  void Run() {
    if (CancelRequested(in_.control)) return;
    const std::vector<Point> points = cleanup_detail::ProtectedSmdEscapePoints(in_.board, config_);
    graph_ = BuildMultilayerRouteGraph(in_.board, config_, in_.route, points, in_.control);
    if (graph_.cancelled) return;
    in_.result.graph_analysis = AnalyzeMultilayerRouteGraph(graph_);
    if (in_.control) {
      in_.control->BeginOperation(RoutingStage::CleaningUp, graph_.chains.size(), "chains checked",
                                  "Shortening connected chains");
    }
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, in_.route), config_);
    plain_ = BuildRoutingGeometry(in_.board, config_);
    if (!copper_.Valid() || !plain_.Valid()) return;

    MakeTraces();
    std::vector<std::pair<uint64_t, uint64_t>> order;
    for (uint64_t t = 0; t < traces_.size(); ++t) order.emplace_back(Excess(traces_[t]), t);
    std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first > y.first : x.second < y.second;
    });
    for (uint64_t k = 0; k < order.size(); ++k) {
      if (!TryTrace(traces_[order[k].second], k)) break;
    }
    if (!removed_.empty()) in_.route = RouteWithShortcuts();
  }

 private:
  bool JoinsAtWidthChange(uint64_t node_index) const {
    const RouteTreeNode& node = graph_.nodes[node_index];
    if (node.anchored || node.pieces.size() != 2) return false;
    const RouteTreePiece& p = graph_.pieces[node.pieces[0]];
    const RouteTreePiece& q = graph_.pieces[node.pieces[1]];
    return !p.mid && !q.mid && p.interior_nodes.empty() && q.interior_nodes.empty() && p.width != q.width;
  }

  void AppendChain(Trace& trace, uint64_t chain_index) {
    const RouteTreeChain& chain = graph_.chains[chain_index];
    used_[chain_index] = true;
    trace.chains.push_back(chain_index);
    for (const RouteTreeChain::Step& step : chain.steps) trace.pieces.push_back(step.piece);
    trace.has_interior_contact = trace.has_interior_contact || chain.carries_nodes;
  }

  static uint64_t OtherEnd(const RouteTreeChain& chain, uint64_t node) {
    return chain.first_node == node ? chain.last_node : chain.first_node;
  }

  Trace ChainAlone(uint64_t chain_index) const {
    const RouteTreeChain& chain = graph_.chains[chain_index];
    Trace trace;
    trace.start_node = chain.first_node;
    trace.end_node = chain.last_node;
    trace.chains = {chain_index};
    for (const RouteTreeChain::Step& step : chain.steps) trace.pieces.push_back(step.piece);
    trace.has_interior_contact = chain.carries_nodes;
    return trace;
  }

  void MakeTraces() {
    std::vector<std::vector<uint64_t>> node_chains(graph_.nodes.size());
    for (uint64_t c = 0; c < graph_.chains.size(); ++c) {
      node_chains[graph_.chains[c].first_node].push_back(c);
      node_chains[graph_.chains[c].last_node].push_back(c);
    }
    used_.assign(graph_.chains.size(), false);
    for (uint64_t c = 0; c < graph_.chains.size(); ++c) {
      if (used_[c]) continue;
      const RouteTreeChain& chain = graph_.chains[c];
      const bool first_joins = JoinsAtWidthChange(chain.first_node);
      if (first_joins && JoinsAtWidthChange(chain.last_node)) continue;
      Trace trace;
      trace.start_node = first_joins ? chain.last_node : chain.first_node;
      AppendChain(trace, c);
      uint64_t walk = OtherEnd(chain, trace.start_node);
      while (JoinsAtWidthChange(walk)) {
        const auto next = std::find_if(node_chains[walk].begin(), node_chains[walk].end(),
                                       [&](uint64_t d) { return !used_[d]; });
        if (next == node_chains[walk].end()) break;
        AppendChain(trace, *next);
        walk = OtherEnd(graph_.chains[*next], walk);
      }
      trace.end_node = walk;
      traces_.push_back(std::move(trace));
    }
    for (uint64_t c = 0; c < graph_.chains.size(); ++c) {
      if (used_[c]) continue;
      Trace trace = ChainAlone(c);
      used_[c] = true;
      traces_.push_back(std::move(trace));
    }
    const uint64_t joined = traces_.size();
    for (uint64_t t = 0; t < joined; ++t) {
      if (traces_[t].chains.size() < 2) continue;
      const std::vector<uint64_t> chains = traces_[t].chains;
      for (const uint64_t c : chains) traces_.push_back(ChainAlone(c));
    }
    const uint64_t made = traces_.size();
    for (uint64_t t = 0; t < made; ++t) {
      if (traces_[t].pieces.size() < 2) continue;
      const int32_t net = graph_.pieces[traces_[t].pieces.front()].net;
      if (SmdPadCentreAt(in_.board, net, graph_.nodes[traces_[t].start_node].position) ||
          SmdPadCentreAt(in_.board, net, graph_.nodes[traces_[t].end_node].position)) {
        Trace copy = traces_[t];
        copy.keep_pad_entry = true;
        traces_.push_back(std::move(copy));
      }
    }
  }

  uint64_t Excess(const Trace& trace) const {
    uint64_t copper = 0;
    for (const uint64_t p : trace.pieces) copper = SaturatingSum(copper, PieceLength(graph_.pieces[p]));
    const uint64_t straight =
        Distance(graph_.nodes[trace.start_node].position, graph_.nodes[trace.end_node].position);
    return straight < copper ? copper - straight : 0;
  }

  // A pad-entry copy starts its replacement one straight piece away from the
  // surface pad's centre, so that the pad's entry stays as it was.
  void StepOffSmdPadCentre(const Trace& trace, Point& point) {
    if (!trace.keep_pad_entry) return;
    if (!SmdPadCentreAt(in_.board, first_.net, point)) return;
    if (candidate_pieces_.size() < 2) return;
    for (auto it = candidate_pieces_.begin(); it != candidate_pieces_.end(); ++it) {
      const RouteTreePiece& piece = graph_.pieces[*it];
      if (piece.mid || (piece.start != point && piece.end != point)) continue;
      point = piece.start == point ? piece.end : piece.start;
      candidate_pieces_.erase(it);
      return;
    }
  }

  RouteSegment Segment(Point from, Point to, int64_t width) const {
    return RouteSegment{from, to, first_.layer, width, first_.net};
  }

  bool SupportedAndLegal(Point from, Point to, int64_t width) const {
    return IsSupportedRouteSegment(from, to, config_.angle_policy) &&
           IsRoutingSegmentLegal(copper_, from, to, first_.layer, first_.net, width / 2 + config_.clearance,
                                 config_.angle_policy);
  }

  std::optional<std::vector<Point>> FreeSpaceDetour(int64_t width) {
    if (budget_ == 0) {
      metrics_.search_budget_exhausted = true;
      return std::nullopt;
    }
    --budget_;
    ++metrics_.searches;
    FreeSpacePathOptions options;
    options.window_percents = {60, 200, 600};
    options.max_obstacles = 900;
    options.max_expansions = config_.search_expansions;
    options.control = in_.control;
    FreeSpacePathResult found = FindFreeSpacePath(copper_, a_, b_, first_.layer, first_.net,
                                                  width / 2 + config_.clearance, config_.angle_policy, options);
    if (found.points.size() < 2 || found.cancelled || found.points.front() != a_ || found.points.back() != b_) {
      return std::nullopt;
    }
    return std::move(found.points);
  }

  std::vector<RouteSegment> PathSegments(const std::vector<Point>& path, int64_t width) const {
    std::vector<RouteSegment> segments;
    for (uint64_t i = 1; i < path.size(); ++i) segments.push_back(Segment(path[i - 1], path[i], width));
    return segments;
  }

  // As wide as the widest piece wherever that is legal, as narrow as the
  // narrowest elsewhere, along the straight line or a path at the narrow width.
  std::optional<std::vector<RouteSegment>> TaperedShortcut() {
    if (narrowest_ == widest_) return std::nullopt;
    std::vector<Point> path{a_, b_};
    if (!SupportedAndLegal(a_, b_, narrowest_)) {
      std::optional<std::vector<Point>> found = FreeSpaceDetour(narrowest_);
      if (!found) return std::nullopt;
      path = std::move(*found);
    }
    std::vector<RouteSegment> segments;
    for (uint64_t i = 1; i < path.size(); ++i) {
      const Point p = path[i - 1];
      const Point q = path[i];
      if (SupportedAndLegal(p, q, widest_)) {
        segments.push_back(Segment(p, q, widest_));
        continue;
      }
      const double length = static_cast<double>(RouteSegmentLengthNm(p, q));
      const uint64_t n = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(length / 250000.0)));
      Point run_start = p;
      int64_t run_width = 0;
      for (uint64_t j = 0; j < n; ++j) {
        const Point from = PartPoint(p, q, j, n);
        const Point to = PartPoint(p, q, j + 1, n);
        const int64_t width = SupportedAndLegal(from, to, widest_) ? widest_ : narrowest_;
        if (j > 0 && width != run_width) {
          segments.push_back(Segment(run_start, from, run_width));
          run_start = from;
        }
        run_width = width;
      }
      segments.push_back(Segment(run_start, q, run_width));
    }
    if (UpperLength(segments) >= old_length_) return std::nullopt;
    return segments;
  }

  RoutePreview RouteWithShortcuts() const {
    RoutePreview route;
    route.vias = in_.route.vias;
    for (uint64_t p = 0; p < graph_.pieces.size(); ++p) {
      if (removed_.contains(p)) continue;
      const RouteTreePiece& piece = graph_.pieces[p];
      if (piece.mid) {
        route.arcs.push_back(in_.route.arcs[piece.source]);
      } else {
        route.segments.push_back(SegmentOf(piece));
      }
    }
    route.segments.insert(route.segments.end(), added_.begin(), added_.end());
    return route;
  }

  bool TryShortcut(const std::vector<RouteSegment>& candidate) {
    cleanup_detail::PublishShorteningCandidate(in_.control, config_, first_.net, candidate,
                                               metrics_.shortcuts_evaluated);
    removed_.insert(candidate_pieces_.begin(), candidate_pieces_.end());
    added_.insert(added_.end(), candidate.begin(), candidate.end());
    RoutePreview route = RouteWithShortcuts();
    const RouteValidationReport report = ValidateRoutePreview(in_.board, in_.scope, config_, route,
                                                              ValidationFocus{{first_.net}}, plain_, true);
    if (!cleanup_detail::IntroducesFindings(reports_.at(first_.net), report) &&
        joins_.Kept(first_.net, *baseline_, route)) {
      accepted_ = std::move(route);
      return true;
    }
    for (const uint64_t p : candidate_pieces_) removed_.erase(p);
    added_.resize(noted_added_);
    return false;
  }

  // False once the loop must end.
  bool TryTrace(const Trace& trace, uint64_t k) {
    if (trace.pieces.empty()) return true;
    if (std::any_of(trace.pieces.begin(), trace.pieces.end(), [&](uint64_t p) { return removed_.contains(p); })) {
      return true;
    }
    first_ = graph_.pieces[trace.pieces.front()];
    const int32_t net = first_.net;
    if (!in_.scope.Contains(net) || uncertain_.contains(net) || trace.has_interior_contact) return true;
    if (CancelRequested(in_.control)) return false;
    if (in_.control) {
      in_.control->Publish(RoutingStage::CleaningUp, k, traces_.size(),
                           "Shortening chain of net " + std::to_string(net));
    }
    a_ = graph_.nodes[trace.start_node].position;
    b_ = graph_.nodes[trace.end_node].position;
    candidate_pieces_ = trace.pieces;
    StepOffSmdPadCentre(trace, a_);
    StepOffSmdPadCentre(trace, b_);
    if (a_ == b_) return true;
    if (candidate_pieces_.size() == 1 && !graph_.pieces[candidate_pieces_.front()].mid) return true;
    for (const uint64_t p : trace.pieces) {
      if (graph_.pieces[p].layer != first_.layer) return true;
    }
    widest_ = narrowest_ = graph_.pieces[trace.pieces.front()].width;
    for (const uint64_t p : trace.pieces) {
      widest_ = std::max(widest_, graph_.pieces[p].width);
      narrowest_ = std::min(narrowest_, graph_.pieces[p].width);
    }
    std::vector<uint64_t> ascending = candidate_pieces_;
    std::sort(ascending.begin(), ascending.end());
    RoutePreview old_copper;
    for (const uint64_t p : ascending) {
      const RouteTreePiece& piece = graph_.pieces[p];
      if (piece.mid) {
        old_copper.arcs.push_back(RouteArc{piece.start, *piece.mid, piece.end, piece.layer, piece.width, piece.net});
      } else {
        old_copper.segments.push_back(SegmentOf(piece));
      }
    }
    old_length_ = MeasureRouteQuality(old_copper).length_lower_nm;
    ++metrics_.shortcuts_evaluated;

    const RouteSegment straight = Segment(a_, b_, widest_);
    if (UpperLength({straight}) >= old_length_) return true;
    std::optional<std::vector<RouteSegment>> candidate;
    if (SupportedAndLegal(a_, b_, widest_)) {
      candidate = std::vector<RouteSegment>{straight};
    } else if (std::optional<std::vector<Point>> path = FreeSpaceDetour(widest_)) {
      std::vector<RouteSegment> segments = PathSegments(*path, widest_);
      if (UpperLength(segments) < old_length_) candidate = std::move(segments);
    }

    if (!baseline_) baseline_ = RouteWithShortcuts();
    if (!reports_.contains(net)) {
      reports_.emplace(net, ValidateRoutePreview(in_.board, in_.scope, config_, *baseline_, ValidationFocus{{net}},
                                                 plain_, true));
    }
    noted_added_ = added_.size();

    bool kept = candidate && TryShortcut(*candidate);
    if (!kept) {
      if (std::optional<std::vector<RouteSegment>> tapered = TaperedShortcut()) kept = TryShortcut(*tapered);
    }
    if (!kept) return true;
    in_.changed_nets.insert(net);
    ++metrics_.shortcuts_accepted;
    copper_ = BuildRoutingGeometry(cleanup_detail::BoardWithRoutedCopper(in_.board, config_, *accepted_), config_);
    baseline_ = std::move(accepted_);
    accepted_.reset();
    reports_.clear();
    joins_.BaselineChanged();
    return copper_.Valid();
  }

  const cleanup_detail::ShorteningPassInputs& in_;
  const RoutingConfig& config_;
  RouteCleanupMetrics& metrics_;
  const std::set<int32_t>& uncertain_;
  uint64_t& budget_;
  cleanup_detail::NetJoinCheck joins_;

  MultilayerRouteGraph graph_;
  RoutingGeometry copper_;
  RoutingGeometry plain_;
  std::vector<bool> used_;
  std::vector<Trace> traces_;
  std::set<uint64_t> removed_;
  std::vector<RouteSegment> added_;
  std::optional<RoutePreview> baseline_;
  std::map<int32_t, RouteValidationReport> reports_;
  std::optional<RoutePreview> accepted_;

  // The trace being tried.
  RouteTreePiece first_;
  Point a_;
  Point b_;
  std::vector<uint64_t> candidate_pieces_;
  int64_t widest_ = 0;
  int64_t narrowest_ = 0;
  uint64_t old_length_ = 0;
  uint64_t noted_added_ = 0;
};

}  // namespace

namespace cleanup_detail {

void ShortcutTreeChains(const ShorteningPassInputs& in, const std::set<int32_t>& uncertain,
                        uint64_t& search_budget) {
  TreeChainPass(in, uncertain, search_budget).Run();
}

}  // namespace cleanup_detail
}  // namespace router::routing
