#include "routing/validation/routing_validator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::AddSmdPad;
using testing::AddThroughPad;
using testing::Codes;
using testing::FixtureBoard;
using testing::FixtureConfig;
using testing::kMm;
using testing::Segment;
using testing::ThroughVia;

// A 20 mm board with nets A (1), B (2), C (3) and D (4):
//   J1 at (3 mm, 10 mm): through pads "1" (net A) and "2" (net B, 2.54 mm
//   below), 1.6 mm across with 0.8 mm holes;
//   J2 at (17 mm, 10 mm): through pad "1" of net A;
//   a board track of net C along y = 15 mm from x = 10 mm to 18 mm;
//   a track keep-out from (14 mm, 2 mm) to (16 mm, 4 mm) on both layers.
Board ValidatorBoard() {
  Board board = FixtureBoard(20 * kMm, 20 * kMm, {"A", "B", "C", "D"});
  const uint64_t j1 = AddFootprint(board, "J1", {3 * kMm, 10 * kMm});
  AddThroughPad(board, j1, "1", {0, 0}, 1600000, 800000, 1);
  AddThroughPad(board, j1, "2", {0, 2540000}, 1600000, 800000, 2);
  const uint64_t j2 = AddFootprint(board, "J2", {17 * kMm, 10 * kMm});
  AddThroughPad(board, j2, "1", {0, 0}, 1600000, 800000, 1);
  board.tracks.push_back(Track{{10 * kMm, 15 * kMm}, {18 * kMm, 15 * kMm}, 250000, "F.Cu", 3, "C"});
  Keepout keepout;
  keepout.name = "K";
  keepout.layers = {"F.Cu", "B.Cu"};
  keepout.polygon = {{14 * kMm, 2 * kMm}, {16 * kMm, 2 * kMm}, {16 * kMm, 4 * kMm}, {14 * kMm, 4 * kMm}};
  keepout.no_vias = false;
  board.keepouts.push_back(keepout);
  return board;
}

RoutingScope ScopeOf(const Board& board, std::vector<std::string_view> names) {
  const RoutingScope scope = ResolveRoutingScope(board, names);
  EXPECT_TRUE(scope.Valid());
  return scope;
}

// Rule checks without the connectivity step, against a model built once.
std::vector<RoutingIssue> RuleFindings(const Board& board, const RoutingConfig& config, const RoutePreview& preview,
                                       const ValidationFocus& focus = {}) {
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  EXPECT_TRUE(geometry.issues.empty());
  const RoutingScope scope = ScopeOf(board, {"A", "B", "C"});
  return ValidateRoutePreview(board, scope, config, preview, focus, geometry, false).issues;
}

struct RuleCase {
  const char* title;
  std::function<void(RoutingConfig&)> configure;
  RoutePreview preview;
  std::vector<RoutingIssue> issues;
};

void NoChange(RoutingConfig&) {}

