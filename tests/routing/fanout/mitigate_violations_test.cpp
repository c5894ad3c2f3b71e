#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "routing/fanout/mitigate_violations.h"
#include "routing/fanout/mitigate_violations_internal.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using mitigation_detail::NetsInClashes;
using mitigation_detail::RejectionNote;
using testing::AddFootprint;
using testing::MakePad;
using testing::MakeTrack;

constexpr int64_t kMm = 1000000;

// A preview whose segment i and via i belong to net `nets[i]`.
RoutePreview PreviewOfNets(const std::vector<int32_t>& segment_nets, const std::vector<int32_t>& via_nets = {}) {
  RoutePreview preview;
  for (const int32_t net : segment_nets) preview.segments.push_back(RouteSegment{{0, 0}, {1, 0}, 0, 1, net});
  for (const int32_t net : via_nets) preview.vias.push_back(RouteVia{{0, 0}, 1, 1, net, 0, 1});
  return preview;
}

TEST(MitigateViolationsTest, ClashNetsMostNamedFirst) {
  // Segments 0..9: 0-1 of net 5, 2-3 of net 2, 4-6 of net 8, 7 of net 0,
  // 8 of net -3, 9 of net 4.
  const RoutePreview preview = PreviewOfNets({5, 5, 2, 2, 8, 8, 8, 0, -3, 4}, {4, 6, 7, 9});
  struct Case {
    std::string name;
    std::vector<RoutingIssue> findings;
    std::vector<int32_t> nets;
  };
  const std::vector<Case> cases = {
      {"tally 5 x 2, 2 x 2, 8 x 3",
       {{"ROUTING_SEGMENT_COLLISION", "0 and 2"},
        {"ROUTING_VIA_COLLISION", "segment 1 near 3"},
        {"ROUTING_PREVIEW_ARC_COLLISION", "4 5"},
        {"ROUTING_KEEPOUT_COLLISION", "6"}},
       {8, 2, 5}},
      {"a number past the segments names nothing",
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", "segment 9 and 40"}},
       {4}},
      {"one message naming a segment twice counts twice",
       {{"ROUTING_SEGMENT_COLLISION", "9 9"}, {"ROUTING_SEGMENT_COLLISION", "0"}},
       {4, 5}},
      {"nets 0 and below are left out",
       {{"ROUTING_SEGMENT_COLLISION", "7 8 7"}},
       {}},
      {"codes that are no clash are not read",
       {{"ROUTING_WIDTH_MISMATCH", "0"}, {"ROUTING_SEGMENT_COLLISION_X", "0"}, {"", "0"}},
       {}},
      {"a via border overlap reads only the numbers after \"via \"",
       {{"ROUTING_VIA_BORDER_OVERLAP", "segment 0: via 3 overlaps 1 and via 1"}},
       {6, 9}},
      {"\"via\" without a blank and a digit names nothing",
       {{"ROUTING_VIA_BORDER_OVERLAP", "via3 via  2 Via 1 via x"}},
       {}},
      {"a via index past the vias names nothing",
       {{"ROUTING_VIA_BORDER_OVERLAP", "via 4"}},
       {}},
      {"a run of 30 digits is too long to be an index",
       {{"ROUTING_SEGMENT_COLLISION", "U123456789012345678901234567890:1 and segment 9"},
        {"ROUTING_VIA_BORDER_OVERLAP", "via 000000000000000000000000000001"},
        {"ROUTING_SEGMENT_COLLISION", "18446744073709551616 18446744073709551615"}},
       {4, 5}},
  };
  for (const Case& c : cases) {
    RouteValidationReport report;
    report.issues = c.findings;
    EXPECT_EQ(NetsInClashes(report, preview), c.nets) << c.name;
  }
  // Only the first of the four pieces above names anything in a preview of
  // 30 segments: "segment 12 and 40" counts segment 12 alone.
  std::vector<int32_t> thirty(30, 1);
  thirty[12] = 7;
  RouteValidationReport report;
  report.issues = {{"ROUTING_SEGMENT_COLLISION", "segment 12 and 40"}};
  EXPECT_EQ(NetsInClashes(report, PreviewOfNets(thirty)), std::vector<int32_t>{7});
}

