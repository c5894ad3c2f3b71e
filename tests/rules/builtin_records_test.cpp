// Every record the built-in writers produce for default settings must pass
// the registry's kernel, parameter and unit checks.

#include <gtest/gtest.h>

#include "rules/config_records.h"
#include "rules/fabrication_records.h"
#include "rules/placement_records.h"
#include "rules/report_records.h"
#include "rules/tuning_records.h"

namespace router::rules {
namespace {

TEST(BuiltinRecordsTest, DefaultRecordsEnterAnEmptyRegistryAsApplied) {
  std::vector<RuleRecord> records = RecordsFromConfig(routing::RoutingConfig{}, "default");
  EXPECT_EQ(records.size(), 49u);
  auto append = [&](std::vector<RuleRecord> more, size_t count) {
    EXPECT_EQ(more.size(), count);
    for (RuleRecord& r : more) records.push_back(std::move(r));
  };
  append(PlacementRecords(routing::PlacementRules{}, "default"), 9);
  append(HotspotRecords(routing::HotspotParameters{}, "default"), 1);
  append(HeatRecords(routing::HeatParameters{}, "default"), 1);
  append(TuningRecords({}, {}, {}, "default", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}), 14);
  append(PackageRecords(routing::PackageThresholds{}, "default"), 3);
  Registry registry;
  for (RuleRecord& record : records) {
    const std::string id = record.id;
    EXPECT_EQ(registry.Add(std::move(record)), RuleStatus::applied) << id << ": " << registry.Find(id)->reason;
  }
  EXPECT_EQ(registry.entries.size(), 49u + 9 + 1 + 1 + 14 + 3);

  // The fabrication writers add straight into a registry; each record is
  // applied on entry, and only then marked as the writer says.
  routing::RoutingConfig filled;
  filled.via_in_pad.mode = routing::ViaInPadMode::filled_capped;
  Registry fabrication;
  AddFabricationRecords(fabrication, routing::FabricationRules{"p", "n", 1, 2, 3, 4, 5, 6, 7}, filled);
  ASSERT_EQ(fabrication.entries.size(), 3u);
  EXPECT_EQ(fabrication.entries[0].status, RuleStatus::applied);
  EXPECT_EQ(fabrication.entries[1].status, RuleStatus::unsupported);
  EXPECT_EQ(fabrication.entries[1].reason.find("not modelled"), 0u);
  EXPECT_EQ(fabrication.entries[2].status, RuleStatus::applied);
  EXPECT_EQ(CountUnsupportedHard(registry), 0u);
}

}  // namespace
}  // namespace router::rules
