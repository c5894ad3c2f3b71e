// The trace events of the grid search, and the pattern attempt they report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "routing/maze/maze_router_support.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_trace.h"

namespace router::routing {
namespace {

using maze_testing::kMm;
using maze_testing::Route;
using maze_testing::ScopeOf;
using maze_testing::TwoPadBoard;
using maze_testing::WallBoard;
using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureConfig;
using ::testing::ElementsAre;

const TraceField* Field(const RoutingTraceEnvelope& e, const std::string& name) {
  for (const TraceField& f : e.fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::vector<TraceField> FieldsNamed(const RoutingTraceEnvelope& e, const std::string& name) {
  std::vector<TraceField> out;
  for (const TraceField& f : e.fields) {
    if (f.name == name) out.push_back(f);
  }
  return out;
}

TEST(MazeTraceTest, ARouteIsBracketedByRunStartedAndRunTerminal) {
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult result = Route(WallBoard(), 1, FixtureConfig(), RoutingTraceContext(sink));
  ASSERT_TRUE(result.Complete());
  const std::vector<RoutingTraceEnvelope>& events = sink.Events();
  ASSERT_GE(events.size(), 10u);
  const RoutingTraceEnvelope& first = events.front();
  EXPECT_EQ(first.type, TraceEvent::run_started);
  EXPECT_EQ(first.cost.budget_limit, 250000u);
  EXPECT_EQ(std::get<std::string>(Field(first, "engine")->value), "maze_two_terminal");
  EXPECT_EQ(std::get<int64_t>(Field(first, "grid_step_nm")->value), 500000);
  EXPECT_EQ(std::get<uint64_t>(Field(first, "copper_layers")->value), 2u);
  const RoutingTraceEnvelope& last = events.back();
  EXPECT_EQ(last.type, TraceEvent::run_terminal);
  EXPECT_EQ(std::get<std::string>(Field(last, "status")->value), "complete");
  EXPECT_EQ(std::get<uint64_t>(Field(last, "expansions")->value), result.metrics.expansions);
  EXPECT_EQ(std::get<uint64_t>(Field(last, "vias")->value), 2u);
  EXPECT_EQ(std::get<int64_t>(Field(last, "length_nm")->value),
            static_cast<int64_t>(result.metrics.route_length_nm));
  EXPECT_TRUE(FieldsNamed(last, "issue").empty());

  // Access events of both sides, then the search.
  const auto dispositions = sink.Of(TraceEvent::access_disposition);
  ASSERT_EQ(dispositions.size(), 2u);
  EXPECT_EQ(std::get<std::string>(Field(*dispositions[0], "terminal")->value), "start");
  EXPECT_EQ(std::get<std::string>(Field(*dispositions[1], "terminal")->value), "goal");
  EXPECT_EQ(dispositions[0]->decision, TraceDecision::accepted);
  EXPECT_EQ(sink.CountOf(TraceEvent::access_candidate), sink.CountOf(TraceEvent::access_geometry));
  const auto started = sink.Of(TraceEvent::search_started);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(std::get<uint64_t>(Field(*started[0], "neighbour_directions")->value), 4u);

  // Every expansion pops, samples and judges four steps.
  EXPECT_EQ(sink.CountOf(TraceEvent::state_popped) -
                std::count_if(events.begin(), events.end(),
                              [](const RoutingTraceEnvelope& e) {
                                return e.type == TraceEvent::state_popped && e.reason_code == "SEARCH_STATE_SUPERSEDED";
                              }),
            result.metrics.expansions);
  EXPECT_EQ(sink.CountOf(TraceEvent::frontier_sample), result.metrics.expansions);
  // The goal state is popped but not expanded.
  EXPECT_EQ(sink.CountOf(TraceEvent::transition_evaluated), 4 * (result.metrics.expansions - 1));
  EXPECT_EQ(sink.CountOf(TraceEvent::via_considered), result.metrics.expansions - 1);
  EXPECT_EQ(sink.CountOf(TraceEvent::goal_reached), 1u);
  EXPECT_GE(sink.CountOf(TraceEvent::layer_changed), 2u);

  const auto path = sink.Of(TraceEvent::path_reconstructed);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0]->decision, TraceDecision::accepted);
  const auto checkpoint = sink.Of(TraceEvent::preview_checkpoint);
  ASSERT_EQ(checkpoint.size(), 1u);
  EXPECT_EQ(std::get<uint64_t>(Field(*checkpoint[0], "vias")->value), 2u);
  const auto ended = sink.Of(TraceEvent::validation_ended);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0]->decision, TraceDecision::accepted);
  EXPECT_TRUE(std::get<bool>(Field(*ended[0], "valid")->value));
  EXPECT_EQ(sink.CountOf(TraceEvent::validation_finding), 0u);

