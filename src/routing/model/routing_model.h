#pragma once

// The routing model every router shares: the stack-up of routing layers, the
// one routing configuration, the records in which routers propose copper and
// report findings, and the exact construction of an arc from three points.
//
// Every coordinate, width and clearance is int64 nanometres. Failures are
// values (`RoutingIssue`, `RouteArcIssue`); the only exceptions are the
// refusals of layer indices of 64 or more.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "routing/maze/broad_phase.h"
#include "routing/fanout/pad_fanout.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/refusal_history.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Stack-up and layers

// Index into a stack-up, 0 = front. Only 0..63 are ever made (through
// `MakeRoutingLayer`), although the type could hold 255.
using RoutingLayer = uint8_t;

// The number of layers a `RoutingLayer` can name.
inline constexpr uint64_t kRoutingLayerLimit = 64;

// The layer of that index; throws std::out_of_range
// ("routing layer index <index> exceeds 63") from 64 on.
RoutingLayer MakeRoutingLayer(uint64_t index);

// The ordered copper layers a router works on, front first, with one routing
// flag per layer. Plain data: nothing enforces validity on construction.
struct RoutingStackup {
  std::vector<std::string> names;  // physical order, front first
  std::vector<bool> enabled;       // one flag per name

  // "F.Cu", "B.Cu", both enabled.
  RoutingStackup();
  // Surplus flags are dropped; missing flags are appended as true.
  RoutingStackup(std::vector<std::string> layer_names, std::vector<bool> flags);

  uint64_t Count() const;
  bool Contains(RoutingLayer layer) const;
  // Empty past the end.
  std::string_view Name(RoutingLayer layer) const;
  // False past the end.
  bool Enabled(RoutingLayer layer) const;
  uint64_t EnabledCount() const;
  // Layer 0, also for an empty stack-up.
  RoutingLayer Front() const;
  // The last layer; 0 when empty; throws std::out_of_range past 64 names.
  RoutingLayer Back() const;
  const std::vector<std::string>& Names() const;
  // 1..64 names, one flag per name, no empty name, no name twice.
  bool Valid() const;
  // First index whose name equals `name` byte for byte; throws
  // std::out_of_range when that index is 64 or more.
  std::optional<RoutingLayer> Find(std::string_view name) const;
};

// The same view as `RoutingStackup::Name` (empty past the end).
std::string_view LayerName(const RoutingStackup& stackup, RoutingLayer layer);

// The board's copper layers in board order, all enabled. No layer limit is
// applied: a board of more than 64 copper layers gives an invalid stack-up.
RoutingStackup RoutingStackupForBoard(const Board& board);

// True when the stack-up's names are exactly the board's copper layer names in
// board order (flags are not compared).
bool RoutingStackupMatchesBoard(const RoutingStackup& stackup, const Board& board);

// How many of the stack-up's layers a `RoutingLayer` can name: the count,
// clamped to 64. Every loop that walks a stack-up by index and makes its
// layers with `MakeRoutingLayer` bounds itself by this, so an oversized
// stack-up (which consumers report as a finding) never makes it throw.
uint64_t RepresentableLayerCount(const RoutingStackup& stackup);

// True when the pad lies on the layer: one of its listed layers equals the
// layer's name or is "*.Cu"; a pad listing no layers follows its footprint.
bool PadOnLayer(const RoutingStackup& stackup, const Pad& pad, const Footprint& footprint,
                RoutingLayer layer);

// ---------------------------------------------------------------------------
// Route previews, arcs and issues

// The angles a segment may take. Names: "orthogonal", "octilinear", "any-angle".
enum class AnglePolicy : int32_t {
  orthogonal = 0,
  octilinear = 1,
  any_angle = 2,
};

// "octilinear" for 1, "any-angle" for 2, "orthogonal" for 0 and anything else.
std::string_view AnglePolicyName(AnglePolicy policy);
// "orthogonal", "octilinear", "any-angle" and "any"; nothing else (exact case).
std::optional<AnglePolicy> AnglePolicyFromName(std::string_view name);

struct RouteSegment {
  Point start;
  Point end;
  RoutingLayer layer = 0;
  int64_t width = 0;
  int32_t net = 0;

