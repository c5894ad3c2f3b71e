#include "rules/policy_records.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "rules/declarations.h"

namespace router::app {

namespace {

using rules::ParameterUnit;
using rules::ParameterValue;
using rules::Registry;
using rules::RuleRecord;
using routing::NegotiatedRouterOptions;
using routing::SketchRouterOptions;

constexpr ParameterUnit kLength = ParameterUnit::Length;
constexpr ParameterUnit kCount = ParameterUnit::Count;
constexpr ParameterUnit kFlag = ParameterUnit::Flag;

RuleRecord Policy(std::string id, std::string kernel, std::string description, const std::string& source) {
  RuleRecord record;
  record.id = std::move(id);
  record.zone = rules::RuleZone::policy;
  record.kind = rules::RuleKind::weighted;
  record.weight = 1.0;
  record.source = source;
  record.kernel = std::move(kernel);
  record.doc = std::move(description);
  return record;
}

struct Reader {
  const Registry& registry;

  const ParameterValue* Find(std::string_view id, std::string_view name) const {
    const rules::RuleEntry* entry = registry.FindActive(id);
    if (entry == nullptr) return nullptr;
    const auto found = entry->parameters.find(std::string(name));
    return found == entry->parameters.end() ? nullptr : &found->second;
  }
};

// Integers travel as int64 whatever the field's width; an unsigned field
// comes back bit for bit.
template <class T>
ParameterValue Written(ParameterUnit unit, T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return rules::FlagValue(value);
  } else {
    const auto stored = static_cast<int64_t>(value);
    return unit == kLength ? rules::LengthValue(stored) : rules::CountValue(stored);
  }
}

// The common reading rule: the held alternative of the field's kind, 0 or
// false for any other, the fallback when nothing was found.
template <class T>
T Read(const ParameterValue* value, T fallback) {
  if (value == nullptr) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    const bool* flag = std::get_if<bool>(&value->value);
    return flag != nullptr && *flag;
  } else {
    const int64_t* number = std::get_if<int64_t>(&value->value);
    return number == nullptr ? T{} : static_cast<T>(*number);
  }
}

const std::string* Text(const ParameterValue* value) {
  return value == nullptr ? nullptr : std::get_if<std::string>(&value->value);
}

// ---- policy.sketch_router ----

const char kSketchDescription[] =
    "The sketch router: the margin a wire keeps beyond its clearance and how far a neck may run; its search's "
    "budget and the via sites a triangle offers; the rip-up's limits, the repair rounds and the reroute's; what "
    "its capacity and its exits count; and whether a pad of a connection not laid yet keeps its way out "
    "(exit_reservation: off, observe, soft or hard; at exit_reservation_exits free necks or fewer, or any pad of "
    "a fine-pitch package with exit_reservation_fine_pitch; judged by a search of exit_reservation_expansions "
    "states, laid again at most exit_reservation_retries times).";

