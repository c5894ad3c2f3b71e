#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "routing/validation/routing_validator_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::AddSmdPad;
using testing::AddThroughPad;
using testing::FixtureBoard;
using testing::kMm;
using testing::Segment;
using testing::ThroughVia;
using validator_detail::CopperOfNets;
using validator_detail::HasConnectionAt;
using validator_detail::ValidateNetConnectivity;

// R1 at (5 mm, 5 mm): pads "1" at (4 mm, 5 mm) and "2" at (6 mm, 5 mm), both
// 1 mm square surface pads of net 1 on the front layer; a third pad of net 2.
Board TwoPadBoard() {
  Board board = FixtureBoard(20 * kMm, 20 * kMm, {"A", "B"});
  const uint64_t r1 = AddFootprint(board, "R1", {5 * kMm, 5 * kMm});
  AddSmdPad(board, r1, "1", {-kMm, 0}, {kMm, kMm}, 1);
  AddSmdPad(board, r1, "2", {kMm, 0}, {kMm, kMm}, 1);
  AddSmdPad(board, r1, "3", {0, 3 * kMm}, {kMm, kMm}, 2);
  return board;
}

const Point kPad1{4 * kMm, 5 * kMm};
const Point kPad2{6 * kMm, 5 * kMm};

bool Disconnected(const Board& board, const RoutePreview& preview, int32_t net = 1) {
  RouteValidationReport report;
  ValidateNetConnectivity(RoutingStackup(), board, preview, net, report);
  EXPECT_LE(report.issues.size(), 1u);
  if (report.issues.empty()) return false;
  EXPECT_EQ(report.issues[0].code, "ROUTING_TERMINALS_DISCONNECTED");
  EXPECT_EQ(report.issues[0].message, "net " + std::to_string(net));
  return true;
}

struct ConnectivityCase {
  const char* title;
  std::function<void(Board&, RoutePreview&)> build;
  bool disconnected;
};

