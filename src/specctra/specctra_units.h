#pragma once

// Specctra numbers and units: the one place where the decimal numbers of a
// design or session file meet board nanometres. Every conversion is exact
// rational arithmetic in 64 bits; a value that is not a whole number of
// nanometres, or does not fit, is refused and never rounded. The board's Y
// axis grows downwards, the file's upwards, so Y changes sign on the way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "specctra/specctra_expected.h"

namespace router::specctra {

enum class EngineeringUnit : int32_t { Inch = 0, Mil = 1, Centimetre = 2, Millimetre = 3, Micrometre = 4 };

// An exact decimal: mantissa / 10^fraction_digits.
struct Number {
  int64_t mantissa = 0;
  int32_t fraction_digits = 0;  // 0 to 18 from ParseNumber
  bool negative_zero = false;   // "-0", "-0.00"; no conversion consults it

  friend bool operator==(const Number&, const Number&) = default;
};

enum class NumberError : int32_t {
  Empty = 0,
  MissingDigits = 1,
  InvalidCharacter = 2,
  MultipleDecimalPoints = 3,
  ExponentNotAdmitted = 4,
  TooManyDigits = 5,
  Overflow = 6,
};

enum class UnitError : int32_t {
  UnknownUnit = 0,
  NonpositiveResolution = 1,
  ResolutionOverflow = 2,
  Inexact = 3,
  Overflow = 4,
};

Expected<Number, NumberError> ParseNumber(std::string_view text);
std::string NumberErrorCode(NumberError error);
std::string NumberErrorMessage(NumberError error);

// Exactly "inch", "mil", "cm", "mm" or "um".
std::optional<EngineeringUnit> ParseEngineeringUnit(std::string_view text);
// Empty for a value outside the five.
std::string_view EngineeringUnitName(EngineeringUnit unit);
// 0 for a value outside the five.
int64_t NanometresPerUnit(EngineeringUnit unit);

std::string UnitErrorCode(UnitError error);
std::string UnitErrorMessage(UnitError error);

// One file unit is Numerator() / Denominator() nanometres.
class UnitScale {
 public:
  // Stores the values untested; Create and CreateSessionScale are the checked ways.
  UnitScale(EngineeringUnit unit, int64_t resolution, int64_t numerator, int64_t denominator);

  // A design file states coordinates in the unit itself: the resolution is
  // kept but does not enter the conversion.
  static Expected<UnitScale, UnitError> Create(EngineeringUnit unit, int64_t resolution);
  // A session file states whole steps of 1/resolution of the unit; the
  // fraction is kept in lowest terms.
  static Expected<UnitScale, UnitError> CreateSessionScale(EngineeringUnit unit, int64_t resolution);

  EngineeringUnit Unit() const { return unit_; }
  int64_t Resolution() const { return resolution_; }
  int64_t Numerator() const { return numerator_; }
  int64_t Denominator() const { return denominator_; }

  Expected<int64_t, UnitError> ToNanometres(const Number& number) const;
  Expected<Number, UnitError> FromNanometres(int64_t nanometres) const;
  Expected<int64_t, UnitError> ToBoardX(const Number& number) const;
  Expected<int64_t, UnitError> ToBoardY(const Number& number) const;
  Expected<Number, UnitError> FromBoardX(int64_t x) const;
  Expected<Number, UnitError> FromBoardY(int64_t y) const;

 private:
  EngineeringUnit unit_;
  int64_t resolution_;
  int64_t numerator_;
  int64_t denominator_;
};

// a × b into out when it fits in signed 64 bits; out is untouched otherwise.
bool CheckedMultiply(int64_t a, int64_t b, int64_t& out);
// The greatest common divisor of |a| and |b| (|INT64_MIN| is 2^63; gcd(0, 0) = 0).
uint64_t GreatestCommonDivisor(int64_t a, int64_t b);

}  // namespace router::specctra
