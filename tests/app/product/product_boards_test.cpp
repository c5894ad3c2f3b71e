// The product state on the real boards: the routed originals' copper over the
// unrouted boards, and a whole load, route, finish and keep.
//
// Under the sanitizers the large boards' routes are left to builds without
// them; the small ones run everywhere. The search budget is lowered to 20,000
// expansions so that a branch that cannot be laid fails quickly.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/product/copper_text.h"
#include "app/product/product_boards_support.h"
#include "app/product/product_state.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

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

TEST(ProductBoardsTest, RoutedCopperOverTheUnroutedBoards) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<std::string> names = {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp",
                                          "complex_hierarchy",     "pic_programmer",   "StickHub",
                                          "carte_test"};
  const std::vector<std::string> same_design = {"ecc83-pp", "pic_programmer", "carte_test", "complex_hierarchy"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::filesystem::path root = ::router::testing::BoardsDir();
    const Board base = kicad::KicadReader().Read(root / (name + ".kicad_pcb"));
    const Board routed = kicad::KicadReader().Read(root / (name + ".routed.kicad_pcb"));
    const AddedCopperResult added = AddedCopper(routed, base, routing::RoutingStackupForBoard(base));
    EXPECT_TRUE(added.issues.empty());
    EXPECT_EQ(added.copper.segments.size(), routed.tracks.size() - base.tracks.size());
    EXPECT_EQ(added.copper.arcs.size(), routed.arcs.size() - base.arcs.size());
    EXPECT_EQ(added.copper.vias.size(), routed.vias.size() - base.vias.size());
    if (name == "StickHub") {
      EXPECT_EQ(added.copper.segments.size(), 1111u);
      EXPECT_EQ(added.copper.arcs.size(), 180u);
      EXPECT_EQ(added.copper.vias.size(), 87u);
    }
    const std::string ordered = OrderedCopper(routed);
    EXPECT_EQ(OrderedCopper(BoardWithOrderedCopper(routed, ordered)), ordered);
    EXPECT_EQ(OrderedCopper(BoardWithOrderedCopper(base, ordered)), ordered);
    if (std::find(same_design.begin(), same_design.end(), name) != same_design.end()) {
      EXPECT_TRUE(SameDesign(base, routed));
    }
  }
}

void LoadRouteFinishKeep(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ProductState state = testing::LoadedForRouting(name);

    state.BeginRun();
    ProductRun run = state.Route();
    ASSERT_TRUE(run.Routed()) << (run.blocking_codes.empty() ? "" : run.blocking_codes.back());
    const routing::MazeTreeRouteResult selected = *run.Selected();
    state.FinishRun(std::move(run));
    EXPECT_FALSE(state.Running());
    state.KeepRoute();

    uint64_t open_in_scope = 0;
    for (const Airwire& wire : state.board->airwires) {
      if (selected.scope.Contains(wire.net)) ++open_in_scope;
    }
    EXPECT_EQ(open_in_scope, selected.branch_metrics.unrouted_connections);

    const ProductState::WorkingCopperText copper = state.WorkingCopper();
    EXPECT_EQ(copper.copper_problems, 0);
    state.SetWorkingCopper(copper.text);
    EXPECT_EQ(state.WorkingCopper().text, copper.text);
  }
}

TEST(ProductBoardsTest, SmallBoardsLoadRouteAndKeep) {
  ROUTER_REQUIRE_BOARDS();
  LoadRouteFinishKeep(kSmallBoards);
}

TEST(ProductBoardsTest, LargeBoardsLoadRouteAndKeep) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards run in builds without sanitizers";
  LoadRouteFinishKeep(kLargeBoards);
}

TEST(ProductRouteTest, RefusalsComeFirstAndTouchNothing) {
  ProductState empty;
  empty.rule_script_error = "broken";
  ProductRun run = empty.Route();
  EXPECT_EQ(run.blocking_codes, (std::vector<std::string>{"PRODUCT_NO_BOARD"}));
  EXPECT_EQ(run.elapsed, Duration{0});
  EXPECT_FALSE(run.Routed());

  ProductState loaded;
  loaded.board.emplace();
  loaded.rule_script_error = "broken";
  run = loaded.Route();
  EXPECT_EQ(run.blocking_codes, (std::vector<std::string>{"RULE_SCRIPT_FAILED"}));
  EXPECT_EQ(run.elapsed, Duration{0});
}

TEST(ProductRouteTest, AnEngineFailureBecomesAnInternalErrorWithItsMessage) {
  ROUTER_REQUIRE_BOARDS();
  ProductState state = testing::LoadedForRouting("ecc83-pp");
  state.settings.finish_style = "fillet";  // finishing for output is not built yet
  const ProductRun run = state.Route();
  ASSERT_EQ(run.blocking_codes.size(), 2u);
  EXPECT_EQ(run.blocking_codes[0], "ROUTING_INTERNAL_ERROR");
  EXPECT_EQ(run.blocking_codes[1], "internal error: finishing a run for output (FinishForOutput) is not built yet");
  EXPECT_FALSE(run.Routed());
  EXPECT_GT(run.elapsed, Duration{0});
}

}  // namespace
}  // namespace router::app
