#pragma once

// What the curving files share among themselves: the corner finder of the
// fillet pass and the sharp-join count, and the issue-code multisets the
// accept-or-reject gates compare.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing::curve_detail {

// Two straight segments of one net meeting on one layer, nothing else of the
// net at the point.
struct Corner {
  uint64_t first_segment = 0;
  uint64_t second_segment = 0;
  Point point;
  Point first_far;
  Point second_far;
};

// Corners ordered by net, layer, x, y. Zero-length segments take no part; a
// point with an arc end of the net and layer, or a via of the net, is none.
std::vector<Corner> FindCorners(const RoutePreview& preview);

// The issue codes of a report, duplicates kept, sorted: two reports agree
// when these are equal.
std::vector<std::string> SortedCodes(const std::vector<RoutingIssue>& issues);

// The first code of `candidate` (in code order) left without an equal code
// of `before` to match it; empty when every code is matched.
std::string FirstNewCode(const std::vector<std::string>& before, const std::vector<std::string>& candidate);

// A copy of the board with the copper appended as its tracks, arcs and vias
// (layer names from the stack-up, empty net names; vias list no layers, so
// they join every copper layer), derived data rebuilt.
Board BoardWithCopper(const Board& board, const RoutingStackup& stackup, const RoutePreview& copper);

// The nets, ascending, in which pads joined with `before`'s copper on the
// board are no longer joined with `after`'s. The validator judges contacts
// by its own rules; the board's join map (ends inside pads, ends touching
// vias, ends within reach of copper, zone fills) is what the rest of the
// system counts connections by, so a curving pass must not lose one there.
std::vector<int32_t> NetsLosingJoins(const Board& board, const RoutingStackup& stackup, const RoutePreview& before,
                                     const RoutePreview& after);

}  // namespace router::routing::curve_detail
