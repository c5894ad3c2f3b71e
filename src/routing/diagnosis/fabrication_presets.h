#pragma once

// Fabrication presets: what a board house states it will make, and the
// check of a board and its routing configuration against one of them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One fabrication process. A minimum of zero or less states nothing.
struct FabricationRules {
  std::string name;  // shown to the user and matched by name
  std::string note;  // where the numbers come from
  int64_t minimum_track_width = 0;
  int64_t minimum_clearance = 0;
  int64_t minimum_via_diameter = 0;
  int64_t minimum_via_drill = 0;
  int64_t minimum_annular_ring = 0;
  int64_t minimum_hole_to_hole = 0;  // between the edges of two drilled holes
  int64_t minimum_edge_clearance = 0;

  // True when at least one of the seven minimums is stated.
  bool Any() const;
};

// One minimum that is not met.
struct FabricationFinding {
  std::string code;
  std::string message;
  int64_t measured = 0;
  int64_t minimum = 0;
};

struct FabricationReport {
  std::string process;
  std::vector<FabricationFinding> findings;  // in check order, at most one per check
  std::vector<std::string> unchecked;        // subjects whose minimum is not stated
};

// The six presets in table order; built once and kept for the life of the
// program, so a record's address stays valid.
const std::vector<FabricationRules>& FabricationPresets();

// The first preset whose name equals `name` ignoring ASCII letter case; null
// when none does. No trimming and no partial match.
const FabricationRules* FabricationPresetNamed(std::string_view name);

// Judges the configuration's track width, clearance, via and annular ring,
// and the smallest spacing between any two drilled holes of the board.
FabricationReport CheckFabricationRules(const Board& board, const RoutingConfig& config,
                                        const FabricationRules& rules);

}  // namespace router::routing
