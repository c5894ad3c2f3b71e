#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "rules/config_records.h"

namespace router::rules {

namespace {

using routing::RoutingConfig;

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();
constexpr int64_t kNoFloor = std::numeric_limits<int64_t>::min();

// The parameter of an active entry, or null. Every status but disabled
// supplies its parameters.
const ParameterValue* Parameter(const Registry& registry, std::string_view id, std::string_view name) {
  const RuleEntry* entry = registry.FindActive(id);
  if (entry == nullptr) return nullptr;
  auto found = entry->parameters.find(std::string(name));
  return found == entry->parameters.end() ? nullptr : &found->second;
}

const ParameterValue* Own(const RuleEntry& entry, const char* name) {
  auto found = entry.parameters.find(name);
  return found == entry.parameters.end() ? nullptr : &found->second;
}

int64_t Bounded(int64_t value, int64_t lo, int64_t hi) { return std::min(std::max(value, lo), hi); }

// Missing gives the default, another alternative 0; the bounds then apply to
// whichever was chosen.
int64_t Integer(const ParameterValue* value, int64_t fallback, int64_t lo = kNoFloor, int64_t hi = kNoLimit) {
  int64_t v = fallback;
  if (value != nullptr) {
    const int64_t* held = std::get_if<int64_t>(&value->value);
    v = held != nullptr ? *held : 0;
  }
  return Bounded(v, lo, hi);
}

// The configuration keeps these counts unsigned: a negative value, which the
// record form allows, means none rather than a near-endless budget.
uint64_t Unsigned(const ParameterValue* value, int64_t fallback, int64_t lo = 0, int64_t hi = kNoLimit) {
  return static_cast<uint64_t>(Integer(value, fallback, std::max<int64_t>(lo, 0), hi));
}

bool Flag(const ParameterValue* value, bool fallback) {
  if (value == nullptr) return fallback;
  const bool* held = std::get_if<bool>(&value->value);
  return held != nullptr && *held;
}

std::string Name(const ParameterValue* value) {
  if (value == nullptr) return {};
  const std::string* held = std::get_if<std::string>(&value->value);
  return held != nullptr ? *held : std::string();
}

std::vector<std::string> Names(const ParameterValue* value) {
  if (value == nullptr) return {};
  const auto* held = std::get_if<std::vector<std::string>>(&value->value);
  return held != nullptr ? *held : std::vector<std::string>();
}

void IntegerList(const ParameterValue* value, std::vector<int64_t>& field) {
  if (value == nullptr) return;
  if (const auto* held = std::get_if<std::vector<int64_t>>(&value->value)) field = *held;
}

std::vector<Point> Polygon(const ParameterValue* value) {
  std::vector<Point> polygon;
  if (value == nullptr) return polygon;
  const auto* held = std::get_if<std::vector<int64_t>>(&value->value);
  if (held == nullptr || held->size() < 2) return polygon;
  for (size_t i = 0; i + 1 < held->size(); i += 2) polygon.push_back({(*held)[i], (*held)[i + 1]});
  return polygon;
}

// A net code written as decimal text: leading white space and a sign, then
// digits; anything after the number is ignored. Nothing when the text does
// not begin with a number or the number leaves the 32-bit range.
std::optional<int32_t> NetCode(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  int64_t magnitude = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{1} << 32) return std::nullopt;  // past either end already
  }
  const int64_t code = negative ? -magnitude : magnitude;
  if (code < std::numeric_limits<int32_t>::min() || code > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(code);
}

// The codes of a name-list parameter, ascending with repeats kept; nothing at
// all when one text is not a net code, so that the record is passed over.
// Rule scripts can write any text here, and the derivation runs in every
// configuration build, worker threads included: it must never throw on it.
std::optional<std::vector<int32_t>> NetCodes(const ParameterValue* value) {
  std::vector<int32_t> codes;
  if (value == nullptr) return codes;
  const auto* held = std::get_if<std::vector<std::string>>(&value->value);
  if (held == nullptr) return codes;
  for (const std::string& text : *held) {
    const std::optional<int32_t> code = NetCode(text);
    if (!code) return std::nullopt;
    codes.push_back(*code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string FirstScopeName(const RuleEntry& entry) {
  return entry.scope.names.empty() ? std::string() : entry.scope.names.front();
}

void ReadGeometry(const Registry& r, RoutingConfig& c) {
  c.trace_width = Integer(Parameter(r, "geometry.trace_width", "width"), 250000);
  c.clearance = Integer(Parameter(r, "geometry.clearance", "clearance"), 250000);
  c.hole_clearance = Integer(Parameter(r, "geometry.hole_clearance", "clearance"), 0);
  c.edge_clearance = Integer(Parameter(r, "geometry.edge_clearance", "clearance"), 0);
  c.edge_within_own_pad = Flag(Parameter(r, "geometry.edge_clearance", "within_own_pad"), true);
  c.neck_down_allowed = Flag(Parameter(r, "geometry.neck_down", "allowed"), true);
  c.neck_down_width = Integer(Parameter(r, "geometry.neck_down", "width"), 0);
  c.neck_down_reach = Integer(Parameter(r, "geometry.neck_down", "reach"), 2000000);
  c.via_diameter = Integer(Parameter(r, "geometry.via", "diameter"), 800000);
  c.via_drill = Integer(Parameter(r, "geometry.via", "drill"), 400000);
  c.smd_neck_either_end = Flag(Parameter(r, "geometry.smd_neck", "either_end"), true);
  c.smd_neck_side_exit_pads = Unsigned(Parameter(r, "geometry.smd_neck", "side_exit_pads"), 3);
  c.via_on_pad_allowed = Flag(Parameter(r, "geometry.via_on_pad", "allowed"), false);
  routing::ViaInPadPolicy& vip = c.via_in_pad;
  vip.mode = Name(Parameter(r, "geometry.via_in_pad", "mode")) == "filled_capped" ? routing::ViaInPadMode::filled_capped
                                                                                  : routing::ViaInPadMode::none;
  vip.grid_arrays = Flag(Parameter(r, "geometry.via_in_pad", "grid_arrays"), true);
  vip.exposed_pads = Flag(Parameter(r, "geometry.via_in_pad", "exposed_pads"), true);
  vip.leaded_and_no_lead = Flag(Parameter(r, "geometry.via_in_pad", "leaded_and_no_lead"), false);
  vip.chips = Flag(Parameter(r, "geometry.via_in_pad", "chips"), false);
  vip.fill_drill_min = Integer(Parameter(r, "geometry.via_in_pad", "fill_drill_min"), 0);
  vip.fill_drill_max = Integer(Parameter(r, "geometry.via_in_pad", "fill_drill_max"), 0);
  const std::string angle = Name(Parameter(r, "geometry.angle", "policy"));
  c.angle_policy = angle == "octilinear"  ? routing::AnglePolicy::octilinear
                   : angle == "any_angle" ? routing::AnglePolicy::any_angle
                                          : routing::AnglePolicy::orthogonal;
  c.exact_obstacle_shapes = Flag(Parameter(r, "geometry.obstacle_shapes", "exact"), true);
}

void ReadStackup(const Registry& r, RoutingConfig& c) {
  const ParameterValue* names_value = Parameter(r, "geometry.layers", "names");
  if (names_value == nullptr) return;
  std::vector<std::string> names = Names(names_value);
  const ParameterValue* enabled_value = Parameter(r, "geometry.layers", "enabled");
  const std::vector<std::string> enabled = enabled_value == nullptr ? names : Names(enabled_value);
  std::vector<bool> flags;
  flags.reserve(names.size());
  for (const std::string& name : names) {
    flags.push_back(std::find(enabled.begin(), enabled.end(), name) != enabled.end());
  }
  c.stackup = routing::RoutingStackup(std::move(names), std::move(flags));
}

void ReadPerItem(const Registry& r, RoutingConfig& c) {
  for (const RuleEntry& entry : r.entries) {
    const std::string& kernel = entry.kernel;
    if (kernel == "net_class") {
      // A negative code names no board net: such a record is passed over.
      if (entry.scope.net_codes.empty() || entry.scope.net_codes.front() < 0) continue;
      const size_t code = static_cast<size_t>(entry.scope.net_codes.front());
      if (code >= c.net_rules.size()) c.net_rules.resize(code + 1);
      c.net_rules[code] = routing::NetRule{Integer(Own(entry, "width"), 0), Integer(Own(entry, "clearance"), 0),
                                           Integer(Own(entry, "via_diameter"), 0),
                                           Integer(Own(entry, "via_drill"), 0),
                                           Integer(Own(entry, "minimum_width"), 0)};
    } else if (kernel == "pair_clearance") {
      std::optional<std::vector<int32_t>> first = NetCodes(Own(entry, "first"));
      std::optional<std::vector<int32_t>> second = NetCodes(Own(entry, "second"));
      if (!first || !second) continue;
      c.pair_clearances.push_back(routing::NetPairClearance{FirstScopeName(entry), std::move(*first),
                                                            std::move(*second), Integer(Own(entry, "clearance"), 0)});
    } else if (kernel == "hole_spacing") {
      c.spacing_rules.push_back(routing::HoleSpacing{Flag(Own(entry, "vias_only"), false),
                                                     Flag(Own(entry, "different_nets"), false),
                                                     Integer(Own(entry, "minimum"), 0)});
    } else if (kernel == "area_rule") {
      std::optional<std::vector<int32_t>> nets = NetCodes(Own(entry, "nets"));
      if (!nets) continue;
      routing::AreaRule area;
      area.name = FirstScopeName(entry);
      area.polygon = Polygon(Own(entry, "polygon"));
      if (const ParameterValue* v = Own(entry, "clearance")) area.clearance = Integer(v, 0);
      if (const ParameterValue* v = Own(entry, "track_width_min")) area.track_width_min = Integer(v, 0);
      if (const ParameterValue* v = Own(entry, "via_diameter_max")) area.via_diameter_max = Integer(v, 0);
      area.layers = Names(Own(entry, "layers"));
      area.nets = std::move(*nets);
      const std::vector<std::string> footprint = Names(Own(entry, "pad_footprint"));
      if (footprint.size() == 1) area.pad_footprint = footprint.front();
      c.area_rules.push_back(std::move(area));
    } else if (kernel == "keepout") {
      Keepout keepout;
      keepout.polygon = Polygon(Own(entry, "polygon"));
      keepout.layers = Names(Own(entry, "layers"));
      keepout.no_tracks = Flag(Own(entry, "tracks_forbidden"), true);
      keepout.no_vias = Flag(Own(entry, "vias_forbidden"), true);
      keepout.label = Name(Own(entry, "origin"));
      keepout.name = FirstScopeName(entry);
      c.keepouts.push_back(std::move(keepout));
    }
  }
}

void ReadPolicy(const Registry& r, RoutingConfig& c) {
  c.poured_nets = Names(Parameter(r, "connectivity.poured_nets", "nets"));
  c.package_pin_join = Flag(Parameter(r, "connectivity.package_pin_join", "allowed"), false);
  c.output_resolution = Integer(Parameter(r, "fabrication.output_resolution", "quantum"), 1);
  c.grid_step = Integer(Parameter(r, "policy.search_grid", "step"), 500000);
  c.fine_grid_retries = Unsigned(Parameter(r, "policy.search_grid", "fine_grid_retries"), 2);
  c.fine_grid_retry_expansions = Unsigned(Parameter(r, "policy.search_grid", "retry_expansions"), 0);
  c.minimum_grid_step = Integer(Parameter(r, "policy.search_grid", "minimum_step"), 25000);
  c.diagonal_search = Flag(Parameter(r, "policy.search_grid", "diagonal"), true);
  c.search_box_margin = Integer(Parameter(r, "policy.search_box", "margin"), 0);
  c.via_cost = Integer(Parameter(r, "policy.via_cost", "cost"), 10000000);
  c.escape_via_cost = Integer(Parameter(r, "policy.escape_via", "cost"), 0);
  c.escape_via_margin = Integer(Parameter(r, "policy.escape_via", "margin"), 1000000);
  c.refusal_history_cost = Integer(Parameter(r, "policy.refusal_history", "cost"), 0);
  c.search_expansions = Unsigned(Parameter(r, "policy.search_budget", "expansions"), 250000);
  c.search_retry_multiple = Unsigned(Parameter(r, "policy.search_budget", "retry_multiple"), 1);
  c.search_alternate_partners = Unsigned(Parameter(r, "policy.search_budget", "alternate_partners"), 4, 0, 1000);
  c.search_self_contact_retries = Unsigned(Parameter(r, "policy.search_budget", "self_contact_retries"), 8, 0, 1000);
  c.terminal_access_rings = Unsigned(Parameter(r, "policy.terminal_access", "rings"), 4);
  c.commit_with_violations = Flag(Parameter(r, "policy.commit_with_violations", "enabled"), false);
  c.surface_pads_block_search = Flag(Parameter(r, "policy.surface_pads_block_search", "enabled"), true);
  c.allow_pad_crossings = Flag(Parameter(r, "policy.allow_pad_crossings", "enabled"), false);
  c.gap_capacity_per_layer = Flag(Parameter(r, "policy.gap_capacity", "per_layer"), false);
  c.crossing_cost = Integer(Parameter(r, "policy.path_cost", "crossing"), 50000000);
  c.via_spreading = Flag(Parameter(r, "policy.via_spreading", "enabled"), false);
  c.via_spreading_across_portals = Flag(Parameter(r, "policy.via_spreading", "across_portals"), false);
  c.via_spreading_hops = Flag(Parameter(r, "policy.via_spreading", "hops"), false);
  c.via_spreading_hop_step = Integer(Parameter(r, "policy.via_spreading", "hop_step"), 50000, 1000);
  c.via_spreading_hop_reach = Integer(Parameter(r, "policy.via_spreading", "hop_reach"), 1500000);
  c.zugzwang_reservation = Flag(Parameter(r, "policy.zugzwang_reservation", "enabled"), false);
  c.zugzwang_reach = Integer(Parameter(r, "policy.zugzwang_reservation", "reach"), 10000000);
  c.zugzwang_exits = Unsigned(Parameter(r, "policy.zugzwang_reservation", "exits"), 2, 0, 1000);
  c.join_net_copper = Flag(Parameter(r, "policy.join_net_copper", "enabled"), false);
  c.pattern_routing = Flag(Parameter(r, "policy.pattern_routing", "enabled"), false);
  c.pattern_routing_pairs = Unsigned(Parameter(r, "policy.pattern_routing", "pairs"), 4, 0, 1000);
  c.obstacle_detour = Flag(Parameter(r, "policy.obstacle_detour", "enabled"), true);
  const std::string order = Name(Parameter(r, "policy.realisation_order", "order"));
  if (!order.empty()) {
    c.realisation_order = order == "longest_corridor_first" ? routing::RealisationOrder::longest_corridor_first
                                                            : routing::RealisationOrder::fewest_vias_first;
  }
  const std::string mode = Name(Parameter(r, "policy.pour_islands", "mode"));
  if (mode == "off") c.pour_islands_mode = routing::PourIslandsMode::off;
  if (mode == "cost") c.pour_islands_mode = routing::PourIslandsMode::cost;
  if (mode == "refuse") c.pour_islands_mode = routing::PourIslandsMode::refuse;
  c.pour_islands_weight_permille = Integer(Parameter(r, "policy.pour_islands", "weight_permille"), 500, 0, 1000000);
  c.pour_islands_repair = Flag(Parameter(r, "policy.pour_islands", "repair"), true);
  const std::string fill = Name(Parameter(r, "policy.pour_islands", "fill"));
  if (fill == "exact") c.pour_islands_exact_fill = true;
  if (fill == "raster") c.pour_islands_exact_fill = false;
  c.seed = static_cast<uint64_t>(Integer(Parameter(r, "policy.seed", "value"), 0));
  c.realisation_portals = Unsigned(Parameter(r, "policy.realisation_reach", "portals"), 16, 0, 1000);
  c.realisation_escape = Integer(Parameter(r, "policy.realisation_reach", "escape"), 2000000);
  c.realisation_via_sites = Unsigned(Parameter(r, "policy.realisation_reach", "via_sites"), 64, 0, 100000);
  c.realisation_nudge_rings = Unsigned(Parameter(r, "policy.realisation_reach", "nudge_rings"), 4, 0, 64);
  c.realisation_nudge_step = Integer(Parameter(r, "policy.realisation_reach", "nudge_step"), 50000, 1);
  c.realisation_escape_step = Integer(Parameter(r, "policy.realisation_reach", "escape_step"), 25000, 1);
  c.plane_fanout_step = Integer(Parameter(r, "policy.plane_fanout", "step"), 50000, 1000);
  c.plane_fanout_reach = Integer(Parameter(r, "policy.plane_fanout", "reach"), 2000000);
  c.plane_fanout_lane = Integer(Parameter(r, "policy.plane_fanout", "lane"), 0, 0);
  IntegerList(Parameter(r, "policy.plane_fanout", "doglegs"), c.plane_fanout_doglegs);
  IntegerList(Parameter(r, "policy.via_cost", "ladder"), c.via_cost_ladder);
  c.fine_pitch_pitch = Integer(Parameter(r, "policy.fine_pitch_fanout", "pitch"), 500000);
  c.fine_pitch_reach = Integer(Parameter(r, "policy.fine_pitch_fanout", "reach"), 2500000);
  c.fine_pitch_lane = Integer(Parameter(r, "policy.fine_pitch_fanout", "lane"), 0, 0);
  c.fine_pitch_step = Integer(Parameter(r, "policy.fine_pitch_fanout", "step"), 0, 0);
  c.fine_pitch_only_where_needed = Flag(Parameter(r, "policy.fine_pitch_fanout", "only_where_needed"), false);
  c.grid_array_escape_reach_half_steps =
      Unsigned(Parameter(r, "policy.grid_array_escape", "reach_half_steps"), 40, 1, 10000);
  c.grid_array_escape_side_steps = Unsigned(Parameter(r, "policy.grid_array_escape", "side_steps"), 3, 0, 1000);
  c.layer_assignment_rounds = Unsigned(Parameter(r, "policy.layer_assignment", "rounds"), 64, 1, 100000);
}

void CopyExecutionFields(const RoutingConfig& base, RoutingConfig& c) {
  c.net_workers = base.net_workers;
  c.maximum_events = base.maximum_events;
  c.use_legality_cache = base.use_legality_cache;
  c.broad_phase = base.broad_phase;
  c.legality_cache = base.legality_cache;
  c.prefill_threads = base.prefill_threads;
  c.refusal_history = base.refusal_history;
  c.pad_fanouts = base.pad_fanouts;
  c.step_preferences = base.step_preferences;
}

}  // namespace

RoutingConfig DeriveConfig(const Registry& registry, const RoutingConfig& base) {
  RoutingConfig config;
  CopyExecutionFields(base, config);
  ReadGeometry(registry, config);
  ReadStackup(registry, config);
  ReadPerItem(registry, config);
  ReadPolicy(registry, config);
  return config;
}

const std::vector<std::string_view>& ExecutionFields() {
  static const std::vector<std::string_view> fields{
      "net_workers",     "maximum_events", "use_legality_cache", "broad_phase",     "legality_cache",
      "prefill_threads", "refusal_history", "pad_fanouts",       "step_preferences"};
  return fields;
}

RoutingConfig ThroughRegistry(const RoutingConfig& config) {
  std::vector<RuleRecord> records = RecordsFromConfig(config, "configuration");
  Registry registry;
  registry.entries.reserve(records.size());
  for (RuleRecord& record : records) registry.Add(std::move(record));
  return DeriveConfig(registry, config);
}

}  // namespace router::rules
