// Via minimisation of each hand-routed original, taken as a route over its
// unrouted board.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/derived_data.h"
#include "kicad/kicad_reader.h"
#include "routing/graph/route_copper.h"
#include "routing/graph/route_optimisation.h"
#include "routing/graph/via_minimisation.h"
#include "routing/pours/pour_boards.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

std::map<std::string, uint64_t> Codes(const std::vector<RoutingIssue>& issues) {
  std::map<std::string, uint64_t> counts;
  for (const RoutingIssue& issue : issues) ++counts[issue.code];
  return counts;
}

TEST(ViaMinimisationBoardsTest, EachOriginalGainsNoFindingNoViaAndLosesNoJoin) {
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
    RoutingScope scope;
    for (const Net& net : board.nets) {
      if (net.code > 0) scope.nets.push_back(net.code);
    }
    const RoutePreview route = pour_testing::CopperOf(routed, config.stackup, [](int32_t) { return true; });
    const ViaMinimisationResult result = MinimiseVias(board, scope, config, route);
    ++boards;
    const RouteQuality before = MeasureRouteQuality(route);
    const RouteQuality after = MeasureRouteQuality(result.route);
    std::printf("%s: %llu nm, %llu vias -> %llu nm, %llu vias (%s)\n", routed_path.filename().c_str(),
                static_cast<unsigned long long>(before.length_lower_nm), static_cast<unsigned long long>(before.vias),
                static_cast<unsigned long long>(after.length_lower_nm), static_cast<unsigned long long>(after.vias),
                result.improved ? "improved" : result.outcome.c_str());
    EXPECT_LE(result.route.vias.size(), route.vias.size());
    const auto input_codes = Codes(ValidateRoutePreview(board, scope, config, route).issues);
    for (const auto& [code, count] : Codes(result.issues)) {
      EXPECT_LE(count, input_codes.count(code) ? input_codes.at(code) : 0) << code;
    }
    const Board with_input = BoardWithRoute(board, config, route);
    const Board with_result = BoardWithRoute(board, config, result.route);
    EXPECT_TRUE(NetsThatLostAJoin(with_input, with_result).empty());
  }
  EXPECT_GE(boards, 7u);
}

}  // namespace
}  // namespace router::routing
