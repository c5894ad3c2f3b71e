#include "kicad/kicad_placement_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kicad_writer_support.h"

namespace router::kicad {
namespace {

using writer_testing::ReplaceAll;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A KiCad 6 board with one resistor at (10, 20). The markers @AT@, @PAD2@ and
// @REFAT@ let a test swap in the list it is about.
constexpr const char* kTemplate = R"((kicad_pcb (version 20211014) (generator pcbnew)
  (net 0 "")
  (net 1 "GND")
  (net 2 "VCC")
  (footprint "Resistor_SMD:R_0603" (layer "F.Cu")
    (tstamp 11111111-0000-0000-0000-000000000000)
    @AT@
    (fp_text reference "R1" @REFAT@ (layer "F.SilkS"))
    (fp_text value "10k" (at 0 1.5) (layer "F.Fab"))
    (fp_line (start -1 -0.5) (end 1 -0.5) (layer "F.SilkS") (width 0.12))
    (pad "1" smd rect (at -0.8 0) (size 0.8 0.9) (layers "F.Cu") (net 1 "GND") (tstamp aaaa))
    @PAD2@
  )
)
)";

std::string Board(std::string at = "(at 10 20)", std::string pad2 = R"((pad "2" smd rect (at 0.8 0 90 unlocked) (size 0.8 0.9) (layers "F.Cu") (tstamp bbbb)))",
                  std::string reference_at = "(at 0 -1.5)") {
  std::string text = ReplaceAll(kTemplate, "@AT@", at);
  text = ReplaceAll(text, "@PAD2@", pad2);
  return ReplaceAll(text, "@REFAT@", reference_at);
}

FootprintPlacement Place(std::string reference, int64_t x, int64_t y, int64_t rotation,
                         std::vector<PadNetChange> pads = {}) {
  return FootprintPlacement{std::move(reference), x, y, rotation, std::move(pads)};
}

