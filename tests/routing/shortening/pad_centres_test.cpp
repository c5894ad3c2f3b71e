#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "routing/pours/pour_fixtures.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

Point At(double x, double y) { return {static_cast<int64_t>(x * kMm), static_cast<int64_t>(y * kMm)}; }
RouteSegment Seg(Point a, Point b) { return {a, b, 0, 250000, 1}; }

// Net 1 joins surface pads A at (0, 0) and B at (5, 0) mm, 1 mm square;
// `route` is set by the test.
PassHarness TwoPads() {
  PassHarness h;
  h.board = OpenBoard(1);
  AddSmdPad(h.board, At(0, 0), At(1, 1), 1, "A");
  AddSmdPad(h.board, At(5, 0), At(1, 1), 1, "B");
  h.scope = ScopeOf(1);
  h.config = OctilinearConfig();
  return h;
}

void Repair(PassHarness& h, const PadEntryRepairLimits& limits) {
  h.board.RebuildDerivedData();
  cleanup_detail::EnterCrossedPadsAtTheirCentres(h.board, h.scope, h.config, limits, h.route, h.changed);
}

struct SplitCase {
  const char* name;
  std::vector<std::string> c_layers;
  std::vector<RouteSegment> expected;
};

// The track A-B crosses pad D at 3.75 mm and pad C at 2.5 mm, C listed
// last. The last pad on the track's layer gives the split; the second half
// is not looked at again, although it still crosses D.
TEST(PadCentresTest, ACrossingTrackIsSplitAtTheLastPadCentre) {
  const std::vector<SplitCase> cases = {
      {"C on F.Cu", {"F.Cu"}, {Seg(At(0, 0), At(2.5, 0)), Seg(At(2.5, 0), At(5, 0))}},
      {"C on every copper layer", {"*.Cu"}, {Seg(At(0, 0), At(2.5, 0)), Seg(At(2.5, 0), At(5, 0))}},
      {"C on B.Cu only", {"B.Cu"}, {Seg(At(0, 0), At(3.75, 0)), Seg(At(3.75, 0), At(5, 0))}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassHarness h = TwoPads();
    AddSmdPad(h.board, At(3.75, 0), At(0.6, 0.6), 1, "D");
    AddSmdPad(h.board, At(2.5, 0), At(0.6, 0.6), 1, "C");
    h.board.footprints.back().pads.back().layers = c.c_layers;
    h.route.segments = {Seg(At(0, 0), At(5, 0))};
    // A split adds no length, so a growth of 0 lets it through.
    Repair(h, {0, 0, 0});
    EXPECT_EQ(h.route.segments, c.expected);
    EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  }
}

TEST(PadCentresTest, ATrackEndOnAPadIsLedToTheCentreWithinTheGrowth) {
  const struct {
    int64_t growth;
    bool extended;
  } cases[] = {{1000000, true}, {300000, true}, {299999, false}, {0, false}, {-5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.growth);
    PassHarness h = TwoPads();
    h.route.segments = {Seg(At(0.3, 0), At(5, 0))};
    Repair(h, {c.growth, 0, 0});
    std::vector<RouteSegment> expected = {Seg(At(0.3, 0), At(5, 0))};
    if (c.extended) expected.push_back(Seg(At(0.3, 0), At(0, 0)));
    EXPECT_EQ(h.route.segments, expected);
    EXPECT_EQ(h.changed.empty(), !c.extended);
  }
}

struct NeckCase {
  const char* name;
  std::vector<RouteSegment> route;
  std::vector<RouteVia> vias;
  // The route's segments after the repair; empty for the trimmed neck.
  std::vector<RouteSegment> expected;
};

// Phases 1, 2 and 4 may add no length, so only the neck repair acts; the
// neck leaves pad A upwards and the shortest candidate that passes wins.
TEST(PadCentresTest, ADanglingNeckIsDroppedReroutedOrTrimmed) {
  const RouteSegment track = Seg(At(0, 0), At(5, 0));
  const RouteSegment neck = Seg(At(0, 0), At(0, 2));
  const RouteSegment side_neck = Seg(At(0.2, 0), At(0.2, 2));
  const RouteVia via{At(0, 2), 600000, 300000, 1, 0, 1};
  const std::vector<NeckCase> cases = {
      // Another track ends where the neck meets the pad: dropping is the
      // shortest candidate.
      {"shared pad end", {track, neck}, {}, {track}},
      // The track A-B stops alone on A: led round the pad into the neck,
      // leaving it towards +x at the first step clear of the pad.
      {"lone track end on the pad",
       {track, side_neck},
       {},
       {Seg(At(0.2, 0), At(0.9, 0)), Seg(At(5, 0), At(0.9, 0))}},
      // Nothing else on the pad: the neck is cut back to the pad edge.
      {"lone neck", {side_neck}, {}, {}},
      // A via at the far end joins it: not a neck.
      {"joined far end", {track, neck}, {via}, {track, neck}},
  };
  for (const NeckCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassHarness h = TwoPads();
    h.route.segments = c.route;
    h.route.vias = c.vias;
    Repair(h, {0, 15000000, 0});
    if (!c.expected.empty()) {
      EXPECT_EQ(h.route.segments, c.expected);
      EXPECT_EQ(h.changed.empty(), c.expected == c.route);
      continue;
    }
    ASSERT_EQ(h.route.segments.size(), 1u);
    const RouteSegment& trimmed = h.route.segments[0];
    EXPECT_EQ(trimmed.start, side_neck.start);
    EXPECT_EQ(trimmed.end.x, side_neck.end.x);
    // 24 bisection steps over 2 mm land within 0.12 um of where the pad's
    // copper ends.
    const Footprint& a = h.board.footprints[0];
    EXPECT_TRUE(h.board.PadCopperJoins(a, a.pads[0], trimmed.end));
    EXPECT_FALSE(h.board.PadCopperJoins(a, a.pads[0], {trimmed.end.x, trimmed.end.y + 1000}));
    EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  }
}

// A track from pad C at (2, 2) mm stops 50 um above the track A-B, on its
// copper but not on its line: the end is snapped onto the track, which is
// split there. The neck repair leaves it, as cutting it back loses C's join.
TEST(PadCentresTest, ADanglingEndOnASameNetTrackIsSnappedOntoIt) {
  const struct {
    const char* name;
    int64_t growth;
    bool via;
    bool snapped;
  } cases[] = {{"within the growth", 1000000, false, true},
               {"longer than the growth", 49999, false, false},
               {"a via at the end", 1000000, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassHarness h = TwoPads();
    AddSmdPad(h.board, At(2, 2), At(1, 1), 1, "C");
    const std::vector<RouteSegment> input = {Seg(At(0, 0), At(5, 0)), Seg(At(2, 2), At(2, 0.05))};
    h.route.segments = input;
    if (c.via) h.route.vias = {RouteVia{At(2, 0.05), 600000, 300000, 1, 0, 1}};
    Repair(h, {c.growth, 15000000, 0});
    if (c.snapped) {
      EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{Seg(At(0, 0), At(2, 0)), Seg(At(2, 2), At(2, 0)),
                                                             Seg(At(2, 0), At(5, 0))}));
    } else {
      EXPECT_EQ(h.route.segments, input);
    }
    EXPECT_EQ(h.changed.empty(), !c.snapped);
  }
}

