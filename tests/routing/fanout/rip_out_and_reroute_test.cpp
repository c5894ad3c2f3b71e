#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "routing/fanout/rip_out_and_reroute.h"
#include "routing/fanout/rip_out_and_reroute_internal.h"
#include "routing/fanout/rip_out_and_reroute_support.h"
#include "routing/model/board_evaluation.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

using roar_detail::PointKey;
using RoarRun = roar_detail::Run;
using roar_detail::RunsOf;
using roar_detail::StopPoints;
using testing::AddFootprint;
using testing::MakePad;
using testing::MakeTrack;
using testing::MakeVia;

constexpr int64_t kMm = 1000000;

Track T(Point a, Point b, int32_t net = 1, std::string layer = "F.Cu", int64_t width = 200) {
  return MakeTrack(a, b, width, std::move(layer), net);
}

TEST(RipOutAndRerouteTest, RunsStopWhereTheChainBranchesOrChanges) {
  const Point a{0, 0}, b{10, 0}, c{20, 0}, d{10, 10};
  struct Case {
    std::string name;
    std::vector<Track> tracks;
    std::set<PointKey> stops;
    std::vector<std::vector<uint64_t>> runs;
  };
  const std::vector<Case> cases = {
      {"one chain", {T(a, b), T(b, c)}, {}, {{0, 1}}},
      {"a stop point", {T(a, b), T(b, c)}, {{10, 0}}, {{0}, {1}}},
      {"other nets", {T(a, b), T(b, c, 2)}, {}, {{0}, {1}}},
      {"other layers", {T(a, b), T(b, c, 1, "B.Cu")}, {}, {{0}, {1}}},
      {"three ends of the net", {T(a, b), T(b, c), T(b, d)}, {}, {{0}, {1}, {2}}},
      {"grown backward to the front", {T(b, c), T(a, b)}, {}, {{1, 0}}},
  };
  for (const Case& c : cases) {
    Board board;
    board.tracks = c.tracks;
    std::vector<std::vector<uint64_t>> runs;
    for (const RoarRun& run : RunsOf(board, c.stops)) runs.push_back(run.tracks);
    EXPECT_EQ(runs, c.runs) << c.name;
  }
}

TEST(RipOutAndRerouteTest, ARingIsOneRunAndARunTakesItsLowestTracksWidth) {
  Board board;
  board.tracks = {T({10, 0}, {10, 10}, 1, "F.Cu", 300), T({0, 0}, {10, 0}, 1, "F.Cu", 100),
                  T({10, 10}, {0, 0}, 1, "F.Cu", 200)};
  const std::vector<RoarRun> ring = RunsOf(board, {});
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0].start, ring[0].end);
  EXPECT_EQ(ring[0].tracks.size(), 3u);
  EXPECT_EQ(ring[0].width, 300);

  board.tracks.pop_back();
  const std::vector<RoarRun> open = RunsOf(board, {});
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0], (RoarRun{1, "F.Cu", 300, Point{0, 0}, Point{10, 10}, {1, 0}}));
}

TEST(RipOutAndRerouteTest, StopPointsArePadsViasAndThreeEnds) {
  Board board = testing::RectangleBoard(20 * kMm, 20 * kMm);
  AddFootprint(board, "J1", {kMm, kMm}, {MakePad("1", "smd", "rect", {kMm, 0}, {kMm, kMm}, 1)});
  board.vias.push_back(MakeVia({5 * kMm, 5 * kMm}, 600000, 300000, 1));
  // Three ends of three nets meet at (7, 7) mm; two at (9, 9) mm.
  board.tracks = {T({7 * kMm, 7 * kMm}, {8 * kMm, 7 * kMm}, 1), T({7 * kMm, 7 * kMm}, {7 * kMm, 8 * kMm}, 2),
                  T({6 * kMm, 6 * kMm}, {7 * kMm, 7 * kMm}, 3), T({9 * kMm, 9 * kMm}, {8 * kMm, 7 * kMm}, 1)};
  EXPECT_EQ(StopPoints(board), (std::set<PointKey>{{2 * kMm, kMm}, {5 * kMm, 5 * kMm}, {7 * kMm, 7 * kMm}}));
}

TEST(RipOutAndRerouteTest, NothingToDo) {
  Board bare = testing::RectangleBoard(20 * kMm, 20 * kMm);
  RoutingConfig config = testing::ConfigWithClearance(bare, 100000);
  config.angle_policy = AnglePolicy::any_angle;
  RoarResult no_copper;
  no_copper.issues = {"ROAR_NO_COPPER"};
  EXPECT_EQ(RipOutAndReroute(bare, config, {4, 0, 6, nullptr}), no_copper);

  // 3-4-5 and 6-8-10 tracks: 15 mm in all.
  Board board = bare;
  board.tracks = {T({0, 0}, {3 * kMm, 4 * kMm}), T({0, 0}, {6 * kMm, 8 * kMm}, 2)};
  RoutingConfig orthogonal = config;
  orthogonal.angle_policy = AnglePolicy::orthogonal;
  RoarResult needs;
  needs.length_before_nm = needs.length_after_nm = 15 * kMm;
  needs.issues = {"ROAR_NEEDS_ANY_ANGLE"};
  EXPECT_EQ(RipOutAndReroute(board, orthogonal, {4, 0, 6, nullptr}), needs);
  orthogonal.angle_policy = AnglePolicy::octilinear;
  EXPECT_EQ(RipOutAndReroute(board, orthogonal, {4, 0, 6, nullptr}), needs);

  RoarResult none;
  none.length_before_nm = none.length_after_nm = 15 * kMm;
  EXPECT_EQ(RipOutAndReroute(board, config, {0, 0, 6, nullptr}), none);
  EXPECT_EQ(board.tracks.size(), 2u);
}