TEST(FormatDegreesTest, WritesWholeDegreesAndUpToThreeDecimals) {
  const struct {
    int64_t millidegrees;
    const char* text;
  } cases[] = {
      {90000, "90"},        {45500, "45.5"},   {-250, "-0.25"},    {1, "0.001"},
      {123456, "123.456"},  {0, "0"},          {-90000, "-90"},    {180000, "180"},
      {-1, "-0.001"},       {100010, "100.01"}, {kMax, "9223372036854775.807"},
      {kMin, "-9223372036854775.808"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDegrees(c.millidegrees), c.text) << c.millidegrees;
}

TEST(RewriteFootprintsTest, FootprintRotationIsReducedToAHalfTurnEitherWay) {
  const struct {
    int64_t rotation;
    const char* at;
  } cases[] = {
      {270000, "(at 12 -3.5 -90)"}, {-90000, "(at 12 -3.5 -90)"}, {180000, "(at 12 -3.5 180)"},
      {-180000, "(at 12 -3.5 180)"}, {360000, "(at 12 -3.5)"},     {90000, "(at 12 -3.5 90)"},
      {45500, "(at 12 -3.5 45.5)"},  {-179999, "(at 12 -3.5 -179.999)"}, {540000, "(at 12 -3.5 180)"},
      {kMin, "(at 12 -3.5 -55.808)"},
  };
  for (const auto& c : cases) {
    const FootprintRewrite out = RewriteFootprints(Board(), {Place("R1", 12000000, -3500000, c.rotation)});
    EXPECT_TRUE(out.missing.empty()) << c.rotation;
    EXPECT_EQ(out.rewritten, 1u);
    EXPECT_NE(out.text.find(std::string("\n    ") + c.at + "\n"), std::string::npos) << c.rotation << "\n"
                                                                                    << out.text;
  }
}

TEST(RewriteFootprintsTest, AFullTurnInPlaceLeavesTheTextAsItWas) {
  const std::string board = Board();
  const FootprintRewrite out = RewriteFootprints(board, {Place("R1", 10000000, 20000000, 360000)});
  EXPECT_EQ(out.text, board);
  EXPECT_EQ(out.rewritten, 1u);
}

TEST(RewriteFootprintsTest, PadAnglesTurnWithTheFootprintAndKeepTheirOtherAtoms) {
  const struct {
    const char* pad_at;
    int64_t rotation;
    const char* expected;
  } cases[] = {
      {"(at 0.8 0)", 90000, "(at 0.8 0 90)"},
      {"(at 0.8 0 270)", 90000, "(at 0.8 0)"},
      {"(at 1.27 0 90 unlocked)", 90000, "(at 1.27 0 180 unlocked)"},
      {"(at 1.270 0.0 90 unlocked)", 90000, "(at 1.270 0.0 180 unlocked)"},
      {"(at 0 0 45.5)", -45500, "(at 0 0)"},
      {"(at 0 0 -90)", 180000, "(at 0 0 90)"},
      {"(at 0 0 10)", -20000, "(at 0 0 350)"},
      {"(at 0 0 1e3)", 90000, "(at 0 0 1e3)"},  // an angle that does not read is left alone
  };
  for (const auto& c : cases) {
    const std::string pad = std::string(R"((pad "2" smd rect )") + c.pad_at + R"( (size 0.8 0.9) (layers "F.Cu")))";
    const FootprintRewrite out = RewriteFootprints(Board("(at 10 20)", pad), {Place("R1", 10000000, 20000000, c.rotation)});
    ASSERT_TRUE(out.missing.empty());
    EXPECT_NE(out.text.find(std::string(R"((pad "2" smd rect )") + c.expected + " (size"), std::string::npos)
        << c.pad_at << " by " << c.rotation << "\n"
        << out.text;
  }
}

TEST(RewriteFootprintsTest, TextAnglesStayReadable) {
  const struct {
    const char* text_at;
    int64_t rotation;
    const char* expected;
  } cases[] = {
      {"(at 0 -1.5)", 90000, "(at 0 -1.5 90)"},
      {"(at 0 -1.5)", 180000, "(at 0 -1.5)"},
      {"(at 0 -1.5)", 270000, "(at 0 -1.5 90)"},
      {"(at 0 -1.5)", -90000, "(at 0 -1.5 90)"},
      {"(at 0 -1.5 0 unlocked)", 90000, "(at 0 -1.5 90 unlocked)"},
      {"(at 0 -1.5 30)", 90000, "(at 0 -1.5 -60)"},
      {"(at 0 -1.5 90)", 90000, "(at 0 -1.5)"},
  };
  for (const auto& c : cases) {
    const FootprintRewrite out =
        RewriteFootprints(Board("(at 10 20)", "", c.text_at), {Place("R1", 10000000, 20000000, c.rotation)});
    ASSERT_TRUE(out.missing.empty());
    EXPECT_NE(out.text.find(std::string(R"((fp_text reference "R1" )") + c.expected + " (layer"), std::string::npos)
        << c.text_at << " by " << c.rotation << "\n"
        << out.text;
  }
}

TEST(RewriteFootprintsTest, PropertyTextsOfNewerFilesTurnToo) {
  const std::string board = R"((kicad_pcb (version 20240108)
	(footprint "R" (layer "F.Cu")
		(at 1 2 90)
		(property "Reference" "R7" (at 0 -1.5 90) (layer "F.SilkS"))
		(property "Value" "1k" (at 0 1.5 0) (layer "F.Fab"))
	)
))";
  const FootprintRewrite out = RewriteFootprints(board, {Place("R7", 1000000, 2000000, 180000)});
  ASSERT_TRUE(out.missing.empty());
  EXPECT_NE(out.text.find("(at 1 2 180)"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find(R"((property "Reference" "R7" (at 0 -1.5) (layer)"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find(R"((property "Value" "1k" (at 0 1.5 90) (layer)"), std::string::npos) << out.text;
}

// `Fixed` decides whether a footprint's position reads and what it is: with
// a placement equal to the value read, the at list is left as written.
TEST(RewriteFootprintsTest, PositionsReadAsExactFixedPointNumbers) {
  const struct {
    const char* x;
    std::optional<int64_t> nanometres;
  } cases[] = {
      {"10", 10000000},
      {"+2", 2000000},
      {".5", 500000},
      {"5.", 5000000},
      {"-0.25", -250000},
      {"1.0000009", 1000000},
      {"-1.0000009", -1000000},
      {"0001.5", 1500000},
      {"9223372036854.775807", kMax},
      {"-9223372036854.775808", kMin},
      {"9223372036854.775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"\"1\"", std::nullopt},
      {"10\f", std::nullopt},  // a form feed is not white space: it belongs to the atom
  };
  for (const auto& c : cases) {
    const std::string at = std::string("(at ") + c.x + " 20)";
    const std::string board = Board(at, "");
    const FootprintRewrite out = RewriteFootprints(board, {Place("R1", c.nanometres.value_or(0), 20000000, 0)});
    if (c.nanometres) {
      EXPECT_TRUE(out.missing.empty()) << c.x;
      EXPECT_EQ(out.rewritten, 1u) << c.x;
      EXPECT_EQ(out.text, board) << c.x;
    } else {
      EXPECT_EQ(out.missing, std::vector<std::string>{"R1"}) << c.x;
      EXPECT_EQ(out.rewritten, 0u) << c.x;
      EXPECT_EQ(out.text, board) << c.x;
    }
  }
}

TEST(RewriteFootprintsTest, AnglesReadToTheThousandthOfADegree) {
  const struct {
    const char* at;
    int64_t rotation;
    bool reads;
  } cases[] = {
      {"(at 10 20 -0.25)", -250, true},
      {"(at 10 20 90.0009)", 90000, true},
      {"(at 10 20 1e3)", 0, false},
      {"(at 10)", 0, false},
      {"(at 10 20 90 )", 90000, true},
  };
  for (const auto& c : cases) {
    const std::string board = Board(c.at, "");
    const FootprintRewrite out = RewriteFootprints(board, {Place("R1", 10000000, 20000000, c.rotation)});
    EXPECT_EQ(out.missing.empty(), c.reads) << c.at;
    EXPECT_EQ(out.text, board) << c.at;
  }
}

TEST(RewriteFootprintsTest, ContainedZonesAndPointsTurnAndMoveWithTheFootprint) {
  const std::string board = R"((kicad_pcb (version 20211014)
  (footprint "Z" (layer "F.Cu") (at 10 20)
    (fp_text reference "U1" (at 0 0) (layer "F.SilkS"))
    (zone (net 0) (net_name "") (layer "F.Cu") (tstamp cccc)
      (polygon (pts (xy 10.0 20.50) (xy 11 20) (xy 11 21)))
      (filled_polygon (layer "F.Cu") (pts (xy 11 20) (xy bad 1)))
    )
    (point (at 11 20 45) (size 1))
  )
))";
  // Kept in place: the coordinates are only printed again.
  FootprintRewrite same = RewriteFootprints(board, {Place("U1", 10000000, 20000000, 0)});
  EXPECT_EQ(same.rewritten, 1u);
  EXPECT_EQ(same.text, ReplaceAll(board, "(xy 10.0 20.50)", "(xy 10 20.5)"));

  // Moved to the origin and turned by 90 degrees.
  FootprintRewrite moved = RewriteFootprints(board, {Place("U1", 0, 0, 90000)});
  std::string expected = ReplaceAll(board, "(at 10 20)", "(at 0 0 90)");
  expected = ReplaceAll(expected, "(polygon (pts (xy 10.0 20.50) (xy 11 20) (xy 11 21)))",
                        "(polygon (pts (xy 0.5 0) (xy 0 -1) (xy 1 -1)))");
  expected = ReplaceAll(expected, "(pts (xy 11 20) (xy bad 1))", "(pts (xy 0 -1) (xy bad 1))");
  expected = ReplaceAll(expected, "(point (at 11 20 45)", "(point (at 0 -1 45)");
  expected = ReplaceAll(expected, R"((fp_text reference "U1" (at 0 0))", R"((fp_text reference "U1" (at 0 0 90))");
  EXPECT_EQ(moved.text, expected);
}

