#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/thread_placement.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using cleanup_detail::DecideFinalSmoothing;
using cleanup_detail::RunShorteningPass;
using cleanup_detail::ShorteningFrame;
using cleanup_detail::ShorteningPasses;
using cleanup_detail::SmoothFinishedRoute45With;
using cleanup_detail::SpliceNetCopper;
using cleanup_detail::UnsupportedPhysicalContacts;
using namespace smoothing_testing;

std::vector<RouteSegment> Without(std::vector<RouteSegment> segments, int32_t net) {
  std::erase_if(segments, [&](const RouteSegment& s) { return s.net == net; });
  return segments;
}

TEST(FinalSmoothingTest, EmptyRouteCutsNoCorner) {
  const FinalSmoothingResult result = SmoothFinishedRoute45(StaircaseBoard(1), ScopeOf(1), OctilinearConfig(),
                                                            RoutePreview{}, nullptr, 8, 12, 0, 16, kPadEntryLimits);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.outcome, "no corner could be cut");
  EXPECT_EQ(result.preview, RoutePreview{});
  EXPECT_TRUE(result.stage_rejections.empty());
  EXPECT_EQ(result.nets_changed, 0u);
  EXPECT_EQ(result.nets_unchanged, 0u);
}

TEST(FinalSmoothingTest, ReachingAPassThatIsNotBuiltIsAnInternalError) {
  const Board board = StaircaseBoard(1);
  const RoutePreview route = StaircaseRoute(1);
  const auto message = [&](const ShorteningPasses& passes, uint64_t region_pairs) -> std::string {
    try {
      SmoothFinishedRoute45With(passes, board, ScopeOf(1), OctilinearConfig(), route, nullptr, 8, 12, region_pairs, 16,
                                kPadEntryLimits);
    } catch (const std::logic_error& error) {
      return error.what();
    }
    return "";
  };
  // Of the built passes only the region pass is missing.
  EXPECT_EQ(message(cleanup_detail::BuiltShorteningPasses(), 0), "");
  EXPECT_EQ(message(cleanup_detail::BuiltShorteningPasses(), 1), "route shortening pass \"regions\" is not built yet");
  // The region pass has no work while its pair limit is 0.
  ShorteningPasses passes = PassesThatChangeNothing();
  passes.regions = nullptr;
  EXPECT_EQ(message(passes, 0), "");
  EXPECT_EQ(message(passes, 1), "route shortening pass \"regions\" is not built yet");
  passes = PassesThatChangeNothing();
  passes.pad_centres = nullptr;
  EXPECT_EQ(message(passes, 0), "route shortening pass \"pad centres\" is not built yet");
}

TEST(FinalSmoothingTest, LinesPassStraightensEveryNet) {
  const FinalSmoothingResult result =
      SmoothFinishedRoute45With(PassesThatChangeNothing(), StaircaseBoard(3), ScopeOf(3), OctilinearConfig(),
                                StaircaseRoute(3), nullptr, 8, 12, 0, 16, kPadEntryLimits);
  ASSERT_TRUE(result.improved) << result.outcome;
  EXPECT_EQ(result.preview.segments, (std::vector<RouteSegment>{Diagonal(1), Diagonal(2), Diagonal(3)}));
  EXPECT_TRUE(result.validation.Valid());
  EXPECT_EQ(result.outcome, "");
  EXPECT_EQ(result.nets_changed, 3u);
  EXPECT_EQ(result.nets_unchanged, 0u);
  EXPECT_EQ(result.metrics.input_segments, 12u);
  EXPECT_EQ(result.metrics.output_segments, 3u);
  EXPECT_EQ(result.metrics.shortcuts_accepted, 3u);
  EXPECT_EQ(result.metrics.output_length_nm, 3 * RouteSegmentLengthNm(Diagonal(1).start, Diagonal(1).end));
  EXPECT_EQ(result.metrics.excluded_contact_nets, 0u);
}

