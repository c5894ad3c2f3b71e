// The curve vocabulary: settings records, the corner finder behind the sharp
// join count, and the two tangent-error measures.

#include "routing/finishing/curve_realisation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::Segment;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(CurveVocabularyTest, DefaultsAndNames) {
  const CurvePolicy policy;
  EXPECT_EQ(policy.mode, CurveMode::off);
  EXPECT_EQ(policy.strategy, CurveStrategy::fillet);
  EXPECT_EQ(policy.target_radius_nm, 500000);
  EXPECT_EQ(policy.minimum_radius_nm, 100000);
  EXPECT_EQ(policy.minimum_arc_length_nm, 20000);
  EXPECT_EQ(policy.maximum_tangent_error_ppm, 10000);
  EXPECT_EQ(policy.cover_target_error, 1000);
  EXPECT_EQ(policy.maximum_corners, 4096u);
  EXPECT_EQ(CurveStrategyName(CurveStrategy::tangent), "tangent");
  EXPECT_EQ(CurveStrategyName(CurveStrategy::fillet), "fillet");
  EXPECT_EQ(CurveStrategyName(static_cast<CurveStrategy>(7)), "fillet");
  EXPECT_EQ(CurveModeName(CurveMode::off), "off");
  EXPECT_EQ(CurveModeName(CurveMode::prefer_curves), "prefer_curves");
  EXPECT_EQ(CurveModeName(CurveMode::require_curves), "require_curves");
  EXPECT_EQ(CurveModeName(static_cast<CurveMode>(3)), "unknown");

  const TangentRealisationOptions options;
  EXPECT_EQ(options.margin_nm, 2000);
  EXPECT_EQ(options.margin_multipliers, (std::vector<int64_t>{1, 4, 16}));
  EXPECT_EQ(options.iteration_budget, 256u);
  EXPECT_EQ(options.maximum_runs, 4096u);
}

TEST(CurveVocabularyTest, ChangedByFilletsOrRealisedRuns) {
  CurveRealisationResult result;
  EXPECT_FALSE(result.Changed());
  result.tangent = TangentRealisationStats{};
  EXPECT_FALSE(result.Changed());
  result.tangent->runs_realised = 1;
  EXPECT_TRUE(result.Changed());
  CurveRealisationResult filleted;
  filleted.corners_curved = 1;
  EXPECT_TRUE(filleted.Changed());
}

struct ErrorCase {
  Point a, b;
  int64_t ppm;
};