// The 42 plain parameters of policy.sketch_router (exit_reservation is the 43rd).
template <class F>
void SketchFields(F&& field) {
  using O = SketchRouterOptions;
  field("margin", kLength, &O::margin);
  field("neck_reach", kLength, &O::neck_reach);
  field("maximum_expansions", kCount, &O::maximum_expansions);
  field("funnel_rounds", kCount, &O::funnel_rounds);
  field("via_sites_tried", kCount, &O::via_sites_tried);
  field("via_sites_kept", kCount, &O::via_sites_kept);
  field("via_retries", kCount, &O::via_retries);
  field("vias", kFlag, &O::vias);
  field("rip_up", kFlag, &O::rip_up);
  field("rip_up_wires", kCount, &O::rip_up_wires);
  field("rip_up_vias", kFlag, &O::rip_up_vias);
  field("rip_up_depth", kCount, &O::rip_up_depth);
  field("repair_rounds", kCount, &O::repair_rounds);
  field("repair_avoid", kLength, &O::repair_avoid);
  field("reroute_victims", kCount, &O::reroute_victims);
  field("reroute_hold", kCount, &O::reroute_hold);
  field("replan", kFlag, &O::replan);
  field("replan_tries", kCount, &O::replan_tries);
  field("island_tries", kCount, &O::island_tries);
  field("reserve_exits", kFlag, &O::reserve_exits);
  field("exclusive_exits", kFlag, &O::exclusive_exits);
  field("release_exits", kFlag, &O::release_exits);
  field("exits_give_way", kFlag, &O::exits_give_way);
  field("exit_reservation_exits", kCount, &O::exit_reservation_exits);
  field("exit_reservation_fine_pitch", kFlag, &O::exit_reservation_fine_pitch);
  field("exit_reservation_retries", kCount, &O::exit_reservation_retries);
  field("exit_reservation_expansions", kCount, &O::exit_reservation_expansions);
  field("seal_pads", kFlag, &O::seal_pads);
  field("wall_cuts", kFlag, &O::wall_cuts);
  field("wall_feet", kLength, &O::wall_feet);
  field("bundle_nets", kFlag, &O::bundle_nets);
  field("fanout_step", kLength, &O::fanout_step);
  field("plane_lane", kLength, &O::plane_lane);
  field("strict_terminals", kFlag, &O::strict_terminals);
  field("fine_pitch_first", kFlag, &O::fine_pitch_first);
  field("order_seed", kCount, &O::order_seed);
  field("order_by_room", kFlag, &O::order_by_room);
  field("negotiate_rounds", kCount, &O::negotiate_rounds);
  field("present_cost_permille", kCount, &O::present_cost_permille);
  field("history_cost_permille", kCount, &O::history_cost_permille);
  field("negotiate_all", kFlag, &O::negotiate_all);
  field("present_grows", kFlag, &O::present_grows);
}

// ---- policy.negotiated_router and its members ----

const char kNegotiatedDescription[] =
    "The negotiated router (stage plan negotiate_first): every net laid at once on a grid of pitch, rounds times; "
    "another net's copper may be crossed at a price. A node costs (length x inner_layer_permille / 1000 on an "
    "inner layer + history) x (1 + present x conflicts), a via via_cost; present starts at present_permille / 1000 "
    "and grows by present_growth_permille / 1000 a round up to present_cap_permille / 1000; a node in conflict "
    "gains history_permille / 1000 of a pitch. Copper keeps margin beyond every clearance; a net's search runs "
    "search_margin past its pads, its heuristic weighted heuristic_permille / 1000. Every net is laid again for "
    "all_nets_rounds rounds, then only those in conflict. The validator's findings feed back feedback_passes "
    "times, each followed by feedback_rounds rounds; a net still holding one is not kept. Track A, off at the "
    "defaults: history is kept at history_decay_permille / 1000 of itself each round, a conflict charges it once "
    "per other net met with history_by_overflow, present is capped at present_cap_via_permille / 1000 of a via's "
    "cost in pitches as well, and plateau_rounds rounds in a row with the same conflicts and no new route (any "
    "routes with plateau_ignores_routes) end the rounds. With aggressor_victim, of two nets in conflict only the "
    "one laid earlier is laid again (the other once it has been reroute_cap times); with branch_reroute a net "
    "keeps the branches no other net meets, laid whole after full_reroute_every partial reroutes.";

const char kPortfolioDescription[] =
    "The negotiated router's portfolio (Feature 043, Track P): today's policy and then the members named, in "
    "order, negotiate the board side by side from one preparation, as many as negotiation_members allows "
    "(config.yml; 0 is one per logical processor). A member's board is eligible when it keeps every net today's "
    "keeps with no more pads unreached, no more vias and at most 1% more length; the eligible board kept is the "
    "first by nets kept, pads unreached, vias and length, today's on a tie.";

const char kMemberDescription[] =
    "A member of the negotiated router's portfolio: policy.negotiated_router with these Track A values "
    "(Feature 043).";

