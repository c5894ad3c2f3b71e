#pragma once

// Violation mitigation: a routed board whose copper still clashes with itself
// or with obstacles is repaired by ripping the copper of a short window of
// the nets the clash findings name, laying those nets again with the grid
// maze router (as configured, then relaxed, then connection by connection),
// and keeping the change only when the clash findings fall and no net loses
// a connection. Pass by pass, at most one change per pass.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

struct MitigationOptions {
  uint64_t passes = 0;            // 0 measures the board and changes nothing
  uint64_t nets_per_attempt = 0;  // clash nets ripped together in one attempt
};

struct MitigationResult {
  uint64_t violations_before = 0;  // clash findings at the start
  uint64_t violations_after = 0;
  uint64_t connections_open_before = 0;  // entries of the board's open-connection list
  uint64_t connections_open_after = 0;
  uint64_t attempts = 0;  // windows tried, also those whose nets give no scope
  uint64_t kept = 0;      // at most one per pass
  std::vector<std::string> notes;

  friend bool operator==(const MitigationResult&, const MitigationResult&) = default;
};

// Repairs `board` in place: its derived data is rebuilt at the start and the
// end, and an accepted attempt replaces it whole. Runs on the caller's
// thread and cannot be paused or cancelled.
MitigationResult MitigateViolations(Board& board, const RoutingConfig& config, const MitigationOptions& options);

}  // namespace router::routing
