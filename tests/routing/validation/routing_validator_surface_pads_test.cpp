#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::AddSmdPad;
using testing::FixtureBoard;
using testing::FixtureConfig;
using testing::kMm;
using testing::Segment;
using testing::ThroughVia;

// U1 at (10 mm, 10 mm) with surface pads "1" (net A) at (9 mm, 10 mm) and
// "2" (net B) at (11 mm, 10 mm), each 0.6 mm along x and 0.5 mm along y:
// pad 1 leaves towards -x, pad 2 towards +x.
Board SurfaceBoard() {
  Board board = FixtureBoard(20 * kMm, 20 * kMm, {"A", "B"});
  const uint64_t u1 = AddFootprint(board, "U1", {10 * kMm, 10 * kMm});
  AddSmdPad(board, u1, "1", {-kMm, 0}, {600000, 500000}, 1);
  AddSmdPad(board, u1, "2", {kMm, 0}, {600000, 500000}, 2);
  return board;
}

const Point kCentre{9 * kMm, 10 * kMm};

struct PadCase {
  const char* title;
  std::function<void(Board&, RoutingConfig&)> change;
  RoutePreview preview;
  std::vector<RoutingIssue> issues;
};

void Same(Board&, RoutingConfig&) {}

TEST(ValidateRoutePadCouplingTest, JudgesHowCopperEntersSurfacePads) {
  const std::vector<PadCase> cases = {
      {"a neck along the axis", Same, {{Segment(kCentre, {8 * kMm, 10 * kMm}, 1)}, {}, {}}, {}},
      {"a neck tilted off the axis",
       Same,
       {{Segment(kCentre, {8500000, 10500000}, 1)}, {}, {}},
       {{"ROUTING_SMD_PAD_ENTRY",
         "U1:1 on F.Cu: the neck leaves off its axis: (9000000,10000000) (8500000,10500000)"}}},
      {"leaving against the axis when either end is allowed",
       Same,
       {{Segment(kCentre, {10 * kMm, 10 * kMm}, 1), Segment({10 * kMm, 10 * kMm}, {10 * kMm, 12 * kMm}, 1)}, {}, {}},
       {}},
      {"leaving against the axis when only the principal end is allowed",
       [](Board&, RoutingConfig& c) { c.smd_neck_either_end = false; },
       {{Segment(kCentre, {10 * kMm, 10 * kMm}, 1), Segment({10 * kMm, 10 * kMm}, {10 * kMm, 12 * kMm}, 1)}, {}, {}},
       {{"ROUTING_SMD_PAD_ENTRY",
         "U1:1 on F.Cu: the neck leaves off its axis: (9000000,10000000) (10000000,10000000)"}}},
      {"two collinear segments meeting inside the pad",
       Same,
       {{Segment(kCentre, {8900000, 10 * kMm}, 1), Segment({8900000, 10 * kMm}, {8 * kMm, 10 * kMm}, 1)}, {}, {}},
       {}},
      {"a neck that stops inside the pad",
       Same,
       {{Segment(kCentre, {8800000, 10 * kMm}, 1)}, {}, {}},
       {{"ROUTING_SMD_PAD_ENTRY", "U1:1 on F.Cu: copper ends inside the pad at (8800000,10000000)"}}},
      {"a neck that branches inside the pad",
       Same,
       {{Segment(kCentre, {8900000, 10 * kMm}, 1), Segment({8900000, 10 * kMm}, {8 * kMm, 10 * kMm}, 1),
         Segment({8900000, 10 * kMm}, {8900000, 9 * kMm}, 1)},
        {},
        {}},
       {{"ROUTING_SMD_PAD_ENTRY", "U1:1 on F.Cu: copper branches inside the pad at (8900000,10000000)"}}},
      {"an arc leaving the centre beside a legal neck",
       Same,
       {{Segment(kCentre, {8 * kMm, 10 * kMm}, 1)},
        {RouteArc{kCentre, {8500000, 10500000}, {8 * kMm, 11 * kMm}, 0, 250000, 1}},
        {}},
       {{"ROUTING_SMD_PAD_ENTRY", "U1:1 on F.Cu: an arc leaves the centre"}}},
      {"copper touching the pad away from its centre",
       Same,
       {{Segment({7 * kMm, 10 * kMm}, {8800000, 10 * kMm}, 1)}, {}, {}},
       {{"ROUTING_SMD_PAD_ENTRY",
         "U1:1 on F.Cu: copper reaches the pad only away from its centre, at (8800000,10000000)"}}},
      {"an end within the tolerance of the centre reaches it",
       Same,
       {{Segment({7 * kMm, 10 * kMm}, {8999998, 10 * kMm}, 1)}, {}, {}},
       {}},
      {"board copper reaching the centre clears an off-centre touch",
       [](Board& b, RoutingConfig&) {
         b.tracks.push_back(Track{kCentre, {8 * kMm, 10 * kMm}, 250000, "F.Cu", 1, "A"});
       },
       {{Segment({8800000, 12 * kMm}, {8800000, 10 * kMm}, 1)}, {}, {}},
       {}},
      {"copper stopping at the centre on a layer the pad lacks",
       Same,
       {{Segment(kCentre, {9 * kMm, 12 * kMm}, 1, 250000, 1)}, {}, {}},
       {{"ROUTING_SMD_PAD_LAYER_MISMATCH", "U1:1 on B.Cu"}}},
      {"a via on the centre takes such copper further",
       Same,
       {{Segment(kCentre, {9 * kMm, 12 * kMm}, 1, 250000, 1)}, {}, {ThroughVia(kCentre, 1)}},
       {}},
      {"copper passing through the centre on that layer",
       Same,
       {{Segment({9 * kMm, 9 * kMm}, {9 * kMm, 12 * kMm}, 1, 250000, 1)}, {}, {}},
       {}},
      {"two ends meeting at the centre on that layer",
       Same,
       {{Segment(kCentre, {9 * kMm, 12 * kMm}, 1, 250000, 1), Segment(kCentre, {9 * kMm, 8 * kMm}, 1, 250000, 1)},
        {},
        {}},
       {}},
      {"a pad on every layer never mismatches",
       [](Board& b, RoutingConfig&) { b.footprints[0].pads[0].layers = {"*.Cu"}; },
       {{Segment(kCentre, {9 * kMm, 12 * kMm}, 1, 250000, 1)}, {}, {}},
       {}},
      {"a through-hole pad has no entry rule",
       [](Board& b, RoutingConfig&) { b.footprints[0].pads[0].type = "thru_hole"; },
       {{Segment(kCentre, {8500000, 10500000}, 1)}, {}, {}},
       {}},
      {"a pad at its footprint's origin has no entry rule",
       [](Board& b, RoutingConfig&) {
         b.footprints[0].position = kCentre;
         b.footprints[0].pads[0].offset = {0, 0};
         b.footprints[0].pads[1].offset = {2 * kMm, 0};
       },
       {{Segment(kCentre, {8500000, 10500000}, 1)}, {}, {}},
       {}},
      {"copper of a net outside the scope is ignored",
       [](Board& b, RoutingConfig&) { b.footprints[0].pads[0].net = 3; },
       {{Segment(kCentre, {8500000, 10500000}, 3)}, {}, {}},
       {}},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(c.title);
    Board board = SurfaceBoard();
    board.nets.push_back(Net{3, "C"});
    RoutingConfig config = FixtureConfig();
    c.change(board, config);
    const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
    const RoutingScope scope = ResolveRoutingScope(board, {"A", "B"});
    EXPECT_EQ(ValidateRoutePadCoupling(board, scope, config, c.preview, geometry), c.issues);
  }
}

