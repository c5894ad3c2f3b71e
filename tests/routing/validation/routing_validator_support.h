#pragma once

// Small fixture boards for the route validator's tests: a rectangular outline
// on Edge.Cuts, front and back copper, named nets and footprints placed by
// hand, plus a few shorthands for proposed copper.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// Readable test failures: a finding prints as its code and message.
inline void PrintTo(const RoutingIssue& issue, std::ostream* out) {
  *out << "{" << issue.code << ", \"" << issue.message << "\"}";
}

}  // namespace router::routing

namespace router::routing::testing {

// One millimetre in nanometres.
inline constexpr int64_t kMm = 1000000;

// A board with an outline from (0, 0) to (width, height), copper layers
// "F.Cu" and "B.Cu", and nets 0 ("") and 1..names.size() named in order.
Board FixtureBoard(int64_t width, int64_t height, const std::vector<std::string>& net_names);

// Adds a footprint at `position` on "F.Cu" and returns its index.
uint64_t AddFootprint(Board& board, const std::string& reference, Point position, int64_t rotation = 0);

// Adds a pad to footprint `footprint` and returns it for further changes.
// Surface pads lie on "F.Cu"; through-hole pads on "*.Cu" with a drill.
Pad& AddSmdPad(Board& board, uint64_t footprint, const std::string& number, Point offset, Point size,
               int32_t net, const std::string& shape = "rect");
Pad& AddThroughPad(Board& board, uint64_t footprint, const std::string& number, Point offset,
                   int64_t diameter, int64_t drill, int32_t net);

// A configuration whose stack-up is the fixture board's own.
RoutingConfig FixtureConfig();

RouteSegment Segment(Point a, Point b, int32_t net, int64_t width = 250000, RoutingLayer layer = 0);
RouteVia ThroughVia(Point at, int32_t net, int64_t diameter = 800000, int64_t drill = 400000);

// The codes of the issues, in order.
std::vector<std::string> Codes(const std::vector<RoutingIssue>& issues);

}  // namespace router::routing::testing
