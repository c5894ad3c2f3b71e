// The legacy net and tree commands through the built program, on the real
// boards: each prints its lines in order and exits 0 or 3 as the status it
// printed says.
//
// Under the sanitizers only the small boards run; the large ones and the
// routed copies run in builds without them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/legacy_commands.h"
#include "cluster/system.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines whose key (the text before the first ": ") begins with `prefix`.
std::vector<std::string> Keyed(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> keyed;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) keyed.push_back(line);
  }
  return keyed;
}

// The value of the one line keyed exactly `key`; fails when there is not one.
std::string Value(const std::vector<std::string>& lines, const std::string& key) {
  std::string value;
  int found = 0;
  for (const std::string& line : lines) {
    if (line.rfind(key + ": ", 0) == 0) {
      value = line.substr(key.size() + 2);
      ++found;
    }
  }
  EXPECT_EQ(found, 1) << key;
  return value;
}

bool IsCount(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsRatio(const std::string& text) {
  const size_t slash = text.find('/');
  return slash != std::string::npos && IsCount(text.substr(0, slash)) && IsCount(text.substr(slash + 1));
}

bool IsStatus(const std::string& text) {
  for (const char* name : {"complete", "partial", "failed", "blocked", "cancelled"}) {
    if (text == name) return true;
  }
  return false;
}

// The parts of a line between ": " separators.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t at = line.find(": "); at != std::string::npos; at = line.find(": ", from)) {
    fields.push_back(line.substr(from, at - from));
    from = at + 2;
  }
  fields.push_back(line.substr(from));
  return fields;
}

// "name=value" with the expected name; the value, or "" when it does not fit.
std::string Named(const std::string& field, const std::string& name) {
  return field.rfind(name + "=", 0) == 0 ? field.substr(name.size() + 1) : std::string();
}

// The nine lines of a tree route under `prefix`, in order; true when they
// show a complete route without findings.
bool CheckSummaryBlock(const std::vector<std::string>& lines, const std::string& prefix) {
  const std::vector<std::string> block = Keyed(lines, prefix + "_");
  const std::vector<std::string> keys = {"status", "nets", "branches", "validation_issues", "length_nm",
                                         "segments", "vias", "expansions", "runtime_ns"};
  EXPECT_EQ(block.size(), keys.size()) << prefix;
  if (block.size() != keys.size()) return false;
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(block[i].rfind(prefix + "_" + keys[i] + ": ", 0), 0u) << block[i];
  EXPECT_TRUE(IsStatus(Value(lines, prefix + "_status")));
  EXPECT_TRUE(IsRatio(Value(lines, prefix + "_nets")));
  EXPECT_TRUE(IsRatio(Value(lines, prefix + "_branches")));
  for (const char* key : {"_validation_issues", "_length_nm", "_segments", "_vias", "_expansions", "_runtime_ns"}) {
    EXPECT_TRUE(IsCount(Value(lines, prefix + key))) << prefix << key;
  }
  return Value(lines, prefix + "_status") == "complete" && Value(lines, prefix + "_validation_issues") == "0";
}

void CheckRoute(const std::vector<std::string>& lines, int code) {
  const std::string status = Value(lines, "route_status");
  EXPECT_EQ(code, status == "complete" ? 0 : 3) << status;
  for (const char* key : {"route_routed_connections", "route_unrouted_connections", "route_length_nm", "route_vias",
                          "route_expansions", "route_segments", "route_runtime_ns"}) {
    EXPECT_TRUE(IsCount(Value(lines, key))) << key;
  }
}

