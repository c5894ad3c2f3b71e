#pragma once

// The straight links still to be routed: per net, a shortest spanning tree
// over the pads' join groups, with chosen pads hung on as leaves.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/board.h"

namespace router {

// Open links of a board with current derived data, in ascending net code.
// Pads already joined by copper count as one group; a pad named in `leaves`
// that no other pad of its net shares a join group with takes no part in the
// tree and is attached by its own shortest link to the nearest tree pad.
// Nets named in the board's poured nets get none. Pads are linked at their
// anchors.
std::vector<Airwire> ShortestOpenLinks(const Board& board, const std::set<std::pair<uint64_t, uint64_t>>& leaves);

}  // namespace router
