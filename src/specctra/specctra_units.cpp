#include "specctra/specctra_units.h"

#include <limits>

namespace router::specctra {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
// The largest power of ten that may still be multiplied by 10 in 64 bits.
constexpr int64_t kLargestScalablePower = kInt64Max / 10;

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Divides both by the gcd of their magnitudes. Done in 128 bits, since a
// magnitude of 2^63 divided by 1 must keep its sign and fit again afterwards.
void Reduce(int64_t& a, int64_t& b) {
  const uint64_t g = Gcd(Magnitude(a), Magnitude(b));
  if (g <= 1) return;
  a = static_cast<int64_t>(static_cast<__int128>(a) / g);
  b = static_cast<int64_t>(static_cast<__int128>(b) / g);
}

}  // namespace

Expected<Number, NumberError> ParseNumber(std::string_view text) {
  if (text.empty()) return NumberError::Empty;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1) return NumberError::MissingDigits;
  }
  uint64_t magnitude = 0;
  int32_t fraction_digits = 0;
  bool point = false;
  bool digit_seen = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return NumberError::MultipleDecimalPoints;
      point = true;
      continue;
    }
    if (c == 'e' || c == 'E') return NumberError::ExponentNotAdmitted;
    if (c < '0' || c > '9') return NumberError::InvalidCharacter;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (magnitude > (static_cast<uint64_t>(kInt64Max) - d) / 10) return NumberError::Overflow;
    magnitude = magnitude * 10 + d;
    digit_seen = true;
    if (point) {
      if (fraction_digits == 18) return NumberError::TooManyDigits;
      ++fraction_digits;
    }
  }
  if (!digit_seen) return NumberError::MissingDigits;
  const int64_t value = static_cast<int64_t>(magnitude);
  return Number{negative ? -value : value, fraction_digits, negative && magnitude == 0};
}

std::string NumberErrorCode(NumberError error) {
  switch (error) {
    case NumberError::Empty: return "DSN_NUM_EMPTY";
    case NumberError::MissingDigits: return "DSN_NUM_MISSING_DIGITS";
    case NumberError::InvalidCharacter: return "DSN_NUM_INVALID_CHARACTER";
    case NumberError::MultipleDecimalPoints: return "DSN_NUM_MULTIPLE_DECIMAL_POINTS";
    case NumberError::ExponentNotAdmitted: return "DSN_NUM_EXPONENT_NOT_ADMITTED";
    case NumberError::TooManyDigits: return "DSN_NUM_TOO_MANY_DIGITS";
    case NumberError::Overflow: return "DSN_NUM_OVERFLOW";
  }
  return "DSN_NUM_UNKNOWN";
}

std::string NumberErrorMessage(NumberError error) {
  switch (error) {
    case NumberError::Empty: return "numeric atom is empty";
    case NumberError::MissingDigits: return "numeric atom has no digits";
    case NumberError::InvalidCharacter: return "numeric atom contains a character outside the admitted set";
    case NumberError::MultipleDecimalPoints: return "numeric atom has more than one decimal point";
    case NumberError::ExponentNotAdmitted: return "exponent notation is not admitted";
    case NumberError::TooManyDigits: return "numeric atom has more fractional digits than can be represented exactly";
    case NumberError::Overflow: return "numeric atom does not fit in a signed 64-bit mantissa";
  }
  return "unknown numeric failure";
}

std::optional<EngineeringUnit> ParseEngineeringUnit(std::string_view text) {
  if (text == "inch") return EngineeringUnit::Inch;
  if (text == "mil") return EngineeringUnit::Mil;
  if (text == "cm") return EngineeringUnit::Centimetre;
  if (text == "mm") return EngineeringUnit::Millimetre;
  if (text == "um") return EngineeringUnit::Micrometre;
  return std::nullopt;
}

std::string_view EngineeringUnitName(EngineeringUnit unit) {
  switch (unit) {
    case EngineeringUnit::Inch: return "inch";
    case EngineeringUnit::Mil: return "mil";
    case EngineeringUnit::Centimetre: return "cm";
    case EngineeringUnit::Millimetre: return "mm";
    case EngineeringUnit::Micrometre: return "um";
  }
  return "";
}

int64_t NanometresPerUnit(EngineeringUnit unit) {
  switch (unit) {
    case EngineeringUnit::Inch: return 25400000;
    case EngineeringUnit::Mil: return 25400;
    case EngineeringUnit::Centimetre: return 10000000;
    case EngineeringUnit::Millimetre: return 1000000;
    case EngineeringUnit::Micrometre: return 1000;
  }
  return 0;
}

