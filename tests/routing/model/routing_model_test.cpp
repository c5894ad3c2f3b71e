#include "routing/model/routing_model.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace router::routing {
namespace {

std::vector<std::string> NumberedNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("L" + std::to_string(i) + ".Cu");
  return names;
}

// The message a refused layer index carries, checked through the exception.
template <typename F>
std::string OutOfRangeMessage(F&& f) {
  try {
    f();
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "<no exception>";
}

// ---------------------------------------------------------------------------
// Stack-up and layers

TEST(MakeRoutingLayerTest, AcceptsBelow64AndRefusesFrom64WithItsMessage) {
  EXPECT_EQ(MakeRoutingLayer(0), 0);
  EXPECT_EQ(MakeRoutingLayer(63), 63);
  EXPECT_EQ(OutOfRangeMessage([] { MakeRoutingLayer(64); }), "routing layer index 64 exceeds 63");
  EXPECT_EQ(OutOfRangeMessage([] { MakeRoutingLayer(std::numeric_limits<uint64_t>::max()); }),
            "routing layer index 18446744073709551615 exceeds 63");
}

TEST(RoutingStackupTest, DefaultIsFrontAndBackCopperBothEnabled) {
  const RoutingStackup s;
  EXPECT_EQ(s.Count(), 2u);
  EXPECT_EQ(s.Front(), 0);
  EXPECT_EQ(s.Back(), 1);
  EXPECT_EQ(s.Find("B.Cu"), RoutingLayer{1});
  EXPECT_EQ(s.Find("b.cu"), std::nullopt);
  EXPECT_EQ(s.Find("B.Cu "), std::nullopt);
  EXPECT_EQ(s.EnabledCount(), 2u);
  EXPECT_TRUE(s.Valid());
  EXPECT_EQ(s.Name(0), "F.Cu");
}

TEST(RoutingStackupTest, EmptyStackupAnswersWithoutThrowing) {
  const RoutingStackup s({}, {});
  EXPECT_EQ(s.Count(), 0u);
  EXPECT_EQ(s.Front(), 0);
  EXPECT_EQ(s.Back(), 0);
  EXPECT_EQ(s.Find("F.Cu"), std::nullopt);
  EXPECT_EQ(s.Find(""), std::nullopt);
  EXPECT_EQ(s.EnabledCount(), 0u);
  EXPECT_FALSE(s.Valid());
}

TEST(RoutingStackupTest, AccessorsPastTheEndGiveEmptyAndFalse) {
  const RoutingStackup s;
  EXPECT_EQ(s.Name(5), "");
  EXPECT_EQ(LayerName(s, 5), "");
  EXPECT_FALSE(s.Enabled(5));
  EXPECT_FALSE(s.Contains(5));
  EXPECT_TRUE(s.Contains(1));
}

TEST(RoutingStackupTest, ConstructorFitsTheFlagsToTheNames) {
  const RoutingStackup fewer({"A", "B", "C"}, {false});
  EXPECT_EQ(fewer.enabled, (std::vector<bool>{false, true, true}));
  const RoutingStackup more({"A", "B"}, {false, true, false});
  EXPECT_EQ(more.enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(more.EnabledCount(), 1u);
  EXPECT_FALSE(more.Enabled(0));
  EXPECT_TRUE(more.Enabled(1));
}

TEST(RoutingStackupTest, FlagsLeftShorterThanNamesReadFalseAndMakeItInvalid) {
  RoutingStackup s({"A", "B", "C"}, {});
  s.enabled.resize(1);
  EXPECT_FALSE(s.Enabled(2));
  EXPECT_FALSE(s.Valid());
}

TEST(RoutingStackupTest, SixtyFourLayersAreTheLimit) {
  const RoutingStackup at_limit(NumberedNames(64), {});
  EXPECT_TRUE(at_limit.Valid());
  EXPECT_EQ(at_limit.Back(), 63);
  EXPECT_EQ(RepresentableLayerCount(at_limit), 64u);

  const RoutingStackup over(NumberedNames(65), {});
  EXPECT_FALSE(over.Valid());
  EXPECT_EQ(OutOfRangeMessage([&] { over.Back(); }), "routing layer index 64 exceeds 63");
  EXPECT_EQ(over.Find("L63.Cu"), RoutingLayer{63});
  EXPECT_EQ(OutOfRangeMessage([&] { over.Find("L64.Cu"); }), "routing layer index 64 exceeds 63");
}

TEST(RoutingStackupTest, PerLayerLoopsOverAnOversizedStackupNeverThrow) {
  const RoutingStackup over(NumberedNames(200), {});
  EXPECT_EQ(RepresentableLayerCount(over), 64u);
  Footprint fp;
  fp.layer = "F.Cu";
  Pad through;
  through.layers = {"*.Cu"};
  uint64_t on = 0;
  EXPECT_NO_THROW({
    for (uint64_t i = 0; i < RepresentableLayerCount(over); ++i) {
      if (PadOnLayer(over, through, fp, MakeRoutingLayer(i))) ++on;
    }
  });
  EXPECT_EQ(on, 64u);
  EXPECT_EQ(RepresentableLayerCount(RoutingStackup({}, {})), 0u);
  EXPECT_EQ(RepresentableLayerCount(RoutingStackup()), 2u);
}

TEST(RoutingStackupTest, ValidityRefusesEmptyAndRepeatedNames) {
  struct Case {
    std::vector<std::string> names;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{"F.Cu"}, true},
      {{"F.Cu", "", "B.Cu"}, false},
      {{"F.Cu", "B.Cu", "F.Cu"}, false},
      {{"F.Cu", "In1.Cu", "B.Cu"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoutingStackup(c.names, {}).Valid(), c.valid) << c.names.size();
  }
  const RoutingStackup with_empty({"F.Cu", "", "B.Cu"}, {});
  EXPECT_EQ(with_empty.Find(""), RoutingLayer{1});
  const RoutingStackup repeated({"F.Cu", "B.Cu", "F.Cu"}, {});
  EXPECT_EQ(repeated.Find("F.Cu"), RoutingLayer{0});
}

TEST(RoutingStackupTest, ValidDoesNotAskForAnEnabledLayer) {
  const RoutingStackup none_enabled({"F.Cu", "B.Cu"}, {false, false});
  EXPECT_TRUE(none_enabled.Valid());
  EXPECT_EQ(none_enabled.EnabledCount(), 0u);
}

TEST(RoutingStackupTest, CopiesAreIndependent) {
  RoutingStackup a;
  RoutingStackup b = a;
  b.names[0] = "X.Cu";
  b.enabled[1] = false;
  EXPECT_EQ(a.Name(0), "F.Cu");
  EXPECT_TRUE(a.Enabled(1));
}

Board FourLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true},    {37, "F.SilkS", false}, {1, "In1.Cu", true},
                  {2, "In2.Cu", true},  {31, "B.Cu", true},     {44, "Edge.Cuts", false}};
  return board;
}

