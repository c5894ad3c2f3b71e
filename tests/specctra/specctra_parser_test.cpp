// The S-expression level: trees, byte positions, the limits and every syntax
// refusal, and the document's own parser block.

#include <gtest/gtest.h>

#include <string>

#include "specctra/specctra_parser.h"

namespace router::specctra {
namespace {

struct SyntaxCase {
  const char* name;
  std::string text;
  const char* code;     // empty: the parse succeeds
  const char* message;  // checked when not empty
  int64_t line;
  int64_t column;
};

ParseResult ParseDefault(std::string_view text) { return Parse(text, ParseLimits::Default(), LexicalPolicy::Default()); }

std::string Nested(int depth) { return std::string(depth, '(') + std::string(depth, ')'); }

TEST(SpecctraParserTest, SyntaxTable) {
  const std::string atom4096(4096, 'a');
  const std::vector<SyntaxCase> cases = {
      {"empty", "", "DSN_SYN_EMPTY_DOCUMENT", "document contains no list", 1, 1},
      {"only comments", "  # note\n\t# more\n", "DSN_SYN_EMPTY_DOCUMENT", "", 1, 1},
      {"unterminated", "(a", "DSN_SYN_UNTERMINATED_LIST", "a list is not closed before the end of the document", 1, 1},
      {"unterminated inner", "(a (b", "DSN_SYN_UNTERMINATED_LIST", "", 1, 4},
      {"lone close", ")", "DSN_SYN_UNEXPECTED_CLOSE", "close delimiter without a matching open delimiter", 1, 1},
      {"close after root", "(a))", "DSN_SYN_TRAILING_DATA", "a close delimiter follows the root list", 1, 4},
      {"second list", "(a)(b)", "DSN_SYN_TRAILING_DATA", "a second top-level list follows the root list", 1, 4},
      {"atom after root", "(a) b", "DSN_SYN_TRAILING_DATA", "an atom follows the root list", 1, 5},
      {"quote after root", "(a)\n\"b\"", "DSN_SYN_TRAILING_DATA", "an atom follows the root list", 2, 1},
      {"atom before root", "a (b)", "DSN_SYN_ATOM_OUTSIDE_LIST", "an atom appears outside any list", 1, 1},
      {"quote before root", "\"", "DSN_SYN_ATOM_OUTSIDE_LIST", "", 1, 1},
      {"comment after root", "(a)\n# done\n", "", "", 0, 0},
      {"open quote at end", "(a \"", "DSN_SYN_UNTERMINATED_QUOTE",
       "quoted token is not closed before the end of the document", 1, 4},
      {"space in quote", "(a \"b c\")", "DSN_SYN_SPACE_IN_QUOTED_TOKEN",
       "quoted token contains a space while space_in_quoted_tokens is off", 1, 6},
      {"tab in quote", "(a \"b\tc\")", "DSN_SYN_SPACE_IN_QUOTED_TOKEN", "", 1, 6},
      {"control in quote", std::string("(a \"b\x01\")"), "DSN_SYN_CONTROL_CHARACTER",
       "quoted token contains a raw control character", 1, 6},
      {"control in atom", std::string("(a b\x7f)"), "DSN_SYN_CONTROL_CHARACTER", "atom contains a raw control character",
       1, 5},
      {"nul in atom", std::string("(a b\0c)", 7), "DSN_SYN_CONTROL_CHARACTER", "", 1, 5},
      {"atom of 4096", "(" + atom4096 + ")", "", "", 0, 0},
      {"atom of 4097", "(" + atom4096 + "b)", "DSN_SYN_TOKEN_TOO_LONG", "atom is longer than the configured limit", 1,
       4098},
      {"quoted of 4096", "(\"" + atom4096 + "\")", "", "", 0, 0},
      {"quoted of 4097", "(\"" + atom4096 + "b\")", "DSN_SYN_TOKEN_TOO_LONG",
       "quoted token is longer than the configured limit", 1, 4099},
      {"64 lists", Nested(64), "", "", 0, 0},
      {"65 lists", Nested(65), "DSN_SYN_DEPTH_LIMIT", "nesting is deeper than the configured limit", 1, 65},
      {"CR LF lines", "(a\r\n\r\n  b", "DSN_SYN_UNTERMINATED_LIST", "", 1, 1},
      {"CR LF column", "(a\r\n)\r\n)", "DSN_SYN_TRAILING_DATA", "", 3, 1},
      {"comment inside list", "(a # ) ignored\n b)", "", "", 0, 0},
      {"string_quote value", "(pcb (parser (string_quote \")))", "", "", 0, 0},
  };
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = ParseDefault(c.text);
    if (std::string(c.code).empty()) {
      EXPECT_TRUE(result.ok) << (result.FirstDiagnostic() ? result.FirstDiagnostic()->code : "");
      EXPECT_TRUE(result.root.has_value());
      EXPECT_TRUE(result.diagnostics.empty());
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.root.has_value());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    const Diagnostic& d = result.diagnostics[0];
    EXPECT_EQ(d.code, c.code);
    if (!std::string(c.message).empty()) {
      EXPECT_EQ(d.message, c.message);
    }
    EXPECT_EQ(d.location.line, c.line);
    EXPECT_EQ(d.location.column, c.column);
  }
}

TEST(SpecctraParserTest, TreeHoldsAtomsListsAndTheirPositions) {
  const ParseResult result = ParseDefault("(pcb x\n  (a \"q\"b) # c\n  ()(c#d))");
  ASSERT_TRUE(result.ok);
  const Node& root = *result.root;
  EXPECT_EQ(root.Head(), "pcb");
  ASSERT_EQ(root.children.size(), 5u);
  const Node* a = root.Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->location, (SourceLocation{2, 3, 9}));
  ASSERT_EQ(a->children.size(), 3u);
  EXPECT_TRUE(a->children[1].quoted);
  EXPECT_EQ(a->children[1].text, "q");
  EXPECT_EQ(a->children[1].location, (SourceLocation{2, 6, 12}));
  EXPECT_FALSE(a->children[2].quoted);
  EXPECT_EQ(a->children[2].text, "b");
  EXPECT_EQ(root.Find("")->children.size(), 0u);  // the empty list
  ASSERT_NE(root.Find("c#d"), nullptr) << "a number sign inside an atom is ordinary";
  EXPECT_EQ(root.Find("c"), nullptr);
  EXPECT_EQ(root.FindAll("a").size(), 1u);
  EXPECT_EQ(root.At(5), nullptr);
  EXPECT_EQ(root.At(1)->Find("x"), nullptr);
  EXPECT_EQ(result.source_bytes, 32u);
  EXPECT_EQ(result.atoms, 6u);
  EXPECT_EQ(result.nodes, 10u);
  EXPECT_EQ(result.deepest_nesting, 2u);
  EXPECT_EQ(result.longest_token, 3u);
}

