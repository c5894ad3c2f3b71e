#include "geometry/partition_mesh.h"

#include <gtest/gtest.h>

#include "geometry_printers.h"

namespace router::geometry::mesh {
namespace {

Mesh MeshOf(const std::vector<Point>& points, std::vector<Triangle> triangles) {
  Mesh mesh;
  mesh.incident.resize(points.size());
  mesh.triangles = std::move(triangles);
  for (uint64_t t = 0; t < mesh.triangles.size(); ++t) mesh.Attach(t);
  return mesh;
}

bool HasEdge(const Mesh& mesh, uint64_t a, uint64_t b) { return mesh.edges.count(EdgeKey(a, b)) != 0; }

// The unit square (0,0), (0,1), (1,0), (1,1) split along 1-2.
const std::vector<Point> kSquare{{0, 0}, {0, 1}, {1, 0}, {1, 1}};

TEST(PartitionMeshTest, ProperlyCrosses) {
  struct Case {
    Point a, b, c, d;
    bool crosses;
  };
  const Case cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {{0, 0}, {10, 10}, {5, 5}, {10, 0}, false},   // an end on the interior
      {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false},    // collinear overlap
      {{0, 0}, {10, 10}, {10, 10}, {20, 0}, false}, // shared end
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},    // parallel
      {{3, 3}, {3, 3}, {0, 10}, {10, 0}, false},    // zero length
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProperlyCrosses(c.a, c.b, c.c, c.d), c.crosses);
    EXPECT_EQ(ProperlyCrosses(c.c, c.d, c.a, c.b), c.crosses);
  }
}

TEST(PartitionMeshTest, InsertConstrainedEdgeSplitsAtPointsOnIt) {
  struct Case {
    std::vector<Point> points;
    uint64_t i, j;
    std::vector<PartitionEdge> expected;
  };
  const Case cases[] = {
      {{{0, 0}, {3, 0}, {5, 0}, {5, 1}, {10, 0}}, 0, 4, {{0, 1}, {1, 2}, {2, 4}}},
      {{{0, 0}, {3, 0}, {5, 0}, {5, 1}, {10, 0}}, 4, 0, {{0, 1}, {1, 2}, {2, 4}}},
      {{{0, 0}, {0, 5}, {0, 10}}, 0, 2, {{0, 1}, {1, 2}}},
      {{{0, 0}, {5, 5}, {7, 8}, {10, 10}}, 0, 3, {{0, 1}, {1, 3}}},
      {{{0, 0}, {5, 5}, {7, 8}, {10, 10}}, 1, 2, {{1, 2}}},
  };
  for (const Case& c : cases) {
    EdgeSet set;
    InsertConstrainedEdge(set, c.points, c.i, c.j);
    EXPECT_EQ(std::vector<PartitionEdge>(set.begin(), set.end()), c.expected);
  }
  // An edge already present leaves the set unchanged.
  EdgeSet set{{0, 1}};
  InsertConstrainedEdge(set, {{0, 0}, {1, 0}}, 1, 0);
  EXPECT_EQ(set.size(), 1u);
}

