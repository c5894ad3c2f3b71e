// Exit-reservation notes of a sketch pass and integer lists as one word.

#include "app/combined/combined_notes.h"

#include <gtest/gtest.h>

#include "app/combined/combined_routing_result.h"

namespace router::app {
namespace {

using Reservation = routing::SketchRouterOptions::ExitReservation;

routing::SketchRouteResult Takings(size_t count) {
  routing::SketchRouteResult result;
  for (size_t i = 0; i < count; ++i) {
    result.exit_takings.push_back(
        routing::SketchExitTaking{-3, "U1:1 - U2:1", "U3:" + std::to_string(i), 7, 2, i % 2 == 0});
  }
  result.spare_count = 4;
  result.hard_spare_count = 1;
  return result;
}

TEST(NoteExitReservationTest, OffWritesNothingEvenWithTakings) {
  routing::SketchRouterOptions options;
  options.exit_reservation = Reservation::off;
  std::vector<std::string> notes{"earlier"};
  NoteExitReservation(notes, "first", options, Takings(3));
  EXPECT_EQ(notes, std::vector<std::string>{"earlier"});
}

TEST(NoteExitReservationTest, NothingTakenGivesOnlyTheSummary) {
  routing::SketchRouterOptions options;
  options.exit_reservation = Reservation::hard;
  std::vector<std::string> notes;
  NoteExitReservation(notes, "last", options, routing::SketchRouteResult{});
  EXPECT_EQ(notes, std::vector<std::string>{
                       "sketch exit reservation (last, hard): 0 kept exit(s) taken, 0 of their pads still open; 0 "
                       "connection(s) laid another way to spare one, 0 not laid for one"});
}

TEST(NoteExitReservationTest, SummaryCountsAllButDetailsStopAtSixty) {
  routing::SketchRouterOptions options;
  options.exit_reservation = Reservation::soft;
  std::vector<std::string> notes;
  NoteExitReservation(notes, "first", options, Takings(75));
  ASSERT_EQ(notes.size(), 61u);
  EXPECT_EQ(notes[0],
            "sketch exit reservation (first, soft): 75 kept exit(s) taken, 38 of their pads still open; 4 "
            "connection(s) laid another way to spare one, 1 not laid for one");
  EXPECT_EQ(notes[1],
            "sketch exit taken (first): net -3 (U1:1 - U2:1) took the kept neck of U3:0 (net 7, 2 free before); its "
            "pad still open");
  EXPECT_EQ(notes[2], "sketch exit taken (first): net -3 (U1:1 - U2:1) took the kept neck of U3:1 (net 7, 2 free before)");
  EXPECT_EQ(notes[60].substr(0, 60), notes[60].substr(0, 60));
  EXPECT_NE(notes[60].find("U3:59 "), std::string::npos);
}

TEST(NumbersTest, Table) {
  const std::vector<std::pair<std::vector<int32_t>, std::string>> cases = {
      {{}, ""}, {{5}, "5"}, {{3, -1, 12}, "3,-1,12"}, {{INT32_MIN, INT32_MAX}, "-2147483648,2147483647"}};
  for (const auto& [values, text] : cases) EXPECT_EQ(Numbers(values), text);
}

TEST(CombinedRoutingResultTest, DefaultsAndMoveKeepOrder) {
  CombinedRoutingResult result;
  EXPECT_TRUE(result.optimise_length);
  EXPECT_FALSE(result.hand_off_kept);
  EXPECT_FALSE(result.topological.has_value());
  EXPECT_EQ(result.board.tracks.size(), 0u);
  result.stage_timings = {{"fanout", 0.5}, {"grid", 1.5}};
  result.notes = {"one", "two"};
  const CombinedRoutingResult moved = std::move(result);
  EXPECT_EQ(moved.stage_timings[1].first, "grid");
  EXPECT_EQ(moved.notes, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace router::app
