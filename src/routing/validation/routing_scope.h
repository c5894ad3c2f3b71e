#pragma once

// The nets a routing call may touch. Callers name nets by the names the board
// file gives them; `ResolveRoutingScope` turns such a selection into net
// numbers once per run, and routers, the route validator and later stages
// then ask the scope whether a net is in it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// A resolved selection: either a non-empty ascending list of positive net
// numbers, or the findings that explain why the selection could not be
// resolved, never both. A default scope holds neither and is not valid.
struct RoutingScope {
  std::vector<int32_t> nets;          // ascending; each names exactly one board net
  std::vector<RoutingIssue> issues;   // in the order found

  // No findings and at least one net.
  bool Valid() const;
  // Binary search over `nets`, which is therefore kept ascending.
  bool Contains(int32_t net) const;

  friend bool operator==(const RoutingScope&, const RoutingScope&) = default;
};

// Resolves net names against the board's nets, compared byte for byte (no
// case folding, trimming or patterns). Every name of the selection is judged,
// so one call reports every problem:
//   "ROUTING_SELECTION_EMPTY"      the selection holds no name (empty message);
//   "ROUTING_SELECTION_DUPLICATE"  a name repeats an earlier one;
//   "ROUTING_SELECTION_STALE"      no net bears the name;
//   "ROUTING_SELECTION_AMBIGUOUS"  several nets bear it, or the only one has
//                                  a number that is not positive.
// Any finding empties the net list. An empty selection never means "all".
RoutingScope ResolveRoutingScope(const Board& board, const std::vector<std::string_view>& names);

}  // namespace router::routing
