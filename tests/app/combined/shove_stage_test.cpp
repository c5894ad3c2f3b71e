#include <gtest/gtest.h>

#include <stdexcept>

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

TEST(ShoveWhatIsLeftTest, TheShoveItselfIsAnInternalErrorUntilBuilt) {
  CombinedRoutingResult result = ResultOn(PairBoard(), 3);
  EXPECT_THROW(ShoveWhatIsLeft(result, CombinedRoutingOptions{}), std::logic_error);
  EXPECT_EQ(result.joined_before_shove, 0u);
}

}  // namespace
}  // namespace router::app
