#include "rules/fabrication_records.h"

#include <gtest/gtest.h>

#include "rules/rules_support.h"

namespace router::rules {
namespace {

using testing::ParameterOf;

routing::FabricationRules Preset() {
  return routing::FabricationRules{"Conservative", "from the house's page", 150000, 160000, 600000, 300000,
                                   130000,         500000,                  300000};
}

TEST(FabricationRecordsTest, WritesThreeRecordsAndMarksThem) {
  Registry registry;
  AddFabricationRecords(registry, Preset(), routing::RoutingConfig{});
  ASSERT_EQ(registry.entries.size(), 3u);
  const RuleEntry& process = registry.entries[0];
  EXPECT_EQ(process.id, "fabrication.process");
  EXPECT_EQ(process.status, RuleStatus::applied);
  EXPECT_EQ(process.source, "builtin:fabrication:Conservative");
  EXPECT_EQ(process.ref, "from the house's page");
  EXPECT_EQ(process.parameters, (ParameterMap{{"minimum_track_width", LengthValue(150000)},
                                              {"minimum_clearance", LengthValue(160000)},
                                              {"minimum_via_diameter", LengthValue(600000)},
                                              {"minimum_via_drill", LengthValue(300000)},
                                              {"minimum_annular_ring", LengthValue(130000)},
                                              {"minimum_edge_clearance", LengthValue(300000)}}));
  const RuleEntry& holes = registry.entries[1];
  EXPECT_EQ(holes.id, "fabrication.hole_to_hole");
  EXPECT_EQ(holes.status, RuleStatus::unsupported);
  EXPECT_EQ(holes.reason, "not modelled while routing; the finished board is checked against it after");
  EXPECT_EQ(holes.parameters, (ParameterMap{{"minimum", LengthValue(500000)}}));
  const RuleEntry& fill = registry.entries[2];
  EXPECT_EQ(fill.id, "fabrication.via_fill");
  EXPECT_EQ(fill.status, RuleStatus::inert);
  EXPECT_EQ(fill.reason, "no via is placed in a pad in this run");
  EXPECT_EQ(ParameterOf(fill, "filled_and_capped"), FlagValue(false));
  EXPECT_EQ(fill.source, "builtin:fabrication");
  EXPECT_EQ(fill.zone, RuleZone::fabrication);
}

TEST(FabricationRecordsTest, FilledViasInPadsApplyTheViaFillRule) {
  routing::RoutingConfig config;
  config.via_in_pad.mode = routing::ViaInPadMode::filled_capped;
  Registry registry;
  AddViaFillRecord(registry, config);
  ASSERT_EQ(registry.entries.size(), 1u);
  EXPECT_EQ(registry.entries[0].status, RuleStatus::applied);
  EXPECT_TRUE(registry.entries[0].reason.empty());
  EXPECT_EQ(ParameterOf(registry.entries[0], "filled_and_capped"), FlagValue(true));
}

TEST(FabricationRecordsTest, APresetThatStatesNothingStillWritesItsRecords) {
  Registry registry;
  AddFabricationRecords(registry, routing::FabricationRules{}, routing::RoutingConfig{});
  ASSERT_EQ(registry.entries.size(), 3u);
  EXPECT_EQ(ParameterOf(registry.entries[1], "minimum"), LengthValue(0));
  EXPECT_EQ(registry.entries[0].source, "builtin:fabrication:");
}

}  // namespace
}  // namespace router::rules
