// The small parts of net-tree routing, each on its own: the result model,
// the copper bookkeeping, the retry ladder's steps and pairs, the exit
// reservation's discs, the pour-split rule, the net order, the batches'
// conflict test and merge, the attempts' plan and the comparison's verdict.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "routing/trees/net_tree_internal.h"
#include "routing/trees/net_tree_support.h"

namespace router::routing {
namespace {

using namespace trees;
using routing::testing::Segment;
using routing::testing::ThroughVia;
using tree_testing::kMm;

// ---------------------------------------------------------------------------
// Intent: the per-terminal best candidates give the very tree of the plain
// all-pairs scan.

NetTreeIntent ReferenceIntent(const Board& board, int32_t net, uint32_t gamma) {
  NetTreeIntent intent = BuildManhattanTreeIntent(board, net, 0);
  intent.branches.clear();
  const auto& t = intent.terminals;
  if (t.size() < 2) return intent;
  std::vector<uint64_t> group(t.size());
  std::map<uint64_t, uint64_t> dense;
  for (uint64_t i = 0; i < t.size(); ++i) {
    const auto found = board.joins.find({t[i].footprint_index, t[i].pad_index});
    group[i] = dense.try_emplace(found != board.joins.end() ? found->second : ~i, dense.size()).first->second;
  }
  const auto manhattan = [](Point a, Point b) {
    return static_cast<uint64_t>(std::llabs(a.x - b.x)) + static_cast<uint64_t>(std::llabs(a.y - b.y));
  };
  std::vector<bool> joined(dense.size(), false);
  joined[group[0]] = true;
  while (intent.branches.size() + 1 < dense.size()) {
    bool found = false;
    uint64_t best = 0;
    TreeBranch pick;
    for (uint64_t k = 0; k < t.size(); ++k) {
      if (!joined[group[k]]) continue;
      for (uint64_t l = 0; l < t.size(); ++l) {
        if (joined[group[l]]) continue;
        const uint64_t cost =
            manhattan(t[k].position, t[l].position) + (gamma == 0 ? 0 : gamma * (manhattan(t[0].position, t[k].position) / 1000));
        if (!found || cost < best) {
          found = true;
          best = cost;
          pick = {k, l};
        }
      }
    }
    intent.branches.push_back(pick);
    joined[group[pick.second_terminal]] = true;
  }
  return intent;
}

TEST(NetTreeIntentTest, MatchesTheAllPairsScanOnRandomNets) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<tree_testing::FixturePad> pads;
    const int count = 3 + trial * 5;
    // Coarse coordinates make many equal distances, which is where the tie
    // rules matter.
    for (int p = 0; p < count; ++p) {
      pads.push_back({1 + static_cast<int32_t>(random() % 2), Point{static_cast<int64_t>(1 + random() % 6),
                                                                      static_cast<int64_t>(1 + random() % 6)}});
    }
    Board board = tree_testing::PadBoard(10, 10, {"A", "B"}, pads);
    if (trial % 3 == 0 && board.footprints.size() > 2) {
      board.tracks.push_back(Track{board.PadBoardPosition(board.footprints[0], board.footprints[0].pads[0]),
                                   board.PadBoardPosition(board.footprints[1], board.footprints[1].pads[0]), 200000,
                                   "F.Cu", board.footprints[0].pads[0].net, ""});
      board.RebuildDerivedData();
    }
    for (uint32_t gamma : {0u, 300u, 1000u}) {
      for (int32_t net : {1, 2}) {
        const NetTreeIntent fast = BuildManhattanTreeIntent(board, net, gamma);
        const NetTreeIntent slow = ReferenceIntent(board, net, gamma);
        ASSERT_EQ(fast.branches.size(), slow.branches.size()) << trial;
        for (size_t b = 0; b < fast.branches.size(); ++b) {
          EXPECT_EQ(fast.branches[b].first_terminal, slow.branches[b].first_terminal) << trial << " " << b;
          EXPECT_EQ(fast.branches[b].second_terminal, slow.branches[b].second_terminal) << trial << " " << b;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Result model

TEST(NetTreeResultTest, DefaultResultIsBlockedAndScoresClean) {
  const MazeTreeRouteResult result;
  EXPECT_EQ(result.status, RouteRunStatus::blocked);
  EXPECT_FALSE(result.Complete());
  EXPECT_EQ(ScoreRoute(result), (RouteScore{0, true, 0, 0}));
  const NetTreeRouteRecord record;
  EXPECT_EQ(record.outcome, NetOutcome::unrouted);
  EXPECT_FALSE(record.connected);
}

TEST(NetTreeResultTest, CompleteNeedsStatusNoIssueAndValidCopper) {
  MazeTreeRouteResult result;
  result.status = RouteRunStatus::complete;
  EXPECT_TRUE(result.Complete());
  result.validation.issues.push_back({"ROUTING_CLEARANCE", "x"});
  EXPECT_FALSE(result.Complete());
  result.validation.issues.clear();
  result.issues.push_back({"ROUTING_TALLY_DISAGREES_WITH_BOARD", ""});
  EXPECT_FALSE(result.Complete());
}

TEST(NetTreeResultTest, ScoresCompareByOpenThenValidityViasLength) {
  struct Case {
    RouteScore a, b;
    bool a_better, b_better;
  };
  const std::vector<Case> cases = {
      {{1, true, 2, 3}, {1, true, 2, 3}, false, false},
      {{1, false, 9, 9}, {2, true, 0, 0}, true, false},
      {{1, true, 9, 9}, {1, false, 0, 0}, true, false},
      {{1, true, 2, 9}, {1, true, 3, 0}, true, false},
      {{1, true, 2, 3}, {1, true, 2, 4}, true, false},
      {{0, true, 0, std::numeric_limits<uint64_t>::max()}, {0, true, 0, 0}, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.BetterThan(c.b), c.a_better);
    EXPECT_EQ(c.b.BetterThan(c.a), c.b_better);
  }
}

TEST(NetTreeResultTest, OutcomeNamesAndRefusedFrontier) {
  EXPECT_EQ(NetOutcomeName(NetOutcome::routed), "routed");
  EXPECT_EQ(NetOutcomeName(NetOutcome::not_routed_poured), "not-routed-because-poured");
  EXPECT_EQ(NetOutcomeName(static_cast<NetOutcome>(5)), "unrouted");

  MazeTreeRouteResult result;
  const RefusedCell c1{{1, 1}, 0}, c2{{2, 2}, 1}, c3{{3, 3}, 0};
  NetTreeRouteRecord first;
  first.intent.net_id = 4;
  first.failed_branches = {FailedBranch{0, "ROUTING_NO_PATH", {}, {c1, c2}}, FailedBranch{2, "X", {}, {c1}}};
  NetTreeRouteRecord second;
  second.intent.net_id = 2;
  second.failed_branches = {FailedBranch{1, "ROUTING_NO_PATH", {}, {c3}}};
  NetTreeRouteRecord clean;
  clean.intent.net_id = 9;
  result.nets = {first, second, clean};
  EXPECT_EQ(RefusedFrontier(result, 0), (std::vector<RefusedCell>{c1, c2, c1, c3}));
  EXPECT_EQ(RefusedFrontier(result, 2), (std::vector<RefusedCell>{c3}));
  EXPECT_TRUE(RefusedFrontier(result, 9).empty());
  EXPECT_TRUE(RefusedFrontier(result, 77).empty());
}

// ---------------------------------------------------------------------------
// Copper bookkeeping

TEST(TreeCopperTest, AppendPutsCopperOnBoardAndPreview) {
  Board board;
  RoutePreview preview;
  RoutePreview route;
  route.segments = {Segment({0, 0}, {kMm, 0}, 3, 200000, 1), Segment({0, 0}, {0, kMm}, 3, 200000, 7)};
  route.arcs = {RouteArc{{0, 0}, {1, 1}, {2, 0}, 0, 100, 3}};
  RouteVia via = ThroughVia({kMm, 0}, 3);
  via.top = 0;
  via.bottom = 1;
  route.vias = {via};
  const RoutingStackup stackup({"F.Cu", "In1.Cu", "B.Cu"}, {true, true, true});
  AppendAcceptedRoute(stackup, board, preview, route);
  EXPECT_EQ(preview.segments, route.segments);
  EXPECT_TRUE(preview.arcs.empty());
  ASSERT_EQ(board.tracks.size(), 2u);
  EXPECT_EQ(board.tracks[0].layer, "In1.Cu");
  EXPECT_EQ(board.tracks[1].layer, "");  // outside the stack-up
  ASSERT_EQ(board.vias.size(), 1u);
  EXPECT_EQ(board.vias[0].layers, (std::vector<std::string>{"F.Cu", "In1.Cu", "B.Cu"}));
  EXPECT_EQ(board.vias[0].net, 3);
}

TEST(TreeCopperTest, DroppingTidiedCopperCountsMatchesInOrder) {
  const RoutingStackup stackup({"F.Cu", "B.Cu"}, {true, true});
  const RouteSegment s = Segment({0, 0}, {kMm, 0}, 1);
  const RouteSegment outside = Segment({0, 0}, {0, kMm}, 1, 250000, 9);
  const RouteSegment other = Segment({5, 5}, {6, 6}, 2);
  Board board;
  // A fixed track like `s` that predates routing, then one routed copy of it
  // and a track on an empty layer name for the segment outside the stack-up.
  board.tracks = {Track{{0, 0}, {kMm, 0}, 250000, "F.Cu", 1, ""}, Track{{0, 0}, {kMm, 0}, 250000, "F.Cu", 1, ""},
                  Track{{0, 0}, {0, kMm}, 250000, "", 1, ""}};
  board.vias = {Via{{7, 7}, 800000, 400000, {"F.Cu", "B.Cu"}, 1, ""}};
  RoutePreview preview;
  preview.segments = {other, s, s, outside};
  preview.vias = {ThroughVia({7, 7}, 1), ThroughVia({8, 8}, 1), ThroughVia({7, 7}, 2)};
  DropTidiedCopper(preview, board, 1, FixedCopper{1, 0, 0}, stackup);
  EXPECT_EQ(preview.segments, (std::vector<RouteSegment>{other, s, outside}));
  EXPECT_EQ(preview.vias, (std::vector<RouteVia>{ThroughVia({7, 7}, 1), ThroughVia({7, 7}, 2)}));

  // With every track fixed, none of them keeps a segment.
  RoutePreview all_fixed;
  all_fixed.segments = {s};
  DropTidiedCopper(all_fixed, board, 1, FixedCopper{3, 0, 1}, stackup);
  EXPECT_TRUE(all_fixed.segments.empty());
}

TEST(TreeCopperTest, ASegmentTheTidyCutKeepsItsPiecesOnTheBoard) {
  const RoutingStackup stackup({"F.Cu", "B.Cu"}, {true, true});
  const RouteSegment whole = Segment({0, 0}, {2 * kMm, 0}, 1);
  const RouteSegment branch = Segment({kMm, 0}, {kMm, kMm}, 1);
  const auto track = [](Point a, Point b) { return Track{a, b, 250000, "F.Cu", 1, ""}; };
  struct Case {
    const char* name;
    std::vector<Track> tracks;
    std::vector<RouteSegment> expected;
  };
  const std::vector<Case> cases = {
      {"both pieces stay, one stored backwards",
       {track({2 * kMm, 0}, {kMm, 0}), track({0, 0}, {kMm, 0}), track({kMm, 0}, {kMm, kMm})},
       {Segment({0, 0}, {kMm, 0}, 1), Segment({kMm, 0}, {2 * kMm, 0}, 1), branch}},
      {"the far piece was idle", {track({0, 0}, {kMm, 0}), track({kMm, 0}, {kMm, kMm})},
       {Segment({0, 0}, {kMm, 0}, 1), branch}},
      {"a piece on another layer is not the segment's", {Track{{0, 0}, {kMm, 0}, 250000, "B.Cu", 1, ""}}, {}},
  };
  for (const Case& c : cases) {
    Board board;
    board.tracks = c.tracks;
    RoutePreview preview;
    preview.segments = {whole, branch};
    DropTidiedCopper(preview, board, 1, FixedCopper{}, stackup);
    EXPECT_EQ(preview.segments, c.expected) << c.name;
  }
}

TEST(TreeCopperTest, RemovedCopperAndNetCuts) {
  RoutePreview before;
  before.segments = {Segment({0, 0}, {1, 0}, 1), Segment({1, 0}, {2, 0}, 2), Segment({2, 0}, {3, 0}, 1)};
  before.arcs = {RouteArc{{0, 0}, {1, 1}, {2, 0}, 0, 100, 1}};
  before.vias = {ThroughVia({1, 0}, 1)};
  RoutePreview after = before;
  after.segments.erase(after.segments.begin() + 1);
  after.vias.clear();
  const RoutePreview removed = RemovedCopper(before, after);
  EXPECT_EQ(removed.segments, (std::vector<RouteSegment>{before.segments[1]}));
  EXPECT_TRUE(removed.arcs.empty());
  EXPECT_EQ(removed.vias, before.vias);
  EXPECT_EQ(RemovedCopper(before, before), RoutePreview{});
  EXPECT_EQ(RemovedCopper(before, RoutePreview{}), before);

  const RoutePreview net1 = PreviewForNet(before, 1);
  EXPECT_EQ(net1.segments.size(), 2u);
  EXPECT_TRUE(net1.arcs.empty());
  EXPECT_EQ(net1.vias.size(), 1u);

  Board board;
  board.tracks = {Track{{0, 0}, {1, 0}, 1, "F.Cu", 1, ""}, Track{{0, 0}, {1, 0}, 1, "F.Cu", 2, ""}};
  board.arcs = {TrackArc{{0, 0}, {1, 1}, {2, 0}, 1, "F.Cu", 2, ""}};
  board.vias = {Via{{3, 3}, 1, 1, {}, 2, ""}};
  const Board bare = WithoutOtherNetTraces(board, 1);
  ASSERT_EQ(bare.tracks.size(), 1u);
  EXPECT_EQ(bare.tracks[0].net, 1);
  EXPECT_TRUE(bare.arcs.empty());
  EXPECT_EQ(bare.vias.size(), 1u);
}

// ---------------------------------------------------------------------------
// Worker rules

TEST(NetTreeWorkerRulesTest, BranchIssueMessages) {
  EXPECT_EQ(BranchIssueMessage(7, 2, ""), "net 7, branch 2");
  EXPECT_EQ(BranchIssueMessage(7, 2, "no way"), "net 7, branch 2: no way");
}

TEST(NetTreeWorkerRulesTest, PourSplitsByMode) {
  struct Case {
    PourIslandsMode mode;
    int64_t weight;
    uint64_t parted;
    PourSplitDecision decision;
  };
  const std::vector<Case> cases = {
      {PourIslandsMode::cost, 500, 0, PourSplitDecision::none},
      {PourIslandsMode::cost, 500, 1, PourSplitDecision::tolerated},
      {PourIslandsMode::cost, 500, 2, PourSplitDecision::refused},
      {PourIslandsMode::cost, 999, 1, PourSplitDecision::tolerated},
      {PourIslandsMode::cost, 1000000, std::numeric_limits<uint64_t>::max(), PourSplitDecision::refused},
      {PourIslandsMode::off, 1000000, 5, PourSplitDecision::tolerated},
      {PourIslandsMode::refuse, 0, 1, PourSplitDecision::refused},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgePourSplit(c.mode, c.weight, c.parted), c.decision) << c.parted;
}

TEST(BranchRetryLadderTest, FinerGridSteps) {
  RoutingConfig config;
  EXPECT_EQ(FinerGridSteps(config), (std::vector<int64_t>{250000, 125000}));
  config.minimum_grid_step = 300000;
  EXPECT_TRUE(FinerGridSteps(config).empty());
  // A minimum of 0 and many retries: the rung ends before step 0 and never
  // shifts by 64 or more.
  config.minimum_grid_step = 0;
  config.fine_grid_retries = 200;
  const std::vector<int64_t> steps = FinerGridSteps(config);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), 1);
  EXPECT_EQ(steps.size(), 18u);  // 500000 >> 18 = 1, >> 19 = 0
  config.grid_step = 0;
  EXPECT_TRUE(FinerGridSteps(config).empty());
}

TEST(BranchRetryLadderTest, LargerBudgetSaturates) {
  EXPECT_EQ(SaturatingProduct(250000, 4), 1000000u);
  EXPECT_EQ(SaturatingProduct(std::numeric_limits<uint64_t>::max() / 2, 3), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(SaturatingProduct(0, std::numeric_limits<uint64_t>::max()), 0u);
}

TEST(BranchRetryLadderTest, AlternatePairsFromTheHighestIndicesOnEqualDistance) {
  // Four terminals on a square of side 10: every side is 10 apart, the
  // diagonals 20. Terminals 0 and 1 share a set; the branch is (0, 2).
  std::vector<TreeTerminal> terminals = {{0, 0, {0, 0}}, {1, 0, {10, 0}}, {2, 0, {0, 10}}, {3, 0, {10, 10}}};
  const std::vector<uint64_t> sets = {1, 1, 2, 3};
  using Pairs = std::vector<std::pair<uint64_t, uint64_t>>;
  EXPECT_EQ(AlternatePairs(terminals, sets, 0, 2, 10), (Pairs{{2, 3}, {1, 3}, {1, 2}, {0, 3}}));
  EXPECT_EQ(AlternatePairs(terminals, sets, 2, 0, 2), (Pairs{{2, 3}, {1, 3}}));
  EXPECT_TRUE(AlternatePairs(terminals, sets, 0, 2, 0).empty());
}

TEST(ExitReservationTest, DiscsOfAnExit) {
  const RoutingConfig config;  // width 250000 + clearance 250000 = 500000
  const auto discs_of = [&](std::vector<Point> path) {
    std::vector<SkeletonDisc> discs;
    AppendExitDiscs(TerminalExit{1, std::move(path)}, config, discs);
    return discs;
  };
  const std::vector<SkeletonDisc> short_step = discs_of({{0, 0}, {499999, 0}});
  ASSERT_EQ(short_step.size(), 3u);
  EXPECT_EQ(short_step[0], (SkeletonDisc{{0, 0}, 500000, true, false, 1, true}));
  EXPECT_EQ(short_step[1].centre, (Point{499999, 0}));
  EXPECT_EQ(short_step[2], (SkeletonDisc{{499999, 0}, 775000, false, true, 0, false}));

  const std::vector<SkeletonDisc> one = discs_of({{0, 0}, {500000, 0}});
  ASSERT_EQ(one.size(), 4u);
  EXPECT_EQ(one[1].centre, (Point{250000, 0}));
  const std::vector<SkeletonDisc> two = discs_of({{0, 0}, {0, 1000000}});
  ASSERT_EQ(two.size(), 5u);
  EXPECT_EQ(two[1].centre, (Point{0, 333333}));
  EXPECT_EQ(two[2].centre, (Point{0, 666667}));
  EXPECT_EQ(two[3].centre, (Point{0, 1000000}));
  EXPECT_TRUE(two[4].blocks_vias);

  // An exit without points gets no disc; a reach that is not positive makes
  // no disc between points.
  EXPECT_TRUE(discs_of({}).empty());
  RoutingConfig zero;
  zero.trace_width = 0;
  zero.clearance = 0;
  std::vector<SkeletonDisc> discs;
  AppendExitDiscs(TerminalExit{0, {{0, 0}, {kMm, 0}}}, zero, discs);
  EXPECT_EQ(discs.size(), 3u);
}

// ---------------------------------------------------------------------------
// Net order

std::vector<int32_t> SortedIds(std::vector<NetTreeRouteRecord> records, const TreeRoutingPolicy& policy,
                               const RoutingConfig& config = RoutingConfig{}) {
  SortNetRecords(records, policy, config);
  std::vector<int32_t> ids;
  for (const NetTreeRouteRecord& record : records) ids.push_back(record.intent.net_id);
  return ids;
}

NetTreeRouteRecord Record(int32_t net, std::vector<Point> terminals) {
  NetTreeRouteRecord record;
  record.intent.net_id = net;
  for (uint64_t i = 0; i < terminals.size(); ++i) {
    record.intent.terminals.push_back(TreeTerminal{i, 0, terminals[i]});
    if (i > 0) record.intent.branches.push_back(TreeBranch{i - 1, i});
  }
  return record;
}

TEST(NetOrderTest, OrdersAndPriorityList) {
  const std::vector<NetTreeRouteRecord> records = {
      Record(3, {{0, 0}, {10, 0}}), Record(1, {{0, 0}, {5, 5}, {9, 9}}), Record(5, {{0, 0}, {40, 0}}),
      Record(2, {{0, 0}}), Record(4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}})};
  TreeRoutingPolicy policy;
  policy.net_order = TreeNetOrder::DescendingId;
  policy.priority_nets = {5, 2};
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{5, 2, 4, 3, 1}));
  policy.priority_nets = {};
  policy.net_order = TreeNetOrder::AscendingId;
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  policy.net_order = TreeNetOrder::MostTerminalsFirst;
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{4, 1, 3, 5, 2}));
  policy.net_order = TreeNetOrder::FewestTerminalsFirst;
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{2, 3, 5, 1, 4}));
  policy.net_order = TreeNetOrder::ShortestFirst;
  // Equal widths: tree lengths 0 (net 2), 3 (net 4), 10 (net 3), 18, 40.
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{2, 4, 3, 1, 5}));
  RoutingConfig wide;
  wide.net_rules.resize(6);
  wide.net_rules[5].width = 400000;
  EXPECT_EQ(SortedIds(records, policy, wide), (std::vector<int32_t>{5, 2, 4, 3, 1}));
  policy.net_order = static_cast<TreeNetOrder>(42);
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(NetOrderTest, SeededShuffleDependsOnSeedAndIdsOnly) {
  std::vector<NetTreeRouteRecord> records;
  for (int32_t net = 1; net <= 30; ++net) records.push_back(Record(net, {{0, 0}, {net, 0}}));
  TreeRoutingPolicy policy;
  policy.net_order = TreeNetOrder::SeededShuffle;
  RoutingConfig config;
  config.seed = 11;
  const std::vector<int32_t> first = SortedIds(records, policy, config);
  std::reverse(records.begin(), records.end());
  EXPECT_EQ(SortedIds(records, policy, config), first);
  std::vector<int32_t> by_key(first);
  std::sort(by_key.begin(), by_key.end(), [](int32_t a, int32_t b) { return ShuffleKey(11, a) < ShuffleKey(11, b); });
  EXPECT_EQ(first, by_key);
  config.seed = 12;
  EXPECT_NE(SortedIds(records, policy, config), first);
  // SplitMix64's finaliser of 0 + 1 x golden ratio.
  EXPECT_EQ(ShuffleKey(0, 1), 0xe220a8397b1dcdafull);
}

