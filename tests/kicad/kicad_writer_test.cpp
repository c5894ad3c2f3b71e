#include "kicad/kicad_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "kicad_writer_support.h"

namespace router::kicad {
namespace {

using routing::RouteArc;
using routing::RoutePreview;
using routing::RouteSegment;
using routing::RouteVia;
using routing::RoutingStackup;
using writer_testing::ReplaceAll;

constexpr int64_t kMm = 1000000;

Board BoardOfVersion(int32_t version) {
  Board board;
  board.version = version;
  board.nets = {{0, ""}, {3, "SIG"}, {5, "GND"}, {7, "A\"B\\C"}};
  return board;
}

RouteSegment Segment(Point a, Point b, int64_t width, routing::RoutingLayer layer, int32_t net) {
  RouteSegment s;
  s.start = a;
  s.end = b;
  s.width = width;
  s.layer = layer;
  s.net = net;
  return s;
}

// The identifier the writer must give a record, derived here independently:
// the digest of kind, index and text with the version and variant digits set.
std::string ExpectedId(const std::string& kind, uint64_t index, const std::string& text) {
  const std::map<char, char> variant{{'0', '8'}, {'1', '9'}, {'2', 'a'}, {'3', 'b'}, {'4', '8'}, {'5', '9'},
                                     {'6', 'a'}, {'7', 'b'}, {'8', '8'}, {'9', '9'}, {'a', '9'}, {'b', 'a'},
                                     {'c', 'b'}, {'d', '8'}, {'e', '9'}, {'f', 'a'}};
  std::string d = Sha256Hexadecimal(kind + "\n" + std::to_string(index) + "\n" + text).substr(0, 32);
  d[12] = '4';
  d[16] = variant.at(d[16]);
  return d.substr(0, 8) + "-" + d.substr(8, 4) + "-" + d.substr(12, 4) + "-" + d.substr(16, 4) + "-" + d.substr(20);
}

// The lines the writer inserted: those of `out` past the input's lines.
std::vector<std::string> InsertedLines(const std::string& input, const std::string& out) {
  const size_t close = input.rfind(')');
  std::string before = input.substr(0, close);
  if (!before.empty() && before.back() != '\n') before += "\n";
  EXPECT_EQ(out.substr(0, before.size()), before);
  const size_t end = out.size() - (input.size() - close) - (input.back() == '\n' ? 0 : 1);
  std::vector<std::string> lines;
  size_t at = before.size();
  while (at < end) {
    const size_t eol = out.find('\n', at);
    lines.push_back(out.substr(at, eol - at));
    at = eol + 1;
  }
  return lines;
}

TEST(FormatMillimetresTest, IsExactToTheNanometreWithoutTrailingZeros) {
  const struct {
    int64_t nanometres;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "0.000001"},
      {1000, "0.001"},
      {250000, "0.25"},
      {-250000, "-0.25"},
      {1500000, "1.5"},
      {-3000000, "-3"},
      {100000000, "100"},
      {123456789, "123.456789"},
      {-1, "-0.000001"},
      {-999999, "-0.999999"},
      {std::numeric_limits<int64_t>::max(), "9223372036854.775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854.775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMillimetres(c.nanometres), c.text) << c.nanometres;
}

TEST(AppendRoutedCopperTest, TheWorkedExampleNamesItsIdentifierInTheFormOfTheVersion) {
  const struct {
    int32_t version;
    const char* clause;
  } cases[] = {
      {20211014, " (tstamp 8308cdf6-f87c-47d9-a3fd-bfc6cd552c33))"},
      {20221018, " (tstamp 8308cdf6-f87c-47d9-a3fd-bfc6cd552c33))"},
      {20240107, " (tstamp 8308cdf6-f87c-47d9-a3fd-bfc6cd552c33))"},
      {20240108, " (uuid \"8308cdf6-f87c-47d9-a3fd-bfc6cd552c33\"))"},
      {20241229, " (uuid \"8308cdf6-f87c-47d9-a3fd-bfc6cd552c33\"))"},
  };
  for (const auto& c : cases) {
    const std::string input = "(kicad_pcb (version " + std::to_string(c.version) + ")\n\t(net 0 \"\")\n)\n";
    RoutePreview route;
    route.segments.push_back(Segment({10 * kMm, 20500000}, {12 * kMm, 20500000}, 250000, 0, 3));
    const std::string out = AppendRoutedCopper(input, BoardOfVersion(c.version), route, RoutingStackup());
    EXPECT_EQ(out, "(kicad_pcb (version " + std::to_string(c.version) +
                       ")\n\t(net 0 \"\")\n"
                       "\t(segment (start 10 20.5) (end 12 20.5) (width 0.25) (layer \"F.Cu\") (net 3)" +
                       c.clause + "\n)\n")
        << c.version;
  }
}

TEST(AppendRoutedCopperTest, NetsAreSpelledByCodeUntilTheNameOnlyForm) {
  const struct {
    int32_t version;
    int32_t net;
    const char* spelled;
  } cases[] = {
      {20259999, 5, "(net 5)"},         {20260000, 5, "(net \"GND\")"}, {20260000, 9, "(net 9)"},
      {20260000, -1, "(net -1)"},       {20211014, -1, "(net -1)"},     {20260206, 7, "(net \"A\\\"B\\\\C\")"},
      {20260206, 0, "(net \"\")"},
  };
  for (const auto& c : cases) {
    RoutePreview route;
    route.segments.push_back(Segment({0, 0}, {kMm, 0}, 200000, 1, c.net));
    const std::string out =
        AppendRoutedCopper("(kicad_pcb\n)", BoardOfVersion(c.version), route, RoutingStackup());
    EXPECT_NE(out.find(std::string("(layer \"B.Cu\") ") + c.spelled + " ("), std::string::npos)
        << c.version << " " << c.net << "\n"
        << out;
  }
}

TEST(AppendRoutedCopperTest, RecordsTakeTheFilesIndentation) {
  const struct {
    const char* input;
    const char* indent;
  } cases[] = {
      {"(kicad_pcb (version 20211014)\n\t(net 0 \"\")\n)\n", "\t"},
      {"(kicad_pcb (version 20211014)\n  (net 0 \"\")\n)\n", "  "},
      {"(kicad_pcb (version 20211014)\n\tnet\n)\n", "  "},  // a tab line must open a list
      {"(kicad_pcb (version 20211014)\n  (net 0 \"\")\n\t(net 1 \"A\")\n)\n", "\t"},
      {"(kicad_pcb (version 20211014)\r\n\t(net 0 \"\")\r\n)\r\n", "\t"},
  };
  for (const auto& c : cases) {
    RoutePreview route;
    route.vias.push_back(RouteVia{{kMm, 2 * kMm}, 600000, 300000, 3, 0, 1});
    const std::string out = AppendRoutedCopper(c.input, BoardOfVersion(20211014), route, RoutingStackup());
    const auto lines = InsertedLines(c.input, out);
    ASSERT_EQ(lines.size(), 1u) << out;
    EXPECT_EQ(lines[0], std::string(c.indent) +
                            "(via (at 1 2) (size 0.6) (drill 0.3) (layers \"F.Cu\" \"B.Cu\") (net 3) (tstamp " +
                            ExpectedId("via", 0, "(via (at 1 2) (size 0.6) (drill 0.3) (layers \"F.Cu\" \"B.Cu\") (net 3)") +
                            "))")
        << c.input;
  }
}

TEST(AppendRoutedCopperTest, KeepsEveryInputByteAndItsLineEnds) {
  const struct {
    std::string input;
    std::string expected_around;  // the output with the inserted line replaced by @
  } cases[] = {
      {"(kicad_pcb (version 20211014)\r\n  (net 0 \"\")\r\n)\r\n", "(kicad_pcb (version 20211014)\r\n  (net 0 \"\")\r\n@)\r\n"},
      {"(kicad_pcb (version 20211014))", "(kicad_pcb (version 20211014)\n@)\n"},
      {"(kicad_pcb (version 20211014)\n)  \n\n", "(kicad_pcb (version 20211014)\n@)  \n\n"},
      {"\xEF\xBB\xBF(kicad_pcb (version 20211014)\n)", "\xEF\xBB\xBF(kicad_pcb (version 20211014)\n@)\n"},
  };
  for (const auto& c : cases) {
    RoutePreview route;
    route.segments.push_back(Segment({0, 0}, {kMm, 0}, 200000, 0, 3));
    const std::string out = AppendRoutedCopper(c.input, BoardOfVersion(20211014), route, RoutingStackup());
    const std::string record = "(segment (start 0 0) (end 1 0) (width 0.2) (layer \"F.Cu\") (net 3)";
    const std::string line = "  " + record + " (tstamp " + ExpectedId("segment", 0, record) + "))\n";
    EXPECT_EQ(out, ReplaceAll(c.expected_around, "@", line)) << c.input;
  }
}

TEST(AppendRoutedCopperTest, AnEmptyRouteAddsAtMostTwoLineFeeds) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"(kicad_pcb (version 1))", "(kicad_pcb (version 1)\n)\n"},
      {"(kicad_pcb (version 1)\n)\n", "(kicad_pcb (version 1)\n)\n"},
      {"(kicad_pcb (version 1)\r\n)\r\n", "(kicad_pcb (version 1)\r\n)\r\n"},
      {"(kicad_pcb (version 1)\n)", "(kicad_pcb (version 1)\n)\n"},
      {")(kicad_pcb", ")(kicad_pcb\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppendRoutedCopper(c.input, BoardOfVersion(1), RoutePreview{}, RoutingStackup()), c.output) << c.input;
  }
}

TEST(AppendRoutedCopperTest, TextThatHoldsNoBoardListGivesNothing) {
  for (const char* input : {"", "(kicad_pc (version 1))", "(board (version 1))", "(kicad_pcb (version 1", "(kicad_pcb"}) {
    RoutePreview route;
    route.segments.push_back(Segment({0, 0}, {kMm, 0}, 200000, 0, 3));
    EXPECT_EQ(AppendRoutedCopper(input, BoardOfVersion(1), route, RoutingStackup()), "") << input;
  }
}

TEST(AppendRoutedCopperTest, OneIndexCounterRunsThroughSegmentsArcsAndVias) {
  RoutePreview route;
  for (int i = 0; i < 3; ++i) route.segments.push_back(Segment({i * kMm, 0}, {i * kMm, kMm}, 250000, 0, 3));
  route.arcs.push_back(RouteArc{{0, 0}, {kMm, kMm}, {2 * kMm, 0}, 1, 150000, 5});
  route.arcs.push_back(RouteArc{{0, 0}, {kMm, -kMm}, {2 * kMm, 0}, 0, 150000, 5});
  route.vias.push_back(RouteVia{{-kMm, -1500000}, 800000, 400000, -1, 0, 1});
  const std::string input = "(kicad_pcb (version 20240108)\n)\n";
  const std::string out = AppendRoutedCopper(input, BoardOfVersion(20240108), route, RoutingStackup());
  const std::vector<std::pair<std::string, std::string>> records{
      {"segment", "(segment (start 0 0) (end 0 1) (width 0.25) (layer \"F.Cu\") (net 3)"},
      {"segment", "(segment (start 1 0) (end 1 1) (width 0.25) (layer \"F.Cu\") (net 3)"},
      {"segment", "(segment (start 2 0) (end 2 1) (width 0.25) (layer \"F.Cu\") (net 3)"},
      {"arc", "(arc (start 0 0) (mid 1 1) (end 2 0) (width 0.15) (layer \"B.Cu\") (net 5)"},
      {"arc", "(arc (start 0 0) (mid 1 -1) (end 2 0) (width 0.15) (layer \"F.Cu\") (net 5)"},
      {"via", "(via (at -1 -1.5) (size 0.8) (drill 0.4) (layers \"F.Cu\" \"B.Cu\") (net -1)"},
  };
  const auto lines = InsertedLines(input, out);
  ASSERT_EQ(lines.size(), records.size()) << out;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(lines[i], "  " + records[i].second + " (uuid \"" + ExpectedId(records[i].first, i, records[i].second) + "\"))");
  }
}

