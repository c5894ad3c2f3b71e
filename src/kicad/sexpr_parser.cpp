#include "kicad/sexpr_parser.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace router::kicad {
namespace {

// Byte classes, looked up rather than compared: the parser's inner loops
// run once per byte of files of tens of megabytes.
enum : uint8_t { kPlain = 0, kSpace = 1, kDelimiter = 2 };

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  classes[' '] = classes['\t'] = classes['\n'] = classes['\r'] = kSpace;
  classes['('] = classes[')'] = kDelimiter;
  return classes;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

uint8_t ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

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
      if (ClassOf(c) != kSpace) return;
      ++position_;
      if (c == '\n') NewLine();
    }
  }

  bool AtEnd() const { return position_ >= text_.size(); }
  SourceLocation Here() const { return SourceLocation{line_, position_ - line_start_ + 1}; }

  // Parses the value at the current byte, which is not whitespace, and
  // appends it to `out`. depth is the number of lists that enclose it.
  void ParseValue(std::vector<SExpression>& out, uint64_t depth) {
    const char c = text_[position_];
    if (c == '(') return ParseList(out, depth);
    if (c == ')') throw ParseError(Here(), "unexpected closing parenthesis");
    SExpression& atom = out.emplace_back();
    atom.atom = true;
    atom.location = Here();
    if (c == '"') return ParseQuoted(atom);
    const size_t start = position_;
    while (position_ < text_.size() && ClassOf(text_[position_]) == kPlain) ++position_;
    atom.text.assign(text_.data() + start, position_ - start);
  }

  // The document's root: its children go straight into it, since they are
  // the bulk of a board and a second copy of them would double their cost.
  SExpression ParseRoot() {
    std::vector<SExpression> holder;
    if (text_[position_] != '(') {
      ParseValue(holder, 0);
      return std::move(holder.front());
    }
    SExpression root;
    root.location = Here();
    ++position_;
    ParseChildren(root.children, root.location, 1);
    return root;
  }

 private:
  void NewLine() {
    ++line_;
    line_start_ = position_;
  }

  // Parses values up to the closing parenthesis of the list opened at
  // `location`, appending them to `out`.
  void ParseChildren(std::vector<SExpression>& out, SourceLocation location, uint64_t depth) {
    while (true) {
      SkipWhitespace();
      if (AtEnd()) throw ParseError(location, "unterminated list");
      if (text_[position_] == ')') {
        ++position_;
        return;
      }
      ParseValue(out, depth);
    }
  }

  void ParseList(std::vector<SExpression>& out, uint64_t depth) {
    const SourceLocation location = Here();
    if (depth >= kMaxSExpressionDepth) {
      throw ParseError(location, fmt::format("lists nested deeper than {} levels", kMaxSExpressionDepth));
    }
    ++position_;
    // Children gather on one shared stack and move into a vector of exactly
    // their number when the list closes: no growth slack is left in the tree.
    const size_t base = pending_.size();
    ParseChildren(pending_, location, depth + 1);
    std::vector<SExpression> children;
    children.reserve(pending_.size() - base);
    for (size_t i = base; i < pending_.size(); ++i) children.push_back(std::move(pending_[i]));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    SExpression& list = out.emplace_back();
    list.location = location;
    list.children = std::move(children);
  }

  void ParseQuoted(SExpression& atom) {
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
      if (c == '"') return;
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
  SExpression root = parser.ParseRoot();
  parser.SkipWhitespace();
  if (!parser.AtEnd()) throw ParseError(parser.Here(), "unexpected content after root expression");
  if (root.atom) throw ParseError(root.location, "root must be a list");
  return root;
}

}  // namespace router::kicad