TEST(MitigateViolationsTest, AttemptVerdicts) {
  using Open = std::map<int32_t, uint64_t>;
  struct Case {
    uint64_t before;
    uint64_t after;
    Open open_before;
    Open open_after;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {5, 3, {}, {}, std::nullopt},
      {5, 3, {{7, 2}}, {{7, 1}}, std::nullopt},
      {5, 3, {{7, 1}}, {{7, 1}}, std::nullopt},
      {5, 3, {}, {{7, 1}}, "pass 0: relaying 2 net(s) took clashes 5 to 3 and lost a connection; discarded"},
      {5, 3, {{7, 1}, {8, 3}}, {{7, 2}}, "pass 0: relaying 2 net(s) took clashes 5 to 3 and lost a connection; discarded"},
      {5, 5, {}, {}, "pass 0: relaying 2 net(s) took clashes 5 to 5; discarded"},
      {5, 7, {{7, 1}}, {}, "pass 0: relaying 2 net(s) took clashes 5 to 7; discarded"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RejectionNote(0, 2, c.before, c.after, c.open_before, c.open_after), c.note)
        << c.before << " " << c.after;
  }
  EXPECT_EQ(RejectionNote(12, 1, 1, 1, {}, {}), "pass 12: relaying 1 net(s) took clashes 1 to 1; discarded");
}

// Two routed two-pad nets whose straight tracks cross on the front layer.
Board CrossingBoard() {
  Board board = testing::RectangleBoard(20 * kMm, 20 * kMm);
  board.nets = {{0, ""}, {1, "H"}, {2, "V"}};
  const std::vector<std::string> both = {"*.Cu"};
  AddFootprint(board, "J1", {0, 0},
               {MakePad("1", "thru_hole", "circle", {4 * kMm, 10 * kMm}, {1500000, 1500000}, 1, both),
                MakePad("2", "thru_hole", "circle", {16 * kMm, 10 * kMm}, {1500000, 1500000}, 1, both),
                MakePad("3", "thru_hole", "circle", {10 * kMm, 4 * kMm}, {1500000, 1500000}, 2, both),
                MakePad("4", "thru_hole", "circle", {10 * kMm, 16 * kMm}, {1500000, 1500000}, 2, both)});
  for (auto& pad : board.footprints[0].pads) pad.drill = 800000;
  board.tracks.push_back(MakeTrack({4 * kMm, 10 * kMm}, {16 * kMm, 10 * kMm}, 250000, "F.Cu", 1));
  board.tracks.push_back(MakeTrack({10 * kMm, 4 * kMm}, {10 * kMm, 16 * kMm}, 250000, "F.Cu", 2));
  board.RebuildDerivedData();
  return board;
}

RoutingConfig MitigationConfig(const Board& board) {
  RoutingConfig config = testing::ConfigWithClearance(board, 200000);
  config.search_expansions = 20000;
  return config;
}

TEST(MitigateViolationsTest, CrossingNetsAreRelaidOnce) {
  Board board = CrossingBoard();
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {3, 2});
  EXPECT_GT(result.violations_before, 0u);
  EXPECT_EQ(result.violations_after, 0u);
  EXPECT_EQ(result.connections_open_before, 0u);
  EXPECT_EQ(result.connections_open_after, 0u);
  EXPECT_EQ(result.attempts, 1u);
  EXPECT_EQ(result.kept, 1u);
  EXPECT_TRUE(result.notes.empty());
  EXPECT_TRUE(board.airwires.empty());
}

TEST(MitigateViolationsTest, NoPassesMeasuresOnly) {
  Board board = CrossingBoard();
  const Board before = board;
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {0, 2});
  EXPECT_GT(result.violations_before, 0u);
  EXPECT_EQ(result.violations_after, result.violations_before);
  EXPECT_EQ(result.attempts, 0u);
  EXPECT_EQ(result.kept, 0u);
  EXPECT_TRUE(result.notes.empty());
  EXPECT_EQ(board.tracks.size(), before.tracks.size());
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    EXPECT_EQ(board.tracks[i].start, before.tracks[i].start);
    EXPECT_EQ(board.tracks[i].end, before.tracks[i].end);
  }
}

