// Applying the hand-routed originals' copper to the unrouted real boards.

#include <gtest/gtest.h>

#include "app/combined/combined_routing.h"
#include "core/derived_data.h"
#include "kicad/kicad_reader.h"
#include "routing/pours/pour_boards.h"

namespace router::app {
namespace {

TEST(ApplyRouteToBoardBoardsTest, OriginalCopperAppliedToTheUnroutedBoardKeepsEveryPadJoin) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t boards = 0;
  for (const auto& path : routing::pour_testing::ZonedBoardPaths()) {
    const auto routed_path = routing::pour_testing::RoutedPath(path);
    if (!std::filesystem::exists(routed_path)) continue;
    SCOPED_TRACE(path.filename().string());
    Board board = kicad::KicadReader().Read(path);
    if (board.zones.empty()) continue;
    ++boards;
    Board original = kicad::KicadReader().Read(routed_path);
    const std::vector<std::string> poured = routing::PouredNetsFromZones(board);
    MarkPouredNets(original, poured);
    const routing::RoutingStackup stackup = routing::RoutingStackupForBoard(board);
    const routing::RoutePreview copper =
        routing::pour_testing::CopperOf(original, stackup, [](int32_t) { return true; });
    ASSERT_EQ(copper.segments.size(), original.tracks.size());
    ApplyRouteToBoard(board, copper, stackup);
    MarkPouredNets(board, poured);
    EXPECT_EQ(board.tracks.size(), original.tracks.size());
    EXPECT_TRUE(NetsThatLostAJoin(original, board).empty());
  }
  EXPECT_GE(boards, 6u);
}

}  // namespace
}  // namespace router::app
