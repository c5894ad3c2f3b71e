// Exact conversion of KiCad's decimal text into integer nanometres and
// millidegrees. No floating point: 0.1 mm is exactly 100000 nm.

#include <fmt/format.h>

#include <limits>

#include "kicad/kicad_reader_internal.h"

namespace router::kicad::detail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int64_t PowerOfTen(int places) {
  int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  return scale;
}

// The shared body of ParseFixed and ParseAngle. With round_excess, digits
// beyond the kept places round the value to the nearest unit (halves away
// from zero) instead of being refused.
int64_t ParseScaled(std::string_view text, int places, SourceLocation location, bool round_excess) {
  if (text.empty()) throw ParseError(location, "empty fixed-point number");
  bool negative = false;
  std::string_view rest = text;
  if (rest.front() == '+' || rest.front() == '-') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
    if (rest.empty()) throw ParseError(location, "invalid fixed-point number");
  }
  std::string_view integer_part = rest;
  std::string_view fraction;
  if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
    integer_part = rest.substr(0, dot);
    fraction = rest.substr(dot + 1);
  }
  if (integer_part.empty()) throw ParseError(location, "fixed-point number needs an integer part");
  bool round_up = false;
  if (fraction.size() > static_cast<size_t>(places)) {
    const std::string_view excess = fraction.substr(static_cast<size_t>(places));
    if (round_excess) {
      for (char c : excess) {
        if (!IsDigit(c)) throw ParseError(location, "invalid fixed-point fraction");
      }
      round_up = excess.front() >= '5';
    } else {
      for (char c : excess) {
        if (c != '0') throw ParseError(location, "number exceeds supported fixed-point precision");
      }
    }
    fraction = fraction.substr(0, static_cast<size_t>(places));
  }
  const int64_t whole = ParseInteger(integer_part, location);
  if (integer_part.front() == '-') throw ParseError(location, "unexpected sign in fixed-point integer part");
  const int64_t scale = PowerOfTen(places);
  if (whole > std::numeric_limits<int64_t>::max() / scale) {
    throw ParseError(location, "fixed-point number overflows internal coordinate");
  }
  int64_t fraction_value = 0;
  for (char c : fraction) {
    if (!IsDigit(c)) throw ParseError(location, "invalid fixed-point fraction");
    fraction_value = fraction_value * 10 + (c - '0');
  }
  for (size_t i = fraction.size(); i < static_cast<size_t>(places); ++i) fraction_value *= 10;
  __int128 magnitude = static_cast<__int128>(whole) * scale + fraction_value + (round_up ? 1 : 0);
  const __int128 limit = negative ? -static_cast<__int128>(std::numeric_limits<int64_t>::min())
                                  : static_cast<__int128>(std::numeric_limits<int64_t>::max());
  if (magnitude > limit) throw ParseError(location, "fixed-point number overflows internal coordinate");
  return static_cast<int64_t>(negative ? -magnitude : magnitude);
}

}  // namespace

std::string_view Atom(const SExpression& list, uint64_t index) {
  const SExpression* child = list.At(index);
  if (child == nullptr || !child->atom) throw ParseError(list.location, fmt::format("expected atom at index {}", index));
  return child->text;
}

std::string ParseLayer(const SExpression& item) {
  const SExpression* layer = item.Find("layer");
  if (layer == nullptr) return {};
  return std::string(Atom(*layer, 1));
}

int64_t ParseInteger(std::string_view text, SourceLocation location) {
  auto refuse = [&]() { return ParseError(location, fmt::format("invalid integer '{}'", text)); };
  size_t i = 0;
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) i = 1;
  if (i >= text.size()) throw refuse();
  // Accumulate toward the negative side so the most negative value fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (!IsDigit(c)) throw refuse();
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value)) throw refuse();
  }
  if (negative) return value;
  if (value == std::numeric_limits<int64_t>::min()) throw refuse();
  return -value;
}

int32_t ParseInteger32(std::string_view text, SourceLocation location) {
  const int64_t value = ParseInteger(text, location);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw ParseError(location, fmt::format("integer outside the 32-bit range '{}'", text));
  }
  return static_cast<int32_t>(value);
}

int64_t ParseFixed(std::string_view text, int places, SourceLocation location) {
  return ParseScaled(text, places, location, false);
}

int64_t ParseAngle(std::string_view text, SourceLocation location) { return ParseScaled(text, 3, location, true); }

int64_t ParseLength(std::string_view text, SourceLocation location) {
  const int64_t value = ParseFixed(text, 6, location);
  if (value > kMaxKicadCoordinate || value < -kMaxKicadCoordinate) {
    throw ParseError(location,
                     fmt::format("number outside KiCad's coordinate range of -2147.483647 to 2147.483647 mm '{}'", text));
  }
  return value;
}

Point ParsePoint(const SExpression& list) {
  return Point{ParseLength(Atom(list, 1), list.location), ParseLength(Atom(list, 2), list.location)};
}

int64_t ParseWidth(const SExpression& item) {
  const SExpression* width = item.Find("width");
  if (width == nullptr) {
    if (const SExpression* stroke = item.Find("stroke")) width = stroke->Find("width");
  }
  if (width == nullptr) return 0;
  return ParseLength(Atom(*width, 1), width->location);
}

bool IsCopperLayer(std::string_view name) { return name.size() > 2 && name.substr(name.size() - 3) == ".Cu"; }

}  // namespace router::kicad::detail
