#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

const SourceLocation kAt{4, 7};

// A value, or the message of the refusal.
using Outcome = std::variant<int64_t, std::string>;

template <typename Fn>
Outcome Convert(Fn convert) {
  try {
    return convert();
  } catch (const ParseError& error) {
    EXPECT_EQ(error.Location(), kAt);
    const std::string text = error.what();
    const std::string prefix = "line 4, column 7: ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    return text.substr(prefix.size());
  }
}

struct NumberCase {
  const char* text;
  int places;  // 6, 3, or 0 for ParseInteger
  Outcome expected;
};

class NumberConversionTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberConversionTest, ConvertsExactlyOrRefuses) {
  const NumberCase& c = GetParam();
  const Outcome got = Convert([&]() -> int64_t {
    return c.places == 0 ? ParseInteger(c.text, kAt) : ParseFixed(c.text, c.places, kAt);
  });
  EXPECT_EQ(got, c.expected) << "'" << c.text << "' with " << c.places << " places";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberConversionTest,
    ::testing::Values(
        NumberCase{"1.5", 6, int64_t{1500000}}, NumberCase{"0.000001", 6, int64_t{1}},
        NumberCase{"1.0000001", 6, std::string("number exceeds supported fixed-point precision")},
        NumberCase{"1.0000000", 6, int64_t{1000000}}, NumberCase{"+2", 6, int64_t{2000000}},
        NumberCase{"1.", 6, int64_t{1000000}}, NumberCase{"-0.5", 6, int64_t{-500000}},
        NumberCase{"-0", 6, int64_t{0}}, NumberCase{"007.050", 6, int64_t{7050000}},
        NumberCase{"", 6, std::string("empty fixed-point number")},
        NumberCase{"-", 6, std::string("invalid fixed-point number")},
        NumberCase{"+", 6, std::string("invalid fixed-point number")},
        NumberCase{".5", 6, std::string("fixed-point number needs an integer part")},
        NumberCase{"-.5", 6, std::string("fixed-point number needs an integer part")},
        NumberCase{"--1", 6, std::string("unexpected sign in fixed-point integer part")},
        NumberCase{"+-1", 6, std::string("unexpected sign in fixed-point integer part")},
        NumberCase{"--0", 6, std::string("unexpected sign in fixed-point integer part")},
        NumberCase{"-+1", 6, std::string("invalid integer '+1'")},
        NumberCase{"1e5", 6, std::string("invalid integer '1e5'")},
        NumberCase{"1.5e3", 6, std::string("invalid fixed-point fraction")},
        NumberCase{"1.5x", 6, std::string("invalid fixed-point fraction")},
        NumberCase{"1.000000x", 6, std::string("number exceeds supported fixed-point precision")},
        NumberCase{"90.5", 3, int64_t{90500}},
        NumberCase{"45.1234", 3, std::string("number exceeds supported fixed-point precision")},
        NumberCase{"45.1230", 3, int64_t{45123}}, NumberCase{"9223372036854", 6, int64_t{9223372036854000000}},
        NumberCase{"9223372036854.775807", 6, std::numeric_limits<int64_t>::max()},
        NumberCase{"9223372036854.775808", 6, std::string("fixed-point number overflows internal coordinate")},
        NumberCase{"-9223372036854.775808", 6, std::numeric_limits<int64_t>::min()},
        NumberCase{"9223372036855", 6, std::string("fixed-point number overflows internal coordinate")},
        NumberCase{"9223372036854775", 3, int64_t{9223372036854775000}},
        NumberCase{"9223372036854776", 3, std::string("fixed-point number overflows internal coordinate")},
        NumberCase{"-9223372036854775808", 0, std::numeric_limits<int64_t>::min()},
        NumberCase{"9223372036854775807", 0, std::numeric_limits<int64_t>::max()},
        NumberCase{"9223372036854775808", 0, std::string("invalid integer '9223372036854775808'")},
        NumberCase{"+5", 0, std::string("invalid integer '+5'")}, NumberCase{"-", 0, std::string("invalid integer '-'")},
        NumberCase{" 5", 0, std::string("invalid integer ' 5'")}, NumberCase{"", 0, std::string("invalid integer ''")},
        NumberCase{"12a", 0, std::string("invalid integer '12a'")}));