// The ten Track A values, in which a member differs from today's policy.
template <class F>
void MemberFields(F&& field) {
  using O = NegotiatedRouterOptions;
  field("present_growth_permille", kCount, &O::present_growth_permille);
  field("present_cap_via_permille", kCount, &O::present_cap_via_permille);
  field("history_decay_permille", kCount, &O::history_decay_permille);
  field("history_by_overflow", kFlag, &O::history_by_overflow);
  field("plateau_rounds", kCount, &O::plateau_rounds);
  field("plateau_ignores_routes", kFlag, &O::plateau_ignores_routes);
  field("aggressor_victim", kFlag, &O::aggressor_victim);
  field("reroute_cap", kCount, &O::reroute_cap);
  field("branch_reroute", kFlag, &O::branch_reroute);
  field("full_reroute_every", kCount, &O::full_reroute_every);
}

template <class F>
void NegotiatedFields(F&& field) {
  using O = NegotiatedRouterOptions;
  field("pitch", kLength, &O::pitch);
  field("rounds", kCount, &O::rounds);
  field("present_permille", kCount, &O::present_permille);
  field("present_cap_permille", kCount, &O::present_cap_permille);
  field("history_permille", kCount, &O::history_permille);
  field("via_cost", kLength, &O::via_cost);
  field("inner_layer_permille", kCount, &O::inner_layer_permille);
  field("margin", kLength, &O::margin);
  field("search_margin", kLength, &O::search_margin);
  field("heuristic_permille", kCount, &O::heuristic_permille);
  field("all_nets_rounds", kCount, &O::all_nets_rounds);
  field("feedback_passes", kCount, &O::feedback_passes);
  field("feedback_rounds", kCount, &O::feedback_rounds);
  MemberFields(field);
}

// The readers' bounds: the pitch at least 10000 nm, the present growth at
// least 1000 and the history decay at most 1000 (both compared unsigned, so a
// negative value counts as very large).
void Bound(NegotiatedRouterOptions& options, bool pitch) {
  if (pitch) options.pitch = std::max<int64_t>(options.pitch, 10000);
  options.present_growth_permille = std::max<uint64_t>(options.present_growth_permille, 1000);
  options.history_decay_permille = std::min<uint64_t>(options.history_decay_permille, 1000);
}

// ---- the combined pipeline's own records ----

const char kGridStageDescription[] =
    "The grid router's whole-board passes, its net order, the tree's Prim-Dijkstra trade-off, the via "
    "minimisation after it and when the corners are cut.";

const char kStagePlanDescription[] =
    "Which stages run after the grid router: the topological hand-off and its iterations, the shove and whether "
    "it moves vias, the rip-up, the length optimisation; the fanouts and escapes before it, and before everything "
    "every net laid at once by negotiation (negotiate_first, policy.negotiated_router), with the grid arrays' "
    "fanout before it and their escape offered to it as pad exits (breakout_first); and the re-lay of the nets "
    "that wander most after it (relay_worst_nets, policy.relay_worst_nets); the order the rip-up's blockers and "
    "the re-lay's nets are tried in (move_order: today, or learned, by policy.move_order's table, today's order "
    "breaking ties).";

const char kRipUpDescription[] =
    "The rip-up's cuts, its blocker and victim choice, the queue's depth, branching and capacity, the deepening "
    "and the history ordering.";

template <class F>
void StagePlanFirstGroup(F&& field) {
  using O = CombinedRoutingOptions;
  field("hand_over_residue", kFlag, &O::hand_over_residue);
  field("topological_iterations", kCount, &O::topological_iterations);
  field("shove", kFlag, &O::shove);
  field("shove_vias", kFlag, &O::shove_vias);
  field("optimise_length", kFlag, &O::optimise_length);
  field("rip_up", kFlag, &O::rip_up);
  field("fanout_poured", kFlag, &O::fanout_poured);
  field("fanout_grid_arrays", kFlag, &O::fanout_grid_arrays);
  field("escape_grid_arrays", kFlag, &O::escape_grid_arrays);
  field("breakout_first", kFlag, &O::breakout_first);
  field("dogbone_grid_arrays", kFlag, &O::dogbone_grid_arrays);
  field("fanout_fine_pitch", kFlag, &O::fanout_fine_pitch);
  field("sketch_first", kFlag, &O::sketch_first);
  field("sketch_last", kFlag, &O::sketch_last);
  field("negotiate_first", kFlag, &O::negotiate_first);
}

