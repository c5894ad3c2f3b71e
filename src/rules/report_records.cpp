#include "rules/report_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace router::rules {

namespace {

RuleRecord Weighted(std::string id, RuleZone zone, std::string kernel, std::string doc, std::string ref,
                    const std::string& source) {
  RuleRecord record;
  record.id = std::move(id);
  record.zone = zone;
  record.kind = RuleKind::weighted;
  record.weight = 1.0;
  record.source = source;
  record.kernel = std::move(kernel);
  record.doc = std::move(doc);
  record.ref = std::move(ref);
  return record;
}

// Nearest whole number, halves away from zero. A threshold beyond the
// 64-bit range, or not a number, has no whole-number form; it is written at
// the nearer end of the range (0 for not a number) rather than left to the
// conversion's undefined behaviour.
int64_t Rounded(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

// The integer of an active record's parameter: nothing when the record or
// the parameter is missing, 0 for another alternative.
std::optional<int64_t> Read(const Registry& registry, std::string_view id, const char* name) {
  const RuleEntry* entry = registry.FindActive(id);
  if (entry == nullptr) return std::nullopt;
  auto found = entry->parameters.find(name);
  if (found == entry->parameters.end()) return std::nullopt;
  const int64_t* held = std::get_if<int64_t>(&found->second.value);
  return held != nullptr ? *held : 0;
}

void ReadBounded(const Registry& registry, std::string_view id, const char* name, int64_t lo, int64_t hi,
                 int64_t& field) {
  if (std::optional<int64_t> v = Read(registry, id, name)) field = std::clamp(*v, lo, hi);
}

constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

}  // namespace

std::vector<RuleRecord> PackageRecords(const routing::PackageThresholds& thresholds, const std::string& source) {
  std::vector<RuleRecord> records;
  records.push_back(Weighted("package.pad_entry", RuleZone::package, "pad_entry_angles",
                             "A track meeting a pad edge under the oblique angle is reported oblique, under the "
                             "acute angle as an acid trap.",
                             "Brannick, Printed Circuits Handbook, the pad-entry angles", source));
  records.back().parameters = {{"oblique_degrees", CountValue(Rounded(thresholds.oblique_degrees))},
                               {"acute_degrees", CountValue(Rounded(thresholds.acute_degrees))}};
  records.push_back(Weighted("package.density", RuleZone::package, "board_density",
                             "Above this many copper pins per square inch the report warns that a through-via "
                             "board runs out of room.",
                             "Brannick, Printed Circuits Handbook, ch. 25", source));
  records.back().parameters = {
      {"warning_pins_per_square_inch", CountValue(Rounded(thresholds.warning_pins_per_square_inch))}};
  records.push_back(Weighted("package.exposed_pad", RuleZone::package, "exposed_pad",
                             "A central pad at least this many times the median pad area is an exposed pad, left "
                             "out of the rows.",
                             "this project (Feature 022)", source));
  records.back().parameters = {{"area_multiple", CountValue(thresholds.area_multiple)}};
  return records;
}

routing::PackageThresholds DerivePackageThresholds(const Registry& registry) {
  routing::PackageThresholds thresholds;
  if (auto v = Read(registry, "package.pad_entry", "oblique_degrees")) thresholds.oblique_degrees = static_cast<double>(*v);
  if (auto v = Read(registry, "package.pad_entry", "acute_degrees")) thresholds.acute_degrees = static_cast<double>(*v);
  if (auto v = Read(registry, "package.density", "warning_pins_per_square_inch")) {
    thresholds.warning_pins_per_square_inch = static_cast<double>(*v);
  }
  if (auto v = Read(registry, "package.exposed_pad", "area_multiple")) thresholds.area_multiple = *v;
  return thresholds;
}

std::vector<RuleRecord> HotspotRecords(const routing::HotspotParameters& parameters, const std::string& source) {
  std::vector<RuleRecord> records;
  records.push_back(Weighted("report.hotspots", RuleZone::report, "hotspots",
                             "Where a finished route is stuck: refused cells at most join_cells apart form one "
                             "hotspot, its box grown by margin_cells, with the gaps of tight_traces traces or fewer "
                             "that meet it; a report names the worst top.",
                             "Feature 030, FR-001, FR-002", source));
  records.back().parameters = {{"join_cells", CountValue(parameters.join_cells)},
                               {"margin_cells", CountValue(parameters.margin_cells)},
                               {"tight_traces", CountValue(parameters.tight_traces)},
                               {"top", CountValue(parameters.top)}};
  return records;
}

std::vector<RuleRecord> HeatRecords(const routing::HeatParameters& parameters, const std::string& source) {
  std::vector<RuleRecord> records;
  records.push_back(Weighted(
      "report.heat", RuleZone::report, "heat",
      "The density map as a heat map: each cell's wanted wiring (RUDY) over the traces that fit there, a refusal "
      "adding refusal_weight_permille thousandths of a trace, blurred over blur_cells, room sampled samples to a "
      "cell side, a cell counting least_room_permille thousandths of a trace at the least; from "
      "relief_from_permille thousandths up a cell is classed for relief (a tight gap between two parts, one "
      "movable).",
      "2026-10-01, the owner's heat map", source));
  records.back().parameters = {{"blur_cells", CountValue(parameters.blur_cells)},
                               {"refusal_weight_permille", CountValue(parameters.refusal_weight_permille)},
                               {"samples", CountValue(parameters.samples)},
                               {"least_room_permille", CountValue(parameters.least_room_permille)},
                               {"relief_from_permille", CountValue(parameters.relief_from_permille)}};
  return records;
}

routing::HotspotParameters DeriveHotspotParameters(const Registry& registry) {
  routing::HotspotParameters p;
  ReadBounded(registry, "report.hotspots", "join_cells", 0, kUnbounded, p.join_cells);
  ReadBounded(registry, "report.hotspots", "margin_cells", 0, kUnbounded, p.margin_cells);
  ReadBounded(registry, "report.hotspots", "tight_traces", 0, kUnbounded, p.tight_traces);
  ReadBounded(registry, "report.hotspots", "top", 1, kUnbounded, p.top);
  return p;
}

routing::HeatParameters DeriveHeatParameters(const Registry& registry) {
  routing::HeatParameters p;
  ReadBounded(registry, "report.heat", "blur_cells", 0, 20, p.blur_cells);
  ReadBounded(registry, "report.heat", "refusal_weight_permille", 0, 100000, p.refusal_weight_permille);
  ReadBounded(registry, "report.heat", "samples", 1, 16, p.samples);
  ReadBounded(registry, "report.heat", "least_room_permille", 10, 10000, p.least_room_permille);
  ReadBounded(registry, "report.heat", "relief_from_permille", 0, 100000, p.relief_from_permille);
  return p;
}

}  // namespace router::rules
