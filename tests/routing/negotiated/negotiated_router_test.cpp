#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "routing/negotiated/negotiated_router.h"

namespace router::routing {
namespace {

TEST(NegotiatedRecordsTest, Defaults) {
  const NegotiatedRouterOptions options;
  EXPECT_EQ(options.pitch, 100000);
  EXPECT_EQ(options.present_growth_permille, 1600u);
  EXPECT_EQ(options.history_decay_permille, 1000u);
  EXPECT_TRUE(options.plateau_ignores_routes);
  EXPECT_EQ(options.cache_budget_bytes, std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(options.offered_exits.empty());
  const NegotiatedRouteResult result;
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.kept_member, 0u);
}

TEST(NegotiatedRecordsTest, DefaultPortfolio) {
  const std::vector<NegotiatedMember> members = DefaultPortfolioMembers();
  ASSERT_EQ(members.size(), 6u);
  const char* names[] = {"gentle", "via_capped", "decaying", "overflow", "aggressor", "branches"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(members[i].name, names[i]);
  EXPECT_EQ(members[0].options.present_growth_permille, 1300u);
  EXPECT_EQ(members[1].options.present_cap_via_permille, 1000);
  EXPECT_EQ(members[2].options.history_decay_permille, 900u);
  EXPECT_TRUE(members[3].options.history_by_overflow);
  EXPECT_TRUE(members[4].options.aggressor_victim);
  EXPECT_EQ(members[4].options.reroute_cap, 10);
  EXPECT_TRUE(members[5].options.branch_reroute);
  EXPECT_EQ(members[5].options.full_reroute_every, 4);
  // Apart from its own values each member holds the defaults.
  EXPECT_EQ(members[5].options.present_growth_permille, 1600u);
  EXPECT_EQ(members[0].options.reroute_cap, 0);
}

}  // namespace
}  // namespace router::routing
