#include "routing/placement/instance_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

struct PadSpec {
  Point at;
  Point size{1 * kMm, 1 * kMm};
  int32_t net = 0;
  std::vector<std::string> layers{"F.Cu"};
  int64_t rotation = 0;
  std::string number = "1";
};

Board BoardOf(const std::vector<PadSpec>& pads, bool one_footprint = false) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  for (size_t i = 0; i < pads.size(); ++i) {
    if (!one_footprint || board.footprints.empty()) {
      Footprint footprint;
      footprint.reference = "U" + std::to_string(board.footprints.size() + 1);
      footprint.layer = "F.Cu";
      board.footprints.push_back(footprint);
    }
    Pad pad;
    pad.number = one_footprint ? std::to_string(i + 1) : pads[i].number;
    pad.type = "smd";
    pad.shape = "rect";
    pad.offset = pads[i].at;
    pad.size = pads[i].size;
    pad.layers = pads[i].layers;
    pad.net = pads[i].net;
    pad.rotation = pads[i].rotation;
    board.footprints.back().pads.push_back(pad);
  }
  return board;
}

RoutingConfig Config(int64_t width = 200000, int64_t clearance = 150000) {
  RoutingConfig config;
  config.trace_width = width;
  config.clearance = clearance;
  return config;
}

TEST(TracesThatFitTest, Table) {
  struct Case {
    int64_t gap, width, clearance, traces;
  };
  const Case cases[] = {
      {499999, 200000, 150000, 0}, {500000, 200000, 150000, 1}, {849999, 200000, 150000, 1},
      {850000, 200000, 150000, 2}, {850000, 0, 150000, 0},      {850000, -5, 150000, 0},
      {0, 200000, 150000, 0},      {-1, 200000, 150000, 0},     {850000, 200000, -200000, 0},
      {850000, 200000, 0, 4},      {INT64_MAX, 1, 0, INT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TracesThatFit(c.gap, c.width, c.clearance), c.traces)
        << "gap " << c.gap << " width " << c.width << " clearance " << c.clearance;
  }
}

TEST(FindPadGapsTest, ThreePadsInARowGiveThreeGapsNarrowestFirst) {
  // 1 mm pads centred 2 mm apart: neighbour gaps of 1 mm, and 3 mm between the outer two.
  const Board board = BoardOf({{{0, 0}}, {{2 * kMm, 0}}, {{4 * kMm, 0}}});
  const std::vector<PadGap> gaps = FindPadGaps(board, Config());
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_EQ(gaps[0].gap_nm, kMm);
  EXPECT_EQ(gaps[0].first_footprint_index, 0u);
  EXPECT_EQ(gaps[0].second_footprint_index, 1u);
  EXPECT_EQ(gaps[1].gap_nm, kMm);
  EXPECT_EQ(gaps[1].first_footprint_index, 1u);
  EXPECT_EQ(gaps[2].gap_nm, 3 * kMm);
  EXPECT_EQ(gaps[2].first_footprint_index, 0u);
  EXPECT_EQ(gaps[2].second_footprint_index, 2u);
  // The outer gap's corridor covers the middle pad.
  EXPECT_EQ(gaps[2].corridor, (Bounds{kMm / 2, -kMm / 2, 7 * kMm / 2, kMm / 2, true}));
  EXPECT_EQ(gaps[0].layer, "F.Cu");
  EXPECT_EQ(gaps[0].traces, TracesThatFit(kMm, 200000, 150000));
  EXPECT_EQ(gaps[0].first_reference, "U1");
  EXPECT_EQ(gaps[0].second_pad_number, "1");
}

TEST(FindPadGapsTest, PairsThatDoNotFaceFormNoGap) {
  struct Case {
    const char* name;
    Point second;
    size_t gaps;
  };
  const Case cases[] = {
      {"touching", {kMm, 0}, 0},
      {"overlapping", {kMm / 2, kMm / 4}, 0},
      {"diagonal", {2 * kMm, 2 * kMm}, 0},
      {"stacked along y", {kMm / 4, 3 * kMm}, 1},
      {"far apart along x", {100 * kMm, kMm / 4}, 1},
  };
  for (const Case& c : cases) {
    const Board board = BoardOf({{{0, 0}}, {c.second}});
    EXPECT_EQ(FindPadGaps(board, Config()).size(), c.gaps) << c.name;
  }
}

TEST(FindPadGapsTest, GapAlongYHasItsCorridorBetweenTheFacingSides) {
  const Board board = BoardOf({{{0, 3 * kMm}}, {{kMm / 4, 0}}});
  const auto gaps = FindPadGaps(board, Config());
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].gap_nm, 2 * kMm);
  EXPECT_EQ(gaps[0].corridor, (Bounds{-kMm / 4, kMm / 2, kMm / 2, 5 * kMm / 2, true}));
}

