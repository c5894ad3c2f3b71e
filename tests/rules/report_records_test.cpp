#include "rules/report_records.h"

#include <gtest/gtest.h>

#include <limits>

#include "rules/rules_support.h"

namespace router::rules {
namespace {

using testing::ParameterOf;
using testing::Record;

Registry RegistryOf(std::vector<RuleRecord> records) {
  Registry registry;
  for (RuleRecord& record : records) registry.Add(std::move(record));
  return registry;
}

void Set(Registry& registry, const std::string& id, const std::string& name, ParameterValue value) {
  for (RuleEntry& entry : registry.entries) {
    if (entry.id == id) entry.parameters[name] = std::move(value);
  }
}

TEST(PackageRecordsTest, WritesThreeRecordsRoundingHalvesAwayFromZero) {
  routing::PackageThresholds thresholds;
  thresholds.oblique_degrees = 80.5;
  thresholds.acute_degrees = 44.5;
  thresholds.warning_pins_per_square_inch = 99.4;
  thresholds.area_multiple = 7;
  auto records = PackageRecords(thresholds, "builtin:package");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].id, "package.pad_entry");
  EXPECT_EQ(records[1].id, "package.density");
  EXPECT_EQ(records[2].id, "package.exposed_pad");
  EXPECT_EQ(ParameterOf(records[0], "oblique_degrees"), CountValue(81));
  EXPECT_EQ(ParameterOf(records[0], "acute_degrees"), CountValue(45));
  EXPECT_EQ(ParameterOf(records[1], "warning_pins_per_square_inch"), CountValue(99));
  EXPECT_EQ(ParameterOf(records[2], "area_multiple"), CountValue(7));
  EXPECT_EQ(records[1].ref, "Brannick, Printed Circuits Handbook, ch. 25");
  for (const RuleRecord& r : records) {
    EXPECT_EQ(r.zone, RuleZone::package);
    EXPECT_EQ(r.kind, RuleKind::weighted);
    EXPECT_EQ(r.source, "builtin:package");
  }
  thresholds.oblique_degrees = -2.5;
  thresholds.acute_degrees = std::numeric_limits<double>::quiet_NaN();
  thresholds.warning_pins_per_square_inch = 1e300;
  records = PackageRecords(thresholds, "s");
  EXPECT_EQ(ParameterOf(records[0], "oblique_degrees"), CountValue(-3));
  EXPECT_EQ(ParameterOf(records[0], "acute_degrees"), CountValue(0));
  EXPECT_EQ(ParameterOf(records[1], "warning_pins_per_square_inch"), CountValue(INT64_MAX));
}

TEST(PackageRecordsTest, DerivesUnbounded) {
  const routing::PackageThresholds defaults = DerivePackageThresholds(Registry{});
  EXPECT_EQ(defaults.oblique_degrees, 80.0);
  EXPECT_EQ(defaults.acute_degrees, 45.0);
  EXPECT_EQ(defaults.warning_pins_per_square_inch, 100.0);
  EXPECT_EQ(defaults.area_multiple, 4);
  Registry registry = RegistryOf(PackageRecords(routing::PackageThresholds{}, "default"));
  const routing::PackageThresholds back = DerivePackageThresholds(registry);
  EXPECT_EQ(back.oblique_degrees, 80.0);
  EXPECT_EQ(back.warning_pins_per_square_inch, 100.0);
  registry.entries[0].parameters.erase("oblique_degrees");
  Set(registry, "package.pad_entry", "acute_degrees", CountValue(-10));
  Set(registry, "package.exposed_pad", "area_multiple", NameValue("x"));
  routing::PackageThresholds t = DerivePackageThresholds(registry);
  EXPECT_EQ(t.oblique_degrees, 80.0);
  EXPECT_EQ(t.acute_degrees, -10.0);
  EXPECT_EQ(t.area_multiple, 0);
  Set(registry, "package.density", "warning_pins_per_square_inch", FlagValue(true));
  registry.Mark("package.pad_entry", RuleStatus::disabled, "");
  t = DerivePackageThresholds(registry);
  EXPECT_EQ(t.acute_degrees, 45.0);
  EXPECT_EQ(t.warning_pins_per_square_inch, 0.0);
}

