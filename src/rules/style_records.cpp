#include "rules/style_records.h"

#include <algorithm>
#include <utility>

#include "rules/declarations.h"

namespace router::rules {

namespace {

RuleRecord Style(std::string id, std::string kernel, std::string doc, const std::string& source) {
  RuleRecord record;
  record.id = std::move(id);
  record.zone = RuleZone::style;
  record.kind = RuleKind::weighted;
  record.weight = 1.0;
  record.source = source;
  record.kernel = std::move(kernel);
  record.doc = std::move(doc);
  return record;
}

struct Reader {
  const Registry& registry;

  const ParameterValue* Find(std::string_view id, const char* name) const {
    const RuleEntry* entry = registry.FindActive(id);
    if (entry == nullptr) return nullptr;
    const auto found = entry->parameters.find(name);
    return found == entry->parameters.end() ? nullptr : &found->second;
  }

  bool Flag(std::string_view id, const char* name, bool fallback) const {
    const ParameterValue* value = Find(id, name);
    if (value == nullptr) return fallback;
    const bool* flag = std::get_if<bool>(&value->value);
    return flag != nullptr && *flag;
  }

  int64_t Number(std::string_view id, const char* name, int64_t fallback) const {
    const ParameterValue* value = Find(id, name);
    if (value == nullptr) return fallback;
    const int64_t* number = std::get_if<int64_t>(&value->value);
    return number == nullptr ? 0 : *number;
  }

  // A wrong alternative reads as the lower bound; a found or default
  // number is brought within the bounds.
  int64_t Bounded(std::string_view id, const char* name, int64_t fallback, int64_t low, int64_t high) const {
    const ParameterValue* value = Find(id, name);
    if (value != nullptr && !std::holds_alternative<int64_t>(value->value)) return low;
    return std::clamp(value == nullptr ? fallback : std::get<int64_t>(value->value), low, high);
  }

