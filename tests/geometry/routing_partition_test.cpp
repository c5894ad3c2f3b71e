#include "geometry/routing_partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "geometry/predicates.h"
#include "geometry_printers.h"

namespace router::geometry {
namespace {

using Issues = std::vector<std::string>;

Graphic EdgeGraphic(GraphicKind kind, std::vector<Point> points) {
  Graphic g;
  g.kind = kind;
  g.points = std::move(points);
  g.layer = "Edge.Cuts";
  return g;
}

Keepout NoTracks(std::vector<Point> polygon) {
  Keepout k;
  k.polygon = std::move(polygon);
  k.no_tracks = true;
  return k;
}

Board FramedBoard(int64_t low, int64_t high) {
  Board board;
  board.graphics.push_back(EdgeGraphic(GraphicKind::Rect, {{low, low}, {high, high}}));
  return board;
}

bool HasPoint(const RoutingPartition& p, Point q) { return std::find(p.points.begin(), p.points.end(), q) != p.points.end(); }

uint64_t IndexOf(const RoutingPartition& p, Point q) {
  return static_cast<uint64_t>(std::find(p.points.begin(), p.points.end(), q) - p.points.begin());
}

bool IsTriangleSide(const RoutingPartition& p, const PartitionEdge& e) {
  for (const Triangle& t : p.triangles) {
    const std::set<uint64_t> c{t.a, t.b, t.c};
    if (c.count(e.first) != 0 && c.count(e.second) != 0) return true;
  }
  return false;
}

TEST(RoutingPartitionTest, NothingToPartition) {
  const RoutingPartition p = BuildRoutingPartition(Board{}, {});
  EXPECT_EQ(p.issues, (Issues{"PARTITION_OUTLINE_UNUSABLE", "PARTITION_NO_FIXED_ELEMENTS"}));
  EXPECT_TRUE(p.points.empty());
  EXPECT_TRUE(p.triangles.empty());
  EXPECT_FALSE(p.Valid());
}

TEST(RoutingPartitionTest, SquareOutline) {
  Board board;
  board.graphics.push_back(
      EdgeGraphic(GraphicKind::Polygon, {{0, 0}, {10000000, 0}, {10000000, 10000000}, {0, 10000000}}));
  const RoutingPartition p = BuildRoutingPartition(board, {});
  EXPECT_EQ(p.points, (std::vector<Point>{{0, 0}, {0, 10000000}, {10000000, 0}, {10000000, 10000000}}));
  EXPECT_EQ(p.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  EXPECT_EQ(p.constrained, (std::vector<PartitionEdge>{{0, 1}, {0, 2}, {1, 3}, {2, 3}}));
  EXPECT_TRUE(p.unrecovered.empty());
  EXPECT_TRUE(p.issues.empty());
  EXPECT_TRUE(p.Valid());
}

TEST(RoutingPartitionTest, OnGridCrossingBecomesAVertex) {
  Board board = FramedBoard(-1000000, 1000000);
  board.keepouts.push_back(NoTracks({{0, 0}, {10, 10}, {20, 0}}));
  board.keepouts.push_back(NoTracks({{0, 10}, {10, 0}, {-10, 0}}));
  const RoutingPartition p = BuildRoutingPartition(board, {});
  ASSERT_TRUE(HasPoint(p, {5, 5}));
  const uint64_t centre = IndexOf(p, {5, 5});
  for (Point end : {Point{0, 0}, Point{10, 10}, Point{0, 10}, Point{10, 0}}) {
    const uint64_t i = IndexOf(p, end);
    const PartitionEdge half{std::min(i, centre), std::max(i, centre)};
    EXPECT_TRUE(std::find(p.constrained.begin(), p.constrained.end(), half) != p.constrained.end());
    EXPECT_TRUE(IsTriangleSide(p, half));
  }
  EXPECT_TRUE(p.issues.empty()) << p.issues.front();
  EXPECT_TRUE(p.Valid());
}

// A keep-out edge (0,0)-(10,10) and another's (0,1)-(10,0) cross near
// (0.91, 0.91); the other crossing of the two keep-outs, at (0,10), is on
// the grid.
const std::vector<Point> kFirst{{0, 0}, {10, 10}, {-10, 10}};
const std::vector<Point> kSecond{{0, 1}, {10, 0}, {30, 0}, {30, 19}, {0, 19}};

TEST(RoutingPartitionTest, OffGridCrossingIsReported) {
  Board board = FramedBoard(-1000000, 1000000);
  board.keepouts.push_back(NoTracks(kFirst));
  board.keepouts.push_back(NoTracks(kSecond));
  const RoutingPartition p = BuildRoutingPartition(board, {});
  EXPECT_EQ(p.issues, (Issues{"PARTITION_OVERLAP_NOT_ON_GRID", "PARTITION_CONSTRAINTS_UNRECOVERED"}));
  ASSERT_FALSE(p.unrecovered.empty());
  const PartitionEdge first{std::min(IndexOf(p, {0, 0}), IndexOf(p, {10, 10})),
                            std::max(IndexOf(p, {0, 0}), IndexOf(p, {10, 10}))};
  const PartitionEdge second{std::min(IndexOf(p, {0, 1}), IndexOf(p, {10, 0})),
                             std::max(IndexOf(p, {0, 1}), IndexOf(p, {10, 0}))};
  for (const PartitionEdge& e : p.unrecovered) EXPECT_TRUE(e == first || e == second);
  EXPECT_FALSE(p.Valid());
}

TEST(RoutingPartitionTest, ObstacleCrossingsAreSnappedOntoTheGrid) {
  const Board board = FramedBoard(-1000000, 1000000);
  const RoutingPartition p = BuildObstaclePartition(board, {kFirst, kSecond}, {});
  EXPECT_TRUE(HasPoint(p, {1, 1}));
  EXPECT_TRUE(HasPoint(p, {0, 10}));
  EXPECT_TRUE(p.issues.empty()) << p.issues.front();
  EXPECT_TRUE(p.Valid());
  // Both obstacles now run through (1,1).
  const uint64_t snapped = IndexOf(p, {1, 1});
  for (Point end : {Point{0, 0}, Point{10, 10}, Point{0, 1}, Point{10, 0}}) {
    const uint64_t i = IndexOf(p, end);
    const PartitionEdge e{std::min(i, snapped), std::max(i, snapped)};
    EXPECT_TRUE(std::find(p.constrained.begin(), p.constrained.end(), e) != p.constrained.end());
  }
  // Extra points join the partition; short obstacles are ignored.
  const RoutingPartition extra = BuildObstaclePartition(board, {{{50, 50}, {60, 60}}}, {{7, -3}});
  EXPECT_TRUE(HasPoint(extra, {7, -3}));
  EXPECT_FALSE(HasPoint(extra, {50, 50}));
  EXPECT_TRUE(extra.Valid());
}

TEST(RoutingPartitionTest, BoundaryOddities) {
  {
    // A self-crossing keep-out: the crossing is not looked for.
    Board board = FramedBoard(-1000000, 1000000);
    board.keepouts.push_back(NoTracks({{0, 0}, {10, 10}, {10, 0}, {0, 11}}));
    const RoutingPartition p = BuildRoutingPartition(board, {});
    EXPECT_EQ(p.issues, (Issues{"PARTITION_CONSTRAINTS_UNRECOVERED"}));
    EXPECT_FALSE(p.unrecovered.empty());
  }
  {
    // Two-point keep-outs and keep-outs without no_tracks add nothing.
    Board board = FramedBoard(-1000000, 1000000);
    board.keepouts.push_back(NoTracks({{0, 0}, {10, 10}}));
    Keepout vias_only = NoTracks({{1, 1}, {5, 1}, {5, 5}});
    vias_only.no_tracks = false;
    board.keepouts.push_back(vias_only);
    const RoutingPartition p = BuildRoutingPartition(board, {});
    EXPECT_EQ(p.points.size(), 4u);
    EXPECT_TRUE(p.Valid());
  }
  {
    // Two loose Edge.Cuts lines: unusable outline, open chains, all collinear.
    Board board;
    board.graphics.push_back(EdgeGraphic(GraphicKind::Line, {{0, 0}, {1000000, 0}}));
    board.graphics.push_back(EdgeGraphic(GraphicKind::Line, {{2000000, 0}, {3000000, 0}}));
    const RoutingPartition p = BuildRoutingPartition(board, {});
    EXPECT_EQ(p.points.size(), 4u);
    EXPECT_TRUE(p.triangles.empty());
    EXPECT_EQ(p.issues, (Issues{"PARTITION_OUTLINE_UNUSABLE", "TRIANGULATION_ALL_COLLINEAR"}));
  }
  {
    // A pad edge lying along the outline shares its vertices and sub-edges.
    Board board = FramedBoard(0, 10000000);
    Footprint fp;
    fp.position = {1000000, 500000};
    Pad pad;
    pad.size = {1000000, 1000000};
    fp.pads.push_back(pad);
    board.footprints.push_back(fp);
    const RoutingPartition p = BuildRoutingPartition(board, {});
    EXPECT_TRUE(p.issues.empty());
    EXPECT_TRUE(p.Valid());
    const uint64_t left = IndexOf(p, {500000, 0}), right = IndexOf(p, {1500000, 0});
    EXPECT_TRUE(std::find(p.constrained.begin(), p.constrained.end(), PartitionEdge{IndexOf(p, {0, 0}), left}) !=
                p.constrained.end());
    EXPECT_TRUE(std::find(p.constrained.begin(), p.constrained.end(), PartitionEdge{left, right}) !=
                p.constrained.end());
    EXPECT_TRUE(IsTriangleSide(p, {left, right}));
  }
  {
    // Equal consecutive points give no edge.
    Board board = FramedBoard(-1000000, 1000000);
    board.keepouts.push_back(NoTracks({{0, 0}, {10, 0}, {10, 0}, {10, 10}}));
    const RoutingPartition p = BuildRoutingPartition(board, {});
    EXPECT_TRUE(p.Valid());
    EXPECT_EQ(p.constrained.size(), 4u + 3u);
  }
}

__int128 TwiceHullArea(const std::vector<Point>& sorted) {
  std::vector<Point> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t base = hull.size();
    for (size_t k = 0; k < sorted.size(); ++k) {
      const Point q = pass == 0 ? sorted[k] : sorted[sorted.size() - 1 - k];
      while (hull.size() >= base + 2 && Orientation(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
      hull.push_back(q);
    }
    hull.pop_back();
  }
  __int128 twice = 0;
  for (size_t k = 0; k < hull.size(); ++k) {
    const Point a = hull[k], b = hull[(k + 1) % hull.size()];
    twice += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
  }
  return twice;
}

Board PadBoard(std::mt19937_64& rng, int columns, int rows) {
  // Pads on a grid of 2 mm cells, random sizes, rotations of 0, 90 or 45
  // degrees, some footprints turned; the outline hugs the outer pads.
  constexpr int64_t cell = 2000000;
  Board board = FramedBoard(0, cell * std::max(columns, rows));
  std::uniform_int_distribution<int64_t> size(200000, 900000);
  std::uniform_int_distribution<int> angle(0, 2);
  for (int i = 0; i < columns; ++i) {
    Footprint fp;
    fp.layer = "F.Cu";
    fp.position = {cell * i + cell / 2, cell / 2};
    fp.rotation = angle(rng) == 0 ? 90000 : 0;
    for (int j = 0; j < rows; ++j) {
      Pad pad;
      pad.type = "smd";
      pad.shape = "rect";
      pad.size = {size(rng), size(rng)};
      pad.offset = fp.rotation == 0 ? Point{0, cell * j} : Point{cell * j, 0};
      pad.rotation = angle(rng) == 2 ? 45000 : 0;
      fp.pads.push_back(pad);
    }
    board.footprints.push_back(fp);
  }
  return board;
}

// Every boundary edge ends up as triangle sides (split where vertices lie on
// it), the triangles cover the hull exactly, and the mesh is consistent.
TEST(RoutingPartitionTest, RandomPadBoardsHonourEveryBoundary) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 6; ++round) {
    const Board board = PadBoard(rng, 4 + round, 3 + round);
    const RoutingPartition p = BuildRoutingPartition(board, {});
    ASSERT_TRUE(p.Valid()) << (p.issues.empty() ? "" : p.issues.front());
    for (const PartitionEdge& e : p.constrained) EXPECT_TRUE(IsTriangleSide(p, e));
    // Each pad rectangle's edges are covered by constrained sub-edges.
    for (const Footprint& fp : board.footprints) {
      for (const Pad& pad : fp.pads) {
        const auto corners = board.PadBoardCorners(fp, pad);
        for (int k = 0; k < 4; ++k) {
          const Point a = corners[k], b = corners[(k + 1) % 4];
          // Walk the chain of constrained edges lying on a-b from a to b.
          uint64_t at = IndexOf(p, a);
          const uint64_t goal = IndexOf(p, b);
          ASSERT_LT(at, p.points.size());
          int guard = 0;
          while (at != goal && guard++ < 100) {
            uint64_t next = at;
            for (const PartitionEdge& e : p.constrained) {
              const uint64_t other = e.first == at ? e.second : (e.second == at ? e.first : at);
              if (other == at) continue;
              const Point q = p.points[other];
              if (Orientation(a, b, q) == 0 &&
                  (q.x - p.points[at].x) * (b.x - a.x) + (q.y - p.points[at].y) * (b.y - a.y) > 0) {
                next = other;
                break;
              }
            }
            ASSERT_NE(next, at) << "pad edge not covered by constraints";
            at = next;
          }
        }
      }
    }
    // Twice the covered area equals twice the hull's: no gap, no overlap.
    __int128 twice = 0;
    for (const Triangle& t : p.triangles) {
      const Point a = p.points[t.a], b = p.points[t.b], c = p.points[t.c];
      const __int128 v = static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(c.x - a.x) * (b.y - a.y);
      ASSERT_NE(v, 0);
      twice += v < 0 ? -v : v;
    }
    EXPECT_TRUE(twice == TwiceHullArea(p.points));
  }
}

// Parts a millimetre inside a 100 mm board edge make very flat triangles
// along that hull edge; they must still be there so the edge is honoured.
TEST(RoutingPartitionTest, PadsNearALongBoardEdge) {
  const int64_t mm = 1000000;
  Board board = FramedBoard(0, 100 * mm);
  for (int64_t i = 0; i < 20; ++i) {
    Footprint fp;
    fp.position = {5 * mm * i + 2 * mm, mm + 250000};
    Pad pad;
    pad.size = {600000, 500000};
    fp.pads.push_back(pad);
    board.footprints.push_back(fp);
  }
  const RoutingPartition p = BuildRoutingPartition(board, {});
  EXPECT_TRUE(p.Valid()) << (p.issues.empty() ? "" : p.issues.front());
  const PartitionEdge bottom{IndexOf(p, {0, 0}), IndexOf(p, {100 * mm, 0})};
  EXPECT_TRUE(IsTriangleSide(p, bottom));
  __int128 twice = 0;
  for (const Triangle& t : p.triangles) {
    const Point a = p.points[t.a], b = p.points[t.b], c = p.points[t.c];
    const __int128 v = static_cast<__int128>(b.x - a.x) * (c.y - a.y) - static_cast<__int128>(c.x - a.x) * (b.y - a.y);
    twice += v < 0 ? -v : v;
  }
  EXPECT_TRUE(twice == static_cast<__int128>(100 * mm) * (100 * mm) * 2);
}

// However late the cancel comes, a cancelled build never passes Valid.
TEST(RoutingPartitionTest, CancelledBuildIsNeverValid) {
  std::mt19937_64 rng(5);
  const Board board = PadBoard(rng, 5, 4);
  int total_polls = 0;
  const RoutingPartition full = BuildRoutingPartition(board, [&] {
    ++total_polls;
    return false;
  });
  ASSERT_TRUE(full.Valid());
  ASSERT_FALSE(full.cancelled);
  for (int stop_at = 1; stop_at <= total_polls; ++stop_at) {
    int polls = 0;
    const RoutingPartition p = BuildRoutingPartition(board, [&] { return ++polls >= stop_at; });
    EXPECT_TRUE(p.cancelled) << stop_at;
    EXPECT_FALSE(p.Valid()) << stop_at;
  }
  // Cancelled from the start: nothing gathered.
  const RoutingPartition early = BuildRoutingPartition(board, [] { return true; });
  EXPECT_TRUE(early.points.empty());
  EXPECT_TRUE(early.triangles.empty());
  EXPECT_TRUE(early.issues.empty());
}

}  // namespace
}  // namespace router::geometry
