#include "app/config/app_config.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <fstream>
#include <sstream>

#include "app/config/builtin_config.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

class AppConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("app_config_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

bool HasNote(const AppConfig& c, const std::string& note) {
  for (const auto& n : c.notes) {
    if (n == note) return true;
  }
  return false;
}

AppConfig FromText(const std::string& text) {
  AppConfig c;
  std::string error;
  EXPECT_TRUE(AppConfigFromText(text, c, error)) << error;
  return c;
}

TEST(BuiltInConfig, SettlesToVersion11Battle) {
  auto node = YAML::Load(std::string(BundledConfigText()));
  ASSERT_TRUE(node.IsMap());
  EXPECT_EQ(node["version"].as<int>(), 11);
  EXPECT_EQ(node["routing"].size(), 102u);
  auto c = FromText(std::string(BundledConfigText()));
  EXPECT_EQ(c.version, 11);
  EXPECT_EQ(c.window_recipe, "battle");
  EXPECT_TRUE(c.notes.empty());
  EXPECT_TRUE(c.changed_defaults.empty());
  EXPECT_EQ(c.heartbeat_ms, 500);
  EXPECT_EQ(c.checkpoint_ms, 2000);
  EXPECT_EQ(c.longest_queued_ms, 20000);
  EXPECT_EQ(c.keep_finished_searches, 20);
  EXPECT_EQ(c.keep_finished_jobs, 200);
  EXPECT_EQ(c.status_timeout_ms, 3000);
  EXPECT_EQ(c.status_hold_ms, 30000);
  EXPECT_EQ(c.routing_defaults.rfind("defaults_version = 3\ntrace_width_mm = 0.25\n", 0), 0u);
  EXPECT_EQ(BuiltInWindowRecipe(), "battle");
  // Every routing value of the built-in copy reads cleanly.
  ProductSettings probe;
  EXPECT_TRUE(DefaultProductSettings(c).via_in_pad.exposed_pads);
}

TEST(BuiltInConfig, ProductSettingsTakeTheRoutingSection) {
  auto s = BuiltInProductSettings();
  EXPECT_EQ(s.grid_step_mm, 0.0);
  EXPECT_EQ(ProductSettings().grid_step_mm, 0.5);
  EXPECT_EQ(s.recipe_workers, 3);
  EXPECT_FALSE(s.relay_worst_nets);
  EXPECT_FALSE(s.shove);
  EXPECT_TRUE(s.fanout_poured);
}

TEST(AppConfigText, MigratesOldDefaultsByExactText) {
  auto v1 = FromText("version: 1\nrouting:\n  shove: true\n");
  EXPECT_EQ(ProductSettingsFromDefaults(v1.routing_defaults).shove, false);
  EXPECT_TRUE(HasNote(v1, "default changed in version 2: shove true -> false"));
  ASSERT_EQ(v1.changed_defaults.size(), 1u);
  EXPECT_EQ(v1.changed_defaults[0], (std::pair<std::string, std::string>{"shove", "false"}));
  auto yes = FromText("version: 1\nrouting:\n  shove: yes\n");
  EXPECT_TRUE(ProductSettingsFromDefaults(yes.routing_defaults).shove);
  EXPECT_TRUE(yes.changed_defaults.empty());
  // No version: taken as current, no migration.
  auto none = FromText("routing:\n  shove: true\n");
  EXPECT_TRUE(ProductSettingsFromDefaults(none.routing_defaults).shove);
  EXPECT_EQ(none.version, 11);
  EXPECT_EQ(none.notes.front().rfind("taken from the built-in copy: version", 0), 0u) << none.notes.front();
}

const char kVersion10Book[] = R"(
  - name: defaults
    note: the settings above
  - name: sketch + rip-up
    note: the sketch router first, negotiating the cuts, the grid stages with rip-up deepened as needed, the sketch router on what is left (slow)
    settings:
      sketch_first: true
      sketch_last: true
      sketch_reroute: 300
      sketch_negotiate: true
      fanout_fine_pitch: true
      fanout_only_where_needed: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
      relay_worst_nets: true
  # a comment the comparison ignores
  - name: sketch + rip-up by room
    note: as sketch + rip-up, the connection with least room laid first (slow)
    settings:
      sketch_first: true
      sketch_last: true
      sketch_reroute: 300
      sketch_negotiate: true
      sketch_order_by_room: true
      fanout_fine_pitch: true
      fanout_only_where_needed: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
      relay_worst_nets: true
  - name: sketch + rip-up race
    note: sketch + rip-up and sketch + rip-up by room side by side, the better kept (slow)
    race: [sketch + rip-up, sketch + rip-up by room]
  - name: negotiated
    note: every net at once by negotiated congestion, the grid stages and the rip-up on what is left
    settings:
      negotiate_first: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
  - name: negotiated + sketch
    note: as negotiated, then the sketch router first and last, with the deepened rip-up, on what is left (slow)
    settings:
      negotiate_first: true
      sketch_first: true
      sketch_last: true
      sketch_reroute: 300
      sketch_negotiate: true
      fanout_fine_pitch: true
      fanout_only_where_needed: true
      join_net_copper: true
      rip_up: true
      rip_up_deepening: 3
      rip_up_budget: 80
)";

