#include "routing/maze/refusal_history.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace router::routing {
namespace {

TEST(RefusalHistoryTest, NewHistoryCostsNothing) {
  const RefusalHistory history(1000);
  EXPECT_EQ(history.StepCost(Point{0, 0}, 0), 0u);
  EXPECT_EQ(history.Cells(), 0u);
  EXPECT_EQ(history.Charges(), 0u);
  EXPECT_EQ(history.CostPerCount(), 1000u);
}

TEST(RefusalHistoryTest, OneCallCountsEachCellOnce) {
  RefusalHistory history(1000);
  const std::vector<RefusedCell> span = {{{500, 500}, 0}, {{500, 500}, 0}, {{500, 500}, 0}, {{500, 500}, 1}};
  history.Charge(span);
  EXPECT_EQ(history.StepCost(Point{500, 500}, 0), 1000u);
  EXPECT_EQ(history.StepCost(Point{500, 500}, 1), 1000u);  // another layer is another cell
  EXPECT_EQ(history.Cells(), 2u);
  EXPECT_EQ(history.Charges(), 1u);
  history.Charge(span);
  EXPECT_EQ(history.StepCost(Point{500, 500}, 0), 2000u);
  EXPECT_EQ(history.Charges(), 2u);
  history.Charge(std::vector<RefusedCell>{});
  EXPECT_EQ(history.Charges(), 2u);
}

TEST(RefusalHistoryTest, CostGrowsWithChargesOfTheCellOnly) {
  RefusalHistory history(1000);
  const std::vector<RefusedCell> cell = {{{-1500, 2500}, 3}};
  for (int i = 0; i < 3; ++i) history.Charge(cell);
  EXPECT_EQ(history.StepCost(Point{-1500, 2500}, 3), 3000u);
  EXPECT_EQ(history.StepCost(Point{-1000, 2500}, 3), 0u);
  EXPECT_EQ(history.StepCost(Point{-1500, 2500}, 2), 0u);
}

TEST(RefusalHistoryTest, FreeHistoryStillCounts) {
  RefusalHistory history(0);
  history.Charge(std::vector<RefusedCell>{{{0, 0}, 0}});
  EXPECT_EQ(history.Cells(), 1u);
  EXPECT_EQ(history.Charges(), 1u);
  EXPECT_EQ(history.StepCost(Point{0, 0}, 0), 0u);
}

TEST(RefusalHistoryTest, KeyHashMixesAllThreeFields) {
  const RefusalHistory::KeyHash hash;
  EXPECT_EQ(hash({0, 0, 0}), 0u);
  EXPECT_EQ(hash({1, 0, 0}), 0x9e3779b97f4a7c15ULL);
  EXPECT_EQ(hash({0, 1, 0}), 0xc2b2ae3d27d4eb4fULL);
  EXPECT_EQ(hash({0, 0, 1}), 0x165667b19e3779f9ULL);
  EXPECT_EQ(hash({-1, 0, 0}), 0x61c8864680b583ebULL);  // (2^64 - 1) * golden, mod 2^64
  EXPECT_EQ(hash({1, 1, 1}), 0x9e3779b97f4a7c15ULL ^ 0xc2b2ae3d27d4eb4fULL ^ 0x165667b19e3779f9ULL);
}

// A cost that would not fit stays at the top instead of wrapping round to a
// cheap cell.
TEST(RefusalHistoryTest, HugeCostSaturates) {
  RefusalHistory history(std::numeric_limits<uint64_t>::max() / 2 + 1);
  const std::vector<RefusedCell> cell = {{{0, 0}, 0}};
  history.Charge(cell);
  history.Charge(cell);
  EXPECT_EQ(history.StepCost(Point{0, 0}, 0), std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace router::routing