TEST(FindPadGapsTest, LayersDecideWhichPadsFace) {
  // Through-hole pads on "*.Cu" meet on the first copper layer.
  auto through = BoardOf({{{0, 0}, {kMm, kMm}, 0, {"*.Cu"}}, {{3 * kMm, 0}, {kMm, kMm}, 0, {"*.Cu"}}});
  auto gaps = FindPadGaps(through, Config());
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].layer, "F.Cu");
  // Front against back: no common layer.
  EXPECT_TRUE(FindPadGaps(BoardOf({{{0, 0}}, {{3 * kMm, 0}, {kMm, kMm}, 0, {"B.Cu"}}}), Config()).empty());
  // No other wildcard: "F&B.Cu" names only a layer of that very name.
  EXPECT_TRUE(FindPadGaps(BoardOf({{{0, 0}, {kMm, kMm}, 0, {"F&B.Cu"}}, {{3 * kMm, 0}}}), Config()).empty());
  // A pad listing no layers lies on its footprint's layer.
  EXPECT_EQ(FindPadGaps(BoardOf({{{0, 0}, {kMm, kMm}, 0, {}}, {{3 * kMm, 0}}}), Config()).size(), 1u);
  // Pads only on non-copper layers, and a board without footprints, give nothing.
  EXPECT_TRUE(FindPadGaps(BoardOf({{{0, 0}, {kMm, kMm}, 0, {"F.Mask"}}, {{3 * kMm, 0}, {kMm, kMm}, 0, {"F.Mask"}}}),
                          Config())
                  .empty());
  EXPECT_TRUE(FindPadGaps(Board{}, Config()).empty());
}

TEST(FindPadGapsTest, PadsOfOneFootprintAndOneNetFormGapsAndZeroWidthClosesThem) {
  const Board board = BoardOf({{{0, 0}, {kMm, kMm}, 3}, {{3 * kMm, 0}, {kMm, kMm}, 3}}, true);
  const auto gaps = FindPadGaps(board, Config(0, 150000));
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].first_pad_index, 0u);
  EXPECT_EQ(gaps[0].second_pad_index, 1u);
  EXPECT_EQ(gaps[0].traces, 0);
}

TEST(FindPadGapsTest, TurnedPadIsMeasuredByItsEnclosingBox) {
  // A 1 mm square turned by 45 degrees spans about 1.414 mm.
  const Board board = BoardOf({{{0, 0}, {kMm, kMm}, 0, {"F.Cu"}, 45000}, {{3 * kMm, 0}}});
  const auto gaps = FindPadGaps(board, Config());
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].gap_nm, 3 * kMm - kMm / 2 - 707107);
}

TEST(FindPadGapsTest, EqualGapsComeOutByPadIndices) {
  // Two pairs with equal 1 mm gaps, listed in the reverse of their pads' order in the sweep.
  const Board board = BoardOf({{{0, 10 * kMm}}, {{0, 0}}, {{2 * kMm, 10 * kMm}}, {{2 * kMm, 0}}});
  const auto gaps = FindPadGaps(board, Config());
  ASSERT_GE(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].gap_nm, kMm);
  EXPECT_EQ(gaps[0].first_footprint_index, 0u);
  EXPECT_EQ(gaps[0].second_footprint_index, 2u);
  EXPECT_EQ(gaps[1].first_footprint_index, 1u);
  EXPECT_EQ(gaps[1].second_footprint_index, 3u);
}

