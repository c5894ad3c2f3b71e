#include <gtest/gtest.h>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

SketchRoomCertificate Certificate(int64_t room, std::vector<int32_t> nets = {}) {
  SketchRoomCertificate c;
  c.found = true;
  c.room = room;
  c.layer = 1;
  c.layer_name = "B.Cu";
  c.cut_first = {-1500000, 2000000};
  c.cut_second = {1234567, -5000};
  c.nets = std::move(nets);
  return c;
}

TEST(RoomSentenceTest, MillimetreTexts) {
  struct Case {
    double nm;
    const char* text;
  };
  for (const Case& c : {Case{1234567, "1.235"}, Case{-5000, "-0.005"}, Case{0, "0.000"}, Case{1, "0.000"},
                        Case{-1500000, "-1.500"}, Case{2305843009213693951.0, "2305843009213.694"}}) {
    EXPECT_EQ(sketch::MmText(c.nm), c.text) << c.nm;
  }
  EXPECT_EQ(sketch::PointText({-1500000, 2000000}), "(-1.500, 2.000)");
  EXPECT_EQ(sketch::CutText(Certificate(0)), "the cut between (-1.500, 2.000) and (1.235, -0.005) on B.Cu");
}

TEST(RoomSentenceTest, TheSixCases) {
  const std::string cut = "the cut between (-1.500, 2.000) and (1.235, -0.005) on B.Cu";
  const SketchRoomCertificate none;
  struct Case {
    const char* name;
    SketchRoomCertificate laid, bare;
    std::vector<std::string> names;
    std::string sentence;
  };
  const Case cases[] = {
      {"no way on the bare board", Certificate(5), none, {"A"}, "no way through the partition between its pads"},
      {"bound on the bare board", Certificate(-1), Certificate(-250000), {},
       "bound by the room: short by 0.250 mm at " + cut + ", on the bare board"},
      {"walled in, no way", none, Certificate(0), {"A"}, "walled in: no way through the partition as the copper stands"},
      {"walled in by names", Certificate(-300000), Certificate(10), {"A", "B"},
       "walled in by A, B across " + cut + "; the widest way left is short by 0.300 mm"},
      {"empty names fall through", Certificate(-300000), Certificate(10), {"", ""},
       "walled in: the widest way left is short by 0.300 mm at " + cut},
      {"1 nm short hides in three decimals", Certificate(-1), Certificate(10), {},
       "walled in: the widest way left is short by 0.000 mm at " + cut},
      {"room 0 is room to spare", Certificate(0), Certificate(10), {"A"},
       "the room allows it: 0.000 mm to spare at " + cut + "; the search did not find the way"},
  };
  for (const Case& c : cases) EXPECT_EQ(RoomSentence(c.laid, c.bare, c.names), c.sentence) << c.name;
  // A leading empty name adds no separator.
  EXPECT_EQ(RoomSentence(Certificate(-1000000), Certificate(1), {"", "GND"}),
            "walled in by GND across " + cut + "; the widest way left is short by 1.000 mm");
}

TEST(RoomSentenceTest, FromABoardAndAReport) {
  const Board board = testing::FixtureBoard(10 * testing::kMm, 10 * testing::kMm, {"GND", "VCC"});
  SketchConnectionReport report;
  EXPECT_EQ(RoomSentence(board, report), "");
  report.room = Certificate(-2000000, {2, -1, 1});
  EXPECT_EQ(RoomSentence(board, report), "");  // one certificate only
  report.bare_room = Certificate(1);
  EXPECT_EQ(RoomSentence(board, report), "walled in by VCC, net -1, GND across the cut between (-1.500, 2.000) "
                                         "and (1.235, -0.005) on B.Cu; the widest way left is short by 2.000 mm");
  EXPECT_EQ(sketch::NetNameOf(board, 1), "GND");
  EXPECT_EQ(sketch::NetNameOf(board, 7), "net 7");
  EXPECT_EQ(sketch::NetNameOf(board, 0), "");  // the board's unnamed net 0
}

}  // namespace
}  // namespace router::routing
