#include "app/config/builtin_config.h"

namespace router::app {
namespace {

constexpr char kFile0[] = R"yaml(# Defaults for the routing window and the dunstrake command line. A value set
# in the window or given as a command-line flag wins for that run.
#
# Where this file lives: beside the program in a build folder; otherwise in the
# user's own settings folder (on Windows %APPDATA%\Velkanbrook, on Linux and
# macOS ~/.config/Velkanbrook), written there from the built-in copy the first
# time a program starts. A key missing here is filled from the built-in copy; a
# file that does not read as YAML is set aside beside it as
# config.yml.damaged-<time> and replaced.
#
# Design and manufacturing rules are not here: they come from the board's KiCad
# project and rule files and from the rule records (dunstrake --rules-grammar).
#
# What each version changed, and how an older file reads:
# 2: shove is off and fanout_poured on; a file holding the old default of
#    either reads the new one.
# 3: the window routes by a recipe of the book (the window section); the book
#    gains "sketch + rip-up". A book left as version 2 wrote it reads as this one.
# 4: "sketch + rip-up" deepens its rip-up when a pass keeps nothing, at most 80
#    transactions. A book left as version 3 wrote it reads as this one.
# 5: "sketch + rip-up" negotiates the sketch's cuts: a wire may cross a crowded
#    cut at a price and the crowd is laid again, pass after pass. A book left as
#    version 4 wrote it reads as this one.
# 6: the window races "sketch + rip-up" and "sketch + rip-up by room" (the
#    connection with least room laid first) and keeps the better board; both
#    place a fine-pitch fanout via only where a pad needs one; a window recipe
#    left at "sketch + rip-up" reads as the race. A book left as version 5
#    wrote it reads as this one.
# 7: both racing recipes re-lay, after the route, the short nets that wander or
#    double back, one at a time by both engines, keeping a net's new copper only
#    where it is shorter by more than its added vias are worth. A book left as
#    version 6 wrote it reads as this one.
# 8: the grid step is the board's own by default (0), not 0.5 mm, which cannot
#    reach the pads of a 0.5 mm-pitch part; a file left at 0.5 reads as 0.
# 9: the book drops "net copper", "net copper + rip-up" and "deep rip-up", which
#    the sketch recipes beat on every board measured; a window recipe left at one
#    of them reads as the race. A book left as version 7 wrote it reads as this one.
# 10: the book adds "negotiated" and "negotiated + sketch" (every net laid at
#    once by negotiated congestion first). A book left as version 9 wrote it
#    reads as this one.
# 11: Route races the two approaches, the sketch recipes against negotiation,
#    three at once, and keeps the better board; the book drops "defaults", the
#    sketch race and "negotiated + sketch", and the window no longer offers a
#    choice of recipe; a window recipe left at one of the built-in ones reads as
#    "battle", and recipe_workers left at 2 reads as 3. A book left as version 10
#    wrote it reads as this one.
version: 11

# Route in the window routes the board by this recipe of the book, the best this
# build knows. The window shows only the few settings worth choosing; every
# other one lives in this file.
window:
  recipe: battle

# Routing settings, under the names settings.txt uses.
routing:
  # Board dimensions, used only when the board's project file states none.
  trace_width_mm: 0.25
  clearance_mm: 0.25
  via_diameter_mm: 0.8
  via_drill_mm: 0.4

  # The grid router.
  grid_step_mm: 0  # 0 is the board's own step: a quarter of its densest package's pitch, 0.5 mm when no package has one
  via_cost_mm: 10
  maximum_expansions: 250000
  maximum_access_rings: 4
  routing_passes: 1
  attempt_workers: 0
  net_workers: 0
  fine_grid_retries: 2
  angle_policy: orthogonal
  net_order: most-terminals-first
  pattern_routing: false
  diagonal_search: true
  minimise_vias: true
  allow_vias_on_pads: false
  smd_neck_either_end: true
  exact_obstacle_shapes: true
  reserve_last_exits: true
  final_45_pass: true
  prim_dijkstra_gamma: 0
  seed: 0

