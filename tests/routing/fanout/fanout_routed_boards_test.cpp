// The repair stages on the designers' routed originals: mitigation never
// adds a clash or opens a connection, rip-out and reroute never opens a
// connection nor worsens the board's evaluation and reruns identically, and
// every saddle-neck candidate validates clean on its net.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/fanout/fanout_routed_boards_support.h"
#include "routing/fanout/mitigate_violations.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/fanout/pad_saddle_necks.h"
#include "routing/fanout/rip_out_and_reroute.h"
#include "routing/model/board_evaluation.h"
#include "routing/validation/routing_scope.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

using fanout_testing::RoutedOriginal;

// No net has more open connections after than before.
void ExpectNoConnectionLost(const std::map<int32_t, uint64_t>& before,
                                   const std::map<int32_t, uint64_t>& after) {
  for (const auto& [net, open] : after) {
    const auto was = before.find(net);
    EXPECT_TRUE(was != before.end() && was->second >= open) << "net " << net << " has " << open << " open";
  }
}


void CheckMitigation(const RoutedOriginal& original) {
  SCOPED_TRACE(original.name);
  Board board = original.board;
  const std::map<int32_t, uint64_t> before = fanout_testing::OpenPerNet(board);
  const MitigationResult result = MitigateViolations(board, original.config, {3, 2});
  EXPECT_LE(result.violations_after, result.violations_before);
  EXPECT_LE(result.kept, 3u);
  EXPECT_EQ(result.connections_open_before, original.board.airwires.size());
  EXPECT_EQ(result.connections_open_after, board.airwires.size());
  ExpectNoConnectionLost(before, fanout_testing::OpenPerNet(board));
}

void CheckRoar(const RoutedOriginal& original) {
  SCOPED_TRACE(original.name);
  Board board = original.board;
  const BoardEvaluation before = EvaluateCopper(board);
  const RoarOptions options{4, 0, 6, nullptr};
  const RoarResult result = RipOutAndReroute(board, original.config, options);
  EXPECT_TRUE(result.issues.empty());
  EXPECT_GE(result.sweeps, 1u);
  EXPECT_LE(result.sweeps, 4u);
  ExpectNoConnectionLost(fanout_testing::OpenPerNet(original.board),
                                         fanout_testing::OpenPerNet(board));
  const BoardEvaluation after = EvaluateCopper(board);
  EXPECT_FALSE(before.BetterThan(after));
  if (result.kept > 0) {
    EXPECT_EQ(result.length_after_nm, after.copper_nm);
  }

  Board again = original.board;
  EXPECT_EQ(RipOutAndReroute(again, original.config, options), result);
  ASSERT_EQ(again.tracks.size(), board.tracks.size());
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    EXPECT_EQ(again.tracks[i].start, board.tracks[i].start);
    EXPECT_EQ(again.tracks[i].end, board.tracks[i].end);
    EXPECT_EQ(again.tracks[i].width, board.tracks[i].width);
  }
}

void CheckSaddleNecks(const RoutedOriginal& original) {
  if (original.neck_width <= 0) return;
  SCOPED_TRACE(original.name);
  RoutingConfig config = original.config;
  config.neck_down_allowed = true;
  config.neck_down_width = original.neck_width;
  std::vector<int32_t> nets;
  for (const Footprint& footprint : original.board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0 && NeckDownMayLeave(footprint, pad)) nets.push_back(pad.net);
    }
  }
  std::sort(nets.begin(), nets.end());
  nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
  for (const int32_t net : nets) {
    SCOPED_TRACE(net);
    const PadSaddleNeckResult result =
        GeneratePadSaddleNecks(original.board, config, net, {256, 128, 63, 32, 4, -1}, nullptr, {});
    EXPECT_FALSE(result.cancelled);
    EXPECT_LE(result.candidates.size(), 4u);
    EXPECT_LE(result.queries, 32u);
    RoutingScope scope;
    scope.nets = {net};
    for (const RoutePreview& candidate : result.candidates) {
      for (const RoutingIssue& issue : ValidateRoutePreview(original.board, scope, config, candidate).issues) {
        EXPECT_EQ(issue.code, "ROUTING_TERMINALS_DISCONNECTED") << issue.message;
      }
    }
  }
}

// Rip-out and reroute takes minutes on these boards even without the
// sanitizers (its free-space searches are unbounded by design): they have a
// test of their own, so the other large boards stay quick to check.
const std::vector<std::string> kSlowRoarBoards = {"carte_test", "complex_hierarchy", "pic_programmer",
                                                  "dac2020_bm04"};

template <typename Check>
void CheckBoards(bool large, Check check) {
  if (large && fanout_testing::kSanitized) {
    GTEST_SKIP() << "the large boards run in builds without sanitizers and in bench_routing";
  }
  const std::vector<RoutedOriginal> boards = fanout_testing::RoutedOriginals(large);
  ASSERT_FALSE(boards.empty());
  for (const RoutedOriginal& original : boards) check(original);
}

TEST(FanoutRoutedBoardsTest, MitigationSmallBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(false, CheckMitigation);
}

TEST(FanoutRoutedBoardsTest, MitigationLargeBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(true, CheckMitigation);
}

TEST(FanoutRoutedBoardsTest, RipOutAndRerouteSmallBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(false, CheckRoar);
}

TEST(FanoutRoutedBoardsTest, RipOutAndRerouteLargeBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(true, [](const RoutedOriginal& original) {
    if (std::find(kSlowRoarBoards.begin(), kSlowRoarBoards.end(), original.name) == kSlowRoarBoards.end()) {
      CheckRoar(original);
    }
  });
}

TEST(FanoutRoutedBoardsTest, RipOutAndRerouteSlowBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(true, [](const RoutedOriginal& original) {
    if (std::find(kSlowRoarBoards.begin(), kSlowRoarBoards.end(), original.name) != kSlowRoarBoards.end()) {
      CheckRoar(original);
    }
  });
}

TEST(FanoutRoutedBoardsTest, SaddleNecksSmallBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(false, CheckSaddleNecks);
}

TEST(FanoutRoutedBoardsTest, SaddleNecksLargeBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(true, CheckSaddleNecks);
}

}  // namespace
}  // namespace router::routing
