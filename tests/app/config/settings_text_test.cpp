#include "app/config/settings_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "app/config/settings_folders.h"
#include "support/scoped_env.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

TEST(SettingsText, DefaultRecordRoundTrips) {
  ProductSettings defaults;
  auto text = ProductSettingsText(defaults);
  EXPECT_EQ(text.find("defaults_version = 3\ntrace_width_mm = 0.25\nclearance_mm = 0.25\nvia_diameter_mm = 0.8\n"),
            text.find("defaults_version"));
  EXPECT_NE(text.find("via_cost_mm = 10\n"), std::string::npos);
  EXPECT_NE(text.find("view_inspector_width = 340\n"), std::string::npos);
  EXPECT_NE(text.find("via_in_pad_families = grid,exposed\n"), std::string::npos);
  ProductSettings read;
  auto report = ReadProductSettingsText(text, read);
  EXPECT_TRUE(report.unreadable_lines.empty());
  EXPECT_EQ(ProductSettingsText(read), text);
  EXPECT_EQ(WithoutDefaults(text, text),
            "# Routing settings for the KiCad autorouter.\n"
            "# Written by the application. Safe to edit or delete: anything\n"
            "# missing or unreadable falls back to the built-in default.\n\ndefaults_version = 3\n");
}

TEST(SettingsText, WithoutDefaultsComparesFlagsAndNumbersByValue) {
  const std::string defaults = "shove = yes\nvia_cost_mm = 1e1\nbroad_phase = cpu\nfinish_style = a\n";
  EXPECT_EQ(WithoutDefaults("shove = 1\nvia_cost_mm = 10\nbroad_phase = off\nfinish_style = b\n# c = d\n\n"
                            "defaults_version = 3\nother = 1\nno equals sign\n",
                            defaults),
            "broad_phase = off\nfinish_style = b\n# c = d\n\ndefaults_version = 3\nother = 1\nno equals sign\n");
  EXPECT_EQ(WithoutDefaults("via_cost_mm = 10.000001\n", defaults), "via_cost_mm = 10.000001\n");
  EXPECT_EQ(WithoutDefaults("shove = 1\n", ""), "shove = 1\n");
}

TEST(SettingsText, RefusesWhatDoesNotReadWhole) {
  struct Case {
    std::string line;
    bool refused;
  };
  const Case cases[] = {
      {"grid_step_mm=0.3", false},     {"grid_step_mm = 0,5", true},   {"grid_step_mm = inf", true},
      {"grid_step_mm = nan", true},    {"grid_step_mm = 1e999", true}, {"grid_step_mm = 0.3 mm", true},
      {"topological_iterations = 0", true}, {"topological_iterations = 65", true},
      {"topological_iterations = -1", true}, {"topological_iterations = 64", false},
      {"negotiation_members = 65", true}, {"recipe_workers = 0", true}, {"broad_phase = gpu", true},
      {"via_in_pad_families = none", true}, {"[section]", true},       {"key value", true},
      {"unknown_key = 1", false},      {"# a comment", false},
  };
  for (const auto& c : cases) {
    ProductSettings s;
    s.grid_step_mm = 0.7;
    auto report = ReadProductSettingsText("defaults_version = 3\n" + c.line + "\n", s);
    EXPECT_EQ(!report.unreadable_lines.empty(), c.refused) << c.line;
    if (c.refused && c.line.rfind("grid", 0) == 0) {
      EXPECT_EQ(s.grid_step_mm, 0.7) << c.line;
    }
  }
}

TEST(SettingsText, ReadsValuesByTheirTypes) {
  ProductSettings s;
  auto report = ReadProductSettingsText(
      "defaults_version = 3\ncluster_server =\nmaximum_expansions = 4294967297\nseed = -1\n"
      "topological_iterations = 64\nvia_in_pad_families = grid, exposed\nangle_policy = any\n"
      "net_order = seeded-shuffle\ncurve_mode = require\ncurve_strategy = tangent\nshove = true\nshove = 0\n",
      s);
  EXPECT_TRUE(report.unreadable_lines.empty());
  EXPECT_EQ(s.cluster.server, "discover");
  EXPECT_EQ(s.maximum_expansions, 1);
  EXPECT_EQ(s.seed, UINT64_MAX);
  EXPECT_EQ(s.topological_iterations, 64u);
  EXPECT_TRUE(s.via_in_pad.grid_arrays && s.via_in_pad.exposed_pads);
  EXPECT_FALSE(s.via_in_pad.leaded_and_no_lead || s.via_in_pad.chips);
  EXPECT_EQ(s.angle_policy, routing::AnglePolicy::any_angle);
  EXPECT_EQ(s.net_order, routing::TreeNetOrder::SeededShuffle);
  EXPECT_EQ(s.curve.mode, routing::CurveMode::require_curves);
  EXPECT_EQ(s.curve.strategy, routing::CurveStrategy::tangent);
  EXPECT_FALSE(s.shove);  // the later line wins
  ReadProductSettingsText("defaults_version = 3\nvia_in_pad_families =\ncluster_server = h:1\n", s);
  EXPECT_FALSE(s.via_in_pad.grid_arrays || s.via_in_pad.exposed_pads);
  EXPECT_EQ(s.cluster.server, "h:1");
}

