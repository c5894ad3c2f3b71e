#include <gtest/gtest.h>

#include <vector>

#include "routing/model/board_evaluation.h"

namespace router::routing {
namespace {

Track MakeTrack(Point a, Point b) {
  Track track;
  track.start = a;
  track.end = b;
  track.width = 100;
  track.layer = "F.Cu";
  return track;
}

TEST(BoardEvaluationTest, EmptyBoard) {
  const BoardEvaluation e = EvaluateCopper(Board{});
  EXPECT_EQ(e.open_airwires, 0u);
  EXPECT_TRUE(e.valid);
  EXPECT_EQ(e.vias, 0u);
  EXPECT_EQ(e.copper_nm, 0u);
}

TEST(BoardEvaluationTest, CopperLengthIsSummedUnroundedAndTruncatedOnce) {
  Board board;
  board.tracks.push_back(MakeTrack({0, 0}, {3000, 4000}));
  EXPECT_EQ(EvaluateCopper(board).copper_nm, 5000u);
  Board diagonals;
  for (int i = 0; i < 3; ++i) diagonals.tracks.push_back(MakeTrack({i, i}, {i + 1, i + 1}));
  EXPECT_EQ(EvaluateCopper(diagonals).copper_nm, 4u);  // 4.24..., not 3
  // An arc counts its two chords: a half circle of radius 1000.
  Board arc;
  TrackArc half;
  half.start = {-1000, 0};
  half.mid = {0, 1000};
  half.end = {1000, 0};
  arc.arcs.push_back(half);
  EXPECT_EQ(EvaluateCopper(arc).copper_nm, 2828u);
  // Counts come from the board's records.
  Board counted;
  counted.vias.resize(3);
  counted.airwires.resize(2);
  const BoardEvaluation e = EvaluateCopper(counted);
  EXPECT_EQ(e.vias, 3u);
  EXPECT_EQ(e.open_airwires, 2u);
}

TEST(BoardEvaluationTest, OrderOfComparison) {
  const BoardEvaluation open{1, true, 0, 0};
  const BoardEvaluation closed_invalid{0, false, 90, 900000};
  EXPECT_TRUE(closed_invalid.BetterThan(open));
  EXPECT_FALSE(open.BetterThan(closed_invalid));
  const BoardEvaluation invalid{0, false, 1, 10};
  const BoardEvaluation valid{0, true, 5, 100};
  EXPECT_TRUE(valid.BetterThan(invalid));
  EXPECT_FALSE(invalid.BetterThan(valid));
  EXPECT_TRUE((BoardEvaluation{0, true, 4, 900}).BetterThan(valid));
  EXPECT_TRUE((BoardEvaluation{0, true, 5, 99}).BetterThan(valid));
  EXPECT_FALSE((BoardEvaluation{0, true, 5, 101}).BetterThan(valid));
  const BoardEvaluation same = valid;
  EXPECT_FALSE(same.BetterThan(valid));
  EXPECT_FALSE(valid.BetterThan(same));
  EXPECT_TRUE(same.SameAs(valid));
  EXPECT_FALSE(invalid.SameAs(valid));
}

}  // namespace
}  // namespace router::routing
