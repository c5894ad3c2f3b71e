#pragma once

// The exact pour fill: for every zone layer of each poured net, the zone
// outline clipped by the board edge, cut back from other nets' copper,
// opened into thermal reliefs with spokes, thinned of everything narrower
// than the zone's minimum thickness and split into pieces; pieces touching
// none of the net's copper are dropped as islands. Exact integer polygon
// geometry throughout; curves become polygons that cover the true shape.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/polygon_ops.h"
#include "routing/model/routing_model.h"
#include "routing/pours/zone_fill_estimate.h"

namespace router::routing {

struct ExactFillOptions {
  // Largest difference between an approximated curve and the true one; below 1 counts as 1.
  int64_t tolerance = 1000;
  uint8_t join = 1;  // join kind of the minimum-width opening: 0 miter, 1 round, 2 square
  int32_t spoke_angle_degrees = 45;
  bool spoke_angle_circles_only = true;
};

struct ExactZoneLayerFill {
  std::string net;
  uint64_t zone = 0;
  std::string layer;
  // The kept pieces' rings, piece after piece, each outer ring then its holes.
  std::vector<std::vector<Point>> polygons;
  std::vector<geometry::Region> pieces;
  uint64_t unjoined = 0;  // pieces touching none of the net's copper, dropped
  double area = 0;        // covered area of `polygons`, square nm
};

struct ExactFillResult {
  std::vector<ExactZoneLayerFill> fills;  // build order: names, zones, layers
  ZoneFillEstimate estimate;              // `cells` stays 0
};

// Never changes its inputs. A set cancel flag stops the work at the next
// check: the fills finished so far and the groups of the nets finished before
// are returned.
ExactFillResult FillPoursExact(const Board& board, const RoutingConfig& config,
                               const std::vector<std::string>& poured_nets, const ExactFillOptions& options,
                               const std::atomic<bool>* cancel);

struct ExactGuardMeasure {
  uint64_t applied = 0;
  uint64_t unchanged = 0;
  uint64_t recounted = 0;
  double seconds = 0;
};

// The exact fill of all poured nets kept as a baseline; each candidate's
// foreign copper is cut out of only the zone layers it reaches, and only the
// neighbourhood of the cut is filled again. Move-only; one thread at a time.
class ExactPourGuard {
 public:
  struct State;

  ExactPourGuard(const Board& board, const RoutingConfig& config, const std::vector<std::string>& poured_nets,
                 const ExactFillOptions& options);
  ExactPourGuard(ExactPourGuard&& other) noexcept;
  ExactPourGuard& operator=(ExactPourGuard&& other) noexcept;
  ExactPourGuard(const ExactPourGuard&) = delete;
  ExactPourGuard& operator=(const ExactPourGuard&) = delete;
  ~ExactPourGuard();

  bool Active() const;
  uint64_t Missing() const;
  const ExactGuardMeasure& Measured() const;
  PourIslandVerdict Judge(const RoutePreview& candidate);
  void Commit(const RoutePreview& candidate);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace router::routing
