#include <gtest/gtest.h>

#include "routing/trees/net_tree_router.h"

namespace router::routing {
namespace {

TEST(TreeNetOrderFromName, EveryNameAndNothingElse) {
  for (int32_t value = 0; value <= 6; ++value) {
    const auto order = static_cast<TreeNetOrder>(value);
    EXPECT_EQ(TreeNetOrderFromName(TreeNetOrderName(order)), order);
  }
  for (const char* name : {"unknown", "Most-terminals-first", "shortest-first ", "", "seeded"}) {
    EXPECT_FALSE(TreeNetOrderFromName(name).has_value()) << name;
  }
  EXPECT_EQ(TreeNetOrderName(static_cast<TreeNetOrder>(7)), "unknown");
}

}  // namespace
}  // namespace router::routing
