// The pictures a control publishes: live copper and its revisions, flattened
// arcs, connectivity summaries and the trimmed search picture.

#include "routing/model/routing_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace router::routing {
namespace {

std::vector<RouteSegment> Segments(std::size_t count) {
  std::vector<RouteSegment> segments;
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = static_cast<int64_t>(i) * 1000;
    segments.push_back(RouteSegment{{x, 0}, {x + 1000, 0}, 0, 200, static_cast<int32_t>(i % 7)});
  }
  return segments;
}

TEST(RoutingCopperTest, AppendStepsTheRevisionOnlyForCopper) {
  RoutingControl control;
  control.AppendCopper({}, {});
  EXPECT_EQ(control.CopperRevision(), 0u);
  control.AppendCopper(Segments(1), {});
  EXPECT_EQ(control.CopperRevision(), 1u);
  const std::vector<RouteVia> vias{RouteVia{{1, 1}, 600, 300, 2, 0, 1}};
  control.AppendCopper(Segments(2), vias);
  const RoutingPreview copper = control.CopperSnapshot();
  EXPECT_EQ(copper.revision, control.CopperRevision());
  EXPECT_EQ(copper.revision, 2u);
  ASSERT_EQ(copper.segments.size(), 3u);
  EXPECT_EQ(copper.segments[0], Segments(1)[0]);
  EXPECT_EQ(copper.segments[2], Segments(2)[1]);
  EXPECT_EQ(copper.vias, vias);
  EXPECT_TRUE(copper.arcs.empty() && copper.arc_segments.empty());
}

TEST(RoutingCopperTest, ReplaceFlattensArcsIntoJoinedPieces) {
  RoutingControl control;
  // A quarter circle of radius 10 mm about the origin.
  const int64_t r = 10'000'000;
  const auto mid = static_cast<int64_t>(std::llround(r / std::sqrt(2.0)));
  const RouteArc arc{{r, 0}, {mid, mid}, {0, r}, 1, 250'000, 9};
  control.ReplaceCopper(Segments(2), {}, {arc}, NegotiationProgress{});
  const RoutingPreview copper = control.CopperSnapshot();
  EXPECT_EQ(copper.revision, control.CopperRevision());
  EXPECT_EQ(copper.segments, Segments(2));
  ASSERT_EQ(copper.arcs.size(), 1u);
  const std::vector<RouteSegment>& pieces = copper.arc_segments;
  ASSERT_GT(pieces.size(), 1u);
  EXPECT_EQ(pieces.front().start, arc.start);
  EXPECT_EQ(pieces.back().end, arc.end);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].layer, arc.layer);
    EXPECT_EQ(pieces[i].width, arc.width);
    EXPECT_EQ(pieces[i].net, arc.net);
    if (i > 0) {
      EXPECT_EQ(pieces[i].start, pieces[i - 1].end) << "pieces join end to end";
    }
    // Every piece stays near the circle.
    const double radius = std::hypot(static_cast<double>(pieces[i].end.x), static_cast<double>(pieces[i].end.y));
    EXPECT_NEAR(radius, static_cast<double>(r), 1000.0);
  }

  // A later append adds no arcs; the flattening stays with the arcs.
  control.AppendCopper(Segments(1), {});
  EXPECT_EQ(control.CopperSnapshot().arc_segments, pieces);
  // An arc that cannot be covered is kept, with no pieces.
  const RouteArc straight{{0, 0}, {5, 0}, {10, 0}, 0, 100, 1};
  control.ReplaceCopper({}, {}, {straight}, NegotiationProgress{});
  EXPECT_EQ(control.CopperSnapshot().arcs.size(), 1u);
  EXPECT_TRUE(control.CopperSnapshot().arc_segments.empty());
}

TEST(RoutingCopperTest, ReplaceSetsNegotiationAndClearsProvisionalUnlessProvisional) {
  RoutingControl control;
  control.PublishBoardConnectivity(10, 4, true);
  const NegotiationProgress provisional{true, 3, 2, 1, 0};
  control.ReplaceCopper({}, {}, {}, provisional);
  EXPECT_TRUE(control.ProvisionalBoardConnectivity().known) << "provisional copper keeps it";
  EXPECT_EQ(control.Snapshot().negotiation, provisional);
  EXPECT_EQ(control.CopperSnapshot().negotiation, provisional);

  const NegotiationProgress settled{false, 0, 0, 0, 0};
  control.ReplaceCopper({}, {}, {}, settled);
  EXPECT_FALSE(control.ProvisionalBoardConnectivity().known);
  EXPECT_EQ(control.Snapshot().negotiation, settled);
  EXPECT_EQ(control.CopperRevision(), 2u);
}

