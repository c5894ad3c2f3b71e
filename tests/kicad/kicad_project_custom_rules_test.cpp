#include <gtest/gtest.h>

#include <string>

#include "kicad/kicad_project.h"

namespace router::kicad {
namespace {

std::optional<int64_t> MinOf(const std::string& value) {
  const CustomRulesResult result =
      ParseCustomRules("(version 1)\n(rule r (constraint clearance (min " + value + ")))\n", "b.kicad_dru");
  EXPECT_EQ(result.rules.size(), 1u);
  return result.rules.at(0).constraints.at(0).min;
}

TEST(CustomRulesTest, ValuesAndUnits) {
  struct Case {
    const char* value;
    std::optional<int64_t> nm;
  };
  for (const Case& c : {Case{"0.2mm", 200000}, Case{"0.2", 200000}, Case{"200um", 200000}, Case{"7.87mil", 199898},
                        Case{"0.00787in", 199898}, Case{"-0.1mm", -100000}, Case{"1.5.2mm", 1500000},
                        Case{"10deg", std::nullopt}, Case{"mm", std::nullopt}, Case{"+", std::nullopt},
                        Case{"0.2MM", std::nullopt}, Case{"0.2mm2", std::nullopt},
                        Case{"99999999999999mm", std::nullopt}, Case{"9000000000000in", std::nullopt},
                        Case{"(x)", std::nullopt}}) {
    EXPECT_EQ(MinOf(c.value), c.nm) << c.value;
  }
}

TEST(CustomRulesTest, RulesConstraintsConditionsAndLayers) {
  const std::string text =
      "(version 1)\n"
      "# (rule commented (constraint clearance (min 1mm)))\n"
      "(rule \"HV\" (layer outer) (condition \"A.NetClass == 'HV'\") (condition \"A.Type == 'x'\")\n"
      "  (constraint clearance (min 1.5mm) (opt 2mm) (max 3mm) (min 9mm))\n"
      "  (constraint disallow track via (min 1mm)))\n"
      "(rule \"\" (constraint track_width (min bogus) (max 1deg)))\n"
      "(rule)\n";
  const CustomRulesResult result = ParseCustomRules(text, "board.kicad_dru");
  ASSERT_EQ(result.rules.size(), 3u);
  const CustomRule& hv = result.rules[0];
  EXPECT_EQ(hv.name, "HV");
  EXPECT_EQ(hv.layer, "outer");
  EXPECT_EQ(hv.condition_text, "A.NetClass == 'HV'");
  EXPECT_EQ(hv.condition.kind, RuleCondition::Kind::NetClass);
  ASSERT_EQ(hv.constraints.size(), 2u);
  EXPECT_EQ(hv.constraints[0].kind, "clearance");
  EXPECT_EQ(hv.constraints[0].min, 1500000);
  EXPECT_EQ(hv.constraints[0].opt, 2000000);
  EXPECT_EQ(hv.constraints[0].max, 3000000);
  EXPECT_EQ(hv.constraints[1].kind, "disallow");
  // A list among the words stands as an empty word; no value is read.
  EXPECT_EQ(hv.constraints[1].disallowed, (std::vector<std::string>{"track", "via", ""}));
  EXPECT_FALSE(hv.constraints[1].min);

  const CustomRule& unnamed = result.rules[1];
  EXPECT_EQ(unnamed.name, "(unnamed)");
  EXPECT_EQ(unnamed.constraints[0].kind, "track_width (value not read) (value not read)");
  EXPECT_EQ(unnamed.condition.kind, RuleCondition::Kind::Always);
  EXPECT_EQ(result.rules[2].name, "(unnamed)");
  ASSERT_EQ(result.issues.size(), 2u);
  EXPECT_EQ(result.issues[0].code, "PROJECT_CUSTOM_RULE_UNSUPPORTED");
  EXPECT_EQ(result.issues[0].message, "(unnamed): track_width min value not read: bogus");
  EXPECT_EQ(result.issues[1].message, "(unnamed): track_width (value not read) max value not read: 1deg");
}

TEST(CustomRulesTest, UnreadableFilesGiveOneFinding) {
  for (const char* text : {"(rule a (constraint clearance (min 1))\n", "(rule a)\n)\n", "(rule \"a)\n"}) {
    const CustomRulesResult result = ParseCustomRules(text, "x.kicad_dru");
    EXPECT_TRUE(result.rules.empty()) << text;
    ASSERT_EQ(result.issues.size(), 1u) << text;
    EXPECT_EQ(result.issues[0].code, "PROJECT_CUSTOM_RULE_UNSUPPORTED");
    EXPECT_EQ(result.issues[0].message.rfind("x.kicad_dru could not be read: line ", 0), 0u) << result.issues[0].message;
  }
  const CustomRulesResult deep = ParseCustomRules(std::string(100000, '('), "deep.kicad_dru");
  ASSERT_EQ(deep.issues.size(), 1u);
  EXPECT_NE(deep.issues[0].message.find("nested deeper"), std::string::npos);
  // The file's line k is the parsed text's line k + 1.
  const CustomRulesResult positioned = ParseCustomRules("(version 1)\n(rule a (min \"x))\n", "p.kicad_dru");
  ASSERT_EQ(positioned.issues.size(), 1u);
  EXPECT_EQ(positioned.issues[0].message,
            "p.kicad_dru could not be read: line 3, column 14: unterminated quoted string");
}

TEST(CustomRulesTest, EmptyAndCommentOnlyFiles) {
  for (const char* text : {"", "(version 1)\n# (rule x)\n  \t# more\n"}) {
    const CustomRulesResult result = ParseCustomRules(text, "e.kicad_dru");
    EXPECT_TRUE(result.rules.empty());
    EXPECT_TRUE(result.issues.empty());
    EXPECT_FALSE(CustomRulesIssue(text, "e.kicad_dru"));
  }
}

TEST(CustomRulesIssueTest, ListsRulesByNameWithTheReadersCommentMark) {
  const std::string text =
      "(version 1)\n"
      "# (rule \"commented\")\n"
      "\t\r# (rule \"also commented\")\n"
      "; (rule \"semicolon\")\n"
      "(rule \"a\") (rule b (condition \"A.Type == 'x'\")) (rule c)\n"
      "(rule\n";
  const std::optional<routing::RoutingIssue> issue = CustomRulesIssue(text, "board.kicad_dru");
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->code, "PROJECT_CUSTOM_RULES_UNSUPPORTED");
  EXPECT_EQ(issue->message,
            "5 custom rule(s) in board.kicad_dru are not read (semicolon, a, A.Type == 'x', (unnamed), (unnamed)); "
            "routing cannot "
            "guarantee validity against them");
  // The rule skipped here as a comment is skipped by the reader too, and the
  // semicolon line is read by both.
  const CustomRulesResult read =
      ParseCustomRules("# (rule \"commented\")\n; (rule \"semicolon\")\n", "board.kicad_dru");
  ASSERT_EQ(read.rules.size(), 1u);
  EXPECT_EQ(read.rules[0].name, "semicolon");
}

TEST(CustomRulesIssueTest, NameIsTheFirstQuotedTextAfterTheHeader) {
  std::optional<routing::RoutingIssue> issue =
      CustomRulesIssue("(rule x (condition \"A.Type == 'y'\"))\n", "f.kicad_dru");
  ASSERT_TRUE(issue);
  EXPECT_NE(issue->message.find("(A.Type == 'y')"), std::string::npos) << issue->message;
  issue = CustomRulesIssue("(rule \"unclosed\n", "f.kicad_dru");
  ASSERT_TRUE(issue);
  EXPECT_NE(issue->message.find("((unnamed))"), std::string::npos) << issue->message;
  issue = CustomRulesIssue("(rule \"", "f.kicad_dru");
  ASSERT_TRUE(issue);
  EXPECT_NE(issue->message.find("((unnamed))"), std::string::npos) << issue->message;
}

}  // namespace
}  // namespace router::kicad