TEST(ValidateRoutePadCouplingTest, DirectPinJoinsAreExemptWhenAllowed) {
  Board board = SurfaceBoard();
  board.footprints[0].pads[1].net = 1;
  RoutingConfig config = FixtureConfig();
  config.smd_neck_either_end = false;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  const RoutingScope scope = ResolveRoutingScope(board, {"A"});
  RoutePreview preview;
  preview.segments = {Segment(kCentre, {11 * kMm, 10 * kMm}, 1)};
  EXPECT_EQ(ValidateRoutePadCoupling(board, scope, config, preview, geometry).size(), 2u);
  config.package_pin_join = true;
  EXPECT_TRUE(ValidateRoutePadCoupling(board, scope, config, preview, geometry).empty());
}

TEST(ValidateRoutePadCouplingTest, FullValidationReportsEntryFaultsAfterTheRuleChecks) {
  const Board board = SurfaceBoard();
  const RoutingConfig config = FixtureConfig();
  const RoutingScope scope = ResolveRoutingScope(board, {"A", "B"});
  RoutePreview preview;
  preview.segments = {Segment(kCentre, {8800000, 10 * kMm}, 1),
                      Segment({11 * kMm, 10 * kMm}, {11 * kMm, 12 * kMm}, 2, 250000, 1)};
  const auto issues = ValidateRoutePreview(board, scope, config, preview).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{
                        {"ROUTING_SMD_PAD_ENTRY", "U1:1 on F.Cu: copper ends inside the pad at (8800000,10000000)"},
                        {"ROUTING_SMD_PAD_LAYER_MISMATCH", "U1:2 on B.Cu"}}));
}

}  // namespace
}  // namespace router::routing
