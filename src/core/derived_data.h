#pragma once

// Connectivity comparisons between two versions of a board. The rebuild of
// the derived members itself is Board::RebuildDerivedData (board.h).

#include <cstdint>
#include <vector>

#include "core/board.h"

namespace router {

// The nets in which pads that were joined (loosely, then strictly) in
// `before` are no longer joined in `after`, in order of discovery, without
// repeats. Pads are compared by (footprint index, pad index); a pad key that
// does not name the same pad in both boards (another footprint reference,
// pad number or net, or no such pad) counts as a loss of its net, since the
// two join maps cannot be compared there.
std::vector<int32_t> NetsThatLostAJoin(const Board& before, const Board& after);

}  // namespace router
