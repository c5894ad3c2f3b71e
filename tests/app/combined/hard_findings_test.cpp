// Hard findings, the texts that name what grew, the worse verdict and the
// nets whose copper differs.

#include "app/combined/hard_findings.h"

#include <gtest/gtest.h>

#include "app/combined/combined_fixture_support.h"
#include "app/combined/combined_routing_internal.h"

namespace router::app {
namespace {

using testing::FrontTrack;
using testing::kMm;
using testing::PairBoard;
using testing::PairConfig;
using testing::StraightTrack;

routing::RoutingIssue Issue(const std::string& code, const std::string& message) {
  return routing::RoutingIssue{code, message};
}

TEST(HardFindingsAddedTest, NamesOnlyGrownCodesInCodeOrder) {
  const FindingCounts before = {{"ROUTING_SEGMENT_COLLISION", 1}, {"ROUTING_ARC_COLLISION", 4}};
  const FindingCounts after = {
      {"ROUTING_SEGMENT_COLLISION", 3}, {"ROUTING_VIA_COLLISION", 1}, {"ROUTING_ARC_COLLISION", 2}};
  EXPECT_EQ(HardFindingsAdded(before, after), "ROUTING_SEGMENT_COLLISION 1 -> 3, ROUTING_VIA_COLLISION 0 -> 1");
  EXPECT_EQ(HardFindingsAdded(after, after), "");
  EXPECT_EQ(HardFindingsAdded(after, before), "ROUTING_ARC_COLLISION 2 -> 4");
}

TEST(AddedHardFindingDetailsTest, TenAddedGiveEightDetailsAndAnOmission) {
  std::vector<routing::RoutingIssue> after;
  for (int i = 0; i < 10; ++i) after.push_back(Issue("ROUTING_VIA_COLLISION", "via " + std::to_string(i)));
  const std::string text = AddedHardFindingDetails({}, after);
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += "; ROUTING_VIA_COLLISION: via " + std::to_string(i);
  EXPECT_EQ(text, expected + "; more findings omitted");

  after.resize(8);
  EXPECT_EQ(AddedHardFindingDetails({}, after), expected);
}

TEST(AddedHardFindingDetailsTest, OldFindingsAndUngrownCodesAreNotDetailed) {
  const std::vector<routing::RoutingIssue> before = {Issue("A", "x"), Issue("B", "old")};
  const std::vector<routing::RoutingIssue> after = {Issue("A", "x"), Issue("B", "new"), Issue("A", "y")};
  // B did not grow, so its new message is not detailed; A grew by "y".
  EXPECT_EQ(AddedHardFindingDetails(before, after), "; A: y");
  EXPECT_EQ(AddedHardFindingDetails(after, after), "");
}

TEST(HardFindingsTest, OpenConnectionsAreNeverHardFindings) {
  const Board board = PairBoard();
  EXPECT_EQ(HardFindingCount(board, PairConfig()), 0u);
  EXPECT_FALSE(board.airwires.empty());
}

TEST(HardFindingsTest, ACollisionIsNamedAndDetailed) {
  Board before = PairBoard();
  before.tracks = {StraightTrack(1), StraightTrack(2)};
  before.RebuildDerivedData();
  const routing::RoutingConfig config = PairConfig();
  const FindingCounts counts = HardFindingCounts(before, config);
  EXPECT_TRUE(counts.empty()) << HardFindingsAdded({}, counts);

  Board after = before;
  after.tracks[1] = FrontTrack({2 * kMm, 10 * kMm}, {10 * kMm, 5 * kMm}, 2);
  after.tracks.push_back(FrontTrack({10 * kMm, 5 * kMm}, {18 * kMm, 10 * kMm}, 2));
  after.RebuildDerivedData();
  const std::string added = HardFindingsAdded(counts, after, config);
  EXPECT_FALSE(added.empty());
  for (const bool scoped : {false, true}) {
    CombinedRoutingOptions options;
    options.scoped_validation = scoped;
    uint64_t checks = 0, disagreements = 0;
    const std::string worse = FindingsWorse(before, counts, after, config, options, checks, disagreements);
    EXPECT_EQ(worse.substr(0, added.size()), added) << scoped;
    EXPECT_NE(worse.find("; "), std::string::npos);
    EXPECT_EQ(checks, 0u);
    EXPECT_EQ(FindingsWorse(before, counts, before, config, options, checks, disagreements), "");
  }
}

TEST(HardFindingsTest, ScopedIdenticalCopperValidatesNothingButCountsTheCheck) {
  Board board = PairBoard();
  board.tracks = {StraightTrack(1), FrontTrack({2 * kMm, 10 * kMm}, {10 * kMm, 5 * kMm}, 2)};
  board.RebuildDerivedData();
  const routing::RoutingConfig config = PairConfig();
  CombinedRoutingOptions options;
  options.check_scoped_validation = true;
  uint64_t checks = 0, disagreements = 0;
  // Counts before that understate the board: the whole-board text finds
  // growth, the scoped one (no copper changed) nothing: one disagreement.
  EXPECT_EQ(FindingsWorse(board, {}, board, config, options, checks, disagreements), "");
  EXPECT_EQ(checks, 1u);
  EXPECT_EQ(disagreements, 1u);
  EXPECT_EQ(FindingsWorse(board, HardFindingCounts(board, config), board, config, options, checks, disagreements), "");
  EXPECT_EQ(checks, 2u);
  EXPECT_EQ(disagreements, 1u);
}

TEST(HardFindingsTest, AViaOnInnerLayersIsJudgedThroughTheStack) {
  Board board = PairBoard();
  board.vias = {Via{{10 * kMm, 5 * kMm}, 800000, 400000, {"In1.Cu"}, 2, "B"}};
  board.tracks = {StraightTrack(1)};
  board.RebuildDerivedData();
  EXPECT_GT(HardFindingCount(board, PairConfig()), 0u);
}

TEST(NetsWithDifferentCopperTest, Table) {
  Board base = PairBoard();
  base.tracks = {StraightTrack(1), StraightTrack(2), FrontTrack({0, 0}, {1, 1}, 0)};
  base.vias = {Via{{5 * kMm, 5 * kMm}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, "A"}};

  Board reordered = base;
  std::swap(reordered.tracks[0], reordered.tracks[2]);
  EXPECT_EQ(NetsWithDifferentCopper(base, reordered), std::vector<int32_t>{});

  Board swapped = base;
  std::swap(swapped.tracks[1].start, swapped.tracks[1].end);
  EXPECT_EQ(NetsWithDifferentCopper(base, swapped), std::vector<int32_t>{2});

  Board moved_net = base;
  moved_net.vias[0].net = 3;
  EXPECT_EQ(NetsWithDifferentCopper(base, moved_net), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(NetsWithDifferentCopper(moved_net, base), (std::vector<int32_t>{1, 3}));

  Board layers = base;
  layers.vias[0].layers = {"F.Cu"};
  EXPECT_EQ(NetsWithDifferentCopper(base, layers), std::vector<int32_t>{});

  Board netless = base;
  netless.tracks[2].end = {2, 2};
  EXPECT_EQ(NetsWithDifferentCopper(base, netless), std::vector<int32_t>{0});
}

TEST(GlobalGraphScoreTest, UnknownLayerHasNoScore) {
  Board board = PairBoard();
  board.tracks = {StraightTrack(1)};
  board.RebuildDerivedData();
  const auto score = GlobalGraphScoreFor(board, PairConfig(), nullptr);
  ASSERT_TRUE(score.has_value());
  EXPECT_EQ(score->vias, 0u);
  board.tracks[0].layer = "In7.Cu";
  EXPECT_FALSE(GlobalGraphScoreFor(board, PairConfig(), nullptr).has_value());
}

}  // namespace
}  // namespace router::app
