#include "app/cli/program_entry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/cli/legacy_commands.h"
#include "app/config/app_config.h"
#include "cluster/system.h"
#include "support/scoped_env.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;
using router::testing::ScopedEnv;

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Every test here runs with a settings folder of its own.
class ProgramEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("program_entry_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    appdata_.emplace("APPDATA", (dir_ / "appdata").string());
    xdg_.emplace("XDG_CONFIG_HOME", (dir_ / "xdg").string());
    home_.emplace("HOME", (dir_ / "home").string());
  }
  void TearDown() override {
    appdata_.reset();
    xdg_.reset();
    home_.reset();
    fs::remove_all(dir_);
  }
  int Run(std::vector<std::string_view> words) {
    out_.str("");
    err_.str("");
    return RunProgram(words, out_, err_);
  }
  fs::path dir_;
  std::optional<ScopedEnv> appdata_, xdg_, home_;
  std::ostringstream out_, err_;
};

TEST_F(ProgramEntry, AMissingConfigurationIsAUsageError) {
  EXPECT_EQ(Run({"--config", "no/such/config.yml", "--route-board", "b"}), 2);
  EXPECT_EQ(err_.str(), "error: CONFIG_NOT_FOUND: no/such/config.yml\n");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ProgramEntry, NoWordsGiveTheUsageAndTheDefaultConfigurationIsWritten) {
  EXPECT_EQ(Run({}), 2);
  auto written = dir_ / "appdata" / "Velkanbrook" / "config.yml";
  EXPECT_TRUE(fs::exists(written));
  const std::string err = err_.str();
  EXPECT_EQ(err.rfind("config: written from the built-in copy: " + written.string() + "\n", 0), 0u) << err;
  EXPECT_NE(err.find(std::string(LegacyUsageText())), std::string::npos);
  EXPECT_EQ(Lines(std::string(LegacyUsageText())), 66u);
  EXPECT_EQ(CurrentAppConfig().path, written);
}

TEST_F(ProgramEntry, NotesOfFilledKeysAndChangedDefaultsStayQuiet) {
  auto path = dir_ / "config.yml";
  std::ofstream(path) << "version: 1\nrouting:\n  shove: true\nextra: 1\n";
  EXPECT_EQ(Run({"--config", "x", "--config", path.string()}), 2);
  EXPECT_EQ(err_.str().find("taken from"), std::string::npos);
  EXPECT_EQ(err_.str().find("default changed"), std::string::npos);
  EXPECT_NE(err_.str().find("config: not known, ignored: extra\n"), std::string::npos);
  EXPECT_TRUE(ProductSettingsFromDefaults(CurrentAppConfig().routing_defaults).shove == false);
}

TEST_F(ProgramEntry, FamiliesNotInThisBuildGetTheUsage) {
  EXPECT_EQ(Run({"--here", "--rules-grammar"}), 2);
  EXPECT_NE(err_.str().find(std::string(LegacyUsageText())), std::string::npos);
  EXPECT_EQ(Run({"--route-board", "b.kicad_pcb", "--trace", "t"}), 2);
  EXPECT_NE(err_.str().find("note: run here, not on an agent: a trace is written here\n"), std::string::npos);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ProgramEntry, ALoneConfigWordIsTheCommandWord) {
  EXPECT_EQ(Run({"--config"}), 1);  // read as a board path
  EXPECT_NE(err_.str().find("error: "), std::string::npos);
}

TEST_F(ProgramEntry, RoutingVerbsAreOfferedUnlessHereComesLast) {
  ROUTER_REQUIRE_BOARDS();
  const std::string board = (router::testing::BoardsDir() / "pic_programmer.kicad_pcb").string();
  EXPECT_EQ(Run({"--here", "--via-agent", "--route", "GND", board}), 3);
  EXPECT_NE(err_.str().find("note: run here, not on an agent: "), std::string::npos);
  EXPECT_EQ(Run({"--via-agent", "--here", "--route", "GND", board}), 3);
  EXPECT_EQ(err_.str().find("note: run here"), std::string::npos);
  EXPECT_NE(out_.str().find("route_status: "), std::string::npos);
}

