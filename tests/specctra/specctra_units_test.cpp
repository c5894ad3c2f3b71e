// Exact numbers and units: parsing numeric atoms, scales, and conversions in
// both directions with the Y axis flipped, refused rather than rounded.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "specctra/specctra_units.h"

namespace router::specctra {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct NumberCase {
  std::string text;
  std::optional<NumberError> error;
  int64_t mantissa = 0;
  int32_t digits = 0;
};

TEST(SpecctraUnitsTest, ParseNumberTable) {
  const std::vector<NumberCase> cases = {
      {"", NumberError::Empty},
      {"+", NumberError::MissingDigits},
      {"-", NumberError::MissingDigits},
      {".", NumberError::MissingDigits},
      {"+.", NumberError::MissingDigits},
      {"-.", NumberError::MissingDigits},
      {"..", NumberError::MultipleDecimalPoints},
      {"1..2", NumberError::MultipleDecimalPoints},
      {"1.2.3", NumberError::MultipleDecimalPoints},
      {"1e3", NumberError::ExponentNotAdmitted},
      {"1.5E", NumberError::ExponentNotAdmitted},
      {"e", NumberError::ExponentNotAdmitted},
      {" 1", NumberError::InvalidCharacter},
      {"1 ", NumberError::InvalidCharacter},
      {"+-1", NumberError::InvalidCharacter},
      {"0x10", NumberError::InvalidCharacter},
      {"1,5", NumberError::InvalidCharacter},
      {"\xc2\xb5", NumberError::InvalidCharacter},
      {"5.", std::nullopt, 5, 0},
      {".5", std::nullopt, 5, 1},
      {"+.5", std::nullopt, 5, 1},
      {"-2.50", std::nullopt, -250, 2},
      {"000012", std::nullopt, 12, 0},
      {"9223372036854775807", std::nullopt, std::numeric_limits<int64_t>::max(), 0},
      {"-9223372036854775807", std::nullopt, -std::numeric_limits<int64_t>::max(), 0},
      {"9223372036854775808", NumberError::Overflow},
      {"-9223372036854775808", NumberError::Overflow},
      {"0.000000000000000001", std::nullopt, 1, 18},
      {"0.0000000000000000010", NumberError::TooManyDigits},
      {"0.0000000000000000000", NumberError::TooManyDigits},
      {"1.0000000000000000000", NumberError::Overflow},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const Expected<Number, NumberError> number = ParseNumber(c.text);
    if (c.error) {
      ASSERT_FALSE(number.has_value());
      EXPECT_EQ(number.error(), *c.error);
    } else {
      ASSERT_TRUE(number.has_value()) << NumberErrorCode(number.error());
      EXPECT_EQ(number->mantissa, c.mantissa);
      EXPECT_EQ(number->fraction_digits, c.digits);
      EXPECT_FALSE(number->negative_zero);
    }
  }
  EXPECT_TRUE(ParseNumber("-0")->negative_zero);
  EXPECT_TRUE(ParseNumber("-0.000")->negative_zero);
}

TEST(SpecctraUnitsTest, CodesAndMessages) {
  EXPECT_EQ(NumberErrorCode(NumberError::Overflow), "DSN_NUM_OVERFLOW");
  EXPECT_EQ(NumberErrorMessage(NumberError::Overflow), "numeric atom does not fit in a signed 64-bit mantissa");
  EXPECT_EQ(NumberErrorCode(static_cast<NumberError>(99)), "DSN_NUM_UNKNOWN");
  EXPECT_EQ(NumberErrorMessage(static_cast<NumberError>(99)), "unknown numeric failure");
  EXPECT_EQ(UnitErrorCode(UnitError::Overflow), "DSN_NUM_OVERFLOW");
  EXPECT_EQ(UnitErrorMessage(UnitError::Overflow), "converted value does not fit in a signed 64-bit coordinate");
  EXPECT_EQ(UnitErrorCode(UnitError::Inexact), "DSN_NUM_INEXACT");
  EXPECT_EQ(UnitErrorCode(static_cast<UnitError>(-1)), "DSN_NUM_UNKNOWN");
  EXPECT_EQ(UnitErrorMessage(static_cast<UnitError>(-1)), "unknown unit failure");
  EXPECT_EQ(ParseEngineeringUnit("mil"), EngineeringUnit::Mil);
  EXPECT_EQ(ParseEngineeringUnit("MM"), std::nullopt);
  EXPECT_EQ(EngineeringUnitName(EngineeringUnit::Centimetre), "cm");
  EXPECT_EQ(EngineeringUnitName(static_cast<EngineeringUnit>(7)), "");
  EXPECT_EQ(NanometresPerUnit(static_cast<EngineeringUnit>(7)), 0);
}

struct ScaleCase {
  EngineeringUnit unit;
  int64_t resolution;
  int64_t numerator;
  int64_t denominator;
};

TEST(SpecctraUnitsTest, SessionScalesAreInLowestTerms) {
  const std::vector<ScaleCase> cases = {
      {EngineeringUnit::Micrometre, 10, 100, 1},    {EngineeringUnit::Mil, 10, 2540, 1},
      {EngineeringUnit::Mil, 1000, 127, 5},         {EngineeringUnit::Millimetre, 1000, 1000, 1},
      {EngineeringUnit::Millimetre, 100000, 10, 1}, {EngineeringUnit::Inch, 3, 25400000, 3},
      {EngineeringUnit::Micrometre, 1000000, 1, 1000},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::string(EngineeringUnitName(c.unit)) + "/" + std::to_string(c.resolution));
    const Expected<UnitScale, UnitError> scale = UnitScale::CreateSessionScale(c.unit, c.resolution);
    ASSERT_TRUE(scale.has_value());
    EXPECT_EQ(scale->Numerator(), c.numerator);
    EXPECT_EQ(scale->Denominator(), c.denominator);
    EXPECT_EQ(scale->Resolution(), c.resolution);
  }
}

