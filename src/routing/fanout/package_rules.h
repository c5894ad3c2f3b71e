#pragma once

// How a board's packages meet its routing rules, from pad geometry alone:
// dogbone and via-in-ball room of a grid array, traces between neighbouring
// pins, the angles at which tracks enter rectangular pads, and copper pins per
// square inch of outline. Pure functions of the board; nothing is changed.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/fanout/package_shape.h"

namespace router::routing {

// The package thresholds of the rule records; an inactive record leaves the default.
struct PackageThresholds {
  double oblique_degrees = 80;
  double acute_degrees = 45;
  double warning_pins_per_square_inch = 100;
  int64_t area_multiple = 4;
};

// The rules one package is judged against (nm).
struct PackageRuleInputs {
  int64_t trace_width = 0;
  int64_t clearance = 0;
  int64_t via_diameter = 0;
  int64_t via_drill = 0;
  int64_t drill_clearance = 0;  // from a drilled hole to copper
  PackageThresholds thresholds;
};

// A margin of 0 or more means the rule is met.
struct GridArrayCheck {
  uint64_t footprint = 0;
  int64_t pitch = 0;
  int64_t ball = 0;  // the median ball size
  int64_t dogbone_copper_margin = 0;
  int64_t dogbone_hole_margin = 0;
  int64_t dogbone_via_margin = 0;
  int64_t land_in_ball_margin = 0;
  int64_t via_in_pad_copper_margin = 0;
  int64_t via_in_pad_hole_margin = 0;
  int64_t via_in_pad_via_margin = 0;
  int64_t mount_channel_traces = 0;
  int64_t via_channel_traces = 0;
};

// Zero fields mean nothing was measured.
struct ChannelCheck {
  uint64_t footprint = 0;
  int64_t pitch = 0;
  int64_t gap = 0;  // narrowest copper gap between neighbouring pins
  int64_t traces = 0;
};

struct AcuteEntry {
  uint64_t footprint = 0;
  uint64_t pad = 0;
  double angle = 0;  // degrees
};

struct PadEntries {
  uint64_t entries = 0;
  uint64_t oblique = 0;
  std::vector<AcuteEntry> acute;
};

struct BoardDensity {
  uint64_t pins = 0;
  double square_inches = 0;
  double pins_per_square_inch = 0;
};

// The largest n for which n traces of width w and n + 1 clearances c fit in the gap.
int64_t TracesThroughGap(int64_t gap, int64_t trace_width, int64_t clearance);

GridArrayCheck EvaluateGridArray(const Board& board, uint64_t footprint, const PackageShape& shape,
                                 const PackageRuleInputs& inputs);
ChannelCheck EvaluateChannels(const Board& board, uint64_t footprint, const PackageShape& shape,
                              const PackageRuleInputs& inputs);
PadEntries MeasurePadEntries(const Board& board, const PackageThresholds& thresholds);
BoardDensity MeasureBoardDensity(const Board& board);

}  // namespace router::routing
