#include "app/moves/move_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace router::app {
namespace {

using Kind = RecordCommand::Kind;

const std::string kHead = "%VELKANBROOK-RECORD 1\n";

TEST(ParseRecordTest, Faults) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 0: a record begins with %VELKANBROOK-RECORD 1"},
      {"\n; only a comment\n   \n", "line 3: a record begins with %VELKANBROOK-RECORD 1"},
      {"%VELKANBROOK-RECORD 2\n", "line 1: a record begins with %VELKANBROOK-RECORD 1"},
      {"%VELKANBROOK-RECORD 01\n", "line 1: a record begins with %VELKANBROOK-RECORD 1"},
      {"%VELKANBROOK-RECORD 1 x\n", "line 1: a record begins with %VELKANBROOK-RECORD 1"},
      {"PLACE U1 X0 Y0 A0\n", "line 1: a record begins with %VELKANBROOK-RECORD 1"},
      {kHead + "%VELKANBROOK-RECORD 1\n", "line 2: unknown command %VELKANBROOK-RECORD"},
      {kHead + "Jump U1\n", "line 2: unknown command Jump"},
      {kHead + "move U1 x1\n", "line 2: MOVE takes a part, X<mm> and Y<mm>"},
      {kHead + "moveto U1 Y1 X1\n", "line 2: MOVETO takes a part, X<mm> and Y<mm>"},
      {kHead + "MOVE U1 X Y1\n", "line 2: MOVE takes a part, X<mm> and Y<mm>"},
      {kHead + "ROT U1 A90\n", "line 2: ROT takes a part and an angle in degrees"},
      {kHead + "ROT U1 1.2345\n", "line 2: ROT takes a part and an angle in degrees"},
      {kHead + "PLACE U1 X1.1234567 Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "PLACE U1 X1e3 Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "PLACE U1 X1000000000 Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "PLACE U1 X. Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "PLACE U1 X1.2.3 Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "PLACE U1 X+ Y0 A0\n", "line 2: PLACE takes a part, X<mm>, Y<mm> and A<degrees>"},
      {kHead + "FLIP\n", "line 2: FLIP takes a part"},
      {kHead + "SWAP U1\n", "line 2: SWAP takes two parts"},
      {kHead + "REASSIGN U1 1\n", "line 2: REASSIGN takes a part and two of its pads"},
      {kHead + "ROUTE now\n", "line 2: ROUTE takes nothing"},
      {kHead + "RIPUP \"\"\nRELAY grid\n", "line 2: RIPUP takes a net, and may take two of its pads (as U1:4)"},
      {kHead + "RIPUP GND U1:4\n", "line 2: RIPUP takes a net, and may take two of its pads (as U1:4)"},
      {kHead + "RIPUP GND U1-4 C3:2\n", "line 2: RIPUP takes a net, and may take two of its pads (as U1:4)"},
      {kHead + "PREFER GND\n", "line 2: PREFER takes a net and a layer"},
      {kHead + "PREFER GND \"\"\n", "line 2: PREFER takes a net and a layer"},
      {kHead + "AVOID X0 Y0 R0\n", "line 2: AVOID takes X<mm>, Y<mm> and R<mm>, a radius above nothing"},
      {kHead + "AVOID X0 Y0 R-1\n", "line 2: AVOID takes X<mm>, Y<mm> and R<mm>, a radius above nothing"},
      {kHead + "RELAY grid\n", "line 2: RELAY lays again what RIPUP lines before it name; there are none"},
      {kHead + "RIPUP GND\nRELAY maze\n", "line 3: RELAY's engine is grid or sketch, not maze"},
      {kHead + "RIPUP GND\nRELAY grid SETTINGS\n",
       "line 3: RELAY takes an engine (grid or sketch), then SETTINGS and FROM with their values"},
      {kHead + "RIPUP GND\nRELAY grid ON abc\n", "line 3: RELAY takes SETTINGS and FROM, not ON"},
      {kHead + "RIPUP GND\nRELAY sketch\nRELAY sketch\n",
       "line 4: RELAY lays again what RIPUP lines before it name; there are none"},
      {kHead + "RIPUP GND\nPLACE U1 X0 Y0 A0\n; trailing\n", "line 4: a routing move ends with RELAY"},
      {kHead + "AVOID X0 Y0 R1", "line 2: a routing move ends with RELAY"},
      {kHead + "SWAP \"abc U2\n", "line 2: a quote is not closed"},
      {kHead + "SWAP \"abc\\\n", "line 2: a quote is not closed"},
      {kHead + "SWAP U1 \"\n", "line 2: a quote is not closed"},
  };
  for (const Case& c : cases) {
    const RecordParse parse = ParseRecord(c.text);
    EXPECT_EQ(parse.error, c.error) << c.text;
    EXPECT_TRUE(parse.commands.empty()) << c.text;
  }
}