  // Next to a via the track may only run through its centre: a sideways
  // step from the state beside it is refused.
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const RoutingTraceEnvelope& e) {
    return e.type == TraceEvent::transition_evaluated && e.reason_code == "ROUTING_VIA_OFF_CENTRE_CONTACT";
  }));

  // Refused steps name the track of net 2 that refused them.
  bool named = false;
  for (const auto* e : sink.Of(TraceEvent::transition_evaluated)) {
    if (e->reason_code != "SEGMENT_COLLIDES") continue;
    const TraceField* net = Field(*e, "obstacle_net");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(std::get<std::string>(net->value), "net:2");
    ASSERT_EQ(e->objects.size(), 2u);
    EXPECT_EQ(e->objects[1].kind, "obstacle");
    EXPECT_EQ(e->objects[1].id.rfind("track#", 0), 0u) << e->objects[1].id;
    named = true;
  }
  EXPECT_TRUE(named);
}

TEST(MazeTraceTest, DiagonalStepsAreNumberedAfterTheAxes) {
  RoutingConfig config = FixtureConfig();
  config.angle_policy = AnglePolicy::octilinear;
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult result = Route(WallBoard(), 1, config, RoutingTraceContext(sink));
  ASSERT_TRUE(result.Complete());
  EXPECT_EQ(std::get<uint64_t>(Field(*sink.Of(TraceEvent::search_started)[0], "neighbour_directions")->value), 8u);
  const auto transitions = sink.Of(TraceEvent::transition_evaluated);
  ASSERT_GE(transitions.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    const std::string& id = transitions[k]->objects[0].id;
    EXPECT_EQ(id.substr(id.size() - 2), "#" + std::to_string(k)) << id;
    EXPECT_NE(id.find("->step#"), std::string::npos) << id;
  }
  // The diagonal direction of the first expansion steps by (-s, -s).
  const auto& diagonal = std::get<TraceSegmentShape>(transitions[4]->geometry);
  EXPECT_EQ(diagonal.end_nm.x - diagonal.start_nm.x, -500000);
  EXPECT_EQ(diagonal.end_nm.y - diagonal.start_nm.y, -500000);

  // With the orthogonal policy the diagonal switch is ignored.
  config.angle_policy = AnglePolicy::orthogonal;
  MemoryTraceSink plain(TraceLevel::iterations, {});
  Route(WallBoard(), 1, config, RoutingTraceContext(plain));
  EXPECT_EQ(std::get<uint64_t>(Field(*plain.Of(TraceEvent::search_started)[0], "neighbour_directions")->value), 4u);
}

TEST(MazeTraceTest, RefusalsOfTheWholeSearchEndTheTrace) {
  RoutingConfig config = FixtureConfig();
  config.search_expansions = 5;
  MemoryTraceSink sink(TraceLevel::summary, {});
  Route(WallBoard(), 1, config, RoutingTraceContext(sink));
  const auto reached = sink.Of(TraceEvent::budget_reached);
  ASSERT_EQ(reached.size(), 1u);
  EXPECT_EQ(reached[0]->decision, TraceDecision::refused);
  EXPECT_EQ(reached[0]->cost.budget_limit, 5u);
  const RoutingTraceEnvelope& last = sink.Events().back();
  EXPECT_EQ(std::get<std::string>(Field(last, "status")->value), "failed");
  const std::vector<TraceField> issues = FieldsNamed(last, "issue");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(std::get<std::string>(issues[0].value), "ROUTING_EXPANSION_BUDGET_EXHAUSTED");

  MemoryTraceSink scope_sink(TraceLevel::full_geometry, {});
  RouteTwoTerminalNet(TwoPadBoard(), ScopeOf({1, 2}), config, RoutingTraceContext(scope_sink), nullptr, {}, {}, {},
                      {});
  ASSERT_EQ(scope_sink.Events().size(), 2u);
  const RoutingTraceEnvelope& terminal = scope_sink.Events()[1];
  EXPECT_EQ(std::get<std::string>(Field(terminal, "status")->value), "blocked");
  EXPECT_EQ(std::get<std::string>(FieldsNamed(terminal, "issue").at(0).value), "ROUTING_SINGLE_NET_SCOPE_REQUIRED");

  RoutingConfig refused = FixtureConfig();
  refused.grid_step = 0;
  MemoryTraceSink capability(TraceLevel::summary, {});
  const MazeRouteResult blocked = Route(TwoPadBoard(), 1, refused, RoutingTraceContext(capability));
  const auto capability_events = capability.Of(TraceEvent::capability_blocked);
  ASSERT_EQ(capability_events.size(), blocked.issues.size());
  ASSERT_FALSE(blocked.issues.empty());
  EXPECT_EQ(capability_events[0]->reason_code, blocked.issues[0].code);
  EXPECT_EQ(capability_events[0]->decision, TraceDecision::refused);
}

