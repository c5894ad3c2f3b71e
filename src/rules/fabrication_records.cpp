#include "rules/fabrication_records.h"

#include <string>
#include <utility>

namespace router::rules {

namespace {

RuleRecord Fabrication(std::string id, std::string kernel, std::string source, std::string doc, std::string ref) {
  RuleRecord record;
  record.id = std::move(id);
  record.zone = RuleZone::fabrication;
  record.kind = RuleKind::hard;
  record.source = std::move(source);
  record.kernel = std::move(kernel);
  record.doc = std::move(doc);
  record.ref = std::move(ref);
  return record;
}

}  // namespace

void AddFabricationRecords(Registry& registry, const routing::FabricationRules& preset,
                           const routing::RoutingConfig& config) {
  const std::string source = "builtin:fabrication:" + preset.name;
  RuleRecord process =
      Fabrication("fabrication.process", "fabrication_process", source,
                  "What the board house states it will make; the finished board is checked against it.", preset.note);
  process.parameters = {{"minimum_track_width", LengthValue(preset.minimum_track_width)},
                        {"minimum_clearance", LengthValue(preset.minimum_clearance)},
                        {"minimum_via_diameter", LengthValue(preset.minimum_via_diameter)},
                        {"minimum_via_drill", LengthValue(preset.minimum_via_drill)},
                        {"minimum_annular_ring", LengthValue(preset.minimum_annular_ring)},
                        {"minimum_edge_clearance", LengthValue(preset.minimum_edge_clearance)}};
  registry.Add(std::move(process));
  RuleRecord holes = Fabrication("fabrication.hole_to_hole", "hole_to_hole", source,
                                 "Between the edges of two drilled holes.", preset.note);
  holes.parameters = {{"minimum", LengthValue(preset.minimum_hole_to_hole)}};
  registry.Add(std::move(holes));
  registry.Mark("fabrication.hole_to_hole", RuleStatus::unsupported,
                "not modelled while routing; the finished board is checked against it after");
  AddViaFillRecord(registry, config);
}

void AddViaFillRecord(Registry& registry, const routing::RoutingConfig& config) {
  const bool filled = config.via_in_pad.mode == routing::ViaInPadMode::filled_capped;
  RuleRecord fill = Fabrication("fabrication.via_fill", "via_fill", "builtin:fabrication",
                                "A via in a pad is filled and capped, and the fabrication note beside the board says so.",
                                "Feature 022 research/via_in_pad.md");
  fill.parameters = {{"filled_and_capped", FlagValue(filled)}};
  registry.Add(std::move(fill));
  if (!filled) registry.Mark("fabrication.via_fill", RuleStatus::inert, "no via is placed in a pad in this run");
}

}  // namespace router::rules