// A neck from the lower edge of pad C at (2, 2) mm ends 0.6 mm above the
// track A-B; its pad copper reaches no further along it, so nothing trims
// it. Any angle goes: the track is bent through the free end when the reach
// allows.
TEST(PadCentresTest, ATrackNearTheFreeEndIsBentThroughItWithinTheReach) {
  const struct {
    int64_t reach;
    bool bent;
  } cases[] = {{1000000, true}, {500000, false}, {0, false}, {-1000000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reach);
    PassHarness h = TwoPads();
    h.config.angle_policy = AnglePolicy::any_angle;
    AddSmdPad(h.board, At(2, 2), At(1, 1), 1, "C");
    const std::vector<RouteSegment> input = {Seg(At(0, 0), At(5, 0)), Seg(At(2, 1.51), At(2, 0.6))};
    h.route.segments = input;
    Repair(h, {0, 15000000, c.reach});
    if (c.bent) {
      EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{Seg(At(0, 0), At(2, 0.6)), Seg(At(2, 1.51), At(2, 0.6)),
                                                             Seg(At(2, 0.6), At(5, 0))}));
    } else {
      EXPECT_EQ(h.route.segments, input);
    }
  }
}

// Pad C's neck at (2, 1.51)-(2, 0.6) mm ends 0.6 mm from two same-net
// tracks, one above and one below its free end, whose bends add the same
// length: the candidate made first, the earlier track in route order, wins.
TEST(PadCentresTest, OfTwoBendsOfEqualLengthTheOneMadeFirstIsTaken) {
  const RouteSegment below = Seg(At(0, 0), At(5, 0));
  const RouteSegment above = Seg(At(0, 1.2), At(5, 1.2));
  const RouteSegment neck = Seg(At(2, 1.51), At(2, 0.6));
  for (const bool below_first : {true, false}) {
    SCOPED_TRACE(below_first ? "below first" : "above first");
    PassHarness h = TwoPads();
    h.config.angle_policy = AnglePolicy::any_angle;
    AddSmdPad(h.board, At(2, 2), At(1, 1), 1, "C");
    h.route.segments = below_first ? std::vector<RouteSegment>{below, above, neck}
                                   : std::vector<RouteSegment>{above, below, neck};
    Repair(h, {0, 15000000, 1000000});
    const RouteSegment& first = below_first ? below : above;
    const RouteSegment& second = below_first ? above : below;
    EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{Seg(first.start, At(2, 0.6)), second, neck,
                                                           Seg(At(2, 0.6), first.end)}));
  }
}