TEST(PartitionMeshTest, TrySwapFlipsConvexQuadrilateralsOnly) {
  Mesh mesh = MeshOf(kSquare, {{0, 1, 2}, {1, 2, 3}});
  PartitionEdge out;
  ASSERT_TRUE(TrySwap(mesh, kSquare, {1, 2}, out));
  EXPECT_EQ(out, (PartitionEdge{0, 3}));
  EXPECT_EQ(mesh.triangles[0], (Triangle{1, 0, 3}));
  EXPECT_EQ(mesh.triangles[1], (Triangle{2, 0, 3}));
  EXPECT_FALSE(HasEdge(mesh, 1, 2));
  EXPECT_TRUE(HasEdge(mesh, 0, 3));
  EXPECT_FALSE(TrySwap(mesh, kSquare, {1, 2}, out));  // no entry any more
  EXPECT_FALSE(TrySwap(mesh, kSquare, {0, 1}, out));  // one triangle only
  // Incident lists follow the flip.
  EXPECT_EQ(mesh.incident[0], (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(mesh.incident[1], (std::vector<uint64_t>{0}));
  EXPECT_EQ(mesh.incident[2], (std::vector<uint64_t>{1}));

  // A dart: (1,1) is a reflex corner of the quadrilateral 0-1-3-2, so the
  // other diagonal 0-3 would leave it.
  const std::vector<Point> dart{{0, 0}, {1, 1}, {2, 4}, {4, 0}};
  Mesh reflex = MeshOf(dart, {{0, 1, 2}, {1, 2, 3}});
  const Mesh before = reflex;
  EXPECT_FALSE(TrySwap(reflex, dart, {1, 2}, out));
  EXPECT_EQ(reflex.triangles, before.triangles);
}

TEST(PartitionMeshTest, RecoverEdgeByOneFlip) {
  Mesh mesh = MeshOf(kSquare, {{0, 1, 2}, {1, 2, 3}});
  EdgeSet touched;
  EXPECT_TRUE(RecoverEdge(mesh, kSquare, {0, 3}, {}, touched, {}));
  EXPECT_EQ(std::vector<PartitionEdge>(touched.begin(), touched.end()),
            (std::vector<PartitionEdge>{{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}));
  EXPECT_TRUE(HasEdge(mesh, 0, 3));
  // Already present: true without flipping.
  const auto triangles = mesh.triangles;
  EXPECT_TRUE(RecoverEdge(mesh, kSquare, {0, 3}, {}, touched, {}));
  EXPECT_EQ(mesh.triangles, triangles);
}

TEST(PartitionMeshTest, RecoverEdgeRefusals) {
  // Crossing a constraint already in the mesh.
  Mesh mesh = MeshOf(kSquare, {{0, 1, 2}, {1, 2, 3}});
  EdgeSet touched;
  EXPECT_FALSE(RecoverEdge(mesh, kSquare, {0, 3}, EdgeSet{{1, 2}}, touched, {}));
  EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  // A point on the edge's interior leaves nothing to flip.
  const std::vector<Point> line{{0, 0}, {1, 0}, {1, 1}, {2, 0}};
  Mesh through = MeshOf(line, {{0, 1, 2}, {1, 2, 3}});
  EXPECT_FALSE(RecoverEdge(through, line, {0, 3}, {}, touched, {}));
  EXPECT_EQ(through.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  // A cancel stops at the first iteration.
  Mesh cancelled = MeshOf(kSquare, {{0, 1, 2}, {1, 2, 3}});
  EXPECT_FALSE(RecoverEdge(cancelled, kSquare, {0, 3}, {}, touched, [] { return true; }));
  EXPECT_EQ(cancelled.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
}

TEST(PartitionMeshTest, RestoreDelaunay) {
  const std::vector<Point> kite{{0, 0}, {1, -3}, {1, 3}, {3, 0}};
  {
    Mesh mesh = MeshOf(kite, {{0, 1, 2}, {1, 2, 3}});
    EdgeSet work{{1, 2}};
    RestoreDelaunay(mesh, kite, {}, work, {});
    EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{1, 0, 3}, {2, 0, 3}}));
  }
  {
    Mesh mesh = MeshOf(kite, {{0, 1, 2}, {1, 2, 3}});
    EdgeSet work{{1, 2}};
    RestoreDelaunay(mesh, kite, EdgeSet{{1, 2}}, work, {});
    EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  }
  {
    Mesh mesh = MeshOf(kite, {{0, 1, 2}, {1, 2, 3}});
    EdgeSet work;
    RestoreDelaunay(mesh, kite, {}, work, {});
    EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  }
  {
    Mesh mesh = MeshOf(kite, {{0, 1, 2}, {1, 2, 3}});
    EdgeSet work{{1, 2}};
    RestoreDelaunay(mesh, kite, {}, work, [] { return true; });
    EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 2, 3}}));
  }
}

}  // namespace
}  // namespace router::geometry::mesh
