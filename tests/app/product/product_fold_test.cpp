// Folding a combined route into the product's run.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/product/product_state.h"

namespace router::app {
namespace {

constexpr int64_t kMm = 1000000;

void AddPad(Board& board, const std::string& reference, Point at, int32_t net) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = "rect";
  pad.size = Point{kMm, kMm};
  pad.layers = {"F.Cu"};
  pad.net = net;
  pad.net_name = board.nets[static_cast<size_t>(net)].name;
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

// Two nets of two pads each, nothing routed.
Board Unrouted() {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "B"}};
  AddPad(board, "R1", Point{2 * kMm, 2 * kMm}, 1);
  AddPad(board, "R2", Point{18 * kMm, 2 * kMm}, 1);
  AddPad(board, "R3", Point{2 * kMm, 8 * kMm}, 2);
  AddPad(board, "R4", Point{18 * kMm, 8 * kMm}, 2);
  board.RebuildDerivedData();
  return board;
}

routing::RouteSegment Joining(int32_t net) {
  const int64_t y = net == 1 ? 2 * kMm : 8 * kMm;
  return routing::RouteSegment{{2 * kMm, y}, {18 * kMm, y}, 0, 250000, net};
}

struct Fixture {
  ProductState state;
  ProductRun run;
  CombinedRoutingResult combined;
  CombinedRoutingOptions options;

  Fixture() {
    state.source = 1;
    state.board = Unrouted();
    run.config.stackup = routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
    run.comparison.emplace();
    routing::MazeTreeRouteResult& grid = run.comparison->baseline;
    grid.scope.nets = {1, 2};
    grid.preview.segments = {Joining(1)};
    grid.routed_nets = 1;
    grid.unrouted_nets = 1;
    grid.branch_metrics.routed_connections = 1;
    grid.branch_metrics.unrouted_connections = 1;
    grid.status = routing::RouteRunStatus::partial;
    options.shove = false;
    options.rip_up = false;
    options.hand_over_residue = true;
  }

  Board FinalWith(std::vector<routing::RouteSegment> segments) {
    Board final_board = *state.board;
    for (const routing::RouteSegment& s : segments) {
      final_board.tracks.push_back(Track{s.start, s.end, s.width, "F.Cu", s.net, ""});
    }
    final_board.RebuildDerivedData();
    return final_board;
  }
};

TEST(RefusalKindsTest, GroupsByOutcomeAndDetailShape) {
  routing::RealisationResult realisation;
  auto section = [&](routing::RealisationOutcome outcome, std::string detail) {
    routing::RealisedSection s;
    s.outcome = outcome;
    s.detail = std::move(detail);
    realisation.sections.push_back(s);
  };
  section(routing::RealisationOutcome::CorridorTooNarrow, "gap 120000 nm");
  section(routing::RealisationOutcome::RefusedByValidator, "clearance 120000 nm to net 7, (pad 3)");
  section(routing::RealisationOutcome::Realised, "");
  section(routing::RealisationOutcome::CorridorTooNarrow, "gap 95000 nm");
  section(routing::RealisationOutcome::RealisedWithViolation, "clearance 1 nm");
  section(routing::RealisationOutcome::NoGeometry, "");
  section(static_cast<routing::RealisationOutcome>(9), "a12b34 ,, ");
  using Kinds = std::vector<std::pair<std::string, uint64_t>>;
  EXPECT_EQ(RefusalKinds(realisation), (Kinds{{"corridor-too-narrow: gap # nm", 2},
                                              {"no-geometry", 1},
                                              {"refused-by-validator: clearance # nm to net #", 1},
                                              {"unknown: a#b#", 1}}));
}

