// The route graph of each hand-routed original, taken as a route over its
// unrouted board.

#include <gtest/gtest.h>

#include "kicad/kicad_reader.h"
#include "routing/graph/route_graph.h"
#include "routing/pours/pour_boards.h"

namespace router::routing {
namespace {

TEST(RouteGraphBoardsTest, EveryPieceOfEachOriginalLiesInExactlyOneChain) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t boards = 0;
  for (const auto& path : pour_testing::ZonedBoardPaths()) {
    const auto routed_path = pour_testing::RoutedPath(path);
    if (!std::filesystem::exists(routed_path)) continue;
    SCOPED_TRACE(routed_path.filename().string());
    const Board routed = kicad::KicadReader().Read(routed_path);
    const Board board = kicad::KicadReader().Read(path);
    RoutingConfig config;
    config.stackup = RoutingStackupForBoard(board);
    const RoutePreview preview = pour_testing::CopperOf(routed, config.stackup, [](int32_t) { return true; });
    const MultilayerRouteGraph graph = BuildMultilayerRouteGraph(board, config, preview, {}, nullptr);
    ++boards;
    ASSERT_FALSE(graph.cancelled);
    std::vector<int> seen(graph.pieces.size(), 0);
    for (const RouteTreeChain& chain : graph.chains) {
      ASSERT_FALSE(chain.steps.empty());
      for (const auto& step : chain.steps) ++seen[step.piece];
    }
    for (uint64_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << "piece " << i;
    for (const RouteTreePiece& piece : graph.pieces) {
      ASSERT_EQ(graph.nodes[piece.start_node].position, piece.start);
      ASSERT_EQ(graph.nodes[piece.end_node].position, piece.end);
      ASSERT_EQ(graph.nodes[piece.start_node].layer, piece.layer);
    }
    for (const auto& join : graph.layer_joins) {
      ASSERT_GE(join.size(), 2u);
      for (const uint64_t n : join) ASSERT_EQ(graph.nodes[n].net, graph.nodes[join[0]].net);
    }
    EXPECT_GE(graph.pieces.size(), preview.segments.size() + preview.arcs.size());
  }
  EXPECT_GE(boards, 7u);
}

}  // namespace
}  // namespace router::routing
