#include "kicad/sexpr_parser.h"

#include <fmt/format.h>

#include <utility>

namespace router::kicad {
namespace {

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EndsBareAtom(char c) { return IsWhitespace(c) || c == '(' || c == ')'; }

// One pass over the bytes. The column is derived from the offset of the
// current line's first byte, which gives exactly "every byte is one column, a
// line feed starts the next line at column 1", escapes and raw line feeds
// inside quoted atoms included.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  void SkipWhitespace() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (!IsWhitespace(c)) return;
      ++position_;
      if (c == '\n') NewLine();
    }
  }

  bool AtEnd() const { return position_ >= text_.size(); }
  size_t Position() const { return position_; }
  SourceLocation Here() const { return SourceLocation{line_, position_ - line_start_ + 1}; }

  // Called at a byte that is not whitespace. depth is the number of lists
  // that enclose the value.
  SExpression ParseValue(uint64_t depth) {
    const char c = text_[position_];
    if (c == '(') return ParseList(depth);
    if (c == ')') throw ParseError(Here(), "unexpected closing parenthesis");
    if (c == '"') return ParseQuoted();
    return ParseBare();
  }

 private:
  void NewLine() {
    ++line_;
    line_start_ = position_;
  }

  SExpression ParseList(uint64_t depth) {
    const SourceLocation location = Here();
    if (depth >= kMaxSExpressionDepth) {
      throw ParseError(location, fmt::format("lists nested deeper than {} levels", kMaxSExpressionDepth));
    }
    ++position_;
    // Children gather on one shared stack and move into a vector of exactly
    // their number when the list closes: no growth slack is left in the tree.
    const size_t base = pending_.size();
    while (true) {
      SkipWhitespace();
      if (AtEnd()) throw ParseError(location, "unterminated list");
      if (text_[position_] == ')') {
        ++position_;
        break;
      }
      SExpression child = ParseValue(depth + 1);
      pending_.push_back(std::move(child));
    }
    SExpression list;
    list.location = location;
    list.children.reserve(pending_.size() - base);
    for (size_t i = base; i < pending_.size(); ++i) list.children.push_back(std::move(pending_[i]));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    return list;
  }

  SExpression ParseQuoted() {
    SExpression atom;
    atom.atom = true;
    atom.location = Here();
    ++position_;
    while (true) {
      // Copy the plain run up to the next quote or backslash in one step.
      size_t run = position_;
      while (run < text_.size()) {
        const char c = text_[run];
        if (c == '"' || c == '\\') break;
        ++run;
        if (c == '\n') {
          ++line_;
          line_start_ = run;
        }
      }
      atom.text.append(text_.data() + position_, run - position_);
      position_ = run;
      if (AtEnd()) throw ParseError(atom.location, "unterminated quoted string");
      const char c = text_[position_++];
      if (c == '"') return atom;
      // A backslash: the escaped byte follows.
      if (AtEnd()) throw ParseError(atom.location, "unterminated string escape");
      const char escaped = text_[position_++];
      switch (escaped) {
        case 'n': atom.text.push_back('\n'); break;
        case 't': atom.text.push_back('\t'); break;
        case 'r': atom.text.push_back('\r'); break;
        case '\n':
          atom.text.push_back('\n');
          NewLine();
          break;
        default: atom.text.push_back(escaped); break;
      }
    }
  }

  SExpression ParseBare() {
    SExpression atom;
    atom.atom = true;
    atom.location = Here();
    const size_t start = position_;
    while (position_ < text_.size() && !EndsBareAtom(text_[position_])) ++position_;
    atom.text.assign(text_.data() + start, position_ - start);
    return atom;
  }

  std::string_view text_;
  size_t position_ = 0;
  uint64_t line_ = 1;
  size_t line_start_ = 0;
  std::vector<SExpression> pending_;
};

}  // namespace

std::string_view SExpression::Head() const {
  if (atom || children.empty() || !children.front().atom) return {};
  return children.front().text;
}

const SExpression* SExpression::Find(std::string_view name) const {
  for (const SExpression& child : children) {
    if (!child.atom && child.Head() == name) return &child;
  }
  return nullptr;
}

std::vector<const SExpression*> SExpression::FindAll(std::string_view name) const {
  std::vector<const SExpression*> found;
  for (const SExpression& child : children) {
    if (!child.atom && child.Head() == name) found.push_back(&child);
  }
  return found;
}

const SExpression* SExpression::At(uint64_t index) const {
  return index < children.size() ? &children[index] : nullptr;
}

ParseError::ParseError(SourceLocation location, const std::string& message)
    : std::runtime_error(fmt::format("line {}, column {}: {}", location.line, location.column, message)),
      location_(location) {}

SExpression ParseSExpression(std::string_view text) {
  Parser parser(text);
  parser.SkipWhitespace();
  if (parser.AtEnd()) throw ParseError(parser.Here(), "document is empty");
  SExpression root = parser.ParseValue(0);
  parser.SkipWhitespace();
  if (!parser.AtEnd()) throw ParseError(parser.Here(), "unexpected content after root expression");
  if (root.atom) throw ParseError(root.location, "root must be a list");
  return root;
}

}  // namespace router::kicad
