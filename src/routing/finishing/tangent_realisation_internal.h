#pragma once

// The inner steps of the tangent strategy, shared by its files and its
// tests: runs of straight copper and the obstacles near them as grown discs,
// the disc-chain search, and quantisation with its measures.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/tangent_realisation.h"
#include "routing/model/routing_model.h"

namespace router::routing {
struct RoutingGeometry;
}  // namespace router::routing

namespace router::routing::tangent_detail {

// A maximal chain of segments of one net, layer and width joined end to end
// where nothing else of the net happens. points has one more entry than
// segments: the start, then the far end of each segment in turn.
struct Run {
  int32_t net = 0;
  RoutingLayer layer = 0;
  int64_t width_nm = 0;
  std::vector<uint64_t> segments;
  std::vector<Point> points;
};

struct AdmittedRun {
  std::vector<Point> points;
  std::vector<double> cumulative_nm;  // polyline length up to each point
};

// One obstacle as discs grown by clearance, half width and margin; all discs
// of a model have one radius and side +1.
struct ModelObstacle {
  std::vector<TangentDisc> discs;
  Point centre;
  std::string description;
};

std::vector<Run> FindRuns(const Board& board, const RoutingScope& scope, const RoutePreview& preview);
std::vector<ModelObstacle> ModelObstacles(const RoutingGeometry& geometry, const RoutingConfig& config,
                                          const Run& run, int64_t margin_nm);

struct ChainMember {
  uint64_t obstacle = 0;
  uint64_t disc = 0;
  int32_t side = 1;

  friend bool operator==(const ChainMember&, const ChainMember&) = default;
};

struct ChainSearch {
  std::vector<ChainMember> members;
  TangentPath path;
  // "", "TANGENT_BUDGET_SPENT", "TANGENT_CHAIN_REPEATED" or a refusal of
  // TangentPathThrough.
  std::string refusal;
  uint64_t iterations = 0;
};

ChainSearch SearchChain(const AdmittedRun& run, const std::vector<ModelObstacle>& obstacles, uint64_t budget,
                        double tolerance_nm);
std::vector<TangentDisc> DiscsOf(const std::vector<ChainMember>& members,
                                 const std::vector<ModelObstacle>& obstacles);

struct Quantised {
  std::vector<RouteSegment> segments;
  std::vector<RouteArc> arcs;
  uint64_t sharp_joins = 0;
  int64_t tangent_error_ppm = 0;
  int64_t smallest_radius_nm = 0;
  double length_nm = 0.0;
  std::string refusal;  // "" or "TANGENT_ARC_CONSTRUCTION"
};

Quantised Quantise(const TangentPath& path, const std::vector<TangentDisc>& discs, Point from, Point to,
                   RoutingLayer layer, int64_t width, int32_t net, const CurvePolicy& policy);

}  // namespace router::routing::tangent_detail