TEST(RoutingStackupTest, BoardGivesItsCopperLayersInBoardOrderAllEnabled) {
  const Board board = FourLayerBoard();
  const RoutingStackup s = RoutingStackupForBoard(board);
  EXPECT_EQ(s.names, (std::vector<std::string>{"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}));
  EXPECT_EQ(s.EnabledCount(), 4u);

  const RoutingStackup disabled({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, false, true});
  EXPECT_TRUE(RoutingStackupMatchesBoard(disabled, board));
  const RoutingStackup swapped({"F.Cu", "In2.Cu", "In1.Cu", "B.Cu"}, {});
  EXPECT_FALSE(RoutingStackupMatchesBoard(swapped, board));
  EXPECT_FALSE(RoutingStackupMatchesBoard(RoutingStackup(), board));
}

TEST(RoutingStackupTest, BoardOfMoreThan64CopperLayersGivesAnInvalidStackup) {
  Board board;
  for (int i = 0; i < 70; ++i) board.layers.push_back({i, "In" + std::to_string(i) + ".Cu", true});
  const RoutingStackup s = RoutingStackupForBoard(board);
  EXPECT_EQ(s.Count(), 70u);
  EXPECT_FALSE(s.Valid());
  EXPECT_TRUE(RoutingStackupMatchesBoard(s, board));
}

TEST(PadOnLayerTest, ListedLayersWildcardAndFootprintSide) {
  const RoutingStackup s;
  Footprint front;
  front.layer = "F.Cu";
  Footprint back;
  back.layer = "B.Cu";
  Pad through;
  through.layers = {"*.Cu", "*.Mask"};
  Pad smd_front;
  smd_front.layers = {"F.Cu", "F.Paste"};
  Pad unlisted;
  Pad other_wildcard;
  other_wildcard.layers = {"F&B.Cu"};

  struct Case {
    const Pad* pad;
    const Footprint* fp;
    RoutingLayer layer;
    bool on;
  };
  const std::vector<Case> cases = {
      {&through, &front, 0, true},        {&through, &front, 1, true},
      {&smd_front, &front, 0, true},      {&smd_front, &back, 1, false},
      {&unlisted, &back, 1, true},        {&unlisted, &back, 0, false},
      {&other_wildcard, &front, 0, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(PadOnLayer(s, *cases[i].pad, *cases[i].fp, cases[i].layer), cases[i].on) << i;
  }
}

// ---------------------------------------------------------------------------
// Routing configuration

TEST(RoutingConfigTest, DefaultsOfTheRecord) {
  const RoutingConfig c;
  EXPECT_EQ(c.grid_step, 500000);
  EXPECT_EQ(c.output_resolution, 1);
  EXPECT_EQ(c.trace_width, 250000);
  EXPECT_EQ(c.clearance, 250000);
  EXPECT_EQ(c.via_diameter, 800000);
  EXPECT_EQ(c.via_drill, 400000);
  EXPECT_EQ(c.via_cost, 10000000);
  EXPECT_EQ(c.search_expansions, 250000u);
  EXPECT_EQ(c.crossing_cost, 50000000);
  EXPECT_EQ(c.angle_policy, AnglePolicy::orthogonal);
  EXPECT_EQ(c.pour_islands_mode, PourIslandsMode::refuse);
  EXPECT_EQ(c.maximum_events, 10000u);
  EXPECT_EQ(c.plane_fanout_doglegs, (std::vector<int64_t>{300000, 500000, 750000, 1000000, 1500000}));
  EXPECT_EQ(c.via_cost_ladder,
            (std::vector<int64_t>{500000, 2000000, 5000000, 10000000, 25000000, 60000000}));
  EXPECT_EQ(c.stackup.names, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_EQ(c.via_in_pad, ViaInPadPolicy{});
  EXPECT_TRUE(c.via_in_pad.grid_arrays);
  EXPECT_TRUE(c.via_in_pad.exposed_pads);
  EXPECT_FALSE(c.via_in_pad.leaded_and_no_lead);
  EXPECT_EQ(c.via_in_pad.mode, ViaInPadMode::none);
  EXPECT_TRUE(c.use_legality_cache);
  EXPECT_EQ(c.broad_phase, nullptr);
  EXPECT_EQ(c.legality_cache, nullptr);
  EXPECT_EQ(c.refusal_history, nullptr);
  EXPECT_EQ(c.step_preferences, nullptr);
  EXPECT_EQ(c.prefill_threads, 0);
  EXPECT_EQ(c.realisation_order, RealisationOrder::longest_corridor_first);
  EXPECT_EQ(c.minimum_grid_step, 25000);
  EXPECT_TRUE(c.exact_obstacle_shapes);
}

TEST(RoutingConfigTest, ForNetTakesEachOwnValueIndependently) {
  RoutingConfig c;
  c.net_rules.resize(8);
  c.net_rules[3] = NetRule{300000, 0, 0, 350000, 0};
  const RoutingConfig three = c.ForNet(3);
  EXPECT_EQ(three.trace_width, 300000);
  EXPECT_EQ(three.via_diameter, 800000);
  EXPECT_EQ(three.via_drill, 350000);
  EXPECT_EQ(three.clearance, c.clearance);
  EXPECT_EQ(three.net_rules, c.net_rules);

  // Net 0, negative nets and nets without an entry: an exact copy.
  c.net_rules[0] = NetRule{999, 999, 999, 999, 999};
  for (int32_t net : {0, -1, 8, 1000, std::numeric_limits<int32_t>::min()}) {
    const RoutingConfig copy = c.ForNet(net);
    EXPECT_EQ(copy.trace_width, c.trace_width) << net;
    EXPECT_EQ(copy.via_diameter, c.via_diameter) << net;
    EXPECT_EQ(copy.via_drill, c.via_drill) << net;
  }
}

TEST(RoutingConfigTest, ForNetSharesThePointerFields) {
  RoutingConfig c;
  auto* cache = reinterpret_cast<LegalityCache*>(&c);
  c.legality_cache = cache;
  EXPECT_EQ(c.ForNet(1).legality_cache, cache);
}

TEST(RoutingConfigTest, RuleForReadsTheIdUnsigned) {
  RoutingConfig c;
  c.net_rules.resize(3);
  c.net_rules[0].width = 11;
  c.net_rules[2].width = 22;
  EXPECT_EQ(c.RuleFor(0).width, 11);
  EXPECT_EQ(c.RuleFor(2).width, 22);
  EXPECT_EQ(c.RuleFor(3), NetRule{});
  EXPECT_EQ(c.RuleFor(-1), NetRule{});
  EXPECT_EQ(&c.RuleFor(-1), &c.RuleFor(99));
}

TEST(RoutingConfigTest, ClearanceBetweenTable) {
  RoutingConfig c;
  c.net_rules.resize(10);
  c.net_rules[5].clearance = 400000;
  EXPECT_EQ(c.ClearanceBetween(1, 2), 250000);
  // A net's own clearance holds against every net, net 0 included, in both
  // orders.
  for (int32_t other : {0, 1, 7, 42, -1}) {
    EXPECT_EQ(c.ClearanceBetween(5, other), 400000) << other;
    EXPECT_EQ(c.ClearanceBetween(other, 5), 400000) << other;
  }

  RoutingConfig two;
  two.net_rules.resize(10);
  two.net_rules[5].clearance = 100000;
  two.net_rules[6].clearance = 150000;
  EXPECT_EQ(two.ClearanceBetween(5, 6), 150000);
  EXPECT_EQ(two.ClearanceBetween(6, 5), 150000);
  EXPECT_EQ(two.ClearanceBetween(5, 1), 250000);
  EXPECT_EQ(two.ClearanceBetween(0, 6), 250000);
  // Entry 0 is never consulted as net 0's own value.
  two.net_rules[0].clearance = 900000;
  EXPECT_EQ(two.ClearanceBetween(0, 1), 250000);
}

TEST(RoutingConfigTest, PairRulesWorkInEitherOrderAndTakeTheLargest) {
  RoutingConfig c;
  c.pair_clearances.push_back({"hv", {3, 7}, {9}, 600000});
  struct Case {
    int32_t a, b;
    int64_t pair;
  };
  for (const Case& k : std::vector<Case>{{3, 9, 600000}, {9, 7, 600000}, {3, 7, 0}, {9, 9, 0}, {4, 9, 0}}) {
    EXPECT_EQ(c.PairClearance(k.a, k.b), k.pair) << k.a << "," << k.b;
  }
  c.pair_clearances.push_back({"again", {9}, {3}, 500000});
  EXPECT_EQ(c.PairClearance(3, 9), 600000);
  c.pair_clearances.push_back({"negative", {1}, {2}, -5});
  EXPECT_EQ(c.PairClearance(1, 2), 0);
  c.pair_clearances.push_back({"empty", {}, {}, 900000});
  EXPECT_EQ(c.PairClearance(1, 2), 0);
  // The pair clearance raises the net clearance.
  EXPECT_EQ(c.ClearanceBetween(7, 9), 600000);
  EXPECT_EQ(c.ClearanceBetween(1, 2), 250000);
}

TEST(RoutingConfigTest, SortRuleNetListsMakesEveryListedNetFindable) {
  RoutingConfig c;
  c.pair_clearances.push_back({"hv", {40, 3, 17, 3}, {9, 2, 9}, 600000});
  AreaRule area;
  area.nets = {12, 5, 12, 1};
  c.area_rules.push_back(area);
  // As filled, the lower-bound lookups miss nets of an unsorted list.
  EXPECT_EQ(c.PairClearance(3, 2), 0);
  EXPECT_FALSE(AreaRuleForNet(c.area_rules[0], 1));

  SortRuleNetLists(c);
  EXPECT_EQ(c.pair_clearances[0].first, (std::vector<int32_t>{3, 17, 40}));
  EXPECT_EQ(c.pair_clearances[0].second, (std::vector<int32_t>{2, 9}));
  EXPECT_EQ(c.area_rules[0].nets, (std::vector<int32_t>{1, 5, 12}));
  for (int32_t a : {3, 17, 40}) {
    for (int32_t b : {2, 9}) {
      EXPECT_EQ(c.PairClearance(a, b), 600000) << a << "," << b;
      EXPECT_EQ(c.PairClearance(b, a), 600000) << a << "," << b;
    }
  }
  for (int32_t net : {1, 5, 12}) EXPECT_TRUE(AreaRuleForNet(c.area_rules[0], net)) << net;
  EXPECT_FALSE(AreaRuleForNet(c.area_rules[0], 4));
}

TEST(AreaRuleTest, NetsAndFootprintRules) {
  AreaRule courtyard;
  courtyard.pad_footprint = "U1";
  for (int32_t net : {0, 1, 5, -1}) EXPECT_FALSE(AreaRuleForNet(courtyard, net)) << net;
  AreaRule every;
  EXPECT_TRUE(AreaRuleForNet(every, 0));
  EXPECT_TRUE(AreaRuleForNet(every, 77));
  AreaRule some;
  some.nets = {2, 4};
  EXPECT_TRUE(AreaRuleForNet(some, 4));
  EXPECT_FALSE(AreaRuleForNet(some, 3));
}

TEST(AreaRuleTest, LayersByNameFromTheStackup) {
  const RoutingStackup s({"F.Cu", "In1.Cu", "B.Cu"}, {});
  AreaRule inner;
  inner.layers = {"In1.Cu"};
  EXPECT_FALSE(AreaRuleOnLayer(inner, s, std::nullopt));
  EXPECT_TRUE(AreaRuleOnLayer(inner, s, RoutingLayer{1}));
  EXPECT_FALSE(AreaRuleOnLayer(inner, s, RoutingLayer{0}));
  EXPECT_FALSE(AreaRuleOnLayer(inner, s, RoutingLayer{7}));
  AreaRule all;
  EXPECT_TRUE(AreaRuleOnLayer(all, s, std::nullopt));
  EXPECT_TRUE(AreaRuleOnLayer(all, s, RoutingLayer{7}));
  AreaRule other_case;
  other_case.layers = {"in1.cu"};
  EXPECT_FALSE(AreaRuleOnLayer(other_case, s, RoutingLayer{1}));
}

// ---------------------------------------------------------------------------
// Previews, arcs and issues

TEST(AnglePolicyTest, NamesAndParsing) {
  EXPECT_EQ(AnglePolicyName(AnglePolicy::orthogonal), "orthogonal");
  EXPECT_EQ(AnglePolicyName(AnglePolicy::octilinear), "octilinear");
  EXPECT_EQ(AnglePolicyName(AnglePolicy::any_angle), "any-angle");
  EXPECT_EQ(AnglePolicyName(static_cast<AnglePolicy>(7)), "orthogonal");
  struct Case {
    const char* text;
    std::optional<AnglePolicy> policy;
  };
  const std::vector<Case> cases = {
      {"orthogonal", AnglePolicy::orthogonal}, {"octilinear", AnglePolicy::octilinear},
      {"any-angle", AnglePolicy::any_angle},   {"any", AnglePolicy::any_angle},
      {"Octilinear", std::nullopt},            {"", std::nullopt},
      {"any_angle", std::nullopt},             {" octilinear", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AnglePolicyFromName(c.text), c.policy) << c.text;
}

TEST(RouteArcTest, IssueCodes) {
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::none), "");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::coordinate_out_of_range), "ARC_COORDINATE_OUT_OF_RANGE");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::width_non_positive), "ARC_WIDTH_NON_POSITIVE");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::points_coincident), "ARC_POINTS_COINCIDENT");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::points_collinear), "ARC_POINTS_COLLINEAR");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::radius_below_minimum), "ARC_RADIUS_BELOW_MINIMUM");
  EXPECT_EQ(RouteArcIssueCode(RouteArcIssue::radius_above_maximum), "ARC_RADIUS_ABOVE_MAXIMUM");
  EXPECT_EQ(RouteArcIssueCode(static_cast<RouteArcIssue>(9)), "ARC_UNKNOWN_ISSUE");
  EXPECT_EQ(RouteArcIssueCode(static_cast<RouteArcIssue>(-1)), "ARC_UNKNOWN_ISSUE");
}

