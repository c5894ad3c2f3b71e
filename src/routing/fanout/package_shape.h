#pragma once

// Package classification: what kind of package a footprint is (a chip, a
// small-outline or quad package, a grid array, a through-hole row or grid),
// read from its pad pattern alone, with its copper pad count and pitch.
// Library names and references are never consulted, and everything works in
// footprint-local pad offsets, so placement and rotation do not change the
// class. Two coordinates within 1000 nm of each other are one line.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/board.h"

namespace router::routing {

enum class PackageFamily : int32_t {
  Other = 0,
  Single = 1,
  Chip = 2,
  SmallOutline = 3,
  QuadFlat = 4,
  QuadNoLead = 5,
  GridArray = 6,
  ThroughHoleInline = 7,
  ThroughHoleGrid = 8,
};

// "other", "single", "chip", "small-outline", "quad-flat", "quad-no-lead",
// "grid-array", "through-hole-inline", "through-hole-grid"; "other" for any
// value outside the enumeration.
std::string_view PackageFamilyName(PackageFamily family);

// All fields zero (and `family` Other) when nothing is found.
struct PackageShape {
  PackageFamily family = PackageFamily::Other;
  uint64_t pads = 0;    // counted copper pads, the exposed pad and pads centred in it taken out
  int64_t pitch = 0;    // nm; 0 when none was found
  int64_t lines = 0;    // rows of a grid, 4 for a quad, 1 or 2 for a row, y lines of a chip
  int64_t columns = 0;  // columns of a grid, x lines of a chip, 0 otherwise
  bool exposed_pad = false;

  friend bool operator==(const PackageShape&, const PackageShape&) = default;
};

PackageShape ClassifyPackage(const Footprint& footprint);

struct PackageGridStep {
  int64_t step = 0;       // the grid step to use
  std::string reference;  // footprint the step came from; empty when the default was kept
  PackageFamily family = PackageFamily::Other;
  uint64_t pads = 0;
  int64_t pitch = 0;
};

// A quarter of the pitch (not below `minimum_step`) of the board's package
// with the most pads (the smaller pitch on a tie, the earlier footprint on a
// full tie); `default_step` when no package has a pitch.
PackageGridStep GridStepFromPackages(const Board& board, int64_t default_step, int64_t minimum_step);

}  // namespace router::routing