TEST(ValidateNetConnectivityTest, JoinsPadsThroughEveryKindOfCopper) {
  const std::vector<ConnectivityCase> cases = {
      {"no copper", [](Board&, RoutePreview&) {}, true},
      {"one segment between the anchors",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, kPad2, 1)); }, false},
      {"ends well inside each pad's copper",
       [](Board&, RoutePreview& p) {
         p.segments.push_back(Segment({kPad1.x + 200000, kPad1.y}, {kPad2.x - 200000, kPad2.y}, 1));
       },
       false},
      {"stops just outside the second pad",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, {5 * kMm + 499999, 5 * kMm}, 1)); },
       true},
      {"inside the pad but within the join margin of its edge",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, {5 * kMm + 505000, 5 * kMm}, 1)); },
       true},
      {"inside the pad past the join margin",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, {5 * kMm + 520000, 5 * kMm}, 1)); },
       false},
      {"copper of another net does not count",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, kPad2, 2)); }, true},
      {"back-layer copper does not reach front pads",
       [](Board&, RoutePreview& p) { p.segments.push_back(Segment(kPad1, kPad2, 1, 250000, 1)); }, true},
      {"back-layer copper with a proposed via at each pad",
       [](Board&, RoutePreview& p) {
         p.segments.push_back(Segment(kPad1, kPad2, 1, 250000, 1));
         p.vias = {ThroughVia(kPad1, 1), ThroughVia(kPad2, 1)};
       },
       false},
      {"a T joint on another segment's centre line",
       [](Board&, RoutePreview& p) {
         p.segments.push_back(Segment({4 * kMm, 7 * kMm}, {8 * kMm, 7 * kMm}, 1));
         p.segments.push_back(Segment(kPad1, {4 * kMm, 7 * kMm}, 1));
         p.segments.push_back(Segment(kPad2, {6 * kMm, 7 * kMm}, 1));
       },
       false},
      {"parallel bodies that overlap without meeting ends",
       [](Board&, RoutePreview& p) {
         p.segments.push_back(Segment(kPad1, {5200000, 5 * kMm}, 1));
         p.segments.push_back(Segment({4800000, 5 * kMm + 200000}, {kPad2.x, 5 * kMm + 200000}, 1));
       },
       false},
      {"parallel bodies exactly the half widths apart",
       [](Board&, RoutePreview& p) {
         p.segments.push_back(Segment(kPad1, {5200000, 5 * kMm}, 1));
         p.segments.push_back(Segment({4800000, 5 * kMm + 250000}, {kPad2.x, 5 * kMm + 250000}, 1));
       },
       true},
      {"a track ending on an arc's body away from its ends",
       [](Board&, RoutePreview& p) {
         // The arc from pad 1 over (5 mm, 6 mm) back down to (6 mm, 5 mm)
         // passes (5 mm, 6 mm); a track from there to pad 2 meets only
         // the body.
         p.arcs.push_back(RouteArc{kPad1, {5 * kMm, 6 * kMm}, {6 * kMm, 7 * kMm}, 0, 250000, 1});
         p.segments.push_back(Segment({5 * kMm, 6 * kMm}, kPad2, 1));
       },
       true},
      {"an arc joins its own two ends",
       [](Board&, RoutePreview& p) { p.arcs.push_back(RouteArc{kPad1, {5 * kMm, 6 * kMm}, kPad2, 0, 250000, 1}); },
       false},
      {"board track on a layer the stack-up does not name",
       [](Board& b, RoutePreview&) { b.tracks.push_back(Track{kPad1, kPad2, 250000, "In7.Cu", 1, "A"}); }, true},
      {"board track on the front layer",
       [](Board& b, RoutePreview&) { b.tracks.push_back(Track{kPad1, kPad2, 250000, "F.Cu", 1, "A"}); }, false},
      {"board arc on the front layer",
       [](Board& b, RoutePreview&) {
         b.arcs.push_back(TrackArc{kPad1, {5 * kMm, 6 * kMm}, kPad2, 250000, "F.Cu", 1, "A"});
       },
       false},
      {"board via joins every layer; proposed via joins its span",
       [](Board& b, RoutePreview& p) {
         b.vias.push_back(Via{kPad1, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
         p.segments.push_back(Segment(kPad1, kPad2, 1, 250000, 1));
         p.vias.push_back(ThroughVia(kPad2, 1));
       },
       false},
      {"a proposed via overlapping a board via joins on shared layers",
       [](Board& b, RoutePreview& p) {
         b.vias.push_back(Via{{kPad1.x, kPad1.y + 300000}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
         p.vias = {ThroughVia(kPad1, 1), ThroughVia(kPad2, 1)};
         p.segments.push_back(Segment({kPad1.x, kPad1.y + 300000}, kPad2, 1, 250000, 1));
       },
       false},
      {"vias whose discs only touch stay apart",
       [](Board& b, RoutePreview& p) {
         b.vias.push_back(Via{{kPad1.x, kPad1.y + 800000}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"});
         p.vias = {ThroughVia(kPad1, 1), ThroughVia(kPad2, 1)};
         p.segments.push_back(Segment({kPad1.x, kPad1.y + 800000}, kPad2, 1, 250000, 1));
       },
       true},
      {"a via is no copper end inside a pad",
       [](Board&, RoutePreview& p) {
         p.vias = {ThroughVia(kPad1, 1), ThroughVia({kPad2.x, kPad2.y + 300000}, 1)};
         p.segments.push_back(Segment(kPad1, {kPad2.x, kPad2.y + 300000}, 1, 250000, 1));
       },
       true},
      {"a zone fill of the net reaches both pads",
       [](Board& b, RoutePreview&) {
         Zone zone;
         zone.net = 1;
         zone.layers = {"F.Cu"};
         zone.fills = {{{3 * kMm, 4 * kMm}, {7 * kMm, 4 * kMm}, {7 * kMm, 6 * kMm}, {3 * kMm, 6 * kMm}}};
         b.zones.push_back(zone);
       },
       false},
      {"a fill with its own layer name uses only that layer",
       [](Board& b, RoutePreview&) {
         Zone zone;
         zone.net = 1;
         zone.layers = {"F.Cu", "B.Cu"};
         zone.fills = {{{3 * kMm, 4 * kMm}, {7 * kMm, 4 * kMm}, {7 * kMm, 6 * kMm}, {3 * kMm, 6 * kMm}}};
         zone.fill_layers = {"B.Cu"};
         b.zones.push_back(zone);
       },
       true},
      {"jumpered pads of one footprint",
       [](Board& b, RoutePreview&) { b.footprints[0].jumper_pad_groups = {{"1", "2"}}; }, false},
      {"overlapping pads of the net",
       [](Board& b, RoutePreview&) { b.footprints[0].pads[1].offset = {-kMm + 300000, 0}; }, false},
      {"a pad on no layer of the stack-up",
       [](Board& b, RoutePreview& p) {
         b.footprints[0].pads[1].layers = {"In3.Cu"};
         p.segments.push_back(Segment(kPad1, kPad2, 1));
       },
       true},
  };
  for (const ConnectivityCase& c : cases) {
    SCOPED_TRACE(c.title);
    Board board = TwoPadBoard();
    RoutePreview preview;
    c.build(board, preview);
    EXPECT_EQ(Disconnected(board, preview), c.disconnected);
  }
}

TEST(ValidateNetConnectivityTest, NetsWithFewerThanTwoPadsAreNeverReported) {
  Board board = TwoPadBoard();
  EXPECT_FALSE(Disconnected(board, {}, 2));
  EXPECT_FALSE(Disconnected(board, {}, 7));
  board.footprints.clear();
  EXPECT_FALSE(Disconnected(board, {}, 1));
}

TEST(ValidateNetConnectivityTest, NonPlatedHoleKeepsItsLayersApart) {
  Board board = TwoPadBoard();
  Pad& hole = AddThroughPad(board, 0, "H", {0, -2 * kMm}, 1500000, 1000000, 1);
  hole.type = "np_thru_hole";
  const Point hole_at{5 * kMm, 3 * kMm};
  RoutePreview preview;
  preview.segments.push_back(Segment(kPad1, kPad2, 1));
  // Through the hole's anchor on the back layer only: its front node stays
  // alone, since a non-plated hole is no conductor between its layers.
  preview.segments.push_back(Segment(hole_at, {hole_at.x, 1 * kMm}, 1, 250000, 1));
  preview.vias.push_back(ThroughVia({hole_at.x, 1 * kMm}, 1));
  preview.segments.push_back(Segment({hole_at.x, 1 * kMm}, {7 * kMm, 1 * kMm}, 1));
  EXPECT_TRUE(Disconnected(board, preview));
  // A front-layer T joint from the anchor onto the pads' track joins it.
  preview.segments.push_back(Segment(hole_at, {hole_at.x, kPad1.y}, 1));
  EXPECT_FALSE(Disconnected(board, preview));
}

TEST(ValidateNetConnectivityTest, OversizedStackupDoesNotThrow) {
  std::vector<std::string> names;
  for (int i = 0; i < 70; ++i) names.push_back(i == 0 ? "F.Cu" : "L" + std::to_string(i) + ".Cu");
  names.back() = "B.Cu";
  const RoutingStackup stackup(names, {});
  Board board = TwoPadBoard();
  board.footprints[0].pads[1].layers = {"*.Cu"};
  board.tracks.push_back(Track{kPad1, kPad2, 250000, "B.Cu", 1, "A"});
  RoutePreview preview;
  preview.vias.push_back(RouteVia{kPad1, 800000, 400000, 1, 0, 200});
  RouteValidationReport report;
  EXPECT_NO_THROW(ValidateNetConnectivity(stackup, board, preview, 1, report));
  EXPECT_NO_THROW(HasConnectionAt(stackup, board, preview, kPad1, 1, 1));
}

TEST(HasConnectionAtTest, CountsCopperThroughThePointButNotViasOrFills) {
  Board board = TwoPadBoard();
  RoutePreview preview;
  preview.vias.push_back(ThroughVia({10 * kMm, 10 * kMm}, 1));
  const RoutingStackup stackup;
  EXPECT_FALSE(HasConnectionAt(stackup, board, preview, {10 * kMm, 10 * kMm}, 0, 1));
  EXPECT_TRUE(HasConnectionAt(stackup, board, preview, kPad1, 0, 1));
  EXPECT_FALSE(HasConnectionAt(stackup, board, preview, kPad1, 1, 1));
  EXPECT_FALSE(HasConnectionAt(stackup, board, preview, kPad1, 0, 2));

  preview.segments.push_back(Segment({9 * kMm, 10 * kMm}, {11 * kMm, 10 * kMm}, 1, 250000, 1));
  EXPECT_TRUE(HasConnectionAt(stackup, board, preview, {10 * kMm, 10 * kMm}, 1, 1));
  EXPECT_FALSE(HasConnectionAt(stackup, board, preview, {10 * kMm, 10 * kMm}, 0, 1));
  board.tracks.push_back(Track{{10 * kMm, 9 * kMm}, {10 * kMm, 12 * kMm}, 250000, "F.Cu", 1, "A"});
  EXPECT_TRUE(HasConnectionAt(stackup, board, preview, {10 * kMm, 10 * kMm}, 0, 1));
  board.arcs.push_back(
      TrackArc{{12 * kMm, 10 * kMm}, {13 * kMm, 11 * kMm}, {14 * kMm, 10 * kMm}, 250000, "B.Cu", 1, "A"});
  EXPECT_TRUE(HasConnectionAt(stackup, board, preview, {13 * kMm, 11 * kMm}, 1, 1));
  EXPECT_FALSE(HasConnectionAt(stackup, board, preview, {13 * kMm, 11 * kMm}, 0, 1));
}

TEST(CopperOfNetsTest, KeepsOnlyTheListedNetsInPreviewOrder) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {1, 0}, 3), Segment({0, 0}, {2, 0}, 1), Segment({0, 0}, {3, 0}, 3)};
  preview.arcs = {RouteArc{{0, 0}, {1, 1}, {2, 0}, 0, 1, 2}};
  preview.vias = {ThroughVia({5, 5}, 3), ThroughVia({6, 6}, 4)};
  const RoutePreview cut = CopperOfNets(preview, {1, 3});
  EXPECT_EQ(cut.segments, preview.segments);
  EXPECT_TRUE(cut.arcs.empty());
  EXPECT_EQ(cut.vias, (std::vector<RouteVia>{preview.vias[0]}));
  EXPECT_EQ(CopperOfNets(preview, {}), RoutePreview{});
}

}  // namespace
}  // namespace router::routing