TEST(ValidateRoutePreviewTest, JudgesEachProposedObjectByItsRules) {
  const Point a{6 * kMm, 6 * kMm};
  const Point b{10 * kMm, 6 * kMm};
  // Two B-net copper pieces ending on a via, so that the via itself is
  // joined on both layers.
  const RouteVia joined_via = ThroughVia({8 * kMm, 8 * kMm}, 2);
  const RouteSegment front_to_via = Segment({6 * kMm, 8 * kMm}, {8 * kMm, 8 * kMm}, 2);
  const RouteSegment back_to_via = Segment({8 * kMm, 8 * kMm}, {10 * kMm, 8 * kMm}, 2, 250000, 1);
  const std::vector<RuleCase> cases = {
      {"a clean segment", NoChange, {{Segment(a, b, 1)}, {}, {}}, {}},
      {"width mismatch", NoChange, {{Segment(a, b, 1, 300000)}, {}, {}}, {{"ROUTING_WIDTH_MISMATCH", "0"}}},
      {"non-orthogonal segment", NoChange, {{Segment(a, {10 * kMm, 8 * kMm}, 1)}, {}, {}},
       {{"ROUTING_NON_ORTHOGONAL_SEGMENT", "0"}}},
      {"a 45-degree segment passes the orthogonal policy", NoChange,
       {{Segment(a, {8 * kMm, 8 * kMm}, 1)}, {}, {}}, {}},
      {"any angle admits it",
       [](RoutingConfig& c) { c.angle_policy = AnglePolicy::any_angle; },
       {{Segment(a, {10 * kMm, 8 * kMm}, 1)}, {}, {}},
       {}},
      {"out of scope", NoChange, {{Segment(a, b, 4)}, {}, {}}, {{"ROUTING_OUT_OF_SCOPE", "0"}}},
      {"outside the outline", NoChange, {{Segment(a, {25 * kMm, 6 * kMm}, 1)}, {}, {}},
       {{"ROUTING_SEGMENT_OUTSIDE_OUTLINE", "0"}}},
      {"keep-out", NoChange, {{Segment({12 * kMm, 3 * kMm}, {18 * kMm, 3 * kMm}, 1)}, {}, {}},
       {{"ROUTING_KEEPOUT_COLLISION", "0"}}},
      {"collision with board copper of another net", NoChange,
       {{Segment({12 * kMm, 12 * kMm}, {12 * kMm, 17 * kMm}, 1)}, {}, {}},
       {{"ROUTING_SEGMENT_COLLISION", "0"}}},
      {"same-net board copper is no collision", NoChange,
       {{Segment({12 * kMm, 12 * kMm}, {12 * kMm, 17 * kMm}, 3)}, {}, {}},
       {}},
      {"the angle decides before the board is asked", NoChange,
       {{Segment({12 * kMm, 12 * kMm}, {13 * kMm, 17 * kMm}, 1)}, {}, {}},
       {{"ROUTING_NON_ORTHOGONAL_SEGMENT", "0"}}},
      {"layer beyond the stack-up", NoChange, {{Segment(a, b, 1, 250000, 5)}, {}, {}},
       {{"ROUTING_LAYER_OUT_OF_RANGE", "0"}}},
      {"disabled layer",
       [](RoutingConfig& c) { c.stackup.enabled = {true, false}; },
       {{Segment(a, b, 1, 250000, 1)}, {}, {}},
       {{"ROUTING_LAYER_DISABLED", "0"}}},
      {"below the net's minimum and off its width",
       [](RoutingConfig& c) {
         c.net_rules.resize(2);
         c.net_rules[1].minimum_width = 300000;
       },
       {{Segment(a, b, 1, 200000)}, {}, {}},
       {{"ROUTING_RULE_TRACK_WIDTH", "net 1: segment 0 is below its minimum"}, {"ROUTING_WIDTH_MISMATCH", "0"}}},
      {"every row of one segment in order",
       [](RoutingConfig& c) {
         c.net_rules.resize(5);
         c.net_rules[4].minimum_width = 300000;
       },
       {{Segment(a, {10 * kMm, 8 * kMm}, 4, 200000, 9)}, {}, {}},
       {{"ROUTING_RULE_TRACK_WIDTH", "net 4: segment 0 is below its minimum"},
        {"ROUTING_OUT_OF_SCOPE", "0"},
        {"ROUTING_WIDTH_MISMATCH", "0"},
        {"ROUTING_LAYER_OUT_OF_RANGE", "0"},
        {"ROUTING_NON_ORTHOGONAL_SEGMENT", "0"}}},
      {"a joined via", NoChange, {{front_to_via, back_to_via}, {}, {joined_via}}, {}},
      {"a disconnected via", NoChange, {{front_to_via}, {}, {joined_via}}, {{"ROUTING_VIA_DISCONNECTED", "0"}}},
      {"via geometry mismatch", NoChange,
       {{front_to_via, back_to_via}, {}, {ThroughVia({8 * kMm, 8 * kMm}, 2, 700000)}},
       {{"ROUTING_VIA_GEOMETRY_MISMATCH", "0"}}},
      {"a blind via", NoChange,
       {{front_to_via, back_to_via}, {}, {RouteVia{{8 * kMm, 8 * kMm}, 800000, 400000, 2, 0, 0}}},
       {{"ROUTING_VIA_SPAN_UNSUPPORTED", "0"}, {"ROUTING_VIA_DISCONNECTED", "0"}}},
      {"a via out of scope", NoChange, {{}, {}, {ThroughVia({8 * kMm, 8 * kMm}, 4)}},
       {{"ROUTING_OUT_OF_SCOPE", "via 0"}, {"ROUTING_VIA_DISCONNECTED", "0"}}},
      {"a via on another net's pad", NoChange,
       {{Segment({3 * kMm, 10 * kMm}, {3 * kMm, 7 * kMm}, 2)}, {}, {ThroughVia({3 * kMm, 10 * kMm}, 2)}},
       {{"ROUTING_SEGMENT_COLLISION", "0"},
        {"ROUTING_VIA_PAD_OVERLAP", "via 0:pad J1:1"},
        {"ROUTING_VIA_COLLISION", "0"},
        {"ROUTING_VIA_DISCONNECTED", "0"}}},
      {"a via outside the outline", NoChange, {{}, {}, {ThroughVia({19900000, 6 * kMm}, 2)}},
       {{"ROUTING_VIA_OUTSIDE_OUTLINE", "0"}, {"ROUTING_VIA_DISCONNECTED", "0"}}},
      {"off-centre contact with a segment of the via's net", NoChange,
       {{front_to_via, back_to_via, Segment({8200000, 6 * kMm}, {8200000, 7800000}, 2)}, {}, {joined_via}},
       {{"ROUTING_VIA_OFF_CENTRE_CONTACT", "via 0:segment 2"}}},
      {"copper passing through the centre continues", NoChange,
       {{front_to_via, Segment({8 * kMm, 8 * kMm}, {8200000, 8 * kMm}, 2, 250000, 1),
         Segment({8200000, 8 * kMm}, {8200000, 10 * kMm}, 2, 250000, 1)},
        {},
        {joined_via}},
       {}},
      {"same-net vias whose discs overlap", NoChange,
       {{front_to_via, back_to_via, Segment({8 * kMm, 8 * kMm}, {8 * kMm, 8700000}, 2)},
        {},
        {joined_via, ThroughVia({8 * kMm, 8700000}, 2)}},
       {{"ROUTING_VIA_DISCONNECTED", "1"}, {"ROUTING_VIA_BORDER_OVERLAP", "via 0:via 1"}}},
      {"same-net vias whose discs only touch", NoChange,
       {{front_to_via, back_to_via, Segment({8 * kMm, 8 * kMm}, {8 * kMm, 8800000}, 2),
         Segment({8 * kMm, 8800000}, {10 * kMm, 8800000}, 2, 250000, 1)},
        {},
        {joined_via, ThroughVia({8 * kMm, 8800000}, 2)}},
       {}},
      {"vias of different nets collide whatever their layers", NoChange,
       {{front_to_via, back_to_via,
         Segment({6 * kMm, 9049999}, {8 * kMm, 9049999}, 1),
         Segment({8 * kMm, 9049999}, {10 * kMm, 9049999}, 1, 250000, 1)},
        {},
        {joined_via, ThroughVia({8 * kMm, 9049999}, 1)}},
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "via 0:via 1"}}},
      {"vias of different nets exactly the clearance apart", NoChange,
       {{front_to_via, back_to_via,
         Segment({6 * kMm, 9050000}, {8 * kMm, 9050000}, 1),
         Segment({8 * kMm, 9050000}, {10 * kMm, 9050000}, 1, 250000, 1)},
        {},
        {joined_via, ThroughVia({8 * kMm, 9050000}, 1)}},
       {}},
      {"an area rule's minimum width inside its polygon",
       [](RoutingConfig& c) {
         AreaRule rule;
         rule.name = "under U9";
         rule.polygon = {{9 * kMm, 5 * kMm}, {11 * kMm, 5 * kMm}, {11 * kMm, 7 * kMm}, {9 * kMm, 7 * kMm}};
         rule.track_width_min = 300000;
         c.area_rules.push_back(rule);
       },
       {{Segment(a, b, 1), Segment({6 * kMm, 12 * kMm}, {10 * kMm, 12 * kMm}, 1)}, {}, {}},
       {{"ROUTING_RULE_TRACK_WIDTH", "under U9: segment 0"}}},
      {"an area rule's largest via",
       [](RoutingConfig& c) {
         AreaRule rule;
         rule.name = "fine";
         rule.polygon = {{7 * kMm, 7 * kMm}, {9 * kMm, 7 * kMm}, {9 * kMm, 9 * kMm}, {7 * kMm, 9 * kMm}};
         rule.via_diameter_max = 600000;
         c.area_rules.push_back(rule);
       },
       {{front_to_via, back_to_via}, {}, {joined_via}},
       {{"ROUTING_RULE_VIA_DIAMETER", "fine: via 0"}}},
      {"an arc outside the outline", NoChange,
       {{}, {RouteArc{{17 * kMm, 6 * kMm}, {21 * kMm, 8 * kMm}, {17 * kMm, 10 * kMm}, 0, 250000, 1}}, {}},
       {{"ROUTING_ARC_OUTSIDE_OUTLINE", "0"}}},
      {"an arc off its width and out of scope", NoChange,
       {{}, {RouteArc{{6 * kMm, 6 * kMm}, {7 * kMm, 7 * kMm}, {8 * kMm, 6 * kMm}, 0, 200000, 4}}, {}},
       {{"ROUTING_OUT_OF_SCOPE", "arc 0"}, {"ROUTING_WIDTH_MISMATCH", "arc 0"}}},
      {"an arc against a segment of another net", NoChange,
       {{Segment({5 * kMm, 7 * kMm}, {9 * kMm, 7 * kMm}, 2)},
        {RouteArc{{6 * kMm, 6 * kMm}, {7 * kMm, 6800000}, {8 * kMm, 6 * kMm}, 0, 250000, 1}},
        {}},
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "arc 0:0"}}},
  };
  const Board board = ValidatorBoard();
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.title);
    RoutingConfig config = FixtureConfig();
    c.configure(config);
    EXPECT_EQ(RuleFindings(board, config, c.preview), c.issues);
  }
}

