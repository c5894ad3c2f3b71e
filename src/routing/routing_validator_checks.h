#pragma once

// What the routers can handle (the capability check every router runs before
// it lays copper) and the design-rule check of proposed copper.

#include <cstdint>
#include <vector>

#include "core/board.h"
#include "routing/routing_model.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Capability check

// Every finding of one capability check, in the order the checks ran.
struct RoutingCapabilityReport {
  std::vector<RoutingIssue> issues;

  bool Allowed() const { return issues.empty(); }
};

// Whether the board and the configuration stay within what the routers can
// handle: sane basic values, a routing stack-up that fits the board, poured
// nets that exist, a usable outline, pad shapes the obstacle model knows and
// no track arc the board reader gave up on. Every check runs on every call;
// nothing is thrown for bad input.
RoutingCapabilityReport EvaluateRoutingCapabilities(const Board& board, const RoutingConfig& config);

// The pad's shape text is exactly "custom" and its outline has at least three
// points.
bool CustomPadIsRoutable(const Pad& pad);

}  // namespace router::routing
