#pragma once

// Fine-pitch fanout: before routing, each eligible surface pad of a
// fine-pitch package gets a short neck along its axis and a through via at
// the nearest legal site, under the package body or beyond the pad's outer
// end; every pad left without one is reported with the reason.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/fanout/package_shape.h"
#include "routing/fanout/pad_fanout.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One fanned-out pad.
struct FinePitchPadFanout {
  uint64_t footprint = 0;  // index in the board's footprint list
  uint64_t pad = 0;        // index in that footprint's pad list
  Point site;              // the via's centre
  std::string label;       // "<reference>:<pad number> <net name>"
  int32_t net_id = 0;
  RoutingLayer layer = 0;  // the footprint's layer, on which the neck runs
  std::string layer_name;
  std::vector<RouteSegment> neck;  // from the pad's position to the via
  RouteVia via;
  bool under_body = false;  // the via went inward

  friend bool operator==(const FinePitchPadFanout&, const FinePitchPadFanout&) = default;
};

// Every considered pad ends in exactly one of `fanouts`, `not_needed` and
// `refused`: `pads` is their sum.
struct FinePitchFanoutResult {
  RoutePreview copper;  // necks and vias of every fanout, in acceptance order
  std::vector<FinePitchPadFanout> fanouts;
  uint64_t packages = 0;
  uint64_t pads = 0;
  uint64_t under_body = 0;
  uint64_t outward = 0;
  uint64_t not_needed = 0;
  std::vector<std::string> refused;
  // Counted later by the removal of fanouts no route used.
  uint64_t idle_vias_dropped = 0;
  uint64_t idle_necks_dropped = 0;
  uint64_t idle_stubs_dropped = 0;

  friend bool operator==(const FinePitchFanoutResult&, const FinePitchFanoutResult&) = default;
};

// Pure: the board is never changed; the caller applies `copper`.
FinePitchFanoutResult FanoutFinePitchPackages(const Board& board, const RoutingConfig& config);

// Small-outline, quad-flat or quad-no-lead with 0 < pitch <= threshold.
bool IsFinePitchPackage(const PackageShape& shape, int64_t pitch_threshold);

// The pad-fanout list the grid stage takes: footprint, pad and via of each fanout.
std::vector<PadFanout> PadFanoutsOf(const FinePitchFanoutResult& result);

}  // namespace router::routing