TEST(MitigateViolationsTest, EmptyWindowsResolveToNoScope) {
  Board board = CrossingBoard();
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {3, 0});
  EXPECT_EQ(result.attempts, 2u);
  EXPECT_EQ(result.kept, 0u);
  EXPECT_EQ(result.notes, (std::vector<std::string>{"pass 0: the ripped nets do not resolve to a scope",
                                                    "pass 0: the ripped nets do not resolve to a scope",
                                                    "pass 0: nothing improved the board"}));
  EXPECT_EQ(result.violations_after, result.violations_before);
}

TEST(MitigateViolationsTest, FindingsOfNoNetNameNoConductor) {
  // A track of no net runs across a pad of net 1.
  Board board = testing::RectangleBoard(20 * kMm, 20 * kMm);
  board.nets = {{0, ""}, {1, "A"}};
  AddFootprint(board, "J1", {10 * kMm, 10 * kMm},
               {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 1),
                MakePad("2", "smd", "rect", {3 * kMm, 0}, {kMm, kMm}, 1)});
  board.tracks.push_back(MakeTrack({10 * kMm, 5 * kMm}, {10 * kMm, 15 * kMm}, 250000, "F.Cu", 0));
  board.RebuildDerivedData();
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {3, 2});
  EXPECT_GT(result.violations_before, 0u);
  EXPECT_EQ(result.attempts, 0u);
  EXPECT_EQ(result.notes, std::vector<std::string>{"pass 0: the findings name no conductor this pass can move"});
}

TEST(MitigateViolationsTest, BoardWithoutClashesIsLeftAlone) {
  Board board = CrossingBoard();
  board.tracks.pop_back();
  board.RebuildDerivedData();
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {3, 2});
  EXPECT_EQ(result.violations_before, 0u);
  EXPECT_EQ(result.violations_after, 0u);
  EXPECT_EQ(result.connections_open_before, 1u);
  EXPECT_EQ(result.attempts, 0u);
  EXPECT_TRUE(result.notes.empty());
}

TEST(MitigateViolationsTest, WindowsSlideByOneNet) {
  // Three nets cross a keep-out that walls the board from edge to edge: no
  // relaid net can join its pads again.
  Board board = testing::RectangleBoard(20 * kMm, 20 * kMm);
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}, {3, "C"}};
  const std::vector<std::string> both = {"*.Cu"};
  std::vector<Pad> pads;
  for (int32_t net = 1; net <= 3; ++net) {
    const int64_t y = (5 * net) * kMm;
    pads.push_back(MakePad(std::to_string(2 * net - 1), "thru_hole", "circle", {3 * kMm, y}, {1500000, 1500000},
                           net, both));
    pads.push_back(MakePad(std::to_string(2 * net), "thru_hole", "circle", {17 * kMm, y}, {1500000, 1500000}, net,
                           both));
    board.tracks.push_back(MakeTrack({3 * kMm, y}, {17 * kMm, y}, 250000, "F.Cu", net));
  }
  for (Pad& pad : pads) pad.drill = 800000;
  AddFootprint(board, "J1", {0, 0}, pads);
  Keepout wall;
  wall.layers = {"F.Cu", "B.Cu"};
  wall.polygon = {{9 * kMm, -kMm}, {11 * kMm, -kMm}, {11 * kMm, 21 * kMm}, {9 * kMm, 21 * kMm}};
  board.keepouts.push_back(wall);
  board.RebuildDerivedData();
  const MitigationResult result = MitigateViolations(board, MitigationConfig(board), {3, 2});
  EXPECT_EQ(result.violations_before, 3u);
  EXPECT_EQ(result.attempts, 3u);
  EXPECT_EQ(result.kept, 0u);
  EXPECT_EQ(result.notes,
            (std::vector<std::string>{
                "pass 0: relaying 2 net(s) took clashes 3 to 1 and lost a connection; discarded",
                "pass 0: relaying 2 net(s) took clashes 3 to 1 and lost a connection; discarded",
                "pass 0: relaying 1 net(s) took clashes 3 to 2 and lost a connection; discarded",
                "pass 0: nothing improved the board"}));
  EXPECT_EQ(result.violations_after, 3u);
  EXPECT_EQ(board.tracks.size(), 3u);
}

}  // namespace
}  // namespace router::routing
