#include "log/format.h"

#include <gtest/gtest.h>

#include "log_support.h"

namespace jotwell {
namespace {

using testing::FixedTime;
using testing::MakeRecord;
using testing::ScopedTimeZone;

Layout Bare() {
  Layout layout;
  layout.timestamp = Precision::none;
  layout.show_level = false;
  layout.channel = false;
  return layout;
}

std::string Format(const Record& record, const Layout& layout) {
  std::string out;
  format_record(record, layout, out);
  return out;
}

TEST(RecordFormat, DefaultTextLineInLocalTime) {
  ScopedTimeZone plus_one_hour;
  Record record = MakeRecord("started\n");
  record.channel = "net";
  EXPECT_EQ(Format(record, Layout{}), "[2024-03-05 14:07:09.042] [info] [net] started\n");
}

TEST(RecordFormat, TextLineWithEveryField) {
  ScopedTimeZone plus_one_hour;
  Record record = MakeRecord("started\n");
  record.channel = "net";
  record.location = {"C:\\src\\app\\main.cc", "Run", 88};
  Layout layout;
  layout.timestamp = Precision::micros;
  layout.utc = true;
  layout.thread = true;
  layout.source = true;
  EXPECT_EQ(Format(record, layout), "[2024-03-05 13:07:09.042517] [info] [net] [5120] [main.cc:88] started\n");
}

TEST(RecordFormat, JsonLineWithEveryField) {
  ScopedTimeZone plus_one_hour;
  Record record = MakeRecord("started\n");
  record.channel = "net";
  record.location = {"C:\\src\\app\\main.cc", "Run", 88};
  Layout layout;
  layout.format = Format::json;
  layout.show_level = false;  // JSON carries the level whatever this says
  EXPECT_EQ(Format(record, layout),
            "{\"ts\":\"2024-03-05T13:07:09.042Z\",\"level\":\"info\",\"channel\":\"net\",\"thread\":5120,"
            "\"file\":\"main.cc\",\"line\":88,\"func\":\"Run\",\"msg\":\"started\"}\n");
}

TEST(RecordFormat, JsonLeavesOutMissingLocationParts) {
  Layout layout;
  layout.format = Format::json;
  layout.timestamp = Precision::seconds;
  Record record = MakeRecord("m");
  EXPECT_EQ(Format(record, layout), "{\"ts\":\"2024-03-05T13:07:09Z\",\"level\":\"info\",\"thread\":5120,\"msg\":\"m\"}\n");
  record.location = {"a/b.cc", nullptr, 7};
  EXPECT_EQ(Format(record, layout),
            "{\"ts\":\"2024-03-05T13:07:09Z\",\"level\":\"info\",\"thread\":5120,\"file\":\"b.cc\",\"line\":7,"
            "\"msg\":\"m\"}\n");
  layout.timestamp = Precision::none;  // JSON still carries the second
  EXPECT_EQ(Format(MakeRecord("m"), layout),
            "{\"ts\":\"2024-03-05T13:07:09Z\",\"level\":\"info\",\"thread\":5120,\"msg\":\"m\"}\n");
}

TEST(RecordFormat, MessageLineEndsAndControlBytes) {
  struct Case {
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"x", "x\n"},
      {"x\r\n", "x\n"},
      {"\n", "\n"},
      // Inner line ends and control bytes are escaped so that a message can
      // neither forge a second record nor drive the terminal.
      {"a\n\n", "a\\n\n"},
      {"a\nb", "a\\nb\n"},
      {"fake\r[2024-01-01 00:00:00.000] [error] forged", "fake\\r[2024-01-01 00:00:00.000] [error] forged\n"},
      {"\x1b[31mred", "\\x1b[31mred\n"},
      {std::string("nul\0byte", 8), "nul\\x00byte\n"},
      {"del\x7f", "del\\x7f\n"},
      {"tab\there", "tab\there\n"},
      {"caf\xC3\xA9 \\path", "caf\xC3\xA9 \\path\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(MakeRecord(c.message), Bare()), c.line) << "message: " << c.message;
  }
}

TEST(RecordFormat, BracketsFollowLayoutAndRecord) {
  Layout layout = Bare();
  layout.show_level = true;
  EXPECT_EQ(Format(MakeRecord("m", static_cast<Level>(9)), layout), "[unknown] m\n");
  layout.channel = true;
  layout.source = true;
  // No channel on the record and no file in its location: no brackets.
  EXPECT_EQ(Format(MakeRecord("m", Level::warning), layout), "[warning] m\n");
  Record record = MakeRecord("m");
  record.location = {"dir/", "f", 12};
  EXPECT_EQ(Format(record, layout), "[info] [:12] m\n");
  record.channel = "evil\nchannel";
  EXPECT_EQ(Format(record, layout), "[info] [evil\\nchannel] [:12] m\n");
}

TEST(RecordFormat, PrefixReportsWhereTheLevelNameIs) {
  detail::Formatter formatter(Layout{});
  std::string out = "xx";
  const auto [begin, end] = formatter.format_prefix(MakeRecord("m", Level::warning), out);
  EXPECT_EQ(out.substr(begin, end - begin), "warning");
  Layout no_level = Layout{};
  no_level.show_level = false;
  detail::Formatter plain(no_level);
  std::string other = "xx";
  const auto [b2, e2] = plain.format_prefix(MakeRecord("m"), other);
  EXPECT_EQ(b2, 2u);
  EXPECT_EQ(e2, 2u);
}

TEST(RecordFormat, TimestampPrecisionsAndTimesBefore1970) {
  ScopedTimeZone plus_one_hour;
  struct Case {
    Precision precision;
    bool utc;
    TimePoint time;
    std::string prefix;
  };
  const TimePoint before_epoch = TimePoint(std::chrono::nanoseconds(-1));
  const Case cases[] = {
      {Precision::seconds, false, FixedTime(), "[2024-03-05 14:07:09] "},
      {Precision::millis, true, FixedTime(), "[2024-03-05 13:07:09.042] "},
      {Precision::micros, true, before_epoch, "[1969-12-31 23:59:59.999999] "},
      {Precision::millis, true, before_epoch, "[1969-12-31 23:59:59.999] "},
  };
  for (const Case& c : cases) {
    Layout layout = Bare();
    layout.timestamp = c.precision;
    layout.utc = c.utc;
    EXPECT_EQ(Format(MakeRecord("m", Level::info, c.time), layout), c.prefix + "m\n");
  }
}

TEST(RecordFormat, DateTextIsCachedPerSecondAndFlags) {
  std::optional<ScopedTimeZone> zone(std::in_place, "XXX-1");
  Layout layout = Bare();
  layout.timestamp = Precision::seconds;
  detail::Formatter formatter(layout);
  std::string out;
  formatter.format(MakeRecord("a"), out);
  EXPECT_EQ(out, "[2024-03-05 14:07:09] a\n");
  // The zone changes, but the same second reuses the cached text...
  zone.reset();
  zone.emplace("XXX-2");
  out.clear();
  formatter.format(MakeRecord("b", Level::info, FixedTime(500000000)), out);
  EXPECT_EQ(out, "[2024-03-05 14:07:09] b\n");
  // ...while the next second, or the other flags, rebuild it.
  out.clear();
  formatter.format(MakeRecord("c", Level::info, FixedTime(1000000000)), out);
  EXPECT_EQ(out, "[2024-03-05 15:07:10] c\n");
  out.clear();
  formatter.append_timestamp(FixedTime(1000000000), true, true, out);
  EXPECT_EQ(out, "2024-03-05T13:07:10");
}

TEST(RecordFormat, JsonStringsAreEscapedAndValidUtf8) {
  struct Case {
    std::string message;
    std::string json;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"q\" b\\ t\t u\x1f", "q\\\" b\\\\ t\\t u\\u001f"},
      {"nl\n cr\r esc\x1b", "nl\\n cr\\r esc\\u001b"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"smile \xF0\x9F\x98\x80 euro \xE2\x82\xAC", "smile \xF0\x9F\x98\x80 euro \xE2\x82\xAC"},
      {"del\x7f", "del\x7f"},
      // Ill-formed sequences become U+FFFD, one per maximal bad prefix.
      {"lone \xFF", "lone " + fffd},
      {"\xC0\xAF", fffd + fffd},
      {"cut \xE2\x82", "cut " + fffd},
      {"\xE2\x82x", fffd + "x"},
      {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
      {"too big \xF4\x90\x80\x80", "too big " + fffd + fffd + fffd + fffd},
      {"\x80\x80", fffd + fffd},
  };
  Layout layout;
  layout.format = Format::json;
  for (const Case& c : cases) {
    const std::string line = Format(MakeRecord(c.message), layout);
    const std::string expected = ",\"msg\":\"" + c.json + "\"}\n";
    ASSERT_GE(line.size(), expected.size());
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << "message: " << c.message;
  }
  Record record = MakeRecord("m");
  record.channel = "bad\xFF";
  EXPECT_NE(Format(record, layout).find("\"channel\":\"bad" + fffd + "\""), std::string::npos);
}

// Escapes must be found wherever they sit in a long message, since plain text
// is skipped eight bytes at a time.
TEST(RecordFormat, EscapesAtEveryOffsetOfALongMessage) {
  struct Special {
    std::string byte;
    std::string text;
    std::string json;
  };
  const Special specials[] = {
      {"\n", "\\n", "\\n"},       {"\x01", "\\x01", "\\u0001"}, {"\x7f", "\\x7f", "\x7f"},
      {"\"", "\"", "\\\""},      {"\\", "\\", "\\\\"},      {"\xFF", "\xFF", "\xEF\xBF\xBD"},
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"}, {"\t", "\t", "\\t"},
  };
  Layout json;
  json.format = Format::json;
  for (const Special& special : specials) {
    for (std::size_t at = 0; at <= 24; ++at) {
      const std::string before(at, 'a');
      const std::string after(25 - at, 'b');  // never last: a final line feed is trimmed
      const std::string message = before + special.byte + after;
      EXPECT_EQ(Format(MakeRecord(message), Bare()), before + special.text + after + "\n") << at;
      const std::string line = Format(MakeRecord(message), json);
      const std::string expected = "\"msg\":\"" + before + special.json + after + "\"}\n";
      EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << at;
    }
  }
}

TEST(LevelNames, NamesAndParsing) {
  EXPECT_EQ(to_string(Level::warning), "warning");
  EXPECT_EQ(to_string(static_cast<Level>(7)), "off");
  EXPECT_EQ(to_string(static_cast<Level>(8)), "unknown");
  struct Case {
    const char* text;
    std::optional<Level> level;
  };
  const Case cases[] = {
      {" Warning ", Level::warning}, {"WARN", Level::warning}, {"3", Level::warning}, {" 7 ", Level::off},
      {"8", std::nullopt},           {"10", std::nullopt},     {"Err", Level::error}, {"", std::nullopt},
      {"   ", std::nullopt},         {"verbose", Level::trace}, {"crit", Level::critical}, {"none", Level::off},
      {"OFF", Level::off},           {"fatal", Level::fatal},   {"debugx", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_level(c.text), c.level) << "text: '" << c.text << "'";
}

TEST(LevelNames, ConsoleColours) {
  EXPECT_EQ(detail::ansi_color(Level::info), "\x1b[32m");
  EXPECT_EQ(detail::ansi_color(Level::warning), "\x1b[1;33m");
  EXPECT_EQ(detail::ansi_color(Level::fatal), "\x1b[1;37;41m");
  EXPECT_EQ(detail::ansi_color(Level::off), "");
  EXPECT_EQ(detail::ansi_color(static_cast<Level>(12)), "");
}

TEST(TextHelpers, FileNameAndTrimNewline) {
  EXPECT_EQ(detail::file_name("a/b\\c.cc"), "c.cc");
  EXPECT_EQ(detail::file_name("c.cc"), "c.cc");
  EXPECT_EQ(detail::file_name("dir/"), "");
  EXPECT_EQ(detail::file_name(nullptr), "");
  EXPECT_EQ(detail::trim_newline("a\r\n"), "a");
  EXPECT_EQ(detail::trim_newline("a\n\n"), "a\n");
  EXPECT_EQ(detail::trim_newline("a\r"), "a\r");
  EXPECT_EQ(detail::trim_newline("a\n\r\n"), "a\n");
  EXPECT_EQ(detail::trim_newline(""), "");
}

}  // namespace
}  // namespace jotwell
