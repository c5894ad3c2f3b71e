// Snapping proposed copper to the session grid.

#include "app/specctra/session_finishing.h"

#include <gtest/gtest.h>

#include "app/combined/combined_fixture_support.h"
#include "routing/validation/routing_scope.h"

namespace router::app {
namespace {

using testing::kMm;

routing::RoutingScope ScopeOf(const Board& board) { return routing::ResolveRoutingScope(board, {"A", "B", "C"}); }

TEST(SnapForSessionTest, AnEmptyPreviewChangesNothing) {
  const Board board = testing::PairBoard();
  const SessionSnap snap = SnapForSession(board, ScopeOf(board), testing::PairConfig(), routing::RoutePreview{});
  EXPECT_TRUE(snap.held);
  EXPECT_EQ(snap.preview, routing::RoutePreview{});
  EXPECT_TRUE(snap.notes.empty());
}

TEST(SnapForSessionTest, HundredNanometreGridRoundsHalvesAwayFromZero) {
  Board board = testing::PairBoard();
  routing::RoutingConfig config = testing::PairConfig();
  config.output_resolution = 100;
  routing::RoutePreview preview;
  preview.segments = {routing::RouteSegment{{50, -50}, {149, 250}, 0, 250000, 3}};
  const SessionSnap snap = SnapForSession(board, ScopeOf(board), config, preview);
  ASSERT_TRUE(snap.held);
  ASSERT_EQ(snap.preview.segments.size(), 1u);
  EXPECT_EQ(snap.preview.segments[0].start, (Point{100, -100}));
  EXPECT_EQ(snap.preview.segments[0].end, (Point{100, 300}));
  ASSERT_EQ(snap.notes.size(), 1u);
  EXPECT_EQ(snap.notes[0].code, "SESSION_QUANTIZED");
}

TEST(SnapForSessionTest, SnappingThatOpensAConnectionIsRefused) {
  Board board = testing::PairBoard();
  routing::RoutingConfig config = testing::PairConfig();
  // On a 3 mm grid the track moves off both of its pads.
  config.output_resolution = 3 * kMm;
  routing::RoutePreview preview;
  preview.segments = {routing::RouteSegment{{2 * kMm, 5 * kMm}, {18 * kMm, 5 * kMm}, 0, 250000, 1}};
  const SessionSnap snap = SnapForSession(board, ScopeOf(board), config, preview);
  EXPECT_FALSE(snap.held);
  EXPECT_TRUE(snap.preview.segments.empty());
  EXPECT_TRUE(snap.notes.empty());
  EXPECT_EQ(snap.connections_parted, 1u);
}

TEST(SnapForSessionTest, MovesAreReportedInTheNote) {
  Board board = testing::PairBoard();
  routing::RoutingConfig config = testing::PairConfig();
  config.output_resolution = 100;
  routing::RoutePreview preview;
  preview.segments = {routing::RouteSegment{{2 * kMm + 30, 5 * kMm + 40}, {18 * kMm, 5 * kMm}, 0, 250000, 1}};
  const SessionSnap snap = SnapForSession(board, ScopeOf(board), config, preview);
  ASSERT_TRUE(snap.held);
  ASSERT_EQ(snap.notes.size(), 1u);
  EXPECT_EQ(snap.notes[0].message,
            "1 point(s) moved to the session's 100 nm grid, at most 50 nm, and the copper judged again");
}

}  // namespace
}  // namespace router::app
