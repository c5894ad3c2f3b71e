#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/rejoin/component_rejoin.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

// Single-pad footprints of net 1 along x, 10 mm apart, through-hole so that
// tracks on either layer reach them.
Board PadsInARow(int count, int32_t net = 1) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  for (int i = 0; i < count; ++i) {
    Footprint footprint;
    footprint.reference = "P" + std::to_string(i);
    footprint.layer = "F.Cu";
    footprint.position = {i * 10 * kMm, 0};
    Pad pad;
    pad.number = "1";
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.size = {kMm, kMm};
    pad.drill = 500000;
    pad.layers = {"*.Cu"};
    pad.net = net;
    pad.net_name = "A";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  board.RebuildDerivedData();
  return board;
}

void Join(Board& board, int a, int b, const std::string& layer = "F.Cu") {
  board.tracks.push_back(Track{{a * 10 * kMm, 0}, {b * 10 * kMm, 0}, 200000, layer, 1, "A"});
  board.RebuildDerivedData();
}

const RoutingStackup kStackup({"F.Cu", "B.Cu"}, {true, true});

TEST(ComponentJoinTasksTest, ThreeComponentsGiveTwoTasksAlongTheTree) {
  Board board = PadsInARow(4);
  Join(board, 0, 1);  // components {0,1}, {2}, {3}
  const std::vector<ComponentJoinTask> tasks = ComponentJoinTasks(board, {1}, kStackup);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].net, 1);
  EXPECT_EQ(tasks[0].from, (MazeTerminalRef{2, 0}));
  EXPECT_EQ(tasks[0].to, (MazeTerminalRef{1, 0}));
  ASSERT_EQ(tasks[0].goals.size(), 1u);  // the track of {0,1}
  EXPECT_EQ(tasks[0].goals[0], (CopperGoal{{0, 0}, {10 * kMm, 0}, 0, true}));
  // The second task ends at the pad the first one brings in: pads only, no goal.
  EXPECT_EQ(tasks[1].from, (MazeTerminalRef{3, 0}));
  EXPECT_EQ(tasks[1].to, (MazeTerminalRef{2, 0}));
  EXPECT_TRUE(tasks[1].goals.empty());
  Join(board, 1, 2);
  Join(board, 2, 3);
  EXPECT_TRUE(ComponentJoinTasks(board, {1}, kStackup).empty());
}

TEST(ComponentJoinTasksTest, GoalsOfViasArcsAndUnknownLayers) {
  Board board = PadsInARow(2);
  board.tracks.push_back(Track{{0, 0}, {0, 5 * kMm}, 200000, "In7.Cu", 1, "A"});  // no goal
  board.arcs.push_back(TrackArc{{0, 0}, {1 * kMm, 1 * kMm}, {2 * kMm, 0}, 200000, "B.Cu", 1, "A"});
  board.vias.push_back(Via{{2 * kMm, 0}, 600000, 300000, {"F.Cu", "B.Cu"}, 1, "A"});
  board.RebuildDerivedData();
  const auto task = MakeComponentJoinTask(board, {1, 0}, {0, 0}, kStackup);
  ASSERT_TRUE(task.has_value());
  EXPECT_EQ(task->goals, (std::vector<CopperGoal>{CopperGoal{{0, 0}, {0, 0}, 1, true},
                                                   CopperGoal{{2 * kMm, 0}, {2 * kMm, 0}, 1, true},
                                                   CopperGoal{{2 * kMm, 0}, {2 * kMm, 0}, 0, false}}));
  // Swapped: from and to swap and the goals come from the other (pad-only) component.
  const auto swapped = MakeComponentJoinTask(board, {0, 0}, {1, 0}, kStackup);
  ASSERT_TRUE(swapped.has_value());
  EXPECT_EQ(swapped->from, (MazeTerminalRef{0, 0}));
  EXPECT_TRUE(swapped->goals.empty());
}

TEST(ComponentJoinTasksTest, MakeRefusesPairsThatNeedNoJoin) {
  Board board = PadsInARow(3);
  Join(board, 0, 1);
  EXPECT_FALSE(MakeComponentJoinTask(board, {0, 0}, {1, 0}, kStackup));  // one component
  EXPECT_FALSE(MakeComponentJoinTask(board, {0, 0}, {9, 0}, kStackup));  // no such pad
  board.footprints[2].pads[0].net = 2;
  board.RebuildDerivedData();
  EXPECT_FALSE(MakeComponentJoinTask(board, {0, 0}, {2, 0}, kStackup));  // other net
  Board unnetted = PadsInARow(2, 0);
  EXPECT_FALSE(MakeComponentJoinTask(unnetted, {0, 0}, {1, 0}, kStackup));
}

TEST(ComponentJoinTasksTest, RestorationEndsEveryTaskAtTheFirstPad) {
  Board reference = PadsInARow(3);
  Join(reference, 0, 1);
  Join(reference, 1, 2);
  const Board current = PadsInARow(3);
  const auto tasks = ComponentRestorationTasks(current, reference, {1}, kStackup);
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].from, (MazeTerminalRef{1, 0}));
  EXPECT_EQ(tasks[0].to, (MazeTerminalRef{0, 0}));
  EXPECT_EQ(tasks[1].from, (MazeTerminalRef{2, 0}));
  EXPECT_EQ(tasks[1].to, (MazeTerminalRef{0, 0}));
  EXPECT_TRUE(ComponentRestorationTasks(reference, reference, {1}, kStackup).empty());
  EXPECT_TRUE(ComponentRestorationTasks(current, current, {1}, kStackup).empty());
}

}  // namespace
}  // namespace router::routing
