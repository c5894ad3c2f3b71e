// The 45-degree comparison on the real boards, each configured from its own
// stack-up and default net class, with 1 and 4 passes: the tally always
// agrees with the board, and the selected copper re-validates to the same
// findings.
//
// Under the sanitizers the large boards (minutes each there) are left to
// builds without them and to the benchmark program; the small ones run
// everywhere. The search budget is lowered to 20,000 expansions so that a
// branch that cannot be laid fails in milliseconds rather than seconds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing/trees/net_tree_boards_support.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::vector<std::string> kSmallBoards = {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp",
                                               "corney_island_wireless", "dac2020_bm08", "min_fr_test",
                                               "net_ties", "tastexx"};
const std::vector<std::string> kLargeBoards = {"StickHub", "carte_test", "complex_hierarchy", "pic_programmer",
                                               "dac2020_bm02", "dac2020_bm04", "dac2020_bm07"};

void CheckBoards(const std::vector<std::string>& names) {
  const std::vector<tree_testing::RealBoard> boards = tree_testing::UnroutedBoards(names);
  ASSERT_EQ(boards.size(), names.size());
  for (tree_testing::RealBoard real : boards) {
    SCOPED_TRACE(real.name);
    real.config.search_expansions = 20000;
    for (uint64_t passes : {1u, 4u}) {
      SCOPED_TRACE(passes);
      const TreeCleanupComparison comparison = CompareTree45Cleanup(
          real.board, real.config, RoutingTraceContext(), nullptr, passes, TreeNetOrder::MostTerminalsFirst, 0,
          false, false, 0);
      for (const MazeTreeRouteResult* side : {&comparison.baseline, &comparison.cleaned_candidate}) {
        for (const RoutingIssue& issue : side->issues) {
          EXPECT_NE(issue.code, "ROUTING_TALLY_DISAGREES_WITH_BOARD") << issue.message;
        }
        EXPECT_NE(side->status, RouteRunStatus::blocked);
        // A net whose every branch was laid keeps that copper in the preview,
        // also where the tidy cut a track into pieces.
        for (const NetTreeRouteRecord& record : side->nets) {
          if (record.unrouted_branches != 0) continue;
          for (const RoutingIssue& issue : record.issues) {
            EXPECT_NE(issue.code, "ROUTING_TERMINALS_DISCONNECTED") << record.intent.net_id;
          }
        }
      }
      const MazeTreeRouteResult& selected = comparison.Selected();
      EXPECT_EQ(ValidateRoutePreview(real.board, selected.scope, real.config, selected.preview).issues,
                selected.validation.issues);
      EXPECT_EQ(comparison.passes, passes <= 1 ? 1u : comparison.unrouted_per_pass.size());
      EXPECT_EQ(selected.branch_metrics.routed_connections + selected.branch_metrics.unrouted_connections,
                comparison.baseline.branch_metrics.routed_connections +
                    comparison.baseline.branch_metrics.unrouted_connections);
    }
  }
}

TEST(NetTreeBoardsTest, SmallBoardsKeepTheirTallyAndFindings) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(kSmallBoards);
}

TEST(NetTreeBoardsTest, LargeBoardsKeepTheirTallyAndFindings) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards run in builds without sanitizers and in bench_routing";
  CheckBoards(kLargeBoards);
}

}  // namespace
}  // namespace router::routing