TEST(RewriteFootprintsTest, PadNetsChangeInTheFormOfTheFileVersion) {
  const struct {
    const char* version;  // the version list, or empty for none
    const char* net;      // how pad 1 names VCC afterwards
  } cases[] = {
      {"(version 20211014)", R"((net 2 "VCC"))"}, {"(version 20259999)", R"((net 2 "VCC"))"},
      {"(version 20260000)", R"((net "VCC"))"},   {"(version 20260206)", R"((net "VCC"))"},
      {"(version 20260206.5)", R"((net "VCC"))"}, {"(version -20260206)", R"((net 2 "VCC"))"},
      {"(version abc)", R"((net 2 "VCC"))"},      {"", R"((net 2 "VCC"))"},
  };
  for (const auto& c : cases) {
    const std::string board = ReplaceAll(Board(), "(version 20211014)", c.version);
    const FootprintRewrite out =
        RewriteFootprints(board, {Place("R1", 10000000, 20000000, 0, {{"1", 2, "VCC"}})});
    ASSERT_TRUE(out.missing.empty());
    EXPECT_EQ(out.text, ReplaceAll(board, R"((net 1 "GND") (tstamp aaaa))",
                                   std::string(c.net) + " (tstamp aaaa)"))
        << c.version;
  }
}

