#include <gtest/gtest.h>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;
using routing::testing::FixtureConfig;
using routing::testing::kMm;

class SketchTest : public ::testing::Test {
 protected:
  SketchTest() : board_(Fixture()), config_(FixtureConfig()) {}

  static Board Fixture() {
    Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
    const uint64_t f = AddFootprint(board, "R1", Point{3 * kMm, 5 * kMm});
    AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
    board.tracks.push_back(Track{Point{10 * kMm, 2 * kMm}, Point{10 * kMm, 8 * kMm}, 250000, "F.Cu", 2, "B"});
    board.RebuildDerivedData();
    return board;
  }

  Board board_;
  RoutingConfig config_;
};

TEST_F(SketchTest, OneLayerSketchPerEnabledLayer) {
  const Sketch two(board_, config_, 5000, kMm, true);
  ASSERT_EQ(two.layers.size(), 2u);
  EXPECT_TRUE(two.Valid());
  EXPECT_EQ(two.layers[1].layer, 1);
  EXPECT_EQ(two.layers[1].name, "B.Cu");
  EXPECT_EQ(two.graph.pieces.empty(), false);  // the board's track
  ASSERT_EQ(two.built_layers.size(), 2u);
  EXPECT_EQ(two.built_layers[0].size(), 1u);

  RoutingConfig four = config_;
  four.stackup = RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, false, true, true});
  const Sketch three(board_, four, 5000, kMm, true);
  ASSERT_EQ(three.layers.size(), 3u);
  EXPECT_EQ(three.layers[1].layer, 2);
  EXPECT_EQ(three.layers[1].name, "In2.Cu");
  EXPECT_EQ(three.terminal_points.size(), 3u);
}

TEST_F(SketchTest, ValidNeedsLayersWithSoundPartitions) {
  Sketch sketch(board_, config_, 5000, kMm, true);
  EXPECT_TRUE(sketch.Valid());
  sketch.layers[1].partition.issues.push_back("BROKEN");
  EXPECT_FALSE(sketch.Valid());
  sketch.layers.clear();
  EXPECT_FALSE(sketch.Valid());
}

TEST_F(SketchTest, AddTerminalsKeepsTheFirstAtAPosition) {
  Sketch sketch(board_, config_, 5000, kMm, true);
  const Point at{6 * kMm, 6 * kMm};
  sketch.AddTerminals({{{{7 * kMm, 6 * kMm}, 1, 10, {}}, {at, 1, 100, {}}, {at, 2, 200, {}}}});
  ASSERT_EQ(sketch.terminal_points.size(), 2u);
  ASSERT_EQ(sketch.terminal_points[0].size(), 2u);
  EXPECT_EQ(sketch.terminal_points[0][0].position, at);
  EXPECT_EQ(sketch.terminal_points[0][0].net, 1);
  EXPECT_TRUE(sketch.terminal_points[1].empty());
  const auto& layer = sketch.layers[0];
  const auto it = std::find(layer.partition.points.begin(), layer.partition.points.end(), at);
  ASSERT_NE(it, layer.partition.points.end());
  EXPECT_EQ(layer.vertex_slack[it - layer.partition.points.begin()], 100);
}

TEST_F(SketchTest, CacheKeepsTheLastThreeBuilds) {
  Sketch sketch(board_, config_, 5000, kMm, true);
  auto terminals = [](int64_t x) {
    return std::vector<std::vector<TerminalPoint>>{{{{x, 6 * kMm}, 1, 100, {}}}};
  };
  auto front_x = [&]() -> int64_t {
    const auto& front = sketch.built_layers[0].front().terminal_points;
    return front.empty() ? -1 : front[0].position.x;
  };
  sketch.AddTerminals(terminals(6 * kMm));
  sketch.AddTerminals(terminals(7 * kMm));
  EXPECT_EQ(sketch.built_layers[0].size(), 3u);
  EXPECT_EQ(front_x(), -1);  // the construction's build
  // A repeat of a cached build is a copy: the queue keeps its order.
  sketch.AddTerminals(terminals(6 * kMm));
  EXPECT_EQ(sketch.built_layers[0].size(), 3u);
  EXPECT_EQ(front_x(), -1);
  EXPECT_EQ(sketch.layers[0].partition.points, sketch.built_layers[0][1].layer_sketch.partition.points);
  // A fourth distinct build drops the oldest...
  sketch.AddTerminals(terminals(8 * kMm));
  EXPECT_EQ(sketch.built_layers[0].size(), 3u);
  EXPECT_EQ(front_x(), 6 * kMm);
  // ...so going back to it builds anew and drops the next oldest.
  sketch.AddTerminals({});
  EXPECT_EQ(front_x(), 7 * kMm);
  EXPECT_EQ(sketch.built_layers[0].back().terminal_points.size(), 0u);
}

TEST_F(SketchTest, CopyAndRestore) {
  Sketch sketch(board_, config_, 5000, kMm, true);
  const Sketch saved(sketch);
  EXPECT_TRUE(saved.built_layers.empty());
  EXPECT_EQ(saved.layers.size(), sketch.layers.size());
  const Sketch::CutKey cut{0, 1, 2, 3, 4};
  sketch.cut_history[cut] = 7000;
  sketch.layers[0].occupants[0].push_back(0);
  sketch.terminal_points[0].push_back({{1, 1}, 1, 0, {}});
  sketch.Restore(saved);
  EXPECT_TRUE(sketch.layers[0].occupants[0].empty());
  EXPECT_TRUE(sketch.terminal_points[0].empty());
  EXPECT_EQ(sketch.cut_history.at(cut), 7000);
  EXPECT_EQ(sketch.built_layers[0].size(), 1u);
  sketch.Restore(sketch);
  EXPECT_EQ(sketch.cut_history.at(cut), 7000);
}

TEST_F(SketchTest, ViaSiteOnBoardIsRemembered) {
  const Sketch sketch(board_, config_, 5000, kMm, true);
  EXPECT_FALSE(sketch.ViaSiteOnBoard({3 * kMm, 5 * kMm}, 2, 600000));  // on the pad of net 1
  EXPECT_TRUE(sketch.ViaSiteOnBoard({15 * kMm, 5 * kMm}, 2, 600000));
  EXPECT_EQ(sketch.via_site_memo.size(), 2u);
  EXPECT_FALSE(sketch.via_site_memo.at({3 * kMm, 5 * kMm, 2, 600000}));
}

}  // namespace
}  // namespace router::routing::sketch