template <class F>
void RipUpFields(F&& field) {
  using O = CombinedRoutingOptions;
  field("local_runs", kFlag, &O::local_runs);
  field("whole_net_limit", kCount, &O::whole_net_limit);
  field("cut_runs", kFlag, &O::cut_runs);
  field("clear_terminals", kFlag, &O::clear_terminals);
  field("path_cut", kFlag, &O::path_cut);
  field("joint", kFlag, &O::joint);
  field("joint_nodes", kCount, &O::joint_nodes);
  field("blocker_rank", kCount, &O::blocker_rank);
  field("victim_count", kCount, &O::victim_count);
  field("queue_depth", kCount, &O::queue_depth);
  field("budget", kCount, &O::budget);
  field("queue_branching", kCount, &O::queue_branching);
  field("queue_capacity", kCount, &O::queue_capacity);
  field("deepening", kCount, &O::deepening);
  field("history", kFlag, &O::history);
}

// Writes every field a table names from `options` into `record`.
template <class O>
auto Writer(RuleRecord& record, const O& options) {
  return [&record, &options](const char* name, ParameterUnit unit, auto member) {
    record.parameters[name] = Written(unit, options.*member);
  };
}

// Reads every field a table names from record `id` into `out`, falling back
// to the field of `fallback`.
template <class O>
auto Deriver(const Reader& reader, std::string_view id, O& out, const O& fallback) {
  return [&reader, id, &out, &fallback](const char* name, ParameterUnit, auto member) {
    out.*member = Read(reader.Find(id, name), fallback.*member);
  };
}

std::optional<routing::TreeNetOrder> NetOrderNamed(const std::string& name) {
  for (int32_t value = 0; value <= 6; ++value) {
    const auto order = static_cast<routing::TreeNetOrder>(value);
    if (routing::TreeNetOrderName(order) == name) return order;
  }
  return std::nullopt;
}

}  // namespace

std::vector<RuleRecord> SketchPolicyRecords(const SketchRouterOptions& options, const std::string& source) {
  RuleRecord record = Policy("policy.sketch_router", "sketch_router", kSketchDescription, source);
  SketchFields(Writer(record, options));
  record.parameters["exit_reservation"] = rules::NameValue(std::string(routing::ExitReservationName(options.exit_reservation)));
  return {std::move(record)};
}

SketchRouterOptions DeriveSketchPolicy(const Registry& registry, const SketchRouterOptions& base) {
  const Reader reader{registry};
  const SketchRouterOptions defaults;
  SketchRouterOptions options = base;
  SketchFields(Deriver(reader, "policy.sketch_router", options, defaults));
  options.exit_reservation = SketchRouterOptions::ExitReservation::soft;
  if (const ParameterValue* value = reader.Find("policy.sketch_router", "exit_reservation")) {
    const std::string* text = Text(value);
    if (const auto parsed = routing::ParseExitReservation(text == nullptr ? std::string_view{} : *text)) {
      options.exit_reservation = *parsed;
    }
  }
  return options;
}

std::vector<RuleRecord> SketchFeasibilityPolicyRecords(const routing::SketchFeasibilityOptions& options,
                                                       const std::string& source) {
  RuleRecord record = Policy(
      "policy.sketch_feasibility", "sketch_feasibility",
      "The sketch feasibility check (--check-sketch-feasibility): every connection laid on the sketch as a thin "
      "wire of width and clearance (zero: the board's smallest, the default's or any net class's) and the slack "
      "margin it keeps at each cut, the cuts negotiated for negotiate_rounds rounds and read as the last round "
      "left them. Zero cuts over and no connection without a path is necessary for a complete board, not a proof "
      "of one; it never loosens a rule of a routing run.",
      source);
  record.parameters["width"] = rules::LengthValue(options.width);
  record.parameters["clearance"] = rules::LengthValue(options.clearance);
  record.parameters["margin"] = rules::LengthValue(options.margin);
  record.parameters["negotiate_rounds"] = Written(kCount, options.negotiate_rounds);
  return {std::move(record)};
}