// A strip of GND pour (net 1) along y = 0..2 mm between pads G1 and G2; SIG
// (net 2) has pads S1 below the strip and S2 above it, each with a neck: S1's
// leaves its top edge into the strip, S2's runs right. The neck repair bends
// S2's neck down through S1's free end, and the dead-end clean-up drops the
// bent neck's loose half: SIG is joined across the strip, which parts it.
// That adds no finding and loses no join, so only the pour check refuses it.
TEST(PadCentresTest, RepairPadEntriesRefusesOneMoreUnmadePouredConnection) {
  using pour_testing::kMm;
  Board board = pour_testing::PlaneBoard(pour_testing::Rect(0, 0, 10 * kMm, 2 * kMm));
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-3 * kMm, -3 * kMm}, {13 * kMm, 7 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  pour_testing::AddPad(board, "G1", {1 * kMm, 1 * kMm}, 1);
  pour_testing::AddPad(board, "G2", {9 * kMm, 1 * kMm}, 1);
  pour_testing::AddPad(board, "S1", {5 * kMm, -1 * kMm}, 2);
  pour_testing::AddPad(board, "S2", {5 * kMm, 3 * kMm}, 2);
  board.RebuildDerivedData();
  RoutingScope scope;
  scope.nets = {2};
  RoutePreview route;
  // S1's neck leaves its pad 10 um inside the top edge, so no trimming is
  // proposed.
  const RouteSegment s1_neck{{5 * kMm, -810000}, {5 * kMm, 500000}, 0, 250000, 2};
  route.segments = {s1_neck, RouteSegment{{5 * kMm, 3 * kMm}, {7500000, 3 * kMm}, 0, 250000, 2}};
  const PadEntryRepairLimits limits{0, 15000000, 3000000};
  const RoutingConfig config = pour_testing::PlaneConfig();

  // Pours not counted: the repaired route comes back.
  for (const bool off : {true, false}) {
    SCOPED_TRACE(off ? "pour islands off" : "no poured nets");
    RoutingConfig relaxed = config;
    if (off) {
      relaxed.pour_islands_mode = PourIslandsMode::off;
    } else {
      relaxed.poured_nets.clear();
    }
    const std::optional<RoutePreview> repaired = RepairPadEntries(board, scope, relaxed, route, limits);
    ASSERT_TRUE(repaired);
    EXPECT_EQ(repaired->segments, (std::vector<RouteSegment>{
                                      s1_neck, RouteSegment{{5 * kMm, 3 * kMm}, {5 * kMm, 500000}, 0, 250000, 2}}));
  }
  EXPECT_FALSE(RepairPadEntries(board, scope, config, route, limits));
}

