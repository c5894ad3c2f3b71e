// The combined stages on every real unrouted board, with the hand-off, the
// shove and the rip-up off: the counters agree with the board, the dead
// terminals and the neck escape ran, and a second run is the same run.
//
// Under the sanitizers the large boards are left to builds without them and
// to bench_app; the search budget is lowered so that a connection that cannot
// be laid fails quickly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/combined/combined_routing.h"
#include "combined_stages_boards_support.h"

namespace router::app {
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

bool SameTracks(const Board& a, const Board& b) {
  if (a.tracks.size() != b.tracks.size() || a.vias.size() != b.vias.size()) return false;
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    const Track& x = a.tracks[i];
    const Track& y = b.tracks[i];
    if (x.start != y.start || x.end != y.end || x.width != y.width || x.layer != y.layer || x.net != y.net) {
      return false;
    }
  }
  for (size_t i = 0; i < a.vias.size(); ++i) {
    if (a.vias[i].at != b.vias[i].at || a.vias[i].net != b.vias[i].net) return false;
  }
  return true;
}

void CheckBoards(const std::vector<std::string>& names) {
  std::vector<testing::CombinedBoard> boards = testing::CombinedBoards(names);
  ASSERT_EQ(boards.size(), names.size());
  for (testing::CombinedBoard& real : boards) {
    SCOPED_TRACE(real.name);
    real.options.board.maximum_expansions = 20000;
    const CombinedRoutingResult first = RouteBoardCombined(real.board, real.options);
    const uint64_t open = first.board.airwires.size();
    EXPECT_EQ(first.connections_final, open > first.connections_wanted ? 0 : first.connections_wanted - open);
    EXPECT_LE(first.connections_final, first.connections_wanted);
    for (const routing::DeadTerminal& dead : first.dead_terminals) {
      EXPECT_FALSE(dead.pad.empty());
      EXPECT_EQ(dead.proof_scope, routing::ProofScope::restricted_model);
    }
    const bool refused = std::any_of(first.notes.begin(), first.notes.end(), [](const std::string& note) {
      return note.rfind("The neck-escape proposal was refused because it introduced ", 0) == 0;
    });
    EXPECT_NE(first.neck_escape.has_value(), refused);
    if (first.neck_escape) {
      EXPECT_EQ(first.neck_escape->narrow_pads, first.neck_escape->escaped + first.neck_escape->refusals.size());
    }
    const CombinedRoutingResult second = RouteBoardCombined(real.board, real.options);
    EXPECT_EQ(second.notes, first.notes);
    EXPECT_EQ(second.connections_wanted, first.connections_wanted);
    EXPECT_EQ(second.joined_after_grid, first.joined_after_grid);
    EXPECT_EQ(second.connections_final, first.connections_final);
    EXPECT_EQ(second.dead_terminals, first.dead_terminals);
    EXPECT_EQ(second.neck_escape, first.neck_escape);
    EXPECT_TRUE(SameTracks(second.board, first.board));
  }
}

TEST(CombinedStagesBoardsTest, SmallBoards) {
  ROUTER_REQUIRE_BOARDS();
  CheckBoards(kSmallBoards);
}

TEST(CombinedStagesBoardsTest, LargeBoards) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards run in builds without sanitizers and in bench_app";
  CheckBoards(kLargeBoards);
}

}  // namespace
}  // namespace router::app
