// The hand-routed originals' copper carried by an outcome text onto the
// unrouted real boards.

#include <gtest/gtest.h>

#include <set>

#include "app/combined/hard_findings.h"
#include "app/combined/rip_up_texts.h"
#include "app/product/copper_text.h"
#include "kicad/kicad_reader.h"
#include "routing/pours/pour_boards.h"

namespace router::app {
namespace {

TEST(RipUpOutcomeBoardsTest, AnOutcomeRebuildsTheOriginalCopperExactly) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t boards = 0;
  for (const auto& path : routing::pour_testing::ZonedBoardPaths()) {
    const auto routed_path = routing::pour_testing::RoutedPath(path);
    if (!std::filesystem::exists(routed_path)) continue;
    SCOPED_TRACE(path.filename().string());
    ++boards;
    const Board unrouted = kicad::KicadReader().Read(path);
    const Board original = kicad::KicadReader().Read(routed_path);
    RipUpTransactionOutcome outcome;
    outcome.accepted = original;
    outcome.attempts_made = 1;
    const auto read = ParseRipUpOutcome(SerialiseRipUpOutcome(outcome), unrouted);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->accepted.has_value());
    const Board& rebuilt = *read->accepted;
    EXPECT_EQ(OrderedCopper(rebuilt), OrderedCopper(original));
    EXPECT_EQ(rebuilt.tracks.size(), original.tracks.size());
    EXPECT_EQ(rebuilt.arcs.size(), original.arcs.size());
    EXPECT_EQ(rebuilt.vias.size(), original.vias.size());
    EXPECT_EQ(rebuilt.footprints.size(), unrouted.footprints.size());
    EXPECT_TRUE(NetsWithDifferentCopper(rebuilt, original).empty());

    std::set<int32_t> nets;
    for (const Track& t : original.tracks) nets.insert(t.net);
    for (const TrackArc& a : original.arcs) nets.insert(a.net);
    for (const Via& v : original.vias) nets.insert(v.net);
    EXPECT_EQ(NetsWithDifferentCopper(unrouted, original), std::vector<int32_t>(nets.begin(), nets.end()));
  }
  EXPECT_GE(boards, 7u);
}

}  // namespace
}  // namespace router::app
