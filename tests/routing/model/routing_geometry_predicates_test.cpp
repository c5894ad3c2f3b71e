#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "geometry/board_outline.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_internal.h"

namespace router::routing {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// ---------------------------------------------------------------------------
// A small signed big integer, independent of the code under test, for the
// reference distances: base 2^32 magnitude limbs with a sign.
class BigInt {
 public:
  BigInt() = default;
  BigInt(__int128 v) {  // NOLINT: implicit on purpose, for short formulas
    negative_ = v < 0;
    unsigned __int128 m = negative_ ? ~static_cast<unsigned __int128>(v) + 1 : static_cast<unsigned __int128>(v);
    while (m != 0) {
      limbs_.push_back(static_cast<uint32_t>(m));
      m >>= 32;
    }
  }

  friend BigInt operator*(const BigInt& a, const BigInt& b) {
    BigInt r;
    if (a.limbs_.empty() || b.limbs_.empty()) return r;
    r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (size_t i = 0; i < a.limbs_.size(); ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; j < b.limbs_.size(); ++j) {
        const uint64_t cur = static_cast<uint64_t>(a.limbs_[i]) * b.limbs_[j] + r.limbs_[i + j] + carry;
        r.limbs_[i + j] = static_cast<uint32_t>(cur);
        carry = cur >> 32;
      }
      size_t k = i + b.limbs_.size();
      while (carry != 0) {
        const uint64_t cur = static_cast<uint64_t>(r.limbs_[k]) + carry;
        r.limbs_[k++] = static_cast<uint32_t>(cur);
        carry = cur >> 32;
      }
    }
    r.negative_ = a.negative_ != b.negative_;
    r.Trim();
    return r;
  }

  friend BigInt operator+(const BigInt& a, const BigInt& b) {
    if (a.negative_ == b.negative_) {
      BigInt r = AddMagnitudes(a, b);
      r.negative_ = a.negative_;
      r.Trim();
      return r;
    }
    const int c = CompareMagnitudes(a, b);
    if (c == 0) return BigInt();
    BigInt r = c > 0 ? SubtractMagnitudes(a, b) : SubtractMagnitudes(b, a);
    r.negative_ = c > 0 ? a.negative_ : b.negative_;
    r.Trim();
    return r;
  }

  BigInt operator-() const {
    BigInt r = *this;
    if (!r.limbs_.empty()) r.negative_ = !r.negative_;
    return r;
  }
  friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }

  friend bool operator<(const BigInt& a, const BigInt& b) {
    if (a.negative_ != b.negative_) return a.negative_;
    const int c = CompareMagnitudes(a, b);
    return a.negative_ ? c > 0 : c < 0;
  }
  friend bool operator<=(const BigInt& a, const BigInt& b) { return !(b < a); }
  int Sign() const { return limbs_.empty() ? 0 : (negative_ ? -1 : 1); }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    if (limbs_.empty()) negative_ = false;
  }
  static int CompareMagnitudes(const BigInt& a, const BigInt& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  static BigInt AddMagnitudes(const BigInt& a, const BigInt& b) {
    BigInt r;
    uint64_t carry = 0;
    for (size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()) || carry; ++i) {
      uint64_t cur = carry;
      if (i < a.limbs_.size()) cur += a.limbs_[i];
      if (i < b.limbs_.size()) cur += b.limbs_[i];
      r.limbs_.push_back(static_cast<uint32_t>(cur));
      carry = cur >> 32;
    }
    return r;
  }
  static BigInt SubtractMagnitudes(const BigInt& a, const BigInt& b) {  // |a| >= |b|
    BigInt r;
    int64_t borrow = 0;
    for (size_t i = 0; i < a.limbs_.size(); ++i) {
      int64_t cur = static_cast<int64_t>(a.limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
      borrow = cur < 0 ? 1 : 0;
      if (cur < 0) cur += int64_t{1} << 32;
      r.limbs_.push_back(static_cast<uint32_t>(cur));
    }
    return r;
  }

  bool negative_ = false;
  std::vector<uint32_t> limbs_;
};

BigInt Dx(Point p, Point q) { return BigInt(static_cast<__int128>(p.x) - q.x); }
BigInt Dy(Point p, Point q) { return BigInt(static_cast<__int128>(p.y) - q.y); }

// distance(p, segment a-b) < d, by the projection formula: inside the span
// the squared distance is (|p-a|^2 |b-a|^2 - t^2) / |b-a|^2.
bool ReferencePointCloser(Point p, Point a, Point b, int64_t d) {
  if (d <= 0) return false;
  const BigInt d2 = BigInt(d) * BigInt(d);
  const BigInt ux = Dx(b, a), uy = Dy(b, a), px = Dx(p, a), py = Dy(p, a);
  const BigInt t = ux * px + uy * py;
  const BigInt l2 = ux * ux + uy * uy;
  const BigInt pa2 = px * px + py * py;
  if (t.Sign() <= 0) return pa2 < d2;
  if (l2 <= t) {
    const BigInt qx = Dx(p, b), qy = Dy(p, b);
    return qx * qx + qy * qy < d2;
  }
  return pa2 * l2 - t * t < d2 * l2;
}