TEST(SpecctraParserTest, CarriageReturnStaysInsideQuotedTokens) {
  const ParseResult result = ParseDefault("(a \"x\ry\nz\" b)");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.root->At(1)->text, "x\ry\nz");
  EXPECT_EQ(result.root->At(2)->location, (SourceLocation{2, 4, 11}));
}

TEST(SpecctraParserTest, SourceSizeLimitCountsEveryByte) {
  ParseLimits limits = ParseLimits::Default();
  std::string text = "(a)";
  text.resize(limits.max_source_bytes, ' ');
  EXPECT_TRUE(Parse(text, limits, LexicalPolicy::Default()).ok);
  text.push_back(' ');
  const ParseResult refused = Parse(text, limits, LexicalPolicy::Default());
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.diagnostics[0].code, "DSN_SYN_SOURCE_TOO_LARGE");
  EXPECT_EQ(refused.diagnostics[0].message, "source is larger than the configured limit");
  EXPECT_EQ(refused.source_bytes, limits.max_source_bytes + 1);
  EXPECT_EQ(refused.nodes, 0u);
}

TEST(SpecctraParserTest, NodeAndDepthLimitsAndDiagnosticTruncation) {
  ParseLimits limits = ParseLimits::Default();
  limits.max_nodes = 4;
  EXPECT_TRUE(Parse("(a (b))", limits, LexicalPolicy::Default()).ok);
  const ParseResult atom = Parse("(a b c d)", limits, LexicalPolicy::Default());
  EXPECT_TRUE(atom.HasCode("DSN_SYN_NODE_LIMIT"));
  EXPECT_EQ(atom.diagnostics[0].location.column, 8);
  const ParseResult list = Parse("(a b c ())", limits, LexicalPolicy::Default());
  EXPECT_EQ(list.diagnostics[0].message, "document contains more nodes than the configured limit");
  EXPECT_EQ(list.diagnostics[0].location.column, 8);

  limits = ParseLimits::Default();
  limits.max_depth = 0;
  EXPECT_TRUE(Parse("(a)", limits, LexicalPolicy::Default()).HasCode("DSN_SYN_DEPTH_LIMIT"));

  limits = ParseLimits::Default();
  limits.max_diagnostics = 0;
  const ParseResult silent = Parse("(a", limits, LexicalPolicy::Default());
  EXPECT_FALSE(silent.ok);
  EXPECT_TRUE(silent.diagnostics.empty());
  EXPECT_TRUE(silent.diagnostics_truncated);
}