void CheckTreeChallenge(const std::vector<std::string>& lines, int code) {
  const std::vector<std::string> tree = Keyed(lines, "tree_");
  const std::vector<std::string> keys = {"status", "routed_nets", "unrouted_nets", "routed_branches",
                                         "unrouted_branches", "length_nm", "vias", "segments", "expansions",
                                         "runtime_ns", "validation_issues"};
  ASSERT_GE(tree.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(tree[i].rfind("tree_" + keys[i] + ": ", 0), 0u) << tree[i];
  // Issue lines, then each net with its own issue lines after it.
  bool in_nets = false;
  uint64_t nets = 0;
  for (size_t i = keys.size(); i < tree.size(); ++i) {
    if (tree[i].rfind("tree_issue: ", 0) == 0) {
      EXPECT_FALSE(in_nets) << tree[i];
    } else if (tree[i].rfind("tree_net: ", 0) == 0) {
      const std::vector<std::string> f = Fields(tree[i]);
      ASSERT_EQ(f.size(), 5u) << tree[i];
      EXPECT_TRUE(IsCount(f[1].substr(f[1].rfind('-', 0) == 0 ? 1 : 0))) << tree[i];
      EXPECT_TRUE(IsCount(Named(f[2], "terminals"))) << tree[i];
      EXPECT_TRUE(IsRatio(Named(f[3], "branches"))) << tree[i];
      EXPECT_TRUE(Named(f[4], "connected") == "yes" || Named(f[4], "connected") == "no") << tree[i];
      in_nets = true;
      ++nets;
    } else {
      EXPECT_TRUE(in_nets && tree[i].rfind("tree_net_issue: ", 0) == 0) << tree[i];
    }
  }
  // Poured nets have a record but count as neither routed nor unrouted.
  EXPECT_GE(nets, std::stoull(Value(lines, "tree_routed_nets")) + std::stoull(Value(lines, "tree_unrouted_nets")));
  const bool complete = Value(lines, "tree_status") == "complete" && Value(lines, "tree_validation_issues") == "0" &&
                        Keyed(lines, "tree_issue: ").empty();
  EXPECT_EQ(code, complete ? 0 : 3);
}

void CheckOptimizeTree(const std::vector<std::string>& lines, int code) {
  const std::vector<std::string> candidates = Keyed(lines, "tree_candidate: ");
  ASSERT_EQ(candidates.size(), 4u);
  const std::vector<std::string> orders = {"ascending-id", "descending-id", "most-terminals-first",
                                           "fewest-terminals-first"};
  int selected = 0;
  bool selected_complete = false;
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<std::string> f = Fields(candidates[i]);
    ASSERT_EQ(f.size(), 12u) << candidates[i];
    EXPECT_EQ(f[1], orders[i]);
    const std::string flag = Named(f[2], "selected");
    EXPECT_TRUE(flag == "yes" || flag == "no") << candidates[i];
    EXPECT_TRUE(IsStatus(Named(f[3], "status"))) << candidates[i];
    EXPECT_TRUE(IsRatio(Named(f[4], "nets"))) << candidates[i];
    EXPECT_TRUE(IsRatio(Named(f[5], "branches"))) << candidates[i];
    const std::vector<std::string> counts = {"validation_issues", "vias", "length_nm", "segments", "expansions",
                                             "runtime_ns"};
    for (size_t k = 0; k < counts.size(); ++k) EXPECT_TRUE(IsCount(Named(f[6 + k], counts[k]))) << candidates[i];
    if (flag == "yes") {
      ++selected;
      selected_complete = Named(f[3], "status") == "complete" && Named(f[6], "validation_issues") == "0";
    }
  }
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(IsCount(Value(lines, "tree_optimization_runtime_ns")));
  // Issues of the result are not printed: a complete status with no findings
  // may still end in 3, never an incomplete one in 0.
  if (code == 0) {
    EXPECT_TRUE(selected_complete);
  }
  if (!selected_complete) {
    EXPECT_EQ(code, 3);
  }
  EXPECT_TRUE(code == 0 || code == 3) << code;
}

void CheckCleanupTree(const std::vector<std::string>& lines, int code) {
  const bool baseline = CheckSummaryBlock(lines, "cleanup_baseline");
  const bool candidate = CheckSummaryBlock(lines, "cleanup_candidate");
  const std::vector<std::string> cleanup = Keyed(lines, "cleanup_");
  ASSERT_EQ(cleanup.size(), 22u);
  const std::vector<std::string> tail = {"accepted", "shortcuts_evaluated", "shortcuts_accepted", "runtime_ns"};
  for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(cleanup[18 + i].rfind("cleanup_" + tail[i] + ": ", 0), 0u);
  const std::string accepted = Value(lines, "cleanup_accepted");
  ASSERT_TRUE(accepted == "yes" || accepted == "no") << accepted;
  for (const char* key : {"cleanup_shortcuts_evaluated", "cleanup_shortcuts_accepted", "cleanup_runtime_ns"}) {
    EXPECT_TRUE(IsCount(Value(lines, key))) << key;
  }
  const bool selected_complete = accepted == "yes" ? candidate : baseline;
  if (code == 0) {
    EXPECT_TRUE(selected_complete);
  }
  if (!selected_complete) {
    EXPECT_EQ(code, 3);
  }
  EXPECT_TRUE(code == 0 || code == 3) << code;
}

