#include "app/cli/board_cli.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace router::app {
namespace {

BoardCliOptions Parse(const std::vector<std::string>& words, std::string_view defaults = "") {
  std::vector<std::string_view> views(words.begin(), words.end());
  return ParseBoardCommand(views, defaults);
}

// A complete route-board line, then `extra`.
std::vector<std::string> RouteBoard(std::vector<std::string> extra = {}) {
  std::vector<std::string> words = {"--route-board", "b.kicad_pcb", "--output", "r.kicad_pcb", "--style", "off"};
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

std::vector<std::string> Line(std::string command, std::vector<std::string> extra = {}) {
  std::vector<std::string> words = {std::move(command), "b.kicad_pcb"};
  words.insert(words.end(), extra.begin(), extra.end());
  return words;
}

TEST(BoardCliCommands, CommandWordsAndNonCommands) {
  EXPECT_EQ(Parse({}).command, 0u);
  EXPECT_TRUE(Parse({}).ok);
  for (const char* word : {"--Route-Board", "--route-boards", "route-board", ""}) {
    const BoardCliOptions o = Parse({word, "b.kicad_pcb"});
    EXPECT_EQ(o.command, 0u) << word;
    EXPECT_TRUE(o.ok) << word;
  }
  const std::pair<const char*, uint32_t> commands[] = {
      {"--route-board", 1},   {"--route-combined", 2},  {"--route-global", 3},     {"--route-global-only", 3},
      {"--route-topological", 4}, {"--check-board", 5}, {"--check-sketch-feasibility", 6},
      {"--optimise-board", 7}, {"--optimize-board", 7}, {"--mitigate-board", 8},   {"--render-svg", 9},
      {"--finish-board", 10}, {"--session-add", 11},    {"--session-list", 12},    {"--session-export", 13},
      {"--package-report", 14}, {"--zone-fill-compare", 15}, {"--route-beam", 16}, {"--route-quality", 17},
      {"--learn-moves", 18},  {"--explain-order", 19},  {"--cluster-worker", 20},  {"--placement-cost", 21},
      {"--auto-place", 22}};
  for (const auto& [word, number] : commands) {
    const BoardCliOptions o = Parse({word});
    EXPECT_EQ(o.command, number) << word;
    EXPECT_EQ(o.words, std::vector<std::string>{word});
  }
  EXPECT_TRUE(Parse({"--route-global-only"}).route_global_only);
  EXPECT_FALSE(Parse({"--route-global"}).route_global_only);
  for (const char* word : {"--route-topological", "--optimise-board", "--optimize-board", "--finish-board"}) {
    EXPECT_EQ(Parse({word}).angle_policy, 2) << word;
  }
  EXPECT_EQ(Parse(Line("--route-topological", {"--angle-policy", "orthogonal"})).angle_policy, 0);
}

TEST(BoardCliDefaults, TheDefaultsStep) {
  const BoardCliOptions built_in = Parse({"--route-board"});
  ASSERT_TRUE(built_in.sketch_negotiate.has_value());
  EXPECT_TRUE(built_in.sketch_order_by_room.has_value());
  EXPECT_TRUE(built_in.fanout_only_where_needed.has_value());
  EXPECT_TRUE(built_in.relay_worst_nets.has_value());
  EXPECT_TRUE(built_in.obstacle_model.has_value());
  EXPECT_TRUE(built_in.via_cost.has_value());
  EXPECT_FALSE(BoardCliOptions{}.sketch_negotiate.has_value());

  struct Case {
    const char* settings;
    std::function<void(const BoardCliOptions&)> check;
  };
  const Case cases[] = {
      {"maximum_access_rings = -3\nfine_grid_retries = -1\nrip_up_budget = -7\n",
       [](const BoardCliOptions& o) {
         EXPECT_EQ(o.access_rings, 0u);
         EXPECT_EQ(o.fine_grid_retries, 0u);
         EXPECT_EQ(o.rip_up_budget, 0);
       }},
      {"history_cost_nm = 0\nescape_via_cost_nm = 1\n",
       [](const BoardCliOptions& o) {
         EXPECT_FALSE(o.history_cost.has_value());
         EXPECT_EQ(o.escape_via_cost, std::optional<int64_t>(1));
       }},
      {"trace_width_mm = 0.25\nclearance_mm = 0.0000005\nvia_drill_mm = -0.0000005\n",
       [](const BoardCliOptions& o) {
         EXPECT_EQ(o.trace_width, 250000);
         EXPECT_EQ(o.clearance, 1);   // half a nanometre, away from zero
         EXPECT_EQ(o.via_drill, -1);
       }},
      {"finish_style = \n", [](const BoardCliOptions& o) { EXPECT_EQ(o.style, "off"); }},
      {"variant_via_costs = 500000,,60000000,x\n",
       [](const BoardCliOptions& o) { EXPECT_EQ(o.variant_via_costs, (std::vector<int64_t>{500000, 60000000})); }},
      {"rule_scripts = a.rules;;b.rules;\n",
       [](const BoardCliOptions& o) {
         EXPECT_EQ(o.rules, (std::vector<std::filesystem::path>{"a.rules", "b.rules"}));
       }},
      {"breakout_first = true\nignore_net_classes = true\nignore_custom_rules = true\n",
       [](const BoardCliOptions& o) {
         EXPECT_FALSE(o.breakout_first);
         EXPECT_FALSE(o.ignore_net_classes);
         EXPECT_FALSE(o.ignore_custom_rules);
         EXPECT_TRUE(o.settings.breakout_first);
         EXPECT_TRUE(o.settings.ignore_net_classes);
         EXPECT_TRUE(o.settings.ignore_custom_rules);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    c.check(Parse({"--route-board"}, c.settings));
  }
}

TEST(BoardCliDefaults, HeldToTheirMembersRanges) {
  // The settings reader refuses these values; the defaults step holds them
  // anyway, so a record made from any settings is usable.
  ProductSettings settings;
  settings.recipe_workers = 0;
  EXPECT_EQ(OptionsFromDefaults(settings).recipe_workers, 1u);
  settings.recipe_workers = 40;
  EXPECT_EQ(OptionsFromDefaults(settings).recipe_workers, 16u);
  settings.maximum_access_rings = -1;
  settings.trace_width_mm = 0.0000025;
  settings.clearance_mm = -0.0000025;
  settings.grid_step_mm = 1e300;  // does not fit: the initial value stays
  const BoardCliOptions o = OptionsFromDefaults(settings);
  EXPECT_EQ(o.access_rings, 0u);
  EXPECT_EQ(o.trace_width, 3);
  EXPECT_EQ(o.clearance, -3);
  EXPECT_EQ(o.grid_step, 500000);
}

TEST(BoardCliTyped, FindsValuesToo) {
  const BoardCliOptions o = Parse(Line("--check-board", {"--note", "--shove"}));
  EXPECT_TRUE(Typed(o, "--shove"));
  EXPECT_FALSE(Typed(o, "--skip-shove"));
  EXPECT_EQ(o.code, "CLI_SKIP_SHOVE_REQUIRES_COMBINED");
}

struct Refusal {
  std::vector<std::string> words;
  const char* code;
  const char* message;  // null: not checked
};

TEST(BoardCliRefusals, EveryCodeWithItsText) {
  const Refusal cases[] = {
      {{"--route-board"}, "CLI_MISSING_INPUT", "an explicit .kicad_pcb input path is required"},
      {{"--route-board", "b.kicad_pcb"}, "CLI_MISSING_OUTPUT", "--route-board requires --output <routed.kicad_pcb>"},
      {RouteBoard({"--here"}), "CLI_UNKNOWN_OPTION", "unrecognized option --here"},
      {{"--route-board", "b.kicad_pcb", "--rules"}, "CLI_MISSING_OUTPUT", nullptr},
      {RouteBoard({"--rules"}), "CLI_MISSING_VALUE", "--rules needs a rule script"},
      {RouteBoard({"--trace-max-bytes", "1048575"}), "CLI_BAD_TRACE_LIMIT",
       "--trace-max-bytes is 0 (no bound) or at least 1048576"},
      {RouteBoard({"--trace-max-events"}), "CLI_BAD_TRACE_LIMIT",
       "--trace-max-events requires a whole number (0 for no bound)"},
      {RouteBoard({"--seed", "+1"}), "CLI_BAD_SEED", "--seed requires a non-negative integer"},
      {RouteBoard({"--seed", "-1"}), "CLI_BAD_SEED", nullptr},
      {RouteBoard({"--seed", ""}), "CLI_BAD_SEED", nullptr},
      {RouteBoard({"--seed", "99999999999999999999"}), "CLI_BAD_SEED", nullptr},
      {RouteBoard({"--seed"}), "CLI_MISSING_VALUE", "--seed requires a non-negative integer"},
      {RouteBoard({"--fab", "acme"}), "CLI_BAD_FAB_PRESET",
       "--fab takes one of: Manual, JLCPCB 1-2 layer, JLCPCB 4-6 layer, PCBWay standard, OSH Park 2 layer, "
       "Conservative"},
      {RouteBoard({"--fab"}), "CLI_MISSING_VALUE", "--fab requires a process name, for example \"JLCPCB 1-2 layer\""},
      {{"--route-board", "b.kicad_pcb", "c.kicad_pcb"}, "CLI_UNEXPECTED_ARGUMENT", "unexpected argument c.kicad_pcb"},
      {{"--route-board", "--frobnicate"}, "CLI_UNKNOWN_OPTION", "unrecognized option --frobnicate"},
      {{"--route-board", "b.KICAD_PCB"}, "CLI_INPUT_EXTENSION", "the input path must end in .kicad_pcb"},
      {{"--route-board", "b.kicad_pcb", "--output", "b.kicad_pcb", "--style", "off"}, "CLI_OUTPUT_IS_INPUT",
       "the routed copy may not replace its own source"},
      {{"--route-board", "b.kicad_pcb", "--output", "./b.kicad_pcb", "--style", "off"}, "CLI_OUTPUT_IS_INPUT", nullptr},
      {{"--route-board", "b.kicad_pcb", "--output", "r.pcb", "--style", "off"}, "CLI_OUTPUT_EXTENSION",
       "the output path must end in .kicad_pcb"},
      {{"--route-board", "b.kicad_pcb", "--output", "r.kicad_pcb"}, "CLI_UNKNOWN_STYLE",
       "--style names no finishing style this build has (or off): clothoid,fillet"},
      {Line("--finish-board", {"--source", "s.kicad_pcb", "--output", "f.kicad_pcb", "--style", "off"}),
       "CLI_UNKNOWN_STYLE", "--style names no finishing style this build has: off"},
      {Line("--check-board", {"--output", "x.kicad_pcb"}), "CLI_UNEXPECTED_OUTPUT",
       "--check-board writes no board; --output is not accepted"},
      {Line("--route-combined", {"--trace-level", "decisions"}), "CLI_TRACE_OUTPUT_MISSING",
       "--trace-level needs --trace-output <run.rtrace.jsonl>"},
      {Line("--render-svg", {"--output", "p.svg", "--trace", "t.jsonl"}), "CLI_TRACE_NOT_RECORDED",
       "--trace: --render-svg records no trace; --route-board, --route-combined, --route-topological and "
       "--route-dsn do"},
      {RouteBoard({"--recipes", "all", "--trace-required"}), "CLI_RECIPES_NO_TRACE", nullptr},
      {Line("--check-board", {"--recipes", "all"}), "CLI_RECIPES_REQUIRE_ROUTE_BOARD", nullptr},
      {RouteBoard({"--trace", "b.kicad_pcb"}), "TRACE_WRITE_SAME_PATH",
       "the trace may not be written over the board or the routed copy"},
      {RouteBoard({"--trace", "./r.kicad_pcb"}), "TRACE_WRITE_SAME_PATH", nullptr},
      {RouteBoard({"--trace", "--trace-level"}), "CLI_MISSING_VALUE", "--trace requires a path"},
      {RouteBoard({"--trace-level", "Summary"}), "CLI_BAD_TRACE_LEVEL", "--trace-level does not accept Summary"},
      {Line("--route-combined", {"--curves", "prefer"}), "CLI_CURVES_NOT_AVAILABLE",
       "--route-topological does not run the curve pass"},
      {RouteBoard({"--curves", "Prefer"}), "CLI_BAD_CURVE_MODE", "--curves accepts off, prefer or require, not Prefer"},
      {RouteBoard({"--curve-strategy", "x"}), "CLI_BAD_CURVE_STRATEGY", "--curve-strategy accepts fillet or tangent, not x"},
      {RouteBoard({"--curve-radius", "50000", "--curve-min-radius", "60000"}), "CLI_BAD_CURVE_RADIUS",
       "--curve-min-radius may not exceed --curve-radius"},
      {Line("--placement-cost", {"--relax", "--play", "m.rec"}), "CLI_ONE_PLACEMENT",
       "--placement-cost takes one of --play, --relax and --sample-placement"},
      {Line("--auto-place", {"--relax", "--record-out", "m.rec"}), "CLI_PLACEMENT_REQUIRES_ROUTE_BOARD", nullptr},
      {Line("--placement-cost", {"--place-at-dead-end"}), "CLI_PLACEMENT_REQUIRES_ROUTE_BOARD", nullptr},
      {Line("--route-topological", {"--relaxed-net", "3"}), "CLI_RELAXED_NET_REQUIRES_RELAXED_CONNECTIVITY",
       "--relaxed-net requires --relaxed-connectivity"},
      {Line("--route-combined", {"--relaxed-connectivity"}), "CLI_RELAXED_CONNECTIVITY_REQUIRES_TOPOLOGICAL", nullptr},
      {Line("--route-combined", {"--diagnose-via-relaxation"}), "CLI_COUPLED_DIAG_REQUIRES_TOPOLOGICAL",
       "--diagnose-coupled-realisation is available only with --route-topological"},
      {Line("--route-combined", {"--topological-net", "2"}), "CLI_TOPOLOGICAL_NET_REQUIRES_TOPOLOGICAL", nullptr},
      {Line("--route-combined", {"--relocate-net", "2"}), "CLI_RELOCATE_NET_REQUIRES_TOPOLOGICAL", nullptr},
      {Line("--route-global-only", {"--global-graph-target-only"}), "CLI_GLOBAL_GRAPH_TARGET_REQUIRES_TARGET",
       "--global-graph-target-only requires --rip-up-target-net <id> (use --global-graph-cascade for all nets)"},
      {Line("--route-global", {"--global-graph-cascade"}), "CLI_GLOBAL_GRAPH_TARGET_REQUIRES_TARGET",
       "Global Graph target diagnostics require --route-global-only"},
      {Line("--route-global-only", {"--global-graph-cascade-order", "4,2"}), "CLI_GLOBAL_GRAPH_ORDER_REQUIRES_CASCADE",
       nullptr},
      {Line("--route-global-only", {"--global-graph-checkpoint-dir", "d"}),
       "CLI_GLOBAL_GRAPH_CHECKPOINT_REQUIRES_CASCADE", nullptr},
      {Line("--route-global-only", {"--global-graph-cascade", "--variants", "--global-graph-checkpoint-dir", "d"}),
       "CLI_GLOBAL_GRAPH_CHECKPOINT_VARIANTS", nullptr},
      {Line("--check-board", {"--rip-up-completion"}), "CLI_RIP_UP_REQUIRES_COMBINED",
       "--rip-up-completion is available only with --route-combined and --route-board"},
      {Line("--route-topological", {"--skip-shove"}), "CLI_SKIP_SHOVE_REQUIRES_COMBINED", nullptr},
      {RouteBoard({"--shove-fixed-vias"}), "CLI_SHOVE_FIXED_VIAS_REQUIRES_COMBINED",
       "--shove-fixed-vias is available only with --route-combined"},
      {RouteBoard({"--mitigate"}), "CLI_MITIGATE_NOT_IN_A_ROUTE",
       "--mitigate is not built into a route; route, then run --mitigate-board on the routed board"},
      {RouteBoard({"--rip-up-only"}), "CLI_RIP_UP_ONLY_NEEDS_TARGET", "--rip-up-only requires --rip-up-target-net <id>"},
      {Line("--route-combined", {"--rip-up-queue-depth", "2", "--output", "o.kicad_pcb"}), "CLI_MISSING_SOURCE",
       "writing a rip-up result requires --source <unrouted.kicad_pcb> because existing copper was removed"},
      {Line("--optimise-board", {"--shorten-only", "--via-frontier"}), "CLI_SHORTEN_OPTION", nullptr},
      {Line("--optimise-board"), "CLI_MISSING_SOURCE", "--optimise-board requires --source <unrouted.kicad_pcb>"},
      {Line("--optimise-board", {"--source", "s.kicad_pcb"}), "CLI_MISSING_OUTPUT", nullptr},
      {Line("--optimise-board", {"--source", "s.kicad_pcb", "--output", "s.kicad_pcb"}), "CLI_OUTPUT_IS_INPUT",
       "the optimised copy may replace neither routed input nor source"},
      {Line("--optimise-board", {"--source", "s.kicad_pcb", "--output", "o.kicad_pcb", "--frontier-output",
                                 "f.kicad_pcb"}),
       "CLI_FRONTIER_NOT_TRACED", "--frontier-output needs --via-frontier"},
      {Line("--optimise-board", {"--source", "s.kicad_pcb", "--output", "o.kicad_pcb", "--optimise-report", "r.txt"}),
       "CLI_OUTPUT_EXTENSION", "--optimise-report must end in .json"},
      {Line("--mitigate-board", {"--source", "s.kicad_pcb"}), "CLI_MISSING_OUTPUT", nullptr},
      {Line("--render-svg", {"--output", "p.png"}), "CLI_OUTPUT_EXTENSION", "--render-svg requires --output <picture.svg>"},
      {Line("--render-svg", {"--output", "p.svg", "--compare", "c.pcb"}), "CLI_INPUT_EXTENSION", nullptr},
      {Line("--session-add"), "CLI_MISSING_SESSION", "the session commands need --session <file>"},
      {Line("--learn-moves"), "CLI_MISSING_OUTPUT", "--learn-moves requires --record-out <moves.jsonl>"},
      {Line("--auto-place"), "CLI_MISSING_OUTPUT", "--auto-place requires --record-out <moves.rec>"},
      {Line("--explain-order", {"--output", "o.kicad_pcb"}), "CLI_UNEXPECTED_OUTPUT", nullptr},
      {RouteBoard({"--grid-step", "Auto"}), "CLI_BAD_DIMENSION", "--grid-step requires a positive integer of nanometres"},
      {RouteBoard({"--trace-width"}), "CLI_MISSING_VALUE", "--trace-width requires a value in nanometres"},
      {RouteBoard({"--clearance", "1.5"}), "CLI_BAD_DIMENSION", nullptr},
      {RouteBoard({"--clearance", "+3"}), "CLI_BAD_DIMENSION", nullptr},
      {RouteBoard({"--clearance", "3nm"}), "CLI_BAD_DIMENSION", nullptr},
      {RouteBoard({"--clearance", "99999999999999999999"}), "CLI_BAD_DIMENSION", nullptr},
      {RouteBoard({"--attempt-workers", "9"}), "CLI_BAD_ATTEMPT_WORKERS",
       "--attempt-workers must be 0 (as many as the machine has) to 8"},
      {RouteBoard({"--attempt-workers", "x"}), "CLI_BAD_ATTEMPT_WORKERS", "--attempt-workers requires a whole number"},
      {RouteBoard({"--net-workers", "-1"}), "CLI_BAD_NET_WORKERS", "--net-workers requires a value from 0 to 64"},
      {RouteBoard({"--search-box-margin", "-5"}), "CLI_BAD_SEARCH_BOX", nullptr},
      {RouteBoard({"--negotiation-cache-percent", "+5"}), "CLI_BAD_NEGOTIATION_CACHE_PERCENT", nullptr},
      {RouteBoard({"--negotiation-members", "65"}), "CLI_BAD_NEGOTIATION_MEMBERS", nullptr},
      {RouteBoard({"--relocate-net", "0"}), "CLI_BAD_RELOCATE_NET", "--relocate-net requires a positive net id"},
      {RouteBoard({"--global-graph-cascade-order", "4, 2"}), "CLI_BAD_GLOBAL_GRAPH_ORDER",
       "--global-graph-cascade-order requires positive comma-separated net ids"},
      {RouteBoard({"--global-graph-cascade-order", ",4"}), "CLI_BAD_GLOBAL_GRAPH_ORDER", nullptr},
      {RouteBoard({"--global-graph-cascade-order", "4,,2"}), "CLI_BAD_GLOBAL_GRAPH_ORDER", nullptr},
      {RouteBoard({"--global-graph-cascade-order", "-4"}), "CLI_BAD_GLOBAL_GRAPH_ORDER", nullptr},
      {RouteBoard({"--beam-width"}), "CLI_BAD_BEAM", "--beam-width requires a positive count"},
      {RouteBoard({"--beam-variants", "0"}), "CLI_BAD_BEAM", "--beam-variants requires a positive count"},
      {RouteBoard({"--via-in-pad"}), "CLI_BAD_VIA_IN_PAD", "--via-in-pad takes none or filled-capped"},
      {RouteBoard({"--via-in-pad", "Filled-Capped"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--via-in-pad-families", "grid,"}), "CLI_BAD_VIA_IN_PAD",
       "--via-in-pad-families takes grid, exposed, leaded, chips"},
      {RouteBoard({"--via-in-pad-families"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--via-fill-drill", "0,5"}), "CLI_BAD_VIA_IN_PAD", "--via-fill-drill takes MIN,MAX in nm"},
      {RouteBoard({"--via-fill-drill", "5,4"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--via-fill-drill", "5"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--via-fill-drill", ",5"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--via-fill-drill", "5,"}), "CLI_BAD_VIA_IN_PAD", nullptr},
      {RouteBoard({"--rip-up-queue-depth", "9"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-queue-depth requires a value from 1 to 8"},
      {RouteBoard({"--rip-up-queue-branching", "0"}), "CLI_BAD_RIP_UP_SELECTOR", nullptr},
      {RouteBoard({"--rip-up-queue-capacity", "257"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-queue-capacity requires a value from 1 to 256"},
      {RouteBoard({"--rip-up-target-net", "1025"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-target-net requires a value from 1 to 1024"},
      {RouteBoard({"--rip-up-victim-count", "0"}), "CLI_BAD_RIP_UP_SELECTOR", nullptr},
      {RouteBoard({"--rip-up-blocker-rank"}), "CLI_MISSING_VALUE", "--rip-up-blocker-rank requires a positive whole number"},
      {RouteBoard({"--rip-up-blocker-rank", "x"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-blocker-rank requires a value from 1 to 1024"},
      {RouteBoard({"--rip-up-workers", "65"}), "CLI_BAD_RIP_UP_SELECTOR", "--rip-up-workers requires a value from 0 to 64"},
      {RouteBoard({"--rip-up-deepening", "9"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-deepening requires the deepest queue depth, 1 to 8"},
      {RouteBoard({"--rip-up-victim-nets", "0"}), "CLI_BAD_RIP_UP_SELECTOR", nullptr},
      {RouteBoard({"--topological-iterations", "65"}), "CLI_BAD_TOPOLOGICAL_ITERATIONS",
       "--topological-iterations must be between 1 and 64"},
      {RouteBoard({"--topological-net", "0"}), "CLI_BAD_TOPOLOGICAL_NET", nullptr},
      {RouteBoard({"--relaxed-net", "x"}), "CLI_BAD_RELAXED_NET", nullptr},
      {RouteBoard({"--tree-gamma", "1001"}), "CLI_BAD_TREE_GAMMA",
       "--tree-gamma takes 0 (spanning tree) to 1000 (shortest-path tree)"},
      {RouteBoard({"--tree-gamma", ""}), "CLI_BAD_TREE_GAMMA", nullptr},
      {RouteBoard({"--budget-retry", "1025"}), "CLI_BAD_BUDGET_RETRY", "--budget-retry must be between 1 and 1024"},
      {RouteBoard({"--budget-retry", ""}), "CLI_BAD_BUDGET_RETRY", "--budget-retry must be between 1 and 1024"},
      {RouteBoard({"--budget-retry", "2x"}), "CLI_BAD_BUDGET_RETRY", "--budget-retry requires a positive whole number"},
      {RouteBoard({"--passes", ""}), "CLI_BAD_PASSES", "--passes must be between 1 and 32"},
      {RouteBoard({"--passes", "a"}), "CLI_BAD_PASSES", "--passes requires a positive whole number"},
      {RouteBoard({"--net-order", "Most-Terminals-First"}), "CLI_BAD_NET_ORDER", nullptr},
      {RouteBoard({"--angle-policy", "diagonal"}), "CLI_BAD_ANGLE_POLICY", nullptr},
      {RouteBoard({"--obstacle-model", "Exact"}), "CLI_BAD_OBSTACLE_MODEL", "--obstacle-model takes box or exact"},
      {RouteBoard({"--broad-phase", "gpu"}), "CLI_BAD_BROAD_PHASE", nullptr},
      {RouteBoard({"--move-order", "random"}), "CLI_BAD_MOVE_ORDER", nullptr},
      {RouteBoard({"--output-mode", "SEGMENTS"}), "CLI_BAD_OUTPUT_MODE", "--output-mode must be arcs or segments"},
      {RouteBoard({"--access-rings", "33"}), "CLI_BAD_ACCESS_RINGS", nullptr},
      {RouteBoard({"--fine-grid-retries", "5"}), "CLI_BAD_FINE_GRID_RETRIES", nullptr},
      {RouteBoard({"--recipe-workers", "0"}), "CLI_BAD_RECIPE_WORKERS", nullptr},
      {RouteBoard({"--cluster-idle", "x"}), "CLI_BAD_CLUSTER_IDLE", nullptr},
      {RouteBoard({"--cluster-dir", ""}), "CLI_MISSING_VALUE", "--cluster-dir requires a folder"},
      {RouteBoard({"--parent", "x"}), "CLI_BAD_PARENT", "--parent requires a state id"},
      {RouteBoard({"--poured", ""}), "CLI_BAD_POURED_NET", "--poured requires a non-empty net name"},
      {RouteBoard({"--no-route-layer", ""}), "CLI_MISSING_VALUE", "--no-route-layer requires a copper layer name"},
      {RouteBoard({"--via-cost"}), "CLI_BAD_VIA_COST", "--via-cost requires a price in nanometres of track"},
      {RouteBoard({"--sample-placement", "abc"}), "CLI_MISSING_VALUE", "--sample-placement requires a seed, a whole number"},
      {RouteBoard({"--region", "10,0,0,10"}), "CLI_BAD_REGION", "--region requires x0,y0,x1,y1 with x0 < x1 and y0 < y1"},
      {RouteBoard({"--region", "0,0,10"}), "CLI_BAD_REGION", "--region requires x0,y0,x1,y1 with x0 < x1 and y0 < y1"},
      {RouteBoard({"--region", "0,0,10,"}), "CLI_BAD_REGION", "--region requires four numbers x0,y0,x1,y1 in millimetres"},
      {RouteBoard({"--region", "0,,1,1"}), "CLI_BAD_REGION", "--region requires four numbers x0,y0,x1,y1 in millimetres"},
      {RouteBoard({"--region", "-,0,1,1"}), "CLI_BAD_REGION", nullptr},
      {RouteBoard({"--region", "0,0,9007199255,1"}), "CLI_BAD_REGION", nullptr},
      {RouteBoard({"--variant-via-costs", "500000,,60000000"}), "CLI_BAD_VARIANT_VIA_COSTS",
       "--variant-via-costs takes positive nanometre values, comma separated, for example 500000,10000000,60000000"},
      {RouteBoard({"--variant-via-costs", "0"}), "CLI_BAD_VARIANT_VIA_COSTS", nullptr},
      {RouteBoard({"--variant-via-costs", "+500000"}), "CLI_BAD_VARIANT_VIA_COSTS", nullptr},
      {RouteBoard({"--variant-via-costs", "1,2,3,4,5,6,7,8", "--variant-via-costs", "1,2,3,4,5,6,7,8,9"}),
       "CLI_BAD_VARIANT_VIA_COSTS", "--variant-via-costs takes at most 16 prices"},
      {RouteBoard({"--allow-incomplete"}), "CLI_UNKNOWN_OPTION", "unrecognized option --allow-incomplete"},
      {RouteBoard({"--rounds", "2"}), "CLI_UNKNOWN_OPTION", nullptr},
      {Line("--auto-place", {"--record-out", "m.rec", "--rounds", "0"}), "CLI_MISSING_VALUE",
       "--rounds requires a whole number of at least 1"},
      {RouteBoard({"--sketch-reroute"}), "CLI_MISSING_VALUE", "--sketch-reroute requires a number of steps"},
      {{"--route-board", "--sketch-reroute"}, "CLI_MISSING_INPUT", nullptr},
      {RouteBoard({"--density-map", "--progress"}), "CLI_MISSING_VALUE", "--density-map requires a path"},
      {Line("--check-board", {"--hotspots", "h.txt"}), "CLI_PLACEMENT_REQUIRES_ROUTE_BOARD", nullptr},
      // Numbers that parse but do not fit their member are refused, not wrapped.
      {RouteBoard({"--max-expansions", "3000000000"}), "CLI_BAD_DIMENSION",
       "--max-expansions requires a positive integer of nanometres"},
      {RouteBoard({"--via-cost", "9223372036854775808"}), "CLI_BAD_VIA_COST", nullptr},
      {RouteBoard({"--variant-via-costs", "9223372036854775808"}), "CLI_BAD_VARIANT_VIA_COSTS", nullptr},
      {RouteBoard({"--rip-up-budget", "9223372036854775808"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-budget requires a whole number, 0 for no limit"},
      {RouteBoard({"--rip-up-whole-net-limit", "18446744073709551615"}), "CLI_BAD_RIP_UP_SELECTOR",
       "--rip-up-whole-net-limit requires a whole number of tracks"},
      // A side file may name none of the command's other files.
      {RouteBoard({"--record-out", "b.kicad_pcb"}), "CLI_OUTPUT_IS_INPUT",
       "a side file may not be written over the board, the routed copy, the trace or another side file"},
      {RouteBoard({"--hotspots", "./r.kicad_pcb"}), "CLI_OUTPUT_IS_INPUT", nullptr},
      {RouteBoard({"--density-map", "t.jsonl", "--trace", "t.jsonl"}), "CLI_OUTPUT_IS_INPUT", nullptr},
      {RouteBoard({"--placement-changes", "p.txt", "--hotspots", "x/../p.txt"}), "CLI_OUTPUT_IS_INPUT", nullptr},
  };
  for (const Refusal& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += "[" + w + "] ";
    SCOPED_TRACE(line);
    const BoardCliOptions o = Parse(c.words);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.code, c.code);
    if (c.message != nullptr) {
      EXPECT_EQ(o.message, c.message);
    }
  }
}

TEST(BoardCliValues, AcceptedValuesAndEffects) {
  auto ok = [](std::vector<std::string> extra) {
    BoardCliOptions o = Parse(RouteBoard(std::move(extra)));
    EXPECT_TRUE(o.ok) << o.code << ": " << o.message;
    return o;
  };
  EXPECT_EQ(ok({"--grid-step", "auto"}).grid_step, 0);
  EXPECT_EQ(ok({"--attempt-workers", "8"}).attempt_workers, 8);
  EXPECT_EQ(ok({"--attempt-workers", ""}).attempt_workers, 0);
  EXPECT_EQ(ok({"--net-workers", "64"}).net_workers, 64);
  EXPECT_EQ(ok({"--search-box-margin", "0"}).search_box_margin, 0);
  EXPECT_EQ(ok({"--negotiation-cache-percent", "100"}).negotiation_cache_percent, 100);
  EXPECT_EQ(ok({"--seed", "007"}).seed, 7u);
  EXPECT_EQ(ok({"--seed", "1", "--seed", "2"}).seed, 2u);
  EXPECT_EQ(ok({"--tree-gamma", "1000"}).tree_gamma, 1000u);
  EXPECT_EQ(ok({"--budget-retry", "1024"}).budget_retry, 1024u);
  EXPECT_EQ(ok({"--max-expansions", "2147483647"}).max_expansions, 2147483647);
  EXPECT_EQ(ok({"--via-cost", "0"}).via_cost, std::optional<int64_t>(0));
  EXPECT_EQ(ok({"--trace-max-bytes", "0", "--trace", "t.jsonl"}).trace_max_bytes, 0u);
  EXPECT_EQ(ok({"--trace-max-bytes", "1048576", "--trace", "t.jsonl"}).trace_max_bytes, 1048576u);
  EXPECT_EQ(ok({"--trace-max-events", "0", "--trace", "t.jsonl"}).trace_max_events, 0u);
  EXPECT_EQ(ok({"--trace-level", "full_geometry", "--trace", "t.jsonl"}).trace_level, 4);
  EXPECT_EQ(ok({"--fab", "jlcpcb 1-2 LAYER"}).fab, "jlcpcb 1-2 LAYER");
  EXPECT_EQ(ok({"--angle-policy", "any-angle"}).angle_policy, 2);
  EXPECT_EQ(ok({"--angle-policy", "any"}).angle_policy, 2);
  EXPECT_EQ(ok({"--net-order", "seeded-shuffle"}).net_order, 6);
  EXPECT_EQ(ok({"--obstacle-model", "box"}).obstacle_model, std::optional<bool>(false));
  EXPECT_EQ(ok({"--rip-up-workers", "64"}).rip_up_workers, 64);
  EXPECT_EQ(ok({"--rip-up-queue-capacity", "256"}).rip_up_queue_capacity, 256);
  EXPECT_EQ(ok({"--rip-up-target-net", "1024"}).rip_up_target_net, 1024);
  EXPECT_EQ(ok({"--rip-up-budget", "0"}).rip_up_budget, 0);
  EXPECT_EQ(ok({"--rip-up-whole-net-limit", "0"}).rip_up_whole_net_limit, std::optional<int64_t>(0));

  const BoardCliOptions trace = ok({"--trace", "a.jsonl", "--trace-output", "b.jsonl"});
  EXPECT_EQ(trace.trace, "b.jsonl");
  EXPECT_EQ(trace.trace_options, (std::vector<std::string>{"--trace", "--trace-output"}));

  Bounds expected;
  expected.Include({0, 0});
  expected.Include({10000000, 10000000});
  EXPECT_EQ(ok({"--region", "0,0,10,10"}).region, expected);
  const BoardCliOptions region = ok({"--region", "-1.5,0,2.25,+3.00000049"});
  ASSERT_TRUE(region.region.has_value());
  EXPECT_EQ(region.region->min_x, -1500000);
  EXPECT_EQ(region.region->max_x, 2250000);
  EXPECT_EQ(region.region->max_y, 3000000);
  EXPECT_EQ(ok({"--region", "0,0,1,1.00000050"}).region->max_y, 1000001);

  EXPECT_EQ(ok({"--sketch-reroute", "12steps"}).sketch_reroute, std::optional<int64_t>(12));
  EXPECT_EQ(ok({"--sketch-reroute", "steps"}).sketch_reroute, std::optional<int64_t>(0));
  EXPECT_EQ(ok({"--via-supply-step", "-1"}).via_supply_step, 4294967295u);
  EXPECT_EQ(ok({"--via-supply-band", "99999999999"}).via_supply_band, 4294967295u);
  EXPECT_EQ(ok({"--sketch-variants", " -1"}).sketch_variants, 18446744073709551615u);

  EXPECT_EQ(Parse(Line("--route-topological", {"--relocate-net", "3", "--relocate-net", "3"})).relocate_net,
            (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(ok({"--rip-up-victim-nets", "1,2", "--rip-up-victim-nets", "4,2"}).rip_up_victim_nets,
            (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(ok({"--poured", "GND", "--poured", "GND"}).poured, (std::vector<std::string>{"GND", "GND"}));
  EXPECT_EQ(ok({"--rules", "--a", "--rules", "b"}).rules, (std::vector<std::filesystem::path>{"--a", "b"}));

  const BoardCliOptions families = ok({"--via-in-pad-families", "exposed"});
  EXPECT_EQ(families.via_in_pad_families, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(ok({"--via-in-pad", "filled-capped", "--via-in-pad", "none"}).via_in_pad, 0);
  const BoardCliOptions fill = ok({"--via-fill-drill", "300000nm,400000nm,500000"});
  EXPECT_EQ(fill.via_fill_drill_min, 300000);
  EXPECT_EQ(fill.via_fill_drill_max, 400000);
  EXPECT_TRUE(ok({"--via-fill-drill", "300000,300000"}).ok);

  const BoardCliOptions variants = Parse(RouteBoard({"--variant-via-costs", "500000,10000000"}),
                                         "variant_via_costs = 7\n");
  EXPECT_EQ(variants.variant_via_costs, (std::vector<int64_t>{7, 500000, 10000000}));
  EXPECT_TRUE(variants.variants);

  const BoardCliOptions bga = ok({"--escape-bga", "--bga-dogbone", "--no-fanout-bga"});
  EXPECT_FALSE(bga.fanout_bga || bga.escape_bga || bga.bga_dogbone);
  const BoardCliOptions breakout = ok({"--breakout-first", "--no-breakout-first"});
  EXPECT_FALSE(breakout.breakout_first);
  EXPECT_TRUE(breakout.fanout_bga && breakout.escape_bga);

  const BoardCliOptions diameter = ok({"--via-diameter", "600000"});
  EXPECT_EQ(diameter.via_diameter, 600000);
  EXPECT_TRUE(diameter.via_diameter_given);
  EXPECT_TRUE(Parse(Line("--auto-place", {"--here", "--record-out", "m.rec"})).here);
}

TEST(BoardCliValues, RipUpSwitches) {
  for (const char* word : {"--rip-up-completion", "--mutable-source-copper", "--rip-up-history",
                           "--rip-up-local-runs", "--rip-up-joint", "--rip-up-cut-runs", "--rip-up-path-cut",
                           "--rip-up-clear-terminals"}) {
    EXPECT_TRUE(Parse(RouteBoard({word})).rip_up_completion) << word;
    EXPECT_FALSE(Parse(RouteBoard({word, "--no-rip-up-completion"})).rip_up_completion) << word;
    EXPECT_TRUE(Parse(RouteBoard({"--no-rip-up-completion", word})).rip_up_completion) << word;
  }
  for (const char* word : {"--rip-up-whole-net", "--no-rip-up-history"}) {
    EXPECT_FALSE(Parse(RouteBoard({word})).rip_up_completion) << word;
  }
  EXPECT_FALSE(Parse(RouteBoard({"--rip-up-workers", "2", "--rip-up-budget", "5"})).rip_up_completion);
  EXPECT_TRUE(Parse(RouteBoard({"--rip-up-deepening", "3"})).rip_up_completion);
  EXPECT_TRUE(Parse(Line("--check-board", {"--rip-up-queue-depth", "2"})).ok);
  const BoardCliOptions only = Parse(RouteBoard({"--rip-up-only", "--rip-up-target-net", "3", "--shove"}));
  EXPECT_TRUE(only.ok) << only.message;
  EXPECT_TRUE(only.shove);
  EXPECT_FALSE(only.roar);
}

TEST(BoardCliValues, AcceptedCommandLines) {
  const std::vector<std::vector<std::string>> lines = {
      Line("--cluster-worker"),  // no extension check
      {"--cluster-worker", "job.bin"},
      Line("--route-combined", {"--curves", "off"}),
      Line("--route-beam", {"--shove-fixed-vias"}),
      Line("--placement-cost", {"--relax"}),
      Line("--placement-cost"),
      Line("--check-board", {"--no-relax", "--no-place-at-dead-end"}),
      Line("--route-topological", {"--relaxed-connectivity", "--relaxed-net", "3"}),
      Line("--route-global-only", {"--global-graph-target-only", "--rip-up-target-net", "2"}),
      Line("--route-global-only", {"--global-graph-target-only", "--global-graph-cascade"}),
      RouteBoard({"--curves", "prefer"}),
      RouteBoard({"--curve-radius", "60000", "--curve-min-radius", "60000"}),
      Line("--optimise-board", {"--source", "s.kicad_pcb", "--output", "o.kicad_pcb", "--via-frontier",
                                "--frontier-output", "f.kicad_pcb", "--allow-incomplete"}),
  };
  for (const auto& words : lines) {
    const BoardCliOptions o = Parse(words);
    EXPECT_TRUE(o.ok) << words[0] << " " << o.code << ": " << o.message;
  }
}

// Random word lists: the parser records a refusal or a record, never more.
TEST(BoardCliFuzz, RandomWordListsNeverThrow) {
  std::mt19937_64 random(27);
  std::vector<std::string> vocabulary = {"", "--route-board", "--output", "--seed", "99999999999999999999999",
                                         "-1", "+1", "0", "b.kicad_pcb", "--region", "1,2,3,4", ",,,",
                                         "--variant-via-costs", "--trace", "--fab", "\xff\xfe", "--via-fill-drill",
                                         "--net-order", "--rules", "--passes", "--sketch-reroute", "--"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> words;
    const size_t count = random() % 12;
    if (random() % 2 == 0) words.push_back("--route-board");
    for (size_t i = 0; i < count; ++i) {
      if (random() % 4 == 0) {
        std::string bytes(random() % 8, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        words.push_back(bytes);
      } else {
        words.push_back(vocabulary[random() % vocabulary.size()]);
      }
    }
    BoardCliOptions o;
    EXPECT_NO_THROW(o = Parse(words));
    EXPECT_EQ(o.ok, o.code.empty());
  }
}

}  // namespace
}  // namespace router::app