struct AngleCase {
  const char* text;
  Outcome expected;
};

class AngleTest : public ::testing::TestWithParam<AngleCase> {};

// KiCad writes angles with more than three decimals; they round to the
// nearest millidegree instead of failing the board.
TEST_P(AngleTest, RoundsToTheNearestMillidegree) {
  const AngleCase& c = GetParam();
  EXPECT_EQ(Convert([&] { return ParseAngle(c.text, kAt); }), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleTest,
                         ::testing::Values(AngleCase{"90", int64_t{90000}}, AngleCase{"45.1234", int64_t{45123}},
                                           AngleCase{"45.1235", int64_t{45124}},
                                           AngleCase{"-45.1235", int64_t{-45124}},
                                           AngleCase{"89.99999999", int64_t{90000}},
                                           AngleCase{"-0.0004", int64_t{0}},
                                           AngleCase{"45.12349999", int64_t{45123}},
                                           AngleCase{"1.2345x", std::string("invalid fixed-point fraction")},
                                           AngleCase{"1e3", std::string("invalid integer '1e3'")}));

TEST(KicadRangeTest, LengthsBeyondKicadsRangeAreRefused) {
  EXPECT_EQ(Convert([] { return ParseLength("2147.483647", kAt); }), Outcome(int64_t{2147483647}));
  EXPECT_EQ(Convert([] { return ParseLength("-2147.483647", kAt); }), Outcome(int64_t{-2147483647}));
  EXPECT_EQ(Convert([] { return ParseLength("2147.483648", kAt); }),
            Outcome(std::string(
                "number outside KiCad's coordinate range of -2147.483647 to 2147.483647 mm '2147.483648'")));
  EXPECT_EQ(Convert([] { return ParseLength("-9000", kAt); }),
            Outcome(std::string("number outside KiCad's coordinate range of -2147.483647 to 2147.483647 mm '-9000'")));
}

TEST(KicadRangeTest, IntegersBeyondThirtyTwoBitsAreRefused) {
  EXPECT_EQ(Convert([] { return int64_t{ParseInteger32("2147483647", kAt)}; }), Outcome(int64_t{2147483647}));
  EXPECT_EQ(Convert([] { return int64_t{ParseInteger32("-2147483648", kAt)}; }), Outcome(int64_t{-2147483648}));
  EXPECT_EQ(Convert([] { return int64_t{ParseInteger32("2147483648", kAt)}; }),
            Outcome(std::string("integer outside the 32-bit range '2147483648'")));
}

TEST(AtomTest, PointsWidthsAndLayers) {
  const SExpression item = ParseSExpression(
      "(gr_line (start 1.5 -2) (end 3 4 90) (stroke (width 0.2) (type solid)) (layer \"F.Cu\") (xy 1))");
  EXPECT_EQ(ParsePoint(*item.Find("start")), (Point{1500000, -2000000}));
  EXPECT_EQ(ParsePoint(*item.Find("end")), (Point{3000000, 4000000}));
  EXPECT_EQ(ParseWidth(item), 200000);
  EXPECT_EQ(ParseLayer(item), "F.Cu");
  try {
    ParsePoint(*item.Find("xy"));
    FAIL();
  } catch (const ParseError& error) {
    EXPECT_STREQ(error.what(), "line 1, column 87: expected atom at index 2");
  }
  const SExpression own = ParseSExpression("(x (width 0.1) (stroke (width 0.2)))");
  EXPECT_EQ(ParseWidth(own), 100000);
  EXPECT_EQ(ParseWidth(ParseSExpression("(x (stroke (type dash)))")), 0);
  EXPECT_EQ(ParseLayer(ParseSExpression("(x (y))")), "");
  EXPECT_THROW(ParseLayer(ParseSExpression("(x (layer (F.Cu)))")), ParseError);
  EXPECT_TRUE(IsCopperLayer("In1.Cu"));
  EXPECT_FALSE(IsCopperLayer("Cu"));
  EXPECT_TRUE(IsCopperLayer(".Cu"));
  EXPECT_TRUE(IsCopperLayer("x.Cu"));
  EXPECT_FALSE(IsCopperLayer("F.Mask"));
}

}  // namespace
}  // namespace router::kicad::detail