// The route graph joins copper of one net that comes too close on a layer,
// so such copper is never uncertain; copper the graph did not join would be.
TEST(FinalSmoothingTest, CopperTheGraphJoinsHasNoUncertainContact) {
  const Board board = StaircaseBoard(1);
  const RouteSegment a{{-5 * kMm, 0}, {-kMm, 0}, 0, 250000, 1};
  const RouteSegment b{{-5 * kMm, 200000}, {-kMm, 200000}, 0, 250000, 1};
  const RouteSegment other_layer{{-5 * kMm, 200000}, {-kMm, 200000}, 1, 250000, 1};
  const RouteVia grazing{{-3 * kMm, 250000}, 600000, 300000, 1, 0, 1};
  const RouteArc arc{{-5 * kMm, 300000}, {-3 * kMm, 500000}, {-kMm, 300000}, 0, 250000, 1};
  const std::vector<RoutePreview> routes = {
      {{a, b}, {}, {}}, {{a, other_layer}, {}, {}}, {{a}, {}, {grazing}}, {{a}, {arc}, {grazing}}, {{}, {arc, arc}, {}},
  };
  for (size_t i = 0; i < routes.size(); ++i) {
    EXPECT_TRUE(UnsupportedPhysicalContacts(board, OctilinearConfig(), routes[i]).empty()) << i;
  }
}

TEST(FinalSmoothingTest, SpliceTakesTheNamedNetsFromTheFirstRoute) {
  RoutePreview first;
  first.segments = {RouteSegment{{0, 0}, {1, 0}, 0, 1, 1}, RouteSegment{{0, 0}, {2, 0}, 0, 1, 2}};
  first.arcs = {RouteArc{{0, 0}, {1, 1}, {2, 0}, 0, 1, 2}};
  first.vias = {RouteVia{{5, 5}, 10, 5, 1, 0, 1}};
  RoutePreview other;
  other.segments = {RouteSegment{{0, 0}, {3, 0}, 0, 1, 2}, RouteSegment{{0, 0}, {4, 0}, 0, 1, 1},
                    RouteSegment{{0, 0}, {5, 0}, 0, 1, 3}};
  other.vias = {RouteVia{{6, 6}, 10, 5, 2, 0, 1}};
  EXPECT_EQ(SpliceNetCopper(first, other, {}), other);
  const RoutePreview two = SpliceNetCopper(first, other, {2});
  EXPECT_EQ(two.segments, (std::vector<RouteSegment>{other.segments[1], other.segments[2], first.segments[1]}));
  EXPECT_EQ(two.arcs, first.arcs);
  EXPECT_TRUE(two.vias.empty());
  const RoutePreview both = SpliceNetCopper(first, other, {1, 2});
  EXPECT_EQ(both.segments, (std::vector<RouteSegment>{other.segments[2], first.segments[0], first.segments[1]}));
  EXPECT_EQ(both.vias, first.vias);
}

// Two surface pads of net 2 that share one name ("U9:1"), each met on the
// back layer by a track end: each is the same finding.
TEST(FinalSmoothingTest, OneMoreCopyOfAFindingIsIntroduced) {
  Board board = StaircaseBoard(2);
  for (const Point at : {Point{10 * kMm, 0}, Point{15 * kMm, 0}}) {
    Footprint footprint;
    footprint.reference = "U9";
    footprint.layer = "F.Cu";
    footprint.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {600000, 600000};
    pad.layers = {"F.Cu"};
    pad.net = 2;
    pad.net_name = "N2";
    footprint.pads.push_back(pad);
    board.footprints.push_back(footprint);
  }
  board.RebuildDerivedData();
  const RoutingScope scope = ScopeOf(2);
  const RoutingConfig config = OctilinearConfig();
  RoutePreview input = StaircaseRoute(1);
  input.segments.push_back(RouteSegment{{10 * kMm, 0}, {10 * kMm, 3 * kMm}, 1, 250000, 2});
  RoutePreview working = input;
  working.segments.push_back(RouteSegment{{15 * kMm, 0}, {15 * kMm, 3 * kMm}, 1, 250000, 2});
  const RoutingIssue mismatch{"ROUTING_SMD_PAD_LAYER_MISMATCH", "U9:1 on B.Cu"};
  const auto count = [&](const RoutePreview& route) {
    const auto issues = ValidateRoutePreview(board, scope, config, route).issues;
    return std::count(issues.begin(), issues.end(), mismatch);
  };
  ASSERT_EQ(count(input), 1);
  ASSERT_EQ(count(working), 2);
  FinalSmoothingResult result;
  result.preview = input;
  result.rejection_issues = {RoutingIssue{"LINES", "kept"}};
  DecideFinalSmoothing(board, scope, config, input, working, {2}, {1, 2}, "", result);
  EXPECT_FALSE(result.improved);
  EXPECT_EQ(result.outcome, "smoothing introduced ROUTING_SMD_PAD_LAYER_MISMATCH");
  EXPECT_EQ(result.rejection_issues, std::vector<RoutingIssue>{mismatch});
  EXPECT_EQ(result.preview, input);
  EXPECT_EQ(result.nets_changed, 0u);
}

