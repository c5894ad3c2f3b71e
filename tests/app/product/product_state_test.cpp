// The product state's records and the bookkeeping of its board, runs and
// working copper.

#include "app/product/product_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/product/copper_text.h"
#include "app/product/product_copper.h"

namespace router::app {
namespace {

class CountingSink : public routing::RoutingTraceSink {
 public:
  bool Enabled(routing::TraceLevel) const override { return true; }
  void Emit(const routing::RoutingTraceEnvelope&) override {}
};

Board TwoPadBoard() {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
  board.nets = {Net{0, ""}, Net{1, "A"}};
  board.tracks = {Track{{0, 0}, {1000, 0}, 250, "F.Cu", 1, "A"}};
  board.RebuildDerivedData();
  return board;
}

ProductState Loaded() {
  ProductState state;
  state.source = 1;
  state.board = TwoPadBoard();
  state.file_board = TwoPadBoard();
  state.path = "board.kicad_pcb";
  return state;
}

const routing::RoutingStackup kStackup({"F.Cu", "B.Cu"}, {true, true});

routing::RoutePreview OneOfEach() {
  routing::RoutePreview route;
  route.segments.push_back(routing::RouteSegment{{0, 0}, {0, 5000}, 1, 200, 1});
  route.arcs.push_back(routing::RouteArc{{0, 0}, {1, 1}, {2, 0}, 0, 200, 1});
  route.vias.push_back(routing::RouteVia{{0, 5000}, 600, 300, 1, 0, 1});
  return route;
}

ProductRun RoutedRun(const routing::RoutePreview& copper) {
  ProductRun run;
  run.config.stackup = kStackup;
  run.comparison.emplace();
  run.comparison->baseline.preview = copper;
  return run;
}

TEST(ProductStateTest, DefaultStateIsEmpty) {
  const ProductState state;
  EXPECT_FALSE(state.HasBoard());
  EXPECT_EQ(state.Source(), 0);
  EXPECT_EQ(state.edit_stamp, 0u);
  EXPECT_EQ(state.edit_counter, 0u);
  EXPECT_FALSE(state.Run().has_value());
  EXPECT_FALSE(state.Running());
  EXPECT_FALSE(state.unsaved_changes);
  EXPECT_EQ(state.Elapsed(), Duration{0});
  EXPECT_EQ(state.RemainingConnections(), 0u);
}

TEST(ProductStateTest, ACopySharesOnlyTheTraceState) {
  CountingSink sink;
  ProductState state = Loaded();
  state.trace = routing::RoutingTraceContext(sink);
  state.undo_moves.push_back(ProductState::HandMoveEntry{});
  state.undo_moves.back().base_board = std::make_shared<const Board>(TwoPadBoard());
  state.Edited();

  ProductState copy = state;
  copy.MutableBoardData().tracks.clear();
  copy.record_lines.push_back("moved");
  EXPECT_EQ(state.board->tracks.size(), 1u);
  EXPECT_TRUE(state.record_lines.empty());
  EXPECT_EQ(state.edit_stamp, 1u);
  EXPECT_EQ(copy.edit_stamp, 2u);
  EXPECT_EQ(copy.unsaved_changes, state.unsaved_changes);
  // The hand-move entry's base board is shared, not copied.
  EXPECT_EQ(copy.undo_moves[0].base_board, state.undo_moves[0].base_board);

  const uint64_t before = state.trace.Revision();
  copy.trace.AdvanceRevision();
  EXPECT_EQ(state.trace.Revision(), before + 1);
}

TEST(ProductStateTest, MutableBoardWithoutABoardIsTheStatesOwnAndEmptiedEachTime) {
  ProductState a;
  ProductState b;
  a.MutableBoardData().tracks.push_back(Track{});
  EXPECT_TRUE(b.MutableBoardData().tracks.empty());
  EXPECT_TRUE(a.MutableBoardData().tracks.empty());
  EXPECT_NE(&a.MutableBoardData(), &b.MutableBoardData());
  EXPECT_EQ(a.edit_stamp, 3u);  // every call counts as an edit
  EXPECT_TRUE(a.unsaved_changes);
  EXPECT_FALSE(a.HasBoard());
}

TEST(ProductRunTest, CopperPrefersFinishingThenCurvesThenTheSelectedRoute) {
  ProductRun run;
  EXPECT_FALSE(run.Routed());
  EXPECT_EQ(run.Copper(), nullptr);
  EXPECT_EQ(run.Selected(), nullptr);
  run = RoutedRun(OneOfEach());
  EXPECT_TRUE(run.Routed());
  EXPECT_EQ(run.Copper(), &run.comparison->baseline.preview);
  run.comparison->accepted = true;
  EXPECT_EQ(run.Copper(), &run.comparison->cleaned_candidate.preview);
  run.curves.emplace();
  run.finishing.emplace();
  EXPECT_EQ(run.Copper(), &run.finishing->preview);
  run.finishing.reset();
  EXPECT_EQ(run.Copper(), &run.curves->preview);
}

// Each row: the operation, then whether it drops the run, bumps the stamp,
// and what unsaved changes and the save status become.
TEST(ProductStateTest, EditTableOfTheBoardOperations) {
  struct Row {
    const char* name;
    void (*operation)(ProductState&);
    bool run_kept;
    bool bumped;
    bool unsaved;
    bool status_kept;
  };
  const Row rows[] = {
      {"BeginRun", [](ProductState& s) { s.BeginRun(); }, false, false, false, false},
      {"FinishRun", [](ProductState& s) { s.FinishRun(RoutedRun(OneOfEach())); }, true, true, true, true},
      {"KeepRoute", [](ProductState& s) { EXPECT_TRUE(s.KeepRoute()); }, false, true, false, true},
      {"ClearRoutedCopper", [](ProductState& s) { EXPECT_EQ(s.ClearRoutedCopper(), 3); }, false, true, true,
       false},
      {"SetWorkingCopper", [](ProductState& s) { s.SetWorkingCopper(""); }, false, true, true, true},
      {"MutableBoardData", [](ProductState& s) { s.MutableBoardData(); }, true, true, true, true},
      {"RebaseFile", [](ProductState& s) { s.RebaseFile(TwoPadBoard(), "other.kicad_pcb"); }, true, false, false,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProductState state = Loaded();
    state.run = RoutedRun(OneOfEach());
    state.run->config.stackup = kStackup;
    // A run whose copper is one segment: the clear counts the board's track too.
    state.run->comparison->baseline.preview.arcs.clear();
    state.run->comparison->baseline.preview.vias.clear();
    state.run->comparison->baseline.preview.segments.push_back(state.run->comparison->baseline.preview.segments[0]);
    state.save_status = "saved";
    row.operation(state);
    EXPECT_EQ(state.run.has_value(), row.run_kept);
    EXPECT_EQ(state.edit_stamp, row.bumped ? 1u : 0u);
    EXPECT_EQ(state.unsaved_changes, row.unsaved);
    EXPECT_EQ(state.save_status.empty(), !row.status_kept);
  }
}

TEST(ProductStateTest, FinishRunOfAnEmptyRunLeavesASavedStateSaved) {
  ProductState state = Loaded();
  state.hand_moved_nets = {1};
  state.BeginRun();
  EXPECT_TRUE(state.Running());
  state.FinishRun(ProductRun{});
  EXPECT_FALSE(state.Running());
  EXPECT_FALSE(state.unsaved_changes);
  EXPECT_EQ(state.edit_stamp, 1u);
  EXPECT_EQ(state.hand_moved_nets, (std::vector<int32_t>{1}));  // not routed
  ProductRun timed = RoutedRun(routing::RoutePreview{});
  timed.elapsed = Duration{1234};
  state.FinishRun(std::move(timed));
  EXPECT_TRUE(state.hand_moved_nets.empty());
  EXPECT_EQ(state.Elapsed(), Duration{1234});
  EXPECT_FALSE(state.unsaved_changes);
}

TEST(ProductStateTest, KeepRouteNeedsCopperAndTakesAReplacementWhole) {
  ProductState state = Loaded();
  state.run = RoutedRun(routing::RoutePreview{});
  EXPECT_FALSE(state.KeepRoute());
  EXPECT_TRUE(state.run.has_value());

  state.run = RoutedRun(OneOfEach());
  Board replacement = TwoPadBoard();
  replacement.footprints.push_back(Footprint{});
  state.run->replacement = replacement;
  EXPECT_TRUE(state.KeepRoute());
  EXPECT_EQ(state.board->footprints.size(), 1u);
  EXPECT_FALSE(state.run.has_value());
}

TEST(ProductStateTest, ClearingRemovesFileCopperTooAndIsThenReportedAsProblems) {
  ProductState state = Loaded();
  EXPECT_EQ(state.ClearRoutedCopper(), 1);
  EXPECT_EQ(state.ClearRoutedCopper(), 0);
  EXPECT_EQ(state.file_board->tracks.size(), 1u);
  EXPECT_EQ(state.WorkingCopper().copper_problems, 1);
  EXPECT_EQ(state.WorkingCopper().text, "");

  ProductState bare = Loaded();
  bare.board->tracks.clear();
  bare.run = ProductRun{};
  EXPECT_EQ(bare.ClearRoutedCopper(), 0);
  EXPECT_FALSE(bare.run.has_value());
  EXPECT_EQ(bare.edit_stamp, 0u);
}

TEST(ProductStateTest, WorkingCopperRoundTripsThroughSetWorkingCopper) {
  ProductState state = Loaded();
  state.board->tracks.push_back(Track{{0, 0}, {0, 900}, 250, "B.Cu", 1, "A"});
  const ProductState::WorkingCopperText copper = state.WorkingCopper();
  EXPECT_EQ(copper.text, "T 0 0 0 900 250 B.Cu 1\n");
  EXPECT_EQ(copper.copper_problems, 0);
  state.SetWorkingCopper("");
  EXPECT_EQ(state.board->tracks.size(), 1u);
  state.SetWorkingCopper(copper.text);
  EXPECT_EQ(state.WorkingCopper().text, copper.text);
  EXPECT_EQ(state.board->tracks[1].net_name, "A");
}

TEST(ProductStateTest, HasRouterCopperComparesCountsOnly) {
  ProductState state = Loaded();
  EXPECT_FALSE(state.HasRouterCopper());
  state.board->tracks[0].end.x += 5;
  EXPECT_FALSE(state.HasRouterCopper());
  state.run = RoutedRun(OneOfEach());
  EXPECT_TRUE(state.HasRouterCopper());
}

TEST(ProductStateTest, RoutedBoardAndPreview) {
  EXPECT_TRUE(ProductState{}.RoutedBoard().tracks.empty());
  ProductState state = Loaded();
  state.run = RoutedRun(OneOfEach());
  const Board routed = state.RoutedBoard();
  EXPECT_EQ(routed.tracks.size(), 2u);
  EXPECT_EQ(routed.tracks[1].layer, "B.Cu");
  EXPECT_TRUE(routed.vias[0].layers.empty());
  const routing::RoutePreview preview = state.CopperPreview("T 0 0 0 900 250 B.Cu 1\n");
  ASSERT_EQ(preview.segments.size(), 1u);
  EXPECT_EQ(preview.segments[0].layer, 1);
  EXPECT_TRUE(state.CopperPreview("").segments.empty());
  EXPECT_EQ(state.FileBoardWith("V 1 2 3 4 1 F.Cu\n")->vias.size(), 1u);
  EXPECT_TRUE(state.FileBoardWith("V 1 2 3 4 1 F.Cu\n")->tracks.empty());
  EXPECT_FALSE(ProductState{}.FileBoardWith("").has_value());
}

TEST(ProductStateTest, ElapsedGrowsWhileRunning) {
  ProductState state = Loaded();
  state.BeginRun();
  state.run_started -= std::chrono::seconds(5);
  EXPECT_GE(state.Elapsed(), std::chrono::seconds(5));
}

TEST(AppendRouteTest, AppendsWithoutMergingAndWithoutCopperTakesItBack) {
  Board board = TwoPadBoard();
  AppendRoute(board, routing::RoutePreview{}, kStackup);
  EXPECT_EQ(board.tracks.size(), 1u);
  routing::RoutePreview route = OneOfEach();
  route.segments.push_back(routing::RouteSegment{{7, 7}, {8, 8}, 9, 100, 1});  // past the stack-up
  AppendRoute(board, route, kStackup);
  AppendRoute(board, route, kStackup);
  ASSERT_EQ(board.tracks.size(), 5u);
  EXPECT_EQ(board.tracks[2].layer, "");
  EXPECT_EQ(board.tracks[1].net_name, "");
  board.vias[0].layers = {"F.Cu", "B.Cu"};
  board.tracks[1].net_name = "named";

  const Board without = WithoutCopper(board, route, kStackup);
  ASSERT_EQ(without.tracks.size(), 3u);
  EXPECT_EQ(without.tracks[0].end, board.tracks[0].end);
  EXPECT_EQ(without.tracks[1].end, board.tracks[3].end);  // the first equal one went
  EXPECT_EQ(without.tracks[1].net_name, "");
  EXPECT_EQ(without.arcs.size(), 1u);
  EXPECT_EQ(without.vias.size(), 1u);
  EXPECT_TRUE(without.vias[0].layers.empty());

  routing::RoutePreview swapped;
  swapped.segments.push_back(routing::RouteSegment{{0, 5000}, {0, 0}, 1, 200, 1});
  EXPECT_EQ(WithoutCopper(board, swapped, kStackup).tracks.size(), 5u);
}

TEST(MillimetresTest, RoundsHalvesAwayAndSaturates) {
  EXPECT_EQ(MillimetresToNanometres(0.25), 250000);
  EXPECT_EQ(MillimetresToNanometres(0.1234567), 123457);
  EXPECT_EQ(MillimetresToNanometres(-0.0000005), -1);
  EXPECT_EQ(MillimetresToNanometres(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(MillimetresToNanometres(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(MillimetresToNanometres(std::numeric_limits<double>::infinity()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(MillimetresToNanometres(std::nan("")), 0);
}

TEST(RoutingOptionsTest, NativeOptionsClampAndLetSettingsWin) {
  ProductState state = Loaded();
  state.settings.trace_width_mm = 0.1234567;
  state.settings.maximum_expansions = 0;
  state.settings.routing_passes = 0;
  state.settings.maximum_access_rings = -3;
  state.board_rules.rules.emplace();
  state.board_rules.rules->min_hole_clearance = 300000;
  state.board_rules.rules->min_track_width = 150000;
  state.rule_set.net_rules.resize(2);
  state.rule_set.pair_clearances.resize(1);
  state.rule_set.hole_spacings.resize(1);
  state.rule_set.keepouts.resize(1);
  BoardRoutingOptions o = state.NativeRoutingOptions();
  EXPECT_EQ(o.trace_width, 123457);
  EXPECT_EQ(o.maximum_expansions, 1);
  EXPECT_EQ(o.routing_passes, 1);
  EXPECT_EQ(o.maximum_access_rings, 0);
  EXPECT_EQ(o.hole_clearance, 300000);
  EXPECT_EQ(o.minimum_track_width, 150000);
  EXPECT_EQ(o.edge_clearance, 0);  // the project states none
  EXPECT_EQ(o.net_rules.size(), 2u);
  EXPECT_EQ(o.pair_clearances.size(), 1u);

  state.settings.hole_clearance_nm = 200000;
  state.settings.ignore_custom_rules = true;
  o = state.NativeRoutingOptions();
  EXPECT_EQ(o.hole_clearance, 200000);
  EXPECT_TRUE(o.pair_clearances.empty());
  EXPECT_TRUE(o.keepouts.empty());
  EXPECT_EQ(o.hole_spacings.size(), 1u);

  state.settings.ignore_custom_rules = false;
  state.settings.ignore_net_classes = true;
  o = state.NativeRoutingOptions();
  EXPECT_TRUE(o.net_rules.empty());
  EXPECT_TRUE(o.pair_clearances.empty());
  EXPECT_EQ(o.keepouts.size(), 1u);
}

TEST(RoutingOptionsTest, CombinedStagesClampTheRipUpSearch) {
  ProductState state;
  ProductSettings& s = state.settings;
  s.hand_over_residue = true;
  s.rip_up = true;
  s.fanout_bga = false;
  s.escape_bga = true;
  s.topological_iterations = 0;
  s.rip_up_queue_depth = 20;
  s.rip_up_queue_capacity = 100;
  s.rip_up_workers = 100;
  s.rip_up_deepening = 10;
  s.rip_up_blocker_rank = 0;
  s.rip_up_whole_net_limit = -4;
  const CombinedRoutingOptions c = state.CombinedStagesBeforeScripts(BoardRoutingOptions{});
  EXPECT_FALSE(c.hand_over_residue);
  EXPECT_TRUE(c.fanout_grid_arrays);
  EXPECT_TRUE(c.escape_grid_arrays);
  EXPECT_EQ(c.topological_iterations, 1u);
  EXPECT_EQ(c.queue_depth, 8u);
  EXPECT_EQ(c.queue_capacity, 32u);
  EXPECT_EQ(c.rip_up_workers, 64u);
  EXPECT_EQ(c.deepening, 8u);
  EXPECT_EQ(c.blocker_rank, 1u);
  EXPECT_EQ(c.whole_net_limit, 0u);
}

TEST(RoutingOptionsTest, PouredNetsAndFilledZones) {
  ProductState state = Loaded();
  state.board->nets = {Net{0, ""}, Net{1, "GND"}, Net{2, "VCC"}};
  state.settings.poured_net_flags = {1, 1};  // shorter than the net list
  EXPECT_EQ(state.PouredNetNames(), (std::vector<std::string>{"GND"}));
  EXPECT_TRUE(ProductState{}.PouredNetNames().empty());

  Board board;
  Zone filled;
  filled.net_name = "GND";
  filled.fills = {{Point{0, 0}, Point{1, 0}, Point{1, 1}}};
  Zone unfilled;
  unfilled.net_name = "VCC";
  board.zones = {filled, unfilled, filled};
  EXPECT_EQ(NetsWithFilledZones(board), (std::vector<std::string>{"GND"}));
}

TEST(RoutingOptionsTest, RunConfigOfAnImportedDesignIsNotBuiltYet) {
  ProductState state = Loaded();
  state.source = 2;
  state.import_context.emplace();
  EXPECT_THROW(state.RunConfig(), std::logic_error);
  state.source = 1;
  EXPECT_EQ(state.RunConfig().stackup.Names(), (std::vector<std::string>{"F.Cu", "B.Cu"}));
}

}  // namespace
}  // namespace router::app
