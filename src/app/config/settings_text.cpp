#include "app/config/settings_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <variant>
#include <vector>

namespace router::app {
namespace {

using routing::AnglePolicy;
using routing::CurveMode;
using routing::CurveStrategy;
using routing::TreeNetOrder;
using routing::ViaInPadMode;

struct Families {
  routing::ViaInPadPolicy* policy;
};

using Ref = std::variant<double*, float*, int32_t*, int64_t*, uint32_t*, uint64_t*, bool*, std::string*, AnglePolicy*,
                         TreeNetOrder*, CurveMode*, CurveStrategy*, ViaInPadMode*, Families>;

constexpr int64_t kNoBound = INT64_MIN;

struct Field {
  std::string_view key;
  Ref (*get)(ProductSettings&);
  int64_t low = kNoBound;  // integers only: the closed range the reader accepts
  int64_t high = INT64_MAX;
};

#define ROUTER_FIELD(key, member, ...) \
  Field { #key, [](ProductSettings& s) -> Ref { return &s.member; }, ##__VA_ARGS__ }
#define ROUTER_SAME(key, ...) ROUTER_FIELD(key, key, ##__VA_ARGS__)

// The order every settings text is written in.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      ROUTER_SAME(trace_width_mm),
      ROUTER_SAME(clearance_mm),
      ROUTER_SAME(via_diameter_mm),
      ROUTER_SAME(via_drill_mm),
      ROUTER_SAME(grid_step_mm),
      ROUTER_SAME(via_cost_mm),
      ROUTER_SAME(maximum_expansions),
      ROUTER_SAME(maximum_access_rings),
      ROUTER_SAME(routing_passes),
      ROUTER_SAME(attempt_workers),
      ROUTER_SAME(net_workers),
      ROUTER_SAME(fine_grid_retries),
      ROUTER_SAME(angle_policy),
      ROUTER_SAME(net_order),
      ROUTER_SAME(pattern_routing),
      ROUTER_FIELD(cluster_enabled, cluster.enabled),
      ROUTER_FIELD(cluster_server, cluster.server),
      ROUTER_FIELD(cluster_name, cluster.name),
      ROUTER_FIELD(cluster_host_port, cluster.host_port),
      ROUTER_FIELD(cluster_host_pairing, cluster.host_pairing),
      ROUTER_FIELD(cluster_host_paired_only, cluster.host_paired_only),
      ROUTER_FIELD(cluster_host_publish, cluster.host_publish),
      ROUTER_FIELD(cluster_host_on_start, cluster.host_on_start),
      ROUTER_FIELD(cluster_host_local_agents, cluster.host_local_agents),
      ROUTER_FIELD(cluster_host_pin_agents, cluster.host_pin_agents),
      ROUTER_FIELD(cluster_variants, cluster.variants),
      ROUTER_FIELD(cluster_keep, cluster.keep),
      ROUTER_FIELD(cluster_rounds, cluster.rounds),
      ROUTER_FIELD(cluster_continuations, cluster.continuations),
      ROUTER_FIELD(cluster_budget_minutes, cluster.budget_minutes),
      ROUTER_FIELD(cluster_rip_up, cluster.rip_up),
      ROUTER_FIELD(cluster_rip_up_depth, cluster.rip_up_depth),
      ROUTER_FIELD(cluster_rip_up_branching, cluster.rip_up_branching),
      ROUTER_FIELD(cluster_rip_up_capacity, cluster.rip_up_capacity),
      ROUTER_FIELD(cluster_bga_escape, cluster.bga_escape),
      ROUTER_SAME(diagonal_search),
      ROUTER_SAME(minimise_vias),
      ROUTER_SAME(allow_vias_on_pads),
      ROUTER_SAME(smd_neck_either_end),
      ROUTER_SAME(ignore_net_classes),
      ROUTER_SAME(ignore_custom_rules),
      ROUTER_SAME(exact_obstacle_shapes),
      ROUTER_SAME(hand_over_residue),
      ROUTER_SAME(topological_iterations, 1, 64),
      ROUTER_SAME(relax),
      ROUTER_SAME(place_at_dead_end),
      ROUTER_SAME(shove),
      ROUTER_SAME(broad_phase),
      ROUTER_SAME(profile_runs),
      ROUTER_SAME(hole_clearance_nm, 0),
      ROUTER_SAME(edge_clearance_nm, 0),
      ROUTER_SAME(escape_via_cost_nm, 0),
      ROUTER_SAME(history_cost_nm, 0),
      ROUTER_SAME(join_net_copper),
      ROUTER_SAME(join_package_pins),
      ROUTER_SAME(legality_cache),
      ROUTER_SAME(negotiation_cache_percent, 0, 100),
      ROUTER_SAME(negotiation_members, 0, 64),
      ROUTER_SAME(fine_grid_retry_expansions, 0),
      ROUTER_SAME(topological_crossing_cost_nm, 0),
      ROUTER_SAME(cross_surface_pads),
      ROUTER_SAME(gap_capacity_per_layer),
      ROUTER_SAME(fewest_vias_first),
      ROUTER_SAME(spread_layer_change_vias),
      ROUTER_SAME(spread_vias_across_portals),
      ROUTER_SAME(widen_via_hops),
      ROUTER_SAME(shove_moves_vias),
      ROUTER_SAME(length_report),
      ROUTER_SAME(relaxation_report),
      ROUTER_SAME(whole_board_validation),
      ROUTER_SAME(check_scoped_validation),
      ROUTER_SAME(rip_up_local_runs),
      ROUTER_SAME(rip_up_whole_net_limit, 0),
      ROUTER_SAME(rip_up_cut_runs),
      ROUTER_SAME(rip_up_clear_terminals),
      ROUTER_SAME(rip_up_path_cut),
      ROUTER_SAME(rip_up_joint),
      ROUTER_SAME(rip_up_blocker_rank, 0),
      ROUTER_SAME(rip_up_victim_count, 0),
      ROUTER_SAME(rip_up_queue_depth, 0),
      ROUTER_SAME(rip_up_queue_branching, 0),
      ROUTER_SAME(rip_up_queue_capacity, 0),
      ROUTER_SAME(rip_up_workers, 0),
      ROUTER_SAME(rip_up_budget, 0),
      ROUTER_SAME(sketch_reroute, 0),
      ROUTER_SAME(sketch_negotiate),
      ROUTER_SAME(sketch_order_by_room),
      ROUTER_SAME(fanout_only_where_needed),
      ROUTER_SAME(relay_worst_nets),
      ROUTER_SAME(move_order),
      ROUTER_SAME(recipe_workers, 1, 16),
      ROUTER_SAME(rip_up_deepening, 0),
      ROUTER_SAME(rip_up_history),
      ROUTER_SAME(finish_tidy),
      ROUTER_SAME(finish_merge),
      ROUTER_SAME(finish_wrap),
      ROUTER_SAME(finish_segments),
      ROUTER_SAME(finish_chord_error_nm, 0),
      ROUTER_SAME(finish_fit_tolerance_nm, 0),
      ROUTER_SAME(density_cell_nm, 0),
      ROUTER_SAME(variant_via_costs),
      ROUTER_SAME(trace_max_events, 0),
      ROUTER_SAME(trace_max_bytes, 0),
      ROUTER_SAME(use_board_rules),
      ROUTER_SAME(rule_scripts),
      ROUTER_SAME(fanout_poured),
      ROUTER_SAME(fanout_bga),
      ROUTER_SAME(escape_bga),
      ROUTER_SAME(bga_dogbone),
      ROUTER_SAME(fanout_fine_pitch),
      ROUTER_SAME(sketch_first),
      ROUTER_SAME(sketch_last),
      ROUTER_SAME(negotiate_first),
      ROUTER_SAME(breakout_first),
      ROUTER_FIELD(via_in_pad, via_in_pad.mode),
      Field{"via_in_pad_families", [](ProductSettings& s) -> Ref { return Families{&s.via_in_pad}; }},
      ROUTER_FIELD(via_fill_drill_min_nm, via_in_pad.fill_drill_min, 0),
      ROUTER_FIELD(via_fill_drill_max_nm, via_in_pad.fill_drill_max, 0),
      ROUTER_SAME(rip_up),
      ROUTER_SAME(final_45_pass),
      ROUTER_SAME(fabrication_preset),
      ROUTER_SAME(prim_dijkstra_gamma),
      ROUTER_SAME(seed),
      ROUTER_FIELD(curve_mode, curve.mode),
      ROUTER_FIELD(curve_strategy, curve.strategy),
      ROUTER_FIELD(curve_target_radius_nm, curve.target_radius_nm),
      ROUTER_FIELD(curve_minimum_radius_nm, curve.minimum_radius_nm),
      ROUTER_SAME(finish_style),
      ROUTER_SAME(finish_taut),
      ROUTER_SAME(finish_features),
      ROUTER_SAME(reserve_last_exits),
      ROUTER_FIELD(view_inspector_width, view.inspector_width),
      ROUTER_FIELD(view_layer, view.layer),
      ROUTER_FIELD(view_show_airwires, view.show_airwires),
      ROUTER_FIELD(view_show_keepouts, view.show_keepouts),
      ROUTER_FIELD(view_show_density, view.show_density),
      ROUTER_FIELD(view_show_routed, view.show_routed),
      ROUTER_FIELD(view_trace_log, view.trace_log),
      ROUTER_FIELD(view_trace_level, view.trace_level),
      ROUTER_FIELD(view_keep_trying, view.keep_trying),
      ROUTER_FIELD(view_agent_filter, view.agent_filter),
      ROUTER_FIELD(view_window_x, view.window_x),
      ROUTER_FIELD(view_window_y, view.window_y),
      ROUTER_FIELD(view_window_width, view.window_width),
      ROUTER_FIELD(view_window_height, view.window_height),
      ROUTER_FIELD(view_window_maximised, view.window_maximised),
      ROUTER_FIELD(view_open_folder, view.open_folder),
      ROUTER_FIELD(view_recipe, view.recipe),
      ROUTER_FIELD(view_rules_zone, view.rules_zone),
      ROUTER_FIELD(view_rules_source, view.rules_source),
  };
  return fields;
}

#undef ROUTER_SAME
#undef ROUTER_FIELD

const Field* FindField(std::string_view key) {
  for (const auto& f : Fields()) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

// Keys whose values a file written before defaults version 3 compares with
// the defaults of that time.
constexpr std::string_view kPreVersion3Defaults =
    "trace_width_mm = 0.25\nclearance_mm = 0.25\nvia_diameter_mm = 0.8\nvia_drill_mm = 0.4\n"
    "grid_step_mm = 0.5\nvia_cost_mm = 10\nmaximum_expansions = 250000\nmaximum_access_rings = 4\n"
    "routing_passes = 1\nattempt_workers = 0\nnet_workers = 0\nfine_grid_retries = 2\n"
    "angle_policy = orthogonal\nnet_order = most-terminals-first\npattern_routing = no\n"
    "diagonal_search = yes\nminimise_vias = yes\nallow_vias_on_pads = no\nsmd_neck_either_end = yes\n"
    "exact_obstacle_shapes = yes\nreserve_last_exits = yes\nfinal_45_pass = yes\nprim_dijkstra_gamma = 0\n"
    "seed = 0\nhand_over_residue = no\ncurve_mode = off\ncurve_strategy = fillet\n"
    "curve_target_radius_nm = 500000\ncurve_minimum_radius_nm = 100000\nfinish_style = clothoid,fillet\n"
    "finish_taut = yes\nfinish_features = yes\n";

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  auto b = s.find_first_not_of(kBlank);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(kBlank);
  return s.substr(b, e - b + 1);
}

std::string FormatDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The whole value must be the number; infinities, NaN and numbers beyond the
// double range are unreadable like any other text.
std::optional<double> ReadDouble(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> ReadInteger(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<bool> ReadFlag(std::string_view s) {
  if (s == "1" || s == "yes" || s == "true") return true;
  if (s == "0" || s == "no" || s == "false") return false;
  return std::nullopt;
}

std::string FlagText(bool b) { return b ? "yes" : "no"; }

std::string FamiliesText(const routing::ViaInPadPolicy& p) {
  std::string out;
  auto add = [&out](bool on, const char* name) {
    if (!on) return;
    if (!out.empty()) out += ',';
    out += name;
  };
  add(p.grid_arrays, "grid");
  add(p.exposed_pads, "exposed");
  add(p.leaded_and_no_lead, "leaded");
  add(p.chips, "chips");
  return out;
}

std::string ValueText(const Ref& ref) {
  struct Writer {
    std::string operator()(double* v) const { return FormatDouble(*v); }
    std::string operator()(float* v) const { return FormatDouble(static_cast<double>(*v)); }
    std::string operator()(int32_t* v) const { return std::to_string(*v); }
    std::string operator()(int64_t* v) const { return std::to_string(*v); }
    std::string operator()(uint32_t* v) const { return std::to_string(*v); }
    std::string operator()(uint64_t* v) const { return std::to_string(*v); }
    std::string operator()(bool* v) const { return FlagText(*v); }
    std::string operator()(std::string* v) const { return *v; }
    std::string operator()(AnglePolicy* v) const {
      return *v == AnglePolicy::octilinear ? "octilinear" : *v == AnglePolicy::any_angle ? "any" : "orthogonal";
    }
    std::string operator()(TreeNetOrder* v) const {
      auto n = static_cast<int32_t>(*v);
      return n >= 0 && n <= 6 ? std::string(routing::TreeNetOrderName(*v)) : "most-terminals-first";
    }
    std::string operator()(CurveMode* v) const {
      return *v == CurveMode::prefer_curves ? "prefer" : *v == CurveMode::require_curves ? "require" : "off";
    }
    std::string operator()(CurveStrategy* v) const { return std::string(routing::CurveStrategyName(*v)); }
    std::string operator()(ViaInPadMode* v) const {
      return *v == ViaInPadMode::filled_capped ? "filled-capped" : "none";
    }
    std::string operator()(Families f) const { return FamiliesText(*f.policy); }
  };
  return std::visit(Writer{}, ref);
}

struct Reader {
  std::string_view key;
  std::string_view value;
  std::function<bool(int64_t)> in_bounds;
  bool operator()(double* v) const {
    auto d = ReadDouble(value);
    if (!d) return false;
    *v = *d;
    return true;
  }
  bool operator()(float* v) const {
    auto d = ReadDouble(value);
    if (!d) return false;
    *v = static_cast<float>(*d);
    return true;
  }
  template <typename Int>
  bool Integer(Int* v) const {
    auto n = ReadInteger(value);
    if (!n || !in_bounds(*n)) return false;
    // A narrower member keeps the low bits; an unsigned one takes the
    // two's-complement bits, so -1 is its largest value.
    *v = static_cast<Int>(static_cast<uint64_t>(*n));
    return true;
  }
  bool operator()(int32_t* v) const { return Integer(v); }
  bool operator()(int64_t* v) const { return Integer(v); }
  bool operator()(uint32_t* v) const { return Integer(v); }
  bool operator()(uint64_t* v) const { return Integer(v); }
  bool operator()(bool* v) const {
    auto b = ReadFlag(value);
    if (!b) return false;
    *v = *b;
    return true;
  }
  bool operator()(std::string* v) const {
    if (key == "cluster_server") {
      *v = value.empty() ? "discover" : std::string(value);
      return true;
    }
    if (key == "broad_phase" && value != "off" && value != "cpu" && value != "opencl") return false;
    if (key == "move_order" && value != "today" && value != "learned") return false;
    *v = std::string(value);
    return true;
  }
  bool operator()(AnglePolicy* v) const {
    if (value == "orthogonal") *v = AnglePolicy::orthogonal;
    else if (value == "octilinear") *v = AnglePolicy::octilinear;
    else if (value == "any") *v = AnglePolicy::any_angle;
    else return false;
    return true;
  }
  bool operator()(TreeNetOrder* v) const {
    const std::optional<TreeNetOrder> order = routing::TreeNetOrderFromName(value);
    if (!order) return false;
    *v = *order;
    return true;
  }
  bool operator()(CurveMode* v) const {
    if (value == "off") *v = CurveMode::off;
    else if (value == "prefer") *v = CurveMode::prefer_curves;
    else if (value == "require") *v = CurveMode::require_curves;
    else return false;
    return true;
  }
  bool operator()(CurveStrategy* v) const {
    if (value == "fillet") *v = CurveStrategy::fillet;
    else if (value == "tangent") *v = CurveStrategy::tangent;
    else return false;
    return true;
  }
  bool operator()(ViaInPadMode* v) const {
    if (value == "none") *v = ViaInPadMode::none;
    else if (value == "filled-capped") *v = ViaInPadMode::filled_capped;
    else return false;
    return true;
  }
  bool operator()(Families f) const {
    bool grid = false, exposed = false, leaded = false, chips = false;
    size_t start = 0;
    for (;;) {
      size_t comma = value.find(',', start);
      auto piece = Trim(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (piece == "grid") grid = true;
      else if (piece == "exposed") exposed = true;
      else if (piece == "leaded") leaded = true;
      else if (piece == "chips") chips = true;
      else if (!piece.empty()) return false;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    f.policy->grid_arrays = grid;
    f.policy->exposed_pads = exposed;
    f.policy->leaded_and_no_lead = leaded;
    f.policy->chips = chips;
    return true;
  }
};

// Reads `value` into the member; false refuses the line and leaves it.
bool Apply(const Field& field, std::string_view key, std::string_view value, ProductSettings& s) {
  Ref ref = field.get(s);
  auto in_bounds = [&field](int64_t v) { return (field.low == kNoBound || v >= field.low) && v <= field.high; };
  return std::visit(Reader{key, value, in_bounds}, ref);
}

std::optional<std::string> ValueIn(std::string_view text, std::string_view key) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto eq = line.find('=');
    if (eq != std::string_view::npos && Trim(line.substr(0, eq)) == key) return std::string(Trim(line.substr(eq + 1)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

bool SameValue(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto fa = ReadFlag(a), fb = ReadFlag(b);
  if (fa && fb) return *fa == *fb;
  auto da = ReadDouble(a), db = ReadDouble(b);
  if (da && db) return *da == *db;
  return false;
}

}  // namespace

std::string ProductSettingsText(const ProductSettings& settings) {
  std::string out =
      "# Routing settings for the KiCad autorouter.\n"
      "# Written by the application. Safe to edit or delete: anything\n"
      "# missing or unreadable falls back to the built-in default.\n"
      "\n"
      "defaults_version = " +
      std::to_string(ProductSettingsDefaultsVersion()) + "\n";
  // The fields hand out pointers into a record; the writer only reads them.
  auto& record = const_cast<ProductSettings&>(settings);
  for (const auto& f : Fields()) {
    out += f.key;
    out += " = ";
    out += ValueText(f.get(record));
    out += '\n';
  }
  return out;
}

void ReadSettingsLines(std::istream& in, ProductSettings& settings, SettingsLoadReport& report) {
  const ProductSettings base = settings;
  int64_t version = 1;
  bool minimise_vias_off = false;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string raw;
  while (std::getline(in, raw)) {
    auto line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      report.unreadable_lines.emplace_back(line);
      continue;
    }
    auto key = Trim(line.substr(0, eq));
    auto value = Trim(line.substr(eq + 1));
    pairs.emplace_back(key, value);
    if (key == "defaults_version") {
      auto n = ReadInteger(value);
      if (n && *n >= INT32_MIN && *n <= INT32_MAX) {
        version = *n;
      } else {
        version = 1;
        report.unreadable_lines.emplace_back(line);
      }
      continue;
    }
    if (key == "view_show_front" || key == "view_show_back") continue;
    const Field* field = FindField(key);
    if (field == nullptr) continue;
    bool read = Apply(*field, key, value, settings);
    if (!read) report.unreadable_lines.emplace_back(line);
    if (key == "minimise_vias") minimise_vias_off = read ? !settings.minimise_vias : false;
  }
  if (version > 2) return;

  // Before defaults version 3 a file held every value, defaults included: a
  // value equal to that time's default says nothing and is not replayed, so
  // today's default (or the layer below) stands.
  std::string kept;
  for (const auto& [key, value] : pairs) {
    if (key == "defaults_version") continue;
    if (auto old = ValueIn(kPreVersion3Defaults, key); old && SameValue(*old, value)) continue;
    kept += key + " = " + value + "\n";
  }
  ProductSettings migrated = base;
  SettingsLoadReport ignored;
  std::istringstream replay("defaults_version = 3\n" + kept);
  ReadSettingsLines(replay, migrated, ignored);
  migrated.cluster = std::move(settings.cluster);
  migrated.view = std::move(settings.view);
  settings = std::move(migrated);
  if (version != 2 && minimise_vias_off) settings.minimise_vias = true;
}

SettingsLoadReport ReadProductSettingsText(std::string_view text, ProductSettings& settings) {
  SettingsLoadReport report;
  std::istringstream in{std::string(text)};
  ReadSettingsLines(in, settings, report);
  return report;
}

SettingsLoadReport LoadProductSettings(const std::filesystem::path& path, ProductSettings& settings) {
  SettingsLoadReport report;
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return report;
  report.file_found = true;
  std::ifstream in(path, std::ios::binary);
  // A folder opens as a stream on Linux but cannot be read.
  if (!in || std::filesystem::is_directory(path, ec)) {
    report.error = "the settings file could not be opened";
    return report;
  }
  ReadSettingsLines(in, settings, report);
  return report;
}

std::string WithoutDefaults(std::string_view text, std::string_view defaults) {
  if (defaults.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    auto eq = line.find('=');
    if (eq != std::string_view::npos && (line.empty() || line.front() != '#')) {
      auto key = Trim(line.substr(0, eq));
      if (key != "defaults_version") {
        auto def = ValueIn(defaults, key);
        if (def && SameValue(Trim(line.substr(eq + 1)), *def)) continue;
      }
    }
    out += line;
    out += '\n';
  }
  return out;
}

bool SaveProductSettings(const std::filesystem::path& path, const ProductSettings& settings,
                         std::string_view defaults) {
  if (path.empty()) return false;
  std::error_code ec;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return false;
  }
  auto temporary = path;
  temporary += ".writing";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << WithoutDefaults(ProductSettingsText(settings), defaults);
    out.flush();
    if (!out) return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (!ec) return true;
  bool copied = std::filesystem::copy_file(temporary, path, std::filesystem::copy_options::overwrite_existing, ec);
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return copied && !ec;
}

}  // namespace router::app
