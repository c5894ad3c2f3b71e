#include "kicad/sexpr_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace router::kicad {
namespace {

struct ErrorCase {
  const char* name;
  std::string text;
  const char* message;
  uint64_t line;
  uint64_t column;
};

class SExpressionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SExpressionErrorTest, RefusesWithPositionedMessage) {
  const ErrorCase& c = GetParam();
  try {
    ParseSExpression(c.text);
    FAIL() << "parsed " << c.name;
  } catch (const ParseError& error) {
    EXPECT_EQ(error.Location(), (SourceLocation{c.line, c.column})) << error.what();
    EXPECT_EQ(std::string(error.what()),
              "line " + std::to_string(c.line) + ", column " + std::to_string(c.column) + ": " + c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SExpressionErrorTest,
    ::testing::Values(
        ErrorCase{"empty", "", "document is empty", 1, 1},
        ErrorCase{"only_line_feeds", "\n\n", "document is empty", 3, 1},
        ErrorCase{"bare_root", "abc", "root must be a list", 1, 1},
        ErrorCase{"quoted_root", "  \"abc\"", "root must be a list", 1, 3},
        ErrorCase{"two_roots", "(a) (b)", "unexpected content after root expression", 1, 5},
        ErrorCase{"stray_close_after_root", "(a)\n )", "unexpected content after root expression", 2, 2},
        ErrorCase{"unterminated_root", "(a b", "unterminated list", 1, 1},
        ErrorCase{"unterminated_inner", "(a\n  (b c\n", "unterminated list", 2, 3},
        ErrorCase{"closing_only", ")", "unexpected closing parenthesis", 1, 1},
        ErrorCase{"unterminated_string", "(a \"bc", "unterminated quoted string", 1, 4},
        ErrorCase{"escape_at_end", "(a \"bc\\", "unterminated string escape", 1, 4},
        ErrorCase{"string_then_line_breaks", "(a \"x\ny\" \"z", "unterminated quoted string", 2, 4},
        ErrorCase{"too_deep", std::string(257, '(') + std::string(257, ')'), "lists nested deeper than 256 levels",
                  1, 257},
        ErrorCase{"million_parentheses", std::string(1000000, '('), "lists nested deeper than 256 levels", 1, 257}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(SExpressionTest, AcceptsNestingUpToTheLimit) {
  const std::string text = std::string(256, '(') + "x" + std::string(256, ')');
  SExpression root = ParseSExpression(text);
  const SExpression* node = &root;
  int depth = 1;
  while (!node->children.empty() && !node->children[0].atom) {
    node = &node->children[0];
    ++depth;
  }
  EXPECT_EQ(depth, 256);
  EXPECT_EQ(node->Head(), "x");
}

TEST(SExpressionTest, TreeKeepsAtomsListsAndPositions) {
  const SExpression root = ParseSExpression("(kicad_pcb\r\n (net 3 \"G N\\\"D\")\n\t(a\"b\" c(d))x)");
  ASSERT_FALSE(root.atom);
  EXPECT_EQ(root.Head(), "kicad_pcb");
  ASSERT_EQ(root.children.size(), 4u);
  const SExpression& net = root.children[1];
  EXPECT_EQ(net.location, (SourceLocation{2, 2}));
  ASSERT_EQ(net.children.size(), 3u);
  EXPECT_EQ(net.children[2].text, "G N\"D");
  EXPECT_EQ(net.children[2].location, (SourceLocation{2, 9}));
  const SExpression& a = root.children[2];
  EXPECT_EQ(a.location, (SourceLocation{3, 2}));
  // A quote inside a bare atom is an ordinary byte; a list may follow an atom
  // without a separator.
  ASSERT_EQ(a.children.size(), 3u);
  EXPECT_EQ(a.children[0].text, "a\"b\"");
  EXPECT_EQ(a.children[1].text, "c");
  EXPECT_FALSE(a.children[2].atom);
  EXPECT_EQ(a.children[2].location, (SourceLocation{3, 9}));
  EXPECT_EQ(root.children[3].text, "x");
  EXPECT_EQ(root.children[3].location, (SourceLocation{3, 13}));
}

TEST(SExpressionTest, EscapesAndLineCounting) {
  const SExpression root = ParseSExpression("(s \"n\\nt\\tr\\r\\\\q\\\"x\\x\" \"a\nb\" \"c\\\nd\" e)");
  ASSERT_EQ(root.children.size(), 5u);
  EXPECT_EQ(root.children[1].text, "n\nt\tr\r\\q\"xx");
  EXPECT_EQ(root.children[2].text, "a\nb");
  EXPECT_EQ(root.children[3].text, "c\nd");
  EXPECT_EQ(root.children[3].location, (SourceLocation{2, 4}));
  EXPECT_EQ(root.children[4].location, (SourceLocation{3, 4}));
}

TEST(SExpressionTest, CarriageReturnCountsAsAColumn) {
  const SExpression root = ParseSExpression("(a\r\n b)");
  EXPECT_EQ(root.children[1].location, (SourceLocation{2, 2}));
}

TEST(SExpressionTest, HighBytesAreAtomBytesOfOneColumnEach) {
  const SExpression root = ParseSExpression("(\xC3\xA9t\xC3\xA9 z\f\x01)");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].text, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(root.children[1].location, (SourceLocation{1, 8}));
  EXPECT_EQ(root.children[1].text, "z\f\x01");
}

TEST(SExpressionTest, HeadFindAndAt) {
  const SExpression root = ParseSExpression("(r (\"\" 1) ((x)) () (layer F) (layer B) (net 1) \"q\")");
  EXPECT_EQ(root.Head(), "r");
  // Lists without a head atom, or with an empty one, answer the empty name.
  const std::vector<const SExpression*> empty = root.FindAll("");
  ASSERT_EQ(empty.size(), 3u);
  EXPECT_EQ(empty[0], &root.children[1]);
  EXPECT_EQ(empty[1], &root.children[2]);
  EXPECT_EQ(empty[2], &root.children[3]);
  EXPECT_EQ(root.children[2].Head(), "");
  ASSERT_NE(root.Find("layer"), nullptr);
  EXPECT_EQ(root.Find("layer")->children[1].text, "F");
  EXPECT_EQ(root.FindAll("layer").size(), 2u);
  EXPECT_EQ(root.Find("missing"), nullptr);
  const SExpression& atom = root.children.back();
  EXPECT_EQ(atom.Head(), "");
  EXPECT_EQ(atom.Find("q"), nullptr);
  EXPECT_TRUE(atom.FindAll("").empty());
  EXPECT_EQ(root.At(7), &root.children[7]);
  EXPECT_EQ(root.At(8), nullptr);
  // Only direct children are searched.
  EXPECT_EQ(root.Find("x"), nullptr);
}

TEST(SExpressionTest, TrailingWhitespaceAfterRootIsAccepted) {
  EXPECT_NO_THROW(ParseSExpression(" \t(a)\r\n \n"));
  const SExpression empty = ParseSExpression("()");
  EXPECT_TRUE(empty.children.empty());
  EXPECT_EQ(empty.Head(), "");
}

}  // namespace
}  // namespace router::kicad