TEST(AppConfigText, Version10ReadsRecipeWorkersThreeAndTheNewBook) {
  auto c = FromText(std::string("version: 10\nrouting:\n  recipe_workers: 2\nrecipes:") + kVersion10Book);
  EXPECT_EQ(ProductSettingsFromDefaults(c.routing_defaults).recipe_workers, 3);
  EXPECT_TRUE(HasNote(c, "default changed in version 11: recipe_workers 2 -> 3"));
  EXPECT_TRUE(HasNote(c, "the recipe book was version 10's own; this version's is read"));
  EXPECT_EQ(YAML::Dump(YAML::Load(c.text)["recipes"]),
            YAML::Dump(YAML::Load(std::string(BundledConfigText()))["recipes"]));
  // One recipe added: the book stays the user's.
  auto mine = FromText(std::string("version: 10\nrecipes:") + kVersion10Book + "  - name: mine\n    note: x\n");
  EXPECT_FALSE(HasNote(mine, "the recipe book was version 10's own; this version's is read"));
  auto v11 = FromText("version: 11\nrouting:\n  recipe_workers: 2\n");
  EXPECT_EQ(ProductSettingsFromDefaults(v11.routing_defaults).recipe_workers, 2);
}

TEST(AppConfigText, LaterVersionWindowRecipeAndWrongKinds) {
  auto v12 = FromText("version: 12\nrouting:\n  shove: true\n");
  EXPECT_TRUE(HasNote(v12, "written by a later version (12, this one reads 11); what it does not know is ignored"));
  EXPECT_TRUE(ProductSettingsFromDefaults(v12.routing_defaults).shove);

  auto v5 = FromText("version: 5\nwindow:\n  recipe: sketch + rip-up\n");
  EXPECT_EQ(v5.window_recipe, "battle");
  EXPECT_TRUE(HasNote(v5, "default changed in version 6: window recipe sketch + rip-up -> battle"));
  int window_notes = 0;
  for (const auto& n : v5.notes) window_notes += n.find("window recipe") != std::string::npos;
  EXPECT_EQ(window_notes, 1);
  EXPECT_EQ(FromText("version: 11\nwindow:\n  recipe: sketch + rip-up\n").window_recipe, "sketch + rip-up");

  auto list = FromText("routing:\n  - a\n  - b\n");
  EXPECT_EQ(list.notes.front(), "taken from the built-in copy: version, window, routing (not a section), recipes, cluster");
  auto unknown = FromText("version: 11\nextra: 1\n");
  EXPECT_TRUE(HasNote(unknown, "not known, ignored: extra"));
  auto bad_value = FromText("version: 11\nrouting:\n  grid_step_mm: 0,5\n");
  EXPECT_TRUE(HasNote(bad_value, "routing values not understood (the built-in default stands): grid_step_mm = 0,5"));
}

TEST(AppConfigText, ClusterValuesAreHeldToTheirBounds) {
  auto low = FromText("cluster:\n  heartbeat_ms: 10\n  status_hold_ms: 9999999\n");
  EXPECT_EQ(low.heartbeat_ms, 50);
  EXPECT_TRUE(HasNote(low, "cluster.heartbeat_ms 10 is outside 50..10000; held to it"));
  EXPECT_EQ(low.status_hold_ms, 600000);
  auto word = FromText("cluster:\n  heartbeat_ms: often\n");
  EXPECT_EQ(word.heartbeat_ms, 500);
  for (const auto& n : word.notes) EXPECT_EQ(n.find("heartbeat"), std::string::npos) << n;
}