TEST(AppendRoutedCopperTest, IdentifiersCarryVersionAndVariantDigits) {
  // Find, for every hexadecimal digit, a segment whose digest has that digit
  // in position 17, and check the variant digit the writer makes of it.
  const std::map<char, char> variant{{'0', '8'}, {'4', '8'}, {'8', '8'}, {'d', '8'}, {'1', '9'}, {'5', '9'},
                                     {'9', '9'}, {'a', '9'}, {'e', '9'}, {'2', 'a'}, {'6', 'a'}, {'b', 'a'},
                                     {'f', 'a'}, {'3', 'b'}, {'7', 'b'}, {'c', 'b'}};
  std::map<char, int64_t> found;
  for (int64_t x = 0; found.size() < 16 && x < 10000; ++x) {
    const std::string record =
        "(segment (start " + FormatMillimetres(x) + " 0) (end 1 0) (width 0.2) (layer \"F.Cu\") (net 3)";
    found.emplace(Sha256Hexadecimal("segment\n0\n" + record)[16], x);
  }
  ASSERT_EQ(found.size(), 16u);
  for (const auto& [digit, x] : found) {
    RoutePreview route;
    route.segments.push_back(Segment({x, 0}, {kMm, 0}, 200000, 0, 3));
    const std::string out = AppendRoutedCopper("(kicad_pcb\n)", BoardOfVersion(20240108), route, RoutingStackup());
    const size_t at = out.find("(uuid \"");
    ASSERT_NE(at, std::string::npos);
    const std::string id = out.substr(at + 7, 36);
    EXPECT_EQ(id[14], '4') << digit;
    EXPECT_EQ(id[19], variant.at(digit)) << digit;
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
  }
}