int ReferenceOrientation(Point a, Point b, Point c) {
  return (Dx(b, a) * Dy(c, a) - Dy(b, a) * Dx(c, a)).Sign();
}

bool OnClosedSegment(Point p, Point a, Point b) {
  return ReferenceOrientation(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
         std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

bool ReferenceSegmentsCloser(Point a, Point b, Point c, Point e, int64_t d) {
  if (d <= 0) return false;
  const int o1 = ReferenceOrientation(a, b, c), o2 = ReferenceOrientation(a, b, e);
  const int o3 = ReferenceOrientation(c, e, a), o4 = ReferenceOrientation(c, e, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  if (OnClosedSegment(c, a, b) || OnClosedSegment(e, a, b) || OnClosedSegment(a, c, e) ||
      OnClosedSegment(b, c, e)) {
    return true;
  }
  return ReferencePointCloser(a, c, e, d) || ReferencePointCloser(b, c, e, d) ||
         ReferencePointCloser(c, a, b, d) || ReferencePointCloser(e, a, b, d);
}

// ---------------------------------------------------------------------------
// Point and segment closeness

TEST(PointCloserThanToSegmentTest, BoundaryTable) {
  struct Case {
    Point p, a, b;
    int64_t d;
    bool closer;
  };
  const std::vector<Case> cases = {
      {{5, 0}, {0, 0}, {10, 0}, 0, false},        // on the segment, but d = 0
      {{5, 0}, {0, 0}, {10, 0}, -3, false},
      {{5, 0}, {0, 0}, {10, 0}, 1, true},
      {{5, 7}, {0, 0}, {10, 0}, 7, false},        // exactly d
      {{5, 7}, {0, 0}, {10, 0}, 8, true},         // d + 1
      {{13, 4}, {0, 0}, {10, 0}, 5, false},       // nearest point is the end b, at 5
      {{13, 4}, {0, 0}, {10, 0}, 6, true},
      {{-3, -4}, {0, 0}, {10, 0}, 5, false},      // nearest point is a
      {{10, 6}, {0, 0}, {10, 0}, 6, false},       // foot exactly on an end
      {{10, 6}, {0, 0}, {10, 0}, 7, true},
      {{3, 4}, {0, 0}, {0, 0}, 5, false},         // a degenerate segment is its point
      {{3, 4}, {0, 0}, {0, 0}, 6, true},
      {{-3, 9}, {-4, 2}, {4, 8}, 5, false},       // distance 5 to a slanted segment
      {{-3, 9}, {-4, 2}, {4, 8}, 6, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(PointCloserThanToSegment(c.p, c.a, c.b, c.d), c.closer) << i;
    EXPECT_EQ(ReferencePointCloser(c.p, c.a, c.b, c.d), c.closer) << "reference " << i;
  }
}

TEST(PointCloserThanToSegmentTest, AgreesWithABigIntegerReferenceNearTwoToThe61) {
  std::mt19937_64 rng(77);
  const int64_t base = int64_t{1} << 61;
  std::uniform_int_distribution<int64_t> jitter(-1000000, 1000000);
  std::uniform_int_distribution<int> corner(0, 3);
  for (int i = 0; i < 20000; ++i) {
    // Points clustered around one of (+-2^61, +-2^61), so that differences are
    // small but coordinates huge, and some spanning the whole range.
    const int k = corner(rng);
    const int64_t cx = (k & 1) ? base : -base, cy = (k & 2) ? base : -base;
    auto near = [&] { return Point{cx + jitter(rng), cy + jitter(rng)}; };
    Point p = near(), a = near(), b = near();
    if (i % 4 == 0) b = Point{-cx + jitter(rng), -cy + jitter(rng)};
    std::uniform_int_distribution<int64_t> dist(1, i % 4 == 0 ? (int64_t{1} << 62) : 3000000);
    const int64_t d = dist(rng);
    ASSERT_EQ(PointCloserThanToSegment(p, a, b, d), ReferencePointCloser(p, a, b, d)) << i;
  }
}

TEST(PointCloserThanToSegmentTest, ExactBoundaryNearTwoToThe61) {
  // A horizontal segment far out and a point exactly 5 above it.
  const int64_t base = int64_t{1} << 61;
  const Point a{base, -base}, b{base + 1000, -base};
  EXPECT_FALSE(PointCloserThanToSegment({base + 500, -base + 5}, a, b, 5));
  EXPECT_TRUE(PointCloserThanToSegment({base + 500, -base + 5}, a, b, 6));
  // A 3-4-5 slant: the point (4, -3) off the line through (0,0)-(3,4)*k is 5 away.
  const Point s{-base, base}, e{-base + 3000000, base + 4000000};
  const Point p{-base + 1500000 + 4, base + 2000000 - 3};
  EXPECT_FALSE(PointCloserThanToSegment(p, s, e, 5));
  EXPECT_TRUE(PointCloserThanToSegment(p, s, e, 6));
}

TEST(PointCloserThanToSegmentTest, CoordinatesBeyondTwoToThe62StayExact) {
  std::mt19937_64 rng(91);
  std::uniform_int_distribution<int64_t> any(kMin, kMax);
  std::uniform_int_distribution<int64_t> small(-50, 50);
  for (int i = 0; i < 5000; ++i) {
    const Point p{any(rng), any(rng)}, a{any(rng), any(rng)};
    const Point b = i % 2 ? Point{any(rng), any(rng)} : Point{a.x / 2 + small(rng), a.y / 2 + small(rng)};
    const int64_t d = i % 3 == 0 ? kMax : std::uniform_int_distribution<int64_t>(1, kMax)(rng);
    ASSERT_EQ(PointCloserThanToSegment(p, a, b, d), ReferencePointCloser(p, a, b, d)) << i;
  }
  // The extreme corners.
  EXPECT_FALSE(PointCloserThanToSegment({kMax, kMax}, {kMin, kMin}, {kMin, kMin + 1}, kMax));
  EXPECT_TRUE(PointCloserThanToSegment({kMax, kMax}, {kMin, kMin}, {kMax, kMax - 1}, 2));
  EXPECT_FALSE(PointCloserThanToSegment({kMax, kMax}, {kMin, kMin}, {kMax, kMax - 1}, 1));
}

TEST(SegmentsCloserThanTest, TouchingCrossingAndGaps) {
  struct Case {
    Point a, b, c, e;
    int64_t d;
    bool closer;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, true},   // an X crossing
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, false},
      {{0, 0}, {10, 0}, {10, 0}, {20, 5}, 1, true},    // a shared end point
      {{0, 0}, {10, 0}, {5, 0}, {5, 9}, 1, true},      // T: an end on the other segment
      {{0, 0}, {10, 0}, {13, 0}, {20, 0}, 3, false},   // collinear, gap 3
      {{0, 0}, {10, 0}, {13, 0}, {20, 0}, 4, true},
      {{0, 0}, {10, 0}, {2, 0}, {8, 0}, 1, true},      // collinear overlap
      {{0, 0}, {10, 0}, {0, 4}, {10, 4}, 4, false},    // parallel at 4
      {{0, 0}, {10, 0}, {0, 4}, {10, 4}, 5, true},
      {{0, 0}, {0, 0}, {3, 4}, {3, 4}, 5, false},      // two points 5 apart
      {{0, 0}, {0, 0}, {3, 4}, {3, 4}, 6, true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(SegmentsCloserThan(c.a, c.b, c.c, c.e, c.d), c.closer) << i;
    EXPECT_EQ(SegmentsCloserThan(c.c, c.e, c.a, c.b, c.d), c.closer) << "swapped " << i;
    EXPECT_EQ(ReferenceSegmentsCloser(c.a, c.b, c.c, c.e, c.d), c.closer) << "reference " << i;
  }
}

TEST(SegmentsCloserThanTest, AgreesWithTheReferenceOnRandomSegments) {
  std::mt19937_64 rng(5);
  const int64_t base = int64_t{1} << 61;
  std::uniform_int_distribution<int64_t> coordinate(-2000, 2000);
  std::uniform_int_distribution<int64_t> dist(1, 1500);
  for (int i = 0; i < 20000; ++i) {
    const int64_t off = i % 2 ? base : -base;
    auto pt = [&] { return Point{off + coordinate(rng), -off + coordinate(rng)}; };
    const Point a = pt(), b = pt(), c = pt(), e = pt();
    const int64_t d = dist(rng);
    ASSERT_EQ(SegmentsCloserThan(a, b, c, e, d), ReferenceSegmentsCloser(a, b, c, e, d)) << i;
  }
}

TEST(SegmentsTooCloseTest, HalfWidthsAddUp) {
  EXPECT_FALSE(SegmentsTooClose({0, 0}, {10, 0}, 3, {0, 7}, {10, 7}, 4));
  EXPECT_TRUE(SegmentsTooClose({0, 0}, {10, 0}, 3, {0, 7}, {10, 7}, 5));
  EXPECT_FALSE(ViaTooCloseToSegment({5, 10}, 6, {0, 0}, {10, 0}, 4));
  EXPECT_TRUE(ViaTooCloseToSegment({5, 9}, 6, {0, 0}, {10, 0}, 4));
  // Huge widths saturate rather than wrap to a negative bound.
  EXPECT_TRUE(SegmentsTooClose({0, 0}, {10, 0}, kMax, {0, 7}, {10, 7}, kMax));
}

TEST(SegmentCloserThanToBoxTest, BordersAndInvalidBoxes) {
  const Bounds box{0, 0, 10, 10, true};
  EXPECT_FALSE(SegmentCloserThanToBox({-5, -5}, {5, 5}, Bounds{0, 0, 10, 10, false}, 100));
  EXPECT_TRUE(SegmentCloserThanToBox({-5, 10}, {0, 10}, box, 1));   // ends on the border
  EXPECT_TRUE(SegmentCloserThanToBox({3, 3}, {4, 4}, box, 1));      // inside
  EXPECT_FALSE(SegmentCloserThanToBox({3, 3}, {4, 4}, box, 0));
  EXPECT_FALSE(SegmentCloserThanToBox({-5, 13}, {15, 13}, box, 3));
  EXPECT_TRUE(SegmentCloserThanToBox({-5, 13}, {15, 13}, box, 4));
  EXPECT_TRUE(SegmentCloserThanToBox({-5, 5}, {15, 5}, box, 1));    // passes through
}

// ---------------------------------------------------------------------------
// Obstacles: legal at exactly the clearance, colliding a nanometre closer; a
// polygon counts as closer already at exactly d.

RoutingObstacle CircleObstacle(Point centre, int64_t radius) {
  RoutingObstacle o;
  o.shape = ObstacleShape::Circle;
  o.a = centre;
  o.radius = radius;
  o.bounds = Bounds{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, true};
  return o;
}

RoutingObstacle SegmentObstacle(Point a, Point b, int64_t radius) {
  RoutingObstacle o;
  o.shape = ObstacleShape::Segment;
  o.a = a;
  o.b = b;
  o.radius = radius;
  o.bounds = Bounds{std::min(a.x, b.x) - radius, std::min(a.y, b.y) - radius, std::max(a.x, b.x) + radius,
                    std::max(a.y, b.y) + radius, true};
  return o;
}

RoutingObstacle BoxObstacle(const Bounds& box) {
  RoutingObstacle o;
  o.shape = ObstacleShape::Box;
  o.bounds = box;
  return o;
}

RoutingObstacle PolygonObstacle(std::vector<Point> polygon) {
  RoutingObstacle o;
  o.shape = ObstacleShape::Polygon;
  o.bounds = BoundsOfPolygon(polygon);
  o.polygon = std::move(polygon);
  return o;
}

TEST(SegmentCloserThanToObstacleTest, ExactBoundaryForEachKind) {
  // Each obstacle's nearest copper lies at y = 0; a horizontal probe runs at
  // y = gap. With the clearance d = 250000 the probe is legal at gap = d and
  // collides at gap = d - 1, except for polygons, which already collide at d.
  const int64_t d = 250000;
  struct Kind {
    const char* name;
    RoutingObstacle obstacle;
    bool closer_at_d;
  };
  const std::vector<Kind> kinds = {
      {"circle", CircleObstacle({0, -100000}, 100000), false},
      {"segment", SegmentObstacle({-500000, -60000}, {500000, -60000}, 60000), false},
      {"box", BoxObstacle({-500000, -300000, 500000, 0, true}), false},
      {"polygon", PolygonObstacle({{-500000, -300000}, {500000, -300000}, {500000, 0}, {-500000, 0}}), true},
      {"triangle", PolygonObstacle({{-500000, -300000}, {500000, -300000}, {0, 0}}), true},
  };
  for (const auto& k : kinds) {
    for (int64_t gap : {d + 1, d, d - 1}) {
      const bool expected = gap < d || (gap == d && k.closer_at_d);
      EXPECT_EQ(SegmentCloserThanToObstacle({-2000000, gap}, {2000000, gap}, k.obstacle, d), expected)
          << k.name << " gap " << gap;
    }
    // A polygon at exactly d + 1 is legal too.
    EXPECT_FALSE(SegmentCloserThanToObstacle({-2000000, d + 1}, {2000000, d + 1}, k.obstacle, d)) << k.name;
  }
}

TEST(SegmentCloserThanToObstacleTest, PolygonContainmentAndSmallPolygons) {
  const RoutingObstacle square = PolygonObstacle({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  EXPECT_TRUE(SegmentCloserThanToObstacle({40, 40}, {60, 60}, square, 1));  // wholly inside
  // Lying in a polygon obstacle collides whatever the distance asked for, and
  // with d = 0 the edges still count at d + 1: a polygon is never passed
  // through or touched.
  EXPECT_TRUE(SegmentCloserThanToObstacle({40, 40}, {60, 60}, square, 0));
  EXPECT_TRUE(SegmentCloserThanToObstacle({-10, 100}, {0, 100}, square, 0));
  EXPECT_FALSE(SegmentCloserThanToObstacle({-10, 101}, {0, 101}, square, 0));
  // A polygon of two points falls back to its box.
  RoutingObstacle thin = PolygonObstacle({{0, 0}, {100, 100}});
  EXPECT_TRUE(SegmentCloserThanToObstacle({100, 0}, {200, 0}, thin, 1));
  EXPECT_FALSE(SegmentCloserThanToObstacle({0, 110}, {200, 110}, thin, 10));
  EXPECT_TRUE(SegmentCloserThanToObstacle({0, 110}, {200, 110}, thin, 11));
}

// ---------------------------------------------------------------------------
// Swept squares, boxes of points and the convex overlap test

TEST(SweptSquareSegmentTest, SpecifiedExamples) {
  EXPECT_EQ(SweptSquareSegment({0, 0}, {0, 0}, 5),
            (std::vector<Point>{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}));
  EXPECT_EQ(SweptSquareSegment({0, 0}, {10, 10}, 1),
            (std::vector<Point>{{-1, -1}, {1, -1}, {11, 9}, {11, 11}, {9, 11}, {-1, 1}}));
  EXPECT_EQ(SweptSquareSegment({0, 0}, {10, 0}, 0), (std::vector<Point>{{0, 0}, {10, 0}}));
  EXPECT_EQ(SweptSquareSegment({10, 0}, {0, 0}, 0), (std::vector<Point>{{0, 0}, {10, 0}}));
  EXPECT_EQ(SweptSquareSegment({4, 4}, {4, 4}, 0), (std::vector<Point>{{4, 4}}));
  EXPECT_EQ(SweptSquareSegment({0, 0}, {10, 0}, 2),
            (std::vector<Point>{{-2, -2}, {12, -2}, {12, 2}, {-2, 2}}));
  EXPECT_EQ(SweptSquareSegment({0, 0}, {10, -10}, 1).size(), 6u);
}

TEST(SweptSquareSegmentTest, NearTheLimitsCornersClampInsteadOfWrapping) {
  const auto hull = SweptSquareSegment({kMax - 3, kMin + 3}, {kMax - 3, kMin + 3}, 10);
  EXPECT_EQ(hull, (std::vector<Point>{{kMax - 13, kMin}, {kMax, kMin}, {kMax, kMin + 13}, {kMax - 13, kMin + 13}}));
  // A segment across the whole range still gives a proper convex hull.
  const auto wide = SweptSquareSegment({kMin + 5, kMin + 5}, {kMax - 5, kMax - 5}, 3);
  ASSERT_EQ(wide.size(), 6u);
  EXPECT_EQ(wide.front(), (Point{kMin + 2, kMin + 2}));
}

// The hull of the eight corners by a plain monotone chain in 128 bits, for
// coordinates far from the limits: counter-clockwise from the least point,
// collinear points dropped.
std::vector<Point> ReferenceSweptSquare(Point a, Point b, int64_t w) {
  std::vector<Point> points;
  for (const Point c : {a, b}) {
    for (const int64_t sx : {-w, w}) {
      for (const int64_t sy : {-w, w}) points.push_back(Point{c.x + sx, c.y + sy});
    }
  }
  auto less = [](Point p, Point q) { return p.x != q.x ? p.x < q.x : p.y < q.y; };
  std::sort(points.begin(), points.end(), less);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() <= 2) return points;
  auto cross = [](Point o, Point p, Point q) {
    return static_cast<__int128>(p.x - o.x) * (q.y - o.y) - static_cast<__int128>(q.x - o.x) * (p.y - o.y);
  };
  std::vector<Point> hull;
  for (const Point& p : points) {
    while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  const size_t lower = hull.size() + 1;
  for (size_t i = points.size() - 1; i-- > 0;) {
    while (hull.size() >= lower && cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0) hull.pop_back();
    hull.push_back(points[i]);
  }
  hull.pop_back();
  return hull;
}

TEST(SweptSquareSegmentTest, EveryDirectionAndWidthGivesTheCornersHull) {
  std::mt19937_64 random(16);
  std::uniform_int_distribution<int64_t> coordinate(-40, 40);
  std::uniform_int_distribution<int64_t> width(-6, 6);
  for (int i = 0; i < 20000; ++i) {
    const Point a{coordinate(random), coordinate(random)};
    // Many segments share a coordinate with their start, or run at 45 degrees.
    Point b{coordinate(random), coordinate(random)};
    if (i % 4 == 1) b.x = a.x;
    if (i % 4 == 2) b.y = a.y;
    if (i % 8 == 3) b.y = a.y + (b.x - a.x);
    const int64_t w = width(random);
    ASSERT_EQ(SweptSquareSegment(a, b, w), ReferenceSweptSquare(a, b, w))
        << a.x << "," << a.y << " " << b.x << "," << b.y << " w " << w;
  }
  // Large coordinates below the clamping range.
  const Point far{int64_t{1} << 61, -(int64_t{1} << 61)};
  EXPECT_EQ(SweptSquareSegment(far, Point{far.x + 7, far.y - 3}, 1000),
            ReferenceSweptSquare(far, Point{far.x + 7, far.y - 3}, 1000));
}

// An outline with a notch, a slanted edge and a hole-like bay, the shapes a
// screen of boxes could get wrong.
std::vector<Point> NotchedOutline() {
  return {{0, 0},       {100000, 0},     {100000, 40000}, {60000, 40000}, {60000, 60000},
          {100000, 60000}, {100000, 100000}, {30000, 100000}, {0, 70000}};
}

TEST(OutlineScreenTest, SaysInsideOnlyWhereTheExactTestDoes) {
  const std::vector<Point> outline = NotchedOutline();
  const OutlineScreen screen = MakeOutlineScreen(outline);
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int64_t> coordinate(-5000, 105000);
  std::uniform_int_distribution<int64_t> size(0, 3000);
  std::uniform_int_distribution<int64_t> margin(0, 1000);
  uint64_t inside = 0;
  for (int i = 0; i < 20000; ++i) {
    const Point a{coordinate(random), coordinate(random)};
    const Point b{a.x + size(random), a.y + size(random)};
    const std::vector<Point> box{{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
    const int64_t m = margin(random);
    if (!screen.SurelyInside(outline, BoundsOfPolygon(box), m)) continue;
    ++inside;
    ASSERT_TRUE(PolygonInsideOutline(outline, box, m)) << a.x << "," << a.y << " " << b.x << "," << b.y << " " << m;
  }
  // The screen answers for most of the board's inside, not just never.
  EXPECT_GT(inside, 5000u);
}

TEST(OutlineScreenTest, AnotherOutlineOrAnEmptyScreenNeverAnswers) {
  const std::vector<Point> outline = NotchedOutline();
  const OutlineScreen screen = MakeOutlineScreen(outline);
  const Bounds box{20000, 20000, 21000, 21000, true};
  EXPECT_TRUE(screen.SurelyInside(outline, box, 0));
  std::vector<Point> moved = outline;
  moved.back() = Point{0, 60000};
  EXPECT_FALSE(screen.SurelyInside(moved, box, 0));
  EXPECT_FALSE(OutlineScreen().SurelyInside(outline, box, 0));
  EXPECT_FALSE(MakeOutlineScreen({{0, 0}, {10, 10}}).SurelyInside({{0, 0}, {10, 10}}, Bounds{1, 1, 2, 2, true}, 0));
}

TEST(BoundsOfPolygonTest, EmptyAndFilled) {
  EXPECT_EQ(BoundsOfPolygon({}), (Bounds{0, 0, 0, 0, false}));
  const std::vector<Point> pts = {{3, -1}, {-2, 7}, {5, 0}};
  EXPECT_EQ(BoundsOfPolygon(pts), (Bounds{-2, -1, 5, 7, true}));
}

std::array<Point, 4> Corners(const Bounds& b) {
  return {Point{b.min_x, b.min_y}, Point{b.max_x, b.min_y}, Point{b.max_x, b.max_y}, Point{b.min_x, b.max_y}};
}

TEST(ConvexPolygonsOverlapInteriorTest, TouchingSeparatesOverlapDoesNot) {
  const auto box = Corners({0, 0, 100, 100, true});
  struct Case {
    std::vector<Point> p;
    bool overlap;
  };
  const std::vector<Case> cases = {
      {SweptSquareSegment({-50, 50}, {-20, 50}, 20), false},   // shares the edge x = 0
      {SweptSquareSegment({-50, 50}, {-19, 50}, 20), true},    // 1 nm in
      {SweptSquareSegment({-20, -20}, {-20, -20}, 20), false}, // shares the corner
      {SweptSquareSegment({-19, -19}, {-19, -19}, 20), true},
      {{{50, 50}}, false},                                     // one point never overlaps
      {{{-10, 50}, {110, 50}}, true},                          // a segment through the interior
      {{{-10, 0}, {110, 0}}, false},                           // along an edge
      {{{-10, -10}, {-1, -1}}, false},
      {SweptSquareSegment({10, 10}, {20, 20}, 5), true},       // wholly inside
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ConvexPolygonsOverlapInterior(cases[i].p, box), cases[i].overlap) << i;
  }
}

TEST(ConvexPolygonsOverlapInteriorTest, ExactFarFromTheOrigin) {
  // The same touching and overlapping cases moved next to the int64 limits,
  // where the projections need more than 64 (and 128) bits.
  for (const int64_t shift : {int64_t{1} << 61, kMax - 200, kMin + 200}) {
    const auto box = Corners({shift, shift, shift + 100, shift + 100, true});
    const std::vector<Point> touching = {{shift - 30, shift + 40}, {shift, shift + 40}, {shift, shift + 60},
                                         {shift - 30, shift + 60}};
    const std::vector<Point> overlapping = {{shift - 30, shift + 40}, {shift + 1, shift + 40},
                                            {shift + 1, shift + 60}, {shift - 30, shift + 60}};
    EXPECT_FALSE(ConvexPolygonsOverlapInterior(touching, box)) << shift;
    EXPECT_TRUE(ConvexPolygonsOverlapInterior(overlapping, box)) << shift;
  }
  // Opposite ends of the range.
  const auto far_box = Corners({kMax - 10, kMax - 10, kMax, kMax, true});
  const std::vector<Point> far_p = {{kMin, kMin}, {kMin + 10, kMin}, {kMin + 10, kMin + 10}};
  EXPECT_FALSE(ConvexPolygonsOverlapInterior(far_p, far_box));
}

// ---------------------------------------------------------------------------
// Touching and contact

TEST(TouchTest, SegmentTouchesPolygonWithinOneNanometre) {
  const std::vector<Point> diamond = {{0, 0}, {10, -10}, {0, -20}, {-10, -10}};
  EXPECT_TRUE(SegmentTouchesPolygon({-1, 1}, {1, 0}, diamond));   // passes about 0.45 nm off
  EXPECT_FALSE(SegmentTouchesPolygon({-5, 1}, {5, 1}, diamond));  // exactly 1 nm off
  EXPECT_TRUE(SegmentTouchesPolygon({0, -5}, {0, -6}, diamond));  // inside
  EXPECT_TRUE(SegmentTouchesPolygon({-20, -10}, {20, -10}, diamond));
  EXPECT_FALSE(SegmentTouchesPolygon({0, 0}, {1, 1}, std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(TouchTest, BoxesAndPolygons) {
  EXPECT_TRUE(BoxesShareAPoint({0, 0, 10, 10, true}, {10, 10, 20, 20, true}));  // a corner
  EXPECT_TRUE(BoxesShareAPoint({0, 0, 10, 10, false}, {10, 0, 20, 10, false}));  // valid not read
  EXPECT_FALSE(BoxesShareAPoint({0, 0, 10, 10, true}, {11, 0, 20, 10, true}));
  const std::vector<Point> big = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  EXPECT_TRUE(BoxTouchesPolygon({-5, -5, 5, 5, true}, big));  // wholly inside
  EXPECT_TRUE(BoxTouchesPolygon({-500, -500, 500, 500, true}, big));  // a vertex inside the box
  EXPECT_TRUE(BoxTouchesPolygon({100, -5, 120, 5, true}, big));  // shares an edge
  EXPECT_FALSE(BoxTouchesPolygon({101, -5, 120, 5, true}, big));
  EXPECT_FALSE(BoxTouchesPolygon({-5, -5, 5, 5, true}, std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(TouchTest, DiscAgainstAPadOutline) {
  const std::array<Point, 4> pad = {Point{0, 0}, Point{100, 0}, Point{100, 50}, Point{0, 50}};
  EXPECT_TRUE(DiscTouchesPadOutline(pad, {50, 25}, 1));
  EXPECT_TRUE(DiscTouchesPadOutline(pad, {100, 25}, 0));  // on the outline
  EXPECT_FALSE(DiscTouchesPadOutline(pad, {110, 25}, 10));
  EXPECT_TRUE(DiscTouchesPadOutline(pad, {110, 25}, 11));
}

TEST(ViaContactTest, CentredOrClearOnly) {
  const Point c{0, 0};
  struct Case {
    Point a, b;
    bool centred;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {1000, 0}, true},      // ends at the centre
      {{-1000, 0}, {1000, 0}, true},  // runs through it
      {{-1000, 1}, {1000, 1}, false}, // 1 nm off, well within r + w
      {{-1000, 150}, {1000, 150}, true},  // exactly r + w
      {{-1000, 149}, {1000, 149}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ViaSegmentContactIsCentred(c, 100, cases[i].a, cases[i].b, 50), cases[i].centred) << i;
  }
}

TEST(ViaContactTest, SameNetViasOnlyAtTheirCentres) {
  Board board;
  board.vias.push_back(Via{{0, 0}, 201, 100, {}, 3, "A"});
  board.vias.push_back(Via{{5000, 0}, 200, 100, {}, 4, "B"});
  // Through the centre of net 3's via, and close to net 4's (another net).
  EXPECT_TRUE(SegmentContactsSameNetViasOnlyAtCentres(board, 3, {-1000, 0}, {6000, 0}, 50));
  // Off centre: the via's diameter is halved with truncation (100), so
  // 150 away is clear and 149 is not.
  EXPECT_TRUE(SegmentContactsSameNetViasOnlyAtCentres(board, 3, {-1000, 150}, {1000, 150}, 50));
  EXPECT_FALSE(SegmentContactsSameNetViasOnlyAtCentres(board, 3, {-1000, 149}, {1000, 149}, 50));
  EXPECT_TRUE(SegmentContactsSameNetViasOnlyAtCentres(board, 7, {-1000, 1}, {1000, 1}, 50));
}

// ---------------------------------------------------------------------------
// Keep-out entry

// A geometry of one layer with a keep-out box, a board-edge cut-out and
// obstacles that must never count: a net's copper, a via-only keep-out and a
// keep-out on another layer. Reach of probes is 100000 + 150000.
RoutingGeometry KeepoutGeometry() {
  RoutingGeometry g;
  g.least_clearance = 150000;
  auto add = [&](RoutingObstacle o, int32_t net, ObstacleScope scope, RoutingLayer layer) {
    o.net = net;
    o.scope = scope;
    o.layer = layer;
    g.obstacles.push_back(o);
  };
  add(BoxObstacle({0, 0, 1000000, 1000000, true}), -1, ObstacleScope::Track, 0);           // 0
  add(BoxObstacle({0, 3000000, 1000000, 4000000, true}), 5, ObstacleScope::Any, 0);        // 1: a net
  add(BoxObstacle({0, 6000000, 1000000, 7000000, true}), -1, ObstacleScope::Via, 0);       // 2: vias only
  add(BoxObstacle({0, 9000000, 1000000, 10000000, true}), -1, ObstacleScope::Any, 1);      // 3: layer 1
  add(BoxObstacle({0, 9000000, 1000000, 10000000, true}), 0, ObstacleScope::Any, 0);       // 4: net 0
  // A cut-out: its box is grown by its own clearance, as the build grows it.
  RoutingObstacle edge = PolygonObstacle({{5000000, 0}, {6000000, 0}, {6000000, 1000000}, {5000000, 1000000}});
  edge.bounds = Bounds{4500000, -500000, 6500000, 1500000, true};
  edge.board_edge = true;
  edge.own_clearance = 500000;
  add(edge, -1, ObstacleScope::Any, 0);                                                     // 5
  RebuildObstacleIndex(g);
  return g;
}

TEST(SegmentEntersKeepoutTest, CountsOnlyNetlessTrackBlockersOnTheLayer) {
  RoutingGeometry g = KeepoutGeometry();
  const int64_t reach = 250000;
  struct Case {
    Point a, b;
    RoutingLayer layer;
    bool enters;
  };
  const std::vector<Case> cases = {
      {{-250000, -500000}, {-250000, 1500000}, 0, false},  // exactly the reach from the keep-out
      {{-249999, -500000}, {-249999, 1500000}, 0, true},
      {{-200000, 3500000}, {2000000, 3500000}, 0, false},  // across a net's copper
      {{-200000, 6500000}, {2000000, 6500000}, 0, false},  // across a via-only keep-out
      {{-200000, 9500000}, {2000000, 9500000}, 0, false},  // net 0 on layer 0
      {{-200000, 9500000}, {2000000, 9500000}, 1, true},   // the layer-1 keep-out
      {{-200000, 500000}, {2000000, 500000}, 1, false},
      // Board edge: own clearance 500000 + (reach - least clearance) =
      // 600000, and a polygon counts as closer already at exactly that.
      {{4399999, -500000}, {4399999, 1500000}, 0, false},
      {{4400000, -500000}, {4400000, 1500000}, 0, true},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      EXPECT_EQ(SegmentEntersKeepout(g, c.a, c.b, c.layer, reach), c.enters) << "pass " << pass << " case " << i;
    }
    // Second pass: append an obstacle on another layer without rebuilding the
    // index; the stale index must give the same answers by scanning.
    RoutingObstacle late = BoxObstacle({0, 20000000, 10, 20000010, true});
    late.layer = 3;
    g.obstacles.push_back(late);
    ASSERT_NE(g.index.box_count, g.obstacles.size());
  }
}

TEST(SegmentEntersKeepoutTest, StaleIndexStillSeesNewKeepouts) {
  RoutingGeometry g = KeepoutGeometry();
  RoutingObstacle late = BoxObstacle({0, 20000000, 1000000, 21000000, true});
  late.net = -1;
  late.scope = ObstacleScope::Any;
  g.obstacles.push_back(late);
  EXPECT_TRUE(SegmentEntersKeepout(g, {-200000, 20500000}, {2000000, 20500000}, 0, 250000));
  RebuildObstacleIndex(g);
  EXPECT_TRUE(SegmentEntersKeepout(g, {-200000, 20500000}, {2000000, 20500000}, 0, 250000));
}

TEST(SegmentEntersKeepoutTest, UnboundedObstaclesAreTestedToo) {
  RoutingGeometry g = KeepoutGeometry();
  // A keep-out polygon whose box was left invalid: only the unbounded list
  // brings it to the test, and the strict box check does not read `valid`.
  RoutingObstacle o = PolygonObstacle({{0, 30000000}, {1000000, 30000000}, {1000000, 31000000}, {0, 31000000}});
  o.bounds.valid = false;
  o.net = -1;
  g.obstacles.push_back(o);
  RebuildObstacleIndex(g);
  ASSERT_EQ(g.unbounded_obstacles, (std::vector<uint64_t>{6}));
  EXPECT_TRUE(SegmentEntersKeepout(g, {-200000, 30500000}, {2000000, 30500000}, 0, 250000));
  EXPECT_FALSE(SegmentEntersKeepout(g, {-200000, 35000000}, {2000000, 35000000}, 0, 250000));
}

}  // namespace
}  // namespace router::routing

namespace router::routing {
namespace {

// The outline containment used for every board probe answers exactly as the
// general polygon test, near the outline's edges and notches and far from them.
TEST(OutlineContainmentTest, AgreesWithTheGeneralPolygonTest) {
  // A comb: a base with three teeth and two notches, 100 mm wide.
  const std::vector<Point> outline = {{0, 0},           {100000000, 0},    {100000000, 60000000}, {80000000, 60000000},
                                      {80000000, 20000000}, {60000000, 20000000}, {60000000, 60000000},
                                      {40000000, 60000000}, {40000000, 20000000}, {20000000, 20000000},
                                      {20000000, 60000000}, {0, 60000000}};
  std::mt19937_64 rng(17);
  std::uniform_int_distribution<int64_t> pos(-5000000, 105000000);
  std::uniform_int_distribution<int64_t> half(0, 3000000);
  std::uniform_int_distribution<int64_t> margin(0, 1000000);
  int inside = 0, outside = 0;
  for (int i = 0; i < 4000; ++i) {
    const Point a{pos(rng), pos(rng) * 6 / 10};
    const Point b = i % 3 == 0 ? a : Point{a.x + half(rng) * 3 - 4500000, a.y + half(rng) * 3 - 4500000};
    const std::vector<Point> probe = SweptSquareSegment(a, b, half(rng));
    const int64_t m = i % 5 == 0 ? 0 : margin(rng);
    const bool expected = geometry::PolygonContainsPolygon(outline, probe, m);
    ASSERT_EQ(PolygonInsideOutline(outline, probe, m), expected) << i;
    (expected ? inside : outside) += 1;
  }
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 500);
  // The refusals of the general test hold too.
  const std::vector<Point> square = {{1000000, 1000000}, {2000000, 1000000}, {2000000, 2000000}};
  EXPECT_FALSE(PolygonInsideOutline(outline, square, -1));
  EXPECT_FALSE(PolygonInsideOutline(outline, {{1000000, 1000000}, {2000000, 1000000}}, 0));
  EXPECT_FALSE(PolygonInsideOutline({{0, 0}, {10, 0}}, square, 0));
  // A probe inside a notch, clear of every edge: outside the board.
  const std::vector<Point> in_notch = {{29000000, 40000000}, {31000000, 40000000}, {31000000, 42000000},
                                       {29000000, 42000000}};
  EXPECT_FALSE(PolygonInsideOutline(outline, in_notch, 1000));
}

}  // namespace
}  // namespace router::routing
