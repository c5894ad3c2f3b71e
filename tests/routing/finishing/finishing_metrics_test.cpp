// Finishing metrics: joins and their tangent and curvature breaks, lengths
// and arcs, and the clearance margin of each track.

#include "routing/finishing/finishing_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::kMm;

Track T(Point a, Point b, int32_t net = 1, std::string layer = "F.Cu") {
  return Track{a, b, 250000, std::move(layer), net, ""};
}

// An arc of radius r (nm) leaving `start` heading +x, turning left by 0.5 rad.
TrackArc LeftArc(Point start, double r, int32_t net = 1) {
  auto at = [&](double t) {
    return Point{start.x + std::llround(r * std::sin(t)), start.y + std::llround(r - r * std::cos(t))};
  };
  return TrackArc{start, at(0.25), at(0.5), 250000, "F.Cu", net, ""};
}

struct MetricsCase {
  const char* name;
  std::vector<Track> tracks;
  std::vector<TrackArc> arcs;
  std::vector<Via> vias;
  uint64_t joins, g1, g2;
  double jump;
};

TEST(MeasureFinishingTest, JoinsAndBreaks) {
  const Point o{10 * kMm, 10 * kMm};
  const Point east{12 * kMm, 10 * kMm};
  const Point west{8 * kMm, 10 * kMm};
  const Point north{10 * kMm, 12 * kMm};
  const Via via_at_o{o, 800000, 400000, {"F.Cu", "B.Cu"}, 1, ""};
  const std::vector<MetricsCase> cases = {
      {"nothing", {}, {}, {}, 0, 0, 0, 0.0},
      {"collinear", {T(west, o), T(o, east)}, {}, {}, 1, 0, 0, 0.0},
      {"right angle", {T(west, o), T(o, north)}, {}, {}, 1, 1, 0, 0.0},
      {"track into an arc of 5 mm", {T(west, o)}, {LeftArc(o, 5e6)}, {}, 1, 0, 1, 0.2},
      {"track into an arc of 20 mm", {T(west, o)}, {LeftArc(o, 20e6)}, {}, 1, 0, 0, 0.05},
      {"at a via of the net", {T(west, o), T(o, north)}, {}, {via_at_o}, 0, 0, 0, 0.0},
      {"three ends", {T(west, o), T(o, north), T(o, east)}, {}, {}, 0, 0, 0, 0.0},
      {"two nets", {T(west, o, 1), T(o, north, 2)}, {}, {}, 0, 0, 0, 0.0},
      {"two layers", {T(west, o, 1, "F.Cu"), T(o, north, 1, "B.Cu")}, {}, {}, 0, 0, 0, 0.0},
  };
  for (const MetricsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board board = testing::FixtureBoard(30 * kMm, 30 * kMm, {"A", "B"});
    board.tracks = c.tracks;
    board.arcs = c.arcs;
    board.vias = c.vias;
    const FinishingMetrics m = MeasureFinishing(board, FinishingMetricsThresholds{0.01, 0.1});
    EXPECT_EQ(m.tracks, c.tracks.size());
    EXPECT_EQ(m.arcs, c.arcs.size());
    EXPECT_EQ(m.vias, c.vias.size());
    EXPECT_EQ(m.joins, c.joins);
    EXPECT_EQ(m.g1_breaks, c.g1);
    EXPECT_EQ(m.g2_breaks, c.g2);
    EXPECT_NEAR(m.largest_curvature_jump_per_mm, c.jump, 1e-6);
    EXPECT_NEAR(m.total_curvature_jump_per_mm, c.jump, 1e-6);
  }
}

TEST(MeasureFinishingTest, LengthsArcsAndDegeneratePieces) {
  Board board = testing::FixtureBoard(30 * kMm, 30 * kMm, {"A"});
  board.tracks = {T({kMm, kMm}, {4 * kMm, kMm}), T({kMm, 2 * kMm}, {2 * kMm, 3 * kMm}),
                  T({kMm, 5 * kMm}, {2 * kMm, 7 * kMm}), T({9 * kMm, 9 * kMm}, {9 * kMm, 9 * kMm})};
  board.arcs = {LeftArc({10 * kMm, 10 * kMm}, 5e6),
                TrackArc{{kMm, 20 * kMm}, {2 * kMm, 20 * kMm}, {3 * kMm, 20 * kMm}, 250000, "F.Cu", 1, ""}};
  const FinishingMetrics m = MeasureFinishing(board, {});
  EXPECT_EQ(m.tracks, 4u);
  EXPECT_EQ(m.octilinear_tracks, 3u);  // the zero-length one included
  EXPECT_EQ(m.arcs, 2u);               // the collinear one counts here only
  EXPECT_NEAR(m.arc_length_mm, 2.5, 1e-3);
  EXPECT_NEAR(m.length_mm, 3.0 + std::sqrt(2.0) + std::sqrt(5.0) + 2.5, 1e-3);
  EXPECT_NEAR(m.smallest_arc_radius_mm, 5.0, 1e-3);
  EXPECT_EQ(m.joins, 0u);
}

TEST(MeasureClearanceMarginsTest, MarginsAreFoundToWithinAMicrometre) {
  Board board = testing::FixtureBoard(40 * kMm, 40 * kMm, {"A", "B"});
  RoutingConfig config = testing::FixtureConfig();
  // Beside each pad of net B a track of net A whose true margin is given:
  // its centre line lies clearance + half width + margin from the pad edge.
  const std::vector<int64_t> true_margins = {9500, -50000, 5500, 2500};
  for (size_t i = 0; i < true_margins.size(); ++i) {
    const Point centre{10 * kMm, static_cast<int64_t>(5 + 8 * i) * kMm};
    const uint64_t fp = testing::AddFootprint(board, "U" + std::to_string(i + 1), centre);
    testing::AddSmdPad(board, fp, "1", {0, 0}, {kMm, kMm}, 2);
    const int64_t y = centre.y + 500000 + config.clearance + 125000 + true_margins[i];
    board.tracks.push_back(T({8 * kMm, y}, {12 * kMm, y}, 1));
  }
  board.tracks.push_back(T({8 * kMm, 38 * kMm}, {12 * kMm, 38 * kMm}, 1, "In1.Cu"));  // not in the stack-up
  board.RebuildDerivedData();
  const ClearanceMargins margins = MeasureClearanceMargins(board, config, 16000);
  EXPECT_EQ(margins.measured, 4u);
  EXPECT_EQ(margins.smallest_nm, 0);
  EXPECT_EQ(margins.median_nm, 5000);  // of 0, 2000, 5000, 9000: the upper median
  EXPECT_EQ(margins.at_limit, 1u);

  // With more room than the limit the margin is the limit itself.
  const ClearanceMargins wide = MeasureClearanceMargins(board, config, 5000);
  EXPECT_EQ(wide.median_nm, 5000);

  const ClearanceMargins none = MeasureClearanceMargins(testing::FixtureBoard(kMm, kMm, {}), config, 16000);
  EXPECT_EQ(none.measured, 0u);
  EXPECT_EQ(none.smallest_nm, 0);
}

}  // namespace
}  // namespace router::routing
