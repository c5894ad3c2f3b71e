#include "routing/model/stage_methods.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace router::routing {
namespace {

std::vector<std::string> Names(const RouterStageSelection& selection) {
  std::vector<std::string> names;
  for (RouterStage stage : kRouterStages) names.emplace_back(StageMethodName(selection, stage));
  return names;
}

std::vector<std::string> Details(const RouterStageSelection& selection) {
  std::vector<std::string> details;
  for (RouterStage stage : kRouterStages) details.push_back(StageMethodDetail(selection, stage));
  return details;
}

StageSelectionInputs GridInputs(uint64_t passes = 1) { return StageSelectionInputs{0, false, true, passes}; }

TEST(RouterStageTest, NamesAndQuestions) {
  const std::vector<std::pair<std::string_view, std::string_view>> expected{
      {"instance-analysis", "Is this routable, and what shape is it?"},
      {"space-decomposition", "What are the regions and corridors?"},
      {"net-decomposition", "How does a multi-pin net become two-pin connections?"},
      {"ordering", "Which connection is committed first?"},
      {"pad-escape", "How does a trace leave a pad in a dense field?"},
      {"path-search", "How is one connection routed?"},
      {"layer-and-via", "Which layer, and where does the via go?"},
      {"repair", "What happens to what failed?"},
  };
  ASSERT_EQ(kRouterStages.size(), expected.size());
  for (std::size_t i = 0; i < kRouterStages.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kRouterStages[i]), i);
    EXPECT_EQ(RouterStageName(kRouterStages[i]), expected[i].first);
    EXPECT_EQ(RouterStageQuestion(kRouterStages[i]), expected[i].second);
  }
  for (int32_t outside : {8, -1, 100}) {
    const auto stage = static_cast<RouterStage>(outside);
    EXPECT_EQ(RouterStageName(stage), "unknown");
    EXPECT_TRUE(RouterStageQuestion(stage).empty());
    EXPECT_EQ(StageMethodName(RouterStageSelection{}, stage), "unknown");
    EXPECT_TRUE(StageMethodDetail(RouterStageSelection{}, stage).empty());
  }
}

TEST(RouterStageTest, EveryMethodNameAndTheFallback) {
  struct Case {
    RouterStage stage;
    int32_t RouterStageSelection::*field;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {RouterStage::InstanceAnalysis, &RouterStageSelection::instance_analysis, {"none", "pad-gaps-and-channel"}},
      {RouterStage::SpaceDecomposition,
       &RouterStageSelection::space_decomposition,
       {"uniform-grid", "free-space-visibility"}},
      {RouterStage::NetDecomposition,
       &RouterStageSelection::net_decomposition,
       {"minimum-spanning-tree", "prim-dijkstra"}},
      {RouterStage::Ordering,
       &RouterStageSelection::ordering,
       {"ascending-net-id", "descending-net-id", "most-terminals-first", "fewest-terminals-first",
        "bounding-box-rules", "shortest-first", "seeded-shuffle", "explicit-order", "longest-corridor-first",
        "fewest-vias-first"}},
      {RouterStage::PadEscape, &RouterStageSelection::pad_escape, {"expanding-rings", "pad-centre-terminal"}},
      {RouterStage::PathSearch,
       &RouterStageSelection::path_search,
       {"a-star-maze", "pattern-then-a-star-maze", "topological-visibility"}},
      {RouterStage::LayerAndVia,
       &RouterStageSelection::layer_and_via,
       {"chosen-by-search", "search-then-constrained-via-minimisation", "topological-assignment"}},
      {RouterStage::Repair,
       &RouterStageSelection::repair,
       {"none", "finer-grid-retry", "detour-then-free-space-path"}},
  };
  for (const Case& c : cases) {
    RouterStageSelection selection;
    for (std::size_t value = 0; value < c.names.size(); ++value) {
      selection.*c.field = static_cast<int32_t>(value);
      EXPECT_EQ(StageMethodName(selection, c.stage), c.names[value]) << RouterStageName(c.stage) << " " << value;
    }
    for (int32_t outside : {static_cast<int32_t>(c.names.size()), -1, 1000}) {
      selection.*c.field = outside;
      EXPECT_EQ(StageMethodName(selection, c.stage), "unknown") << RouterStageName(c.stage) << " " << outside;
    }
  }
}

