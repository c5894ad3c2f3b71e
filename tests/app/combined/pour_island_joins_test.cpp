#include <gtest/gtest.h>

#include <stdexcept>

#include "app/combined/combined_routing_internal.h"
#include "app/combined/pour_island_joins.h"
#include "combined_fixture_support.h"

namespace router::app {
namespace {

using testing::kMm;

TEST(PourIslandJoinsTest, SaidOfNothing) {
  EXPECT_EQ(PourIslandJoins{}.Said(),
            "The sketch router joined 0 of 0 group(s) of pads a poured net's fill would not reach: 0 connection(s) "
            "of the pour missing before, 0 after.");
}

TEST(PourIslandJoinsTest, NoTriesNoPouredNetsOrACancelMakeNoEstimate) {
  Board board = testing::PairBoard();
  routing::SketchRouterOptions sketch;
  EXPECT_EQ(JoinPourIslandsOn(board, testing::PairConfig(), {}, sketch, nullptr).islands, 0u);
  routing::RoutingControl control;
  control.Cancel();
  EXPECT_EQ(JoinPourIslandsOn(board, testing::PairConfig(), {"A"}, sketch, &control).missing_before, 0u);
  sketch.island_tries = 0;
  EXPECT_EQ(JoinPourIslandsOn(board, testing::PairConfig(), {"A"}, sketch, nullptr).missing_before, 0u);
}

// Net A poured with a zone whose fill reaches neither pad: two groups.
TEST(PourIslandJoinsTest, GroupsToJoinNeedTheSketchRouteAndRaiseUntilItIsBuilt) {
  Board board = testing::PairBoard();
  Zone zone;
  zone.net = 1;
  zone.net_name = "A";
  zone.layers = {"F.Cu"};
  zone.outline = {{8 * kMm, 1 * kMm}, {12 * kMm, 1 * kMm}, {12 * kMm, 3 * kMm}, {8 * kMm, 3 * kMm}};
  board.zones.push_back(zone);
  board.poured_nets = {"A"};
  board.RebuildDerivedData();
  EXPECT_THROW((void)JoinPourIslandsOn(board, testing::PairConfig(), {"A"}, routing::SketchRouterOptions{}, nullptr),
               std::logic_error);
  // Without a zone of its own the net is skipped, although its pads lie apart.
  board.zones.clear();
  const PourIslandJoins skipped =
      JoinPourIslandsOn(board, testing::PairConfig(), {"A"}, routing::SketchRouterOptions{}, nullptr);
  EXPECT_EQ(skipped.islands, 0u);
  EXPECT_EQ(skipped.missing_before, skipped.missing_after);
}

TEST(JoinPourIslandsTest, NoPouredNetOrRepairOffRecordsNothing) {
  CombinedRoutingResult result;
  result.board = testing::PairBoard();
  JoinPourIslands(result, CombinedRoutingOptions{});
  EXPECT_TRUE(result.stage_timings.empty());
  EXPECT_TRUE(result.notes.empty());
}

TEST(JudgeNeckEscapeTest, EntryFindingsRefuseTheWholeProposalOthersDoNot) {
  const routing::RoutingConfig config = testing::PairConfig();
  // Into net A's first pad from the side, ending off its centre.
  routing::PadNeckEscapeResult into_pad;
  into_pad.preview.segments = {{{1 * kMm, 4700000}, {2 * kMm, 4700000}, 0, 250000, 1}};
  into_pad.escaped = 1;
  Board working = testing::PairBoard();
  std::optional<routing::PadNeckEscapeResult> neck = into_pad;
  std::vector<std::string> notes;
  combined_detail::JudgeNeckEscape(working, neck, config, notes);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "The neck-escape proposal was refused because it introduced ROUTING_SMD_PAD_ENTRY 0 -> 1."});
  EXPECT_FALSE(neck.has_value());
  EXPECT_TRUE(working.tracks.empty());

  // A neck from the pad centre outward is kept.
  routing::PadNeckEscapeResult outward;
  outward.preview.segments = {{{2 * kMm, 5 * kMm}, {3 * kMm, 5 * kMm}, 0, 250000, 1}};
  neck = outward;
  notes.clear();
  combined_detail::JudgeNeckEscape(working, neck, config, notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(neck.has_value());
  EXPECT_EQ(working.tracks.size(), 1u);
}

}  // namespace
}  // namespace router::app