  # The stages after the grid router, the combined pipeline. The rip-up, when
  # on, takes the place of the topological hand-off.
  hand_over_residue: true
  topological_iterations: 12
  shove: false
  rip_up: false
  # Placement around a route, as the rule records placement.* permit: relieve
  # the corridors first, try swaps and reassignments at a dead end.
  relax: false
  place_at_dead_end: false

  # Before routing: the fanout stages and vias in pads (filled and capped by
  # the fabricator; families grid, exposed, leaded, chips).
  fanout_poured: true  # a via to the plane from a pad not on its layer
  fanout_bga: false
  escape_bga: false
  bga_dogbone: false
  fanout_fine_pitch: false
  # The sketch router before the grid stages and on what is left after the last one.
  sketch_first: false
  sketch_last: false
  # In those stages a rip-up and reroute with a queue, its steps (0 none).
  sketch_reroute: 0
  # Before every other stage, every net laid at once by negotiated congestion
  # (rule record policy.negotiated_router).
  negotiate_first: false
  via_in_pad: none
  via_in_pad_families: grid,exposed
  via_fill_drill_min_nm: 0
  via_fill_drill_max_nm: 0

  # The broad phase that speeds the legality checks: off, cpu or opencl (the
  # last on the command line only); the copper is the same either way.
  broad_phase: cpu

  # Curves and finishing.
  curve_mode: off
  curve_strategy: fillet
  curve_target_radius_nm: 500000
  curve_minimum_radius_nm: 100000
  finish_style: clothoid,fillet
  finish_taut: true
  finish_features: true

  # Advanced search.
  hole_clearance_nm: 0  # hole to hole; 0 is the board project's
  edge_clearance_nm: 0  # copper to the outline; 0 is the board project's
  escape_via_cost_nm: 0  # a via leaving a pad; 0 is the via cost
  history_cost_nm: 0  # a step refused before costs this much more; 0 is off
  join_net_copper: false  # a branch may end on its net's copper
  join_package_pins: false  # pins a package joins inside itself count as joined
  legality_cache: true  # legality checks remembered within a run
  negotiation_cache_percent: 90  # share of free memory the negotiated stage may keep legality answers in
  negotiation_members: 1  # negotiations side by side, the current policy first; 1 is it alone, 0 one per logical processor
  fine_grid_retry_expansions: 0  # a finer-grid retry's budget; 0 is the search's

  # The topological hand-off.
  topological_crossing_cost_nm: 50000000  # a crossing costs this much length
  cross_surface_pads: false  # the search may cross pads that have copper on some layers only
  gap_capacity_per_layer: false
  fewest_vias_first: false  # realise the connections with fewest vias first
  spread_layer_change_vias: false
  spread_vias_across_portals: false
  widen_via_hops: false  # widen a hop whose two vias meet

  # The stages after the engines.
  shove_moves_vias: true  # the shove may move another net's via
  length_report: false  # report what length optimisation would gain, without change
  relaxation_report: false  # what re-spacing copper could do for the hand-off's refused sections, without change
  whole_board_validation: false  # judge a transaction on the whole board
  check_scoped_validation: false  # judge it both ways and count disagreements
  rip_up_local_runs: false  # rip up the runs in the way, not whole nets
  rip_up_whole_net_limit: 0  # a whole net is ripped only with this many conductors or fewer; 0 is no limit
  rip_up_cut_runs: false  # cut a run at its blocker
  rip_up_clear_terminals: false
  rip_up_path_cut: false  # cut along the refused path
  rip_up_joint: false  # rip the blockers jointly
  rip_up_blocker_rank: 1  # which blocker is ripped first
  rip_up_victim_count: 1  # how many blockers a transaction rips
  rip_up_queue_depth: 1  # transactions in a chain
  rip_up_queue_branching: 1  # alternatives tried at each step
  rip_up_queue_capacity: 1  # chains kept at once
  rip_up_workers: 0  # searches at once; 0 is one
  rip_up_budget: 0  # transactions judged before it stops; 0 is no limit
  recipe_workers: 3  # recipes of the book routed at once
  rip_up_deepening: 0  # deepen the queue this many times when nothing gains
  rip_up_history: true  # order the open connections by their refusal history

