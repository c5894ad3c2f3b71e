#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_internal.h"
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
using validator_detail::CentredOnOverlappingVia;

const Point kVia{10 * kMm, 10 * kMm};
constexpr int64_t kRadius = 400000;

struct JoinCase {
  const char* title;
  RoutePreview preview;
  std::vector<bool> segments;
  std::vector<bool> arcs;
};

TEST(CopperJoinedThroughViaCentreTest, FollowsContactsInsideTheViaArea) {
  const std::vector<JoinCase> cases = {
      {"empty preview", {}, {}, {}},
      {"a trace through the centre bending inside the disc",
       {{Segment({9 * kMm, 10 * kMm}, {10200000, 10 * kMm}, 1),
         Segment({10200000, 10 * kMm}, {10200000, 12 * kMm}, 1)},
        {},
        {}},
       {true, true},
       {}},
      {"a bend beyond the radius plus the larger half width does not join",
       {{Segment({9 * kMm, 10 * kMm}, {10600000, 10 * kMm}, 1),
         Segment({10600000, 10 * kMm}, {10600000, 12 * kMm}, 1)},
        {},
        {}},
       {true, false},
       {}},
      {"the bend at exactly the radius plus the half width joins",
       {{Segment({9 * kMm, 10 * kMm}, {10525000, 10 * kMm}, 1),
         Segment({10525000, 10 * kMm}, {10525000, 12 * kMm}, 1)},
        {},
        {}},
       {true, true},
       {}},
      {"a graze that touches no seed",
       {{Segment({9 * kMm, 10300000}, {11 * kMm, 10300000}, 1)}, {}, {}},
       {false},
       {}},
      {"another net's copper is ignored",
       {{Segment({9 * kMm, 10 * kMm}, {10200000, 10 * kMm}, 2),
         Segment({10200000, 10 * kMm}, {10200000, 12 * kMm}, 1)},
        {},
        {}},
       {false, false},
       {}},
      {"a touching piece on another layer is never joined",
       {{Segment({9 * kMm, 10 * kMm}, {10200000, 10 * kMm}, 1),
         Segment({10200000, 10 * kMm}, {10200000, 12 * kMm}, 1, 250000, 1)},
        {},
        {}},
       {true, false},
       {}},
      {"a T onto the seed's centre line inside the disc",
       {{Segment({9 * kMm, 10 * kMm}, {11 * kMm, 10 * kMm}, 1), Segment({10100000, 10 * kMm}, {10100000, 12 * kMm}, 1)},
        {},
        {}},
       {true, true},
       {}},
      {"an arc through the centre seeds; a segment from its end joins",
       {{Segment({10300000, 9900000}, {12 * kMm, 9900000}, 1)},
        {RouteArc{{9700000, 9900000}, kVia, {10300000, 9900000}, 0, 250000, 1}},
        {}},
       {true},
       {true}},
      {"an arc ending inside the disc joins only at its end points",
       {{Segment({9 * kMm, 10 * kMm}, {10200000, 10 * kMm}, 1)},
        {RouteArc{{10 * kMm, 10200000}, {11 * kMm, 11 * kMm}, {12 * kMm, 10 * kMm}, 0, 250000, 1}},
        {}},
       {true},
       {false}},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.title);
    const auto [segments, arcs] = CopperJoinedThroughViaCentre(c.preview, kVia, kRadius, 1);
    EXPECT_EQ(segments, c.segments);
    EXPECT_EQ(arcs, c.arcs);
  }
}

