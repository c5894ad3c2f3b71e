#include "specctra/specctra_parser.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace router::specctra {
namespace {

constexpr std::string_view kParserMode = "DSN_SYN_UNSUPPORTED_PARSER_MODE";

enum ByteClass : uint8_t { kOrdinary = 0, kWhitespace = 1, kControl = 2, kOpen = 3, kClose = 4 };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int b = 0; b < 0x20; ++b) classes[b] = kControl;
  classes[0x7F] = kControl;
  for (int b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) classes[b] = kWhitespace;
  classes['('] = kOpen;
  classes[')'] = kClose;
  return classes;
}

constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

uint8_t ClassOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

// One pass over the bytes with an explicit stack of open lists, so that the
// nesting is bounded by the limits and never by the call stack. The children
// of the open lists wait in one shared vector and move into their list when
// it closes.
class Parser {
 public:
  Parser(std::string_view text, const ParseLimits& limits, const LexicalPolicy& policy)
      : text_(text), limits_(limits), policy_(policy) {}

  ParseResult Run() {
    result_.source_bytes = text_.size();
    if (text_.size() > limits_.max_source_bytes) {
      Raise("DSN_SYN_SOURCE_TOO_LARGE", "source is larger than the configured limit", SourceLocation{});
    } else if (text_.empty()) {
      Raise("DSN_SYN_EMPTY_DOCUMENT", "document contains no list", SourceLocation{});
    }
    while (!failed_ && pos_ < text_.size()) Step();
    if (!failed_) {
      if (!stack_.empty()) {
        Raise("DSN_SYN_UNTERMINATED_LIST", "a list is not closed before the end of the document",
              stack_.back().location);
      } else if (!root_) {
        Raise("DSN_SYN_EMPTY_DOCUMENT", "document contains no list", SourceLocation{});
      }
    }
    if (!failed_ && root_) {
      result_.ok = true;
      result_.root = std::move(root_);
    }
    return std::move(result_);
  }

 private:
  SourceLocation Here() const { return SourceLocation{line_, column_, static_cast<int64_t>(pos_)}; }

  void Advance(char c) {
    ++pos_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }

  void Raise(std::string_view code, std::string_view message, SourceLocation location) {
    failed_ = true;
    if (result_.diagnostics.size() < limits_.max_diagnostics) {
      result_.diagnostics.push_back(Diagnostic{std::string(code), std::string(message), location});
    } else {
      result_.diagnostics_truncated = true;
    }
  }

  bool CountNode(SourceLocation location) {
    ++result_.nodes;
    if (result_.nodes > limits_.max_nodes) {
      Raise("DSN_SYN_NODE_LIMIT", "document contains more nodes than the configured limit", location);
      return false;
    }
    return true;
  }

  void Step() {
    const char c = text_[pos_];
    switch (ClassOf(c)) {
      case kWhitespace: Advance(c); return;
      case kOpen: OpenList(); return;
      case kClose: CloseList(); return;
      default: break;
    }
    if (c == '#') {
      // A comment runs to the line feed, which is then read as whitespace.
      while (pos_ < text_.size() && text_[pos_] != '\n') {
        ++pos_;
        ++column_;
      }
      return;
    }
    ReadToken();
  }

  void OpenList() {
    const SourceLocation at = Here();
    if (stack_.empty() && root_closed_) {
      Raise("DSN_SYN_TRAILING_DATA", "a second top-level list follows the root list", at);
      return;
    }
    if (stack_.size() + 1 > limits_.max_depth) {
      Raise("DSN_SYN_DEPTH_LIMIT", "nesting is deeper than the configured limit", at);
      return;
    }
    if (!CountNode(at)) return;
    stack_.push_back(OpenFrame{at, pending_.size()});
    result_.deepest_nesting = std::max<uint64_t>(result_.deepest_nesting, stack_.size());
    Advance('(');
  }

