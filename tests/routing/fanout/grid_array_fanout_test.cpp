#include "routing/fanout/grid_array_fanout.h"

#include <gtest/gtest.h>

#include <vector>

#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;
using routing::testing::kMm;

AreaRule Rule(const char* name, Bounds area, std::optional<int64_t> clearance, std::optional<int64_t> width,
              std::vector<int32_t> nets = {}) {
  AreaRule rule;
  rule.name = name;
  rule.polygon = {{area.min_x, area.min_y}, {area.max_x, area.min_y}, {area.max_x, area.max_y}, {area.min_x, area.max_y}};
  rule.clearance = clearance;
  rule.track_width_min = width;
  rule.nets = std::move(nets);
  return rule;
}

Bounds Box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return Bounds{x0, y0, x1, y1, true}; }

TEST(AreaRuleCoveringTest, LastRuleThatSetsAValueAppliesAndTouches) {
  Board board = FixtureBoard(30 * kMm, 30 * kMm, {"A", "B"});
  // Pads at (9, 10) and (11, 10) mm: the box of the pad positions.
  const uint64_t f = AddFootprint(board, "U1", Point{10 * kMm, 10 * kMm});
  AddSmdPad(board, f, "1", Point{-kMm, 0}, Point{kMm, kMm}, 1);
  AddSmdPad(board, f, "2", Point{kMm, 0}, Point{kMm, kMm}, 2);
  const Footprint& footprint = board.footprints[f];
  RoutingConfig config;
  config.area_rules = {
      Rule("far", Box(20 * kMm, 20 * kMm, 25 * kMm, 25 * kMm), 300000, std::nullopt),
      Rule("touching corner", Box(11 * kMm, 10 * kMm, 12 * kMm, 12 * kMm), 300000, std::nullopt),
      Rule("net 2 only", Box(0, 0, 30 * kMm, 30 * kMm), std::nullopt, 100000, {2}),
      Rule("via limit only", Box(0, 0, 30 * kMm, 30 * kMm), std::nullopt, std::nullopt),
  };
  config.area_rules.back().via_diameter_max = 500000;

  const AreaRule* one = AreaRuleCovering(board, config, footprint, 1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->name, "touching corner");
  const AreaRule* two = AreaRuleCovering(board, config, footprint, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->name, "net 2 only");
  // Net 0 asks for the rules of every net.
  const AreaRule* any = AreaRuleCovering(board, config, footprint, 0);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->name, "touching corner");
  EXPECT_EQ(AreaRuleCovering(board, RoutingConfig{}, footprint, 1), nullptr);
}

TEST(AreaRuleCoveringTest, FootprintWithoutPadsIsCoveredByNothing) {
  Board board = FixtureBoard(30 * kMm, 30 * kMm, {"A"});
  const uint64_t f = AddFootprint(board, "H1", Point{10 * kMm, 10 * kMm});
  RoutingConfig config;
  config.area_rules = {Rule("everywhere", Box(-100 * kMm, -100 * kMm, 100 * kMm, 100 * kMm), 300000, 100000)};
  EXPECT_EQ(AreaRuleCovering(board, config, board.footprints[f], 1), nullptr);
}

}  // namespace
}  // namespace router::routing
