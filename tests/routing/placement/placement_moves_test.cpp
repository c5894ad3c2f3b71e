#include "routing/placement/placement_moves.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

TEST(PlacementMoveTest, ClassNamesAndTheRecord) {
  EXPECT_EQ(MoveClassName(MoveClass::Nudge), "nudge");
  EXPECT_EQ(MoveClassName(MoveClass::Rotate), "rotate");
  EXPECT_EQ(MoveClassName(MoveClass::Flip), "flip");
  EXPECT_EQ(MoveClassName(MoveClass::Swap), "swap");
  EXPECT_EQ(MoveClassName(static_cast<MoveClass>(7)), "nudge");
  EXPECT_EQ(MoveClassName(static_cast<MoveClass>(-1)), "nudge");
  // A copy owns its gap's texts.
  PlacementMove move;
  move.gap.first_reference = "U1";
  PlacementMove copy = move;
  copy.gap.first_reference = "U2";
  EXPECT_EQ(move.gap.first_reference, "U1");
  EXPECT_FALSE(move.with.has_value());
  EXPECT_EQ(move.move_class, MoveClass::Nudge);
}

}  // namespace
}  // namespace router::routing
