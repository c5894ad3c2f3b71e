#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_project.h"

namespace router::kicad {
namespace {

using Kind = RuleCondition::Kind;

// A compact picture of a tree: Kind(item,value,!) for tests, Op(children).
std::string Show(const RuleCondition& c) {
  switch (c.kind) {
    case Kind::Always: return "Always";
    case Kind::Unsupported: return "Unsupported[" + c.value + "]";
    case Kind::Not: return "Not(" + Show(c.children.at(0)) + ")";
    case Kind::And: return "And(" + Show(c.children.at(0)) + "," + Show(c.children.at(1)) + ")";
    case Kind::Or: return "Or(" + Show(c.children.at(0)) + "," + Show(c.children.at(1)) + ")";
    default: break;
  }
  static const char* kNames[] = {"",           "NetClass", "Layer", "Type",    "InsideArea", "Courtyard",
                                 "FrontCourtyard", "Member", "SameNet"};
  return std::string(kNames[static_cast<int>(c.kind)]) + "(" + c.item + "," + c.value + (c.negated ? ",!" : "") + ")";
}

struct Case {
  const char* text;
  const char* tree;
};

class RuleConditionTest : public ::testing::TestWithParam<Case> {};

TEST_P(RuleConditionTest, ParsesIntoTheExpectedTree) {
  EXPECT_EQ(Show(ParseRuleCondition(GetParam().text)), GetParam().tree) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleConditionTest,
    ::testing::Values(
        Case{"", "Always"}, Case{" \t\r\n\v\f", "Always"}, Case{"A.NetClass == 'HV'", "NetClass(A,HV)"},
        Case{"B.Layer != 'F.Cu'", "Layer(B,F.Cu,!)"}, Case{"A.NetClass=='HV'", "NetClass(A,HV)"},
        Case{"A.Type == ''", "Type(A,)"}, Case{"A . NetClass == 'HV'", "Unsupported[A . NetClass == 'HV']"},
        Case{"A.NetClass == \"HV\"", "Unsupported[A.NetClass == \"HV\"]"},
        Case{"A.NetClass == 'it''s'", "Unsupported[A.NetClass == 'it''s']"},
        Case{"A.Net == B.Net", "SameNet(A,B)"}, Case{"B.Net != A.Net", "SameNet(B,A,!)"},
        Case{"A.Net == A.Net", "Unsupported[A.Net == A.Net]"},
        Case{"A.Net == 'GND'", "Unsupported[A.Net == 'GND']"},
        Case{"A.insideCourtyard('U1')", "Courtyard(A,U1)"}, Case{"A.intersectsCourtyard('U1')", "Courtyard(A,U1)"},
        Case{"B.intersectsFrontCourtyard('J 1')", "FrontCourtyard(B,J 1)"},
        Case{"A.memberOfFootprint('U7')", "Member(A,U7)"}, Case{"A.insideArea('RF')", "InsideArea(A,RF)"},
        Case{"A.intersectsBackCourtyard('U1')", "Unsupported[A.intersectsBackCourtyard('U1')]"},
        Case{"C.NetClass == 'x'", "Unsupported[C.NetClass == 'x']"},
        Case{"A.NetClass.x == 'x'", "Unsupported[A.NetClass.x == 'x']"},
        Case{"A.Type == 'a' || A.Type == 'b' && A.Type == 'c'", "Or(Type(A,a),And(Type(A,b),Type(A,c)))"},
        Case{"(A.Type == 'a' || A.Type == 'b') && A.Type == 'c'", "And(Or(Type(A,a),Type(A,b)),Type(A,c))"},
        Case{"A.Type == 'a' || A.Type == 'b' || A.Type == 'c'", "Or(Or(Type(A,a),Type(A,b)),Type(A,c))"},
        Case{"!!A.Type == 'a'", "Not(Not(Type(A,a)))"}, Case{"!(A.Type == 'a')", "Not(Type(A,a))"},
        Case{" A.NetClass == 'x' && ", "Unsupported[ A.NetClass == 'x' && ]"},
        Case{"(A.NetClass == 'x'", "Unsupported[(A.NetClass == 'x']"},
        Case{"A.NetClass == 'x')", "Unsupported[A.NetClass == 'x')]"},
        Case{"A.NetClass == 'x' & A.Layer == 'y'", "Unsupported[A.NetClass == 'x' & A.Layer == 'y']"},
        Case{"A.NetClass == '", "Unsupported[A.NetClass == ']"}));

// Hostile nesting, whether by parentheses, negations or chained operators,
// becomes Unsupported instead of exhausting the stack.
TEST(RuleConditionDepthTest, DeepTextsAreUnsupported) {
  const std::string test = "A.Type == 'x'";
  std::string chain = test;
  for (int i = 0; i < 200000; ++i) chain += " || " + test;
  for (const std::string& text : {std::string(1000000, '(') + test + std::string(1000000, ')'),
                                  std::string(1000000, '!') + test, chain}) {
    const RuleCondition condition = ParseRuleCondition(text);
    EXPECT_EQ(condition.kind, Kind::Unsupported);
    EXPECT_EQ(condition.value.size(), text.size());
  }
  // Moderate nesting is still read.
  const RuleCondition nested = ParseRuleCondition(std::string(20, '(') + "!" + test + std::string(20, ')'));
  EXPECT_EQ(Show(nested), "Not(Type(A,x))");
}

}  // namespace
}  // namespace router::kicad
