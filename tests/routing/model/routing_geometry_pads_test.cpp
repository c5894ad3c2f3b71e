#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

Pad CustomPad(Point size, std::vector<Point> outline, std::string shape = "custom") {
  Pad pad;
  pad.shape = std::move(shape);
  pad.size = size;
  pad.outline = std::move(outline);
  return pad;
}

TEST(CustomPadAnchorTest, CoverageOfTheSizeRectangle) {
  struct Case {
    const char* what;
    Pad pad;
    bool covers;
  };
  const std::vector<Case> cases = {
      {"outline equal to the rectangle (corners on it count)",
       CustomPad({1000, 600}, {{-500, -300}, {500, -300}, {500, 300}, {-500, 300}}), true},
      {"larger outline", CustomPad({1000, 600}, {{-600, -400}, {600, -400}, {600, 400}, {-600, 400}}), true},
      {"triangle inside the rectangle", CustomPad({1000, 600}, {{-100, -100}, {100, -100}, {0, 100}}), false},
      {"one corner outside", CustomPad({1000, 600}, {{-500, -300}, {500, -300}, {499, 300}, {-500, 300}}), false},
      {"two points", CustomPad({10, 10}, {{-100, -100}, {100, 100}}), false},
      {"no outline, whatever the shape", CustomPad({10, 10}, {}, "rect"), false},
      // An odd size halves to 500 nm: the outline at +-500 covers it.
      {"odd size truncates", CustomPad({1001, 1001}, {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(CustomPadPolygonCoversAnchor(c.pad), c.covers) << c.what;
}

TEST(CustomPadAnchorTest, IgnoresRotationAndDrillOffset) {
  // The outline is judged in the pad's own frame: turning the pad or moving
  // its drill changes nothing.
  Pad pad = CustomPad({1000, 600}, {{-500, -300}, {500, -300}, {500, 300}, {-500, 300}});
  pad.rotation = 45000;
  pad.drill_offset = {300, 0};
  EXPECT_TRUE(CustomPadPolygonCoversAnchor(pad));
}


// ---------------------------------------------------------------------------
// Pad tests and area-rule clearances

constexpr int64_t kMm = 1000000;

TEST(PadTestsTest, SegmentWithinPad) {
  const std::vector<Point> pad = {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}};
  EXPECT_TRUE(SegmentWithinPad(pad, {200, 300}, {800, 300}, 100));
  EXPECT_TRUE(SegmentWithinPad(pad, {100, 300}, {900, 300}, 100));  // touching the edge from inside
  EXPECT_FALSE(SegmentWithinPad(pad, {100, 300}, {901, 300}, 100));
  EXPECT_FALSE(SegmentWithinPad(pad, {200, 300}, {800, 300}, 0));  // no area at all
  EXPECT_FALSE(SegmentWithinPad({{0, 0}, {10, 0}}, {1, 0}, {2, 0}, 1));
}

TEST(PadTestsTest, SameNetPadCopperByLayer) {
  Board board = testing::RectangleBoard(10 * kMm, 10 * kMm);
  testing::AddFootprint(board, "R1", {5 * kMm, 5 * kMm},
                        {testing::MakePad("1", "smd", "circle", {0, 0}, {kMm, kMm}, 3, {"B.Cu"})});
  const RoutingStackup stackup = RoutingStackupForBoard(board);
  // The size rectangle stands for the pad, border included.
  EXPECT_TRUE(SameNetPadCopperAt(board, stackup, {5500000, 5500000}, 1, 3));
  EXPECT_FALSE(SameNetPadCopperAt(board, stackup, {5500001, 5 * kMm}, 1, 3));
  EXPECT_FALSE(SameNetPadCopperAt(board, stackup, {5 * kMm, 5 * kMm}, 0, 3));  // another layer
  EXPECT_FALSE(SameNetPadCopperAt(board, stackup, {5 * kMm, 5 * kMm}, 1, 4));  // another net
}

RoutingGeometry WithAreaRules(std::vector<AreaRule> rules) {
  RoutingGeometry g;
  g.default_clearance = 200000;
  g.rule_stackup = RoutingStackup({"F.Cu", "In1.Cu", "B.Cu"}, {});
  for (const AreaRule& rule : rules) {
    Bounds box;
    for (const Point& p : rule.polygon) box.Include(p);
    g.area_rule_bounds.push_back(box);
  }
  g.area_rules = std::move(rules);
  return g;
}

AreaRule Square(int64_t lo, int64_t hi, int64_t clearance) {
  AreaRule rule;
  rule.polygon = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  rule.clearance = clearance;
  return rule;
}

TEST(PadTestsTest, AreaClearanceTakesTheLargestRuleInForce) {
  EXPECT_EQ(WithAreaRules({}).AreaClearanceAt({0, 0}, {1, 1}, 1, 0, std::nullopt), 0);
  const AreaRule small = Square(0, 1000, 200000);
  const AreaRule large = Square(0, 1000, 300000);
  EXPECT_EQ(WithAreaRules({small, large}).AreaClearanceAt({500, 500}, {600, 500}, 1, 0, 0), 300000);
  EXPECT_EQ(WithAreaRules({large, small}).AreaClearanceAt({500, 500}, {600, 500}, 1, 0, 0), 300000);
  // Outside, grown by the half width until it touches (touching counts).
  const RoutingGeometry g = WithAreaRules({small});
  EXPECT_EQ(g.AreaClearanceAt({1100, 500}, {1200, 500}, 1, 99, 0), 0);
  EXPECT_EQ(g.AreaClearanceAt({1100, 500}, {1200, 500}, 1, 100, 0), 200000);
  // Nets and layers.
  AreaRule for_net = small;
  for_net.nets = {4, 9};
  AreaRule inner = large;
  inner.layers = {"In1.Cu"};
  const RoutingGeometry scoped = WithAreaRules({for_net, inner});
  EXPECT_EQ(scoped.AreaClearanceAt({500, 500}, {500, 500}, 9, 0, 0), 200000);
  EXPECT_EQ(scoped.AreaClearanceAt({500, 500}, {500, 500}, 5, 0, 0), 0);
  EXPECT_EQ(scoped.AreaClearanceAt({500, 500}, {500, 500}, 5, 0, 1), 300000);
  EXPECT_EQ(scoped.AreaClearanceAt({500, 500}, {500, 500}, 5, 0, std::nullopt), 0);
  // A courtyard rule applies to no net as such; a rule of clearance 0 never counts.
  AreaRule courtyard = large;
  courtyard.pad_footprint = "U1";
  EXPECT_EQ(WithAreaRules({courtyard, Square(0, 1000, 0)}).AreaClearanceAt({500, 500}, {500, 500}, 1, 0, 0), 0);
}

TEST(PadTestsTest, TrackPadExtraClearanceOfACourtyardRule) {
  AreaRule courtyard = Square(0, 1000000, 400000);
  courtyard.pad_footprint = "U1";
  const RoutingGeometry g = WithAreaRules({courtyard});
  RoutingObstacle pad;
  pad.footprint = "U1";
  pad.net = 3;
  const int64_t t = 400000 - 200000;
  // Unchanged for an obstacle without a footprint, or a track of its net.
  RoutingObstacle plain = pad;
  plain.footprint.clear();
  EXPECT_EQ(g.TrackPadExtraClearance({0, 0}, {10, 0}, std::nullopt, 100, 4, plain, 777), 777);
  EXPECT_EQ(g.TrackPadExtraClearance({0, 0}, {10, 0}, std::nullopt, 100, 3, pad, 777), 777);
  // A track ending inside the polygon takes the rule's value, even a smaller one.
  EXPECT_EQ(g.TrackPadExtraClearance({500000, 500000}, {3000000, 500000}, std::nullopt, 100, 4, pad, 900000), t);
  // Within the half width of the polygon: replaced; within one nanometre
  // more: only raised; farther: unchanged.
  EXPECT_EQ(g.TrackPadExtraClearance({1000099, 0}, {1000099, 500000}, std::nullopt, 100, 4, pad, 900000), t);
  EXPECT_EQ(g.TrackPadExtraClearance({1000100, 0}, {1000100, 500000}, std::nullopt, 100, 4, pad, 900000), 900000);
  EXPECT_EQ(g.TrackPadExtraClearance({1000100, 0}, {1000100, 500000}, std::nullopt, 100, 4, pad, 5), t);
  EXPECT_EQ(g.TrackPadExtraClearance({1000101, 0}, {1000101, 500000}, std::nullopt, 100, 4, pad, 5), 5);
  // The mask opening raises the rule's value.
  pad.mask_clearance = 600000;
  EXPECT_EQ(g.TrackPadExtraClearance({500000, 500000}, {600000, 500000}, std::nullopt, 100, 4, pad, 0), 400000);
  pad.mask_clearance = 0;
  // An arc (half width above its cover's allowance): judged by its cover; far away it leaves the value alone, ending
  // inside it takes the rule's value, and an arc whose cover fails counts
  // as touching.
  EXPECT_EQ(g.TrackPadExtraClearance({3000000, 0}, {3000000, 2000000}, Point{4000000, 1000000}, 2000, 4, pad, 5), 5);
  EXPECT_EQ(g.TrackPadExtraClearance({500000, 500000}, {2500000, 500000}, Point{1500000, 1500000}, 2000, 4, pad, 900000),
            t);
  EXPECT_EQ(g.TrackPadExtraClearance({3000000, 0}, {5000000, 0}, Point{4000000, 0}, 100, 4, pad, 5), t);
  EXPECT_EQ(g.TrackPadExtraClearance({3000000, 0}, {5000000, 0}, Point{4000000, 0}, 100, 4, pad, 900000), 900000);
}

}  // namespace
}  // namespace router::routing