TEST(ParseRecordTest, HeaderForms) {
  for (const std::string& text : {std::string("%velkanbrook-record 1\n"), std::string("\n; note\n%VELKANBROOK-RECORD 1\n"),
                                 std::string("%VELKANBROOK-RECORD 1 ; written by hand\n"),
                                 std::string("%VELKANBROOK-RECORD 1\r\nROUTE\r\n"),
                                 std::string("%VELKANBROOK-RECORD 1")}) {
    EXPECT_EQ(ParseRecord(text).error, "") << text;
  }
}

TEST(ParseRecordTest, CommandsAndTheirFields) {
  const std::string text = kHead +
                           "move U1 x1 y2\n"
                           "MOVETO U2 X-0.5 Y.5\n"
                           "ROT U3 -90\n"
                           "  PLACE U4 X1.123456 Y0 A0.5 ; reason: auto-place\n"
                           "FLIP J2 ;reason: by hand\n"
                           "SWAP R7 R9 ; Reason: by hand\n"
                           "REASSIGN U1 4 5\n"
                           "ROUTE\n"
                           "; reason: the nets of parts moved by hand\n"
                           "RIPUP \"GND\" ; reason: not this one\n"
                           "PREFER \"a\\\"b\" In1.Cu\n"
                           "AVOID X0 Y0 R0.000001\n"
                           "RIPUP GND U1:4 C3:2\n"
                           "RELAY GRID from abc settings def\n"
                           "RIPUP \"a;b\"\n"
                           "RELAY sketch SETTINGS x SETTINGS y\r\n";
  const RecordParse parse = ParseRecord(text);
  ASSERT_EQ(parse.error, "");
  const auto& c = parse.commands;
  ASSERT_EQ(c.size(), 15u);
  EXPECT_EQ(c[0].kind, Kind::Move);
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[0].text, "move U1 x1 y2");
  EXPECT_EQ(c[0].part, "U1");
  EXPECT_EQ(c[0].x, 1000000);
  EXPECT_EQ(c[0].y, 2000000);
  EXPECT_EQ(c[1].kind, Kind::MoveTo);
  EXPECT_EQ(c[1].x, -500000);
  EXPECT_EQ(c[1].y, 500000);
  EXPECT_EQ(c[2].kind, Kind::Rot);
  EXPECT_EQ(c[2].angle, -90000);
  EXPECT_EQ(c[3].kind, Kind::Place);
  EXPECT_EQ(c[3].text, "  PLACE U4 X1.123456 Y0 A0.5");
  EXPECT_EQ(c[3].x, 1123456);
  EXPECT_EQ(c[3].angle, 500);
  EXPECT_TRUE(c[3].auto_place);
  EXPECT_FALSE(c[3].by_hand);
  EXPECT_EQ(c[4].kind, Kind::Flip);
  EXPECT_TRUE(c[4].by_hand);
  EXPECT_EQ(c[5].kind, Kind::Swap);
  EXPECT_EQ(c[5].other_part, "R9");
  EXPECT_FALSE(c[5].by_hand);  // the mark is case-sensitive
  EXPECT_EQ(c[6].kind, Kind::Reassign);
  EXPECT_EQ(c[6].pad, "4");
  EXPECT_EQ(c[6].other_pad, "5");
  EXPECT_EQ(c[7].kind, Kind::Route);
  EXPECT_EQ(c[8].kind, Kind::RipUp);
  EXPECT_EQ(c[8].net, "GND");
  EXPECT_EQ(c[8].line, 11);
  EXPECT_EQ(c[9].kind, Kind::Prefer);
  EXPECT_EQ(c[9].net, "a\"b");
  EXPECT_EQ(c[9].layer, "In1.Cu");
  EXPECT_EQ(c[10].kind, Kind::Avoid);
  EXPECT_EQ(c[10].radius, 1);
  EXPECT_EQ(c[11].pad, "U1:4");
  EXPECT_EQ(c[11].other_pad, "C3:2");
  EXPECT_EQ(c[12].kind, Kind::Relay);
  EXPECT_EQ(c[12].engine, "grid");
  EXPECT_EQ(c[12].from, "abc");
  EXPECT_EQ(c[12].settings, "def");
  EXPECT_EQ(c[12].reason, "the nets of parts moved by hand");
  EXPECT_EQ(c[13].net, "a;b");
  EXPECT_EQ(c[14].engine, "sketch");
  EXPECT_EQ(c[14].settings, "y");  // a key given twice keeps its later value
  EXPECT_EQ(c[14].reason, "");     // the reason went to the first RELAY
  EXPECT_EQ(c[14].text, "RELAY sketch SETTINGS x SETTINGS y");
}