TEST(NetOrderTest, BoundingBoxRules) {
  // Net 2 lies inside net 1's box; net 3 is long and thin (larger aspect).
  const std::vector<NetTreeRouteRecord> records = {Record(1, {{0, 0}, {100, 100}}), Record(2, {{10, 10}, {20, 30}}),
                                                   Record(3, {{200, 0}, {300, 10}})};
  TreeRoutingPolicy policy;
  policy.net_order = TreeNetOrder::BoundingBoxRules;
  EXPECT_EQ(SortedIds(records, policy), (std::vector<int32_t>{3, 2, 1}));
}

TEST(NetOrderTest, IntroSortSurvivesComparatorsThatAreNoOrder) {
  std::mt19937_64 random(3);
  for (size_t n : {0u, 1u, 2u, 17u, 100u, 1000u}) {
    std::vector<uint64_t> values(n);
    for (size_t i = 0; i < n; ++i) values[i] = i;
    std::vector<uint64_t> noise(n * n + 1);
    for (uint64_t& v : noise) v = random() % 3;
    // "Less" decided by coin flips per pair: no order at all.
    IntroSortIndices(values, [&](uint64_t a, uint64_t b) { return noise[a * n + b] == 0; });
    std::vector<uint64_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);  // a permutation, nothing lost
    std::vector<uint64_t> proper(n);
    for (size_t i = 0; i < n; ++i) proper[i] = (i * 7919) % (n == 0 ? 1 : n);
    IntroSortIndices(proper, [](uint64_t a, uint64_t b) { return a < b; });
    EXPECT_TRUE(std::is_sorted(proper.begin(), proper.end()));
  }
}