TEST(RewriteFootprintsTest, PadNetsAreAddedAndRemovedOnOneLine) {
  const std::string board = Board();
  const FootprintRewrite out = RewriteFootprints(
      board, {Place("R1", 10000000, 20000000, 0, {{"1", 0, ""}, {"2", 1, "GND \"main\""}})});
  ASSERT_TRUE(out.missing.empty());
  std::string expected = ReplaceAll(board, R"( (net 1 "GND") (tstamp aaaa))", " (tstamp aaaa)");
  expected = ReplaceAll(expected, "(tstamp bbbb))", R"((tstamp bbbb)(net 1 "GND \"main\"") ))");
  EXPECT_EQ(out.text, expected);

  // No net for a pad without one: nothing to do.
  const FootprintRewrite none = RewriteFootprints(board, {Place("R1", 10000000, 20000000, 0, {{"2", 0, ""}})});
  EXPECT_EQ(none.text, board);
}

TEST(RewriteFootprintsTest, PadNetLinesAreAddedAndRemovedWithTheFilesLineEnds) {
  const std::string lf = R"((kicad_pcb (version 20240108)
	(footprint "R" (layer "F.Cu")
		(at 10 20)
		(property "Reference" "R1" (at 0 -1.5 0))
		(pad "1" smd rect
			(at -0.8 0)
			(layers "F.Cu")
			(net 1 "GND")
			(uuid "u1")
		)
		(pad "2" smd rect
			(at 0.8 0)
			(layers "F.Cu")
			(uuid "u2")
		)
	)
)
)";
  std::string lf_expected = ReplaceAll(lf, "\t\t\t(layers \"F.Cu\")\n\t\t\t(net 1 \"GND\")\n\t\t\t(uuid \"u1\")",
                                       "\t\t\t(layers \"F.Cu\")\n\t\t\t(uuid \"u1\")");
  lf_expected = ReplaceAll(lf_expected, "\t\t\t(uuid \"u2\")", "\t\t\t(net 1 \"GND\")\n\t\t\t(uuid \"u2\")");
  // The name-only form of the newest files adds and removes its lists alike.
  const std::string named = ReplaceAll(lf, "(version 20240108)", "(version 20260206)");
  const std::string named_expected = ReplaceAll(ReplaceAll(lf_expected, "(version 20240108)", "(version 20260206)"),
                                                "\t\t\t(net 1 \"GND\")\n\t\t\t(uuid \"u2\")",
                                                "\t\t\t(net \"GND\")\n\t\t\t(uuid \"u2\")");
  const struct {
    std::string board;
    std::string expected;
  } cases[] = {
      {lf, lf_expected},
      {ReplaceAll(lf, "\n", "\r\n"), ReplaceAll(lf_expected, "\n", "\r\n")},
      {named, named_expected},
      {ReplaceAll(named, "\n", "\r\n"), ReplaceAll(named_expected, "\n", "\r\n")},
  };
  for (const auto& c : cases) {
    const FootprintRewrite out =
        RewriteFootprints(c.board, {Place("R1", 10000000, 20000000, 0, {{"1", 0, ""}, {"2", 1, "GND"}})});
    ASSERT_TRUE(out.missing.empty());
    EXPECT_EQ(out.text, c.expected);
  }
}

TEST(RewriteFootprintsTest, ReportsWhatItCouldNotFindAndStillMakesTheOtherEdits) {
  const std::string board = Board();
  const FootprintRewrite out = RewriteFootprints(
      board, {Place("R99", 0, 0, 0), Place("R1", 11000000, 20000000, 0, {{"9", 1, "GND"}, {"2", 1, "GND"}}),
              Place("C3", 0, 0, 0)});
  EXPECT_EQ(out.missing, (std::vector<std::string>{"R1 pad 9", "R99", "C3"}));
  EXPECT_EQ(out.rewritten, 1u);
  EXPECT_NE(out.text.find("\n    (at 11 20)\n"), std::string::npos);
  EXPECT_NE(out.text.find(R"((tstamp bbbb)(net 1 "GND") ))"), std::string::npos);

  // A footprint without an at list is not found either.
  const FootprintRewrite no_at = RewriteFootprints(ReplaceAll(board, "(at 10 20)", ""), {Place("R1", 0, 0, 0)});
  EXPECT_EQ(no_at.missing, std::vector<std::string>{"R1"});
  EXPECT_EQ(no_at.rewritten, 0u);
}

