#pragma once

// What a board house states it will make, and whether vias in pads are
// filled and capped, as fabrication rule records. They inform the listing;
// nothing derives settings from them.

#include "routing/diagnosis/fabrication_presets.h"
#include "routing/model/routing_model.h"
#include "rules/rules_model.h"

namespace router::rules {

// Adds fabrication.process and fabrication.hole_to_hole (marked unsupported:
// hole spacing is measured on the finished board, not while routing), then
// the via-fill record.
void AddFabricationRecords(Registry& registry, const routing::FabricationRules& preset,
                           const routing::RoutingConfig& config);

// Adds fabrication.via_fill; inert unless vias in pads are filled and capped.
void AddViaFillRecord(Registry& registry, const routing::RoutingConfig& config);

}  // namespace router::rules