routing::SketchFeasibilityOptions DeriveSketchFeasibilityPolicy(const Registry& registry,
                                                                const routing::SketchFeasibilityOptions& base) {
  const Reader reader{registry};
  const char* id = "policy.sketch_feasibility";
  routing::SketchFeasibilityOptions options = base;
  options.width = Read<int64_t>(reader.Find(id, "width"), 0);
  options.clearance = Read<int64_t>(reader.Find(id, "clearance"), 0);
  options.margin = Read<int64_t>(reader.Find(id, "margin"), 0);
  options.negotiate_rounds = Read<uint64_t>(reader.Find(id, "negotiate_rounds"), 16);
  return options;
}

std::vector<RuleRecord> NegotiatedPolicyRecords(const NegotiatedRouterOptions& options, const std::string& source) {
  RuleRecord record = Policy("policy.negotiated_router", "negotiated_router", kNegotiatedDescription, source);
  NegotiatedFields(Writer(record, options));
  return {std::move(record)};
}

NegotiatedRouterOptions DeriveNegotiatedPolicy(const Registry& registry) {
  const Reader reader{registry};
  const NegotiatedRouterOptions defaults;
  NegotiatedRouterOptions options;
  NegotiatedFields(Deriver(reader, "policy.negotiated_router", options, defaults));
  Bound(options, true);
  return options;
}

