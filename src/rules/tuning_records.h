#pragma once

// Fourteen families of engine settings as weighted rule records (one record
// each), and one reader per family that bounds what it finds and falls back
// to the family's defaults.

#include <cstdint>
#include <string>
#include <vector>

#include "app/moves/auto_place.h"
#include "app/moves/learn_moves.h"
#include "app/moves/move_situation.h"
#include "routing/diagnosis/manufacturing_check.h"
#include "routing/graph/route_optimisation.h"
#include "routing/placement/corridor_relief.h"
#include "routing/placement/density_map.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/quality/review_score.h"
#include "routing/quality/route_quality.h"
#include "rules/rules_model.h"

namespace router::rules {

// How far a remedy the refusals point to changes the settings.
struct RemedySizes {
  int64_t grid_divisor = 2;
  int64_t access_rings_step = 4;
  int64_t expansions_multiplier = 4;
  int64_t passes_multiplier = 4;
  int64_t passes_least = 8;
  int64_t rounds_limit = 6;
};

// A part moved and turned by hand in the window.
struct HandMoveRules {
  int64_t move_step = 50000;       // nm
  int64_t turn_step = 90000;       // millidegrees
  int64_t fine_turn_step = 45000;  // millidegrees
  bool cap = false;                // whether the displacement cap binds a hand move
};

// The records in this order: report.density_map, placement.relief,
// policy.remedies, report.zone_fill, policy.route_optimisation,
// report.manufacturing, report.route_quality, policy.review,
// policy.relay_worst_nets, policy.move_features, policy.learn_moves,
// policy.hand_moves, policy.auto_place, policy.move_order. Values are written
// unbounded; angles travel as whole degrees, the relief's fraction as
// thousandths (both truncated toward zero).
std::vector<RuleRecord> TuningRecords(const routing::DensityMapParameters& density, const routing::ReliefOptions& relief,
                                      const RemedySizes& remedies, const std::string& source,
                                      const routing::ZoneFillParameters& zone_fill,
                                      const routing::RouteOptimisationPolicy& optimisation,
                                      const routing::ManufacturingProfile& manufacturing,
                                      const routing::RouteQualityParameters& quality,
                                      const routing::RouteReviewPolicy& review,
                                      const routing::RelayWorstNetsPolicy& relay,
                                      const routing::MoveFeatureParameters& features,
                                      const app::LearnMovesPolicy& learn, const HandMoveRules& hand,
                                      const routing::AutoPlacePolicy& auto_place);

routing::DensityMapParameters DeriveDensityMapParameters(const Registry& registry);
routing::ReliefOptions DeriveReliefOptions(const Registry& registry);
RemedySizes DeriveRemedySizes(const Registry& registry);
routing::ZoneFillParameters DeriveZoneFillParameters(const Registry& registry);
routing::RouteOptimisationPolicy DeriveRouteOptimisationPolicy(const Registry& registry);
routing::ManufacturingProfile DeriveManufacturingProfile(const Registry& registry);
routing::RouteQualityParameters DeriveRouteQualityParameters(const Registry& registry);
routing::RouteReviewPolicy DeriveRouteReviewPolicy(const Registry& registry);
routing::RelayWorstNetsPolicy DeriveRelayWorstNetsPolicy(const Registry& registry);
routing::MoveFeatureParameters DeriveMoveFeatureParameters(const Registry& registry);
app::LearnMovesPolicy DeriveLearnMovesPolicy(const Registry& registry);
HandMoveRules DeriveHandMoveRules(const Registry& registry);
routing::AutoPlacePolicy DeriveAutoPlacePolicy(const Registry& registry);

}  // namespace router::rules