  void CloseList() {
    const SourceLocation at = Here();
    if (stack_.empty()) {
      if (root_closed_) {
        Raise("DSN_SYN_TRAILING_DATA", "a close delimiter follows the root list", at);
      } else {
        Raise("DSN_SYN_UNEXPECTED_CLOSE", "close delimiter without a matching open delimiter", at);
      }
      return;
    }
    // The children move once, into a vector of exactly their number.
    const OpenFrame open = stack_.back();
    stack_.pop_back();
    Node closed;
    closed.kind = NodeKind::List;
    closed.location = open.location;
    closed.children.reserve(pending_.size() - open.first_child);
    std::move(pending_.begin() + static_cast<std::ptrdiff_t>(open.first_child), pending_.end(),
              std::back_inserter(closed.children));
    pending_.resize(open.first_child);
    if (stack_.empty()) {
      root_ = std::move(closed);
      root_closed_ = true;
    } else {
      pending_.push_back(std::move(closed));
    }
    Advance(')');
  }

  // The byte after a lone "string_quote" keyword is the declared quote
  // itself, so (string_quote ") declares the double quote without opening a
  // quoted token.
  bool AtStringQuoteValue() const {
    if (pending_.size() != stack_.back().first_child + 1) return false;
    const Node& only = pending_.back();
    return only.IsAtom() && !only.quoted && only.text == "string_quote";
  }

  void ReadToken() {
    const SourceLocation at = Here();
    if (stack_.empty()) {
      if (root_closed_) {
        Raise("DSN_SYN_TRAILING_DATA", "an atom follows the root list", at);
      } else {
        Raise("DSN_SYN_ATOM_OUTSIDE_LIST", "an atom appears outside any list", at);
      }
      return;
    }
    Node atom;
    atom.kind = NodeKind::Atom;
    atom.location = at;
    const char c = text_[pos_];
    if (AtStringQuoteValue()) {
      atom.text.assign(1, c);
      Advance(c);
    } else if (c == policy_.string_quote) {
      atom.quoted = true;
      if (!ReadQuoted(at, atom.text)) return;
    } else if (!ReadUnquoted(atom.text)) {
      return;
    }
    if (!CountNode(at)) return;
    ++result_.atoms;
    result_.longest_token = std::max<uint64_t>(result_.longest_token, atom.text.size());
    pending_.push_back(std::move(atom));
  }

  bool ReadQuoted(SourceLocation opening, std::string& out) {
    Advance(policy_.string_quote);
    const size_t start = pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        Raise("DSN_SYN_UNTERMINATED_QUOTE", "quoted token is not closed before the end of the document", opening);
        return false;
      }
      const char b = text_[pos_];
      if (b == policy_.string_quote) break;
      if (!policy_.space_in_quoted_tokens && (b == ' ' || b == '\t')) {
        Raise("DSN_SYN_SPACE_IN_QUOTED_TOKEN", "quoted token contains a space while space_in_quoted_tokens is off",
              Here());
        return false;
      }
      if ((ClassOf(b) == kControl || b == 0x0B || b == 0x0C || b == '\t') && b != '\n' && b != '\r') {
        Raise("DSN_SYN_CONTROL_CHARACTER", "quoted token contains a raw control character", Here());
        return false;
      }
      if (pos_ - start >= limits_.max_token_bytes) {
        Raise("DSN_SYN_TOKEN_TOO_LONG", "quoted token is longer than the configured limit", Here());
        return false;
      }
      Advance(b);
    }
    out.assign(text_.substr(start, pos_ - start));
    Advance(policy_.string_quote);
    return true;
  }

  bool ReadUnquoted(std::string& out) {
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char b = text_[pos_];
      const uint8_t cls = ClassOf(b);
      if (cls == kWhitespace || cls == kOpen || cls == kClose || b == policy_.string_quote) break;
      if (cls == kControl) {
        Raise("DSN_SYN_CONTROL_CHARACTER", "atom contains a raw control character", Here());
        return false;
      }
      if (pos_ - start >= limits_.max_token_bytes) {
        Raise("DSN_SYN_TOKEN_TOO_LONG", "atom is longer than the configured limit", Here());
        return false;
      }
      ++pos_;
      ++column_;
    }
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  std::string_view text_;
  const ParseLimits& limits_;
  const LexicalPolicy& policy_;
  // An open list: where it began and where its children start in pending_.
  struct OpenFrame {
    SourceLocation location;
    size_t first_child = 0;
  };

  ParseResult result_;
  std::vector<OpenFrame> stack_;
  // The children of every open list, innermost last.
  std::vector<Node> pending_;
  std::optional<Node> root_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  int64_t column_ = 1;
  bool root_closed_ = false;
  bool failed_ = false;
};

