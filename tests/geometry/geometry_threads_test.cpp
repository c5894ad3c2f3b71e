// The geometry functions keep no shared state: many threads may call them at
// once on shared inputs and must get the answers a single thread gets.

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "geometry/arc_cover.h"
#include "geometry/board_outline.h"
#include "geometry/polygon_ops.h"
#include "geometry/routing_partition.h"
#include "geometry/triangulation.h"

namespace router::geometry {
namespace {

Board SharedBoard() {
  Board board;
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.layer = "Edge.Cuts";
  outline.points = {{0, 0}, {30000000, 30000000}};
  board.graphics.push_back(outline);
  for (int i = 0; i < 40; ++i) {
    Footprint fp;
    fp.position = {2000000 + (i % 8) * 3000000, 3000000 + (i / 8) * 5000000};
    Pad pad;
    pad.size = {800000, 500000};
    fp.pads.push_back(pad);
    board.footprints.push_back(fp);
  }
  return board;
}

TEST(GeometryThreadsTest, ConcurrentCallsAgreeWithASingleThread) {
  const Board board = SharedBoard();
  std::vector<Point> points;
  std::mt19937_64 rng(4);
  std::uniform_int_distribution<int64_t> coordinate(0, 1000000);
  for (int i = 0; i < 2000; ++i) points.push_back({coordinate(rng), coordinate(rng)});
  const PathSet squares{{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{50, 50}, {150, 50}, {150, 150}, {50, 150}}};

  const TriangulationResult triangulation = Triangulate(points);
  const RoutingPartition partition = BuildRoutingPartition(board, {});
  const BoardOutline outline = BuildBoardOutline(board, 10000);
  const ArcCover cover = CoverArc({1000000, 0}, {0, 1000000}, {-1000000, 0}, 1000, 65536);
  const PathSet offset = Offset(squares, 10, {OffsetJoin::Round, 2.0, 1.0});

  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        if (Triangulate(points).triangles != triangulation.triangles) ++mismatches[t];
        if (BuildRoutingPartition(board, {}).triangles != partition.triangles) ++mismatches[t];
        if (BuildBoardOutline(board, 10000).polygon != outline.polygon) ++mismatches[t];
        if (CoverArc({1000000, 0}, {0, 1000000}, {-1000000, 0}, 1000, 65536).chords.size() != cover.chords.size()) {
          ++mismatches[t];
        }
        if (Offset(squares, 10, {OffsetJoin::Round, 2.0, 1.0}) != offset) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace router::geometry