TEST(RouteArcTest, ConstructionCodesInOrder) {
  constexpr int64_t kBig = 2147483647;
  struct Case {
    Point start, mid, end;
    int64_t width;
    RouteArcIssue issue;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {1000, 1000}, {2000, 0}, 100000, RouteArcIssue::none},
      {{0, 0}, {1000, 1000}, {2000, 0}, 0, RouteArcIssue::width_non_positive},
      {{0, 0}, {1000, 1000}, {2000, 0}, -5, RouteArcIssue::width_non_positive},
      {{0, 0}, {2000, 0}, {2000, 0}, 100000, RouteArcIssue::points_coincident},
      {{0, 0}, {0, 0}, {2000, 0}, 100000, RouteArcIssue::points_coincident},
      {{0, 0}, {1000, 0}, {2000, 0}, 100000, RouteArcIssue::points_collinear},
      // The coordinate test comes first, even before the width.
      {{-kBig - 1, 0}, {1000, 1000}, {2000, 0}, 0, RouteArcIssue::coordinate_out_of_range},
      {{0, 0}, {1000, -kBig - 1}, {2000, 0}, 100000, RouteArcIssue::coordinate_out_of_range},
      {{0, 0}, {1000, 1000}, {kBig + 1, 0}, 100000, RouteArcIssue::coordinate_out_of_range},
      {{-kBig, 0}, {0, kBig}, {kBig, 0}, 100000, RouteArcIssue::none},
      // Radius limits: about 0.707 nm is too small, exactly 1 nm is fine.
      {{0, 0}, {1, 1}, {1, 0}, 1, RouteArcIssue::radius_below_minimum},
      {{0, 0}, {1, 1}, {2, 0}, 1, RouteArcIssue::none},
      {{-2000000000, 0}, {0, 1}, {2000000000, 0}, 1, RouteArcIssue::radius_above_maximum},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto r = ConstructRouteArc(c.start, c.mid, c.end, 1, c.width, 17);
    EXPECT_EQ(r.issue, c.issue) << i;
    EXPECT_EQ(r.Valid(), c.issue == RouteArcIssue::none) << i;
    // The arc always carries what was passed in.
    EXPECT_EQ(r.arc, (RouteArc{c.start, c.mid, c.end, 1, c.width, 17})) << i;
  }
}

