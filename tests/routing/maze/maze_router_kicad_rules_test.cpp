// Rules KiCad's own design-rule check applies that the router must know, each
// shown on a small KiCad 6 board: copper laid by hand against the rule is
// refused by the route validator with its own finding and reported by KiCad,
// and the grid router's own route of the same connection passes both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/maze/maze_router_kicad_support.h"
#include "routing/maze/maze_router_support.h"
#include "support/kicad_check.h"
#include "support/scratch_folder.h"

namespace router::routing {
namespace {

using maze_testing::FixtureBoardText;
using maze_testing::FixtureFootprint;
using maze_testing::FixtureRules;
using maze_testing::FixtureSmdPad;
using maze_testing::KicadJudgedRoute;

constexpr int64_t kMm = 1000000;
constexpr int64_t kWidth = 250000;

// Net A's two pads, at (2, 5) and (18, 5) mm on F.Cu.
std::string NetEnds() {
  return FixtureFootprint("R1", 2, 5, FixtureSmdPad(1)) + FixtureFootprint("R2", 18, 5, FixtureSmdPad(1));
}

RouteSegment Segment(double x1, double y1, double x2, double y2, RoutingLayer layer = 0) {
  return RouteSegment{Point{static_cast<int64_t>(x1 * kMm), static_cast<int64_t>(y1 * kMm)},
                      Point{static_cast<int64_t>(x2 * kMm), static_cast<int64_t>(y2 * kMm)}, layer, kWidth, 1};
}

// The straight track between net A's pads.
RoutePreview StraightAcross() { return RoutePreview{{Segment(2, 5, 18, 5)}, {}, {}}; }

struct RuleCase {
  std::string name;
  std::string ends = NetEnds();  // net A's pads
  std::string items;             // everything else
  FixtureRules rules;
  RoutePreview fault;  // net A's copper laid against the rule
  RoutingIssue finding;       // the validator's finding on it
  std::string kicad_type;     // KiCad's finding on it
  std::string kicad_text;     // a part of KiCad's description or items
};

std::vector<RuleCase> RuleCases() {
  std::vector<RuleCase> cases;
  {
    // KiCad measures a pair only within the largest clearance any rule or
    // pad asks for; the far pad's own 0.6 mm makes it look at 0.5 mm.
    RuleCase c;
    c.name = "footprint clearance";
    c.items = FixtureFootprint("U1", 10, 5.9, FixtureSmdPad(2) + "    (clearance 0.5)\n") +
              FixtureFootprint("C1", 10, 1.5, FixtureSmdPad(0, "F.Cu", "(clearance 0.6)"));
    c.fault = StraightAcross();
    c.finding = {"ROUTING_SEGMENT_COLLISION", "0"};
    c.kicad_type = "clearance";
    c.kicad_text = "footprint U1 clearance 0.5000 mm";
    cases.push_back(c);
  }
  {
    // Copper 0.15 mm from the pad, 0.25 mm from its hole.
    RuleCase c;
    c.name = "hole of a pad";
    c.items = FixtureFootprint("J1", 10, 5.775,
                               "    (pad \"1\" thru_hole circle (at 0 0) (size 1 1) (drill 0.8) (layers *.Cu *.Mask) "
                               "(net 2 \"B\"))\n");
    c.rules.clearance = 0.1;
    c.rules.min_hole_clearance = 0.35;
    c.fault = StraightAcross();
    c.finding = {"ROUTING_HOLE_CLEARANCE", "segment 0"};
    c.kicad_type = "hole_clearance";
    c.kicad_text = "hole clearance 0.3500 mm";
    cases.push_back(c);
  }
  {
    // A non-plated hole: no net, no copper, and the hole clearance all round.
    RuleCase c;
    c.name = "non-plated hole";
    c.items = FixtureFootprint("H1", 10, 5.725,
                               "    (pad \"\" np_thru_hole circle (at 0 0) (size 0.8 0.8) (drill 0.8) "
                               "(layers *.Cu *.Mask))\n");
    c.rules.clearance = 0.1;
    c.rules.min_hole_clearance = 0.35;
    c.fault = StraightAcross();
    c.finding = {"ROUTING_HOLE_CLEARANCE", "segment 0"};
    c.kicad_type = "hole_clearance";
    c.kicad_text = "hole clearance 0.3500 mm; actual 0.2000 mm";
    cases.push_back(c);
  }
  {
    // Net A changes layers between a wall of net B on B.Cu at x = 8.95 mm
    // and one on F.Cu at x = 10.1 mm, or goes round their ends at y = 8 mm.
    // The one grid point between them, x = 9.5 mm, keeps the copper
    // clearance from both walls but brings the via's hole too near the
    // B.Cu wall.
    RuleCase c;
    c.name = "hole of a placed via";
    c.ends = FixtureFootprint("R1", 2, 5, FixtureSmdPad(1)) +
             FixtureFootprint("R2", 18, 5, FixtureSmdPad(1, "B.Cu"), "B.Cu");
    c.items = "  (segment (start 8.95 0.5) (end 8.95 8) (width 0.25) (layer \"B.Cu\") (net 2))\n"
              "  (segment (start 10.1 0.5) (end 10.1 8) (width 0.25) (layer \"F.Cu\") (net 2))\n";
    c.rules.clearance = 0.1;
    c.rules.min_hole_clearance = 0.25;
    c.rules.via_diameter = 0.6;
    c.rules.via_drill = 0.4;
    c.fault = RoutePreview{{Segment(2, 5, 9.5, 5), Segment(9.5, 5, 18, 5, 1)},
                           {},
                           {RouteVia{Point{9500000, 5 * kMm}, 600000, 400000, 1, 0, 1}}};
    c.finding = {"ROUTING_HOLE_CLEARANCE", "via 0"};
    c.kicad_type = "hole_clearance";
    c.kicad_text = "hole clearance 0.2500 mm; actual 0.2250 mm";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "copper line on the board";
    c.items = "  (gr_line (start 5 5.4) (end 15 5.4) (layer \"F.Cu\") (width 0.2))\n";
    c.fault = StraightAcross();
    c.finding = {"ROUTING_SEGMENT_COLLISION", "0"};
    c.kicad_type = "clearance";
    c.kicad_text = "Line on F.Cu";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "copper arc on the board";
    c.items = "  (gr_arc (start 8 6) (mid 10 5.4) (end 12 6) (layer \"F.Cu\") (width 0.2))\n";
    c.fault = StraightAcross();
    c.finding = {"ROUTING_SEGMENT_COLLISION", "0"};
    c.kicad_type = "clearance";
    c.kicad_text = "Arc on F.Cu";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "copper polygon of a footprint";
    c.items = FixtureFootprint("G1", 10, 6,
                               "    (fp_poly (pts (xy -2 -0.7) (xy 2 -0.7) (xy 2 0.7) (xy -2 0.7)) (layer \"F.Cu\") "
                               "(width 0) (fill solid))\n");
    c.fault = StraightAcross();
    c.finding = {"ROUTING_SEGMENT_COLLISION", "0"};
    c.kicad_type = "clearance";
    c.kicad_text = "Polygon on F.Cu";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "Margin line";
    c.items = "  (gr_line (start 5 5.3) (end 15 5.3) (layer \"Margin\") (width 0.1))\n";
    c.rules.min_copper_edge_clearance = 0.3;
    c.fault = StraightAcross();
    c.finding = {"ROUTING_KEEPOUT_COLLISION", "0"};
    c.kicad_type = "copper_edge_clearance";
    c.kicad_text = "Line on Margin";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "Margin line of a footprint";
    c.items = FixtureFootprint("M1", 10, 5.3, "    (fp_line (start -2 0) (end 2 0) (layer \"Margin\") (width 0.1))\n");
    c.rules.min_copper_edge_clearance = 0.3;
    c.fault = StraightAcross();
    c.finding = {"ROUTING_KEEPOUT_COLLISION", "0"};
    c.kicad_type = "copper_edge_clearance";
    c.kicad_text = "Line on Margin";
    cases.push_back(c);
  }
  {
    RuleCase c;
    c.name = "Margin circle crossed";
    c.items = "  (gr_circle (center 10 6) (end 10 6.9) (layer \"Margin\") (width 0.1) (fill none))\n";
    c.rules.min_copper_edge_clearance = 0.1;
    c.fault = StraightAcross();
    c.finding = {"ROUTING_KEEPOUT_COLLISION", "0"};
    c.kicad_type = "copper_edge_clearance";
    c.kicad_text = "Circle on Margin";
    cases.push_back(c);
  }
  {
    // A step aside on the way and back over the same cells.
    RuleCase c;
    c.name = "path back over itself";
    c.fault = RoutePreview{{Segment(2, 5, 10, 5), Segment(10, 5, 10, 6), Segment(10, 6, 10, 5), Segment(10, 5, 18, 5)},
                           {},
                           {}};
    c.finding = {"ROUTING_SEGMENT_RETRACED", "segments 1:2 of net 1 turn back at (10000000,6000000)"};
    c.kicad_type = "track_dangling";
    c.kicad_text = "(10.0000 mm, 6.0000 mm)";
    cases.push_back(c);
  }
  return cases;
}

bool HasFinding(const ::router::testing::KicadCheckResult& check, const std::string& type, const std::string& text) {
  for (const std::string& line : maze_testing::FindingsOfType(check, type)) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(MazeRouterKicadRulesTest, HandLaidFaultsAreFoundByBothChecksAndTheGridRouteByNeither) {
  ROUTER_REQUIRE_KICAD();
  for (const RuleCase& c : RuleCases()) {
    SCOPED_TRACE(c.name);
    ::router::testing::ScratchFolder folder;
    const auto input = maze_testing::WriteFixture(folder.path(), "board", FixtureBoardText(c.ends + c.items), c.rules);

    // The grid router's route: valid, complete, and nothing KiCad finds
    // that the unrouted board does not already have.
    const KicadJudgedRoute route = maze_testing::RouteAndJudge(input, folder / "routed.kicad_pcb", {1});
    ASSERT_TRUE(route.copy.written) << route.copy.code << ": " << route.copy.detail;
    ASSERT_TRUE(route.on_input.ran) << route.on_input.error << "\n" << route.on_input.output;
    ASSERT_TRUE(route.on_copy.ran) << route.on_copy.error << "\n" << route.on_copy.output;
    EXPECT_EQ(route.result.metrics.routed_connections, 1u);
    EXPECT_TRUE(route.validation.Valid()) << ::testing::PrintToString(maze_testing::ViolationCodes(route.validation));
    EXPECT_TRUE(maze_testing::NewFindingTypes(route.on_input, route.on_copy).empty())
        << ::testing::PrintToString(::router::testing::FindingLines(route.on_copy));
    EXPECT_EQ(maze_testing::FindingsOfType(route.on_copy, c.kicad_type),
              maze_testing::FindingsOfType(route.on_input, c.kicad_type));

    // The hand-laid fault: the validator's finding and KiCad's.
    const RouteValidationReport report =
        ValidateRoutePreview(route.board, maze_testing::ScopeOf({1}), route.config, c.fault);
    std::vector<RoutingIssue> violations;
    for (const RoutingIssue& issue : report.issues) {
      if (issue.code != "ROUTING_TERMINALS_DISCONNECTED") violations.push_back(issue);
    }
    EXPECT_EQ(violations, std::vector<RoutingIssue>{c.finding});
    const ::router::testing::KicadCheckResult on_fault =
        maze_testing::JudgeCopper(input, folder / "fault.kicad_pcb", route.board, route.config, c.fault);
    ASSERT_TRUE(on_fault.ran) << on_fault.error << "\n" << on_fault.output;
    EXPECT_TRUE(HasFinding(on_fault, c.kicad_type, c.kicad_text))
        << ::testing::PrintToString(::router::testing::FindingLines(on_fault));
  }
}

}  // namespace
}  // namespace router::routing