TEST(CentredOnOverlappingViaTest, NeedsAnOverlappingViaOfTheNetThatTheSegmentCentresOn) {
  const Board board = FixtureBoard(20 * kMm, 20 * kMm, {"A"});
  const Point other{10 * kMm + 600000, 10 * kMm};
  RoutePreview preview;
  preview.vias = {ThroughVia(kVia, 1), ThroughVia(other, 1)};
  // Ends on the other via's centre, touching this via off its centre.
  const Point a{other.x, 12 * kMm};
  EXPECT_TRUE(CentredOnOverlappingVia(board, preview, 1, kVia, 800000, a, other, 250000));
  // A via at the very same position never counts, even one the segment
  // runs through.
  const RoutePreview alone{{}, {}, {ThroughVia(kVia, 1)}};
  EXPECT_FALSE(CentredOnOverlappingVia(board, alone, 1, kVia, 800000, {10 * kMm, 12 * kMm}, kVia, 250000));
  // Discs that only touch do not overlap.
  preview.vias[1].position = {10 * kMm + 800000, 10 * kMm};
  EXPECT_FALSE(CentredOnOverlappingVia(board, preview, 1, kVia, 800000, {10800000, 12 * kMm},
                                       {10800000, 10 * kMm}, 250000));
  // Board vias count too; another net's do not.
  preview.vias.clear();
  Board with_board_via = board;
  with_board_via.vias.push_back(Via{other, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
  EXPECT_TRUE(CentredOnOverlappingVia(with_board_via, preview, 1, kVia, 800000, a, other, 250000));
  EXPECT_FALSE(CentredOnOverlappingVia(with_board_via, preview, 2, kVia, 800000, a, other, 250000));
}

struct NeckCase {
  const char* title;
  std::function<void(RoutingConfig&)> change;
  int32_t net;
  int64_t width;
  Point a;
  Point b;
  bool allowed;
};

TEST(NeckWidthAllowedTest, AdmitsNarrowCopperInAreasAndNearOwnPads) {
  Board board = FixtureBoard(30 * kMm, 30 * kMm, {"A", "B", "C"});
  const uint64_t u1 = AddFootprint(board, "U1", {10 * kMm, 10 * kMm});
  AddSmdPad(board, u1, "1", {-kMm, 0}, {600000, 600000}, 1);
  AddSmdPad(board, u1, "2", {3 * kMm, 0}, {600000, 600000}, 1);
  const Point near1{9 * kMm + 300000 + 2000000, 10 * kMm};  // the reach box's right edge of pad 1
  const Point pad1{9 * kMm, 10 * kMm};
  const Point pad2{13 * kMm, 10 * kMm};
  auto neck = [](RoutingConfig& c) { c.neck_down_width = 100000; };
  auto area = [](RoutingConfig& c) {
    AreaRule rule;
    rule.name = "fine";
    rule.polygon = {{20 * kMm, 20 * kMm}, {25 * kMm, 20 * kMm}, {25 * kMm, 25 * kMm}, {20 * kMm, 25 * kMm}};
    rule.track_width_min = 100000;
    c.area_rules.push_back(rule);
  };
  const std::vector<NeckCase> cases = {
      {"at the rule width no neck is judged", neck, 1, 250000, pad1, near1, false},
      {"neck-down width 0 never allows", [](RoutingConfig&) {}, 1, 150000, pad1, near1, false},
      {"both ends in one pad's reach box", neck, 1, 150000, pad1, near1, true},
      {"one end past the reach", neck, 1, 150000, pad1, {near1.x + 1, near1.y}, false},
      {"narrower than the neck-down width", neck, 1, 99999, pad1, near1, false},
      {"ends near two different pads", neck, 1, 150000, pad1, pad2, false},
      {"another net's pads do not help", neck, 2, 150000, pad1, near1, false},
      {"neck-down switched off",
       [&](RoutingConfig& c) {
         neck(c);
         c.neck_down_allowed = false;
       },
       1, 150000, pad1, near1, false},
      {"inside an area rule admitting the width", area, 3, 150000, {21 * kMm, 21 * kMm}, {22 * kMm, 21 * kMm}, true},
      {"crossing into the area counts", area, 3, 150000, {19 * kMm, 21 * kMm}, {20 * kMm, 21 * kMm}, true},
      {"below the area's minimum", area, 3, 99999, {21 * kMm, 21 * kMm}, {22 * kMm, 21 * kMm}, false},
      {"outside the area", area, 3, 150000, {10 * kMm, 21 * kMm}, {12 * kMm, 21 * kMm}, false},
      {"the net's own rule width is the bound",
       [](RoutingConfig& c) {
         c.net_rules.resize(4);
         c.net_rules[3].width = 150000;
       },
       3, 150000, {1, 1}, {2, 1}, false},
      {"a net rule of width 0 falls back to the trace width",
       [&](RoutingConfig& c) {
         neck(c);
         c.net_rules.resize(4);
       },
       1, 249999, pad1, near1, true},
  };
  for (const NeckCase& c : cases) {
    RoutingConfig config = FixtureConfig();
    c.change(config);
    EXPECT_EQ(NeckWidthAllowed(board, config, c.net, c.width, c.a, c.b), c.allowed) << c.title;
  }
}

}  // namespace
}  // namespace router::routing