TEST(LegacyCommands, WordsThatFitNoFormGiveTheUsage) {
  using V = std::vector<std::string_view>;
  for (const V& words : {V{}, V{"a", "b", "c", "d"}, V{"--route", "net"}, V{"--bogus", "b"}, V{"--challenge", "b"},
                         V{"--topology", "n"}, V{"--compare", "b"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunLegacyCommand(words, out, err), 2);
    EXPECT_EQ(err.str(), LegacyUsageText());
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunLegacyCommand(V{"--route"}, out, err), 1);
  EXPECT_EQ(err.str().rfind("error: ", 0), 0u);
}

std::vector<fs::path> Boards() {
  std::vector<fs::path> boards;
  for (const auto& folder : {router::testing::BoardsDir(), router::testing::BoardsDir() / "modern"}) {
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ".kicad_pcb") boards.push_back(e.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

TEST(LegacyCommands, EveryRealBoardPrintsItsSummary) {
  ROUTER_REQUIRE_BOARDS();
  for (const auto& board : Boards()) {
    std::ostringstream out, err;
    const std::string path = board.string();
    EXPECT_EQ(RunLegacyCommand(std::vector<std::string_view>{path}, out, err), 0) << path << err.str();
    EXPECT_EQ(out.str().rfind("file: " + path + "\nformat_version: ", 0), 0u) << path;
    EXPECT_NE(out.str().find("\nplacement_occupied_area_nm2: "), std::string::npos) << path;
    if (board.filename() == "pic_programmer.kicad_pcb") {
      EXPECT_NE(out.str().find("\nfootprints: 63\n"), std::string::npos);
      EXPECT_NE(out.str().find("\npads: 247\n"), std::string::npos);
    }
  }
}

TEST(LegacyCommands, RoutesOneNet) {
  ROUTER_REQUIRE_BOARDS();
  const std::string board = (router::testing::BoardsDir() / "pic_programmer.kicad_pcb").string();
  std::ostringstream out, err;
  int code = RunLegacyCommand(std::vector<std::string_view>{"--route", "GND", board}, out, err);
  const std::string text = out.str();
  ASSERT_NE(text.find("route_status: "), std::string::npos);
  const bool complete = text.find("route_status: complete\n") != std::string::npos;
  EXPECT_EQ(code, complete ? 0 : 3);
}

TEST(LegacyCommands, TopologyAndCompareRouteOneNet) {
  ROUTER_REQUIRE_BOARDS();
  const std::string board = (router::testing::BoardsDir() / "ecc83-pp.kicad_pcb").string();
  for (const std::string_view verb : {"--topology", "--compare"}) {
    std::ostringstream out, err;
    const int code = RunLegacyCommand(std::vector<std::string_view>{verb, "Net-(R2-Pad1)", board}, out, err);
    const std::string text = out.str();
    for (const char* key : {"\ntopology_status: ", "\ntopology_routed_connections: ", "\ntopology_unrouted_connections: ",
                            "\ntopology_length_nm: ", "\ntopology_vias: ", "\ntopology_segments: ",
                            "\ntopology_intent_anchors: ", "\ntopology_graph_nodes: ", "\ntopology_links_evaluated: ",
                            "\ntopology_expansions: ", "\ntopology_runtime_ns: "}) {
      EXPECT_NE(text.find(key), std::string::npos) << verb << key;
    }
    const bool topology_complete =
        text.find("\ntopology_status: complete\n") != std::string::npos && text.find("\ntopology: ") == std::string::npos;
    const bool maze_lines = text.find("\ncomparison_maze_status: ") != std::string::npos;
    EXPECT_EQ(maze_lines, verb == "--compare");
    if (verb == "--topology") {
      EXPECT_EQ(code, topology_complete ? 0 : 3) << text;
    } else {
      for (const char* key : {"\ncomparison_maze_length_nm: ", "\ncomparison_maze_vias: ", "\ncomparison_maze_segments: ",
                              "\ncomparison_maze_expansions: ", "\ncomparison_maze_runtime_ns: "}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
      }
      EXPECT_EQ(text.find("comparison_maze_routed"), std::string::npos);
      if (!topology_complete) {
        EXPECT_EQ(code, 3);
      }
    }
  }
  // A net that is not on the board: the scope's finding, exit 3.
  std::ostringstream out, err;
  EXPECT_EQ(RunLegacyCommand(std::vector<std::string_view>{"--topology", "no such net", board}, out, err), 3);
  EXPECT_NE(out.str().find("\ntopology_status: blocked\ntopology_routed"), std::string::npos);
}

#ifdef DUNSTRAKE_PATH
TEST(Dunstrake, TheProgramPrintsASummaryAndExitsZero) {
  ROUTER_REQUIRE_BOARDS();
  auto scratch = fs::temp_directory_path() / ("dunstrake_test_" + std::to_string(getpid()));
  fs::create_directories(scratch);
  auto log = scratch / "out.txt";
  fs::remove(log);
  auto config = scratch / "config.yml";
  std::ofstream(config) << "version: 11\n";
  const std::string board = (router::testing::BoardsDir() / "pic_programmer.kicad_pcb").string();
  EXPECT_EQ(net::RunProcess(DUNSTRAKE_PATH, {"--config", config.string(), "--here", board}, log, nullptr), 0);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("footprints: 63\npads: 247\n"), std::string::npos) << text.str();
  fs::remove(log);
  EXPECT_EQ(net::RunProcess(DUNSTRAKE_PATH, {"--config", config.string()}, log, nullptr), 2);
  // Without --config, a program in the build tree keeps config.yml beside itself.
  EXPECT_EQ(net::RunProcess(DUNSTRAKE_PATH, {"--here", board}, log, nullptr), 0);
  EXPECT_TRUE(fs::exists(fs::path(DUNSTRAKE_PATH).parent_path() / "config.yml"));
  fs::remove_all(scratch);
  EXPECT_TRUE(fs::exists(fs::path(DUNSTRAKE_PATH).parent_path() / ".velkanbrook-build-tree"));
}
#endif

}  // namespace
}  // namespace router::app
