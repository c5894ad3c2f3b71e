#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using namespace smoothing_testing;

Point At(double x, double y) { return {static_cast<int64_t>(x * kMm), static_cast<int64_t>(y * kMm)}; }
RouteSegment Seg(Point a, Point b) { return {a, b, 0, 250000, 1}; }

// Footprint U holds pads 1 at (0, 0) and 2 at `second` on net 1; a third pad
// of the net sits in a footprint of its own at (1, 5) mm. Each of U's pads
// leads by its own bent branch to a junction at (1, 2) mm, which goes on
// straight to the third pad.
PassHarness FanoutHarness(Point second, std::vector<std::string> layers) {
  PassHarness h;
  h.board = OpenBoard(1);
  Footprint u;
  u.reference = "U";
  u.layer = "F.Cu";
  for (const auto& [number, at] : {std::pair<std::string, Point>{"1", Point{0, 0}}, {"2", second}}) {
    Pad pad;
    pad.number = number;
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.offset = at;
    pad.size = {600000, 600000};
    pad.drill = 300000;
    pad.layers = layers;
    pad.net = 1;
    pad.net_name = "N1";
    u.pads.push_back(pad);
  }
  h.board.footprints.push_back(u);
  AddThroughPad(h.board, At(1, 5), 1, "C");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(1);
  h.config = OctilinearConfig();
  h.route.segments = {Seg(At(0, 0), At(0, 2)), Seg(At(0, 2), At(1, 2)), Seg(At(1, 2), At(1, 5)),
                      Seg(second, {second.x, 2 * kMm}), Seg({second.x, 2 * kMm}, At(1, 2))};
  return h;
}

TEST(AnchoredBranchesTest, TwoPadsOfOneFootprintAreJoinedCentreToCentre) {
  PassHarness h = FanoutHarness(At(2, 0), {"F.Cu"});
  cleanup_detail::ReconnectAnchoredBranches(h.Inputs(), {}, 8);
  const RouteCleanupMetrics& m = h.result.metrics;
  EXPECT_EQ(m.component_fanout_groups, 1u);
  EXPECT_EQ(m.component_fanout_hubs_evaluated, 2u);
  EXPECT_EQ(m.component_fanout_groups_accepted, 1u);
  EXPECT_EQ(m.shortcuts_accepted, 1u);
  EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  // The pad at the smaller x is the first hub; the second hub compares no
  // better than the first.
  EXPECT_EQ(m.component_fanout_refusals, (std::map<std::string, uint64_t>{{"CANDIDATE_NOT_SHORTER_OR_BETTER", 1}}));
  EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{Seg(At(0, 0), At(0, 2)), Seg(At(0, 2), At(1, 2)),
                                                         Seg(At(1, 2), At(1, 5)), Seg(At(2, 0), At(0, 0))}));
}

struct RefusalCase {
  const char* name;
  Point second;
  std::vector<std::string> poured;
  bool arc_branch;
  std::map<std::string, uint64_t> refusals;
};

TEST(AnchoredBranchesTest, FanoutRefusalsAreCountedByCode) {
  const std::vector<RefusalCase> cases = {
      {"unaligned centres", At(2, 1), {}, false, {{"PAD_CENTER_SEGMENT_ANGLE_NOT_SUPPORTED", 2}}},
      {"poured net", At(2, 0), {"N1"}, false, {{"POURED_NET_LEFT_TO_ZONE_REFILL", 1}}},
      {"arc branch",
       At(2, 0),
       {},
       true,
       {{"UNSUPPORTED_PAD_BRANCH_GEOMETRY", 1}, {"FEWER_THAN_TWO_ROUTED_PAD_CENTER_LEAVES", 1}}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassHarness h = FanoutHarness(c.second, {"F.Cu"});
    h.config.poured_nets = c.poured;
    if (c.arc_branch) {
      h.route.segments.resize(3);
      h.route.arcs = {{At(2, 0), At(2.5, 1.5), At(1, 2), 0, 250000, 1}};
    }
    cleanup_detail::ReconnectAnchoredBranches(h.Inputs(), {}, 8);
    EXPECT_EQ(h.result.metrics.component_fanout_refusals, c.refusals);
    EXPECT_EQ(h.result.metrics.component_fanout_groups, 1u);
    EXPECT_EQ(h.result.metrics.component_fanout_groups_accepted, 0u);
  }
}

TEST(AnchoredBranchesTest, AllCopperLayersMakeOneGroupPerLayer) {
  PassHarness h = FanoutHarness(At(2, 0), {"*.Cu"});
  h.board.layers = {{0, "F.Cu", true}, {1, "In1.Cu", true}, {2, "In2.Cu", true}, {31, "B.Cu", true},
                    {44, "Edge.Cuts", false}};
  h.board.RebuildDerivedData();
  h.config.stackup = RoutingStackup({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"}, {true, true, true, true});
  cleanup_detail::ReconnectAnchoredBranches(h.Inputs(), {}, 8);
  EXPECT_EQ(h.result.metrics.component_fanout_groups, 4u);
  // Only the front layer carries copper to reconnect; there the second hub
  // is no better than the first.
  EXPECT_EQ(h.result.metrics.component_fanout_refusals,
            (std::map<std::string, uint64_t>{{"CANDIDATE_NOT_SHORTER_OR_BETTER", 1},
                                             {"FEWER_THAN_TWO_ROUTED_PAD_CENTER_LEAVES", 3}}));
  EXPECT_EQ(h.result.metrics.component_fanout_groups_accepted, 1u);
}

TEST(AnchoredBranchesTest, ABentBranchIsReplacedByOneSegmentToTheJunction) {
  // Pads A (0, 0) and B (4, 0) mm joined through (0, 2), (2, 2) and down to
  // B: the branch from A is redrawn straight to the nearest copper it may
  // reach at 45 degrees, and a limit of 0 tries nothing.
  for (const uint64_t limit : {0u, 8u}) {
    SCOPED_TRACE(limit);
    PassHarness h;
    h.board = OpenBoard(1);
    AddThroughPad(h.board, At(0, 0), 1, "A");
    AddThroughPad(h.board, At(4, 0), 1, "B");
    AddThroughPad(h.board, At(2, 5), 1, "C");
    h.board.RebuildDerivedData();
    h.scope = ScopeOf(1);
    h.config = OctilinearConfig();
    h.route.segments = {Seg(At(0, 0), At(0, 2)), Seg(At(0, 2), At(2, 2)), Seg(At(2, 2), At(4, 2)),
                        Seg(At(4, 2), At(4, 0)), Seg(At(2, 2), At(2, 5))};
    const RoutePreview before = h.route;
    cleanup_detail::ReconnectAnchoredBranches(h.Inputs(), {}, limit);
    if (limit == 0) {
      EXPECT_EQ(h.route, before);
      EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 0u);
      continue;
    }
    EXPECT_GE(h.result.metrics.shortcuts_accepted, 1u);
    EXPECT_NE(std::find(h.route.segments.begin(), h.route.segments.end(), Seg(At(0, 0), At(2, 2))),
              h.route.segments.end());
    EXPECT_LT(cleanup_detail::PreviewLength(h.route), cleanup_detail::PreviewLength(before));
  }
}

}  // namespace
}  // namespace router::routing