// The final decision, on the staircase of net 1 (in scope) and copper of
// net 2, which the scope leaves out so that its copper is a finding.
TEST(FinalSmoothingTest, FinalDecisionOutcomes) {
  const Board board = StaircaseBoard(2);
  const RoutingScope scope = ScopeOf(1);
  const RoutingConfig config = OctilinearConfig();
  const RoutePreview staircase = StaircaseRoute(1);
  RoutePreview foreign = staircase;
  foreign.segments.push_back(RouteSegment{{0, 10 * kMm}, {2 * kMm, 12 * kMm}, 0, 250000, 2});
  // The diagonal in halves on both layers through a via: shorter, but a via more.
  const Point middle{kMm, 6 * kMm};
  const RoutePreview with_via{{RouteSegment{Diagonal(1).start, middle, 0, 250000, 1},
                               RouteSegment{middle, Diagonal(1).end, 1, 250000, 1}},
                              {},
                              {RouteVia{middle, config.via_diameter, config.via_drill, 1, 0, 1}}};
  struct Case {
    RoutePreview input, working;
    std::string first_refusal;
    bool budget_exhausted;
    uint64_t accepted;
    std::string outcome;  // empty: the working route is kept
  };
  const std::vector<Case> cases = {
      {staircase, RoutePreview{{Diagonal(1)}, {}, {}}, "", false, 1, ""},
      {staircase, foreign, "", false, 1, "smoothing introduced ROUTING_OUT_OF_SCOPE"},
      {foreign, staircase, "", false, 1, "smoothing lost an existing pad join"},
      {staircase, with_via, "", false, 1, "the cuts made it no shorter and no simpler"},
      {staircase, staircase, "", false, 0, "no corner could be cut"},
      {staircase, staircase, "", true, 0, "search budget exhausted; no safe improvement kept"},
      {staircase, staircase, "tree chains introduced X: y", true, 0, "tree chains introduced X: y"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    FinalSmoothingResult result;
    result.preview = c.input;
    result.metrics.shortcuts_accepted = c.accepted;
    result.metrics.search_budget_exhausted = c.budget_exhausted;
    result.rejection_issues = {RoutingIssue{"LINES", "kept"}};
    DecideFinalSmoothing(board, scope, config, c.input, c.working, {2}, {1}, c.first_refusal, result);
    EXPECT_EQ(result.improved, c.outcome.empty());
    if (result.improved) {
      EXPECT_EQ(result.preview, c.working);
      EXPECT_EQ(result.nets_changed, 1u);
      EXPECT_EQ(result.nets_unchanged, 1u);
      continue;
    }
    EXPECT_EQ(result.preview, c.input);
    EXPECT_EQ(result.nets_changed, 0u);
    EXPECT_EQ(result.nets_unchanged, 2u);
    EXPECT_EQ(result.validation.issues, ValidateRoutePreview(board, scope, config, c.input).issues);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome.starts_with("smoothing introduced ")) {
      EXPECT_EQ(result.rejection_issues, (std::vector<RoutingIssue>{{"ROUTING_OUT_OF_SCOPE", "4"}}));
    } else {
      EXPECT_EQ(result.rejection_issues, (std::vector<RoutingIssue>{{"LINES", "kept"}}));
    }
  }
}

// A frame over two staircase nets, each in scope.
struct FrameFixture {
  Board board = StaircaseBoard(2);
  RoutingScope scope = ScopeOf(2);
  RoutingConfig config = OctilinearConfig();
  RoutePreview route = StaircaseRoute(2);
  std::set<int32_t> changed;
  FinalSmoothingResult result;
  std::string first_refusal;
  RoutingControl control;
  ShorteningFrame frame{board, scope, config, &control, route, changed, result, first_refusal};
  int64_t elapsed = 0;

  // Net 1 straightened, which stands on its own.
  void Straighten() {
    route.segments = Without(route.segments, 1);
    route.segments.push_back(Diagonal(1));
    changed.insert(1);
    ++result.metrics.shortcuts_accepted;
  }
  // Net 2 stops short of its second pad.
  void Break() {
    const auto last = std::find(route.segments.rbegin(), route.segments.rend(), Staircase(2).back());
    route.segments.erase(std::next(last).base());
    changed.insert(2);
    ++result.metrics.shortcuts_accepted;
    ++result.metrics.region_pairs_joined;
  }
};

