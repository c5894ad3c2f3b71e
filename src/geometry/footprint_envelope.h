#pragma once

// One convex placement envelope per footprint, and the check of a whole
// placement against the board outline and for overlaps between parts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::placement {

enum class EnvelopeSource : int32_t {
  Courtyard = 0,    // the footprint's closed courtyard points, on the board
  PadGeometry = 1,  // the board corners of every pad
};

struct FootprintEnvelope {
  uint64_t footprint = 0;  // index in the board's footprints
  Bounds bounds;           // box of `polygon`
  std::vector<Point> polygon;  // convex, counter-clockwise, no collinear points
  EnvelopeSource source = EnvelopeSource::Courtyard;
  std::string note;
};

struct PlacementGeometryIssue {
  std::string code;
  // None, one, or two (an overlapping pair, lower envelope position first).
  std::vector<uint64_t> footprints;
};

struct PlacementGeometryReport {
  std::vector<FootprintEnvelope> envelopes;  // in board footprint order
  std::vector<PlacementGeometryIssue> issues;  // in the order found

  bool Valid() const { return issues.empty(); }
};

// None when the footprint index is out of range, a courtyard is flagged but
// open or too small, or a footprint without courtyard has too few pad corners.
std::optional<FootprintEnvelope> BuildFootprintEnvelope(const Board& board, uint64_t index);

// Checks every footprint against the board outline and every pair on the
// same layer against each other; findings are PLACEMENT_ codes.
PlacementGeometryReport ValidatePlacementBounds(const Board& board);

// The envelopes overlap with positive area; touching does not count.
bool EnvelopesOverlapInterior(const FootprintEnvelope& a, const FootprintEnvelope& b);

// Both valid and `inner` within `outer`, edges included.
bool BoundsContain(const Bounds& outer, const Bounds& inner);

// Both valid and their interiors meet; shared edges or corners do not count.
bool BoundsOverlapInterior(const Bounds& a, const Bounds& b);

// A box around the board outline, or around the raw Edge.Cuts drawing when
// the outline is unusable; not valid when there is neither.
Bounds BoardOutlineBounds(const Board& board);

}  // namespace router::placement