#ifdef DUNSTRAKE_PATH
// Runs the program here with a configuration of its own; its output and
// errors go to one file.
class TreeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("legacy_tree_commands_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(scratch_);
    std::ofstream(scratch_ / "config.yml") << "version: 11\n";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  int Run(const std::vector<std::string>& words, std::vector<std::string>& lines) {
    const fs::path log = scratch_ / "out.txt";
    fs::remove(log);
    std::vector<std::string> arguments = {"--config", (scratch_ / "config.yml").string(), "--here"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const int code = net::RunProcess(DUNSTRAKE_PATH, arguments, log, nullptr);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    lines = Lines(text.str());
    return code;
  }

  // The four commands on one board, each after the board's summary.
  void CheckBoard(const fs::path& path) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    std::string net;
    for (const Net& n : board.nets) {
      if (n.code > 0 && !n.name.empty()) {
        net = n.name;
        break;
      }
    }
    std::vector<std::string> lines;
    if (!net.empty()) {
      SCOPED_TRACE(net);
      const int code = Run({"--route", net, path.string()}, lines);
      CheckRoute(lines, code);
    }
    int code = Run({"--tree-challenge", path.string()}, lines);
    EXPECT_EQ(Value(lines, "file"), path.string());
    CheckTreeChallenge(lines, code);
    code = Run({"--optimize-tree", path.string()}, lines);
    EXPECT_EQ(Value(lines, "file"), path.string());
    CheckOptimizeTree(lines, code);
    code = Run({"--cleanup-tree", path.string()}, lines);
    EXPECT_EQ(Value(lines, "file"), path.string());
    CheckCleanupTree(lines, code);
    EXPECT_TRUE(Keyed(lines, "error: ").empty());
  }

  fs::path scratch_;
};

const std::vector<std::string> kSmallBoards = {"test_pads_inside_pads", "modern/corney_island_wireless",
                                               "modern/min_fr_test", "modern/dac2020_bm08"};

TEST_F(TreeCommands, SmallBoardsPrintTheirRoutesAndExitAsTheirStatusSays) {
  ROUTER_REQUIRE_BOARDS();
  for (const std::string& name : kSmallBoards) CheckBoard(router::testing::BoardsDir() / (name + ".kicad_pcb"));
}

TEST_F(TreeCommands, EveryOtherBoardPrintsItsRoutesAndExitsAsItsStatusSays) {
  ROUTER_REQUIRE_BOARDS();
  if (kSanitized) GTEST_SKIP() << "the large boards and routed copies run in builds without sanitizers";
  for (const fs::path& folder : {router::testing::BoardsDir(), router::testing::BoardsDir() / "modern"}) {
    std::vector<fs::path> boards;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
    std::sort(boards.begin(), boards.end());
    for (const fs::path& board : boards) {
      const std::string relative = fs::relative(board, router::testing::BoardsDir()).replace_extension().string();
      if (std::find(kSmallBoards.begin(), kSmallBoards.end(), relative) == kSmallBoards.end()) CheckBoard(board);
    }
  }
}

TEST_F(TreeCommands, AnUnreadableBoardEndsInAnErrorAfterNothing) {
  std::vector<std::string> lines;
  const std::string missing = (scratch_ / "missing.kicad_pcb").string();
  for (const char* verb : {"--tree-challenge", "--optimize-tree", "--cleanup-tree"}) {
    EXPECT_EQ(Run({verb, missing}, lines), 1) << verb;
    EXPECT_EQ(Keyed(lines, "error: ").size(), 1u) << verb;
    EXPECT_TRUE(Keyed(lines, "file: ").empty()) << verb;
  }
}
#endif

// Without a net to route every run is blocked: each command prints its
// zero counts and exits 3; the optimiser keeps the first of four equal runs.
TEST(LegacyTreeCommands, ABoardWithoutNetsIsBlockedAndExitsThree) {
  const fs::path dir = fs::temp_directory_path() / ("legacy_tree_empty_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "empty.kicad_pcb").string();
  std::ofstream(path) << "(kicad_pcb (version 20211014) (generator pcbnew)\n"
                         "  (general (thickness 1.6))\n"
                         "  (layers (0 \"F.Cu\" signal) (31 \"B.Cu\" signal) (44 \"Edge.Cuts\" user))\n"
                         "  (net 0 \"\")\n"
                         "  (gr_rect (start 0 0) (end 20 20) (layer \"Edge.Cuts\") (width 0.1))\n"
                         ")\n";
  for (const char* verb : {"--tree-challenge", "--optimize-tree", "--cleanup-tree"}) {
    SCOPED_TRACE(verb);
    std::ostringstream out, err;
    const int code = RunLegacyCommand(std::vector<std::string_view>{verb, path}, out, err);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err.str(), "");
    const std::vector<std::string> lines = Lines(out.str());
    if (std::string_view(verb) == "--tree-challenge") {
      CheckTreeChallenge(lines, code);
      EXPECT_TRUE(Keyed(lines, "tree_net: ").empty());
      EXPECT_EQ(Value(lines, "tree_status"), "blocked");
      EXPECT_EQ(Keyed(lines, "tree_issue: "), std::vector<std::string>{"tree_issue: TREE_NO_ROUTABLE_NETS"});
    } else if (std::string_view(verb) == "--optimize-tree") {
      CheckOptimizeTree(lines, code);
      EXPECT_EQ(Keyed(lines, "tree_candidate: ")[0].rfind("tree_candidate: ascending-id: selected=yes: ", 0), 0u);
    } else {
      CheckCleanupTree(lines, code);
      EXPECT_EQ(Value(lines, "cleanup_baseline_status"), "blocked");
      EXPECT_EQ(Value(lines, "cleanup_accepted"), "no");
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace router::app