// ---------------------------------------------------------------------------
// Parallel batches

TEST(NetBatchTest, ConflictsIncludeTouchingEdges) {
  const auto box = [](int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return Bounds{x0, y0, x1, y1, true}; };
  const std::vector<Bounds> claimed = {box(100, 0, 200, 50)};
  EXPECT_TRUE(RunConflicts({box(0, 0, 90, 10)}, 10, claimed));  // grown to 100: the edges touch
  EXPECT_FALSE(RunConflicts({box(0, 0, 89, 10)}, 10, claimed));
  EXPECT_TRUE(RunConflicts({box(0, 0, 1, 1), box(150, 60, 160, 70)}, 10, claimed));
  EXPECT_FALSE(RunConflicts({}, 10, claimed));
  // A via is a point box; the margin on the run's side covers its size.
  EXPECT_TRUE(RunConflicts({box(0, 0, 5, 5)}, 5, {box(10, 10, 10, 10)}));
  EXPECT_TRUE(BoundsOverlap(box(0, 0, 10, 10), box(10, 10, 20, 20)));
  EXPECT_FALSE(BoundsOverlap(box(0, 0, 10, 10), Bounds{}));
}

TEST(NetBatchTest, InteractionMarginTakesTheWidestRule) {
  RoutingConfig config;
  // 800000 + 0 + 250000 + 2 x 500000 + 2 x 250000
  EXPECT_EQ(InteractionMargin(config), 2550000);
  config.net_rules.resize(3);
  config.net_rules[2] = NetRule{300000, 400000, 900000, 0, 0};
  EXPECT_EQ(InteractionMargin(config), 900000 + 300000 + 1000000 + 800000);
  AreaRule area;
  area.clearance = 2000000;
  config.area_rules.push_back(area);
  EXPECT_EQ(InteractionMargin(config), 800000 + 250000 + 1000000 + 4000000);
}

