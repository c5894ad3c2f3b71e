// The session-grid check and salvage by net.

#include "app/combined/net_salvage.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/combined/combined_fixture_support.h"
#include "app/combined/hard_findings.h"

namespace router::app {
namespace {

using testing::FrontTrack;
using testing::kMm;
using testing::PairBoard;
using testing::PairConfig;

routing::RouteSegment Segment(Point a, Point b, int32_t net) { return routing::RouteSegment{a, b, 0, 250000, net}; }

routing::RouteSegment Straight(int32_t net) {
  return Segment({2 * kMm, 5 * net * kMm}, {18 * kMm, 5 * net * kMm}, net);
}

TEST(SessionCanHoldTest, TrueBelowATwoNanometreGridWhateverTheCopper) {
  Board board = PairBoard();
  // Colliding copper off the grid: nothing is even looked at.
  board.tracks = {FrontTrack({2 * kMm + 3, 5 * kMm}, {18 * kMm, 10 * kMm + 7}, 1),
                  FrontTrack({2 * kMm, 10 * kMm}, {18 * kMm, 5 * kMm}, 2)};
  routing::RoutingConfig config = PairConfig();
  for (const int64_t quantum : {-5, 0, 1}) {
    config.output_resolution = quantum;
    EXPECT_TRUE(SessionCanHold(board, config)) << quantum;
  }
}

TEST(SessionCanHoldTest, BoardsWithoutCopperOrOnTheGridHold) {
  routing::RoutingConfig config = PairConfig();
  config.output_resolution = 100000;
  Board board = PairBoard();
  EXPECT_TRUE(SessionCanHold(board, config));
  board.tracks = {testing::StraightTrack(1)};
  EXPECT_TRUE(SessionCanHold(board, config));
}

TEST(SessionCanHoldTest, SnappingThatPartsAConnectionDoesNotHold) {
  routing::RoutingConfig config = PairConfig();
  config.output_resolution = 5 * kMm;
  Board board = PairBoard();
  // On a 5 mm grid the track's ends at x = 2 mm and 18 mm snap to 0 and 20
  // mm: off both pads, so the connection parts.
  board.tracks = {testing::StraightTrack(1)};
  EXPECT_FALSE(SessionCanHold(board, config));
}

TEST(SalvageByNetTest, EmptyProposalGivesTheBoardBack) {
  const Board board = PairBoard();
  const NetSalvage salvage = SalvageByNet(board, routing::RoutePreview{}, PairConfig());
  EXPECT_EQ(salvage.offered, 0u);
  EXPECT_EQ(salvage.kept, 0u);
  EXPECT_EQ(salvage.joined, 0u);
  EXPECT_EQ(salvage.board.airwires.size(), board.airwires.size());
  EXPECT_EQ(salvage.preview, routing::RoutePreview{});
}

TEST(SalvageByNetTest, OfTwoCollidingNetsTheLowerIsKept) {
  routing::RoutePreview proposal;
  // Net 2 crosses net 1's straight track; net 3 runs clear.
  proposal.segments = {Segment({2 * kMm, 10 * kMm}, {10 * kMm, 5 * kMm}, 2),
                       Segment({10 * kMm, 5 * kMm}, {18 * kMm, 10 * kMm}, 2), Straight(1), Straight(3)};
  const NetSalvage salvage = SalvageByNet(PairBoard(), proposal, PairConfig());
  EXPECT_EQ(salvage.offered, 3u);
  EXPECT_EQ(salvage.kept, 2u);
  EXPECT_EQ(salvage.joined, 2u);
  ASSERT_EQ(salvage.preview.segments.size(), 2u);
  EXPECT_EQ(salvage.preview.segments[0].net, 1);
  EXPECT_EQ(salvage.preview.segments[1].net, 3);
  EXPECT_EQ(salvage.board.tracks.size(), 2u);
  EXPECT_EQ(salvage.board.airwires.size(), 1u);
}

TEST(SalvageByNetTest, CopperThatClosesNothingIsNeverKept) {
  routing::RoutePreview proposal;
  proposal.segments = {Segment({5 * kMm, 17 * kMm}, {6 * kMm, 17 * kMm}, 3)};
  proposal.vias = {routing::RouteVia{{10 * kMm, 12 * kMm}, 800000, 400000, 2, 0, 1}};
  const NetSalvage salvage = SalvageByNet(PairBoard(), proposal, PairConfig());
  EXPECT_EQ(salvage.offered, 2u);  // a net with only a via counts
  EXPECT_EQ(salvage.kept, 0u);
  EXPECT_TRUE(salvage.board.tracks.empty());
}

// A band of GND pour across the board joining three GND pads, and four pads
// of net A above and below it: each vertical A track across the band parts
// the pour once and joins one connection; a top track joins one more.
Board PourBoard() {
  Board board = PairBoard();
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "GND"}};
  board.footprints.clear();
  auto part = [&board](const std::string& reference, Point at, int32_t net, const std::string& name) {
    Footprint footprint;
    footprint.reference = reference;
    footprint.layer = "F.Cu";
    footprint.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {kMm, kMm};
    pad.layers = {"F.Cu"};
    pad.net = net;
    pad.net_name = name;
    footprint.pads = {pad};
    board.footprints.push_back(footprint);
  };
  part("G1", {4 * kMm, 7 * kMm}, 2, "GND");
  part("G2", {10 * kMm, 7 * kMm}, 2, "GND");
  part("G3", {16 * kMm, 7 * kMm}, 2, "GND");
  part("A1", {7 * kMm, 1 * kMm}, 1, "A");
  part("A2", {7 * kMm, 13 * kMm}, 1, "A");
  part("A3", {13 * kMm, 1 * kMm}, 1, "A");
  part("A4", {13 * kMm, 13 * kMm}, 1, "A");
  Zone zone;
  zone.net = 2;
  zone.net_name = "GND";
  zone.layers = {"F.Cu"};
  zone.outline = {{1 * kMm, 3 * kMm}, {19 * kMm, 3 * kMm}, {19 * kMm, 11 * kMm}, {1 * kMm, 11 * kMm}};
  zone.fills = {zone.outline};
  board.zones = {zone};
  board.poured_nets = {"GND"};
  board.RebuildDerivedData();
  return board;
}

