// Copper tidy on the hand-routed originals of the real boards with zones.

#include <gtest/gtest.h>

#include "core/derived_data.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_model.h"
#include "routing/pours/pour_boards.h"
#include "routing/rejoin/copper_tidy.h"

namespace router::routing {
namespace {

TEST(CopperTidyBoardsTest, TidyingEachOriginalLosesNoPadJoin) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t boards = 0;
  for (const auto& path : pour_testing::ZonedBoardPaths()) {
    const auto routed_path = pour_testing::RoutedPath(path);
    if (!std::filesystem::exists(routed_path)) continue;
    SCOPED_TRACE(routed_path.filename().string());
    Board board = kicad::KicadReader().Read(routed_path);
    if (board.zones.empty()) continue;
    ++boards;
    board.poured_nets = PouredNetsFromZones(board);
    board.RebuildDerivedData();
    const Board before = board;
    const CopperTidyResult result = TidyCopper(board, {}, FixedCopper{});
    EXPECT_TRUE(NetsThatLostAJoin(before, board).empty());
    EXPECT_LE(board.vias.size(), before.vias.size());
    EXPECT_EQ(before.vias.size() - board.vias.size(), result.vias_removed);
    EXPECT_EQ(before.arcs.size() - board.arcs.size(), result.arcs_removed);
  }
  EXPECT_GE(boards, 6u);
}

}  // namespace
}  // namespace router::routing
