#include "kicad/kicad_project.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_paths.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("kicad_project_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

ProjectReadResult Parse(const std::string& text) { return ParseProjectRules(text, "p.kicad_pro"); }

std::string FirstCode(const ProjectReadResult& result) {
  return result.issues.empty() ? std::string() : result.issues[0].code;
}

std::string WithDefault(const std::string& more) {
  return R"({"net_settings": {"classes": [{"name": "Default", "track_width": 0.2, "clearance": 0.15)" + more + "}]}}";
}

// ---- The JSON reader, seen through the project reader ----------------------

TEST(ProjectJsonTest, DocumentsThatAreNotJson) {
  for (const std::string& text :
       {std::string(""), std::string("  \n"), std::string("\xEF\xBB\xBF{}"), std::string("{} x"),
        std::string("[1,]"), std::string("[,1]"), std::string("{\"a\":1,}"), std::string("{a:1}"),
        std::string("{\"a\" 1}"), std::string("truex"), std::string("[1e]"), std::string("[1e+]"),
        std::string("[1e999]"), std::string("[-]"), std::string("[.]"), std::string("[\"\\u00g9\"]"),
        std::string("[\"\\u00e\"]"), std::string("[\"abc"), std::string("{\"a\":1"),
        std::string(66, '[') + std::string(66, ']'), std::string(100000, '[')}) {
    EXPECT_EQ(FirstCode(Parse(text)), "PROJECT_MALFORMED") << text.substr(0, 40);
  }
  const ProjectReadResult malformed = Parse("{");
  EXPECT_EQ(malformed.issues[0].message, "the project file is not valid JSON");
  EXPECT_FALSE(malformed.Found());
  EXPECT_EQ(malformed.project_path, fs::path("p.kicad_pro"));
}

TEST(ProjectJsonTest, DocumentsThatAreJsonButStateNoRules) {
  for (const std::string& text : {std::string("{}"), std::string("[ ]"), std::string(" { \t\r\n} \n"),
                                  std::string("[true, false, null, +1, 007, .5, 5., 1.e3, -0, 1E-3, -.5]"),
                                  std::string(64, '[') + "1" + std::string(64, ']'),
                                  std::string(65, '[') + std::string(65, ']'), std::string("12")}) {
    EXPECT_EQ(FirstCode(Parse(text)), "PROJECT_NO_RULES") << text.substr(0, 40);
  }
}

TEST(ProjectJsonTest, EscapesAndRepeatedKeys) {
  const ProjectReadResult result = Parse(WithDefault("}, {\"name\": \"A\\u00e9\\ud83d\\ude00\\q\\n\\/\\ud800x\"") +
                                         "\n");
  ASSERT_TRUE(result.Found());
  ASSERT_EQ(result.rules->net_classes.size(), 2u);
  EXPECT_EQ(result.rules->net_classes[1].name, "A\xC3\xA9\xF0\x9F\x98\x80q\n/\xEF\xBF\xBDx");
  const ProjectReadResult repeated = Parse(
      R"({"net_settings": {"classes": [{"name": "Default", "track_width": 0.3, "track_width": 0.9}]}})");
  ASSERT_TRUE(repeated.Found());
  EXPECT_EQ(repeated.rules->track_width, 300000);
}

TEST(ProjectJsonTest, PositiveNanometres) {
  struct Case {
    const char* number;
    std::optional<int64_t> nm;
  };
  for (const Case& c : {Case{"0.15", 150000}, Case{"0.127", 127000}, Case{"0.19999999999999998", 200000},
                        Case{"0", std::nullopt}, Case{"-0", std::nullopt}, Case{"-0.1", std::nullopt},
                        Case{"0.0000004", std::nullopt}, Case{"0.0000005", 1}, Case{"9000000000", 9000000000000000},
                        Case{"9000000001", std::nullopt}, Case{"\"0.2\"", std::nullopt}}) {
    const ProjectReadResult result =
        Parse(std::string(R"({"board": {"design_settings": {"rules": {"min_hole_to_hole": 0.1, "min_clearance": )") +
              c.number + "}}}}");
    ASSERT_TRUE(result.Found()) << c.number;
    EXPECT_EQ(result.rules->min_clearance, c.nm) << c.number;
  }
}

// ---- Project rules ----------------------------------------------------------