TEST(RewriteFootprintsTest, TheFirstPlacementOfAReferenceAndTheFirstEntryOfAPadWin) {
  const std::string board = Board();
  const FootprintRewrite out = RewriteFootprints(
      board, {Place("R1", 1000000, 2000000, 0, {{"1", 2, "VCC"}, {"1", 0, ""}}), Place("R1", 5000000, 5000000, 0)});
  EXPECT_TRUE(out.missing.empty());
  std::string expected = ReplaceAll(board, "\n    (at 10 20)\n", "\n    (at 1 2)\n");
  expected = ReplaceAll(expected, R"((net 1 "GND") (tstamp aaaa))", R"((net 2 "VCC") (tstamp aaaa))");
  EXPECT_EQ(out.text, expected);

  // Two footprints with one reference are both rewritten from the placement.
  const size_t block_begin = board.find("  (footprint");
  const size_t block_end = board.rfind("\n)\n");
  const std::string twice =
      board.substr(0, block_end) + "\n" + board.substr(block_begin, block_end - block_begin) + "\n)\n";
  const FootprintRewrite both = RewriteFootprints(twice, {Place("R1", 1000000, 2000000, 0)});
  EXPECT_EQ(both.rewritten, 2u);
  EXPECT_TRUE(both.missing.empty());
  EXPECT_EQ(both.text, ReplaceAll(twice, "\n    (at 10 20)\n", "\n    (at 1 2)\n"));
}

TEST(RewriteFootprintsTest, DocumentsThatDoNotScanGiveNoText) {
  const std::string board = Board();
  const std::string cases[] = {
      "",
      "(kicad_pc",
      "(footprint (at 1 2))",
      board.substr(0, board.rfind(')')),                         // the last parenthesis is missing
      R"((kicad_pcb (version 1) (generator "pcbnew))",          // ends inside a quoted atom
      R"((kicad_pcb (version 1) (generator "pcb\")))",          // the escaped quote does not close it
  };
  for (const std::string& text : cases) {
    const FootprintRewrite out = RewriteFootprints(text, {Place("R1", 0, 0, 0)});
    EXPECT_TRUE(out.text.empty()) << text;
    EXPECT_TRUE(out.missing.empty()) << text;
    EXPECT_EQ(out.rewritten, 0u) << text;
  }
}

TEST(RewriteFootprintsTest, QuotedAtomsKeepTheirEscapesAndBytesAroundTheDocumentStay) {
  // The reference holds an escaped quote, a parenthesis and an escaped
  // backslash; the scan must still close each list at its own parenthesis.
  const std::string board = "\xEF\xBB\xBF" + ReplaceAll(Board(), R"("R1")", R"("R\"(1\\")") +
                            R"(
(footprint "after the document" (at 1 2) (fp_text reference "R2" (at 0 0)))
trailing ) bytes ("
)";
  const FootprintRewrite out = RewriteFootprints(board, {Place(R"(R\"(1\\)", 1000000, 2000000, 0), Place("R2", 0, 0, 0)});
  EXPECT_EQ(out.missing, std::vector<std::string>{"R2"});
  EXPECT_EQ(out.rewritten, 1u);
  EXPECT_EQ(out.text, ReplaceAll(board, "\n    (at 10 20)\n", "\n    (at 1 2)\n"));
}

TEST(RewriteFootprintsTest, AListIsNamedByItsFirstAtomEvenAfterNestedLists) {
  const std::string board = R"((kicad_pcb (version 20211014)
  ((comment) footprint "X" (at 1 2) (fp_text reference "U5" (at 0 0)))
))";
  const FootprintRewrite out = RewriteFootprints(board, {Place("U5", 3000000, 4000000, 0)});
  EXPECT_TRUE(out.missing.empty());
  EXPECT_EQ(out.text, ReplaceAll(board, "(at 1 2)", "(at 3 4)"));
}

// A board with two pours, a keep-out zone with a fill, and a footprint zone.
constexpr const char* kZoneBoard = R"((kicad_pcb (version 20211014)
  (zone (net 1) (net_name "GND") (layer "F.Cu") (tstamp z1)
    (polygon (pts (xy 0 0) (xy 10 0) (xy 10 10)))
    (filled_polygon (layer "F.Cu") (pts (xy 1 1) (xy 9 1) (xy 9 9)))
  )
  (zone (net 0) (net_name "") (layer "F.Cu") (tstamp k1)
    (keepout (tracks not_allowed) (vias allowed) (copperpour allowed))
    (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))
    (filled_polygon (layer "F.Cu") (pts (xy 0 0) (xy 1 0) (xy 1 1)))
  )
  (footprint "X" (at 0 0) (fp_text reference "U1" (at 0 0))
    (zone (net 0) (net_name "") (layer "F.Cu") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))
      (filled_polygon (layer "F.Cu") (pts (xy 0 0) (xy 1 0) (xy 1 1))))
  )
  (zone (net 2) (net_name "VCC") (layers "F.Cu" "B.Cu") (tstamp z3)
    (polygon (pts (xy 0 0) (xy 5 0) (xy 5 5)))
    (fill_segments (layer "F.Cu") (pts (xy 0 0) (xy 1 1)))
  )
)
)";