TEST(ParseRecordTest, WordsAndComments) {
  const RecordParse parse = ParseRecord(kHead + "SWAP ab\"c d\"e a;b\nSWAP \"\" \\x\n");
  ASSERT_EQ(parse.error, "");
  ASSERT_EQ(parse.commands.size(), 2u);
  // `ab"c d"e` is one word; `a;b` is the word a and the comment b.
  EXPECT_EQ(parse.commands[0].part, "abc de");
  EXPECT_EQ(parse.commands[0].other_part, "a");
  EXPECT_EQ(parse.commands[0].text, "SWAP ab\"c d\"e a");
  EXPECT_EQ(parse.commands[1].part, "");
  EXPECT_EQ(parse.commands[1].other_part, "\\x");  // a backslash outside quotes is a plain character
}

// Records of random words and bytes: every one either reads or fails with
// the number of a line it has, and never throws.
TEST(ParseRecordTest, RandomRecordsReadOrFailWithALine) {
  const std::vector<std::string> words = {"MOVE", "moveto", "ROT", "PLACE", "FLIP", "SWAP", "REASSIGN", "ROUTE",
                                          "RIPUP", "PREFER", "AVOID", "RELAY", "grid", "sketch", "SETTINGS", "FROM",
                                          "X1", "Y-2.5", "R0.1", "A90", "U1", "U1:4", "\"", "\"a b\"", ";",
                                          "; reason: x", "\\", "\r", "-", ".", "\t", ""};
  uint64_t state = 12345;
  const auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  for (int record = 0; record < 2000; ++record) {
    std::string text = next(4) == 0 ? "" : kHead;
    const uint64_t lines = next(6);
    for (uint64_t line = 0; line < lines; ++line) {
      const uint64_t count = next(6);
      for (uint64_t w = 0; w < count; ++w) {
        text += words[next(words.size())];
        if (next(5) == 0) text += static_cast<char>(next(256));
        text += next(3) == 0 ? "" : " ";
      }
      text += "\n";
    }
    RecordParse parse;
    ASSERT_NO_THROW(parse = ParseRecord(text)) << text;
    if (parse.error.empty()) continue;
    EXPECT_TRUE(parse.commands.empty());
    EXPECT_EQ(parse.error.rfind("line ", 0), 0u) << parse.error;
    const int64_t line = std::stoll(parse.error.substr(5));
    EXPECT_LE(line, static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')) + 1) << text;
  }
}

TEST(DecimalTextTest, Texts) {
  struct Case {
    int64_t value;
    std::string mm;
  };
  const Case cases[] = {{12500000, "12.5"}, {-250000, "-0.25"}, {7000000, "7"},         {0, "0"},
                        {1, "0.000001"},    {-1, "-0.000001"},   {INT64_MIN, "-9223372036854.775808"}};
  for (const Case& c : cases) EXPECT_EQ(MillimetreText(c.value), c.mm);
  EXPECT_EQ(DegreeText(90000), "90");
  EXPECT_EQ(DegreeText(-45500), "-45.5");
  // Ten whole digits are written, and refused on reading.
  EXPECT_EQ(MillimetreText(1000000000000000), "1000000000");
  EXPECT_NE(ParseRecord(kHead + "MOVE U1 X" + MillimetreText(1000000000000000) + " Y0\n").error, "");
}

TEST(RecordTextTest, HeaderThenLines) {
  EXPECT_EQ(RecordText({}), "%VELKANBROOK-RECORD 1\n");
  EXPECT_EQ(RecordText({"PLACE U1 X12.5 Y-3 A90", "; note"}), "%VELKANBROOK-RECORD 1\nPLACE U1 X12.5 Y-3 A90\n; note\n");
}

Board WriterBoard() {
  Board board;
  for (const std::string& reference : {std::string("U1"), std::string("R 7"), std::string("J;\"2\\"), std::string("")}) {
    Footprint footprint;
    footprint.reference = reference;
    footprint.position = {12500000, -3000000};
    footprint.rotation = 90000;
    for (const std::string& number : {std::string("4"), std::string(""), std::string("A 1")}) {
      Pad pad;
      pad.number = number;
      footprint.pads.push_back(pad);
    }
    board.footprints.push_back(footprint);
  }
  return board;
}

// Every writer's line reads back to the command it stands for, whatever the
// references and pad numbers hold.
TEST(MoveRecordWritersTest, LinesReadBack) {
  const Board board = WriterBoard();
  for (uint64_t part = 0; part < board.footprints.size(); ++part) {
    const Footprint& footprint = board.footprints[part];
    const uint64_t other = (part + 1) % board.footprints.size();
    routing::PlacementMove nudge;
    nudge.part = part;
    nudge.to = {-1, 2500000};
    nudge.to_angle = -45500;
    routing::PlacementMove flip = nudge;
    flip.move_class = routing::MoveClass::Flip;
    routing::PlacementMove swap = nudge;
    swap.move_class = routing::MoveClass::Swap;
    swap.with = other;
    routing::PlacementMove lone_swap = swap;
    lone_swap.with.reset();
    DeadEndMove reassign;
    reassign.kind = DeadEndMoveKind::Reassign;
    reassign.part = part;
    reassign.other_part = part;
    reassign.pad = 1;
    reassign.other_pad = 2;
    const std::vector<std::string> lines = {PlaceLine(footprint),       MoveLine(board, nudge),
                                            MoveLine(board, flip),      MoveLine(board, swap),
                                            MoveLine(board, lone_swap), SwapLine(board, part, other),
                                            ReassignLine(board, reassign)};
    const RecordParse parse = ParseRecord(RecordText(lines));
    ASSERT_EQ(parse.error, "") << footprint.reference;
    ASSERT_EQ(parse.commands.size(), lines.size());
    const auto& c = parse.commands;
    EXPECT_EQ(c[0].kind, Kind::Place);
    EXPECT_EQ(c[0].part, footprint.reference);
    EXPECT_EQ(c[0].x, 12500000);
    EXPECT_EQ(c[0].y, -3000000);
    EXPECT_EQ(c[0].angle, 90000);
    EXPECT_EQ(c[1].kind, Kind::Place);
    EXPECT_EQ(c[1].x, -1);
    EXPECT_EQ(c[1].y, 2500000);
    EXPECT_EQ(c[1].angle, -45500);
    EXPECT_EQ(c[2].kind, Kind::Flip);
    EXPECT_EQ(c[2].part, footprint.reference);
    EXPECT_EQ(c[3].kind, Kind::Swap);
    EXPECT_EQ(c[3].part, footprint.reference);
    EXPECT_EQ(c[3].other_part, board.footprints[other].reference);
    EXPECT_EQ(c[4].kind, Kind::Place);  // a swap without its second part moves the part alone
    EXPECT_EQ(c[4].part, footprint.reference);
    EXPECT_EQ(c[5].kind, Kind::Swap);
    EXPECT_EQ(c[6].kind, Kind::Reassign);
    EXPECT_EQ(c[6].part, footprint.reference);
    EXPECT_EQ(c[6].pad, "");  // a mounting hole's empty number survives
    EXPECT_EQ(c[6].other_pad, "A 1");
  }
  EXPECT_EQ(PlaceLine(board.footprints[0]), "PLACE \"U1\" X12.5 Y-3 A90");
  EXPECT_EQ(SwapLine(board, 0, 1), "SWAP \"U1\" \"R 7\"");
  EXPECT_EQ(MoveLine(board, routing::PlacementMove{routing::MoveClass::Flip, 2, {}, 0, {}, {}}),
            "FLIP \"J;\\\"2\\\\\"");
}

}  // namespace
}  // namespace router::app
