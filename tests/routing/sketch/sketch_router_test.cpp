#include <gtest/gtest.h>

#include "routing/sketch/sketch_router.h"

namespace router::routing {
namespace {

TEST(ExitReservationTest, NamesAndParsing) {
  using R = SketchRouterOptions::ExitReservation;
  EXPECT_EQ(ExitReservationName(R::observe), "observe");
  EXPECT_EQ(ExitReservationName(R::hard), "hard");
  EXPECT_EQ(ExitReservationName(static_cast<R>(7)), "off");
  EXPECT_EQ(ParseExitReservation("soft"), R::soft);
  EXPECT_EQ(ParseExitReservation("off"), R::off);
  EXPECT_FALSE(ParseExitReservation("Hard"));
  EXPECT_FALSE(ParseExitReservation(" hard"));
  EXPECT_FALSE(ParseExitReservation(""));
  EXPECT_EQ(SketchRouterOptions{}.exit_reservation, R::soft);
}

}  // namespace
}  // namespace router::routing
