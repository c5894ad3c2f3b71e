#pragma once

// The s-expression tree of a KiCad text (boards, custom rules): lists and
// atoms, each knowing the line and column where it began. The parser knows no
// KiCad vocabulary; malformed text is refused with a positioned ParseError.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace router::kicad {

// Line and column, both counted from 1; the column counts bytes of the line.
struct SourceLocation {
  uint64_t line = 1;
  uint64_t column = 1;

  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

struct SExpression {
  bool atom = false;
  std::string text;                   // atom text after escape processing; empty for a list
  std::vector<SExpression> children;  // source order; empty for an atom
  SourceLocation location;            // "(", the opening quote, or the first byte of a bare atom

  // The text of the first child when it is an atom; empty otherwise.
  std::string_view Head() const;
  // First direct child list whose head equals name, or null.
  const SExpression* Find(std::string_view name) const;
  // Every direct child list Find would accept, in source order.
  std::vector<const SExpression*> FindAll(std::string_view name) const;
  // The child at index, or null past the end.
  const SExpression* At(uint64_t index) const;
};

// what() reads "line L, column C: message".
class ParseError : public std::runtime_error {
 public:
  ParseError(SourceLocation location, const std::string& message);
  ~ParseError() override = default;

  SourceLocation Location() const { return location_; }

 private:
  SourceLocation location_;
};

// Lists nested deeper than this are refused, so that no input can exhaust the
// stack while parsing or while destroying the tree. KiCad files nest about
// ten levels.
inline constexpr uint64_t kMaxSExpressionDepth = 256;

// Parses a whole document whose root must be a list. Throws ParseError.
SExpression ParseSExpression(std::string_view text);

}  // namespace router::kicad
