#pragma once

// Applying rule-script declarations: resolving a scope to a board's nets,
// applying declarations to a run's registry (every outcome recorded in the
// registry itself), and applying them to a routing configuration.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "rules/rules_model.h"

namespace router::rules {

// A scope in; the board nets it selects (ascending, no repeats, possibly
// none) out, or nothing when the scope is not about nets. An empty callable
// stands for a missing board: every scope is then not about nets.
using NetResolver = std::function<std::optional<std::vector<int32_t>>(const RuleScope&)>;

// Copies the board's nets of positive code and the net-class map (net name
// to class name; a net not in it is in class "Default").
NetResolver NetResolverFor(const Board& board, const std::map<std::string, std::string>& net_classes);

// Applies every declaration of the set, in order. Never throws for a bad
// declaration: it ends as an unsupported entry or a note on an existing one.
void ApplyDeclarations(Registry& registry, const DeclarationSet& set, const NetResolver& resolver);

// The configuration's records with the declarations applied, read back; a
// copy of the configuration when there is no declaration.
routing::RoutingConfig ApplyToConfig(const routing::RoutingConfig& config, const DeclarationSet& set,
                                     const Board& board);

}  // namespace router::rules
