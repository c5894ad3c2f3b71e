// The search display, driven by a hand-set clock.

#include "routing/model/routing_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "routing/model/routing_control_support.h"

namespace router::routing {
namespace {

using testing::ManualClock;

std::vector<RouteSegment> Batch(std::size_t count, int64_t tag) {
  std::vector<RouteSegment> segments;
  for (std::size_t i = 0; i < count; ++i) {
    segments.push_back(RouteSegment{{tag, static_cast<int64_t>(i)}, {tag, static_cast<int64_t>(i) + 1}, 0, 1, 1});
  }
  return segments;
}

class SearchDisplayTest : public ::testing::Test {
 protected:
  ManualClock clock;
  RoutingControl control{clock.Source()};
};

TEST_F(SearchDisplayTest, ConstructionPublishesTheFirstPicture) {
  SearchDisplay display(&control, "Grid", 12, Batch(300, 0), {"F.Cu", "B.Cu"}, 250000);
  EXPECT_EQ(control.SearchRevision(), 1u);
  const SearchPreview picture = control.SearchSnapshot();
  EXPECT_EQ(picture.kind, "Grid");
  EXPECT_EQ(picture.net_id, 12);
  EXPECT_EQ(picture.ordinal, 1u);
  EXPECT_TRUE(picture.active);
  EXPECT_EQ(picture.endpoints, Batch(256, 0));
  EXPECT_EQ(picture.layers, (std::vector<std::string>{"F.Cu", "B.Cu"}));
  EXPECT_EQ(picture.label, "Grid search 1 on net 12: 0 expanded");
  EXPECT_EQ(picture.counter_label, "Expanded: 0");
  EXPECT_EQ(picture.budget_label, "0 / 250000 expansions");
  EXPECT_EQ(picture.limit_estimate, "Estimating...");
  EXPECT_TRUE(picture.frontier.empty() && picture.candidate.empty() && picture.explored.empty());
}

TEST_F(SearchDisplayTest, DisplaysNumberTheirSearches) {
  for (uint64_t expected = 1; expected <= 3; ++expected) {
    SearchDisplay display(&control, "Sketch", 4, {}, {}, std::nullopt);
    EXPECT_EQ(control.SearchSnapshot().ordinal, expected);
  }
  // A mirrored picture moves the numbering on.
  RoutingProgress remote;
  remote.search.ordinal = 50;
  control.Mirror(remote);
  SearchDisplay after_mirror(&control, "Grid", 4, {}, {}, std::nullopt);
  EXPECT_EQ(control.SearchSnapshot().ordinal, 51u);
}

TEST_F(SearchDisplayTest, OrdinalIsNeverHandedOutTwice) {
  // Another publisher replaces the live picture with an older number while a
  // display is still running; the next display must not repeat an ordinal.
  SearchDisplay first(&control, "Grid", 1, {}, {}, std::nullopt);
  EXPECT_EQ(control.SearchSnapshot().ordinal, 1u);
  control.PublishSearch(SearchPreview{});
  SearchDisplay second(&control, "Grid", 2, {}, {}, std::nullopt);
  EXPECT_EQ(control.SearchSnapshot().ordinal, 2u);
}

TEST_F(SearchDisplayTest, NumberingRestartsAfterReset) {
  { SearchDisplay display(&control, "Grid", 1, {}, {}, std::nullopt); }
  { SearchDisplay display(&control, "Grid", 1, {}, {}, std::nullopt); }
  control.Reset();
  SearchDisplay display(&control, "Grid", 1, {}, {}, std::nullopt);
  EXPECT_EQ(control.SearchSnapshot().ordinal, 1u);
}

TEST_F(SearchDisplayTest, DueOnEvery64thExpansionAfter200Milliseconds) {
  SearchDisplay display(&control, "Grid", 1, {}, {}, std::nullopt);
  const uint64_t reads = clock.Reads();
  EXPECT_FALSE(display.Due(63));
  EXPECT_FALSE(display.Due(65));
  EXPECT_EQ(clock.Reads(), reads) << "off-mask counts never read the clock";
  EXPECT_FALSE(display.Due(0)) << "0 passes the mask but nothing is due yet";
  EXPECT_FALSE(display.Due(128));
  clock.Advance(199'999'999);
  EXPECT_FALSE(display.Due(128));
  EXPECT_FALSE(display.Due(129));
  clock.Advance(1);
  EXPECT_TRUE(display.Due(192));
  EXPECT_FALSE(display.Due(193));
  display.Publish({}, {});
  EXPECT_FALSE(display.Due(256)) << "the interval restarts at each picture";
  EXPECT_EQ(control.SearchSnapshot().expanded, 193u) << "every Due stores its count";
}

TEST_F(SearchDisplayTest, RecordKeepsTheFirst64ReversedAndFadesOlderBatches) {
  SearchDisplay display(&control, "Grid", 1, {}, {}, std::nullopt);
  display.Record({});
  display.Publish({}, {});
  EXPECT_TRUE(control.SearchSnapshot().explored.empty());

  display.Record(Batch(100, 1));
  display.Publish({}, {});
  SearchPreview picture = control.SearchSnapshot();
  ASSERT_EQ(picture.explored.size(), 64u);
  EXPECT_EQ(picture.explored.front(), Batch(64, 1).back());
  EXPECT_EQ(picture.explored.back(), Batch(1, 1).front());
  EXPECT_EQ(picture.explored_opacity, std::vector<uint8_t>(64, 200));

  for (int64_t tag = 2; tag <= 5; ++tag) display.Record(Batch(2, tag));
  display.Publish({}, {});
  picture = control.SearchSnapshot();
  // The last four batches, oldest first: tags 2..5 at 50, 100, 150, 200.
  ASSERT_EQ(picture.explored.size(), 8u);
  EXPECT_EQ(picture.explored_opacity, (std::vector<uint8_t>{50, 50, 100, 100, 150, 150, 200, 200}));
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(picture.explored[i].start.x, static_cast<int64_t>(2 + i / 2));
  EXPECT_EQ(picture.explored[0].start.y, 1) << "each batch reversed";
}

TEST_F(SearchDisplayTest, PublishCutsFrontierAndCandidate) {
  SearchDisplay display(&control, "Grid", 3, {}, {}, 1000);
  display.Due(640);
  display.Publish(Batch(300, 1), Batch(10, 2));
  const SearchPreview picture = control.SearchSnapshot();
  EXPECT_EQ(picture.frontier, Batch(256, 1));
  EXPECT_EQ(picture.candidate, Batch(10, 2));
  EXPECT_EQ(picture.label, "Grid search 1 on net 3: 640 expanded");
  EXPECT_EQ(picture.counter_label, "Expanded: 640");
  EXPECT_EQ(picture.budget_label, "640 / 1000 expansions");
}

TEST_F(SearchDisplayTest, EstimateTexts) {
  {
    SearchDisplay display(&control, "Grid", 3, {}, {}, std::nullopt);
    display.Due(64);
    display.Publish({}, {});
    EXPECT_EQ(control.SearchSnapshot().budget_label, "Limit not reported");
    EXPECT_EQ(control.SearchSnapshot().limit_estimate, "Unknown");
  }
  {
    SearchDisplay display(&control, "Grid", 3, {}, {}, 1000);
    display.Due(1000);
    display.Publish({}, {});
    EXPECT_EQ(control.SearchSnapshot().limit_estimate, "Limit reached");
    display.Due(1200);
    display.Publish({}, {});
    EXPECT_EQ(control.SearchSnapshot().limit_estimate, "Limit reached");
  }
  {
    SearchDisplay display(&control, "Grid", 3, {}, {}, 1000);
    clock.AdvanceSeconds(4);
    display.Due(250);
    display.Publish({}, {});
    EXPECT_EQ(control.SearchSnapshot().limit_estimate, "~12 s at current rate");
  }
}

TEST_F(SearchDisplayTest, PausesOfTheRunDoNotCountAsSearching) {
  SearchDisplay display(&control, "Grid", 3, {}, {}, 1000);
  clock.AdvanceSeconds(5);
  control.SetPaused(true);
  clock.AdvanceSeconds(10);
  control.SetPaused(false);
  clock.AdvanceSeconds(5);
  display.Due(500);
  display.Publish({}, {});
  // 10 s of searching for half the budget: 10 s more, not 20.
  EXPECT_EQ(control.SearchSnapshot().limit_estimate, "~10 s at current rate");
}

TEST_F(SearchDisplayTest, PauseBeforeTheSearchStartedIsNotSubtracted) {
  control.SetPaused(true);
  clock.AdvanceSeconds(30);
  SearchDisplay display(&control, "Grid", 3, {}, {}, 1000);  // constructed while paused
  control.SetPaused(false);
  clock.AdvanceSeconds(6);
  display.Due(500);
  display.Publish({}, {});
  EXPECT_EQ(control.SearchSnapshot().limit_estimate, "~6 s at current rate");
}

TEST_F(SearchDisplayTest, DestructionPublishesTheFinishedPicture) {
  auto display = std::make_unique<SearchDisplay>(&control, "Sketch", -1, Batch(2, 0), std::vector<std::string>{},
                                                 500);
  display->Due(64);
  display->Publish(Batch(3, 1), Batch(4, 2));
  display->Due(100);  // counted after the last picture
  const uint64_t revision = control.SearchRevision();
  display.reset();
  EXPECT_EQ(control.SearchRevision(), revision + 1);
  const SearchPreview picture = control.SearchSnapshot();
  EXPECT_FALSE(picture.active);
  EXPECT_EQ(picture.limit_estimate, "Search finished");
  EXPECT_EQ(picture.frontier, Batch(3, 1));
  EXPECT_EQ(picture.candidate, Batch(4, 2));
  EXPECT_EQ(picture.expanded, 100u);
  EXPECT_EQ(picture.label, "Sketch search 1 on net -1: 100 expanded");
}

TEST(SearchDisplayWithoutControlTest, PublishesNothingEver) {
  SearchDisplay display(nullptr, "Grid", 1, Batch(3, 0), {"F.Cu"}, 10);
  EXPECT_FALSE(display.Due(0));
  EXPECT_FALSE(display.Due(64));
  display.Record(Batch(5, 1));
  display.Publish(Batch(5, 2), Batch(5, 3));
}

}  // namespace
}  // namespace router::routing