  const std::string* Text(std::string_view id, const char* name) const {
    const ParameterValue* value = Find(id, name);
    return value == nullptr ? nullptr : std::get_if<std::string>(&value->value);
  }
};

// Counts a record holds as int64; unsigned settings come back bit for bit.
ParameterValue Count(uint64_t count) { return CountValue(static_cast<int64_t>(count)); }

std::string ModeWord(routing::CurveMode mode) {
  switch (static_cast<int32_t>(mode)) {
    case 0:
      return "off";
    case 2:
      return "require";
    default:
      return "prefer";
  }
}

}  // namespace

std::vector<RuleRecord> StyleRecords(const StyleSettings& settings, const std::string& source) {
  const routing::FinishingPolicy& f = settings.finishing;
  std::vector<RuleRecord> records;

  RuleRecord finishing = Style("style.finishing", "finishing_chain",
                               "The finishing styles tried in order at each corner, the collinear merge, the taut "
                               "pull and its wraps, and the compound and S-bend features.",
                               source);
  finishing.parameters = {{"chain", NameValue(f.chain)},
                          {"merge_collinear", FlagValue(f.merge_collinear)},
                          {"taut", FlagValue(f.taut)},
                          {"wrap", FlagValue(f.wrap)},
                          {"features", FlagValue(f.features)},
                          {"maximum_joins", Count(f.maximum_joins)},
                          {"wrap_margin", LengthValue(f.wrap_margin)},
                          {"wrap_near", LengthValue(f.wrap_near)},
                          {"wrap_corner", LengthValue(f.wrap_corner)}};
  records.push_back(std::move(finishing));

  RuleRecord neck = Style("style.pad_neck_protection", "neck_protection",
                          "A leg from an SMD pad keeps its straight neck: a corner may be curved, not into the neck "
                          "(F19-FR-003).",
                          source);
  neck.parameters = {{"enabled", FlagValue(f.neck_protection)}};
  records.push_back(std::move(neck));

  RuleRecord curve = Style("style.curve", "curve_shape",
                           "The radii, arc length and tangent bound a curve is drawn to; whether a routed board's "
                           "curves are fillets at its corners or tangent lines and arcs round its obstacles "
                           "(strategy fillet or tangent); and the shape parameters of the clothoid, spline and "
                           "corner-cutting styles.",
                           source);
  curve.parameters = {{"mode", NameValue(ModeWord(f.curve.mode))},
                      {"strategy", NameValue(std::string(routing::CurveStrategyName(f.curve.strategy)))},
                      {"target_radius", LengthValue(f.curve.target_radius_nm)},
                      {"minimum_radius", LengthValue(f.curve.minimum_radius_nm)},
                      {"minimum_arc_length", LengthValue(f.curve.minimum_arc_length_nm)},
                      {"maximum_tangent_error_ppm", CountValue(f.curve.maximum_tangent_error_ppm)},
                      {"cover_target_error", LengthValue(f.curve.cover_target_error)},
                      {"maximum_corners", Count(f.curve.maximum_corners)},
                      {"clothoid_steps", CountValue(f.clothoid_steps)},
                      {"fit_tolerance", LengthValue(f.fit_tolerance)},
                      {"chaikin_iterations", CountValue(f.chaikin_iterations)}};
  records.push_back(std::move(curve));

  RuleRecord arcs = Style("style.arc_output", "arc_output",
                          "Whether arcs are written as straight pieces within the chord error, for outputs that "
                          "cannot hold arcs; and the grid of an output that holds an arc only with its ends and "
                          "centre on it (a Specctra session, 0 for none), where right-angle fillets are built on "
                          "that grid.",
                          source);
  arcs.parameters = {{"tessellate", FlagValue(f.tessellate)},
                     {"chord_error", LengthValue(f.chord_error)},
                     {"exact_grid", LengthValue(f.exact_grid)}};
  records.push_back(std::move(arcs));

  const std::vector<int64_t>& factors = f.tangent.margin_multipliers;
  const int64_t growth = factors.size() < 2 || factors[0] <= 0 ? 1 : factors[1] / factors[0];
  RuleRecord tangent = Style("style.tangent", "tangent_search",
                             "The tangent strategy: each obstacle grown by margin, tried at margin_steps margins "
                             "each margin_growth times the last when the validator refuses a run; a run refused "
                             "after iteration_budget changes of its chain; at most maximum_runs runs.",
                             source);
  tangent.parameters = {{"margin", LengthValue(f.tangent.margin_nm)},
                        {"margin_steps", Count(factors.size())},
                        {"margin_growth", CountValue(growth)},
                        {"iteration_budget", Count(f.tangent.iteration_budget)},
                        {"maximum_runs", Count(f.tangent.maximum_runs)}};
  records.push_back(std::move(tangent));

  RuleRecord tidy = Style("style.tidy", "copper_tidy", "Copper that joins nothing is removed before finishing.", source);
  tidy.parameters = {{"enabled", FlagValue(settings.tidy)}};
  records.push_back(std::move(tidy));
  return records;
}

StyleSettings DeriveStyle(const Registry& registry) {
  const Reader reader{registry};
  const StyleSettings defaults;
  const routing::FinishingPolicy& d = defaults.finishing;
  StyleSettings settings;
  routing::FinishingPolicy& f = settings.finishing;

  const char* finishing = "style.finishing";
  const ParameterValue* chain = reader.Find(finishing, "chain");
  if (chain != nullptr) {
    const std::string* text = std::get_if<std::string>(&chain->value);
    f.chain = text == nullptr ? std::string() : *text;
  }
  f.merge_collinear = reader.Flag(finishing, "merge_collinear", d.merge_collinear);
  f.taut = reader.Flag(finishing, "taut", d.taut);
  f.wrap = reader.Flag(finishing, "wrap", d.wrap);
  f.features = reader.Flag(finishing, "features", d.features);
  f.maximum_joins = static_cast<uint64_t>(
      reader.Number(finishing, "maximum_joins", static_cast<int64_t>(d.maximum_joins)));
  f.wrap_margin = std::max<int64_t>(0, reader.Number(finishing, "wrap_margin", d.wrap_margin));
  f.wrap_near = std::max<int64_t>(0, reader.Number(finishing, "wrap_near", d.wrap_near));
  f.wrap_corner = std::max<int64_t>(0, reader.Number(finishing, "wrap_corner", d.wrap_corner));

  f.neck_protection = reader.Flag("style.pad_neck_protection", "enabled", d.neck_protection);

  const char* curve = "style.curve";
  if (const std::string* mode = reader.Text(curve, "mode")) {
    if (*mode == "off") f.curve.mode = routing::CurveMode::off;
    if (*mode == "prefer") f.curve.mode = routing::CurveMode::prefer_curves;
    if (*mode == "require") f.curve.mode = routing::CurveMode::require_curves;
  }
  if (const std::string* strategy = reader.Text(curve, "strategy")) {
    if (*strategy == "tangent") f.curve.strategy = routing::CurveStrategy::tangent;
  }
  f.curve.target_radius_nm = reader.Number(curve, "target_radius", d.curve.target_radius_nm);
  f.curve.minimum_radius_nm = reader.Number(curve, "minimum_radius", d.curve.minimum_radius_nm);
  f.curve.minimum_arc_length_nm = reader.Number(curve, "minimum_arc_length", d.curve.minimum_arc_length_nm);
  f.curve.maximum_tangent_error_ppm =
      reader.Number(curve, "maximum_tangent_error_ppm", d.curve.maximum_tangent_error_ppm);
  f.curve.cover_target_error = reader.Number(curve, "cover_target_error", d.curve.cover_target_error);
  f.curve.maximum_corners = static_cast<uint64_t>(
      reader.Number(curve, "maximum_corners", static_cast<int64_t>(d.curve.maximum_corners)));
  f.clothoid_steps = reader.Number(curve, "clothoid_steps", d.clothoid_steps);
  f.fit_tolerance = reader.Number(curve, "fit_tolerance", d.fit_tolerance);
  f.chaikin_iterations = reader.Number(curve, "chaikin_iterations", d.chaikin_iterations);

  const char* arcs = "style.arc_output";
  f.tessellate = reader.Flag(arcs, "tessellate", d.tessellate);
  f.chord_error = reader.Number(arcs, "chord_error", d.chord_error);
  f.exact_grid = reader.Number(arcs, "exact_grid", d.exact_grid);

  const char* tangent = "style.tangent";
  f.tangent.margin_nm = reader.Bounded(tangent, "margin", d.tangent.margin_nm, 0, 1000000);
  const int64_t steps = reader.Bounded(
      tangent, "margin_steps", static_cast<int64_t>(d.tangent.margin_multipliers.size()), 1, 8);
  const int64_t growth = reader.Bounded(tangent, "margin_growth", 4, 1, 16);
  f.tangent.margin_multipliers.clear();
  // At most 8 factors of at most 16: the largest is 16^7, well inside int64.
  for (int64_t i = 0, factor = 1; i < steps; ++i, factor *= growth) f.tangent.margin_multipliers.push_back(factor);
  f.tangent.iteration_budget = static_cast<uint64_t>(reader.Bounded(
      tangent, "iteration_budget", static_cast<int64_t>(d.tangent.iteration_budget), 1, 100000));
  f.tangent.maximum_runs = static_cast<uint64_t>(
      reader.Bounded(tangent, "maximum_runs", static_cast<int64_t>(d.tangent.maximum_runs), 1, 1000000));

  settings.tidy = reader.Flag("style.tidy", "enabled", defaults.tidy);
  return settings;
}

StyleSettings StyleThroughRegistry(const StyleSettings& settings, const DeclarationSet* declarations) {
  Registry registry;
  for (RuleRecord& record : StyleRecords(settings, "configuration")) registry.Add(std::move(record));
  if (declarations != nullptr) ApplyDeclarations(registry, *declarations, NetResolver{});
  return DeriveStyle(registry);
}

}  // namespace router::rules