  friend bool operator==(const RouteSegment&, const RouteSegment&) = default;
};

// The circle arc from `start` through `mid` to `end`.
struct RouteArc {
  Point start;
  Point mid;
  Point end;
  RoutingLayer layer = 0;
  int64_t width = 0;
  int32_t net = 0;

  friend bool operator==(const RouteArc&, const RouteArc&) = default;
};

struct RouteVia {
  Point position;  // centre
  int64_t diameter = 0;
  int64_t drill = 0;
  int32_t net = 0;
  RoutingLayer top = 0;     // first layer it joins
  RoutingLayer bottom = 0;  // last layer it joins

  friend bool operator==(const RouteVia&, const RouteVia&) = default;
};

// The copper a router proposes.
struct RoutePreview {
  std::vector<RouteSegment> segments;
  std::vector<RouteArc> arcs;
  std::vector<RouteVia> vias;

  friend bool operator==(const RoutePreview&, const RoutePreview&) = default;
};

// A finding or refusal: an upper-case code with an area prefix
// ("ROUTING_CONFIG_INVALID") and human-readable detail (may be empty).
struct RoutingIssue {
  std::string code;
  std::string message;

  friend bool operator==(const RoutingIssue&, const RoutingIssue&) = default;
};

enum class RouteArcIssue : int32_t {
  none = 0,
  coordinate_out_of_range = 1,
  width_non_positive = 2,
  points_coincident = 3,
  points_collinear = 4,
  radius_below_minimum = 5,
  radius_above_maximum = 6,
};

// The code text of an issue: empty for none, "ARC_UNKNOWN_ISSUE" for a value
// outside the table.
std::string_view RouteArcIssueCode(RouteArcIssue issue);

struct RouteArcConstructionResult {
  RouteArc arc;  // always carries what was passed in, also when refused
  RouteArcIssue issue = RouteArcIssue::none;

  bool Valid() const { return issue == RouteArcIssue::none; }
};

// Builds the arc through three points, refusing coordinates outside
// +-(2^31 - 1), a width of 0 or less, coincident or collinear points, and a
// circumradius below 1 nm or above 2147483647 nm (both decided exactly).
RouteArcConstructionResult ConstructRouteArc(Point start, Point mid, Point end, RoutingLayer layer,
                                             int64_t width, int32_t net);

// Euclidean length: exact for axis-parallel segments, otherwise the hypotenuse
// rounded to the nearest integer (halves away from zero).
int64_t RouteSegmentLengthNm(Point a, Point b);
// Length as octilinear copper measures it: Manhattan length, except an exact
// 45-degree segment, which is charged dx * 1.414214 rounded half up.
int64_t RouteSegmentOctilinearLengthNm(Point a, Point b);

// The net names the board's zones pour, each once, in byte-wise order.
std::vector<std::string> PouredNetsFromZones(const Board& board);

// ---------------------------------------------------------------------------
// Routing configuration

// A routing move's preferences (a preferred layer per net and places to
// avoid, charged as costs); built by the routing move that attaches it.
struct StepPreferences;

// Whether accepted copper may part a poured net's fill into islands.
// Registry texts: "off", "cost", "refuse".
enum class PourIslandsMode : uint8_t {
  off = 0,
  cost = 1,
  refuse = 2,
};

// Registry texts: "longest_corridor_first", "fewest_vias_first".
enum class RealisationOrder : int32_t {
  longest_corridor_first = 0,
  fewest_vias_first = 1,
};

// One net's own values; 0 or less means none (the default applies).
struct NetRule {
  int64_t width = 0;
  int64_t clearance = 0;
  int64_t via_diameter = 0;
  int64_t via_drill = 0;
  int64_t minimum_width = 0;

  friend bool operator==(const NetRule&, const NetRule&) = default;
};

// Copper of a net in `first` keeps `clearance` from copper of a net in
// `second`, in either order. Both lists are searched by lower bound, so they
// must be ascending (see `SortRuleNetLists`).
struct NetPairClearance {
  std::string name;
  std::vector<int32_t> first;
  std::vector<int32_t> second;
  int64_t clearance = 0;