TEST(FoldCombinedRouteTest, NothingHandedOverAndLaterStagesTakeTheFinalCopper) {
  Fixture f;
  f.options.shove = true;
  f.combined.stage_timings = {{"grid", 12.46}, {"shove", 0.04}};
  f.combined.shoves_placed = 3;
  const Board final_board = f.FinalWith({Joining(1), Joining(2)});
  f.state.FoldCombinedRoute(f.run, f.combined, f.options, final_board);

  ASSERT_TRUE(f.run.hand_off.has_value());
  EXPECT_EQ(f.run.hand_off->note, "Nothing to hand over.");
  EXPECT_EQ(f.run.hand_off->connections_before, 1u);
  EXPECT_EQ(f.run.hand_off->connections_after, 1u);
  EXPECT_FALSE(f.run.hand_off->kept);
  ASSERT_TRUE(f.run.later_stages.has_value());
  EXPECT_EQ(f.run.later_stages->connections_before, 1u);
  EXPECT_EQ(f.run.later_stages->connections_after, 2u);
  EXPECT_EQ(f.run.later_stages->shoved, 3u);
  EXPECT_EQ(f.run.later_stages->notes, (std::vector<std::string>{"grid took 12.5 s", "shove took 0.0 s"}));
  ASSERT_TRUE(f.run.grid_metrics.has_value());
  EXPECT_EQ(f.run.grid_metrics->routed_connections, 1u);

  const routing::MazeTreeRouteResult& route = *f.run.Selected();
  EXPECT_EQ(route.preview.segments.size(), 2u);
  EXPECT_EQ(route.branch_metrics.routed_connections, 2u);
  EXPECT_EQ(route.branch_metrics.unrouted_connections, 0u);
  EXPECT_EQ(route.routed_nets, 2u);
  EXPECT_EQ(route.unrouted_nets, 0u);
  EXPECT_EQ(route.branch_metrics.via_count, 0u);
  EXPECT_EQ(route.branch_metrics.route_length_nm, 32 * kMm);
  EXPECT_FALSE(f.run.replacement.has_value());
}

TEST(FoldCombinedRouteTest, AHandOffNotKeptKeepsItsRefusalKinds) {
  Fixture f;
  f.combined.notes = {"first note"};
  f.combined.topological.emplace();
  f.combined.hand_off_nets = {2};
  routing::RealisedSection refused;
  refused.outcome = routing::RealisationOutcome::NoGeometry;
  f.combined.topological->realisation.sections = {refused};
  f.combined.topological->realisation.refused = 1;
  f.combined.topological->realisation.copper.segments = {Joining(2)};
  f.combined.hand_off_kept = false;
  f.state.FoldCombinedRoute(f.run, f.combined, f.options, f.FinalWith({Joining(1)}));
  ASSERT_TRUE(f.run.hand_off.has_value());
  EXPECT_FALSE(f.run.hand_off->kept);
  EXPECT_EQ(f.run.hand_off->note, "Joined no more than the grid router; not kept.");
  EXPECT_EQ(f.run.hand_off->connections_before, f.run.hand_off->connections_after);
  EXPECT_EQ(f.run.hand_off->nets_handed_over, 1u);
  EXPECT_EQ(f.run.hand_off->refused, 1u);
  EXPECT_EQ(f.run.hand_off->refusal_kinds, (std::vector<std::pair<std::string, uint64_t>>{{"no-geometry", 1}}));
  EXPECT_FALSE(f.run.later_stages.has_value());
  EXPECT_EQ(f.run.Selected()->preview.segments.size(), 1u);
}

TEST(FoldCombinedRouteTest, AFinalBoardThatLostCopperButJoinsMoreIsKeptWhole) {
  Fixture f;
  f.options.hand_over_residue = false;
  f.options.rip_up = true;
  f.state.board->tracks.push_back(Track{{0, 0}, {kMm, 0}, 250000, "B.Cu", 0, ""});
  f.state.board->RebuildDerivedData();
  const Board final_board = f.FinalWith({Joining(1), Joining(2)});
  Board lost = final_board;
  lost.tracks.erase(lost.tracks.begin());  // the working board's own track
  lost.RebuildDerivedData();
  f.state.FoldCombinedRoute(f.run, f.combined, f.options, lost);
  EXPECT_FALSE(f.run.hand_off.has_value());
  ASSERT_TRUE(f.run.replacement.has_value());
  EXPECT_EQ(f.run.replacement->tracks.size(), 2u);
  EXPECT_EQ(f.run.later_stages->connections_after, 2u);

  // Joining no more than the grid: the grid copper stays, nothing replaced.
  Fixture g;
  g.options.rip_up = true;
  g.state.board->tracks.push_back(Track{{0, 0}, {kMm, 0}, 250000, "B.Cu", 0, ""});
  g.state.board->RebuildDerivedData();
  Board worse = g.FinalWith({Joining(1)});
  worse.tracks.erase(worse.tracks.begin());
  worse.RebuildDerivedData();
  g.state.FoldCombinedRoute(g.run, g.combined, g.options, worse);
  EXPECT_FALSE(g.run.replacement.has_value());
  EXPECT_EQ(g.run.Selected()->preview.segments.size(), 1u);
  EXPECT_EQ(g.run.later_stages->connections_after, 1u);
}

}  // namespace
}  // namespace router::app