TEST(ValidateRoutePreviewTest, DifferentNetSegmentsAreLegalExactlyAtTheClearance) {
  const Board board = ValidatorBoard();
  // Centre lines 500000 apart: two half widths of 125000 and the 250000
  // clearance between the copper edges.
  for (const auto& [offset, issues] : std::vector<std::pair<int64_t, std::vector<RoutingIssue>>>{
           {500000, {}},
           {499999, {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "0:1"}}},
       }) {
    SCOPED_TRACE(offset);
    RoutePreview preview;
    preview.segments = {Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 1),
                        Segment({6 * kMm, 6 * kMm + offset}, {10 * kMm, 6 * kMm + offset}, 2)};
    EXPECT_EQ(RuleFindings(board, FixtureConfig(), preview), issues);
    // On different layers they never collide.
    preview.segments[1].layer = 1;
    EXPECT_EQ(RuleFindings(board, FixtureConfig(), preview), std::vector<RoutingIssue>{});
  }
}

// A via's hole keeps the hole clearance from other nets' copper, board
// copper and proposed copper alike, beyond what its copper keeps: a 0.6 mm
// via with a 0.4 mm drill under a 0.1 mm clearance and a 0.25 mm hole
// clearance keeps its centre 0.575 mm from a 0.25 mm track's centre line.
TEST(ValidateRoutePreviewTest, ViaHolesKeepTheHoleClearanceFromOtherNetsCopper) {
  const Board board = ValidatorBoard();
  RoutingConfig config = FixtureConfig();
  config.clearance = 100000;
  config.hole_clearance = 250000;
  config.via_diameter = 600000;
  config.via_drill = 400000;
  const auto via_with_legs = [](Point at) {
    RoutePreview preview;
    preview.vias = {ThroughVia(at, 1, 600000, 400000)};
    preview.segments = {Segment(at, {at.x, at.y - 2 * kMm}, 1), Segment(at, {at.x, at.y - 2 * kMm}, 1, 250000, 1)};
    return preview;
  };
  for (const auto& [offset, board_issues, preview_issues] :
       std::vector<std::tuple<int64_t, std::vector<RoutingIssue>, std::vector<RoutingIssue>>>{
           {575000, {}, {}},
           {574999, {{"ROUTING_HOLE_CLEARANCE", "via 0"}}, {{"ROUTING_HOLE_CLEARANCE", "via 0:segment 2"}}},
           {524999, {{"ROUTING_VIA_COLLISION", "0"}}, {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "via 0:segment 2"}}},
       }) {
    SCOPED_TRACE(offset);
    // Net C's board track runs along y = 15 mm.
    EXPECT_EQ(RuleFindings(board, config, via_with_legs({12 * kMm, 15 * kMm - offset})), board_issues);
    // A proposed track of net C along y = 5 mm.
    RoutePreview preview = via_with_legs({12 * kMm, 5 * kMm - offset});
    preview.segments.push_back(Segment({8 * kMm, 5 * kMm}, {16 * kMm, 5 * kMm}, 3));
    EXPECT_EQ(RuleFindings(board, config, preview), preview_issues);
  }
}