TEST(MazeTraceTest, ForbiddenViaSitesAreRefusedAndNamed) {
  const Board board = WallBoard();
  const RoutingConfig config = FixtureConfig();
  const MazeRouteResult first = Route(board, 1, config);
  ASSERT_EQ(first.preview.vias.size(), 2u);
  std::vector<Point> forbidden;
  for (const RouteVia& v : first.preview.vias) forbidden.push_back(v.position);
  MemoryTraceSink sink(TraceLevel::full_geometry, {});
  const MazeRouteResult second = RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(sink), nullptr,
                                                     {}, forbidden, {}, {});
  ASSERT_TRUE(second.Complete());
  for (const RouteVia& v : second.preview.vias) {
    EXPECT_EQ(std::find(forbidden.begin(), forbidden.end(), v.position), forbidden.end());
  }
  // Every via considered at a forbidden site is refused: for the site, or
  // first for touching the path's own previous via.
  size_t refused = 0;
  for (const auto* e : sink.Of(TraceEvent::via_considered)) {
    const auto& via = std::get<TraceViaShape>(e->geometry);
    if (std::find(forbidden.begin(), forbidden.end(), via.position_nm) == forbidden.end()) continue;
    EXPECT_EQ(e->decision, TraceDecision::rejected);
    EXPECT_THAT(e->reason_code, ::testing::AnyOf("ROUTING_VIA_SITE_FORBIDDEN_BY_RETRY", "ROUTING_VIA_OWN_PATH_CONTACT"));
    if (e->reason_code == "ROUTING_VIA_SITE_FORBIDDEN_BY_RETRY") ++refused;
  }
  EXPECT_GE(refused, 1u);
}

TEST(PatternAttemptTest, TakesTheFirstPatternThatPasses) {
  struct Case {
    const char* name;
    Point goal;                    // the second pad
    std::vector<Track> blockers;   // net 2
    size_t segments;
    int64_t bends;
  };
  const std::vector<Case> cases = {
      {"straight", {18 * kMm, 5 * kMm}, {}, 1, 0},
      // The straight segment is blocked below y = 6 mm: the horizontal-first
      // L would cross it too, so the vertical-first L is taken.
      {"vertical first", {18 * kMm, 8 * kMm}, {Track{{10 * kMm, 0}, {10 * kMm, 6 * kMm}, 250000, "F.Cu", 2, ""}}, 2, 1},
      {"horizontal first", {18 * kMm, 8 * kMm}, {Track{{10 * kMm, 6500000}, {10 * kMm, 10 * kMm}, 250000, "F.Cu", 2, ""}},
       2, 1},
  };
  for (const Case& c : cases) {
    Board board = routing::testing::FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
    const uint64_t f = AddFootprint(board, "R1", Point{2 * kMm, 5 * kMm});
    AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
    const uint64_t g = AddFootprint(board, "R2", c.goal);
    AddSmdPad(board, g, "1", Point{0, 0}, Point{kMm, kMm}, 1);
    board.tracks = c.blockers;
    board.RebuildDerivedData();
    RoutingConfig config = FixtureConfig();
    config.pattern_routing = true;
    MemoryTraceSink sink(TraceLevel::summary, {});
    const MazeRouteResult result = Route(board, 1, config, RoutingTraceContext(sink));
    ASSERT_TRUE(result.Complete()) << c.name;
    EXPECT_EQ(result.metrics.expansions, 0u) << c.name;
    EXPECT_EQ(result.preview.segments.size(), c.segments) << c.name;
    const auto goal = sink.Of(TraceEvent::goal_reached);
    ASSERT_EQ(goal.size(), 1u) << c.name;
    EXPECT_EQ(std::get<uint64_t>(Field(*goal[0], "pattern_bends")->value), static_cast<uint64_t>(c.bends)) << c.name;
    if (std::string(c.name) == "vertical first") {
      EXPECT_EQ(result.preview.segments[0].end, (Point{2 * kMm, 8 * kMm}));
    }
    if (std::string(c.name) == "horizontal first") {
      EXPECT_EQ(result.preview.segments[0].end, (Point{18 * kMm, 5 * kMm}));
    }
  }
}