Diagnostic ParserModeDiagnostic(std::string_view message, const Node& node) {
  return Diagnostic{std::string(kParserMode), std::string(message), node.location};
}

}  // namespace

std::string_view Node::Head() const {
  if (kind != NodeKind::List || children.empty() || !children[0].IsAtom()) return {};
  return children[0].text;
}

const Node* Node::Find(std::string_view keyword) const {
  for (const Node& child : children) {
    if (!child.IsAtom() && child.Head() == keyword) return &child;
  }
  return nullptr;
}

std::vector<const Node*> Node::FindAll(std::string_view keyword) const {
  std::vector<const Node*> found;
  for (const Node& child : children) {
    if (!child.IsAtom() && child.Head() == keyword) found.push_back(&child);
  }
  return found;
}

const Node* Node::At(uint64_t index) const { return index < children.size() ? &children[index] : nullptr; }

bool ParseResult::HasCode(std::string_view code) const {
  return std::any_of(diagnostics.begin(), diagnostics.end(), [code](const Diagnostic& d) { return d.code == code; });
}

const Diagnostic* ParseResult::FirstDiagnostic() const { return diagnostics.empty() ? nullptr : &diagnostics[0]; }

ParseResult Parse(std::string_view text, const ParseLimits& limits, const LexicalPolicy& policy) {
  return Parser(text, limits, policy).Run();
}

Expected<DeclaredPolicy, Diagnostic> ReadDeclaredPolicy(const Node& list) {
  const Node* block = list.Find("parser");
  if (block == nullptr) return DeclaredPolicy{LexicalPolicy::Default(), false};
  LexicalPolicy policy = LexicalPolicy::Default();
  for (size_t i = 1; i < block->children.size(); ++i) {
    const Node& element = block->children[i];
    if (element.IsAtom()) return ParserModeDiagnostic("parser descriptor contains a bare atom", element);
    if (element.children.empty() || !element.children[0].IsAtom()) {
      return ParserModeDiagnostic("parser descriptor declares an unadmitted mode", element);
    }
    const std::string_view head = element.Head();
    const Node* value = element.At(1);
    if (head == "string_quote") {
      if (value == nullptr || !value->IsAtom() || value->text.size() != 1) {
        return ParserModeDiagnostic("string_quote must name exactly one character", element);
      }
      if (value->text[0] != '"') return ParserModeDiagnostic("only the double-quote string_quote is admitted", *value);
    } else if (head == "space_in_quoted_tokens") {
      if (value == nullptr || !value->IsAtom()) {
        return ParserModeDiagnostic("space_in_quoted_tokens requires a value", element);
      }
      if (value->text == "on") {
        policy.space_in_quoted_tokens = true;
      } else if (value->text == "off") {
        policy.space_in_quoted_tokens = false;
      } else {
        return ParserModeDiagnostic("space_in_quoted_tokens must be on or off", *value);
      }
    } else if (head != "host_cad" && head != "host_version" && head != "generated_by_freeroute") {
      return ParserModeDiagnostic("parser descriptor declares an unadmitted mode", element);
    }
  }
  return DeclaredPolicy{policy, true};
}

ParseResult ParseDocument(std::string_view text, const ParseLimits& limits) {
  // A first pass that admits spaces, so that the parser block can be read
  // whatever the document declares.
  const LexicalPolicy permissive{'"', true};
  ParseResult first = Parse(text, limits, permissive);
  if (!first.ok) return first;
  const Expected<DeclaredPolicy, Diagnostic> declared = ReadDeclaredPolicy(*first.root);
  if (!declared) {
    first.ok = false;
    first.root.reset();
    first.diagnostics = {declared.error()};
    first.diagnostics_truncated = false;
    return first;
  }
  if (declared->policy.space_in_quoted_tokens) return first;
  return Parse(text, limits, declared->policy);
}

}  // namespace router::specctra
