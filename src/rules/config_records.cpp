#include "rules/config_records.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace router::rules {

namespace {

using routing::RoutingConfig;

// Appends records that share the call's source; a hard record carries no
// weight, a weighted one the weight 1. References of these records stand
// inside their descriptions.
struct Maker {
  std::vector<RuleRecord>& records;
  const std::string& source;

  RuleRecord& Add(std::string id, RuleZone zone, RuleKind kind, std::string kernel, std::string doc) {
    RuleRecord record;
    record.id = std::move(id);
    record.zone = zone;
    record.kind = kind;
    if (kind == RuleKind::weighted) record.weight = 1.0;
    record.source = source;
    record.kernel = std::move(kernel);
    record.doc = std::move(doc);
    records.push_back(std::move(record));
    return records.back();
  }

  RuleRecord& Hard(std::string id, std::string kernel, std::string doc, RuleZone zone = RuleZone::geometry) {
    return Add(std::move(id), zone, RuleKind::hard, std::move(kernel), std::move(doc));
  }

  RuleRecord& Policy(std::string id, std::string kernel, std::string doc) {
    return Add(std::move(id), RuleZone::policy, RuleKind::weighted, std::move(kernel), std::move(doc));
  }
};

// The configuration holds several counts unsigned; a record holds int64.
// Counts beyond the signed range are written at its top, which no bound of
// the derivation lets through anyway.
ParameterValue UnsignedCount(uint64_t count) {
  constexpr uint64_t kTop = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  return CountValue(static_cast<int64_t>(count > kTop ? kTop : count));
}

std::vector<std::string> CodeTexts(const std::vector<int32_t>& codes) {
  std::vector<std::string> texts;
  texts.reserve(codes.size());
  for (int32_t code : codes) texts.push_back(std::to_string(code));
  return texts;
}

std::vector<int64_t> PolygonCoords(const std::vector<Point>& polygon) {
  std::vector<int64_t> coords;
  coords.reserve(polygon.size() * 2);
  for (const Point& p : polygon) {
    coords.push_back(p.x);
    coords.push_back(p.y);
  }
  return coords;
}

std::string Indexed(const char* prefix, size_t index) { return prefix + std::to_string(index); }

void WriteFixedGeometry(Maker& make, const RoutingConfig& config) {
  make.Hard("geometry.trace_width", "trace_width",
            "Every trace is laid at its net's width; the default for nets without a class.")
      .parameters = {{"width", LengthValue(config.trace_width)}};
  make.Hard("geometry.clearance", "clearance",
            "Copper of different nets stays at least this far apart; the default, before classes and areas.")
      .parameters = {{"clearance", LengthValue(config.clearance)}};
  make.Hard("geometry.hole_clearance", "hole_clearance", "Copper stays this far from any drilled hole.")
      .parameters = {{"clearance", LengthValue(config.hole_clearance)}};
  make.Hard("geometry.edge_clearance", "edge_clearance",
            "Copper stays this far inside the board outline (the project's copper-to-edge clearance); where it "
            "is zero and within_own_pad is set, a net's copper may run past the edge inside a pad of the net "
            "that reaches past it.")
      .parameters = {{"clearance", LengthValue(config.edge_clearance)},
                     {"within_own_pad", FlagValue(config.edge_within_own_pad)}};
  make.Hard("geometry.neck_down", "neck_down",
            "A pad its net's width cannot leave is left by a neck narrowed to width (the board's minimum track "
            "width; zero, none), running at most reach past the pad before the net's width takes over.")
      .parameters = {{"allowed", FlagValue(config.neck_down_allowed)},
                     {"width", LengthValue(config.neck_down_width)},
                     {"reach", LengthValue(config.neck_down_reach)}};
  make.Hard("geometry.via", "via_geometry", "Every via is this diameter and drill, for nets without a class.")
      .parameters = {{"diameter", LengthValue(config.via_diameter)}, {"drill", LengthValue(config.via_drill)}};
  make.Hard("geometry.smd_neck", "smd_neck_entry",
            "A trace leaves a surface pad from its centre along its principal axis, and a surface pad copper "
            "reaches is reached at its centre; either end when allowed, and on parts of at most side_exit_pads "
            "copper pads through a side too.")
      .parameters = {{"either_end", FlagValue(config.smd_neck_either_end)},
                     {"side_exit_pads", UnsignedCount(config.smd_neck_side_exit_pads)}};
  make.Hard("geometry.via_on_pad", "via_on_pad", "Whether a via may overlap pad copper outside the via-in-pad policy.")
      .parameters = {{"allowed", FlagValue(config.via_on_pad_allowed)}};
  const routing::ViaInPadPolicy& vip = config.via_in_pad;
  make.Hard("geometry.via_in_pad", "via_in_pad",
            "Vias inside pads, filled and capped, for the package families it names (Feature 022).")
      .parameters = {
      {"mode", NameValue(vip.mode == routing::ViaInPadMode::filled_capped ? "filled_capped" : "none")},
      {"grid_arrays", FlagValue(vip.grid_arrays)},
      {"exposed_pads", FlagValue(vip.exposed_pads)},
      {"leaded_and_no_lead", FlagValue(vip.leaded_and_no_lead)},
      {"chips", FlagValue(vip.chips)},
      {"fill_drill_min", LengthValue(vip.fill_drill_min)},
      {"fill_drill_max", LengthValue(vip.fill_drill_max)}};
  const char* angle = "orthogonal";
  if (config.angle_policy == routing::AnglePolicy::octilinear) angle = "octilinear";
  if (config.angle_policy == routing::AnglePolicy::any_angle) angle = "any_angle";
  make.Hard("geometry.angle", "angle_policy", "The angles a trace segment may take.").parameters = {
      {"policy", NameValue(angle)}};
  make.Hard("geometry.obstacle_shapes", "obstacle_shapes",
            "Obstacles judged by their own shapes rather than their boxes.")
      .parameters = {{"exact", FlagValue(config.exact_obstacle_shapes)}};

  std::vector<std::string> enabled;
  // Only layers a RoutingLayer can name are asked; an oversized stack-up is
  // the validator's finding, not a reason to throw here.
  const uint64_t count = routing::RepresentableLayerCount(config.stackup);
  for (uint64_t index = 0; index < count; ++index) {
    const routing::RoutingLayer layer = routing::MakeRoutingLayer(index);
    if (config.stackup.Enabled(layer)) enabled.emplace_back(config.stackup.Name(layer));
  }
  RuleRecord& layers = make.Hard("geometry.layers", "layers",
                                 "The copper layers of the stackup, and which of them may carry routing.");
  layers.parameters = {{"names", NamesValue(config.stackup.Names())}, {"enabled", NamesValue(std::move(enabled))}};
  layers.scope.kind = RuleScope::Kind::layers;
}

void WritePerItem(Maker& make, const RoutingConfig& config) {
  for (size_t code = 0; code < config.net_rules.size(); ++code) {
    const routing::NetRule& rule = config.net_rules[code];
    if (rule == routing::NetRule{}) continue;
    RuleRecord& record =
        make.Hard(Indexed("geometry.net.", code), "net_class", "This net's own width, clearance and via, from its class.");
    record.parameters = {{"width", LengthValue(rule.width)},
                         {"clearance", LengthValue(rule.clearance)},
                         {"via_diameter", LengthValue(rule.via_diameter)},
                         {"via_drill", LengthValue(rule.via_drill)},
                         {"minimum_width", LengthValue(rule.minimum_width)}};
    record.scope.kind = RuleScope::Kind::nets;
    record.scope.net_codes = {static_cast<int32_t>(code)};
  }
  for (size_t i = 0; i < config.pair_clearances.size(); ++i) {
    const routing::NetPairClearance& pair = config.pair_clearances[i];
    RuleRecord& record =
        make.Hard(Indexed("geometry.pair.", i), "pair_clearance",
                  "Copper of these nets keeps this clearance from copper of those, either way round.");
    record.parameters = {{"first", NamesValue(CodeTexts(pair.first))},
                         {"second", NamesValue(CodeTexts(pair.second))},
                         {"clearance", LengthValue(pair.clearance)}};
    record.scope.kind = RuleScope::Kind::nets;
    record.scope.names = {pair.name};
    record.scope.net_codes = pair.first;
    record.scope.net_codes.insert(record.scope.net_codes.end(), pair.second.begin(), pair.second.end());
  }
  for (size_t i = 0; i < config.spacing_rules.size(); ++i) {
    const routing::HoleSpacing& spacing = config.spacing_rules[i];
    make.Hard(Indexed("geometry.holes.", i), "hole_spacing",
              "Drilled holes keep this far apart, edge to edge: between vias only, or across nets only, as "
              "stated.")
        .parameters = {{"minimum", LengthValue(spacing.minimum)},
                       {"vias_only", FlagValue(spacing.vias_only)},
                       {"different_nets", FlagValue(spacing.different_nets)}};
  }
  for (size_t i = 0; i < config.area_rules.size(); ++i) {
    const routing::AreaRule& area = config.area_rules[i];
    RuleRecord& record =
        make.Hard(Indexed("geometry.area.", i), "area_rule",
                  "Inside this area copper keeps this clearance, is at least this wide, and its vias at most this "
                  "large.");
    record.scope.kind = RuleScope::Kind::inside_area;
    record.scope.names = {area.name};
    if (!area.nets.empty()) record.scope.net_codes = area.nets;
    ParameterMap parameters{{"polygon", CoordsValue(PolygonCoords(area.polygon))}};
    if (!area.pad_footprint.empty()) {
      parameters.emplace("pad_footprint", NamesValue({area.pad_footprint}));
      record.doc = "Track copper intersecting this courtyard uses the declared clearance against this footprint's pads.";
    }
    if (area.clearance) parameters.emplace("clearance", LengthValue(*area.clearance));
    if (area.track_width_min) parameters.emplace("track_width_min", LengthValue(*area.track_width_min));
    if (area.via_diameter_max) parameters.emplace("via_diameter_max", LengthValue(*area.via_diameter_max));
    if (!area.layers.empty()) parameters.emplace("layers", NamesValue(area.layers));
    if (!area.nets.empty()) parameters.emplace("nets", NamesValue(CodeTexts(area.nets)));
    record.parameters = std::move(parameters);
  }
  for (size_t i = 0; i < config.keepouts.size(); ++i) {
    const Keepout& keepout = config.keepouts[i];
    RuleRecord& record = make.Hard(Indexed("geometry.keepout.", i), "keepout",
                                   "No trace or via, as it states, inside this polygon on these layers.");
    record.scope.kind = RuleScope::Kind::inside_area;
    record.scope.names = {keepout.name};
    record.parameters = {{"polygon", CoordsValue(PolygonCoords(keepout.polygon))},
                         {"layers", NamesValue(keepout.layers)},
                         {"tracks_forbidden", FlagValue(keepout.no_tracks)},
                         {"vias_forbidden", FlagValue(keepout.no_vias)},
                         {"origin", NameValue(keepout.label)}};
  }
}

void WriteChecksWithoutParameters(Maker& make) {
  make.Hard("geometry.via_contact", "via_contact",
            "Same-net copper meets a via on its centre, and two vias' borders never overlap.");
  make.Hard("geometry.via_span", "via_span", "Only through vias: a via spans every copper layer.");
  make.Hard("geometry.pad_shapes", "pad_shapes",
            "Pads are rect, circle, oval, roundrect or one custom polygon; anything else is refused.");
  make.Hard("geometry.mask_openings", "mask_openings",
            "Another net's copper stays out of a pad's solder mask opening: the margin the board, the footprint "
            "or the pad states, on the outer layer the pad opens. Off where the project ignores "
            "solder_mask_bridge.");
  make.Hard("geometry.curve_bounds", "curve_bounds",
            "An arc is judged by a proved cover; an arc that cannot be bounded, or has no extent, is refused.");
  make.Hard("geometry.zone_outline", "zone_outline", "A zone's outline is a real polygon.");
  make.Hard("geometry.board_outline", "board_outline",
            "The board has one simple closed outline, and copper stays inside it by the inward margin.");
}

void WriteConnectivity(Maker& make, const RoutingConfig& config) {
  make.Hard("connectivity.terminals_joined", "terminals_joined",
            "Every terminal of a routed net is joined, copper ending inside a pad's copper joining the pad, and "
            "every via joins at least two layers of its net.",
            RuleZone::connectivity);
  make.Hard("report.routing_scope", "routing_scope",
            "What is routed is what was asked for: a known, unambiguous, current selection of nets.",
            RuleZone::report);
  make.Hard("connectivity.poured_nets", "poured_nets",
            "Nets a plane carries: their pads join through the pour, not through routed copper.",
            RuleZone::connectivity)
      .parameters = {{"nets", NamesValue(config.poured_nets)}};
  make.Hard("connectivity.package_pin_join", "package_pin_join",
            "Whether neighbouring same-net pins of a package may be joined straight across.", RuleZone::connectivity)
      .parameters = {{"allowed", FlagValue(config.package_pin_join)}};
  make.Hard("fabrication.output_resolution", "output_resolution",
            "The finest step the output can state; computed points round outward to it.", RuleZone::fabrication)
      .parameters = {{"quantum", LengthValue(config.output_resolution)}};
}

void WritePolicy(Maker& make, const RoutingConfig& c) {
  make.Policy("policy.search_grid", "search_grid",
              "The search lattice, its finer retries and whether it steps diagonally.")
      .parameters = {{"step", LengthValue(c.grid_step)},
                     {"fine_grid_retries", UnsignedCount(c.fine_grid_retries)},
                     {"retry_expansions", UnsignedCount(c.fine_grid_retry_expansions)},
                     {"minimum_step", LengthValue(c.minimum_grid_step)},
                     {"diagonal", FlagValue(c.diagonal_search)}};
  make.Policy("policy.search_box", "search_box", "The bounded search's margin; zero searches unbounded.")
      .parameters = {{"margin", LengthValue(c.search_box_margin)}};
  make.Policy("policy.via_cost", "via_cost",
              "What a layer change costs the search; and the via costs the variant portfolio routes when none are "
              "asked for.")
      .parameters = {{"cost", LengthValue(c.via_cost)}, {"ladder", CoordsValue(c.via_cost_ladder)}};
  make.Policy("policy.escape_via", "escape_via",
              "What a layer change inside or near a grid array costs the search (sweep A5); 0 is off.")
      .parameters = {{"cost", LengthValue(c.escape_via_cost)}, {"margin", LengthValue(c.escape_via_margin)}};
  make.Policy("policy.refusal_history", "refusal_history",
              "What a step into a cell earlier searches were refused in costs, per refused search (Q7); 0 is off.")
      .parameters = {{"cost", LengthValue(c.refusal_history_cost)}};
  make.Policy("policy.search_budget", "search_budget",
              "How many states a search may expand, and the multiple a retry may spend; how many other terminal "
              "pairs a failed branch tries, and how often a path grazing its own vias is searched again.")
      .parameters = {{"expansions", UnsignedCount(c.search_expansions)},
                     {"retry_multiple", UnsignedCount(c.search_retry_multiple)},
                     {"alternate_partners", UnsignedCount(c.search_alternate_partners)},
                     {"self_contact_retries", UnsignedCount(c.search_self_contact_retries)}};
  make.Policy("policy.terminal_access", "terminal_access",
              "How many rings of grid points around a terminal are tried as its way in.")
      .parameters = {{"rings", UnsignedCount(c.terminal_access_rings)}};
  make.Policy("policy.commit_with_violations", "commit_with_violations",
              "A diagnostic mode that keeps copper the validator refuses.")
      .parameters = {{"enabled", FlagValue(c.commit_with_violations)}};
  make.Policy("policy.surface_pads_block_search", "surface_pads_block_search",
              "Whether other surface pads are obstacles to the search on their layer.")
      .parameters = {{"enabled", FlagValue(c.surface_pads_block_search)}};
  make.Policy("policy.allow_pad_crossings", "allow_pad_crossings",
              "A diagnostic mode that lets copper cross other pads, for relaxed-connectivity checks.")
      .parameters = {{"enabled", FlagValue(c.allow_pad_crossings)}};
  make.Policy("policy.gap_capacity", "gap_capacity", "Whether a gap's capacity is counted per layer.")
      .parameters = {{"per_layer", FlagValue(c.gap_capacity_per_layer)}};
  make.Policy("policy.path_cost", "path_cost",
              "What the topological search charges a path for each section of another net it crosses (T119); 0 "
              "is off.")
      .parameters = {{"crossing", LengthValue(c.crossing_cost)}};
  make.Policy("policy.via_spreading", "via_spreading",
              "Whether layer-change vias are spread, and across portals; and whether a hop whose two vias "
              "interpenetrate is widened, sliding them apart in steps of hop_step as far as hop_reach.")
      .parameters = {{"enabled", FlagValue(c.via_spreading)},
                     {"across_portals", FlagValue(c.via_spreading_across_portals)},
                     {"hops", FlagValue(c.via_spreading_hops)},
                     {"hop_step", LengthValue(c.via_spreading_hop_step)},
                     {"hop_reach", LengthValue(c.via_spreading_hop_reach)}};
  make.Policy("policy.zugzwang_reservation", "zugzwang_reservation",
              "A later net's pad within reach of the net's terminals with exits or fewer keeps its first one "
              "(Feature 018 T067).")
      .parameters = {{"enabled", FlagValue(c.zugzwang_reservation)},
                     {"reach", LengthValue(c.zugzwang_reach)},
                     {"exits", UnsignedCount(c.zugzwang_exits)}};
  make.Policy("policy.join_net_copper", "join_net_copper", "A branch may end on copper its net already has.")
      .parameters = {{"enabled", FlagValue(c.join_net_copper)}};
  make.Policy("policy.pattern_routing", "pattern_routing",
              "L and Z shapes are tried before searching, on the cheapest pairs of entry points.")
      .parameters = {{"enabled", FlagValue(c.pattern_routing)}, {"pairs", UnsignedCount(c.pattern_routing_pairs)}};
  make.Policy("policy.obstacle_detour", "obstacle_detour", "The topological realisation detours around obstacles.")
      .parameters = {{"enabled", FlagValue(c.obstacle_detour)}};
  make.Policy("policy.realisation_order", "realisation_order",
              "The order the topological realisation takes its sections in.")
      .parameters = {{"order", NameValue(c.realisation_order == routing::RealisationOrder::longest_corridor_first
                                             ? "longest_corridor_first"
                                             : "fewest_vias_first")}};
  make.Policy("policy.realisation_reach", "realisation_reach",
              "How far the topological realisation looks for room: portals either side of the one a layer change "
              "was planned on, and how far along a pad's neighbouring copper for its access; how many via sites "
              "along a portal, how many rings a conflicting via or bend is moved within and their least step, "
              "and the least step of a pad's access walk.")
      .parameters = {{"portals", UnsignedCount(c.realisation_portals)},
                     {"escape", LengthValue(c.realisation_escape)},
                     {"via_sites", UnsignedCount(c.realisation_via_sites)},
                     {"nudge_rings", UnsignedCount(c.realisation_nudge_rings)},
                     {"nudge_step", LengthValue(c.realisation_nudge_step)},
                     {"escape_step", LengthValue(c.realisation_escape_step)}};
  make.Policy("policy.plane_fanout", "plane_fanout_search",
              "Where the plane fanout looks for a via site: along a pad's neck in steps of step as far as reach, "
              "then off its end by each dog-leg offset, one side then the other; out of the lane other nets' "
              "surface pads leave by (lane past the pad's end; 0: not looked at) where a site allows.")
      .parameters = {{"step", LengthValue(c.plane_fanout_step)},
                     {"reach", LengthValue(c.plane_fanout_reach)},
                     {"lane", LengthValue(c.plane_fanout_lane)},
                     {"doglegs", CoordsValue(c.plane_fanout_doglegs)}};
  make.Policy("policy.fine_pitch_fanout", "fine_pitch_fanout_search",
              "Which packages the fine-pitch fanout fans out (pitch at most this), and how far past a pad's end "
              "it looks for a via; an outward via stays out of the lane other nets' surface pads leave by (lane "
              "past the pad's end; 0: not looked at). Its sites are the routing grid's points (step 0) or every "
              "step along the pad's axis. With only_where_needed a pad is fanned out only where the bare board "
              "has no way on its own layer to its net's nearest other pad.")
      .parameters = {{"pitch", LengthValue(c.fine_pitch_pitch)},
                     {"reach", LengthValue(c.fine_pitch_reach)},
                     {"lane", LengthValue(c.fine_pitch_lane)},
                     {"step", LengthValue(c.fine_pitch_step)},
                     {"only_where_needed", FlagValue(c.fine_pitch_only_where_needed)}};
  make.Policy("policy.grid_array_escape", "grid_array_escape_search",
              "How far a grid-array escape stub looks for a free end: half-steps out, and steps to either side.")
      .parameters = {{"reach_half_steps", UnsignedCount(c.grid_array_escape_reach_half_steps)},
                     {"side_steps", UnsignedCount(c.grid_array_escape_side_steps)}};
  make.Policy("policy.layer_assignment", "layer_assignment",
              "How many re-colouring rounds the topological layer assignment makes; the best seen is kept.")
      .parameters = {{"rounds", UnsignedCount(c.layer_assignment_rounds)}};
  const char* islands = "off";
  if (c.pour_islands_mode == routing::PourIslandsMode::cost) islands = "cost";
  if (c.pour_islands_mode == routing::PourIslandsMode::refuse) islands = "refuse";
  make.Policy("policy.pour_islands", "pour_islands",
              "Whether accepted copper may part a poured net's fill into islands, as the fill's estimate judges "
              "it: off asks nothing; refuse refuses copper that parts any of the pour's connections; cost keeps "
              "it only when the connections it joins outweigh those it parts, each counting weight_permille / "
              "1000 of one. With repair, wires of the poured net join the islands left after the route back to "
              "their net. fill says which estimate of the fill judges: raster (a grid of 50 um cells) or exact "
              "(polygons, as KiCad fills).")
      .parameters = {{"mode", NameValue(islands)},
                     {"weight_permille", CountValue(c.pour_islands_weight_permille)},
                     {"repair", FlagValue(c.pour_islands_repair)},
                     {"fill", NameValue(c.pour_islands_exact_fill ? "exact" : "raster")}};
  // The seed is an identity, not a quantity: it is written bit for bit and
  // read back the same way, so every unsigned seed survives the round trip.
  make.Policy("policy.seed", "seed", "The run's seed for every seeded choice.").parameters = {
      {"value", CountValue(static_cast<int64_t>(c.seed))}};
}

}  // namespace

std::vector<RuleRecord> RecordsFromConfig(const RoutingConfig& config, const std::string& source) {
  std::vector<RuleRecord> records;
  records.reserve(49 + config.net_rules.size() + config.pair_clearances.size() + config.spacing_rules.size() +
                  config.area_rules.size() + config.keepouts.size());
  Maker make{records, source};
  WriteFixedGeometry(make, config);
  WritePerItem(make, config);
  WriteChecksWithoutParameters(make);
  WriteConnectivity(make, config);
  WritePolicy(make, config);
  return records;
}

}  // namespace router::rules
