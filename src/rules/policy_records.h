#pragma once

// The routers' option records as policy rule records, and back. Each writer
// turns an option record into weighted records of the zone policy (weight 1,
// scope everything) with the caller's source; each reader reads a registry
// into a fresh option record. A missing or disabled record or parameter reads
// as the field's default, a value of the wrong alternative as 0 or false.

#include <string>
#include <vector>

#include "app/combined/combined_routing_options.h"
#include "routing/negotiated/negotiated_router.h"
#include "routing/sketch/sketch_feasibility.h"
#include "routing/sketch/sketch_router.h"
#include "rules/rules_model.h"

namespace router::app {

// policy.sketch_router: 43 parameters.
std::vector<rules::RuleRecord> SketchPolicyRecords(const routing::SketchRouterOptions& options,
                                                   const std::string& source);
// The 43 carried fields from the registry (their defaults when absent), the
// rest from the base.
routing::SketchRouterOptions DeriveSketchPolicy(const rules::Registry& registry,
                                                const routing::SketchRouterOptions& base);

// policy.sketch_feasibility: the first four fields.
std::vector<rules::RuleRecord> SketchFeasibilityPolicyRecords(const routing::SketchFeasibilityOptions& options,
                                                              const std::string& source);
routing::SketchFeasibilityOptions DeriveSketchFeasibilityPolicy(const rules::Registry& registry,
                                                                const routing::SketchFeasibilityOptions& base);

// policy.negotiated_router: 23 parameters.
std::vector<rules::RuleRecord> NegotiatedPolicyRecords(const routing::NegotiatedRouterOptions& options,
                                                       const std::string& source);
// From a default record, with the pitch, growth and decay bounds applied.
routing::NegotiatedRouterOptions DeriveNegotiatedPolicy(const rules::Registry& registry);

// policy.negotiated_portfolio, then one policy.negotiated_member.NAME per member.
std::vector<rules::RuleRecord> NegotiatedPortfolioRecords(const std::vector<routing::NegotiatedMember>& members,
                                                          const std::string& source);
// Each named member with an active record: the base with its ten values.
std::vector<routing::NegotiatedMember> DeriveNegotiatedPortfolio(const rules::Registry& registry,
                                                                 const routing::NegotiatedRouterOptions& base);

// policy.grid_stage, policy.stage_plan, policy.rip_up_search, then the sketch,
// negotiated, portfolio and (default) sketch-feasibility records.
std::vector<rules::RuleRecord> CombinedPolicyRecords(const CombinedRoutingOptions& options,
                                                     const std::string& source);
CombinedRoutingOptions DeriveCombinedPolicy(const rules::Registry& registry, const CombinedRoutingOptions& base);
// The options as "configuration" records, the declarations applied (no scope
// resolved to nets), read back over the options.
CombinedRoutingOptions CombinedPolicyThroughRegistry(const CombinedRoutingOptions& options,
                                                     const rules::DeclarationSet* declarations);

}  // namespace router::app
