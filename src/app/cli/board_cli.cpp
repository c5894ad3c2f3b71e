#include "app/cli/board_cli.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "app/config/app_config.h"
#include "kicad/kicad_writer.h"
#include "routing/diagnosis/fabrication_presets.h"
#include "routing/model/routing_model.h"
#include "routing/trees/net_tree_router.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
constexpr uint64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// ---------------------------------------------------------------------------
// Number readers. None of them throws, and none accepts a value that does not
// fit the width it reads into.

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every character a digit, at least one; false when the value passes `limit`.
bool ReadDigits(std::string_view text, uint64_t limit, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (result > (limit - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// A whole number as the standard from-characters conversion reads it: a
// leading '-' only when signed, nothing else but digits, within the type.
bool ReadUnsigned(std::string_view text, uint64_t limit, uint64_t& value) { return ReadDigits(text, limit, value); }

bool ReadSigned(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  uint64_t magnitude = 0;
  // The magnitude of the lowest value is one above the highest.
  const uint64_t limit = negative ? static_cast<uint64_t>(-(low + 1)) + 1 : static_cast<uint64_t>(high);
  if (!ReadDigits(text, limit, magnitude)) return false;
  value = negative ? (magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1) : static_cast<int64_t>(magnitude);
  return true;
}

// The C library's decimal conversion to unsigned, in a width of `bits`:
// leading white space, one sign, digits up to the first other character; an
// overflow gives the width's largest value and a minus sign negates modulo
// the width. Never fails.
uint64_t ReadLenient(std::string_view text, int bits) {
  const uint64_t limit = bits == 32 ? kUint32Max : std::numeric_limits<uint64_t>::max();
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const auto digit = static_cast<uint64_t>(text[at] - '0');
    if (value > (limit - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) return limit;
  if (negative) value = (0 - value) & limit;
  return value;
}

// Signed 32-bit net ids of at least 1 separated by commas; none on any fault.
std::optional<std::vector<int32_t>> NetIdList(std::string_view text) {
  if (text.empty() || text.front() == ',' || text.back() == ',') return std::nullopt;
  std::vector<int32_t> ids;
  while (true) {
    const size_t comma = text.find(',');
    int64_t id = 0;
    if (!ReadSigned(text.substr(0, comma), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    id) ||
        id < 1) {
      return std::nullopt;
    }
    ids.push_back(static_cast<int32_t>(id));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

// One signed millimetre number of a rectangle, to nanometres. Beyond six
// fraction digits a seventh of 5 or more rounds the magnitude up by one
// nanometre; the bound of 2^53 nm keeps every value exact in a double too.
std::optional<int64_t> MillimetrePiece(std::string_view piece) {
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  constexpr uint64_t kLimit = uint64_t{1} << 53;
  uint64_t whole = 0;
  uint64_t fraction = 0;
  int fraction_digits = 0;
  bool point = false;
  bool round_up = false;
  int digits = 0;
  for (const char c : piece) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (!IsDigit(c)) return std::nullopt;
    ++digits;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (!point) {
      if (whole > kLimit) continue;  // already too large; keep scanning for bad characters
      whole = whole * 10 + digit;
    } else if (fraction_digits < 6) {
      fraction = fraction * 10 + digit;
      ++fraction_digits;
    } else if (fraction_digits == 6) {
      round_up = digit >= 5;
      ++fraction_digits;
    }
  }
  if (digits == 0) return std::nullopt;
  while (fraction_digits < 6) {
    fraction *= 10;
    ++fraction_digits;
  }
  if (whole > kLimit / 1000000) return std::nullopt;
  const uint64_t magnitude = whole * 1000000 + fraction + (round_up ? 1 : 0);
  if (magnitude > kLimit) return std::nullopt;
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// Millimetres to nanometres, halves away from zero; a value that does not fit
// keeps `fallback`.
int64_t Nanometres(double millimetres, int64_t fallback) {
  const double product = millimetres * 1000000.0;
  if (!std::isfinite(product) || std::fabs(product) >= 9.0e18) return fallback;
  return std::llround(product);
}

}  // namespace

BoardCliOptions OptionsFromDefaults(const ProductSettings& s) {
  BoardCliOptions o;
  o.settings = s;
  o.trace_width = Nanometres(s.trace_width_mm, o.trace_width);
  o.clearance = Nanometres(s.clearance_mm, o.clearance);
  o.via_diameter = Nanometres(s.via_diameter_mm, o.via_diameter);
  o.via_drill = Nanometres(s.via_drill_mm, o.via_drill);
  o.grid_step = Nanometres(s.grid_step_mm, o.grid_step);
  o.via_cost = Nanometres(s.via_cost_mm, 10000000);
  o.relax = s.relax;
  o.place_at_dead_end = s.place_at_dead_end;
  o.density_cell = s.density_cell_nm;
  o.max_expansions = s.maximum_expansions;
  o.access_rings = s.maximum_access_rings < 0 ? 0 : static_cast<uint64_t>(s.maximum_access_rings);
  o.passes = s.routing_passes;
  o.attempt_workers = s.attempt_workers;
  o.net_workers = s.net_workers;
  o.search_box_margin = s.search_box_margin;
  o.broad_phase = s.broad_phase;
  o.hand_over_residue = s.hand_over_residue;
  o.use_board_rules = s.use_board_rules;
  o.angle_policy = static_cast<int32_t>(s.angle_policy);
  o.pattern_routing = s.pattern_routing;
  o.diagonal_search = s.diagonal_search;
  o.fine_grid_retries = s.fine_grid_retries < 0 ? 0 : static_cast<uint64_t>(s.fine_grid_retries);
  o.fine_grid_retry_expansions = s.fine_grid_retry_expansions;
  o.negotiation_cache_percent = static_cast<int32_t>(s.negotiation_cache_percent);
  o.negotiation_members = static_cast<int32_t>(s.negotiation_members);
  o.recipe_workers = static_cast<uint64_t>(s.recipe_workers < 1 ? 1 : (s.recipe_workers > 16 ? 16 : s.recipe_workers));
  o.fewest_vias_first = s.fewest_vias_first;
  o.minimise_vias = s.minimise_vias;
  o.vias_on_pads = s.allow_vias_on_pads;
  o.via_in_pad = static_cast<int32_t>(s.via_in_pad.mode);
  o.via_in_pad_families = {s.via_in_pad.grid_arrays, s.via_in_pad.exposed_pads, s.via_in_pad.leaded_and_no_lead,
                           s.via_in_pad.chips};
  o.via_fill_drill_min = s.via_in_pad.fill_drill_min;
  o.via_fill_drill_max = s.via_in_pad.fill_drill_max;
  o.fanout_bga = s.fanout_bga;
  o.escape_bga = s.escape_bga;
  o.bga_dogbone = s.bga_dogbone;
  o.fanout_fine_pitch = s.fanout_fine_pitch;
  o.sketch_first = s.sketch_first;
  o.sketch_last = s.sketch_last;
  o.negotiate_first = s.negotiate_first;
  o.legality_cache = s.legality_cache;
  o.join_package_pins = s.join_package_pins;
  o.smd_neck_either_end = s.smd_neck_either_end;
  o.reserve_last_exits = s.reserve_last_exits;
  if (s.history_cost_nm > 0) o.history_cost = s.history_cost_nm;
  if (s.escape_via_cost_nm > 0) o.escape_via_cost = s.escape_via_cost_nm;
  o.join_net_copper = s.join_net_copper;
  o.obstacle_model = s.exact_obstacle_shapes;
  o.commit_with_violations = s.commit_with_violations;
  o.budget_retry = s.budget_retries;
  o.cross_surface_pads = s.cross_surface_pads;
  o.gap_capacity_per_layer = s.gap_capacity_per_layer;
  o.topological_crossing_cost = s.topological_crossing_cost_nm;
  o.shove = s.shove;
  o.shove_moves_vias = s.shove_moves_vias;
  o.roar = s.length_report;
  o.relaxation_report = s.relaxation_report;
  if (s.sketch_reroute > 0) o.sketch_reroute = s.sketch_reroute;
  o.sketch_negotiate = s.sketch_negotiate;
  o.sketch_order_by_room = s.sketch_order_by_room;
  o.fanout_only_where_needed = s.fanout_only_where_needed;
  o.relay_worst_nets = s.relay_worst_nets;
  o.move_order = s.move_order;
  o.rip_up_completion = s.rip_up;
  o.rip_up_local_runs = s.rip_up_local_runs;
  if (s.rip_up_whole_net_limit > 0) o.rip_up_whole_net_limit = s.rip_up_whole_net_limit;
  o.rip_up_cut_runs = s.rip_up_cut_runs;
  o.rip_up_clear_terminals = s.rip_up_clear_terminals;
  o.rip_up_path_cut = s.rip_up_path_cut;
  o.rip_up_joint = s.rip_up_joint;
  o.rip_up_blocker_rank = s.rip_up_blocker_rank;
  o.rip_up_victim_count = s.rip_up_victim_count;
  o.rip_up_queue_depth = s.rip_up_queue_depth;
  o.rip_up_queue_branching = s.rip_up_queue_branching;
  o.rip_up_queue_capacity = s.rip_up_queue_capacity;
  o.rip_up_workers = s.rip_up_workers;
  o.rip_up_budget = s.rip_up_budget < 0 ? 0 : s.rip_up_budget;
  o.rip_up_deepening = s.rip_up_deepening;
  o.rip_up_history = s.rip_up_history;
  o.spread_layer_change_vias = s.spread_layer_change_vias;
  o.spread_vias_across_portals = s.spread_vias_across_portals;
  o.widen_via_hops = s.widen_via_hops;
  o.topological_iterations = s.topological_iterations;
  o.style = s.finish_style.empty() ? "off" : s.finish_style;
  o.tidy = s.finish_tidy;
  o.merge = s.finish_merge;
  o.taut = s.finish_taut;
  o.wrap = s.finish_wrap;
  o.features = s.finish_features;
  o.output_mode = s.finish_segments;
  o.chord_error = s.finish_chord_error_nm;
  o.hole_clearance = s.hole_clearance_nm;
  o.edge_clearance = s.edge_clearance_nm;
  o.fanout_poured = s.fanout_poured;
  o.whole_board_validation = s.whole_board_validation;
  o.check_scoped_validation = s.check_scoped_validation;
  o.fit_tolerance = s.finish_fit_tolerance_nm;
  o.final_45_pass = s.final_45_pass;
  o.net_order = static_cast<int32_t>(s.net_order);
  o.tree_gamma = s.prim_dijkstra_gamma;
  o.seed = s.seed;
  o.curves = static_cast<int32_t>(s.curve.mode);
  o.curve_strategy = static_cast<int32_t>(s.curve.strategy);
  o.curve_radius = s.curve.target_radius_nm;
  o.curve_min_radius = s.curve.minimum_radius_nm;
  o.curve_tuning = {s.curve.minimum_arc_length_nm, s.curve.maximum_tangent_error_ppm, s.curve.cover_target_error,
                    static_cast<int64_t>(s.curve.maximum_corners)};
  o.trace_max_events = static_cast<uint64_t>(s.trace_max_events);
  o.trace_max_bytes = static_cast<uint64_t>(s.trace_max_bytes);

  // Prices separated by commas; a piece without leading digits, or one too
  // large for a length, is no price and is skipped.
  std::string_view prices = s.variant_via_costs;
  while (!prices.empty()) {
    const size_t comma = prices.find(',');
    std::string_view piece = prices.substr(0, comma);
    prices = comma == std::string_view::npos ? std::string_view{} : prices.substr(comma + 1);
    size_t at = 0;
    while (at < piece.size() && (piece[at] == ' ' || (piece[at] >= '\t' && piece[at] <= '\r'))) ++at;
    size_t end = at;
    while (end < piece.size() && IsDigit(piece[end])) ++end;
    uint64_t price = 0;
    if (end > at && ReadDigits(piece.substr(at, end - at), kInt64Max, price)) {
      o.variant_via_costs.push_back(static_cast<int64_t>(price));
    }
  }
  std::string_view scripts = s.rule_scripts;
  while (!scripts.empty()) {
    const size_t semicolon = scripts.find(';');
    const std::string_view piece = scripts.substr(0, semicolon);
    if (!piece.empty()) o.rules.emplace_back(std::string(piece));
    scripts = semicolon == std::string_view::npos ? std::string_view{} : scripts.substr(semicolon + 1);
  }
  return o;
}

namespace {

// ---------------------------------------------------------------------------
// The option table.

enum class Form : uint8_t {
  flag,
  path,        // the next word unchanged
  text,        // the next word unchanged
  nanometres,  // digits only, a signed 64-bit count
  unsigned64,  // a whole number, unsigned 64-bit
  signed32,    // a whole number, signed 32-bit
  signed64,    // a whole number, signed 64-bit
  digits,      // digits only; empty reads as 0
  lenient64,   // strtoull
  lenient32,   // strtoul in 32 bits
  custom,      // the effect reads the text and refuses it
};

// What the row's value reader hands the effect.
struct Value {
  std::string_view word;  // the option word
  std::string_view text;
  int64_t number = 0;
  uint64_t count = 0;
  std::string refusal;  // set by an effect that refuses with a text of its own
};

using Effect = bool (*)(BoardCliOptions&, Value&);

struct Failure {
  const char* code = nullptr;
  const char* message = nullptr;
  bool append_word = false;  // the message is followed by the refused word
};

// Row flags.
constexpr uint8_t kDashMissing = 1;   // a next word beginning "--" counts as missing
constexpr uint8_t kEmptyMissing = 2;  // an empty next word counts as missing
constexpr uint8_t kSoftMissing = 4;   // a missing value still lets the final checks run
constexpr uint8_t kEmptyBad = 8;      // a digit string may not be empty
constexpr uint8_t kAutoWord = 16;     // the word "auto" reads as 0

struct Row {
  std::string_view word;
  uint32_t command = 0;  // 0: every command, else the one command it belongs to
  Form form = Form::flag;
  Effect effect = nullptr;
  int64_t low = 0;                                   // the least value of a number
  uint64_t high = std::numeric_limits<uint64_t>::max();  // the largest value of a number
  Failure missing;
  Failure bad;    // the word is not of the value form
  Failure range;  // out of range, or the effect refused (empty: as `bad`)
  uint8_t flags = 0;
};

#define EFFECT(...) [](BoardCliOptions& o, Value& v) -> bool { (void)o; (void)v; __VA_ARGS__; return true; }

constexpr Failure kNoFailure{};

// A word chosen from a fixed list sets the member to its position in the list.
bool PickWord(std::string_view text, std::initializer_list<std::string_view> words, int32_t& member) {
  int32_t position = 0;
  for (const std::string_view word : words) {
    if (text == word) {
      member = position;
      return true;
    }
    ++position;
  }
  return false;
}

Failure F(const char* code, const char* message) { return {code, message, false}; }
Failure FW(const char* code, const char* message) { return {code, message, true}; }

Row Flag(std::string_view word, Effect effect, uint32_t command = 0) {
  Row row;
  row.word = word;
  row.command = command;
  row.effect = effect;
  return row;
}

Row Valued(std::string_view word, Form form, Effect effect, Failure missing, Failure bad = kNoFailure,
           Failure range = kNoFailure, uint8_t flags = 0, int64_t low = 0,
           uint64_t high = std::numeric_limits<uint64_t>::max(), uint32_t command = 0) {
  Row row;
  row.word = word;
  row.form = form;
  row.effect = effect;
  row.missing = missing;
  row.bad = bad;
  row.range = range;
  row.flags = flags;
  row.low = low;
  row.high = high;
  row.command = command;
  return row;
}

// A nanometre length with the form's own two failures; `high` bounds a member
// narrower than 64 bits.
Row Length(std::string_view word, Effect effect, const char* missing, const char* bad, uint64_t high = kInt64Max,
           uint8_t flags = 0) {
  return Valued(word, Form::nanometres, effect, F("CLI_MISSING_VALUE", missing), F("CLI_BAD_DIMENSION", bad),
                kNoFailure, flags, 0, high);
}

#define LENGTH(word, body) Length(word, EFFECT(body), word " requires a value in nanometres", word " requires a positive integer of nanometres")

// A rip-up selector: a whole number from 1 to `high` that also turns the
// rip-up on.
#define SELECTOR(word, high, body)                                                                         \
  Valued(word, Form::unsigned64, EFFECT(body; o.rip_up_completion = true),                                 \
         F("CLI_MISSING_VALUE", word " requires a positive whole number"),                                 \
         F("CLI_BAD_RIP_UP_SELECTOR", word " requires a value from 1 to " #high), kNoFailure, 0, 1, high)

#define LENIENT(word, form, body) \
  Valued(word, form, EFFECT(body), F("CLI_MISSING_VALUE", word " requires a number"), kNoFailure, kNoFailure, kSoftMissing)

#define SESSION_TEXT(word, form, body) Valued(word, form, EFFECT(body), F("CLI_MISSING_VALUE", word " requires a value"))

constexpr uint32_t kOptimise = 7;
constexpr uint32_t kAutoPlace = 22;

bool AppendTraceWord(BoardCliOptions& o, const Value& v) {
  o.trace_options.emplace_back(v.word);
  return true;
}

bool SetFab(BoardCliOptions& o, Value& v) {
  if (routing::FabricationPresetNamed(v.text) == nullptr) {
    v.refusal = "--fab takes one of: ";
    bool first = true;
    for (const routing::FabricationRules& preset : routing::FabricationPresets()) {
      if (!first) v.refusal += ", ";
      v.refusal += preset.name;
      first = false;
    }
    return false;
  }
  o.fab = std::string(v.text);
  return true;
}

bool SetRegion(BoardCliOptions& o, Value& v) {
  std::vector<int64_t> numbers;
  std::string_view text = v.text;
  while (true) {
    const size_t comma = text.find(',');
    const std::optional<int64_t> number = MillimetrePiece(text.substr(0, comma));
    if (!number) {
      v.refusal = "--region requires four numbers x0,y0,x1,y1 in millimetres";
      return false;
    }
    numbers.push_back(*number);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (numbers.size() != 4 || numbers[0] >= numbers[2] || numbers[1] >= numbers[3]) return false;
  Bounds region;
  region.Include({numbers[0], numbers[1]});
  region.Include({numbers[2], numbers[3]});
  o.region = region;
  return true;
}

bool AppendVariantPrices(BoardCliOptions& o, Value& v) {
  std::string_view text = v.text;
  std::vector<int64_t> prices;
  while (true) {
    const size_t comma = text.find(',');
    uint64_t price = 0;
    // Prices are signed lengths in the record: one beyond that range is refused.
    if (!ReadUnsigned(text.substr(0, comma), kInt64Max, price) || price == 0) {
      v.refusal =
          "--variant-via-costs takes positive nanometre values, comma separated, for example 500000,10000000,60000000";
      return false;
    }
    prices.push_back(static_cast<int64_t>(price));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  o.variant_via_costs.insert(o.variant_via_costs.end(), prices.begin(), prices.end());
  o.variants = true;
  if (o.variant_via_costs.size() > 16) {
    v.refusal = "--variant-via-costs takes at most 16 prices";
    return false;
  }
  return true;
}

bool SetViaFillDrill(BoardCliOptions& o, Value& v) {
  const size_t comma = v.text.find(',');
  if (comma == std::string_view::npos) return false;
  // A side is a signed decimal integer; text after its digits is ignored.
  auto leading = [](std::string_view side, int64_t& value) {
    size_t end = side.empty() || side.front() != '-' ? 0 : 1;
    const size_t first_digit = end;
    while (end < side.size() && IsDigit(side[end])) ++end;
    if (end == first_digit) return false;
    return ReadSigned(side.substr(0, end), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                      value);
  };
  int64_t low = 0;
  int64_t high = 0;
  if (!leading(v.text.substr(0, comma), low) || !leading(v.text.substr(comma + 1), high)) return false;
  if (low < 1 || high < low) return false;
  o.via_fill_drill_min = low;
  o.via_fill_drill_max = high;
  return true;
}

bool SetViaInPadFamilies(BoardCliOptions& o, Value& v) {
  std::array<bool, 4> families = {false, false, false, false};
  std::string_view text = v.text;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    if (piece == "grid") {
      families[0] = true;
    } else if (piece == "exposed") {
      families[1] = true;
    } else if (piece == "leaded") {
      families[2] = true;
    } else if (piece == "chips") {
      families[3] = true;
    } else {
      return false;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  o.via_in_pad_families = families;
  return true;
}

// The rows, in no particular order: every word is looked up exactly.
const std::vector<Row>& OptionRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    // Run control and reporting.
    r.push_back(Flag("--blame", EFFECT(o.blame = true)));
    r.push_back(Valued("--cluster-dir", Form::path, EFFECT(o.cluster_dir = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--cluster-dir requires a folder"), kNoFailure, kNoFailure, kEmptyMissing));
    r.push_back(Valued("--cluster-idle", Form::unsigned64, EFFECT(o.cluster_idle = v.count),
                       F("CLI_BAD_CLUSTER_IDLE", "--cluster-idle requires a number of seconds"),
                       F("CLI_BAD_CLUSTER_IDLE", "--cluster-idle requires a number of seconds")));
    r.push_back(Valued("--cluster-server", Form::text, EFFECT(o.cluster_server = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--cluster-server needs HOST:PORT"), kNoFailure, kNoFailure, kSoftMissing));
    r.push_back(Flag("--explain-capacity", EFFECT(o.explain_unrouted = true; o.explain_capacity = true)));
    r.push_back(Flag("--explain-unrouted", EFFECT(o.explain_unrouted = true)));
    r.push_back(Flag("--here", EFFECT(o.here = true), kAutoPlace));
    r.push_back(Valued("--profile", Form::path, EFFECT(o.profile = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--profile requires a base path")));
    r.push_back(Flag("--progress", EFFECT(o.progress = true)));
    r.push_back(Valued("--recipe-workers", Form::unsigned64, EFFECT(o.recipe_workers = v.count),
                       F("CLI_MISSING_VALUE", "--recipe-workers requires a whole number from 1 to 16"),
                       F("CLI_BAD_RECIPE_WORKERS", "--recipe-workers requires a whole number from 1 to 16"), kNoFailure,
                       0, 1, 16));
    r.push_back(Valued("--recipes", Form::text, EFFECT(o.recipes = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--recipes requires all, or recipe names separated by commas")));
    r.push_back(Flag("--relaxation-report", EFFECT(o.relaxation_report = true)));
    r.push_back(Flag("--no-relaxation-report", EFFECT(o.relaxation_report = false)));
    r.push_back(Valued("--variant-via-costs", Form::custom, AppendVariantPrices,
                       F("CLI_MISSING_VALUE", "--variant-via-costs requires nanometre values separated by commas"),
                       F("CLI_BAD_VARIANT_VIA_COSTS", "")));
    r.push_back(Flag("--variants", EFFECT(o.variants = true)));
    r.push_back(Flag("--verbose-diagnostics", EFFECT(o.progress = true; o.verbose_diagnostics = true)));
    // Inputs, outputs and side files.
    r.push_back(Valued("--compare", Form::path, EFFECT(o.compare = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--compare requires a .kicad_pcb path")));
    r.push_back(Valued("--finish-report", Form::path, EFFECT(o.finish_report = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--finish-report requires a .csv path")));
    r.push_back(Valued("--frontier-output", Form::path, EFFECT(o.frontier_output = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--frontier-output requires a path"), kNoFailure, kNoFailure, 0, 0,
                       std::numeric_limits<uint64_t>::max(), kOptimise));
    r.push_back(Valued("--optimise-report", Form::path, EFFECT(o.optimise_report = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--optimise-report requires a path"), kNoFailure, kNoFailure, 0, 0,
                       std::numeric_limits<uint64_t>::max(), kOptimise));
    r.push_back(Valued("--output", Form::path, EFFECT(o.output = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--output requires a path")));
    r.push_back(Valued("--report-html", Form::path, EFFECT(o.report_html = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--report-html requires a path")));
    r.push_back(Valued("--source", Form::path, EFFECT(o.source = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--source requires the unrouted board this copper belongs to")));
    // Run traces.
    r.push_back(Valued("--trace", Form::path, EFFECT(AppendTraceWord(o, v); o.trace = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--trace requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Valued("--trace-output", Form::path, EFFECT(AppendTraceWord(o, v); o.trace = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--trace-output requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Valued("--trace-level", Form::custom, EFFECT({
                         AppendTraceWord(o, v);
                         static constexpr std::string_view kLevels[] = {"off", "summary", "iterations", "decisions",
                                                                        "geometry", "full_geometry"};
                         for (int32_t level = 0; level < 6; ++level) {
                           if (v.text == kLevels[level]) {
                             o.trace_level = level < 5 ? level : 4;
                             return true;
                           }
                         }
                         return false;
                       }),
                       F("CLI_MISSING_VALUE", "--trace-level requires off, summary, iterations, decisions or geometry"),
                       FW("CLI_BAD_TRACE_LEVEL", "--trace-level does not accept ")));
    r.push_back(Valued("--trace-max-bytes", Form::unsigned64, EFFECT({
                         AppendTraceWord(o, v);
                         if (v.count != 0 && v.count < 1048576) return false;
                         o.trace_max_bytes = v.count;
                       }),
                       F("CLI_BAD_TRACE_LIMIT", "--trace-max-bytes requires a whole number (0 for no bound)"),
                       F("CLI_BAD_TRACE_LIMIT", "--trace-max-bytes requires a whole number (0 for no bound)"),
                       F("CLI_BAD_TRACE_LIMIT", "--trace-max-bytes is 0 (no bound) or at least 1048576")));
    r.push_back(Valued("--trace-max-events", Form::unsigned64,
                       EFFECT(AppendTraceWord(o, v); o.trace_max_events = v.count),
                       F("CLI_BAD_TRACE_LIMIT", "--trace-max-events requires a whole number (0 for no bound)"),
                       F("CLI_BAD_TRACE_LIMIT", "--trace-max-events requires a whole number (0 for no bound)")));
    r.push_back(Flag("--trace-required", EFFECT(AppendTraceWord(o, v); o.trace_required = true)));
    // Routing sessions.
    r.push_back(SESSION_TEXT("--note", Form::text, o.note = std::string(v.text)));
    r.push_back(Valued("--parent", Form::signed64, EFFECT(o.parent = v.number),
                       F("CLI_MISSING_VALUE", "--parent requires a value"),
                       F("CLI_BAD_PARENT", "--parent requires a state id"), kNoFailure, 0,
                       std::numeric_limits<int64_t>::min()));
    r.push_back(SESSION_TEXT("--resume", Form::text, o.resume = std::string(v.text)));
    r.push_back(SESSION_TEXT("--session", Form::path, o.session = std::string(v.text)));
    r.push_back(SESSION_TEXT("--stage", Form::text, o.stage = std::string(v.text)));
    r.push_back(SESSION_TEXT("--state", Form::text, o.state = std::string(v.text)));
    // Board rules and fabrication.
    r.push_back(LENGTH("--edge-clearance", o.edge_clearance = v.number));
    r.push_back(Valued("--fab", Form::custom, SetFab,
                       F("CLI_MISSING_VALUE", "--fab requires a process name, for example \"JLCPCB 1-2 layer\""),
                       F("CLI_BAD_FAB_PRESET", "")));
    r.push_back(LENGTH("--hole-clearance", o.hole_clearance = v.number));
    r.push_back(Flag("--ignore-custom-rules", EFFECT(o.ignore_custom_rules = true)));
    r.push_back(Flag("--ignore-net-classes", EFFECT(o.ignore_net_classes = true)));
    r.push_back(Valued("--rules", Form::path, EFFECT(o.rules.emplace_back(std::string(v.text))),
                       F("CLI_MISSING_VALUE", "--rules needs a rule script"), kNoFailure, kNoFailure, kSoftMissing));
    r.push_back(Flag("--use-board-rules", EFFECT(o.use_board_rules = true)));
    r.push_back(Flag("--ignore-board-rules", EFFECT(o.use_board_rules = false)));
    // Placement.
    r.push_back(Valued("--candidates", Form::signed64, EFFECT(o.candidates = v.number),
                       F("CLI_MISSING_VALUE", "--candidates requires a whole number of at least 1"),
                       F("CLI_MISSING_VALUE", "--candidates requires a whole number of at least 1"), kNoFailure, 0, 1,
                       kInt64Max, kAutoPlace));
    r.push_back(LENGTH("--density-cell", o.density_cell = v.number));
    r.push_back(Valued("--density-map", Form::path, EFFECT(o.density_map = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--density-map requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Valued("--hotspots", Form::path, EFFECT(o.hotspots = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--hotspots requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Flag("--place-at-dead-end", EFFECT(o.place_at_dead_end = true)));
    r.push_back(Flag("--no-place-at-dead-end", EFFECT(o.place_at_dead_end = false)));
    r.push_back(Valued("--placement-changes", Form::path, EFFECT(o.placement_changes = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--placement-changes requires a path"), kNoFailure, kNoFailure,
                       kDashMissing));
    r.push_back(Valued("--play", Form::path, EFFECT(o.play = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--play requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Valued("--record-out", Form::path, EFFECT(o.record_out = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--record-out requires a path"), kNoFailure, kNoFailure, kDashMissing));
    r.push_back(Flag("--relax", EFFECT(o.relax = true)));
    r.push_back(Flag("--no-relax", EFFECT(o.relax = false)));
    r.push_back(Valued("--rounds", Form::signed64, EFFECT(o.rounds = v.number),
                       F("CLI_MISSING_VALUE", "--rounds requires a whole number of at least 1"),
                       F("CLI_MISSING_VALUE", "--rounds requires a whole number of at least 1"), kNoFailure, 0, 1,
                       kInt64Max, kAutoPlace));
    r.push_back(Valued("--sample-placement", Form::unsigned64, EFFECT(o.sample_placement = v.count),
                       F("CLI_MISSING_VALUE", "--sample-placement requires a seed, a whole number"),
                       F("CLI_MISSING_VALUE", "--sample-placement requires a seed, a whole number")));
    // Finishing, curves and optimisation.
    r.push_back(Flag("--allow-acute-corners", EFFECT(o.allow_acute_corners = true), kOptimise));
    r.push_back(Flag("--allow-incomplete", EFFECT(o.allow_incomplete = true), kOptimise));
    r.push_back(LENGTH("--chord-error", o.chord_error = v.number));
    r.push_back(Flag("--curvature-comb", EFFECT(o.curvature_comb = true)));
    r.push_back(LENGTH("--curve-min-radius", o.curve_min_radius = v.number));
    r.push_back(LENGTH("--curve-radius", o.curve_radius = v.number));
    r.push_back(Valued("--curve-strategy", Form::custom, [](BoardCliOptions& o, Value& v) { return PickWord(v.text, {"fillet", "tangent"}, o.curve_strategy); },
                       F("CLI_MISSING_VALUE", "--curve-strategy requires fillet or tangent"),
                       FW("CLI_BAD_CURVE_STRATEGY", "--curve-strategy accepts fillet or tangent, not ")));
    r.push_back(Valued("--curves", Form::custom, [](BoardCliOptions& o, Value& v) { return PickWord(v.text, {"off", "prefer", "require"}, o.curves); },
                       F("CLI_MISSING_VALUE", "--curves requires off, prefer or require"),
                       FW("CLI_BAD_CURVE_MODE", "--curves accepts off, prefer or require, not ")));
    r.push_back(Flag("--features", EFFECT(o.features = true)));
    r.push_back(Flag("--no-features", EFFECT(o.features = false)));
    r.push_back(LENGTH("--fit-tolerance", o.fit_tolerance = v.number));
    r.push_back(Flag("--merge", EFFECT(o.merge = true)));
    r.push_back(Flag("--no-merge", EFFECT(o.merge = false)));
    r.push_back(Valued("--output-mode", Form::custom, EFFECT({
                         if (v.text != "arcs" && v.text != "segments") return false;
                         o.output_mode = v.text == "segments";
                       }),
                       F("CLI_MISSING_VALUE", "--output-mode requires arcs or segments"),
                       F("CLI_BAD_OUTPUT_MODE", "--output-mode must be arcs or segments")));
    r.push_back(Valued("--passes", Form::digits, EFFECT(o.passes = static_cast<int32_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--passes requires a count"),
                       F("CLI_BAD_PASSES", "--passes requires a positive whole number"),
                       F("CLI_BAD_PASSES", "--passes must be between 1 and 32"), 0, 1, 32));
    r.push_back(Valued("--region", Form::custom, SetRegion,
                       F("CLI_MISSING_VALUE", "--region requires x0,y0,x1,y1 in millimetres"),
                       F("CLI_BAD_REGION", "--region requires x0,y0,x1,y1 with x0 < x1 and y0 < y1")));
    r.push_back(Flag("--shorten-only", EFFECT(o.shorten_only = true), kOptimise));
    r.push_back(Valued("--style", Form::text, EFFECT(o.style = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--style requires a finishing style name")));
    r.push_back(Flag("--taut", EFFECT(o.taut = true)));
    r.push_back(Flag("--no-taut", EFFECT(o.taut = false)));
    r.push_back(Flag("--tidy", EFFECT(o.tidy = true)));
    r.push_back(Flag("--no-tidy", EFFECT(o.tidy = false)));
    r.push_back(Flag("--via-frontier", EFFECT(o.via_frontier = true), kOptimise));
    r.push_back(Flag("--wrap", EFFECT(o.wrap = true)));
    r.push_back(Flag("--no-wrap", EFFECT(o.wrap = false)));

    // Routing settings.
    r.push_back(Valued("--access-rings", Form::unsigned64, EFFECT(o.access_rings = v.count),
                       F("CLI_MISSING_VALUE", "--access-rings requires 0 to 32"),
                       F("CLI_BAD_ACCESS_RINGS", "--access-rings takes 0 to 32"), kNoFailure, 0, 0, 32));
    r.push_back(Flag("--allow-vias-on-pads", EFFECT(o.vias_on_pads = true)));
    r.push_back(Flag("--no-vias-on-pads", EFFECT(o.vias_on_pads = false)));
    r.push_back(Valued("--angle-policy", Form::custom, EFFECT({
                         const std::optional<routing::AnglePolicy> policy = routing::AnglePolicyFromName(v.text);
                         if (!policy) return false;
                         o.angle_policy = static_cast<int32_t>(*policy);
                       }),
                       F("CLI_MISSING_VALUE", "--angle-policy requires orthogonal, octilinear, or any"),
                       F("CLI_BAD_ANGLE_POLICY", "--angle-policy takes orthogonal, octilinear, or any")));
    r.push_back(Valued("--attempt-workers", Form::digits, EFFECT(o.attempt_workers = static_cast<int32_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--attempt-workers requires a count"),
                       F("CLI_BAD_ATTEMPT_WORKERS", "--attempt-workers requires a whole number"),
                       F("CLI_BAD_ATTEMPT_WORKERS", "--attempt-workers must be 0 (as many as the machine has) to 8"), 0,
                       0, 8));
    r.push_back(Valued("--beam-variants", Form::unsigned64, EFFECT(o.beam_variants = v.count),
                       F("CLI_BAD_BEAM", "--beam-variants requires a positive count"),
                       F("CLI_BAD_BEAM", "--beam-variants requires a positive count"), kNoFailure, 0, 1));
    r.push_back(Valued("--beam-width", Form::unsigned64, EFFECT(o.beam_width = v.count),
                       F("CLI_BAD_BEAM", "--beam-width requires a positive count"),
                       F("CLI_BAD_BEAM", "--beam-width requires a positive count"), kNoFailure, 0, 1));
    r.push_back(Valued("--broad-phase", Form::custom, EFFECT({
                         if (v.text != "off" && v.text != "cpu" && v.text != "opencl") return false;
                         o.broad_phase = std::string(v.text);
                       }),
                       F("CLI_MISSING_VALUE", "--broad-phase requires off, cpu or opencl"),
                       F("CLI_BAD_BROAD_PHASE", "--broad-phase requires off, cpu or opencl")));
    r.push_back(Flag("--check-scoped-validation", EFFECT(o.check_scoped_validation = true)));
    r.push_back(Flag("--no-check-scoped-validation", EFFECT(o.check_scoped_validation = false)));
    r.push_back(LENGTH("--clearance", o.clearance = v.number; o.clearance_given = true));
    r.push_back(Flag("--diagonal-search", EFFECT(o.diagonal_search = true)));
    r.push_back(Flag("--no-diagonal-search", EFFECT(o.diagonal_search = false)));
    r.push_back(LENGTH("--escape-via-cost", o.escape_via_cost = v.number));
    r.push_back(Flag("--final-45-pass", EFFECT(o.final_45_pass = true)));
    r.push_back(Flag("--per-branch-45-cleanup", EFFECT(o.final_45_pass = false)));
    r.push_back(Length("--grid-step", EFFECT(o.grid_step = v.number), "--grid-step requires a value in nanometres",
                       "--grid-step requires a positive integer of nanometres", kInt64Max, kAutoWord));
    r.push_back(LENGTH("--history-cost", o.history_cost = v.number));
    r.push_back(Flag("--join-net-copper", EFFECT(o.join_net_copper = true)));
    r.push_back(Flag("--no-join-net-copper", EFFECT(o.join_net_copper = false)));
    r.push_back(Flag("--join-package-pins", EFFECT(o.join_package_pins = true)));
    r.push_back(Flag("--no-join-package-pins", EFFECT(o.join_package_pins = false)));
    r.push_back(Flag("--legality-cache", EFFECT(o.legality_cache = true)));
    r.push_back(Flag("--no-legality-cache", EFFECT(o.legality_cache = false)));
    // A count read as a length; the member is 32 bits, so a larger count is
    // refused rather than wrapped into a negative budget.
    r.push_back(Length("--max-expansions", EFFECT(o.max_expansions = static_cast<int32_t>(v.number)),
                       "--max-expansions requires a value in nanometres",
                       "--max-expansions requires a positive integer of nanometres", kInt32Max));
    r.push_back(Flag("--minimise-vias", EFFECT(o.minimise_vias = true)));
    r.push_back(Flag("--minimize-vias", EFFECT(o.minimise_vias = true)));
    r.push_back(Flag("--no-minimise-vias", EFFECT(o.minimise_vias = false)));
    r.push_back(Flag("--no-minimize-vias", EFFECT(o.minimise_vias = false)));
    r.push_back(Valued("--move-order", Form::custom, EFFECT({
                         if (v.text != "today" && v.text != "learned") return false;
                         o.move_order = std::string(v.text);
                       }),
                       F("CLI_MISSING_VALUE", "--move-order requires today or learned"),
                       F("CLI_BAD_MOVE_ORDER", "--move-order takes today or learned")));
    r.push_back(Valued("--net-order", Form::custom, EFFECT({
                         const std::optional<routing::TreeNetOrder> order = routing::TreeNetOrderFromName(v.text);
                         if (!order) return false;
                         o.net_order = static_cast<int32_t>(*order);
                       }),
                       F("CLI_MISSING_VALUE", "--net-order requires a name"),
                       F("CLI_BAD_NET_ORDER",
                         "--net-order takes most-terminals-first, fewest-terminals-first, shortest-first, "
                         "ascending-id, descending-id, bounding-box-rules, or seeded-shuffle")));
    r.push_back(Valued("--net-workers", Form::signed32, EFFECT(o.net_workers = static_cast<int32_t>(v.number)),
                       F("CLI_MISSING_VALUE", "--net-workers requires a whole number, 0 for the machine's own"),
                       F("CLI_BAD_NET_WORKERS", "--net-workers requires a value from 0 to 64"), kNoFailure, 0, 0, 64));
    r.push_back(Valued("--obstacle-model", Form::custom, EFFECT({
                         if (v.text != "box" && v.text != "exact") return false;
                         o.obstacle_model = v.text == "exact";
                       }),
                       F("CLI_MISSING_VALUE", "--obstacle-model requires box or exact"),
                       F("CLI_BAD_OBSTACLE_MODEL", "--obstacle-model takes box or exact")));
    r.push_back(Valued("--poured", Form::custom, EFFECT({
                         if (v.text.empty()) return false;
                         o.poured.emplace_back(v.text);
                       }),
                       F("CLI_MISSING_VALUE", "--poured requires a net name"),
                       F("CLI_BAD_POURED_NET", "--poured requires a non-empty net name")));
    r.push_back(Flag("--poured-from-zones", EFFECT(o.poured_from_zones = true)));
    r.push_back(Flag("--no-poured-from-zones", EFFECT(o.poured_from_zones = false)));
    r.push_back(Flag("--reserve-last-exits", EFFECT(o.reserve_last_exits = true)));
    r.push_back(Flag("--no-reserve-last-exits", EFFECT(o.reserve_last_exits = false)));
    r.push_back(Valued("--no-route-layer", Form::text, EFFECT(o.no_route_layer.emplace_back(v.text)),
                       F("CLI_MISSING_VALUE", "--no-route-layer requires a copper layer name"), kNoFailure, kNoFailure,
                       kEmptyMissing));
    r.push_back(Valued("--search-box-margin", Form::signed64, EFFECT(o.search_box_margin = v.number),
                       F("CLI_MISSING_VALUE", "--search-box-margin requires a length in nanometres, 0 for unbounded"),
                       F("CLI_BAD_SEARCH_BOX", "--search-box-margin requires a length in nanometres, 0 for unbounded"),
                       kNoFailure, 0, 0, kInt64Max));
    r.push_back(Valued("--seed", Form::digits, EFFECT(o.seed = v.count),
                       F("CLI_MISSING_VALUE", "--seed requires a non-negative integer"),
                       F("CLI_BAD_SEED", "--seed requires a non-negative integer"), kNoFailure, kEmptyBad));
    r.push_back(Flag("--smd-neck-either-end", EFFECT(o.smd_neck_either_end = true)));
    r.push_back(Flag("--smd-neck-outward-only", EFFECT(o.smd_neck_either_end = false)));
    r.push_back(LENGTH("--trace-width", o.trace_width = v.number; o.trace_width_given = true));
    r.push_back(Valued("--tree-gamma", Form::digits, EFFECT(o.tree_gamma = static_cast<uint32_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--tree-gamma requires 0 to 1000"),
                       F("CLI_BAD_TREE_GAMMA", "--tree-gamma takes 0 (spanning tree) to 1000 (shortest-path tree)"),
                       kNoFailure, kEmptyBad, 0, 1000));
    // The price is a signed length in the record: a larger number is refused.
    r.push_back(Valued("--via-cost", Form::unsigned64, EFFECT(o.via_cost = static_cast<int64_t>(v.count)),
                       F("CLI_BAD_VIA_COST", "--via-cost requires a price in nanometres of track"),
                       F("CLI_BAD_VIA_COST", "--via-cost requires a price in nanometres of track"), kNoFailure, 0, 0,
                       kInt64Max));
    r.push_back(LENGTH("--via-diameter", o.via_diameter = v.number; o.via_diameter_given = true));
    r.push_back(LENGTH("--via-drill", o.via_drill = v.number; o.via_drill_given = true));
    r.push_back(Flag("--whole-board-validation", EFFECT(o.whole_board_validation = true)));
    r.push_back(Flag("--changed-nets-validation", EFFECT(o.whole_board_validation = false)));

    // Pipeline stages and their switches.
    r.push_back(Flag("--bga-dogbone", EFFECT(o.fanout_bga = true; o.bga_dogbone = true)));
    r.push_back(Flag("--breakout-first", EFFECT(o.breakout_first = true; o.fanout_bga = true; o.escape_bga = true)));
    r.push_back(Flag("--no-breakout-first", EFFECT(o.breakout_first = false)));
    r.push_back(Valued("--budget-retry", Form::digits, EFFECT(o.budget_retry = v.count),
                       F("CLI_MISSING_VALUE", "--budget-retry requires a multiple"),
                       F("CLI_BAD_BUDGET_RETRY", "--budget-retry requires a positive whole number"),
                       F("CLI_BAD_BUDGET_RETRY", "--budget-retry must be between 1 and 1024"), 0, 1, 1024));
    r.push_back(Flag("--commit-with-violations", EFFECT(o.commit_with_violations = true)));
    r.push_back(Flag("--cross-surface-pads", EFFECT(o.cross_surface_pads = true)));
    r.push_back(Flag("--no-cross-surface-pads", EFFECT(o.cross_surface_pads = false)));
    r.push_back(Flag("--diagnose-coupled-realisation", EFFECT(o.diagnose_coupled_realisation = true)));
    r.push_back(Flag("--diagnose-layer-feedback",
                     EFFECT(o.diagnose_coupled_realisation = true; o.diagnose_layer_feedback = true)));
    r.push_back(Flag("--diagnose-via-relaxation",
                     EFFECT(o.diagnose_coupled_realisation = true; o.diagnose_via_relaxation = true)));
    r.push_back(Flag("--escape-bga", EFFECT(o.fanout_bga = true; o.escape_bga = true)));
    r.push_back(Flag("--fanout-bga", EFFECT(o.fanout_bga = true)));
    r.push_back(Flag("--no-fanout-bga", EFFECT(o.fanout_bga = false; o.escape_bga = false; o.bga_dogbone = false)));
    r.push_back(Flag("--fanout-fine-pitch", EFFECT(o.fanout_fine_pitch = true)));
    r.push_back(Flag("--no-fanout-fine-pitch", EFFECT(o.fanout_fine_pitch = false)));
    r.push_back(Flag("--fanout-only-where-needed", EFFECT(o.fanout_only_where_needed = true)));
    r.push_back(Flag("--no-fanout-only-where-needed", EFFECT(o.fanout_only_where_needed = false)));
    r.push_back(Flag("--fanout-poured", EFFECT(o.fanout_poured = true)));
    r.push_back(Flag("--no-fanout-poured", EFFECT(o.fanout_poured = false)));
    r.push_back(Flag("--fewest-vias-first", EFFECT(o.fewest_vias_first = true)));
    r.push_back(Flag("--no-fewest-vias-first", EFFECT(o.fewest_vias_first = false)));
    r.push_back(Valued("--fine-grid-retries", Form::unsigned64, EFFECT(o.fine_grid_retries = v.count),
                       F("CLI_MISSING_VALUE", "--fine-grid-retries requires 0 to 4"),
                       F("CLI_BAD_FINE_GRID_RETRIES", "--fine-grid-retries takes 0 (off) to 4"), kNoFailure, 0, 0, 4));
    r.push_back(LENGTH("--fine-grid-retry-expansions", o.fine_grid_retry_expansions = v.number));
    r.push_back(Flag("--gap-capacity-per-layer", EFFECT(o.gap_capacity_per_layer = true)));
    r.push_back(Flag("--no-gap-capacity-per-layer", EFFECT(o.gap_capacity_per_layer = false)));
    r.push_back(Flag("--global-graph-cascade", EFFECT(o.global_graph_cascade = true)));
    r.push_back(Valued("--global-graph-cascade-order", Form::custom, EFFECT({
                         std::optional<std::vector<int32_t>> ids = NetIdList(v.text);
                         if (!ids) return false;
                         o.global_graph_cascade_order = std::move(*ids);
                       }),
                       F("CLI_MISSING_VALUE", "--global-graph-cascade-order requires comma-separated net ids"),
                       F("CLI_BAD_GLOBAL_GRAPH_ORDER",
                         "--global-graph-cascade-order requires positive comma-separated net ids"),
                       kNoFailure, kSoftMissing));
    r.push_back(Valued("--global-graph-checkpoint-dir", Form::path,
                       EFFECT(o.global_graph_checkpoint_dir = std::string(v.text)),
                       F("CLI_MISSING_VALUE", "--global-graph-checkpoint-dir requires a directory"), kNoFailure,
                       kNoFailure, kEmptyMissing));
    r.push_back(Flag("--global-graph-target-only", EFFECT(o.global_graph_target_only = true)));
    r.push_back(Flag("--hand-over-residue", EFFECT(o.hand_over_residue = true)));
    r.push_back(Flag("--no-hand-over-residue", EFFECT(o.hand_over_residue = false)));
    r.push_back(Flag("--mitigate", EFFECT(o.mitigate = true)));
    r.push_back(Flag("--mutable-source-copper", EFFECT(o.rip_up_completion = true; o.mutable_source_copper = true)));
    r.push_back(Flag("--negotiate-first", EFFECT(o.negotiate_first = true)));
    r.push_back(Flag("--no-negotiate-first", EFFECT(o.negotiate_first = false)));
    r.push_back(Valued("--negotiation-cache-percent", Form::unsigned64,
                       EFFECT(o.negotiation_cache_percent = static_cast<int32_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--negotiation-cache-percent requires 0 to 100"),
                       F("CLI_BAD_NEGOTIATION_CACHE_PERCENT", "--negotiation-cache-percent takes 0 (no cache) to 100"),
                       kNoFailure, 0, 0, 100));
    r.push_back(Valued("--negotiation-members", Form::unsigned64,
                       EFFECT(o.negotiation_members = static_cast<int32_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--negotiation-members requires 0 to 64"),
                       F("CLI_BAD_NEGOTIATION_MEMBERS",
                         "--negotiation-members takes 0 (one per logical processor) to 64"),
                       kNoFailure, 0, 0, 64));
    r.push_back(Flag("--pattern-routing", EFFECT(o.pattern_routing = true)));
    r.push_back(Flag("--no-pattern-routing", EFFECT(o.pattern_routing = false)));
    r.push_back(Flag("--relaxed-connectivity", EFFECT(o.relaxed_connectivity = true)));
    r.push_back(Valued("--relaxed-net", Form::signed32, EFFECT(o.relaxed_net = static_cast<int32_t>(v.number)),
                       F("CLI_MISSING_VALUE", "--relaxed-net requires a positive net id"),
                       F("CLI_BAD_RELAXED_NET", "--relaxed-net requires a positive net id"), kNoFailure, 0, 1, kInt32Max));
    r.push_back(Flag("--relay-worst-nets", EFFECT(o.relay_worst_nets = true)));
    r.push_back(Flag("--no-relay-worst-nets", EFFECT(o.relay_worst_nets = false)));
    r.push_back(Valued("--relocate-net", Form::signed32,
                       EFFECT(o.relocate_net.push_back(static_cast<int32_t>(v.number))),
                       F("CLI_MISSING_VALUE", "--relocate-net requires a positive net id"),
                       F("CLI_BAD_RELOCATE_NET", "--relocate-net requires a positive net id"), kNoFailure, 0, 1,
                       kInt32Max));
    r.push_back(SELECTOR("--rip-up-blocker-rank", 1024, o.rip_up_blocker_rank = static_cast<int64_t>(v.count)));
    // A budget larger than the signed member is refused, not wrapped.
    r.push_back(Valued("--rip-up-budget", Form::unsigned64, EFFECT(o.rip_up_budget = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--rip-up-budget requires a whole number, 0 for no limit"),
                       F("CLI_BAD_RIP_UP_SELECTOR", "--rip-up-budget requires a whole number, 0 for no limit"),
                       kNoFailure, 0, 0, kInt64Max));
    r.push_back(Flag("--rip-up-clear-terminals", EFFECT(o.rip_up_clear_terminals = true; o.rip_up_local_runs = true;
                                                          o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-clear-terminals", EFFECT(o.rip_up_clear_terminals = false)));
    r.push_back(Flag("--rip-up-completion", EFFECT(o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-completion", EFFECT(o.rip_up_completion = false)));
    r.push_back(Flag("--rip-up-cut-runs",
                     EFFECT(o.rip_up_cut_runs = true; o.rip_up_local_runs = true; o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-cut-runs", EFFECT(o.rip_up_cut_runs = false)));
    r.push_back(Valued("--rip-up-deepening", Form::unsigned64,
                       EFFECT(o.rip_up_deepening = static_cast<int64_t>(v.count); o.rip_up_completion = true),
                       F("CLI_MISSING_VALUE", "--rip-up-deepening requires the deepest queue depth, 1 to 8"),
                       F("CLI_BAD_RIP_UP_SELECTOR", "--rip-up-deepening requires the deepest queue depth, 1 to 8"),
                       kNoFailure, 0, 1, 8));
    r.push_back(Flag("--rip-up-history", EFFECT(o.rip_up_history = true; o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-history", EFFECT(o.rip_up_history = false)));
    r.push_back(Flag("--rip-up-joint",
                     EFFECT(o.rip_up_joint = true; o.rip_up_local_runs = true; o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-joint", EFFECT(o.rip_up_joint = false)));
    r.push_back(Flag("--rip-up-local-runs", EFFECT(o.rip_up_local_runs = true; o.rip_up_completion = true)));
    r.push_back(Flag("--rip-up-whole-net", EFFECT(o.rip_up_local_runs = false)));
    r.push_back(Flag("--rip-up-only",
                     EFFECT(o.rip_up_only = true; o.rip_up_completion = true; o.shove = false; o.roar = false)));
    r.push_back(Flag("--rip-up-path-cut",
                     EFFECT(o.rip_up_path_cut = true; o.rip_up_local_runs = true; o.rip_up_completion = true)));
    r.push_back(Flag("--no-rip-up-path-cut", EFFECT(o.rip_up_path_cut = false)));
    r.push_back(SELECTOR("--rip-up-queue-branching", 8, o.rip_up_queue_branching = static_cast<int64_t>(v.count)));
    r.push_back(SELECTOR("--rip-up-queue-capacity", 256, o.rip_up_queue_capacity = static_cast<int64_t>(v.count)));
    r.push_back(SELECTOR("--rip-up-queue-depth", 8, o.rip_up_queue_depth = static_cast<int64_t>(v.count)));
    r.push_back(SELECTOR("--rip-up-target-net", 1024, o.rip_up_target_net = static_cast<int32_t>(v.count)));
    r.push_back(SELECTOR("--rip-up-victim-count", 1024, o.rip_up_victim_count = static_cast<int64_t>(v.count)));
    r.push_back(Valued("--rip-up-victim-nets", Form::custom, EFFECT({
                         std::optional<std::vector<int32_t>> ids = NetIdList(v.text);
                         if (!ids) return false;
                         o.rip_up_victim_nets = std::move(*ids);
                         o.rip_up_completion = true;
                       }),
                       F("CLI_MISSING_VALUE", "--rip-up-victim-nets requires comma-separated positive net ids"),
                       F("CLI_BAD_RIP_UP_SELECTOR", "--rip-up-victim-nets requires comma-separated positive net ids")));
    // A limit larger than the signed member is refused, not wrapped.
    r.push_back(Valued("--rip-up-whole-net-limit", Form::unsigned64,
                       EFFECT(o.rip_up_whole_net_limit = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--rip-up-whole-net-limit requires a whole number of tracks"),
                       F("CLI_BAD_RIP_UP_SELECTOR", "--rip-up-whole-net-limit requires a whole number of tracks"),
                       kNoFailure, 0, 0, kInt64Max));
    r.push_back(Valued("--rip-up-workers", Form::unsigned64, EFFECT(o.rip_up_workers = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--rip-up-workers requires a whole number, 0 for the machine's own"),
                       F("CLI_BAD_RIP_UP_SELECTOR", "--rip-up-workers requires a value from 0 to 64"), kNoFailure, 0, 0,
                       64));
    r.push_back(Flag("--roar", EFFECT(o.roar = true)));
    r.push_back(Flag("--shove-fixed-vias", EFFECT(o.shove_moves_vias = false)));
    r.push_back(Flag("--shove-moves-vias", EFFECT(o.shove_moves_vias = true)));
    r.push_back(Flag("--sketch-fine-pitch-first", EFFECT(o.sketch_fine_pitch_first = true)));
    r.push_back(Flag("--sketch-first", EFFECT(o.sketch_first = true)));
    r.push_back(Flag("--no-sketch-first", EFFECT(o.sketch_first = false)));
    r.push_back(Flag("--sketch-keep-exits", EFFECT(o.sketch_keep_exits = true)));
    r.push_back(Flag("--sketch-last", EFFECT(o.sketch_last = true)));
    r.push_back(Flag("--no-sketch-last", EFFECT(o.sketch_last = false)));
    r.push_back(Flag("--sketch-negotiate", EFFECT(o.sketch_negotiate = true)));
    r.push_back(Flag("--no-sketch-negotiate", EFFECT(o.sketch_negotiate = false)));
    r.push_back(Flag("--sketch-order-by-room", EFFECT(o.sketch_order_by_room = true)));
    r.push_back(Flag("--no-sketch-order-by-room", EFFECT(o.sketch_order_by_room = false)));
    r.push_back(Valued("--sketch-order-seed", Form::lenient64, EFFECT(o.sketch_order_seed = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--sketch-order-seed requires a number"), kNoFailure, kNoFailure,
                       kSoftMissing));
    r.push_back(Valued("--sketch-repair-avoid", Form::lenient64,
                       EFFECT(o.sketch_repair_avoid = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--sketch-repair-avoid requires a distance in micrometres"), kNoFailure,
                       kNoFailure, kSoftMissing));
    r.push_back(LENIENT("--sketch-repair-rounds", Form::lenient64,
                        o.sketch_repair_rounds = static_cast<int64_t>(v.count)));
    r.push_back(Valued("--sketch-reroute", Form::lenient64, EFFECT(o.sketch_reroute = static_cast<int64_t>(v.count)),
                       F("CLI_MISSING_VALUE", "--sketch-reroute requires a number of steps"), kNoFailure, kNoFailure,
                       kSoftMissing));
    r.push_back(LENIENT("--sketch-rip-up-depth", Form::lenient64,
                        o.sketch_rip_up_depth = static_cast<int64_t>(v.count)));
    r.push_back(LENIENT("--sketch-rip-up-wires", Form::lenient64,
                        o.sketch_rip_up_wires = static_cast<int64_t>(v.count)));
    r.push_back(Flag("--sketch-router", EFFECT(o.sketch_router = true)));
    r.push_back(LENIENT("--sketch-variants", Form::lenient64, o.sketch_variants = v.count));
    r.push_back(LENIENT("--sketch-variants-top", Form::lenient64, o.sketch_variants_top = v.count));
    r.push_back(Flag("--skip-roar", EFFECT(o.roar = false)));
    r.push_back(Flag("--skip-shove", EFFECT(o.shove = false)));
    r.push_back(Flag("--shove", EFFECT(o.shove = true)));
    r.push_back(Flag("--no-spread-layer-change-vias",
                     EFFECT(o.spread_layer_change_vias = false; o.spread_vias_across_portals = false)));
    r.push_back(Flag("--spread-layer-change-vias", EFFECT(o.spread_layer_change_vias = true)));
    r.push_back(Flag("--spread-layer-change-vias-across-portals",
                     EFFECT(o.spread_layer_change_vias = true; o.spread_vias_across_portals = true)));
    r.push_back(LENGTH("--topological-crossing-cost", o.topological_crossing_cost = v.number));
    r.push_back(Valued("--topological-iterations", Form::unsigned64, EFFECT(o.topological_iterations = v.count),
                       F("CLI_MISSING_VALUE", "--topological-iterations requires a positive whole number"),
                       F("CLI_BAD_TOPOLOGICAL_ITERATIONS", "--topological-iterations must be between 1 and 64"),
                       kNoFailure, 0, 1, 64));
    r.push_back(Valued("--topological-net", Form::signed32, EFFECT(o.topological_net = static_cast<int32_t>(v.number)),
                       F("CLI_MISSING_VALUE", "--topological-net requires a positive net id"),
                       F("CLI_BAD_TOPOLOGICAL_NET", "--topological-net requires a positive net id"), kNoFailure, 0, 1,
                       kInt32Max));
    r.push_back(Valued("--via-fill-drill", Form::custom, SetViaFillDrill,
                       F("CLI_BAD_VIA_IN_PAD", "--via-fill-drill takes MIN,MAX in nm"),
                       F("CLI_BAD_VIA_IN_PAD", "--via-fill-drill takes MIN,MAX in nm")));
    // `none` sets none: otherwise nothing on the line could undo a
    // filled-capped default.
    r.push_back(Valued("--via-in-pad", Form::custom, [](BoardCliOptions& o, Value& v) { return PickWord(v.text, {"none", "filled-capped"}, o.via_in_pad); },
                       F("CLI_BAD_VIA_IN_PAD", "--via-in-pad takes none or filled-capped"),
                       F("CLI_BAD_VIA_IN_PAD", "--via-in-pad takes none or filled-capped")));
    r.push_back(Valued("--via-in-pad-families", Form::custom, SetViaInPadFamilies,
                       F("CLI_BAD_VIA_IN_PAD", "--via-in-pad-families takes grid, exposed, leaded, chips"),
                       F("CLI_BAD_VIA_IN_PAD", "--via-in-pad-families takes grid, exposed, leaded, chips")));
    r.push_back(Flag("--via-supply", EFFECT(o.via_supply = true)));
    r.push_back(LENIENT("--via-supply-band", Form::lenient32, o.via_supply_band = static_cast<uint32_t>(v.count)));
    r.push_back(LENIENT("--via-supply-step", Form::lenient32, o.via_supply_step = static_cast<uint32_t>(v.count)));
    r.push_back(Flag("--widen-via-hops", EFFECT(o.widen_via_hops = true)));
    r.push_back(Flag("--no-widen-via-hops", EFFECT(o.widen_via_hops = false)));
    // Sorted so a word is found by binary search.
    std::sort(r.begin(), r.end(), [](const Row& a, const Row& b) { return a.word < b.word; });
    return r;
  }();
  return rows;
}

#undef EFFECT
#undef LENGTH
#undef SELECTOR
#undef LENIENT
#undef SESSION_TEXT

const Row* FindRow(std::string_view word) {
  const std::vector<Row>& rows = OptionRows();
  const auto at = std::lower_bound(rows.begin(), rows.end(), word,
                                   [](const Row& row, std::string_view key) { return row.word < key; });
  return at != rows.end() && at->word == word ? &*at : nullptr;
}

struct CommandWord {
  std::string_view word;
  uint32_t command;
};

constexpr CommandWord kCommands[] = {
    {"--route-board", 1},        {"--route-combined", 2},        {"--route-global", 3},
    {"--route-global-only", 3},  {"--route-topological", 4},     {"--check-board", 5},
    {"--check-sketch-feasibility", 6}, {"--optimise-board", 7},  {"--optimize-board", 7},
    {"--mitigate-board", 8},     {"--render-svg", 9},            {"--finish-board", 10},
    {"--session-add", 11},       {"--session-list", 12},         {"--session-export", 13},
    {"--package-report", 14},    {"--zone-fill-compare", 15},    {"--route-beam", 16},
    {"--route-quality", 17},     {"--learn-moves", 18},          {"--explain-order", 19},
    {"--cluster-worker", 20},    {"--placement-cost", 21},       {"--auto-place", 22},
};

void Fail(BoardCliOptions& o, std::string_view code, std::string message) {
  o.ok = false;
  o.code = code.data() != nullptr ? std::string(code) : std::string("CLI_BAD_VALUE");
  o.message = std::move(message);
}

void FailWith(BoardCliOptions& o, const Failure& failure, std::string_view word) {
  std::string message = failure.message != nullptr ? failure.message : "";
  if (failure.append_word) message += word;
  Fail(o, failure.code, std::move(message));
}

enum class Step { applied, refused, missing_soft };

// Applies one option row at words[index]; advances `index` past its value.
Step ApplyRow(BoardCliOptions& o, const Row& row, std::span<const std::string_view> words, size_t& index) {
  Value value;
  value.word = row.word;
  if (row.form == Form::flag) {
    row.effect(o, value);
    return Step::applied;
  }
  const bool present = index + 1 < words.size();
  const std::string_view text = present ? words[index + 1] : std::string_view{};
  if (!present || ((row.flags & kDashMissing) != 0 && text.starts_with("--")) ||
      ((row.flags & kEmptyMissing) != 0 && text.empty())) {
    FailWith(o, row.missing, row.word);
    return (row.flags & kSoftMissing) != 0 ? Step::missing_soft : Step::refused;
  }
  ++index;
  value.text = text;
  const Failure& range = row.range.code != nullptr ? row.range : row.bad;
  bool read = true;
  bool in_range = true;
  switch (row.form) {
    case Form::flag:
    case Form::path:
    case Form::text:
    case Form::custom:
      break;
    case Form::nanometres:
      if ((row.flags & kAutoWord) != 0 && text == "auto") {
        value.number = 0;
        break;
      }
      // A number beyond the member's width is refused with the form's text.
      read = ReadDigits(text, row.high, value.count);
      value.number = static_cast<int64_t>(value.count);
      break;
    case Form::unsigned64:
      read = ReadUnsigned(text, std::numeric_limits<uint64_t>::max(), value.count);
      in_range = value.count >= static_cast<uint64_t>(row.low) && value.count <= row.high;
      break;
    case Form::signed32:
    case Form::signed64: {
      const int64_t low = row.form == Form::signed32 ? std::numeric_limits<int32_t>::min()
                                                     : std::numeric_limits<int64_t>::min();
      const int64_t high = row.form == Form::signed32 ? std::numeric_limits<int32_t>::max()
                                                      : std::numeric_limits<int64_t>::max();
      read = ReadSigned(text, low, high, value.number);
      in_range = value.number >= row.low &&
                 (value.number < 0 || static_cast<uint64_t>(value.number) <= row.high);
      break;
    }
    case Form::digits: {
      bool all_digits = true;
      for (const char c : text) all_digits = all_digits && IsDigit(c);
      if (!all_digits || (text.empty() && (row.flags & kEmptyBad) != 0)) {
        read = false;
        break;
      }
      // An empty word reads as 0; a number too large for 64 bits is out of range.
      in_range = text.empty() || ReadDigits(text, std::numeric_limits<uint64_t>::max(), value.count);
      if (text.empty()) value.count = 0;
      in_range = in_range && value.count >= static_cast<uint64_t>(row.low) && value.count <= row.high;
      break;
    }
    case Form::lenient64:
      value.count = ReadLenient(text, 64);
      break;
    case Form::lenient32:
      value.count = ReadLenient(text, 32);
      break;
  }
  if (!read) {
    FailWith(o, row.bad, text);
    return Step::refused;
  }
  if (!in_range) {
    FailWith(o, range, text);
    return Step::refused;
  }
  if (!row.effect(o, value)) {
    if (!value.refusal.empty()) {
      Fail(o, (row.form == Form::custom ? row.bad : range).code, std::move(value.refusal));
    } else {
      FailWith(o, row.form == Form::custom ? row.bad : range, text);
    }
    return Step::refused;
  }
  return Step::applied;
}

// The test of a style text: this build has no finishing styles yet, so only
// "off" (where the command allows it) passes.
bool StyleNamesAFinishingStyle(std::string_view) { return false; }

bool Same(const fs::path& a, const fs::path& b) { return !a.empty() && !b.empty() && kicad::SamePath(a, b); }

bool OneOf(uint32_t command, std::initializer_list<uint32_t> commands) {
  for (const uint32_t c : commands) {
    if (c == command) return true;
  }
  return false;
}

// The cross-checks after the last word; the first that fails is recorded.
void FinalChecks(BoardCliOptions& o) {
  auto fail = [&o](std::string_view code, std::string message) {
    Fail(o, code, std::move(message));
    return;
  };
  const uint32_t c = o.command;
  if (o.input.empty()) return fail("CLI_MISSING_INPUT", "an explicit .kicad_pcb input path is required");
  if (c != 20 && o.input.extension() != ".kicad_pcb") {
    return fail("CLI_INPUT_EXTENSION", "the input path must end in .kicad_pcb");
  }
  if (o.diagnose_coupled_realisation && c != 4) {
    return fail("CLI_COUPLED_DIAG_REQUIRES_TOPOLOGICAL",
                "--diagnose-coupled-realisation is available only with --route-topological");
  }
  if (o.relaxed_connectivity && c != 4) {
    return fail("CLI_RELAXED_CONNECTIVITY_REQUIRES_TOPOLOGICAL",
                "--relaxed-connectivity is available only with --route-topological");
  }
  if (o.relaxed_net && !o.relaxed_connectivity) {
    return fail("CLI_RELAXED_NET_REQUIRES_RELAXED_CONNECTIVITY", "--relaxed-net requires --relaxed-connectivity");
  }
  if (o.topological_net && c != 4) {
    return fail("CLI_TOPOLOGICAL_NET_REQUIRES_TOPOLOGICAL",
                "--topological-net is available only with --route-topological");
  }
  if (!o.relocate_net.empty() && c != 4) {
    return fail("CLI_RELOCATE_NET_REQUIRES_TOPOLOGICAL", "--relocate-net is available only with --route-topological");
  }
  if ((o.global_graph_target_only || o.global_graph_cascade) && !o.route_global_only) {
    return fail("CLI_GLOBAL_GRAPH_TARGET_REQUIRES_TARGET", "Global Graph target diagnostics require --route-global-only");
  }
  if (o.global_graph_target_only && !o.global_graph_cascade && o.rip_up_target_net <= 0) {
    return fail("CLI_GLOBAL_GRAPH_TARGET_REQUIRES_TARGET",
                "--global-graph-target-only requires --rip-up-target-net <id> (use --global-graph-cascade for all "
                "nets)");
  }
  if (!o.global_graph_cascade_order.empty() && !o.global_graph_cascade) {
    return fail("CLI_GLOBAL_GRAPH_ORDER_REQUIRES_CASCADE",
                "--global-graph-cascade-order is available only with --global-graph-cascade");
  }
  if (!o.global_graph_checkpoint_dir.empty() && !o.global_graph_cascade) {
    return fail("CLI_GLOBAL_GRAPH_CHECKPOINT_REQUIRES_CASCADE",
                "--global-graph-checkpoint-dir is available only with --global-graph-cascade");
  }
  if (!o.global_graph_checkpoint_dir.empty() && o.variants) {
    return fail("CLI_GLOBAL_GRAPH_CHECKPOINT_VARIANTS",
                "--global-graph-checkpoint-dir cannot be shared by in-process --variants; use one directory per run");
  }
  const bool combined = OneOf(c, {1, 2, 3, 16, 18, 19});
  if (!combined && (Typed(o, "--rip-up-completion") || Typed(o, "--no-rip-up-completion"))) {
    return fail("CLI_RIP_UP_REQUIRES_COMBINED",
                "--rip-up-completion is available only with --route-combined and --route-board");
  }
  if (!combined && (Typed(o, "--skip-shove") || Typed(o, "--shove"))) {
    return fail("CLI_SKIP_SHOVE_REQUIRES_COMBINED",
                "--skip-shove and --shove are available only with --route-combined and --route-board");
  }
  if (!OneOf(c, {2, 16}) && (Typed(o, "--shove-fixed-vias") || Typed(o, "--shove-moves-vias"))) {
    return fail("CLI_SHOVE_FIXED_VIAS_REQUIRES_COMBINED", "--shove-fixed-vias is available only with --route-combined");
  }
  if (c != 1 && ((Typed(o, "--relax") && c != 21) || Typed(o, "--place-at-dead-end") || (!o.play.empty() && c != 21) ||
                 (!o.record_out.empty() && !OneOf(c, {18, 21, 22})) || !o.placement_changes.empty() ||
                 !o.hotspots.empty() || !o.density_map.empty())) {
    return fail("CLI_PLACEMENT_REQUIRES_ROUTE_BOARD",
                "--relax, --place-at-dead-end, --play, --record-out, --placement-changes, --hotspots and "
                "--density-map are available only with --route-board");
  }
  if (o.mitigate) {
    return fail("CLI_MITIGATE_NOT_IN_A_ROUTE",
                "--mitigate is not built into a route; route, then run --mitigate-board on the routed board");
  }
  if (o.rip_up_only && o.rip_up_target_net == 0) {
    return fail("CLI_RIP_UP_ONLY_NEEDS_TARGET", "--rip-up-only requires --rip-up-target-net <id>");
  }
  auto unexpected_output = [&](std::string_view command_word) {
    if (!o.output.empty()) {
      fail("CLI_UNEXPECTED_OUTPUT", std::string(command_word) + " writes no board; --output is not accepted");
      return true;
    }
    return false;
  };
  switch (c) {
    case 1:
      if (o.output.empty()) return fail("CLI_MISSING_OUTPUT", "--route-board requires --output <routed.kicad_pcb>");
      if (o.style != "off" && !StyleNamesAFinishingStyle(o.style)) {
        return fail("CLI_UNKNOWN_STYLE", "--style names no finishing style this build has (or off): " + o.style);
      }
      if (o.output.extension() != ".kicad_pcb") {
        return fail("CLI_OUTPUT_EXTENSION", "the output path must end in .kicad_pcb");
      }
      if (Same(o.output, o.input)) return fail("CLI_OUTPUT_IS_INPUT", "the routed copy may not replace its own source");
      break;
    case 2:
    case 3:
    case 4:
    case 16:
      if (!o.output.empty() && o.output.extension() != ".kicad_pcb") {
        return fail("CLI_OUTPUT_EXTENSION", "the output path must end in .kicad_pcb");
      }
      if (c == 2 && o.rip_up_completion && !o.output.empty() && o.source.empty()) {
        return fail("CLI_MISSING_SOURCE",
                    "writing a rip-up result requires --source <unrouted.kicad_pcb> because existing copper was "
                    "removed");
      }
      if (o.curves != 0 && Typed(o, "--curves")) {
        return fail("CLI_CURVES_NOT_AVAILABLE", "--route-topological does not run the curve pass");
      }
      break;
    case 5:
      if (unexpected_output("--check-board")) return;
      break;
    case 6:
      if (unexpected_output("--check-sketch-feasibility")) return;
      break;
    case 7:
      if (o.shorten_only && (o.via_frontier || !o.frontier_output.empty() || !o.optimise_report.empty() ||
                             o.allow_acute_corners)) {
        return fail("CLI_SHORTEN_OPTION",
                    "--shorten-only does not use via-frontier, optimise-report or acute-corner options");
      }
      if (o.source.empty()) return fail("CLI_MISSING_SOURCE", "--optimise-board requires --source <unrouted.kicad_pcb>");
      if (o.output.empty()) {
        return fail("CLI_MISSING_OUTPUT", "--optimise-board requires --output <optimised.kicad_pcb>");
      }
      if (o.source.extension() != ".kicad_pcb" || o.output.extension() != ".kicad_pcb") {
        return fail("CLI_OUTPUT_EXTENSION", "--source and --output must end in .kicad_pcb");
      }
      if (Same(o.output, o.input) || Same(o.output, o.source)) {
        return fail("CLI_OUTPUT_IS_INPUT", "the optimised copy may replace neither routed input nor source");
      }
      if (!o.frontier_output.empty()) {
        if (!o.via_frontier) return fail("CLI_FRONTIER_NOT_TRACED", "--frontier-output needs --via-frontier");
        if (o.frontier_output.extension() != ".kicad_pcb") {
          return fail("CLI_OUTPUT_EXTENSION", "--frontier-output must end in .kicad_pcb");
        }
        if (Same(o.frontier_output, o.input) || Same(o.frontier_output, o.source) ||
            Same(o.frontier_output, o.output)) {
          return fail("CLI_OUTPUT_IS_INPUT",
                      "the frontier copy may replace neither input, source nor the optimised copy");
        }
      }
      if (!o.optimise_report.empty() && o.optimise_report.extension() != ".json") {
        return fail("CLI_OUTPUT_EXTENSION", "--optimise-report must end in .json");
      }
      break;
    case 8:
      if (o.source.empty()) return fail("CLI_MISSING_SOURCE", "--mitigate-board requires --source <unrouted.kicad_pcb>");
      if (o.output.empty()) {
        return fail("CLI_MISSING_OUTPUT", "--mitigate-board requires --output <mitigated.kicad_pcb>");
      }
      break;
    case 9:
      if (o.output.extension() != ".svg") return fail("CLI_OUTPUT_EXTENSION", "--render-svg requires --output <picture.svg>");
      if (!o.compare.empty() && o.compare.extension() != ".kicad_pcb") {
        return fail("CLI_INPUT_EXTENSION", "--compare requires a .kicad_pcb path");
      }
      break;
    case 10:
      if (o.source.empty() || o.output.empty()) {
        return fail("CLI_MISSING_SOURCE", "--finish-board requires --source <unrouted.kicad_pcb> and --output");
      }
      if (Same(o.output, o.input) || Same(o.output, o.source)) {
        return fail("CLI_OUTPUT_IS_INPUT", "the finished copy may replace neither routed input nor source");
      }
      if (!StyleNamesAFinishingStyle(o.style)) {
        return fail("CLI_UNKNOWN_STYLE", "--style names no finishing style this build has: " + o.style);
      }
      break;
    case 11:
    case 12:
    case 13:
      if (o.session.empty()) return fail("CLI_MISSING_SESSION", "the session commands need --session <file>");
      break;
    case 18:
      if (unexpected_output("--learn-moves")) return;
      if (o.record_out.empty()) return fail("CLI_MISSING_OUTPUT", "--learn-moves requires --record-out <moves.jsonl>");
      break;
    case 19:
      if (unexpected_output("--explain-order")) return;
      break;
    case 21:
      if (unexpected_output("--placement-cost")) return;
      if (static_cast<int>(o.relax) + static_cast<int>(!o.play.empty()) + static_cast<int>(o.sample_placement.has_value()) >
          1) {
        return fail("CLI_ONE_PLACEMENT", "--placement-cost takes one of --play, --relax and --sample-placement");
      }
      break;
    case 22:
      if (unexpected_output("--auto-place")) return;
      if (o.record_out.empty()) return fail("CLI_MISSING_OUTPUT", "--auto-place requires --record-out <moves.rec>");
      break;
    default:
      break;
  }
  if (o.curve_radius < o.curve_min_radius) {
    return fail("CLI_BAD_CURVE_RADIUS", "--curve-min-radius may not exceed --curve-radius");
  }
  if (!o.recipes.empty()) {
    if (!OneOf(c, {1, 18, 19, 22})) {
      return fail("CLI_RECIPES_REQUIRE_ROUTE_BOARD", "--recipes: the recipe book is tried by --route-board");
    }
    if (!o.trace_options.empty()) {
      return fail("CLI_RECIPES_NO_TRACE", "--recipes: trace the best recipe's route on its own (--recipes <name>)");
    }
  } else if (!o.trace_options.empty()) {
    if (!OneOf(c, {1, 2, 4})) {
      return fail("CLI_TRACE_NOT_RECORDED",
                  o.trace_options.front() + ": " + o.words.front() +
                      " records no trace; --route-board, --route-combined, --route-topological and --route-dsn do");
    }
    if (o.trace.empty()) {
      return fail("CLI_TRACE_OUTPUT_MISSING", o.trace_options.front() + " needs --trace-output <run.rtrace.jsonl>");
    }
  }
  if (Same(o.trace, o.input) || Same(o.trace, o.output) || Same(o.trace, o.source)) {
    return fail("TRACE_WRITE_SAME_PATH", "the trace may not be written over the board or the routed copy");
  }
  // A side file is created or truncated where it is named, so it may name
  // none of the command's other files.
  const fs::path* side_files[] = {&o.hotspots, &o.density_map, &o.placement_changes, &o.record_out};
  for (size_t i = 0; i < std::size(side_files); ++i) {
    const fs::path& side = *side_files[i];
    bool clash = Same(side, o.input) || Same(side, o.source) || Same(side, o.output) || Same(side, o.trace);
    for (size_t j = 0; j < std::size(side_files) && !clash; ++j) clash = j != i && Same(side, *side_files[j]);
    if (clash) {
      return fail("CLI_OUTPUT_IS_INPUT",
                  "a side file may not be written over the board, the routed copy, the trace or another side file");
    }
  }
}

}  // namespace

bool Typed(const BoardCliOptions& options, std::string_view word) {
  for (const std::string& typed : options.words) {
    if (typed == word) return true;
  }
  return false;
}

BoardCliOptions ParseBoardCommand(std::span<const std::string_view> words, std::string_view defaults) {
  BoardCliOptions o =
      OptionsFromDefaults(defaults.empty() ? BuiltInProductSettings() : ProductSettingsFromDefaults(defaults));
  if (words.empty()) return o;
  o.words.assign(words.begin(), words.end());
  for (const CommandWord& command : kCommands) {
    if (command.word == words[0]) {
      o.command = command.command;
      break;
    }
  }
  if (o.command == 0) return o;
  if (words[0] == "--route-global-only") o.route_global_only = true;
  if (o.command == 4 || o.command == 7 || o.command == 10) o.angle_policy = 2;

  for (size_t index = 1; index < words.size(); ++index) {
    const std::string_view word = words[index];
    const Row* row = FindRow(word);
    if (row != nullptr && row->command != 0 && row->command != o.command) row = nullptr;
    if (row != nullptr) {
      const Step step = ApplyRow(o, *row, words, index);
      if (step == Step::refused) return o;
      if (step == Step::missing_soft) break;
      continue;
    }
    if (word.starts_with("--")) {
      Fail(o, "CLI_UNKNOWN_OPTION", "unrecognized option " + std::string(word));
      return o;
    }
    if (!o.input.empty()) {
      Fail(o, "CLI_UNEXPECTED_ARGUMENT", "unexpected argument " + std::string(word));
      return o;
    }
    o.input = std::string(word);
  }
  FinalChecks(o);
  return o;
}

}  // namespace router::app