TEST(HotspotAndHeatRecordsTest, WriteOneRecordEach) {
  const auto hot = HotspotRecords(routing::HotspotParameters{}, "default");
  ASSERT_EQ(hot.size(), 1u);
  EXPECT_EQ(hot[0].id, "report.hotspots");
  EXPECT_EQ(hot[0].kernel, "hotspots");
  EXPECT_EQ(hot[0].parameters, (ParameterMap{{"join_cells", CountValue(1)},
                                             {"margin_cells", CountValue(1)},
                                             {"tight_traces", CountValue(1)},
                                             {"top", CountValue(5)}}));
  const auto heat = HeatRecords(routing::HeatParameters{}, "default");
  ASSERT_EQ(heat.size(), 1u);
  EXPECT_EQ(heat[0].ref, "2026-10-01, the owner's heat map");
}

TEST(HotspotAndHeatRecordsTest, DeriveWithBounds) {
  struct Case {
    const char* parameter;
    ParameterValue value;
    int64_t expected;
  };
  const Case hotspot_cases[] = {{"join_cells", CountValue(-3), 0}, {"top", CountValue(0), 1},
                                {"top", CountValue(-5), 1},        {"top", CountValue(1000), 1000},
                                {"top", FlagValue(true), 1},       {"margin_cells", NameValue("x"), 0}};
  for (const Case& c : hotspot_cases) {
    Registry registry = RegistryOf(HotspotRecords(routing::HotspotParameters{}, "default"));
    Set(registry, "report.hotspots", c.parameter, c.value);
    const routing::HotspotParameters p = DeriveHotspotParameters(registry);
    const int64_t got = std::string(c.parameter) == "top"            ? p.top
                        : std::string(c.parameter) == "join_cells"   ? p.join_cells
                                                                     : p.margin_cells;
    EXPECT_EQ(got, c.expected) << c.parameter;
  }
  const Case heat_cases[] = {{"samples", CountValue(0), 1},
                             {"samples", CountValue(100), 16},
                             {"least_room_permille", CountValue(0), 10},
                             {"least_room_permille", CountValue(20000), 10000},
                             {"blur_cells", CountValue(50), 20},
                             {"refusal_weight_permille", CoordsValue({1}), 0},
                             {"relief_from_permille", CountValue(200000), 100000}};
  for (const Case& c : heat_cases) {
    Registry registry = RegistryOf(HeatRecords(routing::HeatParameters{}, "default"));
    Set(registry, "report.heat", c.parameter, c.value);
    const routing::HeatParameters p = DeriveHeatParameters(registry);
    const std::string name = c.parameter;
    const int64_t got = name == "samples"                   ? p.samples
                        : name == "least_room_permille"     ? p.least_room_permille
                        : name == "blur_cells"              ? p.blur_cells
                        : name == "refusal_weight_permille" ? p.refusal_weight_permille
                                                            : p.relief_from_permille;
    EXPECT_EQ(got, c.expected) << c.parameter;
  }
  Registry registry = RegistryOf(HeatRecords(routing::HeatParameters{}, "default"));
  Set(registry, "report.heat", "samples", CountValue(0));
  registry.Mark("report.heat", RuleStatus::disabled, "");
  EXPECT_EQ(DeriveHeatParameters(registry).samples, 4);
  const routing::HotspotParameters empty = DeriveHotspotParameters(Registry{});
  EXPECT_EQ(empty.top, 5);
  Registry partial;
  partial.Add(Record("report.heat", "heat", RuleKind::weighted, {{"blur_cells", CountValue(3)}}));
  const routing::HeatParameters heat = DeriveHeatParameters(partial);
  EXPECT_EQ(heat.blur_cells, 3);
  EXPECT_EQ(heat.refusal_weight_permille, 2000);
}

}  // namespace
}  // namespace router::rules