TEST(SpecctraUnitsTest, ScaleRefusalsCheckTheResolutionFirst) {
  EXPECT_EQ(UnitScale::Create(EngineeringUnit::Millimetre, 0).error(), UnitError::NonpositiveResolution);
  EXPECT_EQ(UnitScale::Create(static_cast<EngineeringUnit>(7), 0).error(), UnitError::NonpositiveResolution);
  EXPECT_EQ(UnitScale::Create(static_cast<EngineeringUnit>(7), 10).error(), UnitError::UnknownUnit);
  EXPECT_EQ(UnitScale::CreateSessionScale(EngineeringUnit::Mil, -1).error(), UnitError::NonpositiveResolution);
  const UnitScale design = *UnitScale::Create(EngineeringUnit::Mil, 10);
  EXPECT_EQ(design.Numerator(), 25400);
  EXPECT_EQ(design.Denominator(), 1);
}

struct ConversionCase {
  const char* name;
  UnitScale scale;
  std::string text;
  bool y_axis;
  std::optional<UnitError> error;
  int64_t nanometres = 0;
};

TEST(SpecctraUnitsTest, FileNumbersToBoardNanometres) {
  const UnitScale mil = *UnitScale::Create(EngineeringUnit::Mil, 10);
  const UnitScale mm = *UnitScale::Create(EngineeringUnit::Millimetre, 1);
  const UnitScale inch = *UnitScale::Create(EngineeringUnit::Inch, 1000);
  const UnitScale um10 = *UnitScale::CreateSessionScale(EngineeringUnit::Micrometre, 10);
  const UnitScale inch3 = *UnitScale::CreateSessionScale(EngineeringUnit::Inch, 3);
  const std::vector<ConversionCase> cases = {
      {"mil 12.5", mil, "12.5", false, std::nullopt, 317500},
      {"mil 1.5", mil, "1.5", false, std::nullopt, 38100},
      {"mil 1.5 y", mil, "1.5", true, std::nullopt, -38100},
      {"mil -3 y", mil, "-3", true, std::nullopt, 76200},
      {"mil 0.00001", mil, "0.00001", false, UnitError::Inexact},
      {"mm +2.5", mm, "+2.5", false, std::nullopt, 2500000},
      {"mm +2.5 y", mm, "+2.5", true, std::nullopt, -2500000},
      {"mm huge", mm, "9223372036854775807", false, UnitError::Overflow},
      {"inch inexact before overflow", inch, "922337203685.4775807", false, UnitError::Inexact},
      {"inch overflow", inch, "922337203685.4775", false, UnitError::Overflow},
      {"um/10 12345", um10, "12345", false, std::nullopt, 1234500},
      {"inch/3 3", inch3, "3", false, std::nullopt, 25400000},
      {"inch/3 1", inch3, "1", false, UnitError::Inexact},
      {"mm 18 digits", mm, "0.000000000000000001", false, UnitError::Inexact},
      {"mm 18 digits whole", mm, "1000.000000000000000", false, std::nullopt, 1000000000},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Expected<Number, NumberError> number = ParseNumber(c.text);
    ASSERT_TRUE(number.has_value());
    const Expected<int64_t, UnitError> value = c.y_axis ? c.scale.ToBoardY(*number) : c.scale.ToBoardX(*number);
    if (c.error) {
      ASSERT_FALSE(value.has_value()) << *value;
      EXPECT_EQ(value.error(), *c.error);
    } else {
      ASSERT_TRUE(value.has_value()) << UnitErrorCode(value.error());
      EXPECT_EQ(*value, c.nanometres);
    }
  }
}