TEST(ValidateRoutePreviewTest, CollisionsAreReportedLowerIndexFirst) {
  const Board board = ValidatorBoard();
  RoutePreview preview;
  preview.segments = {Segment({6 * kMm, 8 * kMm}, {10 * kMm, 8 * kMm}, 3),
                      Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 1),
                      Segment({6 * kMm, 6200000}, {10 * kMm, 6200000}, 2),
                      Segment({6 * kMm, 7900000}, {10 * kMm, 7900000}, 2)};
  EXPECT_EQ(RuleFindings(board, FixtureConfig(), preview),
            (std::vector<RoutingIssue>{{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "0:3"},
                                       {"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "1:2"}}));
}

TEST(ValidateRoutePreviewTest, AreaClearanceReplacesTheNetsOwnClearances) {
  const Board board = ValidatorBoard();
  RoutePreview preview;
  preview.segments = {Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 1),
                      Segment({6 * kMm, 6400000}, {10 * kMm, 6400000}, 2)};
  RoutingConfig config = FixtureConfig();
  config.net_rules.resize(3);
  config.net_rules[1].clearance = 400000;
  EXPECT_EQ(Codes(RuleFindings(board, config, preview)),
            std::vector<std::string>{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION"});
  AreaRule rule;
  rule.name = "dense";
  rule.polygon = {{5 * kMm, 5 * kMm}, {11 * kMm, 5 * kMm}, {11 * kMm, 7 * kMm}, {5 * kMm, 7 * kMm}};
  rule.clearance = 100000;
  config.area_rules.push_back(rule);
  EXPECT_EQ(RuleFindings(board, config, preview), std::vector<RoutingIssue>{});
  // Only a pair rule raises the area's value.
  config.pair_clearances.push_back(NetPairClearance{"AB", {1}, {2}, 300000});
  EXPECT_EQ(Codes(RuleFindings(board, config, preview)),
            std::vector<std::string>{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION"});
}

TEST(ValidateRoutePreviewTest, HoleSpacingIsJudgedOnceFromTheEarlierVia) {
  const Board board = ValidatorBoard();
  RoutingConfig config = FixtureConfig();
  config.spacing_rules.push_back(HoleSpacing{false, false, 1000000});
  RoutePreview preview;
  preview.segments = {Segment({6 * kMm, 8 * kMm}, {8 * kMm, 8 * kMm}, 2),
                      Segment({8 * kMm, 8 * kMm}, {8 * kMm, 9 * kMm}, 2, 250000, 1),
                      Segment({8 * kMm, 9 * kMm}, {10 * kMm, 9 * kMm}, 2)};
  preview.vias = {ThroughVia({8 * kMm, 8 * kMm}, 2), ThroughVia({8 * kMm, 9 * kMm}, 2)};
  const auto issues = RuleFindings(board, config, preview);
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{
                        {"ROUTING_HOLE_TO_HOLE",
                         "via 0 at 8000000,8000000: hole too near the hole at 8000000,9000000"}}));
  config.spacing_rules.clear();
  EXPECT_EQ(RuleFindings(board, config, preview), std::vector<RoutingIssue>{});
}

TEST(ValidateRoutePreviewTest, TerminalsDisconnectedUntilATrackJoinsThem) {
  const Board board = ValidatorBoard();
  const RoutingScope scope = ScopeOf(board, {"A"});
  RoutePreview preview;
  EXPECT_EQ(ValidateRoutePreview(board, scope, FixtureConfig(), preview).issues,
            (std::vector<RoutingIssue>{{"ROUTING_TERMINALS_DISCONNECTED", "net 1"}}));
  preview.segments.push_back(Segment({3 * kMm, 10 * kMm}, {17 * kMm, 10 * kMm}, 1));
  EXPECT_EQ(ValidateRoutePreview(board, scope, FixtureConfig(), preview).issues, std::vector<RoutingIssue>{});

  // The four-argument form and an empty focus agree; without the flag no
  // connectivity finding appears.
  preview.segments.clear();
  EXPECT_EQ(ValidateRoutePreview(board, scope, FixtureConfig(), preview, ValidationFocus{}).issues,
            ValidateRoutePreview(board, scope, FixtureConfig(), preview).issues);
  const RoutingGeometry geometry = BuildRoutingGeometry(board, FixtureConfig());
  EXPECT_TRUE(ValidateRoutePreview(board, scope, FixtureConfig(), preview, {}, geometry, false).Valid());
}

TEST(ValidateRoutePreviewTest, UnresolvedScopeComesAfterCapabilityAndEveryObjectIsOutOfScope) {
  Board board = ValidatorBoard();
  board.footprints[0].pads[0].shape = "trapezoid";
  RoutePreview preview;
  preview.segments = {Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 1)};
  const auto issues = ValidateRoutePreview(board, RoutingScope{}, FixtureConfig(), preview).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{{"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape trapezoid, count 1"},
                                              {"ROUTING_SCOPE_UNRESOLVED", ""},
                                              {"ROUTING_OUT_OF_SCOPE", "0"}}));
}

TEST(ValidateRoutePreviewTest, FocusSkipsOtherNetsOwnFaultsButNotTheirCollisionsWithIt) {
  const Board board = ValidatorBoard();
  RoutingConfig config = FixtureConfig();
  AreaRule rule;
  rule.name = "narrow";
  rule.polygon = {{5 * kMm, 11 * kMm}, {11 * kMm, 11 * kMm}, {11 * kMm, 13 * kMm}, {5 * kMm, 13 * kMm}};
  rule.track_width_min = 300000;
  config.area_rules.push_back(rule);
  RoutePreview preview;
  preview.segments = {
      Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 1),                 // 0: focus, clean
      Segment({6 * kMm, 6300000}, {10 * kMm, 6300000}, 2),                 // 1: B, too close to 0
      Segment({6 * kMm, 9 * kMm}, {10 * kMm, 8 * kMm}, 2),                 // 2: B, not orthogonal
      Segment({6 * kMm, 9500000}, {10 * kMm, 9500000}, 3),                 // 3: C
      Segment({6 * kMm, 9700000}, {10 * kMm, 9700000}, 2),                 // 4: B, too close to 3
      Segment({6 * kMm, 12 * kMm}, {10 * kMm, 12 * kMm}, 2),               // 5: B, in the area rule
  };
  const auto everything = Codes(RuleFindings(board, config, preview));
  EXPECT_EQ(everything, (std::vector<std::string>{"ROUTING_NON_ORTHOGONAL_SEGMENT",
                                                  "ROUTING_PREVIEW_DIFFERENT_NET_COLLISION",
                                                  "ROUTING_PREVIEW_DIFFERENT_NET_COLLISION",
                                                  "ROUTING_RULE_TRACK_WIDTH"}));
  const auto focused = RuleFindings(board, config, preview, ValidationFocus{{1}});
  EXPECT_EQ(focused, (std::vector<RoutingIssue>{{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "0:1"}}));
}

