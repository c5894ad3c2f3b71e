#pragma once

// The judgement of one shortening candidate against the route it would
// replace, shared by every pass; exposed here for the tests.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::cleanup_detail {

// The first finding of `after` (code and message both) that `after` holds
// more often than `before`, in `after`'s order.
std::optional<RoutingIssue> FirstIntroducedFinding(const RouteValidationReport& before,
                                                   const RouteValidationReport& after);
bool IntroducesFindings(const RouteValidationReport& before, const RouteValidationReport& after);

// The segments, arcs and vias of one net, each kind in route order.
RoutePreview NetCopper(const RoutePreview& route, int32_t net);

// A copy of the board with the route's copper added as its own records and
// its derived data rebuilt.
Board BoardWithRoutedCopper(const Board& board, const RoutingConfig& config, const RoutePreview& route);

// Points where a surface pad's copper must be left along its escape
// direction (and against it when necks may leave either end), sorted by x
// then y, without duplicates.
std::vector<Point> ProtectedSmdEscapePoints(const Board& board, const RoutingConfig& config);

// Appends to `out` the run rebuilt greedily from its start: from each anchor
// the farthest run point that the angle policy, the clearances, same-net vias
// (crossed at their centre or not touched) and the protected points allow.
void CleanupRun(const RoutingGeometry& geometry, const RoutingConfig& config, const std::vector<RouteSegment>& run,
                std::span<const Point> protected_points, std::span<const RouteVia> vias, RoutePreview& out,
                RouteCleanupMetrics& metrics);

// Shows a watcher the candidate a pass is trying; nothing without a control.
void PublishShorteningCandidate(const RoutingControl* control, const RoutingConfig& config, int32_t net,
                                std::span<const RouteSegment> segments, uint64_t candidate);

// The judgement of candidates against one fixed baseline route: findings,
// then joins, then poured connections. The baseline's board and missing
// pour count are measured once, by the first candidate that needs them.
class CandidateRejection {
 public:
  CandidateRejection(const RouteValidationReport& baseline_report, const Board& board, const RoutingScope& scope,
                     const RoutingConfig& config, const RoutePreview& baseline);
  // The reason to refuse the candidate, or nothing when it may be kept.
  std::optional<std::string> operator()(const RoutePreview& candidate);

 private:
  const RouteValidationReport& baseline_report_;
  const Board& board_;
  const RoutingScope& scope_;
  const RoutingConfig& config_;
  std::optional<Board> baseline_board_;
  const RoutePreview& baseline_;
  std::optional<uint64_t> baseline_missing_;
};

// Whether one net's copper keeps the joins it made, judged on boards that
// carry no other net's copper. The baseline board of a net is made on the
// first question about it; an owner whose baseline changes calls
// `BaselineChanged` before asking again.
class NetJoinCheck {
 public:
  NetJoinCheck(const Board& board, const RoutingConfig& config);
  bool Kept(int32_t net, const RoutePreview& before, const RoutePreview& after);
  void BaselineChanged() { before_boards_.clear(); }

 private:
  const Board& board_;
  const RoutingConfig& config_;
  std::map<int32_t, Board> net_boards_;
  std::map<int32_t, Board> before_boards_;
};

}  // namespace router::routing::cleanup_detail