TEST(NetBatchTest, MergeSumsAndAppends) {
  MazeTreeRouteResult into;
  into.preview.segments = {Segment({0, 0}, {1, 0}, 1)};
  into.branch_metrics.routed_connections = 2;
  into.branch_metrics.runtime = 5;
  into.status = RouteRunStatus::partial;
  MazeTreeRouteResult run;
  run.preview.segments = {Segment({2, 0}, {3, 0}, 2)};
  run.preview.vias = {ThroughVia({2, 0}, 2)};
  run.branch_metrics.routed_connections = 3;
  run.branch_metrics.search_box_widenings = 1;
  run.branch_metrics.runtime = 100;
  run.cleanup_metrics.shortcuts_accepted = 4;
  run.cleanup_metrics.component_fanout_groups = 9;
  run.reserved_exits = 1;
  run.zugzwangs = {Zugzwang{2, 3, 0, 0, 1}};
  run.routed_nets = 1;
  run.tidied_vias = 2;
  run.issues = {{"ROUTING_NO_PATH", "net 2, branch 0"}};
  run.net_rounds = 7;
  run.status = RouteRunStatus::complete;
  MergeNetRun(into, std::move(run));
  EXPECT_EQ(into.preview.segments.size(), 2u);
  EXPECT_EQ(into.preview.segments[1].net, 2);
  EXPECT_EQ(into.preview.vias.size(), 1u);
  EXPECT_EQ(into.branch_metrics.routed_connections, 5u);
  EXPECT_EQ(into.branch_metrics.search_box_widenings, 1u);
  EXPECT_EQ(into.branch_metrics.runtime, 5);
  EXPECT_EQ(into.cleanup_metrics.shortcuts_accepted, 4u);
  EXPECT_EQ(into.cleanup_metrics.component_fanout_groups, 0u);
  EXPECT_EQ(into.reserved_exits, 1u);
  EXPECT_EQ(into.zugzwangs.size(), 1u);
  EXPECT_EQ(into.routed_nets, 1u);
  EXPECT_EQ(into.tidied_vias, 2u);
  EXPECT_EQ(into.issues.size(), 1u);
  EXPECT_EQ(into.net_rounds, 0u);
  EXPECT_EQ(into.status, RouteRunStatus::partial);
}