TEST(AppConfigText, RefusesWhatIsNotAMap) {
  AppConfig c;
  c.window_recipe = "kept";
  std::string error;
  EXPECT_FALSE(AppConfigFromText("just a scalar", c, error));
  EXPECT_EQ(error, "not a YAML map");
  EXPECT_FALSE(AppConfigFromText("a: [1, 2", c, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(c.window_recipe, "kept");
}

TEST_F(AppConfigFiles, MissingFileWithWriteOffAndOn) {
  auto path = dir_ / "sub" / "config.yml";
  auto off = LoadAppConfig(path, false);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(off.path.empty());
  EXPECT_TRUE(HasNote(off, path.string() + " is not there; the built-in copy is used"));
  auto on = LoadAppConfig(path, true);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(on.path, path);
  EXPECT_TRUE(HasNote(on, "written from the built-in copy: " + path.string()));
  auto empty = LoadAppConfig({}, true);
  EXPECT_TRUE(HasNote(empty, "no place for a configuration file; the built-in copy is used"));
}

TEST_F(AppConfigFiles, AnEmptyFileIsSetAsideAndWrittenAgain) {
  auto path = Write("config.yml", "");
  auto c = LoadAppConfig(path, false);
  EXPECT_EQ(c.path, path);
  std::string damaged;
  for (const auto& e : fs::directory_iterator(dir_)) {
    auto name = e.path().filename().string();
    if (name.rfind("config.yml.damaged-", 0) == 0) damaged = name;
  }
  ASSERT_FALSE(damaged.empty());
  auto seconds = damaged.substr(std::string("config.yml.damaged-").size());
  EXPECT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_TRUE(HasNote(c, path.string() + " did not read (not a YAML map); kept as " + damaged +
                             " and written again from the built-in copy"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), BundledConfigText());
}

TEST_F(AppConfigFiles, AFileThatCannotBeOpenedIsLeftAlone) {
  auto folder = dir_ / "config.yml";
  fs::create_directories(folder);
  auto c = LoadAppConfig(folder, true);
  EXPECT_TRUE(c.path.empty());
  EXPECT_TRUE(HasNote(c, folder.string() + " did not read (cannot be opened); the built-in copy is used"));
  EXPECT_TRUE(fs::is_directory(folder));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(AppConfigFiles, AReadableFileKeepsItsPath) {
  auto path = Write("config.yml", "version: 11\nwindow:\n  recipe: negotiated\n");
  auto c = LoadAppConfig(path, false);
  EXPECT_EQ(c.path, path);
  EXPECT_EQ(c.window_recipe, "negotiated");
}

TEST(CurrentConfig, SetAndCopy) {
  AppConfig c;
  c.window_recipe = "mine";
  SetAppConfig(c);
  EXPECT_EQ(CurrentAppConfig().window_recipe, "mine");
  EXPECT_EQ(ChangedDefaults().size(), 4u);
  EXPECT_EQ(ChangedDefaults()[2].key, "grid_step_mm");
}

}  // namespace
}  // namespace router::app

namespace router::app {
namespace {

// Malformed documents end in an error or in notes, never in a crash.
TEST(AppConfigText, MalformedDocumentsAreRefusedOrSettled) {
  const std::string texts[] = {
      "{",
      "version: [",
      "? [a, b]\n: c\n",
      "version: &a 1\nwindow: *a\n",
      "version: 99999999999999999999\n",
      "cluster:\n  heartbeat_ms: 99999999999999999999\n",
      "routing:\n  shove: {a: 1}\n",
      "recipes: 5\nwindow: [1]\ncluster: x\n",
      std::string(200, '[') + std::string(200, ']'),
      "\t\x01\x02: \xff\n",
      "version: 11\n---\nversion: 12\n",
  };
  for (const auto& text : texts) {
    AppConfig c;
    std::string error;
    if (AppConfigFromText(text, c, error)) {
      EXPECT_EQ(c.routing_defaults.rfind("defaults_version = 3\n", 0), 0u) << text;
      EXPECT_GE(c.heartbeat_ms, 50) << text;
      EXPECT_LE(c.heartbeat_ms, 10000) << text;
    } else {
      EXPECT_FALSE(error.empty()) << text;
    }
  }
}

}  // namespace
}  // namespace router::app