TEST(FinalSmoothingTest, FrameKeepsAPassThatWorsensNothing) {
  FrameFixture f;
  RunShorteningPass(f.frame, "mine", f.elapsed, [&] { f.Straighten(); });
  EXPECT_EQ(f.route.segments.back(), Diagonal(1));
  EXPECT_EQ(f.changed, (std::set<int32_t>{1}));
  EXPECT_TRUE(f.result.stage_rejections.empty());
  EXPECT_EQ(f.first_refusal, "");
  EXPECT_EQ(f.result.metrics.shortcuts_accepted, 1u);
}

TEST(FinalSmoothingTest, FrameKeepsARefusedPassNetByNet) {
  FrameFixture f;
  const RoutePreview saved = f.route;
  RunShorteningPass(f.frame, "mine", f.elapsed, [&] {
    f.Break();
    f.Straighten();
  });
  std::vector<RouteSegment> expected = Without(saved.segments, 1);
  expected.push_back(Diagonal(1));
  EXPECT_EQ(f.route.segments, expected);
  EXPECT_EQ(f.changed, (std::set<int32_t>{1}));
  ASSERT_EQ(f.result.stage_rejections.size(), 1u);
  const std::string reason = f.result.stage_rejections[0].substr(std::string("mine: ").size());
  EXPECT_EQ(f.result.stage_rejections[0], "mine: " + reason);
  EXPECT_EQ(f.first_refusal, "mine introduced " + reason);
  // Salvaging part of a pass keeps its counters.
  EXPECT_EQ(f.result.metrics.shortcuts_accepted, 2u);
}

TEST(FinalSmoothingTest, FrameKeepsOnlyTheNetsThatStandTogether) {
  // Each net's detour stands alone, but the two detours collide.
  FrameFixture f;
  const RoutePreview saved = f.route;
  const auto path = [](int32_t net, std::vector<Point> points) {
    std::vector<RouteSegment> out;
    for (size_t i = 1; i < points.size(); ++i) out.push_back(RouteSegment{points[i - 1], points[i], 0, 250000, net});
    return out;
  };
  const std::vector<RouteSegment> detour_1 =
      path(1, {{0, 5 * kMm}, {0, 8500000}, {2 * kMm, 8500000}, {2 * kMm, 7 * kMm}});
  const std::vector<RouteSegment> detour_2 =
      path(2, {{0, 10 * kMm}, {0, 8800000}, {2 * kMm, 8800000}, {2 * kMm, 12 * kMm}});
  RunShorteningPass(f.frame, "mine", f.elapsed, [&] {
    f.route.segments = detour_1;
    f.route.segments.insert(f.route.segments.end(), detour_2.begin(), detour_2.end());
    f.changed = {1, 2};
  });
  std::vector<RouteSegment> expected = Without(saved.segments, 1);
  expected.insert(expected.end(), detour_1.begin(), detour_1.end());
  EXPECT_EQ(f.route.segments, expected);
  EXPECT_EQ(f.changed, (std::set<int32_t>{1}));
  ASSERT_EQ(f.result.stage_rejections.size(), 1u);
  EXPECT_TRUE(f.result.stage_rejections[0].starts_with("mine: ROUTING_PREVIEW_DIFFERENT_NET_COLLISION"))
      << f.result.stage_rejections[0];
}

TEST(FinalSmoothingTest, FrameUndoesARefusedPassWithNothingToSalvage) {
  FrameFixture f;
  const RoutePreview saved = f.route;
  RunShorteningPass(f.frame, "first", f.elapsed, [&] {
    f.Break();
    ++f.result.metrics.shortcuts_evaluated;
  });
  EXPECT_EQ(f.route, saved);
  EXPECT_TRUE(f.changed.empty());
  EXPECT_EQ(f.result.metrics.shortcuts_accepted, 0u);
  EXPECT_EQ(f.result.metrics.region_pairs_joined, 0u);
  EXPECT_EQ(f.result.metrics.shortcuts_evaluated, 1u);
  // A net some earlier pass changed is never salvaged, and the first refusal
  // text stays that of the first refused pass.
  f.changed = {1};
  RunShorteningPass(f.frame, "second", f.elapsed, [&] {
    f.Straighten();
    f.Break();
  });
  EXPECT_EQ(f.route, saved);
  EXPECT_EQ(f.changed, (std::set<int32_t>{1}));
  ASSERT_EQ(f.result.stage_rejections.size(), 2u);
  EXPECT_TRUE(f.result.stage_rejections[0].starts_with("first: "));
  EXPECT_TRUE(f.result.stage_rejections[1].starts_with("second: "));
  EXPECT_TRUE(f.first_refusal.starts_with("first introduced "));
}