// ---------------------------------------------------------------------------
// Net-order attempts

TEST(NetOrderAttemptsTest, MultipliersAndShuffle) {
  EXPECT_EQ((std::vector<uint64_t>{AttemptMultiplier(0), AttemptMultiplier(1), AttemptMultiplier(2),
                                   AttemptMultiplier(3), AttemptMultiplier(31)}),
            (std::vector<uint64_t>{1, 2, 4, 8, 8}));
  std::vector<int32_t> one = {4};
  SeededShuffle(one, 9);
  EXPECT_EQ(one, (std::vector<int32_t>{4}));
  std::vector<int32_t> ids = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int32_t> again = ids;
  SeededShuffle(ids, 5);
  SeededShuffle(again, 5);
  EXPECT_EQ(ids, again);
  std::vector<int32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The first draw of seed 0 is SplitMix64's well-known 0xe220a8397b1dcdaf,
  // which is odd: of two ids the last swaps with itself.
  std::vector<int32_t> pair = {1, 2};
  SeededShuffle(pair, 0);
  EXPECT_EQ(pair, (std::vector<int32_t>{1, 2}));
}

TEST(NetOrderAttemptsTest, FourPassesMostTerminalsFirstLeaveOneJob) {
  const std::vector<AttemptJob> jobs = PlanAttemptJobs(100, 3, 4, TreeNetOrder::MostTerminalsFirst, {5, 6});
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].order, TreeNetOrder::BoundingBoxRules);
  EXPECT_EQ(jobs[0].seed, 103u);
  EXPECT_TRUE(jobs[0].priority.empty());
}