TEST(ValidateRoutePreviewTest, FocusNetOutsideTheScopeIsReportedOutOfScopeOnly) {
  const Board board = ValidatorBoard();
  const RoutingScope scope = ScopeOf(board, {"B"});
  RoutePreview preview;
  preview.segments = {Segment({3 * kMm, 7 * kMm}, {17 * kMm, 7 * kMm}, 1)};
  const auto issues = ValidateRoutePreview(board, scope, FixtureConfig(), preview, ValidationFocus{{1}}).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{{"ROUTING_OUT_OF_SCOPE", "0"}}));
}

TEST(ValidateRoutePreviewTest, SecondCallWithTheSameModelGivesTheSameReport) {
  const Board board = ValidatorBoard();
  const RoutingConfig config = FixtureConfig();
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const RoutingScope scope = ScopeOf(board, {"A", "B"});
  RoutePreview preview;
  preview.segments = {Segment({12 * kMm, 12 * kMm}, {12 * kMm, 17 * kMm}, 1),
                      Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 2, 300000)};
  const auto first = ValidateRoutePreview(board, scope, config, preview, {}, geometry, true);
  EXPECT_GT(geometry.verdict_memo.Size(), 0u);
  const auto second = ValidateRoutePreview(board, scope, config, preview, {}, geometry, true);
  EXPECT_EQ(first.issues, second.issues);
  EXPECT_FALSE(first.Valid());
}