std::vector<RuleRecord> NegotiatedPortfolioRecords(const std::vector<routing::NegotiatedMember>& members,
                                                   const std::string& source) {
  std::vector<RuleRecord> records;
  std::vector<std::string> names;
  names.reserve(members.size());
  for (const routing::NegotiatedMember& member : members) names.push_back(member.name);
  records.push_back(Policy("policy.negotiated_portfolio", "negotiated_portfolio", kPortfolioDescription, source));
  records.back().parameters["members"] = rules::NamesValue(std::move(names));
  for (const routing::NegotiatedMember& member : members) {
    RuleRecord record =
        Policy("policy.negotiated_member." + member.name, "negotiated_member", kMemberDescription, source);
    MemberFields(Writer(record, member.options));
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<routing::NegotiatedMember> DeriveNegotiatedPortfolio(const Registry& registry,
                                                                 const NegotiatedRouterOptions& base) {
  const Reader reader{registry};
  std::vector<routing::NegotiatedMember> members;
  const ParameterValue* listed = reader.Find("policy.negotiated_portfolio", "members");
  if (listed == nullptr || listed->unit != ParameterUnit::Names) return members;
  const auto* names = std::get_if<std::vector<std::string>>(&listed->value);
  if (names == nullptr) return members;
  for (const std::string& name : *names) {
    const std::string id = "policy.negotiated_member." + name;
    if (registry.FindActive(id) == nullptr) continue;
    routing::NegotiatedMember member{name, base};
    MemberFields(Deriver(reader, id, member.options, base));
    Bound(member.options, false);
    members.push_back(std::move(member));
  }
  return members;
}

std::vector<RuleRecord> CombinedPolicyRecords(const CombinedRoutingOptions& options, const std::string& source) {
  std::vector<RuleRecord> records;

  RuleRecord grid = Policy("policy.grid_stage", "grid_stage", kGridStageDescription, source);
  const BoardRoutingOptions& board = options.board;
  grid.parameters["passes"] = rules::CountValue(board.routing_passes);
  grid.parameters["net_order"] = rules::NameValue(std::string(routing::TreeNetOrderName(board.net_order)));
  grid.parameters["tree_gamma"] = rules::CountValue(static_cast<int64_t>(board.prim_dijkstra_gamma));
  grid.parameters["minimise_vias"] = rules::FlagValue(board.minimise_vias);
  grid.parameters["final_45_pass"] = rules::FlagValue(board.final_45_pass);
  records.push_back(std::move(grid));

  RuleRecord plan = Policy("policy.stage_plan", "stage_plan", kStagePlanDescription, source);
  StagePlanFirstGroup(Writer(plan, options));
  plan.parameters["sketch_reroute"] = Written(kCount, options.sketch.reroute);
  plan.parameters["sketch_negotiate"] = rules::FlagValue(options.sketch.negotiate);
  plan.parameters["sketch_order_by_room"] = rules::FlagValue(options.sketch.order_by_room);
  plan.parameters["fanout_only_where_needed"] = rules::FlagValue(options.sketch.fanout_only_where_needed);
  plan.parameters["relay_worst_nets"] = rules::FlagValue(options.relay_worst_nets);
  plan.parameters["move_order"] = rules::NameValue(options.move_order);
  records.push_back(std::move(plan));

  RuleRecord rip_up = Policy("policy.rip_up_search", "rip_up_search", kRipUpDescription, source);
  RipUpFields(Writer(rip_up, options));
  records.push_back(std::move(rip_up));

  for (std::vector<RuleRecord> more :
       {SketchPolicyRecords(options.sketch, source), NegotiatedPolicyRecords(options.negotiated, source),
        NegotiatedPortfolioRecords(options.portfolio, source),
        SketchFeasibilityPolicyRecords(routing::SketchFeasibilityOptions{}, source)}) {
    for (RuleRecord& record : more) records.push_back(std::move(record));
  }
  return records;
}

CombinedRoutingOptions DeriveCombinedPolicy(const Registry& registry, const CombinedRoutingOptions& base) {
  const Reader reader{registry};
  const CombinedRoutingOptions defaults;
  CombinedRoutingOptions options = base;

  const char* grid = "policy.grid_stage";
  options.board.routing_passes = Read(reader.Find(grid, "passes"), defaults.board.routing_passes);
  options.board.net_order = defaults.board.net_order;
  if (const std::string* name = Text(reader.Find(grid, "net_order"))) {
    if (const auto order = NetOrderNamed(*name)) options.board.net_order = *order;
  }
  // A gamma wider than 32 bits keeps its low 32 bits.
  options.board.prim_dijkstra_gamma = static_cast<uint32_t>(
      Read<int64_t>(reader.Find(grid, "tree_gamma"), static_cast<int64_t>(defaults.board.prim_dijkstra_gamma)));
  options.board.minimise_vias = Read(reader.Find(grid, "minimise_vias"), defaults.board.minimise_vias);
  options.board.final_45_pass = Read(reader.Find(grid, "final_45_pass"), defaults.board.final_45_pass);

  const char* plan = "policy.stage_plan";
  StagePlanFirstGroup(Deriver(reader, plan, options, defaults));
  options.negotiated = DeriveNegotiatedPolicy(registry);
  options.portfolio = DeriveNegotiatedPortfolio(registry, options.negotiated);
  options.sketch = DeriveSketchPolicy(registry, base.sketch);
  // Read after the sketch record, so the stage plan's value of order_by_room
  // wins whenever it is present.
  options.sketch.reroute = Read(reader.Find(plan, "sketch_reroute"), defaults.sketch.reroute);
  options.sketch.negotiate = Read(reader.Find(plan, "sketch_negotiate"), defaults.sketch.negotiate);
  options.sketch.order_by_room = Read(reader.Find(plan, "sketch_order_by_room"), options.sketch.order_by_room);
  options.sketch.fanout_only_where_needed =
      Read(reader.Find(plan, "fanout_only_where_needed"), base.sketch.fanout_only_where_needed);
  options.relay_worst_nets = Read(reader.Find(plan, "relay_worst_nets"), base.relay_worst_nets);
  if (const std::string* order = Text(reader.Find(plan, "move_order"))) {
    if (*order == "today" || *order == "learned") options.move_order = *order;
  }

  RipUpFields(Deriver(reader, "policy.rip_up_search", options, defaults));
  return options;
}

CombinedRoutingOptions CombinedPolicyThroughRegistry(const CombinedRoutingOptions& options,
                                                     const rules::DeclarationSet* declarations) {
  Registry registry;
  for (RuleRecord& record : CombinedPolicyRecords(options, "configuration")) registry.Add(std::move(record));
  if (declarations != nullptr) rules::ApplyDeclarations(registry, *declarations, rules::NetResolver{});
  return DeriveCombinedPolicy(registry, options);
}

}  // namespace router::app
