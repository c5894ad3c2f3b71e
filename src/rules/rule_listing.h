#pragma once

// A traced run names the rules it ran under: one "rule_listed" event per
// registry entry, and the parameter fields that the listing and the stage
// hooks' trace both write.

#include <vector>

#include "routing/model/routing_trace.h"
#include "rules/rules_model.h"

namespace router::rules {

// Appends one field per scalar parameter ("set." + name) and, for a list,
// first its ".items" count and then one field per element, in the map's name
// order. The unit decides the field; a value holding another alternative reads
// as zero, false or empty. The vector is never cleared.
void AppendParameterFields(std::vector<routing::TraceField>& fields, const ParameterMap& parameters);

// One "rule_listed" event per entry, in registry order; nothing when the
// trace does not admit the event.
void EmitRuleListing(const routing::RoutingTraceContext& context, const Registry& registry);

}  // namespace router::rules
