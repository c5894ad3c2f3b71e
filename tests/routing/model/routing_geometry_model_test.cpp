#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

UnaryVerdictMemo::Key KeyOf(int64_t v) {
  UnaryVerdictMemo::Key key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = v * 31 + static_cast<int64_t>(i);
  return key;
}

TEST(UnaryVerdictMemoTest, FirstStoreWinsAndClearForgets) {
  const UnaryVerdictMemo memo;
  EXPECT_EQ(memo.Find(KeyOf(1)), std::nullopt);
  memo.Store(KeyOf(1), 7);
  memo.Store(KeyOf(1), 9);
  EXPECT_EQ(memo.Find(KeyOf(1)), uint16_t{7});
  memo.Store(KeyOf(2), 0);
  EXPECT_EQ(memo.Find(KeyOf(2)), uint16_t{0});
  memo.Clear();
  EXPECT_EQ(memo.Find(KeyOf(1)), std::nullopt);
  EXPECT_EQ(memo.Size(), 0u);
}

TEST(UnaryVerdictMemoTest, KeyHashIsTheSpecifiedMultiplyXor) {
  // Worked by hand for an all-zero key: h = h * P twelve times.
  UnaryVerdictMemo::Key zero{};
  uint64_t expected = 0x14650fb0739d0383ULL;
  for (int i = 0; i < 12; ++i) expected *= 0x100000001b3ULL;
  EXPECT_EQ(UnaryVerdictMemo::KeyHash(zero), expected);

  UnaryVerdictMemo::Key key{};
  key[0] = -1;
  key[11] = 5;
  uint64_t h = 0x14650fb0739d0383ULL;
  for (int64_t v : key) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ULL;
  EXPECT_EQ(UnaryVerdictMemo::KeyHash(key), h);
  EXPECT_NE(UnaryVerdictMemo::KeyHash(key), UnaryVerdictMemo::KeyHash(zero));
}

TEST(UnaryVerdictMemoTest, StopsAcceptingAtItsCapacity) {
  const UnaryVerdictMemo memo;
  for (uint64_t i = 0; i < UnaryVerdictMemo::kCapacity; ++i) {
    UnaryVerdictMemo::Key key{};
    key[0] = static_cast<int64_t>(i);
    memo.Store(key, 1);
  }
  ASSERT_EQ(memo.Size(), UnaryVerdictMemo::kCapacity);
  UnaryVerdictMemo::Key fresh{};
  fresh[0] = -1;
  memo.Store(fresh, 3);
  EXPECT_EQ(memo.Size(), UnaryVerdictMemo::kCapacity);
  EXPECT_EQ(memo.Find(fresh), std::nullopt);
  UnaryVerdictMemo::Key old{};
  old[0] = 12345;
  EXPECT_EQ(memo.Find(old), uint16_t{1});
}

RoutingGeometry GeometryWithMemo() {
  RoutingGeometry g;
  g.obstacles.resize(3);
  g.obstacles[1].label = "via";
  g.holes.push_back({{10, 20}, 5, 3, true});
  g.default_clearance = 250000;
  g.verdict_memo.Store(KeyOf(1), 11);
  return g;
}

TEST(RoutingGeometryTest, CopyTakesEverythingButTheMemo) {
  const RoutingGeometry original = GeometryWithMemo();
  const RoutingGeometry copy = original;
  EXPECT_EQ(copy.obstacles.size(), 3u);
  EXPECT_EQ(copy.obstacles[1].label, "via");
  EXPECT_EQ(copy.holes, original.holes);
  EXPECT_EQ(copy.default_clearance, 250000);
  EXPECT_EQ(copy.verdict_memo.Find(KeyOf(1)), std::nullopt);
  EXPECT_EQ(original.verdict_memo.Find(KeyOf(1)), uint16_t{11});
}

TEST(RoutingGeometryTest, MovesAndAssignmentsNeverCarryVerdicts) {
  RoutingGeometry source = GeometryWithMemo();
  RoutingGeometry moved(std::move(source));
  EXPECT_EQ(moved.obstacles.size(), 3u);
  EXPECT_EQ(moved.verdict_memo.Size(), 0u);

  RoutingGeometry target;
  target.verdict_memo.Store(KeyOf(5), 1);
  RoutingGeometry other = GeometryWithMemo();
  target = std::move(other);
  EXPECT_EQ(target.obstacles.size(), 3u);
  EXPECT_EQ(target.verdict_memo.Size(), 0u);

  RoutingGeometry assigned;
  assigned.verdict_memo.Store(KeyOf(6), 1);
  const RoutingGeometry from = GeometryWithMemo();
  assigned = from;
  EXPECT_EQ(assigned.verdict_memo.Size(), 0u);
  EXPECT_EQ(from.verdict_memo.Size(), 1u);
  EXPECT_EQ(assigned.holes, from.holes);
}

