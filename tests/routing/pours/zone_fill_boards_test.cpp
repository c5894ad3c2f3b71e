// The pour models on the real boards with zones, their zone nets poured.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/pours/pour_boards.h"
#include "routing/pours/pour_fixtures.h"
#include "routing/pours/zone_fill_estimate.h"
#include "support/board_routing_options.h"

namespace router::routing {
namespace {

using namespace pour_testing;

void Print(const std::string& board, const char* model, const ZoneFillEstimate& estimate) {
  for (const PouredNetGroups& net : estimate.nets) {
    std::cout << board << " " << model << " " << net.net << ": pads " << net.pads << ", groups " << net.groups
              << ", missing " << (std::max<uint64_t>(net.groups, 1) - 1) << "\n";
  }
}

TEST(ZoneFillBoardsTest, BothEstimatesReportEveryPouredNet) {
  ROUTER_REQUIRE_BOARDS();
  const auto paths = ZonedBoardPaths();
  uint64_t boards = 0;
  for (const auto& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    if (board.zones.empty()) continue;
    ++boards;
    RoutingConfig config = router::testing::ProjectRoutingConfig(board, path);
    config.poured_nets = PouredNetsFromZones(board);
    const ZoneFillEstimate raster =
        EstimatePouredConnectivity(board, config, config.poured_nets, ZoneFillParameters{50000});
    config.pour_islands_exact_fill = true;
    const ZoneFillEstimate exact =
        EstimatePouredConnectivity(board, config, config.poured_nets, ZoneFillParameters{50000});
    Print(path.stem().string(), "raster", raster);
    Print(path.stem().string(), "exact", exact);
    EXPECT_GT(raster.cells, 0u);
    EXPECT_EQ(exact.cells, 0u);
    ASSERT_EQ(raster.nets.size(), exact.nets.size());
    for (size_t i = 0; i < raster.nets.size(); ++i) {
      EXPECT_EQ(raster.nets[i].net, exact.nets[i].net);
      EXPECT_EQ(raster.nets[i].pads, exact.nets[i].pads);
      EXPECT_GE(raster.nets[i].groups, raster.nets[i].pads > 0 ? 1u : 0u);
    }
  }
  EXPECT_GE(boards, 6u);
}

// For the original's copper of other nets, the guard's judgement equals a
// fresh estimate of the unrouted board with that copper.
void CheckJudgeOnBoards(bool exact) {
  for (const auto& path : ZonedBoardPaths()) {
    if (!std::filesystem::exists(RoutedPath(path))) continue;
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    if (board.zones.empty()) continue;
    const Board routed = kicad::KicadReader().Read(RoutedPath(path));
    RoutingConfig config = router::testing::ProjectRoutingConfig(board, path);
    config.poured_nets = PouredNetsFromZones(board);
    std::vector<int32_t> poured;
    for (const Net& net : board.nets) {
      if (std::find(config.poured_nets.begin(), config.poured_nets.end(), net.name) != config.poured_nets.end()) {
        poured.push_back(net.code);
      }
    }
    const RoutePreview others = CopperOf(routed, config.stackup, [&](int32_t net) {
      return std::find(poured.begin(), poured.end(), net) == poured.end();
    });
    const Board with = WithCopper(board, others, config.stackup);
    // The property holds for any cell; 100 um keeps the test short.
    const ZoneFillParameters parameters{100000};
    config.pour_islands_exact_fill = exact;
    PourIslandGuard guard(board, config, config.poured_nets, parameters);
    EXPECT_EQ(guard.Judge(others).missing_after,
              EstimatePouredConnectivity(with, config, config.poured_nets, parameters).missing);
  }
}

TEST(ZoneFillBoardsTest, RasterJudgeOfOtherNetsCopperEqualsAFreshEstimate) {
  ROUTER_REQUIRE_BOARDS();
  CheckJudgeOnBoards(false);
}

TEST(ZoneFillBoardsTest, ExactJudgeOfOtherNetsCopperEqualsAFreshFill) {
  ROUTER_REQUIRE_BOARDS();
  CheckJudgeOnBoards(true);
}

}  // namespace
}  // namespace router::routing
