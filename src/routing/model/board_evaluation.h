#pragma once

// The one score by which routed results are compared: what is still open
// first, then whether the result passes validation, then vias, then copper
// length.

#include <cstdint>

#include "core/board.h"

namespace router::routing {

struct BoardEvaluation {
  uint64_t open_airwires = 0;  // the board's open connections
  bool valid = false;          // the result passes validation
  uint64_t vias = 0;
  uint64_t copper_nm = 0;

  // Strictly better, deciding at the first field that differs: fewer open
  // airwires, then valid over invalid, then fewer vias, then less copper.
  bool BetterThan(const BoardEvaluation& other) const;
  // All four fields equal.
  bool SameAs(const BoardEvaluation& other) const;
};

// Scores the board's current copper with `valid` set; callers that know the
// validation outcome overwrite it. The board's derived data must be current
// (airwires are counted from it). Arcs count their two chords, not their
// true length; the lengths are summed unrounded and only the total is
// truncated.
BoardEvaluation EvaluateCopper(const Board& board);

}  // namespace router::routing
