// Tangent paths through discs and their quantisation into copper.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "routing/finishing/curve_realisation.h"
#include "routing/finishing/tangent_realisation.h"
#include "routing/finishing/tangent_realisation_internal.h"

namespace router::routing {
namespace {

constexpr double kPi = 3.141592653589793;

double Degrees(double radians) { return radians * 180.0 / kPi; }

TEST(TangentPathThroughTest, NoDiscsIsTheStraightSegment) {
  const TangentPath path = TangentPathThrough({0, 0}, {3000, 4000}, {});
  ASSERT_TRUE(path.refusal.empty());
  ASSERT_EQ(path.pieces.size(), 1u);
  EXPECT_FALSE(path.pieces[0].is_arc);
  EXPECT_DOUBLE_EQ(path.length_nm, 5000.0);
}

TEST(TangentPathThroughTest, OneDiscBetweenTheEnds) {
  const TangentPath path = TangentPathThrough({0, 0}, {20, 0}, {TangentDisc{10, 0, 1, 1}});
  ASSERT_TRUE(path.refusal.empty());
  ASSERT_FALSE(path.has_redundant_disc);
  ASSERT_EQ(path.pieces.size(), 3u);
  const TangentPiece& arc = path.pieces[1];
  ASSERT_TRUE(arc.is_arc);
  EXPECT_EQ(arc.disc, 0u);
  // Travelling +x with the disc on the left: the path passes below it.
  EXPECT_NEAR(Degrees(std::atan2(arc.from.y, arc.from.x - 10)), -95.739, 0.01);
  EXPECT_NEAR(Degrees(std::atan2(arc.to.y, arc.to.x - 10)), -84.261, 0.01);
  EXPECT_NEAR(arc.sweep_radians, 2.0 * std::asin(1.0 / 10.0), 1e-12);
  EXPECT_DOUBLE_EQ(path.pieces[0].from.x, 0.0);
  EXPECT_DOUBLE_EQ(path.pieces[2].to.x, 20.0);
  const double tangent = std::sqrt(99.0);
  EXPECT_NEAR(path.length_nm, 2.0 * tangent + arc.sweep_radians, 1e-9);
}

struct RefusalCase {
  const char* name;
  Point from, to;
  std::vector<TangentDisc> discs;
  std::string refusal;
  bool redundant;
  uint64_t redundant_disc;
};

TEST(TangentPathThroughTest, RefusalsAndSlackDiscs) {
  const std::vector<RefusalCase> cases = {
      {"same ends", {5, 5}, {5, 5}, {}, "TANGENT_DEGENERATE", false, 0},
      {"start inside the first disc", {0, 0}, {100, 0}, {{1, 0, 5, 1}}, "TANGENT_END_INSIDE_OBSTACLE", false, 0},
      {"end on the last disc", {0, 0}, {100, 0}, {{95, 0, 5, 1}}, "TANGENT_END_INSIDE_OBSTACLE", false, 0},
      {"start at the disc's centre", {0, 0}, {100, 0}, {{0, 0, 5, 1}}, "TANGENT_DEGENERATE", false, 0},
      {"opposite sides touching", {0, 0}, {100, 0}, {{40, 0, 5, 1}, {50, 0, 5, -1}}, "TANGENT_NO_ROOM_BETWEEN",
       false, 0},
      {"one inside the other", {0, 0}, {100, 0}, {{50, 0, 10, 1}, {52, 0, 3, 1}}, "", true, 1},
      {"concentric, equal", {0, 0}, {100, 0}, {{50, 0, 10, 1}, {50, 0, 10, 1}}, "", true, 1},
      {"middle point disc on a disc", {0, 0}, {100, 0}, {{50, 0, 10, 1}, {55, 0, 0, 1}, {70, 10, 5, 1}},
       "TANGENT_DEGENERATE", false, 0},
      // The straight line clears the disc: its tangents cross over the top,
      // so going round it would take more than half a turn.
      {"a disc the line clears", {0, 30}, {100, 30}, {{50, 0, 20, -1}}, "", true, 0},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TangentPath path = TangentPathThrough(c.from, c.to, c.discs);
    EXPECT_EQ(path.refusal, c.refusal);
    EXPECT_EQ(path.has_redundant_disc, c.redundant);
    if (c.redundant) {
      EXPECT_EQ(path.redundant_disc, c.redundant_disc);
    }
    EXPECT_TRUE(path.pieces.empty());
    EXPECT_EQ(path.length_nm, 0.0);
  }
}

CurvePolicy Policy() {
  CurvePolicy policy;
  policy.mode = CurveMode::prefer_curves;
  return policy;
}

TEST(QuantiseTangentPathTest, NoDiscsIsOneSegment) {
  const TangentPath path = TangentPathThrough({0, 0}, {3000000, 4000000}, {});
  const QuantisedTangentPath q = QuantiseTangentPath(path, {}, {0, 0}, {3000000, 4000000}, 0, 250000, 1, Policy());
  EXPECT_TRUE(q.refusal.empty());
  ASSERT_EQ(q.segments.size(), 1u);
  EXPECT_TRUE(q.arcs.empty());
  EXPECT_EQ(q.sharp_joins, 0u);
  EXPECT_DOUBLE_EQ(q.length_nm, 5000000.0);
}

// A disc of radius r at the origin wrapped by `sweep` radians, side +1,
// between end points on the tangent lines 10 mm away.
struct Wrap {
  std::vector<TangentDisc> discs;
  Point from, to;
  TangentPath path;
};

Wrap WrapOf(double r, double sweep) {
  Wrap w;
  w.discs = {TangentDisc{0, 0, r, 1}};
  const double a0 = -kPi / 2 - sweep / 2;  // arc from a0 to a0 + sweep, counter-clockwise
  const double a1 = a0 + sweep;
  const double lead = 10000000.0;
  // Tangent direction at angle a for counter-clockwise travel: (-sin a, cos a).
  w.from = Point{std::llround(r * std::cos(a0) + lead * std::sin(a0)), std::llround(r * std::sin(a0) - lead * std::cos(a0))};
  w.to = Point{std::llround(r * std::cos(a1) - lead * std::sin(a1)), std::llround(r * std::sin(a1) + lead * std::cos(a1))};
  w.path = TangentPathThrough(w.from, w.to, w.discs);
  return w;
}

TEST(QuantiseTangentPathTest, ArcsSplitIntoQuarterTurnsAtMost) {
  for (const auto& [sweep, arcs] : std::vector<std::pair<double, size_t>>{{kPi / 2 - 1e-6, 1}, {kPi / 2 + 1e-3, 2}, {2.5, 2}}) {
    SCOPED_TRACE(sweep);
    const Wrap w = WrapOf(2000000.0, sweep);
    ASSERT_TRUE(w.path.refusal.empty());
    ASSERT_FALSE(w.path.has_redundant_disc);
    const QuantisedTangentPath q = QuantiseTangentPath(w.path, w.discs, w.from, w.to, 0, 250000, 1, Policy());
    ASSERT_TRUE(q.refusal.empty());
    EXPECT_EQ(q.arcs.size(), arcs);
    EXPECT_EQ(q.sharp_joins, 0u);
    // One connected chain from `from` to `to`.
    ASSERT_EQ(q.segments.size(), 2u);
    EXPECT_EQ(q.segments.front().start, w.from);
    EXPECT_EQ(q.segments.back().end, w.to);
    EXPECT_EQ(q.arcs.front().start, q.segments.front().end);
    EXPECT_EQ(q.arcs.back().end, q.segments.back().start);
    for (size_t k = 1; k < q.arcs.size(); ++k) EXPECT_EQ(q.arcs[k].start, q.arcs[k - 1].end);
  }
}

TEST(QuantiseTangentPathTest, SmallArcsBecomeCornersAndCountAsSharp) {
  CurvePolicy policy = Policy();
  const Wrap w = WrapOf(50000.0, 1.0);  // radius below the 100000 minimum
  const QuantisedTangentPath q = QuantiseTangentPath(w.path, w.discs, w.from, w.to, 0, 250000, 1, policy);
  ASSERT_TRUE(q.refusal.empty());
  EXPECT_TRUE(q.arcs.empty());
  EXPECT_EQ(q.segments.size(), 2u);
  // The flattened arc counts, and so does the join at its corner, which is
  // outside the tangent-error limit.
  EXPECT_EQ(q.sharp_joins, 2u);
  EXPECT_NEAR(q.length_nm, w.path.length_nm + 2 * 50000.0 * std::tan(0.5) - 50000.0, 1e-2);

  // Exactly at the minimum radius the arc is drawn.
  const Wrap at_minimum = WrapOf(100000.0, 1.0);
  EXPECT_EQ(QuantiseTangentPath(at_minimum.path, at_minimum.discs, at_minimum.from, at_minimum.to, 0, 250000, 1, policy)
                .arcs.size(),
            1u);
}

TEST(QuantiseTangentPathTest, AFlattenedArcOfHalfATurnOrMoreIsRefused) {
  // The corner of a flattened arc lies r / cos(s / 2) out: at half a turn it
  // is infinitely far, past it on the wrong side with a negative length
  // correction. Such a path is refused, not passed on as shorter.
  for (const double sweep : {kPi, kPi + 5e-10, 3.14159}) {
    SCOPED_TRACE(sweep);
    TangentPath path;
    path.pieces = {TangentPiece{false, {0, -10000}, {0, -10}, 0, 0.0},
                   TangentPiece{true, {0, -10}, {0, 10}, 0, sweep},
                   TangentPiece{false, {0, 10}, {-10000, 10}, 0, 0.0}};
    path.length_nm = 20000;
    const QuantisedTangentPath q =
        QuantiseTangentPath(path, {TangentDisc{0, 0, 10, 1}}, {0, -10000}, {-10000, 10}, 0, 250000, 1, Policy());
    if (sweep < kPi) {
      EXPECT_TRUE(q.refusal.empty() || q.refusal == "TANGENT_ARC_CONSTRUCTION");
      EXPECT_GE(q.length_nm, path.length_nm);
    } else {
      EXPECT_EQ(q.refusal, "TANGENT_ARC_CONSTRUCTION");
    }
  }
}

TEST(QuantiseTangentPathTest, AShortGapBeforeAnArcLaysNoSegment) {
  // The path starts on the disc: the arc begins at `from` itself.
  TangentPath path;
  const double r = 2000000.0;
  path.pieces = {TangentPiece{false, {0, -r}, {0, -r}, 0, 0.0},
                 TangentPiece{true, {0, -r}, {r, 0}, 0, kPi / 2},
                 TangentPiece{false, {r, 0}, {r, 5000000}, 0, 0.0}};
  path.length_nm = r * kPi / 2 + 5000000;
  const Point from{400, -2000000};  // 400 nm from the arc's start
  const QuantisedTangentPath q =
      QuantiseTangentPath(path, {TangentDisc{0, 0, r, 1}}, from, {2000000, 5000000}, 0, 250000, 1, Policy());
  ASSERT_TRUE(q.refusal.empty());
  ASSERT_EQ(q.arcs.size(), 1u);
  EXPECT_EQ(q.arcs[0].start, from);
  ASSERT_EQ(q.segments.size(), 1u);
}

}  // namespace
}  // namespace router::routing