TEST(RipOutAndRerouteTest, EachSweepKeepsWhatTheSweepBeforeFreed) {
  // Four nets, each detouring round the next one's detour; only the last
  // can straighten in the first sweep, and each following sweep frees one
  // more.
  for (const uint64_t sweeps : {1u, 2u, 4u, 6u}) {
    SCOPED_TRACE(sweeps);
    roar_testing::ChainBoard chain = roar_testing::MakeChainBoard();
    const BoardEvaluation before = EvaluateCopper(chain.board);
    const RoarResult result = RipOutAndReroute(chain.board, chain.config, {sweeps, 100000, 6, nullptr});
    EXPECT_EQ(result.sweeps, std::min<uint64_t>(sweeps, 5));
    EXPECT_EQ(result.kept, std::min<uint64_t>(sweeps, 4));
    EXPECT_EQ(result.reroutes_failed, 0u);
    EXPECT_EQ(result.pads_visited, result.sweeps * 8);
    EXPECT_EQ(result.length_before_nm, before.copper_nm);
    const BoardEvaluation after = EvaluateCopper(chain.board);
    EXPECT_EQ(result.length_after_nm, after.copper_nm);
    EXPECT_LT(after.copper_nm, before.copper_nm);
    EXPECT_EQ(after.open_airwires, 0u);
  }
}

TEST(RipOutAndRerouteTest, StraightCopperEndsAfterOneSweep) {
  roar_testing::ChainBoard chain = roar_testing::MakeChainBoard();
  chain.board.tracks.clear();
  const Footprint& footprint = chain.board.footprints[0];
  for (size_t p = 0; p + 1 < footprint.pads.size(); p += 2) {
    const Point a = chain.board.PadBoardPosition(footprint, footprint.pads[p]);
    const Point b = chain.board.PadBoardPosition(footprint, footprint.pads[p + 1]);
    chain.board.tracks.push_back(T(a, b, footprint.pads[p].net, "F.Cu", chain.config.trace_width));
  }
  const std::vector<Track> tracks = chain.board.tracks;
  const RoarResult result = RipOutAndReroute(chain.board, chain.config, {4, 100000, 6, nullptr});
  EXPECT_EQ(result.sweeps, 1u);
  EXPECT_EQ(result.kept, 0u);
  EXPECT_EQ(result.attempted, 8u);
  EXPECT_EQ(result.length_after_nm, result.length_before_nm);
  ASSERT_EQ(chain.board.tracks.size(), tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i) {
    EXPECT_EQ(chain.board.tracks[i].start, tracks[i].start);
    EXPECT_EQ(chain.board.tracks[i].end, tracks[i].end);
  }
}

TEST(RipOutAndRerouteTest, APadWithTooManyRunsIsPassedOver) {
  // Seven straight spokes from a centre pad to seven outer pads.
  Board board = testing::RectangleBoard(40 * kMm, 40 * kMm);
  std::vector<Pad> pads = {MakePad("0", "smd", "rect", {20 * kMm, 20 * kMm}, {kMm, kMm}, 1)};
  const Point centre{20 * kMm, 20 * kMm};
  const std::vector<Point> outer = {{30 * kMm, 20 * kMm}, {26 * kMm, 28 * kMm}, {18 * kMm, 30 * kMm},
                                    {11 * kMm, 25 * kMm}, {11 * kMm, 15 * kMm}, {18 * kMm, 10 * kMm},
                                    {26 * kMm, 12 * kMm}};
  for (size_t i = 0; i < outer.size(); ++i) {
    pads.push_back(MakePad(std::to_string(i + 1), "smd", "rect", outer[i], {kMm, kMm}, 1));
    board.tracks.push_back(T(centre, outer[i], 1, "F.Cu", 250000));
  }
  AddFootprint(board, "J1", {0, 0}, pads);
  board.nets = {{0, ""}, {1, "N"}};
  board.RebuildDerivedData();
  RoutingConfig config = testing::ConfigWithClearance(board, 100000);
  config.angle_policy = AnglePolicy::any_angle;
  for (const uint64_t max_runs : {6u, 7u}) {
    Board copy = board;
    const RoarResult result = RipOutAndReroute(copy, config, {1, 1000, max_runs, nullptr});
    EXPECT_EQ(result.pads_visited, 8u);
    EXPECT_EQ(result.attempted, max_runs == 6 ? 7u : 8u);
    EXPECT_EQ(result.kept, 0u);
  }
}

TEST(RipOutAndRerouteTest, CancelledBeforeTheFirstSweep) {
  roar_testing::ChainBoard chain = roar_testing::MakeChainBoard();
  RoutingControl control;
  control.Cancel();
  const RoarResult result = RipOutAndReroute(chain.board, chain.config, {4, 100000, 6, &control});
  EXPECT_EQ(result.sweeps, 0u);
  EXPECT_EQ(result.pads_visited, 0u);
}

}  // namespace
}  // namespace router::routing
