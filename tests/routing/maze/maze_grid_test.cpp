#include "routing/maze/maze_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

namespace router::routing {
namespace {

TEST(AdjacentGridCoordinatesTest, LinesNextToAValue) {
  struct Case {
    int64_t value, step;
    std::vector<int64_t> lines;
  };
  const std::vector<Case> cases = {
      {1000, 500, {1000}},          {1200, 500, {1000, 1500}}, {-1200, 500, {-1500, -1000}},
      {-1000, 500, {-1000}},        {0, 500, {0}},             {-1, 500, {-500, 0}},
      {1, 500, {0, 500}},           {7, 0, {7}},               {7, -5, {7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdjacentGridCoordinates(c.value, c.step), c.lines) << c.value << "/" << c.step;
  }
}

TEST(AdjacentGridCoordinatesTest, ExtremeValuesNeitherOverflowNorWrap) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const auto top = AdjacentGridCoordinates(kMax, 1000);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_LE(top[0], kMax);
  EXPECT_EQ(top[1], kMax);
  const auto bottom = AdjacentGridCoordinates(kMin, 1000);
  ASSERT_EQ(bottom.size(), 2u);
  EXPECT_LT(bottom[0], bottom[1]);
  EXPECT_LE(bottom[0], kMin);
}

TEST(StateOrderTest, XThenYThenLayer) {
  const StateLess less;
  EXPECT_TRUE(less({0, 500, 0}, {500, 0, 0}));
  EXPECT_TRUE(less({-1, 9, 9}, {0, 0, 0}));
  EXPECT_TRUE(less({0, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(less({0, 0, 1}, {0, 0, 0}));
  EXPECT_FALSE(less({3, 3, 3}, {3, 3, 3}));
}

TEST(StateOrderTest, PathsCompareLexicographically) {
  EXPECT_TRUE(StatePathLess({{0, 0, 0}}, {{0, 0, 0}, {500, 0, 0}}));
  EXPECT_FALSE(StatePathLess({{0, 0, 0}, {500, 0, 0}}, {{0, 0, 0}}));
  EXPECT_FALSE(StatePathLess({{0, 0, 0}, {5, 0, 0}}, {{0, 0, 0}, {5, 0, 0}}));
  EXPECT_TRUE(StatePathLess({{0, 500, 0}}, {{500, 0, 0}}));
  EXPECT_TRUE(StatePathLess({}, {{0, 0, 0}}));
}

TEST(StateTest, LayersMakeDistinctKeys) {
  std::map<State, int, StateLess> ordered;
  std::unordered_set<State, StateHash> hashed;
  for (RoutingLayer layer : {RoutingLayer{1}, RoutingLayer{0}}) {
    ordered[{100, 200, layer}] = layer;
    hashed.insert({100, 200, layer});
  }
  EXPECT_EQ(ordered.size(), 2u);
  EXPECT_EQ(hashed.size(), 2u);
  EXPECT_EQ(ordered.begin()->first.layer, 0);
  EXPECT_EQ(StateHash{}({1, 2, 3}), StateHash{}({1, 2, 3}));
}

}  // namespace
}  // namespace router::routing