TEST(PadCentresTest, RouteRoundPadLeavesThePadAndReachesEveryTargetAtTheExit) {
  PassHarness h = TwoPads();
  h.config.angle_policy = AnglePolicy::any_angle;
  h.board.RebuildDerivedData();
  const Footprint& footprint = h.board.footprints[0];
  const std::vector<RoutePreview> paths = cleanup_detail::RouteRoundPad(
      h.board, h.config, h.route, footprint, footprint.pads[0], {At(-3, 0)}, At(0, 0), At(0, 2), 250000, 200000);
  ASSERT_FALSE(paths.empty());
  EXPECT_LE(paths.size(), 5u);
  for (const RoutePreview& path : paths) {
    ASSERT_GE(path.segments.size(), 2u);
    const RouteSegment& first = path.segments.front();
    EXPECT_EQ(first.start, At(0, 0));
    EXPECT_EQ(first.width, 200000);
    // Free-space legs run from the target to the exit point.
    EXPECT_EQ(path.segments[1].start, At(-3, 0));
    EXPECT_EQ(path.segments.back().end, first.end);
  }
  // The first direction heads for b: its exit is the first 50 um step
  // clear of the pad, which now belongs to another net.
  EXPECT_EQ(paths[0].segments[0].end.x, 0);
  EXPECT_GT(paths[0].segments[0].end.y, 500000);
  EXPECT_LE(paths[0].segments[0].end.y, 3000000);

  // With a equal to b there is no direction.
  EXPECT_TRUE(cleanup_detail::RouteRoundPad(h.board, h.config, h.route, footprint, footprint.pads[0], {At(-3, 0)},
                                            At(0, 0), At(0, 0), 250000, 200000)
                  .empty());
}

// The fresh net id would be one past the largest code; a board that names
// the largest 32-bit code leaves none, and the pad cannot be walled off.
TEST(PadCentresTest, RouteRoundPadGivesNothingWithoutAFreshNetId) {
  PassHarness h = TwoPads();
  h.board.nets.push_back({std::numeric_limits<int32_t>::max(), "LAST"});
  h.board.RebuildDerivedData();
  const Footprint& footprint = h.board.footprints[0];
  EXPECT_TRUE(cleanup_detail::RouteRoundPad(h.board, h.config, h.route, footprint, footprint.pads[0], {At(-3, 0)},
                                            At(0, 0), At(0, 2), 250000, 200000)
                  .empty());
}

TEST(PadCentresTest, RepairPadEntriesReturnsOnlyARouteItChanged) {
  PassHarness h = TwoPads();
  h.board.RebuildDerivedData();
  EXPECT_FALSE(RepairPadEntries(h.board, h.scope, h.config, RoutePreview{}, kPadEntryLimits));
  h.route.segments = {Seg(At(0, 0), At(5, 0))};
  EXPECT_FALSE(RepairPadEntries(h.board, h.scope, h.config, h.route, kPadEntryLimits));
}

// Once the net is changed, the dead-end clean-up removes a floating chain
// of the net segment by segment, restarting from the first segment.
TEST(PadCentresTest, RepairPadEntriesRemovesADeadEndChainOfAChangedNet) {
  PassHarness h = TwoPads();
  h.board.RebuildDerivedData();
  h.route.segments = {Seg(At(2, 2), At(3, 2)), Seg(At(0.3, 0), At(5, 0)), Seg(At(3, 2), At(3, 3))};
  const std::optional<RoutePreview> repaired = RepairPadEntries(h.board, h.scope, h.config, h.route, kPadEntryLimits);
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->segments,
            (std::vector<RouteSegment>{Seg(At(0.3, 0), At(5, 0)), Seg(At(0.3, 0), At(0, 0))}));
  // The input is left as it was.
  EXPECT_EQ(h.route.segments.size(), 3u);
}

TEST(PadCentresTest, TheSmoothingPassLooksAtEveryNetAndKeepsASplit) {
  PassHarness h = TwoPads();
  AddSmdPad(h.board, At(2.5, 0), At(0.6, 0.6), 1, "C");
  h.board.RebuildDerivedData();
  h.route.segments = {Seg(At(0, 0), At(5, 0))};
  cleanup_detail::BuiltShorteningPasses().pad_centres(h.Inputs(), kPadEntryLimits);
  EXPECT_EQ(h.route.segments,
            (std::vector<RouteSegment>{Seg(At(0, 0), At(2.5, 0)), Seg(At(2.5, 0), At(5, 0))}));
  EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
}

}  // namespace
}  // namespace router::routing