TEST(PatternAttemptTest, ZTurnsHalfwayOnTheGrid) {
  // Both L shapes are blocked, the horizontal Z turns at x = 2 mm + 3 steps
  // (7 steps apart: 7 / 2 truncates to 3).
  Board board = routing::testing::FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  const uint64_t f = AddFootprint(board, "R1", Point{2 * kMm, 3 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  const uint64_t g = AddFootprint(board, "R2", Point{5500000, 7 * kMm});
  AddSmdPad(board, g, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.tracks = {Track{{5500000, 2 * kMm}, {5500000, 5 * kMm}, 100000, "F.Cu", 2, ""},
                  Track{{1 * kMm, 6 * kMm}, {3 * kMm, 6 * kMm}, 100000, "F.Cu", 2, ""}};
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.pattern_routing = true;
  const MazeRouteResult result = Route(board, 1, config);
  ASSERT_TRUE(result.Complete());
  EXPECT_EQ(result.metrics.expansions, 0u);
  ASSERT_EQ(result.preview.segments.size(), 3u);
  EXPECT_EQ(result.preview.segments[0].end, (Point{3500000, 3 * kMm}));
  EXPECT_EQ(result.preview.segments[1].end, (Point{3500000, 7 * kMm}));
}

TEST(PatternAttemptTest, NoPairsOrOtherLayersLeaveItToTheSearch) {
  RoutingConfig config = FixtureConfig();
  config.pattern_routing = true;
  config.pattern_routing_pairs = 0;
  const MazeRouteResult off = Route(TwoPadBoard(), 1, config);
  ASSERT_TRUE(off.Complete());
  EXPECT_GT(off.metrics.expansions, 0u);

  // The pads sit on different layers: no pair.
  Board board = TwoPadBoard();
  board.footprints[1].pads[0].layers = {"B.Cu"};
  board.RebuildDerivedData();
  config.pattern_routing_pairs = 4;
  MemoryTraceSink sink(TraceLevel::summary, {});
  const MazeRouteResult layered = Route(board, 1, config, RoutingTraceContext(sink));
  ASSERT_TRUE(layered.Complete()) << ::testing::PrintToString(routing::testing::Codes(layered.issues));
  EXPECT_GT(layered.metrics.expansions, 0u);
  EXPECT_EQ(sink.Of(TraceEvent::goal_reached).at(0)->reason_code, "");
}

TEST(PatternAttemptTest, NeverCrossesAnotherSurfacePadOfTheNet) {
  // A third pad of net 1 sits on the straight line; the search is told to
  // join only the outer two.
  Board board = TwoPadBoard();
  const uint64_t f = AddFootprint(board, "R3", Point{10 * kMm, 5 * kMm});
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, 1);
  board.RebuildDerivedData();
  RoutingConfig config = FixtureConfig();
  config.pattern_routing = true;
  const std::vector<MazeTerminalRef> refs = {{0, 0}, {1, 0}};
  const MazeRouteResult result =
      RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, refs, {}, {}, {});
  ASSERT_TRUE(result.Complete()) << ::testing::PrintToString(routing::testing::Codes(result.issues));
  // Every pattern runs over the middle pad, so the search had to run.
  EXPECT_GT(result.metrics.expansions, 0u);
  for (const RouteSegment& s : result.preview.segments) {
    EXPECT_FALSE(s.start.y == 5 * kMm && s.end.y == 5 * kMm && std::min(s.start.x, s.end.x) < 10 * kMm &&
                 std::max(s.start.x, s.end.x) > 10 * kMm);
  }
}

}  // namespace
}  // namespace router::routing
