#pragma once

// Plane fanout: SMD pads of poured nets get a short neck and a via down to
// their net's plane. The result record is what the combined stages and the
// run report read; the site search itself is the plane-fanout engine.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct PlaneFanoutResult {
  // The fanout copper: neck segments and vias, in the order the pads were
  // served; no arcs.
  RoutePreview preview;
  // Pads that went to the site search: fanned_pads plus refused_pads.
  uint64_t pads_considered = 0;
  // Pads left alone because their copper island already touches a plane.
  uint64_t pads_joined_by_copper = 0;
  // One pad net label per pad that got a via ("U3:7 GND"), in service order.
  std::vector<std::string> fanned_pads;
  // "<pad net label>: no legal via site within reach of the pad", one a pad.
  std::vector<std::string> refused_pads;
  // Poured nets found on the board without a plane polygon, in input order.
  std::vector<std::string> nets_without_plane;
};

// Fans the SMD pads of the poured nets out to their planes; the board is
// read only and the caller applies `preview` to its own copy. Until the
// plane-fanout engine is built, a call raises an internal error naming it,
// so that no stage reports pads as fanned out when nothing was done.
PlaneFanoutResult FanoutToPlanes(const Board& board, const RoutingConfig& config,
                                 const std::vector<std::string>& poured_nets);

}  // namespace router::routing
