// Removing fanout copper no route used.

#include "app/combined/idle_fanouts.h"

#include <gtest/gtest.h>

#include <functional>

namespace router::app {
namespace {

constexpr int64_t kMm = 1000000;

Track Front(Point a, Point b, int32_t net = 1) { return Track{a, b, 200000, "F.Cu", net, "A"}; }
Track Back(Point a, Point b, int32_t net = 1) { return Track{a, b, 200000, "B.Cu", net, "A"}; }
Via ThroughVia(Point at, int32_t net = 1) { return Via{at, 400000, 200000, {"F.Cu", "B.Cu"}, net, "A"}; }
routing::RouteSegment Segment(Point a, Point b, routing::RoutingLayer layer = 0) {
  return routing::RouteSegment{a, b, layer, 200000, 1};
}

CombinedRoutingResult Result() {
  CombinedRoutingResult result;
  result.board.nets = {Net{0, ""}, Net{1, "A"}};
  result.board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}};
  result.grid.config.stackup = routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return result;
}

// A grid fanout of one via at (5, 5) mm with its segment from (4, 4) mm.
CombinedRoutingResult GridFanout() {
  CombinedRoutingResult result = Result();
  routing::GridArrayFanoutResult fanout;
  fanout.preview.vias = {routing::RouteVia{{5 * kMm, 5 * kMm}, 400000, 200000, 1, 0, 1}};
  fanout.preview.segments = {Segment({4 * kMm, 4 * kMm}, {5 * kMm, 5 * kMm})};
  result.grid_fanout = fanout;
  result.board.vias = {ThroughVia({5 * kMm, 5 * kMm})};
  result.board.tracks = {Front({4 * kMm, 4 * kMm}, {5 * kMm, 5 * kMm})};
  return result;
}

TEST(DropIdleFanoutViasTest, WithoutAGridFanoutNothingIsTouched) {
  CombinedRoutingResult result = Result();
  result.escape_stubs_dropped = 7;
  routing::GridArrayEscapeResult escape;
  escape.stubs = {routing::GridArrayEscapeStub{"U1:A1 A", 1, 0, 0, "north", {}, {1, 1}, false, {Segment({0, 0}, {1, 1})}}};
  result.grid_escape = escape;
  result.board.tracks = {Front({0, 0}, {1, 1})};
  DropIdleFanoutVias(result);
  EXPECT_EQ(result.escape_stubs_dropped, 7u);
  EXPECT_EQ(result.board.tracks.size(), 1u);
  EXPECT_TRUE(result.notes.empty());
}

TEST(DropIdleFanoutViasTest, AViaWithOnlyItsOwnSegmentGoesWithIt) {
  CombinedRoutingResult result = GridFanout();
  DropIdleFanoutVias(result);
  EXPECT_TRUE(result.board.vias.empty());
  EXPECT_TRUE(result.board.tracks.empty());
  EXPECT_EQ(result.grid_fanout->idle_vias_dropped, 1u);
  EXPECT_EQ(result.notes, std::vector<std::string>{"1 fanout via(s) and 0 escape stub(s) no route reached were dropped."});
}

TEST(DropIdleFanoutViasTest, ViasInUseStayAndNothingIdleGivesNoNote) {
  const std::vector<std::pair<std::string, std::function<void(CombinedRoutingResult&)>>> cases = {
      {"a route on the back", [](CombinedRoutingResult& r) { r.board.tracks.push_back(Back({5 * kMm, 5 * kMm}, {9 * kMm, 5 * kMm})); }},
      {"a pour of its net on the back",
       [](CombinedRoutingResult& r) {
         Zone zone;
         zone.net = 1;
         zone.layers = {"B.Cu"};
         zone.fills = {{{0, 0}, {10 * kMm, 0}, {10 * kMm, 10 * kMm}, {0, 10 * kMm}}};
         r.board.zones = {zone};
       }},
  };
  for (const auto& [name, change] : cases) {
    CombinedRoutingResult result = GridFanout();
    change(result);
    result.grid_fanout->idle_vias_dropped = 3;
    result.escape_stubs_dropped = 3;
    DropIdleFanoutVias(result);
    EXPECT_EQ(result.board.vias.size(), 1u) << name;
    EXPECT_EQ(result.grid_fanout->idle_vias_dropped, 0u) << name;
    EXPECT_EQ(result.escape_stubs_dropped, 0u) << name;
    EXPECT_TRUE(result.notes.empty()) << name;
  }
}

TEST(DropIdleFanoutViasTest, ASegmentSharedWithARouteStaysWithoutItsVia) {
  CombinedRoutingResult result = GridFanout();
  result.board.tracks.push_back(Front({5 * kMm, 5 * kMm}, {9 * kMm, 5 * kMm}));
  DropIdleFanoutVias(result);
  EXPECT_TRUE(result.board.vias.empty());
  EXPECT_EQ(result.board.tracks.size(), 2u);
}