TEST(RoutingCopperTest, ResetCopperAlwaysStepsAndKeepsFinalConnectivity) {
  RoutingControl control;
  control.ResetCopper();
  EXPECT_EQ(control.CopperRevision(), 1u) << "steps even when already empty";
  control.PublishBoardConnectivity(10, 3, false);
  control.PublishBoardConnectivity(10, 2, true);
  control.ReplaceCopper(Segments(3), {}, {}, NegotiationProgress{true, 1, 1, 1, 1});
  control.ResetCopper();
  EXPECT_EQ(control.CopperRevision(), 3u);
  const RoutingPreview copper = control.CopperSnapshot();
  EXPECT_TRUE(copper.segments.empty() && copper.vias.empty() && copper.arcs.empty() && copper.arc_segments.empty());
  EXPECT_EQ(copper.negotiation, NegotiationProgress{});
  EXPECT_EQ(control.Snapshot().negotiation, NegotiationProgress{});
  EXPECT_TRUE(control.BoardConnectivity().known);
  EXPECT_EQ(control.BoardConnectivity().remaining, 3u);
  EXPECT_EQ(control.ProvisionalBoardConnectivity(), ConnectivitySummary{});
}

TEST(RoutingConnectivityTest, SummaryTexts) {
  struct Case {
    uint64_t total;
    uint64_t remaining;
    uint64_t stored_total;
    float fraction;
    std::string_view text;
  };
  const Case cases[] = {
      {10, 3, 10, 0.7f, "7 / 10 connected (70%) - 3 remaining"},
      {1, 0, 1, 1.0f, "1 / 1 connected (100%) - 0 remaining"},
      {3, 1, 3, 2.0f / 3.0f, "2 / 3 connected (66%) - 1 remaining"},  // truncated, not rounded
      {0, 0, 0, 1.0f, "0 / 0 connected (100%) - 0 remaining"},
      {5, 8, 8, 0.0f, "0 / 8 connected (0%) - 8 remaining"},
      {1000, 1, 1000, 0.999f, "999 / 1000 connected (99%) - 1 remaining"},
  };
  for (const Case& c : cases) {
    RoutingControl control;
    control.PublishBoardConnectivity(c.total, c.remaining, false);
    const ConnectivitySummary summary = control.BoardConnectivity();
    EXPECT_TRUE(summary.known);
    EXPECT_EQ(summary.total, c.stored_total);
    EXPECT_EQ(summary.remaining, c.remaining);
    EXPECT_FLOAT_EQ(summary.connected_fraction, c.fraction);
    EXPECT_EQ(summary.text, c.text);
  }
}

TEST(RoutingConnectivityTest, FinalConnectivityClearsProvisional) {
  RoutingControl control;
  control.PublishBoardConnectivity(10, 5, true);
  EXPECT_FALSE(control.BoardConnectivity().known);
  EXPECT_EQ(control.ProvisionalBoardConnectivity().text, "5 / 10 connected (50%) - 5 remaining");
  control.PublishBoardConnectivity(10, 4, false);
  EXPECT_EQ(control.BoardConnectivity().text, "6 / 10 connected (60%) - 4 remaining");
  EXPECT_EQ(control.ProvisionalBoardConnectivity(), ConnectivitySummary{});
}

TEST(RoutingSearchPictureTest, PublishTrimsEveryListTo256) {
  RoutingControl control;
  SearchPreview big;
  big.explored = Segments(1000);
  big.explored_opacity.assign(1000, 150);
  big.frontier = Segments(300);
  big.candidate = Segments(257);
  big.endpoints = Segments(999);
  control.PublishSearch(big);
  EXPECT_EQ(control.SearchRevision(), 1u);
  SearchPreview stored = control.SearchSnapshot();
  EXPECT_EQ(stored.explored.size(), 256u);
  EXPECT_EQ(stored.explored_opacity.size(), 256u);
  EXPECT_EQ(stored.frontier.size(), 256u);
  EXPECT_EQ(stored.candidate.size(), 256u);
  EXPECT_EQ(stored.endpoints.size(), 256u);
  EXPECT_EQ(stored.frontier.back(), Segments(256).back()) << "the first entries are kept";

  SearchPreview small;
  small.explored = Segments(10);
  small.explored_opacity.assign(20, 200);
  control.PublishSearch(small);
  EXPECT_EQ(control.SearchRevision(), 2u);
  stored = control.SearchSnapshot();
  EXPECT_EQ(stored.explored.size(), 10u);
  EXPECT_EQ(stored.explored_opacity.size(), 10u);

  SearchPreview fewer_opacities;
  fewer_opacities.explored = Segments(10);
  fewer_opacities.explored_opacity.assign(3, 50);
  control.PublishSearch(fewer_opacities);
  EXPECT_EQ(control.SearchSnapshot().explored_opacity.size(), 3u) << "shorter lists are not padded";
}

}  // namespace
}  // namespace router::routing
