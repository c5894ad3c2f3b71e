#pragma once

// The S-expression level shared by Specctra design and session files: bytes
// become a tree of lists and atoms under hard limits, and the document's own
// parser block decides whether quoted tokens may hold spaces. The first
// syntax problem ends a parse and comes back as a positioned Diagnostic;
// nothing here throws for bad input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "specctra/specctra_expected.h"

namespace router::specctra {

// Lines and columns count bytes from 1; a line feed starts the next line, a
// carriage return does not. The offset counts bytes from 0.
struct SourceLocation {
  int64_t line = 1;
  int64_t column = 1;
  int64_t offset = 0;

  friend bool operator==(const SourceLocation&, const SourceLocation&) = default;
};

enum class NodeKind : int32_t { List = 0, Atom = 1 };

struct Node {
  NodeKind kind = NodeKind::List;
  bool quoted = false;  // beside the kind, so that a node takes 88 bytes, not 96
  std::string text;     // an atom's text without quotes; empty for a list
  std::vector<Node> children;
  SourceLocation location;  // the atom (its opening quote) or the open delimiter

  bool IsAtom() const { return kind == NodeKind::Atom; }
  // The first child's text when it is an atom; empty otherwise.
  std::string_view Head() const;
  // The first direct child list whose Head() equals keyword; null when none.
  const Node* Find(std::string_view keyword) const;
  // Every direct child list Find would accept, in document order.
  std::vector<const Node*> FindAll(std::string_view keyword) const;
  // The child at index (0 is the head); null past the end.
  const Node* At(uint64_t index) const;
};

// A finding of the Specctra subsystem: an upper-case code, a fixed message
// and where it was found.
struct Diagnostic {
  std::string code;
  std::string message;
  SourceLocation location;

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct ParseLimits {
  uint64_t max_source_bytes = 67108864;
  uint64_t max_token_bytes = 4096;
  uint64_t max_depth = 64;
  uint64_t max_nodes = 4000000;
  uint64_t max_diagnostics = 64;

  static ParseLimits Default() { return ParseLimits{}; }
};

struct LexicalPolicy {
  char string_quote = '"';
  bool space_in_quoted_tokens = false;

  static LexicalPolicy Default() { return LexicalPolicy{}; }
  friend bool operator==(const LexicalPolicy&, const LexicalPolicy&) = default;
};

struct DeclaredPolicy {
  LexicalPolicy policy;
  bool declared = false;  // the document has a parser block
};

struct ParseResult {
  bool ok = false;
  std::optional<Node> root;  // only when ok
  std::vector<Diagnostic> diagnostics;
  // Counters reached when the parse ended, also when it failed.
  uint64_t source_bytes = 0;
  uint64_t nodes = 0;  // lists and atoms counted against max_nodes
  uint64_t atoms = 0;
  uint64_t deepest_nesting = 0;
  uint64_t longest_token = 0;
  bool diagnostics_truncated = false;

  bool HasCode(std::string_view code) const;
  const Diagnostic* FirstDiagnostic() const;
};

ParseResult Parse(std::string_view text, const ParseLimits& limits, const LexicalPolicy& policy);
// Parses under the policy that the document's own parser block declares.
ParseResult ParseDocument(std::string_view text, const ParseLimits& limits);
// Reads the parser block among the list's direct children; the default
// policy (declared false) when there is none.
Expected<DeclaredPolicy, Diagnostic> ReadDeclaredPolicy(const Node& list);

}  // namespace router::specctra