TEST(NetOrderAttemptsTest, ThirtyTwoPassesGiveTwentyNineJobs) {
  const std::vector<int32_t> unrouted = {3, 8, 9, 12};
  const std::vector<AttemptJob> jobs = PlanAttemptJobs(1000, 3, 32, TreeNetOrder::AscendingId, unrouted);
  ASSERT_EQ(jobs.size(), 29u);
  const std::vector<TreeNetOrder> first = {TreeNetOrder::BoundingBoxRules, TreeNetOrder::ShortestFirst,
                                           TreeNetOrder::MostTerminalsFirst, TreeNetOrder::FewestTerminalsFirst};
  for (size_t k = 0; k < jobs.size(); ++k) {
    EXPECT_EQ(jobs[k].seed, 1003 + k);
    if (k < 4) {
      EXPECT_EQ(jobs[k].order, first[k]);
      EXPECT_TRUE(jobs[k].priority.empty());
    } else {
      EXPECT_EQ(jobs[k].order, TreeNetOrder::AscendingId);
      std::vector<int32_t> shuffled = unrouted;
      SeededShuffle(shuffled, 1003 + k);
      EXPECT_EQ(jobs[k].priority, shuffled);
    }
  }
  // Seeds wrap.
  EXPECT_EQ(PlanAttemptJobs(std::numeric_limits<uint64_t>::max(), 2, 3, TreeNetOrder::AscendingId, {1})[0].seed, 1u);
}

