#include "routing/placement/density_map.h"

#include <gtest/gtest.h>

namespace router::routing {
namespace {

TEST(DensityMapTest, ValueInitialisedMapIsEmpty) {
  const DensityMap map{};
  EXPECT_EQ(map.cell_nm, 0);
  EXPECT_EQ(map.room_cap, 0);
  EXPECT_EQ(map.columns, 0u);
  EXPECT_EQ(map.rows, 0u);
  EXPECT_TRUE(map.layers.empty() && map.gaps.empty() && map.room.empty() && map.demand.empty() &&
              map.refused.empty() && map.refusals.empty());
  EXPECT_EQ(map.connections, 0u);
  EXPECT_EQ(map.unplaced, 0u);
  EXPECT_EQ(DensityMap::kNoGap, 4294967295U);
  const DensityMapParameters parameters;
  EXPECT_EQ(parameters.cell_nm, 0);
  EXPECT_EQ(parameters.room_cap, 4);
}

TEST(DensityMapTest, CopiesShareNothing) {
  DensityMap map;
  map.columns = 2;
  map.rows = 1;
  map.layers = {"F.Cu"};
  PadGap gap;
  gap.first_reference = "U1";
  gap.traces = 1;
  map.gaps = {gap};
  map.room = {{0, DensityMap::kNoGap}};
  map.refusals = {{1, 3, "U1:1", "U2:2", 4, "GND", 2}};
  DensityMap copy = map;
  copy.gaps[0].first_reference = "U9";
  copy.room[0][1] = 0;
  copy.refusals[0].blocking_name = "VCC";
  EXPECT_EQ(map.gaps[0].first_reference, "U1");
  EXPECT_EQ(map.room[0][1], DensityMap::kNoGap);
  EXPECT_EQ(map.refusals[0].blocking_name, "GND");
  EXPECT_EQ(copy.columns, 2u);
}

}  // namespace
}  // namespace router::routing