TEST(SalvageByNetTest, CostModeWeighsJoinedAgainstPartedConnections) {
  routing::RoutingConfig config = PairConfig();
  config.poured_nets = {"GND"};
  config.pour_islands_mode = routing::PourIslandsMode::cost;
  config.pour_islands_weight_permille = 1000;
  routing::RoutePreview two;
  two.segments = {Segment({7 * kMm, 1 * kMm}, {7 * kMm, 13 * kMm}, 1),
                  Segment({13 * kMm, 1 * kMm}, {13 * kMm, 13 * kMm}, 1)};
  const Board board = PourBoard();
  ASSERT_EQ(board.airwires.size(), 3u);
  // Joins 2, parts 2: 2000 <= 2000, refused.
  const NetSalvage refused = SalvageByNet(board, two, config);
  EXPECT_EQ(refused.kept, 0u);
  EXPECT_EQ(refused.offered, 1u);
  // Joins 3, parts 2: kept.
  routing::RoutePreview three = two;
  three.segments.push_back(Segment({7 * kMm, 13 * kMm}, {13 * kMm, 13 * kMm}, 1));
  const NetSalvage kept = SalvageByNet(board, three, config);
  EXPECT_EQ(kept.kept, 1u);
  EXPECT_EQ(kept.joined, 3u);
  // Weight 0 keeps whatever joins; refuse mode refuses any parting; off
  // builds no guard at all.
  for (const auto& [mode, weight, expected] :
       {std::tuple{routing::PourIslandsMode::cost, int64_t{0}, 1u},
        std::tuple{routing::PourIslandsMode::refuse, int64_t{1000}, 0u},
        std::tuple{routing::PourIslandsMode::off, int64_t{1000}, 1u}}) {
    config.pour_islands_mode = mode;
    config.pour_islands_weight_permille = weight;
    EXPECT_EQ(SalvageByNet(board, two, config).kept, expected) << static_cast<int>(mode);
  }
}

}  // namespace
}  // namespace router::app