TEST(RouterStageTest, MethodDetails) {
  struct Case {
    RouterStage stage;
    RouterStageSelection selection;
    std::string_view detail;
  };
  const auto with = [](auto change) {
    RouterStageSelection selection;
    change(selection);
    return selection;
  };
  const Case cases[] = {
      {RouterStage::NetDecomposition, with([](auto& s) { s.net_decomposition = 1, s.prim_dijkstra_gamma = 300; }),
       "gamma 300/1000"},
      {RouterStage::NetDecomposition, with([](auto& s) { s.net_decomposition = 0, s.prim_dijkstra_gamma = 300; }), ""},
      {RouterStage::Ordering, with([](auto& s) { s.routing_passes = 3; }), "3 passes, failures first after the first"},
      {RouterStage::Ordering, with([](auto& s) { s.routing_passes = 2; }), "2 passes, failures first after the first"},
      {RouterStage::Ordering, with([](auto& s) { s.routing_passes = 1; }), ""},
      {RouterStage::Ordering, with([](auto& s) { s.routing_passes = 0; }), ""},
      {RouterStage::PadEscape, with([](auto& s) { s.access_rings = 4; }), "4 rings"},
      {RouterStage::PadEscape, with([](auto& s) { s.access_rings = 1; }), "1 rings"},
      {RouterStage::PadEscape, with([](auto& s) { s.pad_escape = 1, s.access_rings = 4; }), ""},
      {RouterStage::PathSearch, with([](auto& s) { s.eight_connected = true; }), "eight-connected"},
      {RouterStage::PathSearch, with([](auto& s) { s.path_search = 1; }), "four-connected"},
      // A method number outside the table still reports its connectivity.
      {RouterStage::PathSearch, with([](auto& s) { s.path_search = 5, s.eight_connected = true; }),
       "eight-connected"},
      {RouterStage::PathSearch, with([](auto& s) { s.path_search = 2, s.eight_connected = true; }), ""},
      {RouterStage::Repair, with([](auto& s) { s.repair = 1, s.fine_grid_retries = 1; }), "1 rung"},
      {RouterStage::Repair, with([](auto& s) { s.repair = 1, s.fine_grid_retries = 2; }), "2 rungs"},
      {RouterStage::Repair, with([](auto& s) { s.repair = 1, s.fine_grid_retries = 0; }), "0 rungs"},
      {RouterStage::Repair, with([](auto& s) { s.repair = 2, s.fine_grid_retries = 2; }), ""},
      {RouterStage::InstanceAnalysis, with([](auto& s) { s.instance_analysis = 1; }), ""},
      {RouterStage::SpaceDecomposition, with([](auto&) {}), ""},
      {RouterStage::LayerAndVia, with([](auto& s) { s.layer_and_via = 1; }), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StageMethodDetail(c.selection, c.stage), c.detail) << RouterStageName(c.stage);
}

TEST(SelectStagesTest, GridRunWithDefaults) {
  const RoutingConfig config;  // orthogonal, 4 access rings, 2 fine-grid retries, no pattern routing
  const RouterStageSelection selection = SelectStages(config, TreeRoutingPolicy{}, GridInputs());
  EXPECT_EQ(selection, (RouterStageSelection{1, 0, 0, 0, 0, 0, 0, 0, false, 0, 0, 4, 1}));
  EXPECT_EQ(Names(selection),
            (std::vector<std::string>{"pad-gaps-and-channel", "uniform-grid", "minimum-spanning-tree",
                                      "ascending-net-id", "expanding-rings", "a-star-maze", "chosen-by-search",
                                      "none"}));
  EXPECT_EQ(Details(selection), (std::vector<std::string>{"", "", "", "", "4 rings", "four-connected", "", ""}));
}

TEST(SelectStagesTest, GridRunFollowsConfigurationPolicyAndInputs) {
  RoutingConfig config;
  config.angle_policy = AnglePolicy::octilinear;
  config.diagonal_search = true;
  config.pattern_routing = true;
  config.terminal_access_rings = 1;
  config.fine_grid_retries = 1;
  TreeRoutingPolicy policy;
  policy.prim_dijkstra_gamma = 1000;
  policy.net_order = TreeNetOrder::FewestTerminalsFirst;
  const RouterStageSelection selection = SelectStages(config, policy, StageSelectionInputs{0, true, false, 3});
  EXPECT_EQ(Names(selection),
            (std::vector<std::string>{"none", "uniform-grid", "prim-dijkstra", "fewest-terminals-first",
                                      "expanding-rings", "pattern-then-a-star-maze",
                                      "search-then-constrained-via-minimisation", "none"}));
  EXPECT_EQ(Details(selection),
            (std::vector<std::string>{"", "", "gamma 1000/1000", "3 passes, failures first after the first",
                                      "1 rings", "eight-connected", "", ""}));
  EXPECT_EQ(selection.routing_passes, 3u);
  EXPECT_TRUE(selection.eight_connected);
}

TEST(SelectStagesTest, GridConnectivityFollowsTheAnglePolicy) {
  struct Case {
    AnglePolicy policy;
    bool diagonal_search;
    bool eight_connected;
  };
  const Case cases[] = {{AnglePolicy::orthogonal, true, false},
                        {AnglePolicy::orthogonal, false, false},
                        {AnglePolicy::octilinear, true, true},
                        {AnglePolicy::octilinear, false, false},
                        {AnglePolicy::any_angle, true, true}};
  for (const Case& c : cases) {
    RoutingConfig config;
    config.angle_policy = c.policy;
    config.diagonal_search = c.diagonal_search;
    EXPECT_EQ(SelectStages(config, TreeRoutingPolicy{}, GridInputs()).eight_connected, c.eight_connected)
        << AnglePolicyName(c.policy) << " " << c.diagonal_search;
  }
}

TEST(SelectStagesTest, GridOrdering) {
  struct Case {
    int32_t net_order;
    std::vector<int32_t> priority;
    std::string_view name;
  };
  const Case cases[] = {
      {0, {}, "ascending-net-id"},      {1, {}, "descending-net-id"},   {2, {}, "most-terminals-first"},
      {4, {}, "bounding-box-rules"},    {5, {}, "shortest-first"},      {6, {}, "seeded-shuffle"},
      {7, {}, "ascending-net-id"},      {-1, {}, "ascending-net-id"},   {1, {5, 3}, "explicit-order"},
      {99, {2}, "explicit-order"},
  };
  for (const Case& c : cases) {
    TreeRoutingPolicy policy;
    policy.net_order = static_cast<TreeNetOrder>(c.net_order);
    policy.priority_nets = c.priority;
    const RouterStageSelection selection = SelectStages(RoutingConfig{}, policy, GridInputs());
    EXPECT_EQ(StageMethodName(selection, RouterStage::Ordering), c.name) << c.net_order;
  }
}

// No grid run retries on a finer grid yet, so however many rungs the
// configuration asks for, the selection reports no repair and no rungs.
TEST(SelectStagesTest, GridRunReportsNoRepairUntilTheFinerGridLadderExists) {
  for (uint64_t retries : {0u, 1u, 2u, 7u}) {
    RoutingConfig config;
    config.fine_grid_retries = retries;
    const RouterStageSelection selection = SelectStages(config, TreeRoutingPolicy{}, GridInputs());
    EXPECT_EQ(selection.repair, 0) << retries;
    EXPECT_EQ(selection.fine_grid_retries, 0u) << retries;
    EXPECT_EQ(StageMethodName(selection, RouterStage::Repair), "none") << retries;
    EXPECT_EQ(StageMethodDetail(selection, RouterStage::Repair), "") << retries;
  }
}

TEST(SelectStagesTest, GridRunWithGammaZeroAndNoPassesHasNoDetails) {
  TreeRoutingPolicy policy;
  policy.prim_dijkstra_gamma = 0;
  const RouterStageSelection selection = SelectStages(RoutingConfig{}, policy, GridInputs(0));
  EXPECT_EQ(StageMethodName(selection, RouterStage::NetDecomposition), "minimum-spanning-tree");
  EXPECT_EQ(StageMethodDetail(selection, RouterStage::NetDecomposition), "");
  EXPECT_EQ(StageMethodDetail(selection, RouterStage::Ordering), "");
}

TEST(SelectStagesTest, TopologicalRun) {
  struct Case {
    RealisationOrder order;
    bool obstacle_detour;
    bool instance_analysis;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {RealisationOrder::longest_corridor_first, true, true,
       {"pad-gaps-and-channel", "free-space-visibility", "minimum-spanning-tree", "longest-corridor-first",
        "pad-centre-terminal", "topological-visibility", "topological-assignment", "detour-then-free-space-path"}},
      {RealisationOrder::fewest_vias_first, false, false,
       {"none", "free-space-visibility", "minimum-spanning-tree", "fewest-vias-first", "pad-centre-terminal",
        "topological-visibility", "topological-assignment", "none"}},
  };
  for (const Case& c : cases) {
    RoutingConfig config;
    config.realisation_order = c.order;
    config.obstacle_detour = c.obstacle_detour;
    config.angle_policy = AnglePolicy::octilinear;  // ignored by the topological pipeline
    config.fine_grid_retries = 3;
    TreeRoutingPolicy policy;
    policy.prim_dijkstra_gamma = 500;  // ignored too
    policy.priority_nets = {1};
    const RouterStageSelection selection =
        SelectStages(config, policy, StageSelectionInputs{1, true, c.instance_analysis, 4});
    EXPECT_EQ(Names(selection), c.names);
    EXPECT_EQ(Details(selection), std::vector<std::string>(8, ""));
    EXPECT_FALSE(selection.eight_connected);
    EXPECT_EQ(selection.prim_dijkstra_gamma, 0u);
    EXPECT_EQ(selection.fine_grid_retries, 0u);
    EXPECT_EQ(selection.access_rings, 0u);
    EXPECT_EQ(selection.routing_passes, 1u);
  }
}

TEST(TreeNetOrderTest, Names) {
  const std::vector<std::string_view> names{"ascending-id",           "descending-id",      "most-terminals-first",
                                            "fewest-terminals-first", "bounding-box-rules", "shortest-first",
                                            "seeded-shuffle"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(TreeNetOrderName(static_cast<TreeNetOrder>(i)), names[i]);
  }
  EXPECT_EQ(TreeNetOrderName(static_cast<TreeNetOrder>(7)), "unknown");
  EXPECT_EQ(TreeNetOrderName(static_cast<TreeNetOrder>(-1)), "unknown");
}

}  // namespace
}  // namespace router::routing
