// Mutated project, custom-rule and condition texts: every outcome is a
// result with findings, never a crash, a hang or an exception.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kicad/kicad_project.h"

namespace router::kicad {
namespace {

std::string Mutate(const std::string& seed, std::mt19937& random, const std::string& alphabet) {
  std::string text = seed;
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = random() % text.size();
    const char c = alphabet[random() % alphabet.size()];
    switch (random() % 3) {
      case 0: text[at] = c; break;
      case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
      default: text.erase(at, 1 + random() % 6); break;
    }
  }
  return text;
}

TEST(ProjectFuzzTest, MutatedProjectsNeverThrow) {
  const std::string seed = R"({"board": {"design_settings": {"rules": {"min_clearance": 0.1, "min_track_width": 0.2},
    "rule_severities": {"solder_mask_bridge": "ignore"}}},
    "net_settings": {"classes": [{"name": "Default", "track_width": 0.25, "clearance": 0.2, "nets": ["A"]},
      {"name": "P\u00e9", "track_width": 0.8}], "netclass_patterns": [{"pattern": "/USB.*", "netclass": "P"}],
      "netclass_assignments": {"GND": "P", "VCC": ["P"]}}})";
  std::mt19937 random(777);
  int found = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = Mutate(seed, random, "{}[]:,\"\\ 0123456789.-+eEtrufalsn*");
    ProjectReadResult result;
    ASSERT_NO_THROW(result = ParseProjectRules(text, "p.kicad_pro"));
    if (result.Found()) {
      ++found;
      for (const NetClassPattern& pattern : result.rules->patterns) {
        EXPECT_NO_THROW(ResolveNetClass(*result.rules, pattern.pattern));
      }
    } else {
      EXPECT_FALSE(result.issues.empty());
    }
  }
  EXPECT_GT(found, 100);
}

TEST(ProjectFuzzTest, MutatedCustomRulesAndConditionsNeverThrow) {
  const std::string rules = "(version 1)\n# comment\n(rule \"HV\" (layer outer)\n"
                            "  (condition \"A.NetClass == 'HV' && !B.insideCourtyard('U1') || A.Net != B.Net\")\n"
                            "  (constraint clearance (min 1.5mm) (max 20mil)) (constraint disallow track via))\n";
  std::mt19937 random(4242);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = Mutate(rules, random, "()\"'#;\\ \n!&|=.ABmin0123456789");
    CustomRulesResult result;
    ASSERT_NO_THROW(result = ParseCustomRules(text, "f.kicad_dru"));
    ASSERT_NO_THROW(CustomRulesIssue(text, "f.kicad_dru"));
    for (const CustomRule& rule : result.rules) {
      EXPECT_FALSE(rule.name.empty());
      ASSERT_NO_THROW(ParseRuleCondition(rule.condition_text));
    }
  }
}

}  // namespace
}  // namespace router::kicad