TEST(FinalSmoothingTest, FrameUndoesACancelledPassAndJudgesAReorderedRoute) {
  {
    FrameFixture f;
    const RoutePreview saved = f.route;
    RunShorteningPass(f.frame, "mine", f.elapsed, [&] {
      f.Straighten();
      f.control.Cancel();
    });
    EXPECT_EQ(f.route, saved);
    EXPECT_TRUE(f.changed.empty());
    EXPECT_EQ(f.result.metrics.shortcuts_accepted, 0u);
  }
  {
    FrameFixture f;
    RoutePreview reversed = f.route;
    std::reverse(reversed.segments.begin(), reversed.segments.end());
    EXPECT_FALSE(reversed == f.route);
    RunShorteningPass(f.frame, "mine", f.elapsed, [&] { f.route = reversed; });
    EXPECT_EQ(f.route, reversed);
    EXPECT_TRUE(f.result.stage_rejections.empty());
  }
}

TEST(FinalSmoothingTest, FramedPassesRunInOrderAndTheirRefusalsReachTheResult) {
  // Every framed body breaks net 2 and names itself; the lines pass finds
  // nothing to do on already straight copper.
  std::vector<std::string> order;
  using Inputs = const cleanup_detail::ShorteningPassInputs&;
  using Uncertain = const std::set<int32_t>&;
  const auto breaks = [&](const char* name, Inputs in) {
    order.push_back(name);
    in.route.segments.pop_back();
    in.changed_nets.insert(2);
  };
  ShorteningPasses passes;
  passes.tree_chains = [&](Inputs in, Uncertain, uint64_t& budget) {
    EXPECT_EQ(budget, 12u);
    budget = 5;
    breaks("tree chains", in);
  };
  passes.chain_subpaths = [&](Inputs in, Uncertain, uint64_t places) {
    EXPECT_EQ(places, 8u);
    breaks("chain subpaths", in);
  };
  passes.junctions = [&](Inputs in, Uncertain, uint64_t& budget) {
    EXPECT_EQ(budget, 5u);
    breaks("junctions", in);
  };
  passes.branches = [&](Inputs in, Uncertain, uint64_t) { breaks("branches", in); };
  passes.redundant_tracks = [&](Inputs in, Uncertain) { breaks("redundant tracks", in); };
  passes.regions = [&](Inputs in, Uncertain, uint64_t pairs, uint64_t nodes) {
    EXPECT_EQ(pairs, 3u);
    EXPECT_EQ(nodes, 16u);
    breaks("regions", in);
  };
  passes.pad_centres = [&](Inputs in, const PadEntryRepairLimits& limits) {
    EXPECT_EQ(limits.neck_repair_growth, 15000000);
    breaks("pad centres", in);
  };
  RoutePreview route{{Diagonal(1), Diagonal(2)}, {}, {}};
  const FinalSmoothingResult result = SmoothFinishedRoute45With(passes, StaircaseBoard(2), ScopeOf(2),
                                                                OctilinearConfig(), route, nullptr, 8, 12, 3, 16,
                                                                kPadEntryLimits);
  const std::vector<std::string> names = {"tree chains", "chain subpaths", "junctions", "branches",
                                          "redundant tracks", "regions", "pad centres"};
  EXPECT_EQ(order, names);
  ASSERT_EQ(result.stage_rejections.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(result.stage_rejections[i].starts_with(names[i] + ": "));
  EXPECT_FALSE(result.improved);
  EXPECT_TRUE(result.outcome.starts_with("tree chains introduced ")) << result.outcome;
  EXPECT_EQ(result.preview, route);
}

TEST(FinalSmoothingTest, ProgressNamesTheNetsChecked) {
  // One worker, so that the last text published is that of the last net.
  const ScopedThreadPlacement one(std::make_shared<const ThreadPlacement>(ThreadPlacement{1, {}}));
  RoutingControl control;
  SmoothFinishedRoute45With(PassesThatChangeNothing(), StaircaseBoard(2), ScopeOf(2), OctilinearConfig(),
                            StaircaseRoute(2), &control, 8, 12, 0, 16, kPadEntryLimits);
  const RoutingProgress progress = control.Snapshot();
  EXPECT_EQ(progress.stage, RoutingStage::CleaningUp);
  EXPECT_EQ(progress.completed, 2u);
  EXPECT_EQ(progress.total, 2u);
  EXPECT_EQ(progress.detail, "Shortened net 2");
}

}  // namespace
}  // namespace router::routing