TEST(SpecctraParserTest, QuoteAfterStringQuoteIsAnAtomOfItsOwn) {
  const ParseResult result = ParseDefault("(pcb (parser (string_quote \")) (x \"a\"))");
  ASSERT_TRUE(result.ok);
  const Node* quote = result.root->Find("parser")->Find("string_quote");
  ASSERT_NE(quote->At(1), nullptr);
  EXPECT_EQ(quote->At(1)->text, "\"");
  EXPECT_FALSE(quote->At(1)->quoted);
  EXPECT_TRUE(result.root->Find("x")->At(1)->quoted);
}

struct PolicyCase {
  const char* name;
  std::string document;
  const char* message;  // empty: admitted
  int64_t column;
  bool spaces;
  bool declared;
};

TEST(SpecctraParserTest, DeclaredPolicyTable) {
  const std::vector<PolicyCase> cases = {
      {"no block", "(pcb)", "", 0, false, false},
      {"empty block", "(pcb (parser))", "", 0, false, true},
      {"double quote", "(pcb (parser (string_quote \")))", "", 0, false, true},
      {"on", "(pcb (parser (space_in_quoted_tokens on)))", "", 0, true, true},
      {"later off wins", "(pcb (parser (space_in_quoted_tokens on) (space_in_quoted_tokens off)))", "", 0, false, true},
      {"host lists", "(pcb (parser (host_cad \"x y\") (host_version 6) (generated_by_freeroute)))", "", 0, false, true},
      {"apostrophe", "(pcb (parser (string_quote ')))", "only the double-quote string_quote is admitted", 28, false,
       false},
      {"no quote", "(pcb (parser (string_quote)))", "string_quote must name exactly one character", 14, false, false},
      {"list quote", "(pcb (parser (string_quote (x))))", "string_quote must name exactly one character", 14, false,
       false},
      {"two bytes", "(pcb (parser (string_quote ab)))", "only the double-quote string_quote is admitted", 28, false,
       false},
      {"ON", "(pcb (parser (space_in_quoted_tokens ON)))", "space_in_quoted_tokens must be on or off", 38, false,
       false},
      {"no value", "(pcb (parser (space_in_quoted_tokens)))", "space_in_quoted_tokens requires a value", 14, false,
       false},
      {"bare atom", "(pcb (parser foo))", "parser descriptor contains a bare atom", 14, false, false},
      {"unknown mode", "(pcb (parser (foo on)))", "parser descriptor declares an unadmitted mode", 14, false, false},
      {"empty mode", "(pcb (parser ()))", "parser descriptor declares an unadmitted mode", 14, false, false},
  };
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult parsed = Parse(c.document, ParseLimits::Default(), LexicalPolicy{'"', true});
    ASSERT_TRUE(parsed.ok);
    const Expected<DeclaredPolicy, Diagnostic> policy = ReadDeclaredPolicy(*parsed.root);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(policy.has_value()) << policy.error().message;
      EXPECT_EQ(policy->policy.string_quote, '"');
      EXPECT_EQ(policy->policy.space_in_quoted_tokens, c.spaces);
      EXPECT_EQ(policy->declared, c.declared);
    } else {
      ASSERT_FALSE(policy.has_value());
      EXPECT_EQ(policy.error().code, "DSN_SYN_UNSUPPORTED_PARSER_MODE");
      EXPECT_EQ(policy.error().message, c.message);
      EXPECT_EQ(policy.error().location.column, c.column);
    }
  }
}

TEST(SpecctraParserTest, DocumentIsParsedUnderItsOwnDeclaration) {
  const std::string spaced = "(pcb (parser (space_in_quoted_tokens on)) (name \"a b\"))";
  const ParseResult admitted = ParseDocument(spaced, ParseLimits::Default());
  ASSERT_TRUE(admitted.ok);
  EXPECT_EQ(admitted.root->Find("name")->At(1)->text, "a b");

  const ParseResult undeclared = ParseDocument("(pcb (name \"a b\"))", ParseLimits::Default());
  EXPECT_TRUE(undeclared.HasCode("DSN_SYN_SPACE_IN_QUOTED_TOKEN"));

  const ParseResult tab = ParseDocument("(pcb (parser (space_in_quoted_tokens on)) (name \"a\tb\"))",
                                        ParseLimits::Default());
  ASSERT_FALSE(tab.ok);
  EXPECT_EQ(tab.diagnostics[0].code, "DSN_SYN_CONTROL_CHARACTER");
  EXPECT_EQ(tab.diagnostics[0].message, "quoted token contains a raw control character");

  const ParseResult refused = ParseDocument("(pcb (parser (string_quote ')))", ParseLimits::Default());
  ASSERT_FALSE(refused.ok);
  EXPECT_FALSE(refused.root.has_value());
  ASSERT_EQ(refused.diagnostics.size(), 1u);
  EXPECT_EQ(refused.diagnostics[0].code, "DSN_SYN_UNSUPPORTED_PARSER_MODE");
  EXPECT_EQ(refused.atoms, 4u) << "the statistics of the first parse stay";
}

}  // namespace
}  // namespace router::specctra
