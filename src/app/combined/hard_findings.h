#pragma once

// The one measure of whether a change made a board break more design rules:
// its hard findings (validation of the board's own copper, open connections
// left out), counted by code, the codes that grew, the findings a change
// added, and the verdict, on the whole board or on the nets whose copper
// changed. All are pure and may run on several threads at once.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

// Code -> count, byte-wise code order; absent codes count 0.
using FindingCounts = std::map<std::string, uint64_t>;

// Hard findings of the whole board.
uint64_t HardFindingCount(const Board& board, const routing::RoutingConfig& config);
FindingCounts HardFindingCounts(const Board& board, const routing::RoutingConfig& config);

// "CODE before -> after" for every code whose count grew, ", "-joined in
// code order; empty when none grew.
std::string HardFindingsAdded(const FindingCounts& before, const Board& after, const routing::RoutingConfig& config);
std::string HardFindingsAdded(const FindingCounts& before, const FindingCounts& after);

// "; CODE: message" for each finding after that is new and of a grown code,
// at most eight, then "; more findings omitted" when a ninth exists.
std::string AddedHardFindingDetails(const std::vector<routing::RoutingIssue>& before,
                                    const std::vector<routing::RoutingIssue>& after);

// Empty when `after` is not worse than `before`. Scoped (the options'
// scoped_validation) judges only the nets whose copper differs; with
// check_scoped_validation the whole-board verdict is also taken and the two
// counters, owned by the caller, record checks and disagreements.
std::string FindingsWorse(const Board& before, const FindingCounts& before_counts, const Board& after,
                          const routing::RoutingConfig& config, const CombinedRoutingOptions& options,
                          uint64_t& checks, uint64_t& disagreements);

// The net codes (0 and negative included) whose tracks, arcs or vias differ
// between the two boards, ascending, once each. Item order, via layer lists
// and net names do not count; a track's direction does.
std::vector<int32_t> NetsWithDifferentCopper(const Board& a, const Board& b);

}  // namespace router::app
