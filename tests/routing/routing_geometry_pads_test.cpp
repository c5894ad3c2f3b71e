#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/routing_validator.h"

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

}  // namespace
}  // namespace router::routing