TEST(CurveVocabularyTest, TangentErrorIsTheSineInPartsPerMillionRoundedUp) {
  const std::vector<ErrorCase> cases = {
      {{1, 0}, {0, 5}, 1000000}, {{1, 0}, {-3, 0}, 0},     {{0, 0}, {4, 1}, 1000000},
      {{3, 1}, {0, 0}, 1000000}, {{1000000, 0}, {1000000, 10000}, 10000},  // sine 0.0099995: rounded up
      {{1, 0}, {1, 1}, 707107},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(JoinTangentErrorPpm(c.a, c.b), c.ppm) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
}

struct WithinCase {
  Point a, b;
  int64_t limit;
  bool within;
};

TEST(CurveVocabularyTest, WithinTangentErrorIsExactForEveryVectorAndLimit) {
  const std::vector<WithinCase> cases = {
      {{1, 0}, {-3, 0}, 0, false},
      {{1, 0}, {-3, 0}, kMax, false},  // opposite: never within
      {{1000000, 0}, {1000000, 10000}, 10000, true},
      {{1000000, 0}, {1000000, 10000}, 9999, false},
      {{1, 0}, {0, 1}, 1000000, false},  // perpendicular: u.v = 0
      {{0, 0}, {1, 0}, 1000000, false},  // a zero vector
      {{1, 0}, {1, 1}, 1000000, true},   // from 10^6 on, u.v > 0 decides
      {{1, 0}, {1, 1}, kMax, true},      // the squares of an unbounded limit pass 256 bits
      {{1, 0}, {1, 0}, -1, false},       // a negative limit admits nothing, not its square
      {{1, 0}, {1, 0}, 0, true},
      {{3, 4}, {6, 8}, 0, true},
      // 64-bit directions: cross = -(2^63 - 1), sine about 2^-64.
      {{kMax, kMax}, {kMax, kMax - 1}, 0, false},
      {{kMax, kMax}, {kMax, kMax - 1}, 1, true},
      {{kMin, kMin}, {kMin, kMin + 1}, 1, true},
      {{kMin, 0}, {kMin, kMax}, 707106, false},  // 45 degrees less a hair: sine 0.7071067...
      {{kMin, 0}, {kMin, kMax}, 707107, true},
  };
  for (const WithinCase& c : cases) {
    EXPECT_EQ(JoinWithinTangentError(c.a, c.b, c.limit), c.within)
        << "(" << c.a.x << "," << c.a.y << ") (" << c.b.x << "," << c.b.y << ") limit " << c.limit;
  }
}

RoutePreview Preview(std::vector<RouteSegment> segments) {
  RoutePreview preview;
  preview.segments = std::move(segments);
  return preview;
}

struct SharpCase {
  const char* name;
  RoutePreview preview;
  uint64_t sharp;
};

TEST(CurveVocabularyTest, SharpInteriorJoinsCountsCornersThatTurn) {
  const Point o{10000000, 10000000};
  const Point east{12000000, 10000000};
  const Point north{10000000, 12000000};
  const Point west{8000000, 10000000};
  // Turns of 0.003 and 0.005 rad out of a straight continuation west to east.
  auto turned = [&](double radians) {
    return Point{o.x + std::llround(2000000.0 * std::cos(radians)), o.y + std::llround(2000000.0 * std::sin(radians))};
  };
  RoutePreview with_via = Preview({Segment(east, o, 1), Segment(o, north, 1)});
  with_via.vias.push_back(RouteVia{o, 800000, 400000, 1, 0, 1});
  RoutePreview with_arc = Preview({Segment(east, o, 1), Segment(o, north, 1)});
  with_arc.arcs.push_back(RouteArc{o, {9000000, 9500000}, {8000000, 10000000}, 0, 250000, 1});
  RoutePreview other_net_arc = with_arc;
  other_net_arc.arcs[0].net = 2;
  const std::vector<SharpCase> cases = {
      {"empty", {}, 0},
      {"right angle", Preview({Segment(east, o, 1), Segment(o, north, 1)}), 1},
      {"straight on", Preview({Segment(west, o, 1), Segment(o, east, 1)}), 0},
      {"turn of 0.003 rad", Preview({Segment(west, o, 1), Segment(o, turned(0.003), 1)}), 0},
      {"turn of 0.005 rad", Preview({Segment(west, o, 1), Segment(o, turned(0.005), 1)}), 1},
      {"three ends", Preview({Segment(east, o, 1), Segment(o, north, 1), Segment(o, west, 1)}), 0},
      {"via of the net", with_via, 0},
      {"arc end of the net", with_arc, 0},
      {"arc end of another net", other_net_arc, 1},
      {"two nets", Preview({Segment(east, o, 1), Segment(o, north, 2)}), 0},
      {"two layers", Preview({Segment(east, o, 1, 250000, 0), Segment(o, north, 1, 250000, 1)}), 0},
      {"zero-length third end", Preview({Segment(east, o, 1), Segment(o, north, 1), Segment(o, o, 1)}), 1},
      {"two corners", Preview({Segment(east, o, 1), Segment(o, north, 1), Segment(north, {0, 12000000}, 1)}), 2},
  };
  for (const SharpCase& c : cases) EXPECT_EQ(SharpInteriorJoins(c.preview), c.sharp) << c.name;
}

}  // namespace
}  // namespace router::routing
