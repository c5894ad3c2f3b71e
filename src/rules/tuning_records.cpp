#include "rules/tuning_records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace router::rules {

namespace {

constexpr const char* kCommonRef = "implementation list 2.11, 2026-10-01";

RuleRecord Weighted(std::string id, RuleZone zone, std::string kernel, std::string doc, const std::string& source) {
  RuleRecord record;
  record.id = std::move(id);
  record.zone = zone;
  record.kind = RuleKind::weighted;
  record.weight = 1.0;
  record.source = source;
  record.kernel = std::move(kernel);
  record.doc = std::move(doc);
  record.ref = kCommonRef;
  return record;
}

// Unsigned settings written as int64 counts; nothing real reaches the top.
ParameterValue Count(uint64_t value) {
  constexpr uint64_t kTop = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return CountValue(static_cast<int64_t>(std::min(value, kTop)));
}

ParameterValue Length(uint64_t value) {
  constexpr uint64_t kTop = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return LengthValue(static_cast<int64_t>(std::min(value, kTop)));
}

// Thousandths truncated toward zero. A fraction that is not a number, or
// whose thousandths leave the 64-bit range, is written at the nearer end
// (0 for not a number) instead of overflowing the conversion.
int64_t Thousandths(double fraction) {
  const double scaled = std::trunc(1000.0 * fraction);
  if (std::isnan(scaled)) return 0;
  if (scaled >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (scaled <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(scaled);
}

const ParameterValue* Find(const Registry& registry, std::string_view id, const char* name) {
  const RuleEntry* entry = registry.FindActive(id);
  if (entry == nullptr) return nullptr;
  auto found = entry->parameters.find(name);
  return found == entry->parameters.end() ? nullptr : &found->second;
}

// The default when the active record or the parameter is missing (returned
// unbounded); else the integer held, 0 for another alternative, bounded.
int64_t Read(const Registry& registry, std::string_view id, const char* name, int64_t fallback, int64_t lo,
             int64_t hi) {
  const ParameterValue* value = Find(registry, id, name);
  if (value == nullptr) return fallback;
  const int64_t* held = std::get_if<int64_t>(&value->value);
  return std::clamp(held != nullptr ? *held : 0, lo, hi);
}

uint64_t ReadUnsigned(const Registry& registry, std::string_view id, const char* name, uint64_t fallback, int64_t lo,
                      int64_t hi) {
  return static_cast<uint64_t>(Read(registry, id, name, static_cast<int64_t>(fallback), lo, hi));
}

// A text accepted only when it is one of the given words exactly.
void ReadWord(const Registry& registry, std::string_view id, const char* name,
              std::initializer_list<const char*> accepted, std::string& field) {
  const ParameterValue* value = Find(registry, id, name);
  if (value == nullptr) return;
  const std::string* held = std::get_if<std::string>(&value->value);
  if (held == nullptr) return;
  for (const char* word : accepted) {
    if (*held == word) field = *held;
  }
}

void ReadFlag(const Registry& registry, std::string_view id, const char* name, bool& field) {
  if (const ParameterValue* value = Find(registry, id, name)) {
    const bool* held = std::get_if<bool>(&value->value);
    field = held != nullptr && *held;
  }
}

// An edge list replaces the default only when it holds 1 to 8 integers, the
// first not negative and each greater than the one before.
void ReadEdges(const Registry& registry, const char* name, std::vector<int64_t>& field) {
  const ParameterValue* value = Find(registry, "policy.move_features", name);
  if (value == nullptr) return;
  const auto* held = std::get_if<std::vector<int64_t>>(&value->value);
  if (held == nullptr || held->empty() || held->size() > 8 || held->front() < 0) return;
  for (size_t i = 1; i < held->size(); ++i) {
    if ((*held)[i] <= (*held)[i - 1]) return;
  }
  field = *held;
}

constexpr int64_t kBig = 1000000000;

}  // namespace

std::vector<RuleRecord> TuningRecords(const routing::DensityMapParameters& density, const routing::ReliefOptions& relief,
                                      const RemedySizes& remedies, const std::string& source,
                                      const routing::ZoneFillParameters& zone_fill,
                                      const routing::RouteOptimisationPolicy& optimisation,
                                      const routing::ManufacturingProfile& manufacturing,
                                      const routing::RouteQualityParameters& quality,
                                      const routing::RouteReviewPolicy& review,
                                      const routing::RelayWorstNetsPolicy& relay,
                                      const routing::MoveFeatureParameters& features,
                                      const app::LearnMovesPolicy& learn, const HandMoveRules& hand,
                                      const routing::AutoPlacePolicy& auto_place) {
  std::vector<RuleRecord> records;
  records.reserve(14);
  auto add = [&](RuleRecord record, ParameterMap parameters) {
    record.parameters = std::move(parameters);
    records.push_back(std::move(record));
  };
  add(Weighted("report.density_map", RuleZone::report, "density_room",
               "The density map's room layer: a gap that takes room_cap traces or more is not projected (a cell it "
               "crosses holds at least that many), and the corridor relief counts it open.",
               source),
      {{"room_cap", CountValue(density.room_cap)}});
  add(Weighted("placement.relief", RuleZone::placement, "corridor_relief",
               "The corridor relief before routing: at most move_budget kept moves, each adding at most "
               "airwire_permille thousandths to the airwire length before it.",
               source),
      {{"move_budget", Count(relief.move_budget)}, {"airwire_permille", CountValue(Thousandths(relief.airwire_growth))}});
  add(Weighted("policy.remedies", RuleZone::policy, "remedy_sizes",
               "What a remedy the refusals point to changes: the grid step divided by grid_divisor, "
               "access_rings_step more rings, expansions_multiplier times the expansions, passes_multiplier times "
               "the passes and never fewer than passes_least; and the rounds Continue may run (rounds_limit).",
               source),
      {{"grid_divisor", CountValue(remedies.grid_divisor)},
       {"access_rings_step", CountValue(remedies.access_rings_step)},
       {"expansions_multiplier", CountValue(remedies.expansions_multiplier)},
       {"passes_multiplier", CountValue(remedies.passes_multiplier)},
       {"passes_least", CountValue(remedies.passes_least)},
       {"rounds_limit", CountValue(remedies.rounds_limit)}});
  RuleRecord zone = Weighted("report.zone_fill", RuleZone::report, "zone_fill_estimate",
                             "How a poured net's pads join once its zones are filled around the finished copper, "
                             "estimated on a raster of this cell: what a route is judged by on a board with planes.",
                             source);
  zone.ref = "2026-10-01: Ombrel's planes cut into islands by a route's vias";
  add(std::move(zone), {{"cell", LengthValue(zone_fill.cell_nm)}});
  const routing::RouteOptimisationPolicy& o = optimisation;
  add(Weighted("policy.route_optimisation", RuleZone::policy, "route_optimisation",
               "The route optimisation's bounds (--optimise-route): rounds and sweeps, the candidates each pass may "
               "make, the free-space searches of the relay, rejoin and tree cleanup, the places a rejoin tries, the "
               "length a pad-entry repair may add (repair_growth; neck_repair_growth to lead a route to a dangling "
               "neck, bending a run within neck_bend_reach), and the lattice a close via pair is spread on "
               "(via_spread_fraction of via_spread_steps at most per barrel).",
               source),
      {{"rounds", Count(o.rounds)},
       {"sweeps", Count(o.sweeps)},
       {"layer_excursions", Count(o.layer_excursions)},
       {"via_spreads", Count(o.via_spreads)},
       {"relay_proposals", Count(o.relay_proposals)},
       {"rejoin_searches", Count(o.rejoin_searches)},
       {"rejoin_places", Count(o.rejoin_places)},
       {"tree_searches", Count(o.tree_searches)},
       {"region_pairs", Count(o.region_pairs)},
       {"region_nodes", Count(o.region_nodes)},
       {"repair_growth", Length(o.repair_growth)},
       {"neck_repair_growth", Length(o.neck_repair_growth)},
       {"neck_bend_reach", Length(o.neck_bend_reach)},
       {"via_spread_steps", Count(o.via_spread_steps)},
       {"via_spread_fraction", Count(o.via_spread_fraction)}});
  RuleRecord check = Weighted("report.manufacturing", RuleZone::report, "manufacturing_check",
                              "What --check-board judges producibility by (IPC-2221A, report-only): the level, the "
                              "plated annular ring, the web between holes, the fabrication allowance at each level, "
                              "and what a board of more than many_layers copper layers adds to it.",
                              source);
  check.ref = "IPC-2221A; Q17";
  add(std::move(check), {{"level", NameValue(std::string(1, manufacturing.level))},
                         {"annular_ring", LengthValue(manufacturing.annular_ring)},
                         {"hole_web", LengthValue(manufacturing.hole_web)},
                         {"allowance_a", LengthValue(manufacturing.allowance_a)},
                         {"allowance_b", LengthValue(manufacturing.allowance_b)},
                         {"allowance_c", LengthValue(manufacturing.allowance_c)},
                         {"many_layers", CountValue(manufacturing.many_layers)},
                         {"many_layers_extra", LengthValue(manufacturing.many_layers_extra)}});
  RuleRecord measure = Weighted(
      "report.route_quality", RuleZone::report, "route_quality",
      "What --route-quality measures copper by (report-only): a layer excursion is a run between two vias that both "
      "carry the net on a layer it left, at most excursion_reach long; a turn of more than corner_degrees is a "
      "corner; layer balance is counted on cells of region; ours is worse than a reference by more than "
      "worse_margin_permille thousandths.",
      source);
  measure.ref = "Feature 034, FR-001, FR-003";
  add(std::move(measure), {{"excursion_reach", LengthValue(quality.excursion_reach)},
                           {"corner_degrees", CountValue(quality.corner_degrees)},
                           {"region", LengthValue(quality.region)},
                           {"worse_margin_permille", CountValue(quality.worse_margin_permille)}});
  RuleRecord keep = Weighted(
      "policy.review", RuleZone::policy, "route_review",
      "When the development server's transaction keeps a board (Feature 034, D1): keep strict, only where "
      "connections close - fewer open, no net losing a join, no hard finding added; keep quality, as strict or else "
      "at the same open connections, no join lost and no finding added, where the touched nets' score falls by more "
      "than minimum_gain. A net's score is its backtracking times backtrack_weight_permille / 1000 plus its copper "
      "beyond the shortest tree of the pads it joins times detour_weight_permille / 1000, plus via_cost for each of "
      "its vias. A re-laid net's grid search pays off_layer_cost_permille thousandths of a step's length more off "
      "its preferred layer, and avoid_cost_permille inside an avoided place.",
      source);
  keep.ref = "Feature 034, FR-010, FR-011, D1";
  add(std::move(keep), {{"keep", NameValue(review.keep)},
                        {"backtrack_weight_permille", CountValue(review.backtrack_weight_permille)},
                        {"detour_weight_permille", CountValue(review.detour_weight_permille)},
                        {"minimum_gain", LengthValue(review.minimum_gain)},
                        {"via_cost", LengthValue(review.via_cost)},
                        {"off_layer_cost_permille", CountValue(review.off_layer_cost_permille)},
                        {"avoid_cost_permille", CountValue(review.avoid_cost_permille)}});
  RuleRecord worst = Weighted(
      "policy.relay_worst_nets", RuleZone::policy, "relay_worst_nets",
      "Which nets the finishing pass takes out of a routed board and lays again alone, when the stage plan's "
      "relay_worst_nets is on: a net its copper completes and no zone carries, of two to most_pads pads, whose "
      "copper is at least detour_permille / 1000 times the shortest tree of its pads or backtracks at least "
      "backtrack; at most most_nets of them, the highest review score first. engine by_pads lays a net of "
      "sketch_most_pads pads or fewer by the sketch and a larger one by the grid stages; both tries each and keeps "
      "the better. Each is kept by policy.review's rule.",
      source);
  worst.ref = "Feature 034 Phase 3, patterns 3 and 4";
  add(std::move(worst), {{"detour_permille", CountValue(relay.detour_permille)},
                         {"backtrack", LengthValue(relay.backtrack)},
                         {"most_pads", CountValue(relay.most_pads)},
                         {"most_nets", CountValue(relay.most_nets)},
                         {"engine", NameValue(relay.engine)},
                         {"sketch_most_pads", CountValue(relay.sketch_most_pads)}});
  RuleRecord bands = Weighted(
      "policy.move_features", RuleZone::policy, "move_features",
      "The bands of a candidate move's features (Feature 035), each list its ascending edges: the nets the move "
      "names by nets_edges (1, 2, 3+), the pads of its net or of the open connection's by pads_edges (2, 3-4, 5+), "
      "the moved net's copper over its tree by detour_edges_permille in thousandths (<1.2, 1.2-2, 2-4, 4+), its "
      "backtracking by backtrack_edges in nanometres (a first edge of 0 is a band of exactly 0; 0, <3, 3-10, 10+), "
      "the moved nets' blame by blame_edges (0, 1, 2-3, 4+); a pad of a package the fine-pitch fanout takes, of "
      "pitch fine_pitch or finer, is fine-pitch. Orders candidates only; judges nothing.",
      source);
  bands.ref = "Feature 035, FR-001";
  add(std::move(bands), {{"nets_edges", CoordsValue(features.nets_edges)},
                         {"pads_edges", CoordsValue(features.pads_edges)},
                         {"detour_edges_permille", CoordsValue(features.detour_edges_permille)},
                         {"backtrack_edges", CoordsValue(features.backtrack_edges)},
                         {"blame_edges", CoordsValue(features.blame_edges)},
                         {"fine_pitch", LengthValue(features.fine_pitch)}});
  RuleRecord learning = Weighted(
      "policy.learn_moves", RuleZone::policy, "learn_moves",
      "The candidate moves --learn-moves proposes on a routed board and judges by policy.review's rule, none kept "
      "(Feature 035, FR-002): relay_alone for every complete, unpoured net of two to policy.relay_worst_nets' "
      "most_pads pads whose copper is at least relay_detour_permille / 1000 times its tree or backtracks at least "
      "relay_backtrack, at most most_relay_nets nets by both engines; rip_blocker and relay_pair for at most "
      "blockers_per_connection nets in each open connection's way, at most most_open_moves on a board.",
      source);
  learning.ref = "Feature 035, FR-002";
  add(std::move(learning), {{"relay_detour_permille", CountValue(learn.relay_detour_permille)},
                            {"relay_backtrack", LengthValue(learn.relay_backtrack)},
                            {"most_relay_nets", CountValue(learn.most_relay_nets)},
                            {"blockers_per_connection", CountValue(learn.blockers_per_connection)},
                            {"most_open_moves", CountValue(learn.most_open_moves)}});
  RuleRecord by_hand = Weighted(
      "policy.hand_moves", RuleZone::policy, "hand_moves",
      "A part moved and turned by hand in the window (Feature 036): a drag snaps its origin to move_step, R turns "
      "it by turn_step degrees about its centre and Shift+R by fine_turn_step; cap says whether the displacement "
      "cap binds it (off: the designer means the distance). KiCad's lock, the rules' locks, another part, the "
      "outline and an area that bars parts refuse it as they refuse the router's moves, and so does the file's own "
      "copper ending in its pads, which the move would break; a zone fill does not.",
      source);
  by_hand.ref = "Feature 036, D2, D3";
  // Angles travel as whole degrees: integer division truncates toward zero.
  add(std::move(by_hand), {{"move_step", LengthValue(hand.move_step)},
                           {"turn_step", CountValue(hand.turn_step / 1000)},
                           {"fine_turn_step", CountValue(hand.fine_turn_step / 1000)},
                           {"cap", FlagValue(hand.cap)}});
  RuleRecord placing = Weighted(
      "policy.auto_place", RuleZone::policy, "auto_place",
      "Placement optimised for routing (Feature 037): a placement's cost, needing no route, is the heat map's "
      "pressure above full summed over its cells times overflow_weight_permille / 1000, plus the ratsnest's length "
      "in millimetres times airwire_weight_permille / 1000, plus its links of different nets that cross times "
      "crossing_weight_permille / 1000. The search moves parts no lock holds and keep does not name (references), "
      "each at most bound from where the designer put it, on move_step, turned on angle_step degrees (0: any "
      "angle); no flips. Routing, not this cost, decides what is offered: --auto-place routes rounds of candidate "
      "placements (each the current one and one more step of 1 to 5 such parts), keeps the best when it routes "
      "better than the current, and stops after rounds, after budget_minutes (0: no limit), or after a round that "
      "keeps nothing when stop_when_flat.",
      source);
  placing.ref = "Feature 037, D1 to D3, FR-004; the amendment of 2026-10-08";
  add(std::move(placing), {{"overflow_weight_permille", CountValue(auto_place.overflow_weight_permille)},
                           {"airwire_weight_permille", CountValue(auto_place.airwire_weight_permille)},
                           {"crossing_weight_permille", CountValue(auto_place.crossing_weight_permille)},
                           {"bound", LengthValue(auto_place.bound)},
                           {"move_step", LengthValue(auto_place.move_step)},
                           {"angle_step", CountValue(auto_place.angle_step / 1000)},
                           {"keep", NamesValue(auto_place.keep)},
                           {"candidates", CountValue(auto_place.candidates)},
                           {"rounds", CountValue(auto_place.rounds)},
                           {"budget_minutes", CountValue(auto_place.budget_minutes)},
                           {"stop_when_flat", FlagValue(auto_place.stop_when_flat)}});
  RuleRecord order = Weighted(
      "policy.move_order", RuleZone::policy, "move_order",
      "The order candidate moves are tried in (Feature 035): for each kind of move, its log-odds of being kept "
      "(priors) and, by each feature of its situation, the weight of each value (weights), with the kept and "
      "refused counts they were fitted from, in thousandths of a natural log. model names what fitted them: "
      "naive_bayes; tan, whose rows may be read given a parent feature's value; or logistic (iterations, "
      "learning_rate_permille, l2_ppm). A candidate scores its kind's prior plus its features' weights; an unknown "
      "value adds nothing. targets says what kept meant for each kind ('<kind> kept' by policy.review's rule, "
      "'<kind> closes' for a move that closed a connection); it is read, not used. This default is empty and "
      "scores every candidate 0, today's order; the fitted table, rules/move_order.lua, replaces it in every run. "
      "It orders; the router judges every move as before.",
      source);
  order.ref = "Feature 035, FR-003, FR-004; written by tools/learn/fit_moves";
  add(std::move(order), {{"format", CountValue(1)},
                         {"alpha_permille", CountValue(1000)},
                         {"boards", CountValue(0)},
                         {"moves", CountValue(0)},
                         {"model", NameValue("naive_bayes")},
                         {"iterations", CountValue(1000)},
                         {"learning_rate_permille", CountValue(500)},
                         {"l2_ppm", CountValue(1000)},
                         {"priors", NamesValue({})},
                         {"targets", NamesValue({})},
                         {"weights", NamesValue({})}});
  return records;
}

routing::DensityMapParameters DeriveDensityMapParameters(const Registry& registry) {
  routing::DensityMapParameters p;
  p.cell_nm = 0;
  p.room_cap = Read(registry, "report.density_map", "room_cap", 4, 1, 64);
  return p;
}

routing::ReliefOptions DeriveReliefOptions(const Registry& registry) {
  routing::ReliefOptions o;
  o.move_budget = ReadUnsigned(registry, "placement.relief", "move_budget", 20, 0, 10000);
  o.airwire_growth =
      static_cast<double>(Read(registry, "placement.relief", "airwire_permille", 20, 0, 1000)) / 1000.0;
  o.room_cap = ReadUnsigned(registry, "report.density_map", "room_cap", 4, 1, 64);
  return o;
}

RemedySizes DeriveRemedySizes(const Registry& registry) {
  RemedySizes s;
  const char* id = "policy.remedies";
  s.grid_divisor = Read(registry, id, "grid_divisor", 2, 2, 16);
  s.access_rings_step = Read(registry, id, "access_rings_step", 4, 1, 32);
  s.expansions_multiplier = Read(registry, id, "expansions_multiplier", 4, 2, 64);
  s.passes_multiplier = Read(registry, id, "passes_multiplier", 4, 2, 64);
  s.passes_least = Read(registry, id, "passes_least", 8, 1, 1000);
  s.rounds_limit = Read(registry, id, "rounds_limit", 6, 1, 100);
  return s;
}

routing::ZoneFillParameters DeriveZoneFillParameters(const Registry& registry) {
  routing::ZoneFillParameters p;
  p.cell_nm = Read(registry, "report.zone_fill", "cell", 50000, 10000, 1000000);
  return p;
}

routing::RouteOptimisationPolicy DeriveRouteOptimisationPolicy(const Registry& registry) {
  // A default policy already holds the fixed switches (nine on, two off) and
  // the two frontier limits, which no record carries.
  routing::RouteOptimisationPolicy p;
  const char* id = "policy.route_optimisation";
  p.rounds = ReadUnsigned(registry, id, "rounds", 8, 0, 1000);
  p.sweeps = ReadUnsigned(registry, id, "sweeps", 4, 0, 1000);
  p.layer_excursions = ReadUnsigned(registry, id, "layer_excursions", 512, 0, 1000000);
  p.via_spreads = ReadUnsigned(registry, id, "via_spreads", 512, 0, 1000000);
  p.relay_proposals = ReadUnsigned(registry, id, "relay_proposals", 32768, 0, 100000000);
  p.rejoin_searches = ReadUnsigned(registry, id, "rejoin_searches", 32768, 0, 100000000);
  p.rejoin_places = ReadUnsigned(registry, id, "rejoin_places", 8, 0, 1000);
  p.tree_searches = ReadUnsigned(registry, id, "tree_searches", 4096, 0, 100000);
  p.region_pairs = ReadUnsigned(registry, id, "region_pairs", 0, 0, 1000);
  p.region_nodes = ReadUnsigned(registry, id, "region_nodes", 16, 0, 1000);
  p.repair_growth = ReadUnsigned(registry, id, "repair_growth", 1000000, 0, 100000000);
  p.neck_repair_growth = ReadUnsigned(registry, id, "neck_repair_growth", 15000000, 0, 100000000);
  p.neck_bend_reach = ReadUnsigned(registry, id, "neck_bend_reach", 1000000, 0, 10000000);
  p.via_spread_steps = ReadUnsigned(registry, id, "via_spread_steps", 8, 1, 1000);
  p.via_spread_fraction = ReadUnsigned(registry, id, "via_spread_fraction", 4, 0, 1000);
  return p;
}

routing::ManufacturingProfile DeriveManufacturingProfile(const Registry& registry) {
  routing::ManufacturingProfile p;
  const char* id = "report.manufacturing";
  std::string level;
  ReadWord(registry, id, "level", {"A", "B", "C"}, level);
  if (!level.empty()) p.level = level.front();
  p.annular_ring = Read(registry, id, "annular_ring", 50000, 0, 100000000);
  p.hole_web = Read(registry, id, "hole_web", 500000, 0, 100000000);
  p.allowance_a = Read(registry, id, "allowance_a", 400000, 0, 100000000);
  p.allowance_b = Read(registry, id, "allowance_b", 250000, 0, 100000000);
  p.allowance_c = Read(registry, id, "allowance_c", 200000, 0, 100000000);
  p.many_layers = Read(registry, id, "many_layers", 8, 1, 256);
  p.many_layers_extra = Read(registry, id, "many_layers_extra", 50000, 0, 100000000);
  return p;
}

routing::RouteQualityParameters DeriveRouteQualityParameters(const Registry& registry) {
  routing::RouteQualityParameters p;
  const char* id = "report.route_quality";
  p.excursion_reach = Read(registry, id, "excursion_reach", 10000000, 0, kBig);
  p.corner_degrees = Read(registry, id, "corner_degrees", 10, 0, 180);
  p.region = Read(registry, id, "region", 10000000, 100000, kBig);
  p.worse_margin_permille = Read(registry, id, "worse_margin_permille", 100, 0, 100000);
  return p;
}

routing::RouteReviewPolicy DeriveRouteReviewPolicy(const Registry& registry) {
  routing::RouteReviewPolicy p;
  const char* id = "policy.review";
  ReadWord(registry, id, "keep", {"strict", "quality"}, p.keep);
  p.backtrack_weight_permille = Read(registry, id, "backtrack_weight_permille", 1000, 0, 1000000);
  p.detour_weight_permille = Read(registry, id, "detour_weight_permille", 1000, 0, 1000000);
  p.minimum_gain = Read(registry, id, "minimum_gain", 100000, 0, kBig);
  p.via_cost = Read(registry, id, "via_cost", 10000000, 0, kBig);
  p.off_layer_cost_permille = Read(registry, id, "off_layer_cost_permille", 1000, 0, 1000000);
  p.avoid_cost_permille = Read(registry, id, "avoid_cost_permille", 10000, 0, 1000000);
  return p;
}

routing::RelayWorstNetsPolicy DeriveRelayWorstNetsPolicy(const Registry& registry) {
  routing::RelayWorstNetsPolicy p;
  const char* id = "policy.relay_worst_nets";
  p.detour_permille = Read(registry, id, "detour_permille", 2000, 1000, 1000000);
  p.backtrack = Read(registry, id, "backtrack", 3000000, 0, kBig);
  p.most_pads = Read(registry, id, "most_pads", 4, 2, 1000);
  p.most_nets = Read(registry, id, "most_nets", 12, 0, 10000);
  ReadWord(registry, id, "engine", {"by_pads", "both"}, p.engine);
  p.sketch_most_pads = Read(registry, id, "sketch_most_pads", 2, 0, 1000);
  return p;
}

routing::MoveFeatureParameters DeriveMoveFeatureParameters(const Registry& registry) {
  routing::MoveFeatureParameters p;
  ReadEdges(registry, "nets_edges", p.nets_edges);
  ReadEdges(registry, "pads_edges", p.pads_edges);
  ReadEdges(registry, "detour_edges_permille", p.detour_edges_permille);
  ReadEdges(registry, "backtrack_edges", p.backtrack_edges);
  ReadEdges(registry, "blame_edges", p.blame_edges);
  p.fine_pitch = Read(registry, "policy.move_features", "fine_pitch", 500000, 0, 100000000);
  return p;
}

app::LearnMovesPolicy DeriveLearnMovesPolicy(const Registry& registry) {
  app::LearnMovesPolicy p;
  const char* id = "policy.learn_moves";
  p.relay_detour_permille = Read(registry, id, "relay_detour_permille", 1100, 1000, 1000000);
  p.relay_backtrack = Read(registry, id, "relay_backtrack", 500000, 0, kBig);
  p.most_relay_nets = Read(registry, id, "most_relay_nets", 30, 0, 10000);
  p.blockers_per_connection = Read(registry, id, "blockers_per_connection", 4, 0, 1000);
  p.most_open_moves = Read(registry, id, "most_open_moves", 96, 0, 100000);
  return p;
}

HandMoveRules DeriveHandMoveRules(const Registry& registry) {
  HandMoveRules rules;
  const char* id = "policy.hand_moves";
  rules.move_step = Read(registry, id, "move_step", 50000, 1000, 10000000);
  rules.turn_step = Read(registry, id, "turn_step", 90, 1, 360) * 1000;
  rules.fine_turn_step = Read(registry, id, "fine_turn_step", 45, 1, 360) * 1000;
  ReadFlag(registry, id, "cap", rules.cap);
  return rules;
}

routing::AutoPlacePolicy DeriveAutoPlacePolicy(const Registry& registry) {
  routing::AutoPlacePolicy p;
  const char* id = "policy.auto_place";
  p.overflow_weight_permille = Read(registry, id, "overflow_weight_permille", 1000, 0, kBig);
  p.airwire_weight_permille = Read(registry, id, "airwire_weight_permille", 100, 0, kBig);
  p.crossing_weight_permille = Read(registry, id, "crossing_weight_permille", 1000, 0, kBig);
  p.bound = Read(registry, id, "bound", 5000000, 0, kBig);
  p.move_step = Read(registry, id, "move_step", 50000, 1, 10000000);
  p.angle_step = Read(registry, id, "angle_step", 0, 0, 360) * 1000;
  if (const ParameterValue* keep = Find(registry, id, "keep")) {
    const auto* held = std::get_if<std::vector<std::string>>(&keep->value);
    p.keep = held != nullptr ? *held : std::vector<std::string>();
  }
  p.candidates = Read(registry, id, "candidates", 8, 1, 1000);
  p.rounds = Read(registry, id, "rounds", 5, 1, 10000);
  p.budget_minutes = Read(registry, id, "budget_minutes", 0, 0, 1000000);
  ReadFlag(registry, id, "stop_when_flat", p.stop_when_flat);
  return p;
}

}  // namespace router::rules