TEST(SettingsText, MigratesFilesFromBeforeVersion3) {
  for (const char* header : {"", "defaults_version = 2\n"}) {
    ProductSettings s;
    s.grid_step_mm = 0.1;
    s.hand_over_residue = true;
    ReadProductSettingsText(std::string(header) + "hand_over_residue = no\ngrid_step_mm = 0.5\n", s);
    EXPECT_EQ(s.grid_step_mm, 0.1) << header;
    EXPECT_TRUE(s.hand_over_residue) << header;
  }
  ProductSettings current;
  ReadProductSettingsText("defaults_version = 3\nhand_over_residue = no\ngrid_step_mm = 0.5\n", current);
  EXPECT_EQ(current.grid_step_mm, 0.5);
  EXPECT_FALSE(current.hand_over_residue);

  ProductSettings v1;
  ReadProductSettingsText("minimise_vias = no\ncluster_keep = 7\n", v1);
  EXPECT_TRUE(v1.minimise_vias);
  EXPECT_EQ(v1.cluster.keep, 7);
  ProductSettings v2;
  ReadProductSettingsText("defaults_version = 2\nminimise_vias = no\n", v2);
  EXPECT_FALSE(v2.minimise_vias);
}

class SettingsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("settings_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SettingsFiles, SaveCreatesTheFolderAndLoadReadsItBack) {
  ProductSettings s;
  s.shove = true;
  auto path = dir_ / "new" / "settings.txt";
  ASSERT_TRUE(SaveProductSettings(path, s, ProductSettingsText(ProductSettings())));
  EXPECT_FALSE(fs::exists(path.string() + ".writing"));
  ProductSettings read;
  auto report = LoadProductSettings(path, read);
  EXPECT_TRUE(report.file_found);
  EXPECT_TRUE(read.shove);
  EXPECT_FALSE(SaveProductSettings({}, s, {}));
  auto missing = LoadProductSettings(dir_ / "none.txt", read);
  EXPECT_FALSE(missing.file_found);
  auto folder = LoadProductSettings(dir_ / "new", read);
  EXPECT_EQ(folder.error, "the settings file could not be opened");
}

TEST_F(SettingsFiles, FoldersFollowTheEnvironmentAndTakeOverTheEarlierName) {
  using router::testing::ScopedEnv;
  {
    ScopedEnv a("APPDATA", std::string());
    ScopedEnv x("XDG_CONFIG_HOME", dir_.string());
    EXPECT_EQ(DefaultSettingsPath(), dir_ / "Velkanbrook" / "settings.txt");
  }
  {
    ScopedEnv a("APPDATA", std::nullopt);
    ScopedEnv x("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv h("HOME", dir_.string());
    EXPECT_EQ(DefaultSettingsPath(), dir_ / ".config" / "Velkanbrook" / "settings.txt");
    ScopedEnv none("HOME", std::nullopt);
    EXPECT_TRUE(DefaultSettingsPath().empty());
  }
  auto current = dir_ / "Velkanbrook";
  auto earlier = dir_ / "Ostrevaline";
  EXPECT_EQ(TakenOverFolder(current, earlier, true), current);
  fs::create_directories(earlier);
  EXPECT_EQ(TakenOverFolder(current, earlier, false), earlier);
  EXPECT_TRUE(fs::exists(earlier));
  EXPECT_EQ(TakenOverFolder(current, earlier, true), current);
  EXPECT_TRUE(fs::is_directory(current));
  EXPECT_FALSE(fs::exists(earlier));
  fs::create_directories(earlier);
  EXPECT_EQ(TakenOverFolder(current, earlier, true), current);
  EXPECT_TRUE(fs::exists(earlier));
  auto file_current = dir_ / "c2";
  std::ofstream(dir_ / "e2") << "x";
  EXPECT_EQ(TakenOverFolder(file_current, dir_ / "e2", true), file_current);
}

}  // namespace
}  // namespace router::app
