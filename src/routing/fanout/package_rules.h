#pragma once

// Package rules and board density.

#include <cstdint>

namespace router::routing {

// The package thresholds of the rule records.
struct PackageThresholds {
  double oblique_degrees = 80;                // "package.pad_entry" oblique_degrees
  double acute_degrees = 45;                  // "package.pad_entry" acute_degrees
  double warning_pins_per_square_inch = 100;  // "package.density"
  int64_t area_multiple = 4;                  // "package.exposed_pad"
};

}  // namespace router::routing