TEST(DropIdleFanoutViasTest, EscapeStubsAreDroppedUnlessARouteEndsAtTheExit) {
  for (const bool reached : {true, false}) {
    CombinedRoutingResult result = GridFanout();
    result.board.tracks.push_back(Back({5 * kMm, 5 * kMm}, {9 * kMm, 5 * kMm}));  // the via is in use
    routing::PadNeckEscapeResult neck;
    const Point exit{2 * kMm, 0};
    neck.stubs = {routing::GridArrayEscapeStub{"U1:1 A", 1, 0, 0, "outward", {0, 0}, exit, true,
                                               {Segment({0, 0}, {1 * kMm, 0}), Segment({1 * kMm, 0}, exit)}}};
    result.neck_escape = neck;
    result.board.tracks.push_back(Front({0, 0}, {1 * kMm, 0}));
    result.board.tracks.push_back(Front({1 * kMm, 0}, exit));
    // A route passing through the exit without ending there does not reach it.
    result.board.tracks.push_back(reached ? Front(exit, {2 * kMm, 3 * kMm}) : Front({1500000, 0}, {3 * kMm, 0}));
    DropIdleFanoutVias(result);
    EXPECT_EQ(result.escape_stubs_dropped, reached ? 0u : 1u);
    EXPECT_EQ(result.board.tracks.size(), reached ? 5u : 3u);
    if (!reached) {
      EXPECT_EQ(result.notes,
                std::vector<std::string>{"0 fanout via(s) and 1 escape stub(s) no route reached were dropped."});
    }
  }
}

routing::FinePitchPadFanout FinePitch(Point pad, Point site) {
  routing::FinePitchPadFanout fanout;
  fanout.site = site;
  fanout.net_id = 1;
  fanout.layer_name = "F.Cu";
  fanout.neck = {Segment(pad, site)};
  return fanout;
}

TEST(DropIdleFinePitchFanoutsTest, StubThenViaThenNeck) {
  CombinedRoutingResult result = Result();
  routing::FinePitchFanoutResult fine;
  fine.fanouts = {FinePitch({0, 0}, {1 * kMm, 0})};
  fine.idle_vias_dropped = 2;
  result.fine_pitch_fanout = fine;
  result.board.tracks = {Front({0, 0}, {1 * kMm, 0}), Back({1 * kMm, 0}, {1 * kMm, 3 * kMm})};
  result.board.vias = {ThroughVia({1 * kMm, 0})};
  DropIdleFinePitchFanouts(result);
  EXPECT_TRUE(result.board.tracks.empty());
  EXPECT_TRUE(result.board.vias.empty());
  EXPECT_EQ(result.fine_pitch_fanout->idle_vias_dropped, 3u);  // added to
  EXPECT_EQ(result.fine_pitch_fanout->idle_necks_dropped, 1u);
  EXPECT_EQ(result.fine_pitch_fanout->idle_stubs_dropped, 1u);
  EXPECT_EQ(result.notes, std::vector<std::string>{"1 fine-pitch fanout via(s) no route used, 1 neck(s) and 1 access "
                                                   "stub(s) left joining nothing were dropped."});
}

TEST(DropIdleFinePitchFanoutsTest, AViaARouteUsesKeepsItsNeck) {
  CombinedRoutingResult result = Result();
  routing::FinePitchFanoutResult fine;
  fine.fanouts = {FinePitch({0, 0}, {1 * kMm, 0})};
  result.fine_pitch_fanout = fine;
  result.board.tracks = {Front({0, 0}, {1 * kMm, 0}), Back({1 * kMm, 0}, {1 * kMm, 3 * kMm})};
  result.board.vias = {ThroughVia({1 * kMm, 0}), ThroughVia({1 * kMm, 3 * kMm})};
  DropIdleFinePitchFanouts(result);
  EXPECT_EQ(result.board.tracks.size(), 2u);
  EXPECT_EQ(result.board.vias.size(), 2u);
  EXPECT_TRUE(result.notes.empty());
  EXPECT_EQ(result.fine_pitch_fanout->idle_vias_dropped, 0u);
}

TEST(DropIdleFinePitchFanoutsTest, ANeckFreedByALaterFanoutGoesInTheNextPass) {
  // Fanout B (no neck) has its via on fanout A's neck, whose own via is gone:
  // the first pass removes B's via after keeping A's neck for it, the second
  // pass removes A's neck, the third removes nothing.
  CombinedRoutingResult result = Result();
  routing::FinePitchFanoutResult fine;
  routing::FinePitchPadFanout b = FinePitch({0, 0}, {500000, 0});
  b.neck.clear();
  fine.fanouts = {FinePitch({0, 0}, {1 * kMm, 0}), b};
  result.fine_pitch_fanout = fine;
  result.board.tracks = {Front({0, 0}, {1 * kMm, 0})};
  result.board.vias = {ThroughVia({500000, 0})};
  DropIdleFinePitchFanouts(result);
  EXPECT_TRUE(result.board.tracks.empty());
  EXPECT_TRUE(result.board.vias.empty());
  EXPECT_EQ(result.fine_pitch_fanout->idle_vias_dropped, 1u);
  EXPECT_EQ(result.fine_pitch_fanout->idle_necks_dropped, 1u);
  ASSERT_EQ(result.notes.size(), 1u);
  // A second call finds nothing more and leaves no second note.
  DropIdleFinePitchFanouts(result);
  EXPECT_EQ(result.notes.size(), 1u);
}

}  // namespace
}  // namespace router::app