  friend bool operator==(const NetPairClearance&, const NetPairClearance&) = default;
};

// Least edge-to-edge distance between two drilled holes.
struct HoleSpacing {
  bool vias_only = false;       // holds only between via holes
  bool different_nets = false;  // not between holes of one net (net 0 is always another)
  int64_t minimum = 0;

  friend bool operator==(const HoleSpacing&, const HoleSpacing&) = default;
};

// Clearance, width and via limits inside a polygon.
struct AreaRule {
  std::string name;
  std::vector<Point> polygon;
  std::optional<int64_t> clearance;
  std::optional<int64_t> track_width_min;
  std::optional<int64_t> via_diameter_max;
  std::vector<std::string> layers;  // stack-up layer names; empty = all layers
  std::vector<int32_t> nets;        // ascending; empty = all nets
  // Non-empty: a courtyard rule. Track copper that intersects the polygon
  // keeps `clearance` from that footprint's pads; no net is covered as such.
  std::string pad_footprint;

  friend bool operator==(const AreaRule&, const AreaRule&) = default;
};

// The one configuration every router, stage and check takes. A plain value:
// copies are deep, except that the four pointer fields are shared, not owned.
//
// A field marked "not read yet" changes nothing today: no engine built so far
// reads it, so setting it has no effect on a route. The mark names the engine
// that will read it; building that engine removes the mark.
struct RoutingConfig {
  int64_t grid_step = 500000;
  int64_t search_box_margin = 0;
  int64_t output_resolution = 1;
  int64_t trace_width = 250000;
  int64_t clearance = 250000;
  int64_t hole_clearance = 0;
  int64_t edge_clearance = 0;
  bool edge_within_own_pad = true;
  bool neck_down_allowed = true;
  int64_t neck_down_width = 0;
  int64_t neck_down_reach = 2000000;
  bool smd_neck_either_end = true;
  uint64_t smd_neck_side_exit_pads = 3;
  int64_t via_diameter = 800000;
  int64_t via_drill = 400000;
  int64_t via_cost = 10000000;
  int64_t escape_via_cost = 0;
  int64_t escape_via_margin = 1000000;
  bool via_on_pad_allowed = false;
  ViaInPadPolicy via_in_pad;
  uint64_t search_expansions = 250000;

  // Not read yet: net-tree routing (routing/trees), the topological
  // realisation (routing/topology) and the combined stages (app/combined).
  bool commit_with_violations = false;

  // Not read yet: net-tree routing's branch retry ladder (routing/trees).
  uint64_t search_retry_multiple = 1;
  uint64_t search_alternate_partners = 4;
  uint64_t search_self_contact_retries = 8;

  bool surface_pads_block_search = true;

  bool allow_pad_crossings = false;

  bool gap_capacity_per_layer = false;
  int64_t crossing_cost = 50000000;

  // Not read yet: the topological realisation (routing/topology).
  bool via_spreading = false;
  bool via_spreading_across_portals = false;
  bool via_spreading_hops = false;
  int64_t via_spreading_hop_step = 50000;
  int64_t via_spreading_hop_reach = 1500000;

  uint64_t terminal_access_rings = 4;
  AnglePolicy angle_policy = AnglePolicy::orthogonal;
  std::vector<std::string> poured_nets;

  // Not read yet: the pour guards (routing/pours) and the combined stages'
  // pour-island joins (app/combined).
  PourIslandsMode pour_islands_mode = PourIslandsMode::refuse;
  int64_t pour_islands_weight_permille = 500;
  bool pour_islands_repair = true;
  bool pour_islands_exact_fill = false;

  // Not read yet: net-tree routing's exit reservation (routing/trees).
  bool zugzwang_reservation = false;
  int64_t zugzwang_reach = 10000000;
  uint64_t zugzwang_exits = 2;

  // Not read yet: net-tree routing's worker pool (routing/trees).
  uint64_t net_workers = 0;

  bool join_net_copper = false;
  std::vector<PadFanout> pad_fanouts;
  bool package_pin_join = false;
  uint64_t maximum_events = 10000;
  bool pattern_routing = false;
  uint64_t pattern_routing_pairs = 4;
  bool diagonal_search = true;