TEST(ValidateRoutePreviewTest, WithoutAnOutlineEverySegmentPassingTheAngleTestIsOutside) {
  Board board = ValidatorBoard();
  board.graphics.clear();
  RoutePreview preview;
  preview.segments = {Segment({6 * kMm, 6 * kMm}, {8 * kMm, 8 * kMm}, 1),
                      Segment({6 * kMm, 6 * kMm}, {8 * kMm, 7 * kMm}, 1)};
  const auto codes = Codes(ValidateRoutePreview(board, ScopeOf(board, {"A"}), FixtureConfig(), preview, {},
                                                BuildRoutingGeometry(board, FixtureConfig()), false)
                               .issues);
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes.front(), "ROUTING_OUTLINE_MISSING");
  // The obstacle model's own findings come next, then the segments.
  EXPECT_EQ(std::vector<std::string>(codes.end() - 2, codes.end()),
            (std::vector<std::string>{"ROUTING_SEGMENT_OUTSIDE_OUTLINE", "ROUTING_NON_ORTHOGONAL_SEGMENT"}));
}

TEST(ValidateRoutePreviewTest, ArcWithoutACoverIsComparedWithEveryArcOfAnotherNet) {
  const Board board = ValidatorBoard();
  RoutePreview preview;
  // Collinear points: no circle, so no cover and no box.
  preview.arcs = {RouteArc{{6 * kMm, 6 * kMm}, {7 * kMm, 6 * kMm}, {8 * kMm, 6 * kMm}, 0, 250000, 1},
                  RouteArc{{6 * kMm, 16 * kMm}, {7 * kMm, 17 * kMm}, {8 * kMm, 16 * kMm}, 0, 250000, 2},
                  RouteArc{{10 * kMm, 16 * kMm}, {11 * kMm, 17 * kMm}, {12 * kMm, 16 * kMm}, 1, 250000, 2}};
  EXPECT_EQ(RuleFindings(board, FixtureConfig(), preview),
            (std::vector<RoutingIssue>{{"ROUTING_ARC_UNBOUNDED", "0"},
                                       {"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "arc 0:arc 1"}}));
}

TEST(ValidateRoutePreviewTest, OversizedStackupIsReportedWithoutThrowing) {
  Board board = ValidatorBoard();
  std::vector<std::string> names{"F.Cu"};
  for (int i = 1; i < 65; ++i) names.push_back("In" + std::to_string(i) + ".Cu");
  names.push_back("B.Cu");
  RoutingConfig config = FixtureConfig();
  config.stackup = RoutingStackup(names, {});
  board.layers.clear();
  for (size_t i = 0; i < names.size(); ++i) board.layers.push_back(Layer{static_cast<int32_t>(i), names[i], true});
  RoutePreview preview;
  preview.segments = {Segment({3 * kMm, 10 * kMm}, {17 * kMm, 10 * kMm}, 1, 250000, 65),
                      Segment({6 * kMm, 6 * kMm}, {10 * kMm, 6 * kMm}, 2, 250000, 63)};
  preview.vias = {RouteVia{{8 * kMm, 8 * kMm}, 800000, 400000, 2, 0, 65}};
  preview.arcs = {RouteArc{{6 * kMm, 6 * kMm}, {7 * kMm, 7 * kMm}, {8 * kMm, 6 * kMm}, 64, 250000, 1}};
  board.tracks.push_back(Track{{3 * kMm, 10 * kMm}, {5 * kMm, 10 * kMm}, 250000, "B.Cu", 1, "A"});
  board.zones.push_back(Zone{});
  board.zones.back().net = 1;
  board.zones.back().layers = {"B.Cu"};
  board.zones.back().fills = {{{2 * kMm, 9 * kMm}, {4 * kMm, 9 * kMm}, {4 * kMm, 11 * kMm}}};
  RouteValidationReport report;
  EXPECT_NO_THROW(report = ValidateRoutePreview(board, ScopeOf(board, {"A", "B"}), config, preview));
  EXPECT_NE(std::find(report.issues.begin(), report.issues.end(), RoutingIssue{"ROUTING_STACKUP_INVALID", ""}),
            report.issues.end());
}

}  // namespace
}  // namespace router::routing