TEST(LongestIncreasingSubsequenceTest, PilesFixWhichSubsequence) {
  EXPECT_EQ(LongestIncreasingSubsequence({}), std::vector<uint64_t>{});
  EXPECT_EQ(LongestIncreasingSubsequence({1, 0, 3, 2}), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(LongestIncreasingSubsequence({3, 2, 1, 0}), (std::vector<uint64_t>{3}));
  EXPECT_EQ(LongestIncreasingSubsequence({0, 1, 2}), (std::vector<uint64_t>{0, 1, 2}));
  // Strictly increasing: equal values do not extend it.
  EXPECT_EQ(LongestIncreasingSubsequence({5, 5, 5}).size(), 1u);
}

// Two rows of terminals: nets in `first` order along the lower row, in
// `second` order along the upper row (or left and right columns).
Board ChannelBoard(const std::vector<int32_t>& first, const std::vector<int32_t>& second, bool columns) {
  std::vector<PadSpec> pads;
  for (size_t i = 0; i < first.size(); ++i) {
    const int64_t along = static_cast<int64_t>(i) * 2 * kMm;
    pads.push_back({columns ? Point{0, along} : Point{along, 0}, {kMm / 2, kMm / 2}, first[i]});
  }
  for (size_t i = 0; i < second.size(); ++i) {
    const int64_t along = static_cast<int64_t>(i) * 2 * kMm;
    pads.push_back({columns ? Point{10 * kMm, along} : Point{along, 10 * kMm}, {kMm / 2, kMm / 2}, second[i]});
  }
  return BoardOf(pads);
}

TEST(DetectCrossingChannelTest, TheWorkedExample) {
  // A, B, C, D = 1, 2, 3, 4 against B, A, D, C.
  for (bool columns : {false, true}) {
    const Board board = ChannelBoard({1, 2, 3, 4}, {2, 1, 4, 3}, columns);
    const ChannelInstance one = DetectCrossingChannel(board, 1);
    ASSERT_TRUE(one.found);
    EXPECT_EQ(one.side_by_side, columns);
    EXPECT_EQ(one.permutation, (std::vector<uint64_t>{1, 0, 3, 2}));
    EXPECT_EQ(one.first_row_nets, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(one.second_row_nets, (std::vector<int32_t>{2, 1, 4, 3}));
    EXPECT_EQ(one.planar_one_layer, 2u);
    EXPECT_EQ(one.planar_all_layers, 2u);
    const ChannelInstance two = DetectCrossingChannel(board, 2);
    EXPECT_EQ(two.planar_all_layers, 4u);
    const ChannelInstance zero = DetectCrossingChannel(board, 0);
    EXPECT_EQ(zero.layer_count, 1u);
    EXPECT_EQ(zero.planar_all_layers, 2u);
  }
}

TEST(DetectCrossingChannelTest, ReversedAndSameOrders) {
  const Board reversed = ChannelBoard({1, 2, 3, 4}, {4, 3, 2, 1}, false);
  EXPECT_EQ(DetectCrossingChannel(reversed, 1).planar_one_layer, 1u);
  EXPECT_EQ(DetectCrossingChannel(reversed, 3).planar_all_layers, 3u);
  EXPECT_EQ(DetectCrossingChannel(reversed, 6).planar_all_layers, 4u);
  const ChannelInstance same = DetectCrossingChannel(ChannelBoard({1, 2, 3}, {1, 2, 3}, false), 1);
  EXPECT_EQ(same.planar_one_layer, 3u);
  EXPECT_EQ(same.planar_all_layers, 3u);
}

TEST(DetectCrossingChannelTest, BoardsThatAreNoChannel) {
  struct Case {
    const char* name;
    Board board;
  };
  std::vector<Case> cases;
  cases.push_back({"one two-pin net", ChannelBoard({1}, {1}, false)});
  cases.push_back({"a net with three pads", ChannelBoard({1, 2, 3}, {1, 2, 3, 1}, false)});
  cases.push_back({"a net with a single pad", ChannelBoard({1, 2, 3}, {1, 2}, false)});
  cases.push_back({"a net in one row only", ChannelBoard({1, 1, 2}, {2, 3, 3}, false)});
  for (const Case& c : cases) {
    const ChannelInstance channel = DetectCrossingChannel(c.board, 2);
    EXPECT_FALSE(channel.found) << c.name;
    EXPECT_TRUE(channel.permutation.empty()) << c.name;
    EXPECT_EQ(channel.planar_one_layer, 0u) << c.name;
    EXPECT_EQ(channel.layer_count, 2u) << c.name;
  }
  // Pads without a net take no part.
  Board with_spare = ChannelBoard({1, 2}, {2, 1}, false);
  with_spare.footprints.push_back(with_spare.footprints[0]);
  with_spare.footprints.back().pads[0].net = 0;
  with_spare.footprints.back().position = {50 * kMm, 50 * kMm};
  EXPECT_TRUE(DetectCrossingChannel(with_spare, 1).found);
}

TEST(AnalyseInstanceTest, CountsEveryGapAndKeepsTheTightest) {
  const Board board = BoardOf({{{0, 0}}, {{kMm + 400000, 0}}, {{2 * kMm + 800000, 0}}});
  RoutingConfig config = Config();
  InstanceAnalysis analysis = AnalyseInstance(board, config, 0);
  EXPECT_EQ(analysis.required_nm, 500000);
  EXPECT_TRUE(analysis.gaps.empty());
  EXPECT_EQ(analysis.closed_gaps, 2u);        // the two 0.4 mm gaps
  EXPECT_EQ(analysis.single_trace_gaps, 0u);  // the outer 1.8 mm gap takes 4
  analysis = AnalyseInstance(board, config, 8);
  EXPECT_EQ(analysis.gaps.size(), 3u);
  analysis = AnalyseInstance(board, Config(0, 0), 1);
  EXPECT_EQ(analysis.required_nm, 0);
  ASSERT_EQ(analysis.gaps.size(), 1u);
  EXPECT_EQ(analysis.channel.layer_count, 2u);
}

}  // namespace
}  // namespace router::routing
