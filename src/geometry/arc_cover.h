#pragma once

// Proved substitutes for circular arcs: a chain of chords, each with a bound
// on how far the true arc strays from it, and lattice points exactly on a
// circle between two others.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/board.h"

namespace router::geometry {

struct ArcCoverChord {
  Point start;
  Point end;
  // No point of the arc between start and end lies farther than this from the chord.
  int64_t deviation_nm = 0;
};

struct ArcCover {
  std::vector<ArcCoverChord> chords;  // from the arc's start to its end
  bool valid = false;
  int64_t max_deviation_nm = 0;
  int64_t margin_nm = 0;    // 2 once the arc has passed the radius checks
  int64_t chord_count = 0;  // cover vertices minus one
  std::string_view code;    // refusal code, empty when valid
};

// Covers the arc start-mid-end by chords whose deviation bounds aim at
// `target_error_nm`, using at most `budget` chords. Callers test `valid`
// before using `chords`; on refusal `code` says why:
// "ARC_COVER_DEGENERATE", "ARC_COVER_RADIUS_TOO_SMALL",
// "ARC_COVER_BUDGET_EXCEEDED", "ARC_COVER_VERTEX_OFF_CIRCLE" or
// "ARC_COVER_SWEEP_NOT_COVERED".
ArcCover CoverArc(Point start, Point mid, Point end, int64_t target_error_nm, uint64_t budget);

// A lattice point exactly on the circle about `centre` through `first` and
// `second`, strictly inside the shorter arc between them, reached by a
// rational rotation of `first` whose hypotenuse is at most `largest_hypotenuse`.
std::optional<Point> LatticeMidOfMinorArc(Point first, Point second, Point centre, int64_t largest_hypotenuse);

}  // namespace router::geometry