  // Not read yet: net-tree routing's branch retry ladder (routing/trees).
  uint64_t fine_grid_retries = 2;
  uint64_t fine_grid_retry_expansions = 0;
  int64_t minimum_grid_step = 25000;

  // Read only by `SelectStages`, which reports them: no route changes yet. The
  // topological realisation (routing/topology) will act on them.
  bool obstacle_detour = true;
  RealisationOrder realisation_order = RealisationOrder::longest_corridor_first;

  // Not read yet: the topological realisation (routing/topology).
  uint64_t realisation_portals = 16;
  int64_t realisation_escape = 2000000;
  uint64_t realisation_via_sites = 64;
  uint64_t realisation_nudge_rings = 4;
  int64_t realisation_nudge_step = 50000;
  int64_t realisation_escape_step = 25000;

  // Not read yet: the plane fanout (routing/fanout).
  int64_t plane_fanout_step = 50000;
  int64_t plane_fanout_reach = 2000000;
  std::vector<int64_t> plane_fanout_doglegs{300000, 500000, 750000, 1000000, 1500000};
  int64_t plane_fanout_lane = 0;

  // Not read yet: the fine-pitch fanout (routing/fanout).
  int64_t fine_pitch_pitch = 500000;
  int64_t fine_pitch_reach = 2500000;
  int64_t fine_pitch_lane = 0;
  int64_t fine_pitch_step = 0;
  bool fine_pitch_only_where_needed = false;

  // Not read yet: the grid-array escape (routing/fanout).
  uint64_t grid_array_escape_reach_half_steps = 40;
  uint64_t grid_array_escape_side_steps = 3;

  uint64_t layer_assignment_rounds = 64;

  // Not read yet: net-tree routing's via-cost variant portfolio (routing/trees).
  std::vector<int64_t> via_cost_ladder{500000, 2000000, 5000000, 10000000, 25000000, 60000000};

  bool exact_obstacle_shapes = true;

  // Only copied into route results yet: no route changes. Net-tree routing's
  // seeded net order (routing/trees) will use it.
  uint64_t seed = 0;

  RoutingStackup stackup;
  std::vector<NetRule> net_rules;  // indexed by net id
  std::vector<NetPairClearance> pair_clearances;
  std::vector<HoleSpacing> spacing_rules;
  std::vector<AreaRule> area_rules;
  std::vector<Keepout> keepouts;
  bool use_legality_cache = true;
  compute::BroadPhaseBackend* broad_phase = nullptr;  // not owned
  LegalityCache* legality_cache = nullptr;            // not owned
  int64_t refusal_history_cost = 0;
  RefusalHistory* refusal_history = nullptr;    // not owned
  StepPreferences* step_preferences = nullptr;  // not owned
  // 0 = no prefill, -1 = automatic, other values through CapHelperThreads.
  int64_t prefill_threads = 0;

  // A full copy whose trace width, via diameter and via drill are the net's
  // own where it has positive values.
  RoutingConfig ForNet(int32_t net) const;
  // The net's entry when the id, read unsigned, is inside `net_rules`
  // (net 0 gives entry 0); otherwise a shared all-zero rule.
  const NetRule& RuleFor(int32_t net) const;
  // Largest clearance of the pair rules putting the nets on opposite sides;
  // 0 for equal nets or when none does.
  int64_t PairClearance(int32_t a, int32_t b) const;
  // The clearance two nets' copper keeps: the larger own clearance (a net
  // without a positive one counts as the default), raised by pair rules.
  int64_t ClearanceBetween(int32_t a, int32_t b) const;
};

bool AreaRuleForNet(const AreaRule& rule, int32_t net);
bool AreaRuleOnLayer(const AreaRule& rule, const RoutingStackup& stackup,
                     std::optional<RoutingLayer> layer);

// Sorts every pair rule's and area rule's net list ascending and drops
// repeated ids. The lookups search these lists by lower bound, so whoever
// fills a configuration's rules calls this once they are filled; an unsorted
// list would make some rules silently miss their nets.
void SortRuleNetLists(RoutingConfig& config);

}  // namespace router::routing