// ---------------------------------------------------------------------------
// The comparison's verdict

TEST(CleanupComparisonTest, VerdictTable) {
  struct Side {
    uint64_t nets, connections, length, vias, segments;
  };
  struct Case {
    const char* name;
    Side baseline, candidate;
    CleanupVerdict verdict;  // same_completion, no_via_regression, improved, accepted
  };
  const std::vector<Case> cases = {
      {"identical", {3, 5, 100, 2, 10}, {3, 5, 100, 2, 10}, {true, true, false, false}},
      {"shorter", {3, 5, 100, 2, 10}, {3, 5, 90, 2, 12}, {true, true, true, true}},
      {"shorter, one connection fewer", {3, 5, 100, 2, 10}, {3, 4, 90, 2, 10}, {false, true, true, false}},
      {"shorter, one via more", {3, 5, 100, 2, 10}, {3, 5, 90, 3, 10}, {true, false, true, false}},
      {"longer, fewer vias", {3, 5, 100, 2, 10}, {3, 5, 110, 1, 10}, {true, true, true, true}},
      {"equal length, fewer vias", {3, 5, 100, 2, 10}, {3, 5, 100, 1, 10}, {true, true, true, true}},
      {"equal length and vias, fewer segments", {3, 5, 100, 2, 10}, {3, 5, 100, 2, 8}, {true, true, true, true}},
      {"fewer segments, fewer nets", {3, 5, 100, 2, 10}, {2, 5, 100, 2, 8}, {false, true, true, false}},
      {"longer, as many vias", {3, 5, 100, 2, 10}, {3, 5, 101, 2, 1}, {true, true, false, false}},
  };
  const auto make = [](const Side& side) {
    MazeTreeRouteResult result;
    result.routed_nets = side.nets;
    result.branch_metrics.routed_connections = side.connections;
    result.branch_metrics.route_length_nm = side.length;
    result.branch_metrics.via_count = side.vias;
    result.preview.segments.resize(side.segments);
    return result;
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeCleanup(make(c.baseline), make(c.candidate)), c.verdict) << c.name;
}

}  // namespace
}  // namespace router::routing