  # Finishing details.
  finish_tidy: true  # remove copper that joins nothing first
  finish_merge: true  # merge collinear pieces
  finish_wrap: true  # wrap the corners left around their obstacles
  finish_segments: false  # write arcs as straight pieces
  finish_chord_error_nm: 2000  # their largest chord error
  finish_fit_tolerance_nm: 1000  # the spline styles' fit tolerance

  # Runs and their records.
  profile_runs: false  # a profile of each run, beside the board
  density_cell_nm: 0  # the density map's cell; 0 is the grid step
  variant_via_costs: ""  # the via-cost ladder in nanometres, comma separated; empty is the built-in ladder
  trace_max_events: 1000000
  trace_max_bytes: 0  # 0 is no bound
  use_board_rules: true  # read the board's own rule script, named after the board with .rules.lua
  rule_scripts: ""  # more rule scripts, separated by ";"

# The recipe book: what Route in the window routes by and what
# --route-board --recipes all tries, cheapest first. Each recipe lays its
# settings over the ones above. The best board wins, judged by rule findings
# first, then connections left (a poured pad off its plane counts), then vias,
# then length; a board routed cleanly ends the book. `side` names the approach a
# recipe stands for in the window's race. Add your own; the board's track,
# clearance and via are not a recipe's to set.
recipes:
  - name: sketch + rip-up
    side: sketch
    note: the sketch router first, negotiating the cuts, the grid stages with rip-up deepened as needed, the sketch router on what is left (slow)
    settings:
      sketch_first: true
      sketch_last: true
      sketch_reroute: 300
      sketch_negotiate: true
      fanout_fine_pitch: true
      fanout_only_where_needed: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
      relay_worst_nets: true
  - name: sketch + rip-up by room
    side: sketch
    note: as sketch + rip-up, the connection with least room laid first (slow)
    settings:
      sketch_first: true
      sketch_last: true
      sketch_reroute: 300
      sketch_negotiate: true
      sketch_order_by_room: true
      fanout_fine_pitch: true
      fanout_only_where_needed: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
      relay_worst_nets: true
  - name: negotiated
    side: negotiation
    note: every net at once by negotiated congestion, the grid stages and the rip-up on what is left
    settings:
      negotiate_first: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
  # The book's order decides a tie: a clean sketch board wins over a clean
  # negotiated one.
  - name: battle
    note: the sketch recipes against negotiation, side by side, the better board kept (slow)
    race: [sketch + rip-up, sketch + rip-up by room, negotiated]

# This machine's own cluster orchestrator: the window's, and each command
# line's that routes on an agent.
cluster:
  heartbeat_ms: 500  # agents report every this many milliseconds
  checkpoint_ms: 2000  # a route's live copper is stored at most this often
  longest_queued_ms: 20000  # a job no agent takes within this time is routed in the window instead
  keep_finished_searches: 20  # finished searches a server keeps when it starts (0 keeps all)
  keep_finished_jobs: 200  # finished jobs a server keeps when it starts (0 keeps all)
  status_timeout_ms: 3000  # how long the Agents tab waits for the server's status
  status_hold_ms: 30000  # how long the Agents tab keeps showing the last list while a busy server does not answer
)yaml";

const BuiltInFile kFiles[] = {
    {"config.yml", kFile0, sizeof kFile0 - 1},
};

}  // namespace

std::span<const BuiltInFile> BundledConfigFiles() { return kFiles; }

std::string_view BundledConfigText() {
  auto files = BundledConfigFiles();
  if (files.empty()) return {};
  return {files.front().bytes, files.front().length};
}

}  // namespace router::app
