#pragma once

// Escape stubs of grid-array packages, and the form in which they are offered
// to a router as ready pad exits.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One escape stub, from the ball outward.
struct GridArrayEscapeStub {
  std::string ball;  // "<reference>:<pad number> <net name>"
  int32_t net = 0;
  uint64_t ring = 0;
  RoutingLayer layer = 0;
  std::string side;  // "east", "west", "south", "north"; "outward" for a neck escape
  Point pad_position;
  Point end;  // the end of the last segment
  bool ends_at_full_width = false;
  std::vector<RouteSegment> segments;

  friend bool operator==(const GridArrayEscapeStub&, const GridArrayEscapeStub&) = default;
};

struct GridArrayEscapeResult {
  RoutePreview preview;  // every laid stub's segments, in the order laid
  uint64_t arrays = 0;
  uint64_t balls = 0;
  uint64_t stubs_laid = 0;
  uint64_t full_width_ends = 0;
  uint64_t needing_none = 0;
  uint64_t lanes_closed = 0;
  uint64_t stubs_moved = 0;
  std::vector<std::string> refused;
  std::vector<GridArrayEscapeStub> stubs;
  std::map<std::string, uint64_t> layer_stubs;
  int64_t width_nm = 0;
  int64_t clearance_nm = 0;
  uint64_t traces_per_lane = 0;
  std::vector<std::string> ring_capacity;

  friend bool operator==(const GridArrayEscapeResult&, const GridArrayEscapeResult&) = default;
};

// A pad exit offered to a router: the stub from the pad centre outward.
struct OfferedPadExit {
  uint64_t footprint = 0;   // index in the board's footprints
  uint64_t pad = 0;         // index in that footprint's pads
  RoutingLayer layer = 0;
  std::vector<Point> path;  // the pad centre, then the end of every stub segment
  int64_t half_width = 0;   // the smallest half width of the stub's segments
};

}  // namespace router::routing