std::string UnitErrorCode(UnitError error) {
  switch (error) {
    case UnitError::UnknownUnit: return "DSN_NUM_UNKNOWN_UNIT";
    case UnitError::NonpositiveResolution: return "DSN_NUM_NONPOSITIVE_RESOLUTION";
    case UnitError::ResolutionOverflow: return "DSN_NUM_RESOLUTION_OVERFLOW";
    case UnitError::Inexact: return "DSN_NUM_INEXACT";
    case UnitError::Overflow: return "DSN_NUM_OVERFLOW";
  }
  return "DSN_NUM_UNKNOWN";
}

std::string UnitErrorMessage(UnitError error) {
  switch (error) {
    case UnitError::UnknownUnit: return "engineering unit is not in the admitted profile";
    case UnitError::NonpositiveResolution: return "resolution must be a positive integer";
    case UnitError::ResolutionOverflow: return "resolution scale does not fit in a signed 64-bit value";
    case UnitError::Inexact: return "value does not convert exactly to integer nanometres";
    case UnitError::Overflow: return "converted value does not fit in a signed 64-bit coordinate";
  }
  return "unknown unit failure";
}

UnitScale::UnitScale(EngineeringUnit unit, int64_t resolution, int64_t numerator, int64_t denominator)
    : unit_(unit), resolution_(resolution), numerator_(numerator), denominator_(denominator) {}

Expected<UnitScale, UnitError> UnitScale::Create(EngineeringUnit unit, int64_t resolution) {
  if (resolution <= 0) return UnitError::NonpositiveResolution;
  const int64_t n = NanometresPerUnit(unit);
  if (n == 0) return UnitError::UnknownUnit;
  return UnitScale(unit, resolution, n, 1);
}

Expected<UnitScale, UnitError> UnitScale::CreateSessionScale(EngineeringUnit unit, int64_t resolution) {
  if (resolution <= 0) return UnitError::NonpositiveResolution;
  int64_t n = NanometresPerUnit(unit);
  if (n == 0) return UnitError::UnknownUnit;
  int64_t d = resolution;
  Reduce(n, d);
  return UnitScale(unit, resolution, n, d);
}

// mantissa × numerator / (10^digits × denominator). Both fractions are
// reduced before the one multiplication, so every exact result that fits is
// found and inexactness is reported before overflow.
Expected<int64_t, UnitError> UnitScale::ToNanometres(const Number& number) const {
  int64_t p = 1;
  for (int32_t i = 0; i < number.fraction_digits; ++i) {
    if (p > kLargestScalablePower) return UnitError::Overflow;
    p *= 10;
  }
  if (denominator_ == 0) return UnitError::Inexact;
  int64_t q = 0;
  if (!CheckedMultiply(p, denominator_, q)) return UnitError::Overflow;
  int64_t m = number.mantissa;
  Reduce(m, q);
  int64_t n = numerator_;
  Reduce(n, q);
  if (q != 1) return UnitError::Inexact;
  int64_t out = 0;
  if (!CheckedMultiply(m, n, out)) return UnitError::Overflow;
  return out;
}

// nanometres × denominator / numerator, whole or refused.
Expected<Number, UnitError> UnitScale::FromNanometres(int64_t nanometres) const {
  if (numerator_ == 0) return UnitError::Inexact;
  int64_t v = nanometres;
  int64_t n = numerator_;
  Reduce(v, n);
  int64_t d = denominator_;
  Reduce(d, n);
  if (n != 1) return UnitError::Inexact;
  int64_t out = 0;
  if (!CheckedMultiply(v, d, out)) return UnitError::Overflow;
  return Number{out, 0, false};
}

Expected<int64_t, UnitError> UnitScale::ToBoardX(const Number& number) const { return ToNanometres(number); }

Expected<int64_t, UnitError> UnitScale::ToBoardY(const Number& number) const {
  const Expected<int64_t, UnitError> value = ToNanometres(number);
  if (!value) return value;
  if (*value == kInt64Min) return UnitError::Overflow;
  return -*value;
}

Expected<Number, UnitError> UnitScale::FromBoardX(int64_t x) const { return FromNanometres(x); }

Expected<Number, UnitError> UnitScale::FromBoardY(int64_t y) const {
  if (y == kInt64Min) return UnitError::Overflow;
  return FromNanometres(-y);
}

bool CheckedMultiply(int64_t a, int64_t b, int64_t& out) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return false;
  out = product;
  return true;
}

uint64_t GreatestCommonDivisor(int64_t a, int64_t b) { return Gcd(Magnitude(a), Magnitude(b)); }

}  // namespace router::specctra