Zone Filled(std::vector<std::vector<Point>> fills, std::vector<std::string> layers) {
  Zone zone;
  zone.fills = std::move(fills);
  zone.fill_layers = std::move(layers);
  return zone;
}

TEST(RewriteZoneFillsTest, ReplacesTheFillsOfEveryPourInTextOrder) {
  const std::vector<Point> triangle{{10000000, 5000000}, {12500000, 5000000}, {12500000, 7000000}};
  const std::vector<Point> square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  const std::vector<Zone> zones{Filled({triangle}, {"F.Cu"}), Filled({square, triangle}, {"F.Cu", "B.\"x\\"})};
  const std::string out = RewriteZoneFills(kZoneBoard, zones);
  // The old fills leave their indentation and line breaks behind; each new
  // polygon is a line of its own, and the last one runs into the zone's
  // closing parenthesis.
  std::string expected = ReplaceAll(kZoneBoard,
                                    "(xy 10 10)))\n"
                                    "    (filled_polygon (layer \"F.Cu\") (pts (xy 1 1) (xy 9 1) (xy 9 9)))\n"
                                    "  )",
                                    "(xy 10 10)))\n"
                                    "    \n"
                                    "  \n"
                                    " (filled_polygon (layer \"F.Cu\") (pts (xy 10 5) (xy 12.5 5) (xy 12.5 7))))");
  expected = ReplaceAll(expected,
                        "(xy 5 5)))\n"
                        "    (fill_segments (layer \"F.Cu\") (pts (xy 0 0) (xy 1 1)))\n"
                        "  )",
                        "(xy 5 5)))\n"
                        "    \n"
                        "  \n"
                        " (filled_polygon (layer \"F.Cu\") (pts (xy 0 0) (xy 0.001 0) (xy 0.001 0.001) (xy 0 0.001)))\n"
                        " (filled_polygon (layer \"B.\\\"x\\\\\") (pts (xy 10 5) (xy 12.5 5) (xy 12.5 7))))");
  EXPECT_EQ(out, expected);
}

TEST(RewriteZoneFillsTest, AZoneWithoutFillsLosesItsOldFill) {
  const std::string out = RewriteZoneFills(kZoneBoard, {Zone{}, Zone{}});
  std::string expected = ReplaceAll(kZoneBoard, R"(
    (filled_polygon (layer "F.Cu") (pts (xy 1 1) (xy 9 1) (xy 9 9))))", "\n    ");
  expected = ReplaceAll(expected, R"(
    (fill_segments (layer "F.Cu") (pts (xy 0 0) (xy 1 1))))", "\n    ");
  EXPECT_EQ(out, expected);
}

TEST(RewriteZoneFillsTest, RefusesWhatItCannotMatch) {
  const std::vector<Point> triangle{{0, 0}, {1, 0}, {1, 1}};
  const struct {
    const char* why;
    std::string text;
    std::vector<Zone> zones;
  } cases[] = {
      {"one zone fewer than pours", kZoneBoard, {Zone{}}},
      {"one zone more than pours", kZoneBoard, {Zone{}, Zone{}, Zone{}}},
      {"a fill without a layer", kZoneBoard, {Zone{}, Filled({triangle}, {})}},
      {"a fill with an empty layer", kZoneBoard, {Filled({triangle}, {""}), Zone{}}},
      {"not a board", "(board (zone))", {}},
      {"a board that does not scan", "(kicad_pcb (zone (net 1)", {Zone{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(RewriteZoneFills(c.text, c.zones), "") << c.why;
}

TEST(RewriteZoneFillsTest, ABoardWithoutPoursComesBackByteForByte) {
  const std::string board = "\xEF\xBB\xBF(kicad_pcb (version 20211014)\r\n  (net 0 \"\")\r\n)\r\n junk (";
  EXPECT_EQ(RewriteZoneFills(board, {}), board);
}

}  // namespace
}  // namespace router::kicad