TEST(ProjectRulesTest, BoardRulesAndSeverities) {
  const ProjectReadResult result = Parse(R"({"board": {"design_settings": {
      "rules": {"min_clearance": 0.1, "min_track_width": 0.127, "min_via_diameter": 0.4, "min_hole_to_hole": 0.25,
                "min_hole_clearance": 0.2, "min_copper_edge_clearance": 0.3, "solder_mask_to_copper_clearance": 0.05},
      "rule_severities": {"solder_mask_bridge": "ignore"}}}})");
  ASSERT_TRUE(result.Found());
  const ProjectRules& rules = *result.rules;
  EXPECT_EQ(rules.min_clearance, 100000);
  EXPECT_EQ(rules.min_track_width, 127000);
  EXPECT_EQ(rules.min_via_diameter, 400000);
  EXPECT_EQ(rules.min_hole_to_hole, 250000);
  EXPECT_EQ(rules.min_hole_clearance, 200000);
  EXPECT_EQ(rules.min_copper_edge_clearance, 300000);
  EXPECT_EQ(rules.solder_mask_to_copper_clearance, 50000);
  EXPECT_TRUE(rules.solder_mask_bridge_ignored);
  EXPECT_FALSE(rules.track_width);
  EXPECT_TRUE(rules.default_class.empty());

  EXPECT_EQ(FirstCode(Parse(R"({"board": {"design_settings": {"rules": {"min_track_width": 0.2}}}})")),
            "PROJECT_NO_RULES");
  EXPECT_EQ(Parse(R"({"board": {"design_settings": {"rules": {"min_track_width": 0.2}}}})").issues[0].message,
            "the project file states no track width, clearance or via dimensions");
  const ProjectReadResult severity = Parse(
      R"({"board": {"design_settings": {"rules": {"min_clearance": 0.1}, "rule_severities": {"solder_mask_bridge": "Ignore"}}}})");
  EXPECT_FALSE(severity.rules->solder_mask_bridge_ignored);
}

TEST(ProjectRulesTest, DefaultClassAndMinimaRaised) {
  const ProjectReadResult result = Parse(R"({
    "board": {"design_settings": {"rules": {"min_track_width": 0.127, "min_clearance": 0.2}}},
    "net_settings": {"classes": [
      {"name": "Power", "track_width": 0.1, "clearance": 0.3, "via_diameter": 0.6, "via_drill": 0.3},
      {"name": "Default", "track_width": 0.1, "clearance": 0.2, "via_diameter": 0.8, "via_drill": 0.4},
      {"track_width": 5}, 7]}})");
  ASSERT_TRUE(result.Found());
  const ProjectRules& rules = *result.rules;
  EXPECT_EQ(rules.default_class, "Default");
  EXPECT_EQ(rules.track_width, 127000);
  EXPECT_EQ(rules.clearance, 200000);
  EXPECT_EQ(rules.via_diameter, 800000);
  EXPECT_EQ(rules.via_drill, 400000);
  ASSERT_EQ(rules.net_classes.size(), 2u);
  EXPECT_EQ(rules.net_classes[0].name, "Power");
  EXPECT_EQ(rules.net_classes[0].track_width, 127000);
  ASSERT_EQ(rules.raised.size(), 2u);
  EXPECT_EQ(rules.raised[0].code, "PROJECT_MINIMUM_RAISED");
  EXPECT_EQ(rules.raised[0].message,
            "class Power's track width 100000 nm is under the board setup's minimum 127000 nm and is raised to it");
  EXPECT_EQ(rules.raised[1].message,
            "class Default's track width 100000 nm is under the board setup's minimum 127000 nm and is raised to it");
  EXPECT_TRUE(rules.unsupported.empty());
}

TEST(ProjectRulesTest, FirstClassIsTheDefaultWhenNoneIsNamedSo) {
  const ProjectReadResult result = Parse(R"({"net_settings": {
      "classes": [{"name": "Main", "track_width": 0.25, "clearance": 0.2}, {"name": "HV", "clearance": 1}],
      "netclass_patterns": [{"pattern": "HV*", "netclass": "HV"}, {"pattern": "X"}]}})");
  ASSERT_TRUE(result.Found());
  const ProjectRules& rules = *result.rules;
  EXPECT_EQ(rules.default_class, "Main");
  EXPECT_EQ(rules.track_width, 250000);
  ASSERT_EQ(rules.patterns.size(), 1u);
  ASSERT_EQ(rules.unsupported.size(), 1u);
  EXPECT_EQ(rules.unsupported[0].code, "PROJECT_NET_CLASSES_UNSUPPORTED");
  EXPECT_EQ(rules.unsupported[0].message,
            "net class(es) HV are assigned to nets (2 pattern(s) or assignment(s)); every net is routed and checked "
            "by Main's numbers, so their own widths and clearances are not guaranteed");
  EXPECT_EQ(ResolveNetClass(rules, "HV1"), "HV");
  // Nets that nothing assigns belong to the project's own default class.
  EXPECT_EQ(ResolveNetClass(rules, "GND"), "Main");
}

