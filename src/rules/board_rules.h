#pragma once

// A board's KiCad project rules resolved for routing: per-net rules from the
// net classes and custom rules, clearances between two classes, hole
// spacings, area and courtyard rules and keepouts, and one outcome per custom
// rule saying whether it was applied, had nothing to act on or could not be
// modelled, and why.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_project.h"
#include "routing/model/routing_model.h"

namespace router::app {

// What a net falls back to where its own rule holds no positive value.
struct RuleDefaults {
  int64_t track_width = 250000;
  int64_t clearance = 250000;  // carried; the resolution does not read it
  int64_t via_diameter = 800000;
  int64_t via_drill = 400000;
};

struct CustomRuleOutcome {
  enum class Status : uint8_t {
    applied = 0,
    inert = 1,
    unsupported = 2,
  };

  std::string rule;
  Status status = Status::applied;
  std::string reason;
};

// "applied", "inert", and "unsupported" for every other value.
std::string_view StatusName(CustomRuleOutcome::Status status);

struct BoardRuleSet {
  std::vector<routing::NetRule> net_rules;  // indexed by net code
  std::vector<routing::NetPairClearance> pair_clearances;
  std::vector<routing::HoleSpacing> hole_spacings;
  std::vector<routing::AreaRule> area_rules;
  std::vector<Keepout> keepouts;
  std::vector<CustomRuleOutcome> outcomes;  // one per custom rule, in file order

  // Replaces the configuration's five rule lists by copies of the set's.
  void ApplyTo(routing::RoutingConfig& config) const;
  int64_t UnsupportedCount() const;
};

BoardRuleSet ResolveBoardRules(const Board& board, const kicad::ProjectRules& rules, const RuleDefaults& defaults,
                               bool ignore_net_classes, bool ignore_custom_rules);

}  // namespace router::app
