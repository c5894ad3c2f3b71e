// An imported design names its copper layers as it likes; the routing model
// takes them by the board's own layer records, not by a ".Cu" suffix.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "specctra_reader_fixture.h"
#include "specctra_support.h"

namespace router::specctra {
namespace {

TEST(DsnRoutingGeometryTest, CopperLayersNamedFreelyCarryObstacles) {
  const std::string text = testing::Edited(
      testing::kFixtureDesign,
      {{"(layer F.Cu", "(layer Dessus"},
       {"(layer B.Cu", "(layer Dessous"},
       {"(rect F.Cu -300 -200 300 200)", "(rect Dessus -300 -200 300 200)"},
       {"(shape (circle F.Cu 600)) (shape (circle B.Cu 600))", "(shape (circle Dessus 600)) (shape (circle Dessous 600))"},
       {"(via \"Via600\")", "(via \"Via600\") (keepout \"\" (polygon signal 0  100 -100  900 -100  900 -900))"}});
  const ReadResult result = testing::ParseDesign(text);
  ASSERT_TRUE(result.board.has_value()) << testing::BlockingLines(result.report);
  Board board = *result.board;
  Graphic copper;
  copper.kind = GraphicKind::Line;
  copper.points = {{2000000, 6000000}, {3000000, 6000000}};
  copper.width = 200000;
  copper.layer = "Dessous";
  board.graphics.push_back(copper);
  board.RebuildDerivedData();

  const routing::RoutingStackup stackup = routing::RoutingStackupForBoard(board);
  EXPECT_EQ(stackup.Names(), (std::vector<std::string>{"Dessus", "Dessous"}));
  const routing::RoutingGeometry geometry = routing::BuildRoutingGeometry(board, stackup);
  const auto count = [&geometry](std::string_view label, int layer) {
    return std::count_if(geometry.obstacles.begin(), geometry.obstacles.end(),
                         [&](const routing::RoutingObstacle& o) { return o.label == label && o.layer == layer; });
  };
  EXPECT_EQ(count("copper graphic", 1), 1);
  EXPECT_EQ(count("copper graphic", 0), 0);
  int keepout_layers = 0;
  for (const routing::RoutingObstacle& o : geometry.obstacles) {
    if (std::string_view(o.label).find("structure signal") != std::string_view::npos) ++keepout_layers;
  }
  EXPECT_EQ(keepout_layers, 2) << "a keepout on signal blocks both layers";
}

}  // namespace
}  // namespace router::specctra