TEST(ProjectRulesTest, AssignmentsPatternsAndClassMemberLists) {
  const ProjectReadResult result = Parse(R"({"net_settings": {
      "classes": [{"name": "Default", "track_width": 0.2}, {"name": "POWER", "track_width": 0.8,
                   "nets": ["GND", "VCC", 3]}, {"name": "Sig"}],
      "netclass_assignments": {"CLK": "Sig", "DATA": ["Sig", "POWER"], "EMPTY": [], "NUM": 4, "CLK": "POWER"},
      "netclass_patterns": [{"pattern": "/USB.*", "netclass": "Sig"}, {"pattern": "GND*", "netclass": "Sig"}]}})");
  ASSERT_TRUE(result.Found());
  const ProjectRules& rules = *result.rules;
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(rules.assignments, (std::vector<Pair>{{"CLK", "Sig"}, {"DATA", "Sig"}, {"CLK", "POWER"},
                                                  {"GND", "POWER"}, {"VCC", "POWER"}}));
  EXPECT_EQ(ResolveNetClass(rules, "CLK"), "Sig");
  EXPECT_EQ(ResolveNetClass(rules, "GND"), "POWER");
  EXPECT_EQ(ResolveNetClass(rules, "GND_A"), "Sig");
  EXPECT_EQ(ResolveNetClass(rules, "/USB_DP"), "Sig");
  EXPECT_EQ(ResolveNetClass(rules, "other"), "Default");
  ASSERT_EQ(rules.unsupported.size(), 1u);
  EXPECT_EQ(rules.unsupported[0].message,
            "net class(es) POWER, Sig are assigned to nets (10 pattern(s) or assignment(s)); every net is routed and "
            "checked by Default's numbers, so their own widths and clearances are not guaranteed");
}

TEST(ProjectRulesTest, ClassesThatAreNotAnArrayIgnoreEverythingBelow) {
  const ProjectReadResult result = Parse(R"({"board": {"design_settings": {"rules": {"min_clearance": 0.1}}},
      "net_settings": {"classes": {"name": "Default"}, "netclass_patterns": [{"pattern": "*", "netclass": "X"}]}})");
  ASSERT_TRUE(result.Found());
  EXPECT_TRUE(result.rules->patterns.empty());
  EXPECT_TRUE(result.rules->net_classes.empty());
}

