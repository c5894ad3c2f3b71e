#pragma once

// Which placement moves may be made on a board, and which footprints may not
// move at all.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"

namespace router::routing {

// The steps in which an unlocked part may be turned about its centre.
enum class RotationStep : int32_t {
  Deg45 = 0,  // "45"
  Deg90 = 1,  // "90"
  Any = 2,    // "any"
};

// Why a footprint may not move.
enum class LockReason : int32_t {
  Kicad = 0,           // "kicad": the board file marks it locked
  DesignerCopper = 1,  // "designer_copper": copper on the board reaches one of its pads
  Rules = 2,           // "rules": the placement rules name it
};

// "45" for the 45-degree step, "any" for any angle, "90" for every other
// value (out-of-range values included).
std::string_view RotationStepName(RotationStep step);
// The step whose text equals `name` exactly ("45", "90", "any"); nothing for
// any other text (no case folding, no trimming).
std::optional<RotationStep> RotationStepFromName(std::string_view name);
// "kicad", "designer_copper", and "rules" for every other value.
std::string_view LockReasonName(LockReason reason);

// Pins of one part among which nets may be exchanged.
struct SwappablePins {
  std::string part;
  std::vector<std::string> pins;
};

struct PlacementRules {
  bool nudge = false;
  bool rotate = false;
  bool flip = false;
  bool swap = false;
  bool reassign = false;
  int64_t cap = 0;  // nanometres a part's centre may travel; 0 means one body length
  bool apply_cap = true;
  bool swap_capped = false;
  std::map<std::string, int64_t> part_caps;  // reference -> nanometres
  RotationStep rotation_step = RotationStep::Deg90;
  std::vector<std::string> locked_parts;
  std::vector<std::vector<std::string>> equivalent_groups;
  std::vector<SwappablePins> swappable_pins;
  int64_t dead_end_near = 2000000;
  int64_t dead_end_corridor = 1000000;
  int64_t dead_end_budget = 200;
};

struct FootprintLock {
  uint64_t footprint = 0;
  // Every reason that holds, once each, in the order kicad, designer_copper, rules.
  std::vector<LockReason> reasons;
};

// One entry per footprint with at least one reason, in footprint order.
std::vector<FootprintLock> FootprintLocks(const Board& board, const PlacementRules& rules);

}  // namespace router::routing