TEST(RoutingGeometryTest, StartsEmptyWithDefaultStackups) {
  const RoutingGeometry g;
  EXPECT_TRUE(g.obstacles.empty());
  EXPECT_TRUE(g.index.nodes.empty());
  EXPECT_EQ(g.index.box_count, 0u);
  EXPECT_EQ(g.stackup.names, RoutingStackup().names);
  EXPECT_EQ(g.rule_stackup.names, RoutingStackup().names);
  EXPECT_EQ(g.least_clearance, 0);
  EXPECT_EQ(g.max_extra_clearance, 0);
}

// Rules: 0 = {1} x {2} at 300000, 1 = {1} x {2, 3} at 200000, 2 = {4} x {5}
// at -10. The table is filled the way the geometry build fills it.
RoutingGeometry GeometryWithPairRules() {
  RoutingGeometry g;
  g.pair_rule_clearances = {300000, 200000, -10};
  g.pair_first_nets.assign(6, 0);
  g.pair_second_nets.assign(6, 0);
  g.pair_first_nets[1] = 0b011;
  g.pair_second_nets[2] = 0b011;
  g.pair_second_nets[3] = 0b010;
  g.pair_first_nets[4] = 0b100;
  g.pair_second_nets[5] = 0b100;
  return g;
}

TEST(RoutingGeometryTest, PairClearanceOfTable) {
  const RoutingGeometry g = GeometryWithPairRules();
  struct Case {
    int32_t a, b;
    int64_t clearance;
  };
  const std::vector<Case> cases = {
      {1, 2, 300000}, {2, 1, 300000},  // largest of two matching rules, either order
      {1, 3, 200000}, {3, 1, 200000},  {2, 3, 0},
      {4, 5, 0},      {5, 4, 0},       // a negative clearance never raises the answer
      {1, 1, 0},      {0, 2, 0},       {2, 0, 0},   {-1, 2, 0},
      {1, 99, 0},     {99, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(g.PairClearanceOf(c.a, c.b), c.clearance) << c.a << "," << c.b;
}

TEST(RoutingGeometryTest, PairClearanceMatchesThroughTheOtherDirection) {
  // Net 7 lies beyond the first-list table but inside the second-list one.
  RoutingGeometry g;
  g.pair_rule_clearances = {450000};
  g.pair_first_nets.assign(3, 0);
  g.pair_second_nets.assign(8, 0);
  g.pair_first_nets[2] = 1;
  g.pair_second_nets[7] = 1;
  EXPECT_EQ(g.PairClearanceOf(7, 2), 450000);
  EXPECT_EQ(g.PairClearanceOf(2, 7), 450000);
}

TEST(RoutingGeometryTest, PairClearanceIgnoresBitsPastTheRuleCount) {
  RoutingGeometry g;
  g.pair_rule_clearances = {100};
  g.pair_first_nets = {0, 0b10, 0};
  g.pair_second_nets = {0, 0, 0b10};
  EXPECT_EQ(g.PairClearanceOf(1, 2), 0);
}

TEST(RoutingGeometryTest, PairClearanceAgreesWithTheConfigurationForEveryPair) {
  RoutingConfig config;
  config.pair_clearances.push_back({"a", {1, 4}, {2, 6}, 300000});
  config.pair_clearances.push_back({"b", {2}, {5, 6}, 500000});
  config.pair_clearances.push_back({"c", {3}, {3}, 700000});
  RoutingGeometry g;
  g.pair_first_nets.assign(8, 0);
  g.pair_second_nets.assign(8, 0);
  for (size_t i = 0; i < config.pair_clearances.size(); ++i) {
    g.pair_rule_clearances.push_back(config.pair_clearances[i].clearance);
    for (int32_t n : config.pair_clearances[i].first) g.pair_first_nets[n] |= uint64_t{1} << i;
    for (int32_t n : config.pair_clearances[i].second) g.pair_second_nets[n] |= uint64_t{1} << i;
  }
  for (int32_t a = 1; a < 8; ++a) {
    for (int32_t b = 1; b < 8; ++b) {
      EXPECT_EQ(g.PairClearanceOf(a, b), config.PairClearance(a, b)) << a << "," << b;
    }
  }
}

}  // namespace
}  // namespace router::routing