TEST(AppendRoutedCopperTest, ALayerPastTheStackupHasNoName) {
  RoutePreview route;
  route.segments.push_back(Segment({0, 0}, {kMm, 0}, 200000, 2, 3));
  const std::string out = AppendRoutedCopper("(kicad_pcb\n)", BoardOfVersion(1), route, RoutingStackup());
  EXPECT_NE(out.find("(layer \"\") (net 3)"), std::string::npos) << out;
}

Zone ZoneOn(std::vector<std::string> layers, std::string net, size_t points = 3) {
  Zone zone;
  zone.write_back = true;
  zone.net_name = std::move(net);
  zone.layers = std::move(layers);
  const std::vector<Point> square{{0, 0}, {kMm, 0}, {kMm, kMm}, {0, kMm}};
  zone.outline.assign(square.begin(), square.begin() + static_cast<std::ptrdiff_t>(points));
  return zone;
}

TEST(ZoneRecordsTest, WritesTheZonesToWriteBackInTheFormOfTheVersion) {
  Zone keepout = ZoneOn({"F.Cu", "B.Cu"}, "");
  keepout.keep_tracks_out = true;
  Zone filled = ZoneOn({"B.Cu"}, "SIG");
  filled.fills = {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}, {9, 10}, {11, 12}}, {}};
  filled.fill_layers = {"B.Cu"};
  Zone skipped = ZoneOn({"F.Cu"}, "GND");
  skipped.write_back = false;
  const struct {
    int32_t version;
    std::vector<Zone> zones;
    std::vector<std::string> records;
  } cases[] = {
      {20211014,
       {ZoneOn({"F.Cu"}, "GND"), ZoneOn({"F.Cu"}, "GND", 2), skipped, keepout, filled},
       {"(zone (net 5) (net_name \"GND\") (layer \"F.Cu\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))",
        "(zone (net 0) (net_name \"\") (layers \"F.Cu\" \"B.Cu\") (keepout (tracks not_allowed) (vias allowed) "
        "(copperpour allowed)) (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))",
        "(zone (net 3) (net_name \"SIG\") (layer \"B.Cu\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1))) "
        "(filled_polygon (layer \"B.Cu\") (pts (xy 0.000001 0.000002) (xy 0.000003 0.000004) (xy 0.000005 0.000006))) "
        "(filled_polygon (pts (xy 0.000007 0.000008) (xy 0.000009 0.00001) (xy 0.000011 0.000012))) "
        "(filled_polygon (pts))"}},
      {20259999,
       {ZoneOn({}, "NOT A NET", 4)},
       {"(zone (net 0) (net_name \"NOT A NET\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1) (xy 0 1)))"}},
      {20260000,
       {ZoneOn({"F.Cu"}, "GND"), ZoneOn({"F.Cu"}, "A\"B\\C\n\t\xC3\xA9")},
       {"(zone (net \"GND\") (layer \"F.Cu\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))",
        "(zone (net \"A\\\"B\\\\C\n\t\xC3\xA9\") (layer \"F.Cu\") (polygon (pts (xy 0 0) (xy 1 0) (xy 1 1)))"}},
  };
  for (const auto& c : cases) {
    Board board = BoardOfVersion(c.version);
    board.zones = c.zones;
    std::string expected;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const std::string id = ExpectedId("zone", i, c.records[i]);
      expected += "\t" + c.records[i] + (c.version < 20240108 ? " (tstamp " + id : " (uuid \"" + id + "\"") + "))\n";
    }
    EXPECT_EQ(ZoneRecords(board, "\t"), expected) << c.version;
  }
}

TEST(ZoneRecordsTest, ZonesFollowTheCopperWithTheirOwnCounter) {
  Board board = BoardOfVersion(20211014);
  board.zones = {ZoneOn({"F.Cu"}, "GND")};
  RoutePreview route;
  route.segments.push_back(Segment({0, 0}, {kMm, 0}, 200000, 0, 3));
  const std::string input = "(kicad_pcb\n  (net 0 \"\")\n)\n";
  const std::string out = AppendRoutedCopper(input, board, route, RoutingStackup());
  const auto lines = InsertedLines(input, out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("  (segment ", 0), 0u);
  EXPECT_EQ(lines[1] + "\n", ZoneRecords(board, "  "));
  EXPECT_NE(lines[1].find(ExpectedId("zone", 0,
                                     "(zone (net 5) (net_name \"GND\") (layer \"F.Cu\") (polygon (pts (xy 0 0) "
                                     "(xy 1 0) (xy 1 1)))")),
            std::string::npos);
  EXPECT_EQ(ZoneRecords(BoardOfVersion(20211014), "  "), "");
}

}  // namespace
}  // namespace router::kicad
