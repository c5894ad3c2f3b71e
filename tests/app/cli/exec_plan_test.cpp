#include "app/cli/exec_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/cli/cli_exit.h"
#include "app/cli/run_via_agent.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

TEST(CliExitName, WordsAndTheFallback) {
  const std::pair<int32_t, std::string_view> cases[] = {
      {0, "SUCCESS"},           {1, "INTERNAL_ERROR"},   {2, "USAGE"},           {3, "INPUT_OR_PARSE"},
      {4, "CAPABILITY_BLOCKED"}, {5, "ROUTE_INCOMPLETE"}, {6, "INTERNAL_INVALID"}, {7, "OUTPUT_CONFLICT"},
      {8, "OUTPUT_FAILURE"},    {9, "TRACE_UNPUBLISHED"}, {10, "INTERNAL_ERROR"},  {11, "INTERNAL_ERROR"},
      {-1, "INTERNAL_ERROR"},   {INT32_MIN, "INTERNAL_ERROR"},
  };
  for (auto [value, word] : cases) EXPECT_EQ(CliExitName(static_cast<CliExit>(value)), word) << value;
}

class PlanExecFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("exec_plan_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
    std::ofstream(dir_ / "b.kicad_pcb") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  static ExecPlan Plan(const std::vector<std::string>& words) {
    std::vector<std::string_view> views(words.begin(), words.end());
    return PlanExec(views);
  }
  fs::path dir_;
};

TEST_F(PlanExecFiles, InputsOutputsAndReasons) {
  struct Case {
    std::vector<std::string> words;
    std::vector<uint64_t> inputs;
    std::vector<uint64_t> outputs;
    std::string reason;  // empty: the plan travels
  };
  const std::string b = P("b.kicad_pcb");
  const Case cases[] = {
      {{}, {}, {}, ""},
      {{"--route-board", b, "--output", P("out/r.kicad_pcb")}, {1}, {3}, ""},
      {{"--route-board", b, "--output", P("gone/r.kicad_pcb")}, {1}, {3}, "an output's folder is not there"},
      {{"--route-board", b, "--output", P("gone/r.kicad_pcb"), "--create-output-directory"}, {1}, {3}, ""},
      {{"--route-board", b, "--output", "r.kicad_pcb"}, {1}, {3}, ""},
      {{"--route-board", b, "--output"}, {1}, {}, ""},
      {{"--route-board", P("out"), P("missing.kicad_pcb")}, {}, {}, ""},
      {{"--route-board", b, "--output", b}, {1}, {3}, ""},
      {{"--route-board", b, "--trace", "t.jsonl"}, {1}, {}, "a trace is written here"},
      {{"--route-beam", b, "--session", P("s.db")}, {1}, {3}, ""},
      {{"--route-dsn", b, "--session", P("s.ses"), "--report", P("r.txt")}, {1}, {3, 5}, ""},
      {{"--check-session", b, "--session", b}, {1, 3}, {}, ""},
      {{"--route-board", b, "--resume"}, {1}, {}, "a routing session is kept here"},
      {{"--serve"}, {}, {}, "a cluster verb"},
      {{"--server", "h:1"}, {}, {}, "it names a cluster or a cluster's folder"},
      {{"--route-board", b, "--trace", "t", "--session", "s"}, {1}, {}, "a trace is written here"},
  };
  for (const auto& c : cases) {
    auto plan = Plan(c.words);
    std::string shown;
    for (const auto& w : c.words) shown += w + " ";
    EXPECT_EQ(plan.arguments, c.words) << shown;
    EXPECT_EQ(plan.inputs, c.inputs) << shown;
    EXPECT_EQ(plan.outputs, c.outputs) << shown;
    EXPECT_EQ(plan.run_here, !c.reason.empty()) << shown;
    EXPECT_EQ(plan.reason, c.reason) << shown;
  }
}

TEST_F(PlanExecFiles, ABeamSessionThatExistsStaysHere) {
  std::ofstream(dir_ / "s.db") << "x";
  auto plan = Plan({"--route-beam", P("b.kicad_pcb"), "--session", P("s.db")});
  EXPECT_EQ(plan.reason, "a routing session is kept here");
  EXPECT_TRUE(plan.outputs.empty());
}

TEST(IsRoutingVerb, ExactFirstWords) {
  using V = std::vector<std::string_view>;
  EXPECT_FALSE(IsRoutingVerb(V{}));
  EXPECT_TRUE(IsRoutingVerb(V{"--optimise-board"}));
  EXPECT_TRUE(IsRoutingVerb(V{"--optimize-board"}));
  EXPECT_TRUE(IsRoutingVerb(V{"--cleanup-tree", "b"}));
  EXPECT_FALSE(IsRoutingVerb(V{"--route-board-x"}));
  EXPECT_FALSE(IsRoutingVerb(V{"b.kicad_pcb", "--route-board"}));
}

TEST(RunViaAgent, ACommandThatMustStayHereSaysWhy) {
  std::ostringstream out, err;
  std::vector<std::string_view> words = {"--route-board", "b", "--trace", "t"};
  EXPECT_FALSE(RunViaAgent(words, "/bin/true", out, err).has_value());
  EXPECT_EQ(err.str(), "note: run here, not on an agent: a trace is written here\n");
  EXPECT_EQ(out.str(), "");
  std::ostringstream err2;
  std::vector<std::string_view> travels = {"--route-board", "b"};
  EXPECT_FALSE(RunViaAgent(travels, "/bin/true", out, err2).has_value());
  EXPECT_EQ(err2.str(),
            "note: run here, not on an agent: the orchestrator did not start: no cluster host in this build\n");
}

}  // namespace
}  // namespace router::app