TEST(NetClassPatternTest, WildcardsThenExpressions) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  for (const Case& c : {Case{"GND*", "GND_A", true}, Case{"GND*", "GN", true}, Case{"N*", "", true},
                        Case{"/USB.*", "/USB_DP", true}, Case{"gnd", "GND", false}, Case{"(", "VCC", false},
                        Case{"", "", true}, Case{"", "a", false}, Case{"a*", "a*b", false}, Case{"?B", "AB", true},
                        Case{"*", "anything", true}, Case{"a*c", "abbbc", true}, Case{"(a)\\1", "aa", false},
                        Case{"(a*)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false}}) {
    EXPECT_EQ(NetClassPatternMatches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
  // Hostile sizes neither exhaust the stack nor hang.
  EXPECT_FALSE(NetClassPatternMatches(std::string(5000, '('), "x"));
  EXPECT_FALSE(NetClassPatternMatches(std::string(5000, '*'), std::string(100000, 'a')));
  EXPECT_TRUE(NetClassPatternMatches(std::string(1000, '*') + "b", std::string(100000, 'a') + "b"));
  EXPECT_FALSE(NetClassPatternMatches(".*x", std::string(200000, 'a')));
  EXPECT_TRUE(NetClassPatternMatches(std::string(400, '(') + "a" + std::string(400, ')'), "a"));
}

// ---- Files beside the board -----------------------------------------------

TEST(ReadProjectRulesTest, MissingUnreadableAndMalformedProjects) {
  TempFolder folder;
  const fs::path board = folder.path() / "b.kicad_pcb";
  folder.Write("b.kicad_dru", "(rule \"x\")\n");
  ProjectReadResult result = ReadProjectRules(board);
  EXPECT_EQ(result.project_path, folder.path() / "b.kicad_pro");
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].code, "PROJECT_NOT_FOUND");
  EXPECT_EQ(result.issues[0].message, "no b.kicad_pro beside the board");

  fs::create_directory(folder.path() / "b.kicad_pro");
  result = ReadProjectRules(board);
  ASSERT_EQ(result.issues.size(), 1u);
  EXPECT_EQ(result.issues[0].code, "PROJECT_UNREADABLE");
  EXPECT_EQ(result.issues[0].message, "the project file could not be opened");
  fs::remove(folder.path() / "b.kicad_pro");

  folder.Write("b.kicad_pro", "not json");
  result = ReadProjectRules(board);
  ASSERT_EQ(result.issues.size(), 2u);
  EXPECT_EQ(result.issues[0].code, "PROJECT_MALFORMED");
  EXPECT_EQ(result.issues[1].code, "PROJECT_CUSTOM_RULES_UNSUPPORTED");
  EXPECT_FALSE(result.Found());
}

TEST(ReadProjectRulesTest, ProjectWithCustomRules) {
  TempFolder folder;
  folder.Write("b.kicad_pro", WithDefault(""));
  folder.Write("b.kicad_dru", "(version 1)\n(rule \"w\" (constraint track_width (min 0.3mm) (max x)))\n");
  const ProjectReadResult result = ReadProjectRules(folder.path() / "b.kicad_pcb");
  ASSERT_TRUE(result.Found());
  EXPECT_TRUE(result.issues.empty());
  const ProjectRules& rules = *result.rules;
  EXPECT_EQ(rules.custom_rules_file, "b.kicad_dru");
  ASSERT_EQ(rules.custom_rules.size(), 1u);
  EXPECT_EQ(rules.custom_rules[0].constraints[0].min, 300000);
  ASSERT_EQ(rules.unsupported.size(), 2u);
  EXPECT_EQ(rules.unsupported[0].code, "PROJECT_CUSTOM_RULES_UNSUPPORTED");
  EXPECT_EQ(rules.unsupported[1].message, "w: track_width max value not read: x");

  // Without a custom-rules file nothing is added.
  TempFolder plain;
  plain.Write("c.kicad_pro", WithDefault(""));
  const ProjectReadResult bare = ReadProjectRules(plain.path() / "c.kicad_pcb");
  ASSERT_TRUE(bare.Found());
  EXPECT_TRUE(bare.rules->unsupported.empty());
  EXPECT_TRUE(bare.rules->custom_rules_file.empty());
}

// ---- The real projects -------------------------------------------------------

TEST(RealProjectTest, PicProgrammerClassesAndMinima) {
  ROUTER_REQUIRE_BOARDS();
  const ProjectReadResult result = ReadProjectRules(testing::BoardsDir() / "pic_programmer.kicad_pcb");
  ASSERT_TRUE(result.Found());
  const ProjectRules& rules = *result.rules;
  EXPECT_EQ(rules.default_class, "Default");
  EXPECT_EQ(rules.track_width, 500000);
  EXPECT_EQ(rules.clearance, 250000);
  EXPECT_EQ(rules.min_track_width, 250000);
  ASSERT_EQ(rules.net_classes.size(), 2u);
  EXPECT_EQ(rules.net_classes[1].name, "POWER");
  EXPECT_EQ(rules.net_classes[1].track_width, 800000);
  EXPECT_EQ(ResolveNetClass(rules, "GND"), "POWER");
  EXPECT_EQ(ResolveNetClass(rules, "VCC"), "POWER");
  EXPECT_EQ(ResolveNetClass(rules, "/VPP"), "Default");
}

TEST(RealProjectTest, EveryProjectReads) {
  ROUTER_REQUIRE_BOARDS();
  int projects = 0;
  for (const fs::path& folder : {testing::BoardsDir(), testing::BoardsDir() / "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".kicad_pro") continue;
      ++projects;
      fs::path board = entry.path();
      board.replace_extension(".kicad_pcb");
      const ProjectReadResult result = ReadProjectRules(board);
      EXPECT_TRUE(result.Found()) << entry.path();
      EXPECT_TRUE(result.issues.empty()) << entry.path();
      if (result.Found()) {
        EXPECT_TRUE(result.rules->track_width.has_value()) << entry.path();
      }
    }
  }
  EXPECT_EQ(projects, 11);
}

}  // namespace
}  // namespace router::kicad