TEST(RouteArcTest, RadiusLimitsAreExactAtTheLargestRadius) {
  // A semicircle of radius R through (-R, 0), (0, R), (R, 0): R = 2^31 - 1 is
  // the largest radius accepted; the points can't name a larger semicircle
  // inside the coordinate range, so check a circle just past the limit from a
  // chord: ends (-R, 0), (R, 0) and a middle point 1 nm lower than the top.
  constexpr int64_t R = 2147483647;
  EXPECT_EQ(ConstructRouteArc({-R, 0}, {0, R}, {R, 0}, 0, 1, 0).issue, RouteArcIssue::none);
  EXPECT_EQ(ConstructRouteArc({-R, 0}, {0, R - 1}, {R, 0}, 0, 1, 0).issue,
            RouteArcIssue::radius_above_maximum);
  // Radius exactly 1: a quarter of the unit circle through lattice points.
  EXPECT_EQ(ConstructRouteArc({1, 0}, {0, 1}, {-1, 0}, 0, 1, 0).issue, RouteArcIssue::none);
}

TEST(RouteLengthTest, EuclideanLength) {
  struct Case {
    Point a, b;
    int64_t length;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {3, 4}, 5},      {{0, 0}, {1, 1}, 1},         {{0, 0}, {1, 2}, 2},
      {{5, 5}, {5, 5}, 0},      {{0, 0}, {-7, 0}, 7},         {{2, 9}, {2, -1}, 10},
      {{0, 0}, {1, 3}, 3},      {{0, 0}, {2, 3}, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(RouteSegmentLengthNm(c.a, c.b), c.length) << c.b.x << "," << c.b.y;
}

TEST(RouteLengthTest, OctilinearLength) {
  struct Case {
    Point a, b;
    int64_t length;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {3, 3}, 4},
      {{0, 0}, {7, -7}, 10},
      {{0, 0}, {1000000, 1000000}, 1414214},
      {{0, 0}, {3, 1}, 4},
      {{0, 0}, {0, 0}, 0},
      {{0, 0}, {0, -12}, 12},
      {{10, 10}, {10 - 2500000, 10 - 2500000}, 3535535},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RouteSegmentOctilinearLengthNm(c.a, c.b), c.length) << c.b.x << "," << c.b.y;
  }
}

TEST(RouteLengthTest, ExtremeCoordinatesSaturateInsteadOfOverflowing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(RouteSegmentLengthNm({kMin, 0}, {kMax, 0}), kMax);
  EXPECT_EQ(RouteSegmentLengthNm({kMin, kMin}, {kMax, kMax}), kMax);
  EXPECT_EQ(RouteSegmentOctilinearLengthNm({kMin, kMin}, {kMax, kMax}), kMax);
  EXPECT_EQ(RouteSegmentOctilinearLengthNm({kMin, 0}, {kMax, 1}), kMax);
}

TEST(PouredNetsTest, EachZoneNetOnceInByteOrder) {
  Board board;
  board.zones.resize(4);
  board.zones[0].net_name = "GND";
  board.zones[1].net_name = "+3V3";
  board.zones[2].net_name = "GND";
  board.zones[3].net_name = "";
  EXPECT_EQ(PouredNetsFromZones(board), (std::vector<std::string>{"+3V3", "GND"}));
  EXPECT_TRUE(PouredNetsFromZones(Board{}).empty());
}

}  // namespace
}  // namespace router::routing
