#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"

namespace router::routing {
namespace {

using cleanup_detail::ChainSection;
using cleanup_detail::RankedChainSections;
using namespace smoothing_testing;

const RouteSegment kLike{{}, {}, 0, 250, 1};

TEST(ChainSectionShortcutsTest, SectionsOfAStaircaseFromBothEnds) {
  const std::vector<ChainSection> sections =
      RankedChainSections({{0, 0}, {0, 1000}, {2000, 1000}, {2000, 3000}}, {10, 11, 12}, kLike);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].direction, 1u);
  EXPECT_EQ(sections[0].saving, 764u);
  EXPECT_EQ(sections[0].index, 1u);
  EXPECT_EQ(sections[0].removed, (std::set<uint64_t>{12, 11}));
  EXPECT_EQ(sections[0].segments, (std::vector<RouteSegment>{{{2000, 3000}, {1000, 1000}, 0, 250, 1},
                                                             {{1000, 1000}, {0, 1000}, 0, 250, 1}}));
  EXPECT_EQ(sections[1].direction, 0u);
  EXPECT_EQ(sections[1].saving, 586u);
  EXPECT_EQ(sections[1].removed, (std::set<uint64_t>{10, 11}));
  EXPECT_EQ(sections[1].segments, (std::vector<RouteSegment>{{{0, 0}, {1000, 1000}, 0, 250, 1},
                                                             {{1000, 1000}, {2000, 1000}, 0, 250, 1}}));
}

TEST(ChainSectionShortcutsTest, ACutPointOffItsPieceOrOnItsEndGivesNoSection) {
  // The middle of (0, 0)-(3, 1) truncates to (1, 0), and that of
  // (3, 1)-(0, 0) to (2, 1): both off the piece.
  EXPECT_TRUE(RankedChainSections({{0, -5}, {0, 0}, {3, 1}, {3, 10}}, {0, 1, 2}, kLike).empty());
  // A piece 1 nm long has its middle on an end.
  EXPECT_TRUE(RankedChainSections({{0, 0}, {0, 10}, {1, 10}, {1, 20}}, {0, 1, 2}, kLike).empty());
  // Coordinates at the ends of the range: the halfway point still fits.
  const int64_t top = std::numeric_limits<int64_t>::max() - 1;
  const int64_t bottom = std::numeric_limits<int64_t>::min() + 1;
  const std::vector<ChainSection> far =
      RankedChainSections({{0, bottom}, {0, 0}, {top, 0}, {top, 10}}, {0, 1, 2}, kLike);
  for (const ChainSection& section : far) {
    EXPECT_TRUE(section.segments[0].end == (Point{top / 2, 0}) || section.segments[0].end == (Point{0, bottom / 2}));
  }
}

// Net 1 climbs the staircase above, in micrometres, between two pads.
PassHarness StaircaseHarness() {
  PassHarness h;
  h.board = OpenBoard(1);
  AddThroughPad(h.board, {0, 0}, 1, "A");
  AddThroughPad(h.board, {2 * kMm, 3 * kMm}, 1, "B");
  h.board.RebuildDerivedData();
  h.scope = ScopeOf(1);
  h.config = OctilinearConfig();
  h.route.segments = {{{0, 0}, {0, 1 * kMm}, 0, 250000, 1},
                      {{0, 1 * kMm}, {2 * kMm, 1 * kMm}, 0, 250000, 1},
                      {{2 * kMm, 1 * kMm}, {2 * kMm, 3 * kMm}, 0, 250000, 1}};
  return h;
}

TEST(ChainSectionShortcutsTest, TheOffAngleBestFailsAndTheNextSectionIsKept) {
  PassHarness h = StaircaseHarness();
  cleanup_detail::ShortcutTreeSubpaths(h.Inputs(), {}, 8);
  EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 2u);
  EXPECT_EQ(h.result.metrics.shortcuts_accepted, 1u);
  EXPECT_EQ(h.changed, (std::set<int32_t>{1}));
  EXPECT_EQ(h.route.segments, (std::vector<RouteSegment>{{{2 * kMm, 1 * kMm}, {2 * kMm, 3 * kMm}, 0, 250000, 1},
                                                         {{0, 0}, {1 * kMm, 1 * kMm}, 0, 250000, 1},
                                                         {{1 * kMm, 1 * kMm}, {2 * kMm, 1 * kMm}, 0, 250000, 1}}));
}

TEST(ChainSectionShortcutsTest, LimitOneTriesOnlyTheBestAndLimitZeroNothing) {
  for (const uint64_t limit : {0u, 1u}) {
    SCOPED_TRACE(limit);
    PassHarness h = StaircaseHarness();
    RoutingControl control;
    h.control = &control;
    const RoutePreview before = h.route;
    cleanup_detail::ShortcutTreeSubpaths(h.Inputs(), {}, limit);
    EXPECT_EQ(h.route, before);
    EXPECT_EQ(h.result.metrics.shortcuts_evaluated, limit);
    EXPECT_TRUE(h.changed.empty());
    const RoutingProgress progress = control.Snapshot();
    EXPECT_EQ(progress.detail, limit == 0 ? "" : "Shortening a section of net 1");
  }
}

TEST(ChainSectionShortcutsTest, AChainOfNetsLeftAloneIsNotWalked) {
  PassHarness h = StaircaseHarness();
  const RoutePreview before = h.route;
  cleanup_detail::ShortcutTreeSubpaths(h.Inputs(), {1}, 8);
  EXPECT_EQ(h.route, before);
  h.route.segments[1].width = 200000;  // two widths
  cleanup_detail::ShortcutTreeSubpaths(h.Inputs(), {}, 8);
  EXPECT_EQ(h.result.metrics.shortcuts_evaluated, 0u);
}

}  // namespace
}  // namespace router::routing
