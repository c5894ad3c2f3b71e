#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "geometry/board_outline.h"
#include "geometry/routing_partition.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

namespace router::geometry {
namespace {

std::vector<std::filesystem::path> RealBoards() {
  std::vector<std::filesystem::path> boards;
  const std::filesystem::path dir = router::testing::BoardsDir();
  if (dir.empty()) return boards;
  for (const auto& folder : {dir, dir / "modern"}) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

TEST(RealBoardOutlineTest, EveryBoardHasAUsableOutline) {
  ROUTER_REQUIRE_BOARDS();
  const auto boards = RealBoards();
  ASSERT_FALSE(boards.empty());
  for (const auto& path : boards) {
    const Board board = kicad::KicadReader().Read(path);
    const BoardOutline outline = BuildBoardOutline(board, 10000);
    EXPECT_TRUE(outline.Valid()) << path.filename() << ": " << outline.message;
    EXPECT_EQ(outline.issue, OutlineIssue::None) << path.filename();
    // Every cut-out lies inside the outline, and the outline is simple.
    for (const auto& cutout : outline.cutouts) EXPECT_TRUE(PolygonContainsPolygon(outline.polygon, cutout, 0));
  }
}

// On real boards the partition keeps its mesh consistent, and every
// constraint edge it reports as recovered is a triangle side.
TEST(RealBoardOutlineTest, PartitionsHonourTheirRecoveredConstraints) {
  ROUTER_REQUIRE_BOARDS();
  for (const auto& path : RealBoards()) {
    const Board board = kicad::KicadReader().Read(path);
    const RoutingPartition partition = BuildRoutingPartition(board, {});
    ASSERT_FALSE(partition.triangles.empty()) << path.filename();
    EXPECT_EQ(std::count(partition.issues.begin(), partition.issues.end(), "PARTITION_AREA_MISMATCH"), 0)
        << path.filename();
    // Only boundaries that cross off the grid (overlapping turned pads) may
    // leave constraints unrecovered.
    const bool off_grid = std::count(partition.issues.begin(), partition.issues.end(), "PARTITION_OVERLAP_NOT_ON_GRID");
    EXPECT_TRUE(partition.unrecovered.empty() || off_grid) << path.filename();
    std::set<std::pair<uint64_t, uint64_t>> sides;
    for (const Triangle& t : partition.triangles) {
      sides.insert({t.a, t.b});
      sides.insert({t.b, t.c});
      sides.insert({t.a, t.c});
    }
    std::set<std::pair<uint64_t, uint64_t>> unrecovered;
    for (const PartitionEdge& e : partition.unrecovered) unrecovered.insert({e.first, e.second});
    for (const PartitionEdge& e : partition.constrained) {
      if (unrecovered.count({e.first, e.second}) != 0) continue;
      EXPECT_EQ(sides.count({e.first, e.second}), 1u) << path.filename();
    }
  }
}

}  // namespace
}  // namespace router::geometry
