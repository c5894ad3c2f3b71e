#pragma once

// The placement permissions of a run as nine weighted placement records,
// read back (bounded, parsed, resolved against a board when one is given),
// and checked against the loaded board with a note per unusable item.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/placement/placement_rules.h"
#include "rules/rules_model.h"

namespace router::rules {

std::vector<RuleRecord> PlacementRecords(const routing::PlacementRules& rules, const std::string& source);

// Never reports: items that do not parse or do not resolve on the board
// (when one is given) are passed over.
routing::PlacementRules DerivePlacementRules(const Registry& registry, const Board* board);

// Notes "refused: ..." on the records whose items the derivation would pass
// over; returns how many notes it appended. Statuses stay as they are.
uint64_t CheckPlacementRecords(Registry& registry, const Board& board);

}  // namespace router::rules