TEST(SpecctraUnitsTest, BoardNanometresToSessionNumbers) {
  const UnitScale um10 = *UnitScale::CreateSessionScale(EngineeringUnit::Micrometre, 10);
  EXPECT_EQ(um10.FromBoardX(1234500)->mantissa, 12345);
  EXPECT_EQ(um10.FromBoardX(1234567).error(), UnitError::Inexact);
  EXPECT_EQ(um10.FromBoardY(500)->mantissa, -5);
  EXPECT_EQ(um10.FromBoardX(0)->mantissa, 0);
  const UnitScale inch3 = *UnitScale::CreateSessionScale(EngineeringUnit::Inch, 3);
  EXPECT_EQ(inch3.FromBoardX(25400000)->mantissa, 3);
  EXPECT_EQ(inch3.FromBoardX(1).error(), UnitError::Inexact);
  EXPECT_EQ(inch3.FromBoardY(kMin).error(), UnitError::Overflow);
  const UnitScale tiny = *UnitScale::CreateSessionScale(EngineeringUnit::Micrometre, 1000000);
  EXPECT_EQ(tiny.FromBoardX(std::numeric_limits<int64_t>::max() / 100).error(), UnitError::Overflow);
}

TEST(SpecctraUnitsTest, NegationOfTheMostNegativeValueOverflows) {
  // A raw scale of 1 nm per unit lets a mantissa reach the bottom of the range.
  const UnitScale raw(EngineeringUnit::Micrometre, 1, 1, 1);
  EXPECT_EQ(raw.ToBoardX(Number{kMin, 0, false}).value(), kMin);
  EXPECT_EQ(raw.ToBoardY(Number{kMin, 0, false}).error(), UnitError::Overflow);
  const UnitScale zero(EngineeringUnit::Micrometre, 1, 0, 0);
  EXPECT_EQ(zero.ToBoardX(Number{1, 0, false}).error(), UnitError::Inexact);
  EXPECT_EQ(zero.FromBoardX(1).error(), UnitError::Inexact);
}

TEST(SpecctraUnitsTest, CheckedMultiplyAndGcd) {
  int64_t out = 7;
  EXPECT_FALSE(CheckedMultiply(-1, kMin, out));
  EXPECT_EQ(out, 7);
  EXPECT_TRUE(CheckedMultiply(0, kMin, out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(CheckedMultiply(-1, std::numeric_limits<int64_t>::max(), out));
  EXPECT_EQ(out, -std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(CheckedMultiply(4294967296, 2147483648, out));
  EXPECT_TRUE(CheckedMultiply(-4294967296, 2147483648, out));
  EXPECT_EQ(out, kMin);
  EXPECT_EQ(GreatestCommonDivisor(12, -18), 6u);
  EXPECT_EQ(GreatestCommonDivisor(0, -5), 5u);
  EXPECT_EQ(GreatestCommonDivisor(0, 0), 0u);
  EXPECT_EQ(GreatestCommonDivisor(kMin, 0), uint64_t{1} << 63);
}

}  // namespace
}  // namespace router::specctra
