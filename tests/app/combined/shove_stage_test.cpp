#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/combined/shove_stage.h"
#include "combined_fixture_support.h"

namespace router::app {
namespace {

using testing::PairBoard;
using testing::StraightTrack;

CombinedRoutingResult ResultOn(Board board, uint64_t wanted) {
  CombinedRoutingResult result;
  result.board = std::move(board);
  result.connections_wanted = wanted;
  result.connections_final = 77;
  return result;
}

TEST(ShoveWhatIsLeftTest, ShoveOffWritesOnlyTheCountJoinedBeforeIt) {
  Board board = PairBoard();
  board.tracks.push_back(StraightTrack(1));  // the derived data is stale until the stage rebuilds it
  CombinedRoutingResult result = ResultOn(std::move(board), 3);
  CombinedRoutingOptions options;
  options.shove = false;
  ShoveWhatIsLeft(result, options);
  EXPECT_EQ(result.joined_before_shove, 1u);
  EXPECT_EQ(result.board.airwires.size(), 2u);
  EXPECT_EQ(result.connections_final, 77u);
  EXPECT_EQ(result.shove_attempts, 0u);
  EXPECT_TRUE(result.shove_attempt_records.empty());
}

TEST(ShoveWhatIsLeftTest, MoreOpenConnectionsThanWantedJoinNone) {
  CombinedRoutingResult result = ResultOn(PairBoard(), 1);  // three open, one wanted
  CombinedRoutingOptions options;
  options.shove = false;
  ShoveWhatIsLeft(result, options);
  EXPECT_EQ(result.joined_before_shove, 0u);
}

TEST(ShoveWhatIsLeftTest, ACancelLeavesTheResultUntouched) {
  routing::RoutingControl control;
  control.Cancel();
  CombinedRoutingResult result = ResultOn(PairBoard(), 3);
  result.joined_before_shove = 5;
  CombinedRoutingOptions options;
  options.board.control = &control;
  ShoveWhatIsLeft(result, options);
  EXPECT_EQ(result.joined_before_shove, 5u);
}

CombinedRoutingResult RunStage(Board board, uint64_t wanted, routing::RoutingConfig config = testing::PairConfig(),
                          routing::RoutingControl* control = nullptr) {
  CombinedRoutingResult result = ResultOn(std::move(board), wanted);
  result.grid.config = std::move(config);
  CombinedRoutingOptions options;
  options.board.control = control;
  ShoveWhatIsLeft(result, options);
  return result;
}

Pad& PadOf(Board& board, uint64_t footprint, int32_t net) { return board.footprints[footprint].pads[net - 1]; }

// A through-hole pad on every copper layer: no surface escape to take.
void MakeThroughHole(Pad& pad) {
  pad.type = "thru_hole";
  pad.shape = "circle";
  pad.layers = {"*.Cu"};
  pad.drill = 300000;
}

TEST(ShoveWhatIsLeftTest, NoAirwiresPublishesNoneOfNoneAndRecordsNothing) {
  Board board = PairBoard();
  for (int32_t net = 1; net <= 3; ++net) board.tracks.push_back(StraightTrack(net));
  routing::RoutingControl control;
  const CombinedRoutingResult result = RunStage(std::move(board), 3, testing::PairConfig(), &control);
  EXPECT_EQ(result.joined_before_shove, 3u);
  EXPECT_EQ(result.connections_final, 3u);
  EXPECT_EQ(result.shove_attempts, 0u);
  EXPECT_TRUE(result.shove_attempt_records.empty());
  const routing::RoutingProgress progress = control.Snapshot();
  EXPECT_EQ(progress.phase, "shove");
  EXPECT_EQ(progress.unit, "shove");
  EXPECT_EQ(progress.completed, 0u);
  EXPECT_EQ(progress.total, 0u);
}

// Net 1's first pad moves to x = 10 mm: its airwire comes first on the board
// but is tried last.
TEST(ShoveWhatIsLeftTest, AirwiresAreTriedInFirstEndpointOrderAndLaid) {
  Board board = PairBoard();
  for (Footprint& footprint : board.footprints) {
    for (Pad& pad : footprint.pads) MakeThroughHole(pad);
  }
  PadOf(board, 0, 1).offset = {8 * testing::kMm, 5 * testing::kMm};
  board.RebuildDerivedData();
  ASSERT_EQ(board.airwires.size(), 3u);
  ASSERT_EQ(board.airwires[0].net, 1);
  ASSERT_GT(board.airwires[0].from.x, board.airwires[1].from.x);
  const CombinedRoutingResult result = RunStage(board, 3);
  ASSERT_EQ(result.shove_attempt_records.size(), 3u);
  EXPECT_EQ(result.shove_attempt_records[0].net, 2);
  EXPECT_EQ(result.shove_attempt_records[1].net, 3);
  EXPECT_EQ(result.shove_attempt_records[2].net, 1);
  for (const CombinedShoveAttempt& record : result.shove_attempt_records) {
    EXPECT_TRUE(record.placed) << record.refusal;
    EXPECT_EQ(record.layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
    EXPECT_EQ(record.placed_layer, "F.Cu");
    EXPECT_EQ(record.refusal, "");
    EXPECT_EQ(record.maximum_rank, 0u);
  }
  EXPECT_EQ(result.shove_attempts, 3u);
  EXPECT_EQ(result.shoves_placed, 3u);
  EXPECT_EQ(result.joined_before_shove, 0u);
  EXPECT_EQ(result.connections_final, 3u);
  EXPECT_TRUE(result.board.airwires.empty());
}

// Every second pad on the back, so no airwire has a layer both ends reach;
// with one connection wanted and three open, the counts floor at 0.
TEST(ShoveWhatIsLeftTest, NoCommonLayerIsRecordedAndTheCountsFloorAtZero) {
  Board board = PairBoard();
  for (int32_t net = 1; net <= 3; ++net) PadOf(board, 1, net).layers = {"B.Cu"};
  board.RebuildDerivedData();
  const CombinedRoutingResult result = RunStage(std::move(board), 1);
  ASSERT_EQ(result.shove_attempt_records.size(), 3u);
  for (const CombinedShoveAttempt& record : result.shove_attempt_records) {
    EXPECT_FALSE(record.placed);
    EXPECT_TRUE(record.layers.empty());
    EXPECT_EQ(record.maximum_rank, 0u);
    EXPECT_EQ(record.refusal,
              "the endpoint pads have no common enabled copper layer; a via-changing shove is not implemented");
  }
  EXPECT_EQ(result.shove_attempts, 3u);
  EXPECT_EQ(result.shoves_placed, 0u);
  EXPECT_EQ(result.joined_before_shove, 0u);
  EXPECT_EQ(result.connections_final, 0u);
}

// Net 1's surface pads list both copper layers, and the board names its
// back layer first: a surface pad joins copper on its first copper layer
// only, so front copper reaches both pads and joins nothing.
// The pair board with the second footprint's centre a little beyond its
// pads, so that they escape towards the first footprint (same anchors).
Board FacingPairBoard() {
  Board board = PairBoard();
  board.footprints[1].position.x += 100000;
  for (Pad& pad : board.footprints[1].pads) pad.offset.x -= 100000;
  board.RebuildDerivedData();
  return board;
}

Board BackJoinedPads() {
  Board board = FacingPairBoard();
  board.layers = {Layer{31, "B.Cu", true}, Layer{0, "F.Cu", true}, Layer{44, "Edge.Cuts", false}};
  PadOf(board, 0, 1).layers = {"F.Cu", "B.Cu"};
  PadOf(board, 1, 1).layers = {"F.Cu", "B.Cu"};
  board.RebuildDerivedData();
  return board;
}

const CombinedShoveAttempt& RecordOf(const CombinedRoutingResult& result, int32_t net) {
  const auto record = std::find_if(result.shove_attempt_records.begin(), result.shove_attempt_records.end(),
                                   [net](const CombinedShoveAttempt& r) { return r.net == net; });
  EXPECT_NE(record, result.shove_attempt_records.end());
  return *record;
}

TEST(ShoveWhatIsLeftTest, ASecondLayerKeptAfterTheFirstIsRefusedLeavesNoRefusal) {
  const CombinedRoutingResult result = RunStage(BackJoinedPads(), 3);
  const CombinedShoveAttempt& record = RecordOf(result, 1);
  EXPECT_EQ(record.layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_TRUE(record.placed);
  EXPECT_EQ(record.placed_layer, "B.Cu");
  EXPECT_EQ(record.refusal, "");
  EXPECT_EQ(std::count_if(result.shove_attempt_records.begin(), result.shove_attempt_records.end(),
                          [](const CombinedShoveAttempt& r) { return r.net == 1; }),
            1);
}

// The same with the back closed by a wall of another net across the board.
TEST(ShoveWhatIsLeftTest, SettledCopperThatDoesNotJoinIsRefused) {
  Board board = BackJoinedPads();
  Footprint wall;
  wall.reference = "W1";
  wall.layer = "B.Cu";
  wall.position = {10 * testing::kMm, 10 * testing::kMm};
  Pad bar;
  bar.number = "1";
  bar.type = "smd";
  bar.shape = "rect";
  bar.size = {testing::kMm, 20 * testing::kMm};
  bar.layers = {"B.Cu"};
  wall.pads.push_back(bar);
  board.footprints.push_back(wall);
  board.RebuildDerivedData();
  const CombinedRoutingResult result = RunStage(std::move(board), 3);
  const CombinedShoveAttempt& record = RecordOf(result, 1);
  EXPECT_FALSE(record.placed);
  EXPECT_EQ(record.placed_layer, "");
  EXPECT_EQ(record.refusal,
            "F.Cu: the settled copper did not join the requested airwire; B.Cu: no path found even with every "
            "movable conductor taken away, so nothing could be pushed aside to make one");
  EXPECT_EQ(record.maximum_rank, 0u);
}

Footprint OnePad(const std::string& reference, Point at, int32_t net, const std::string& type, Point size,
                 std::vector<std::string> layers) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = type;
  pad.shape = type == "smd" ? "rect" : "circle";
  pad.size = size;
  pad.layers = std::move(layers);
  pad.net = net;
  if (type != "smd") pad.drill = size.x / 2;
  footprint.pads.push_back(pad);
  return footprint;
}

// Net 1 wants a straight run under the top edge, where a conductor of net 7
// runs from pad D to pad G, dipping on its way into pad C. Pushed aside, the
// conductor is laid straight from D to G and leaves C behind: net 7 goes from
// one open connection (its pad E, walled off on the back) to two.
TEST(ShoveWhatIsLeftTest, ACandidateThatOpensAnotherNetIsRefused) {
  Board board = PairBoard();
  board.footprints.clear();
  board.nets.push_back(Net{4, ""});
  board.nets.push_back(Net{5, ""});
  board.nets.push_back(Net{6, ""});
  board.nets.push_back(Net{7, "G"});
  board.nets.push_back(Net{8, ""});
  board.nets.push_back(Net{9, "W"});
  const int64_t mm = testing::kMm;
  const int64_t top = 400000;
  const Point a{3 * mm, top};
  const Point b{17 * mm, top};
  board.footprints = {
      OnePad("F", {6 * mm, top}, 1, "smd", {300000, 300000}, {"F.Cu"}),
      OnePad("T", {14 * mm, top}, 1, "smd", {300000, 300000}, {"F.Cu"}),
      OnePad("D", a, 7, "thru_hole", {300000, 300000}, {"*.Cu"}),
      OnePad("G", b, 7, "thru_hole", {300000, 300000}, {"*.Cu"}),
      OnePad("C", {4300000, 2400000}, 7, "thru_hole", {mm, mm}, {"*.Cu"}),
      OnePad("E", {10 * mm, 15 * mm}, 7, "smd", {300000, 300000}, {"B.Cu"}),
      OnePad("W", {10 * mm, 10 * mm}, 9, "smd", {20 * mm, mm}, {"B.Cu"}),
  };
  const Point v{4 * mm, 2400000};
  const Point w{5 * mm, top};
  board.tracks = {Track{a, v, 200000, "F.Cu", 7, "G"}, Track{v, w, 200000, "F.Cu", 7, "G"},
                  Track{w, b, 200000, "F.Cu", 7, "G"}};
  board.RebuildDerivedData();
  routing::RoutingConfig config = testing::PairConfig();
  config.clearance = 200000;
  config.trace_width = 200000;
  const CombinedRoutingResult result = RunStage(board, 2, config);
  const CombinedShoveAttempt& record = RecordOf(result, 1);
  EXPECT_FALSE(record.placed);
  EXPECT_EQ(record.layers, std::vector<std::string>{"F.Cu"});
  EXPECT_EQ(record.refusal,
            "F.Cu: the candidate would regress existing connectivity - net 7 goes from 1 to 2 unresolved "
            "connection(s)");
  EXPECT_EQ(record.maximum_rank, 0u) << "a regression does not raise the rank";
  EXPECT_EQ(result.shoves_placed, 0u);
  EXPECT_EQ(result.board.tracks.size(), board.tracks.size());
}

// The run's own configuration judges the candidate, not the shove's
// any-angle copy: under the orthogonal policy a slanted run is a hard
// finding. One more is refused; as many as before is kept.
TEST(ShoveWhatIsLeftTest, OneMoreHardFindingIsRefusedAnEqualCountKept) {
  Board board = FacingPairBoard();
  PadOf(board, 0, 1).offset.y += testing::kMm;  // net 1 now slants
  // Net 3 already slants, joined by copper of its own.
  const Point c1{2 * testing::kMm, 15 * testing::kMm};
  const Point c2{18 * testing::kMm, 15 * testing::kMm};
  const Point bend{10 * testing::kMm, 16 * testing::kMm};
  board.tracks = {testing::FrontTrack(c1, bend, 3), testing::FrontTrack(bend, c2, 3)};
  board.RebuildDerivedData();
  routing::RoutingConfig config = testing::PairConfig();
  config.angle_policy = routing::AnglePolicy::orthogonal;
  const CombinedRoutingResult result = RunStage(std::move(board), 3, config);
  const CombinedShoveAttempt& slanted = RecordOf(result, 1);
  EXPECT_FALSE(slanted.placed);
  EXPECT_TRUE(slanted.refusal.starts_with("F.Cu: the settled board fails exact validation: ")) << slanted.refusal;
  const CombinedShoveAttempt& straight = RecordOf(result, 2);
  EXPECT_TRUE(straight.placed) << straight.refusal;
}

TEST(LayersAtAirwireEndpointTest, Table) {
  Board board = PairBoard();
  PadOf(board, 0, 2).layers = {"B.Cu", "F.Cu"};
  PadOf(board, 0, 3).layers = {"*.Cu"};
  board.RebuildDerivedData();
  const routing::RoutingStackup both({"F.Cu", "B.Cu"}, {true, true});
  const routing::RoutingStackup back_off({"F.Cu", "B.Cu"}, {true, false});
  using Names = std::vector<std::string>;
  const Point pad1{2 * testing::kMm, 5 * testing::kMm};
  const Point pad2{2 * testing::kMm, 10 * testing::kMm};
  const Point pad3{2 * testing::kMm, 15 * testing::kMm};
  EXPECT_EQ(LayersAtAirwireEndpoint(board, both, 1, pad1), Names{"F.Cu"});
  EXPECT_EQ(LayersAtAirwireEndpoint(board, both, 2, pad2), (Names{"F.Cu", "B.Cu"})) << "stack-up order";
  EXPECT_EQ(LayersAtAirwireEndpoint(board, both, 3, pad3), (Names{"F.Cu", "B.Cu"}));
  EXPECT_EQ(LayersAtAirwireEndpoint(board, back_off, 3, pad3), Names{"F.Cu"}) << "disabled layers drop";
  EXPECT_TRUE(LayersAtAirwireEndpoint(board, both, 2, pad1).empty()) << "another net's pad";
  EXPECT_TRUE(LayersAtAirwireEndpoint(board, both, 1, {pad1.x + 1, pad1.y}).empty()) << "off the anchor";
}

}  // namespace
}  // namespace router::app
