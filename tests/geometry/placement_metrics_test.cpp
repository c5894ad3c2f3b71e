#include "geometry/placement_metrics.h"

#include <gtest/gtest.h>

namespace router::placement {
namespace {

using namespace std::chrono_literals;

Footprint PadsAt(std::vector<Point> positions, int32_t net) {
  Footprint fp;
  fp.layer = "F.Cu";
  for (const Point& p : positions) {
    Pad pad;
    pad.offset = p;
    pad.size = {10, 10};
    pad.net = net;
    fp.pads.push_back(pad);
  }
  return fp;
}

TEST(PlacementMetricsTest, LengthsOfOneNet) {
  Board board;
  board.footprints.push_back(PadsAt({{0, 0}, {3000, 4000}, {-6000, 8000}}, 1));
  board.footprints.push_back(PadsAt({{100, 100}, {900, 900}, {5, 5}}, 0));  // net 0 ignored
  const PlacementMetricsReport report = CalculatePlacementMetrics(board, 0ns);
  EXPECT_EQ(report.hpwl_nm, 17000u);
  EXPECT_EQ(report.ratsnest_nm, 15000u);
  EXPECT_TRUE(report.Valid());
  EXPECT_EQ(report.duration, 0ns);
  EXPECT_EQ(CalculatePlacementMetrics(board, 1234ns).duration, 1234ns);
}

TEST(PlacementMetricsTest, DistancesRoundToTheNearestNanometre) {
  struct Case {
    Point to;
    uint64_t length;
  };
  const Case cases[] = {{{1, 1}, 1}, {{2, 3}, 4}, {{3, 4}, 5}, {{0, 0}, 0}, {{7, 7}, 10}, {{1, 2}, 2}};
  for (const Case& c : cases) {
    Board board;
    board.footprints.push_back(PadsAt({{0, 0}, c.to}, 3));
    EXPECT_EQ(CalculatePlacementMetrics(board, 0ns).ratsnest_nm, c.length) << c.to.x << "," << c.to.y;
  }
}

TEST(PlacementMetricsTest, NoNetsAndNoEnvelopes) {
  Board board;
  board.footprints.push_back(PadsAt({{0, 0}}, 1));
  board.footprints.push_back(PadsAt({{50, 0}}, 2));
  const PlacementMetricsReport report = CalculatePlacementMetrics(board, 0ns);
  EXPECT_EQ(report.hpwl_nm, 0u);
  EXPECT_EQ(report.ratsnest_nm, 0u);
  EXPECT_EQ(CalculatePlacementMetrics(Board{}, 0ns).occupied_area_nm2, 0u);
  EXPECT_TRUE(CalculatePlacementMetrics(Board{}, 0ns).Valid());
}

TEST(PlacementMetricsTest, OccupiedAreaAndFindings) {
  Board board;
  for (Bounds b : {Bounds{0, 0, 10, 10, true}, Bounds{20, 0, 30, 5, true}}) {
    Footprint fp;
    fp.layer = "F.Cu";
    fp.has_courtyard = true;
    fp.courtyard_points = {{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}};
    board.footprints.push_back(fp);
  }
  const PlacementMetricsReport report = CalculatePlacementMetrics(board, 0ns);
  EXPECT_EQ(report.occupied_area_nm2, 300u);
  // No outline: one finding, no overlap; still a valid metrics report.
  EXPECT_EQ(report.invalidities, 1u);
  EXPECT_EQ(report.overlaps, 0u);
  EXPECT_TRUE(report.Valid());
  board.footprints[1].position = {-15, 0};
  const PlacementMetricsReport overlapping = CalculatePlacementMetrics(board, 0ns);
  EXPECT_EQ(overlapping.invalidities, 2u);
  EXPECT_EQ(overlapping.overlaps, 1u);
}

TEST(PlacementMetricsTest, OverflowIsLeftOutAndReportedOnce) {
  Board board;
  const int64_t far = int64_t{1} << 32;
  // Net 1: one pad too far for its square to fit 64 bits, one near.
  board.footprints.push_back(PadsAt({{0, 0}, {far, 0}, {3, 4}}, 1));
  // Net 2: another overflow, and a normal distance.
  board.footprints.push_back(PadsAt({{0, 0}, {0, far}, {6, 8}}, 2));
  const PlacementMetricsReport report = CalculatePlacementMetrics(board, 0ns);
  EXPECT_EQ(report.issues, std::vector<std::string>{"PLACEMENT_METRIC_OVERFLOW"});
  EXPECT_EQ(report.ratsnest_nm, 5u + 10u);
  EXPECT_EQ(report.hpwl_nm, static_cast<uint64_t>(far + 4) + static_cast<uint64_t>(far + 6));
  EXPECT_FALSE(report.Valid());
  // Half perimeters that overflow are left out, the ratsnest still counts.
  Board wide;
  wide.footprints.push_back(PadsAt({{INT64_MIN + 10, INT64_MIN + 10}, {INT64_MAX - 10, INT64_MAX - 10}}, 1));
  wide.footprints.push_back(PadsAt({{0, 0}, {3, 4}}, 2));
  const PlacementMetricsReport huge = CalculatePlacementMetrics(wide, 0ns);
  EXPECT_EQ(huge.hpwl_nm, 7u);
  EXPECT_EQ(huge.ratsnest_nm, 5u);
  EXPECT_EQ(huge.issues, std::vector<std::string>{"PLACEMENT_METRIC_OVERFLOW"});
}

}  // namespace
}  // namespace router::placement
