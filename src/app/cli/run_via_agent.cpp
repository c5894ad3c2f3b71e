#include "app/cli/run_via_agent.h"

#include "app/cli/exec_plan.h"

namespace router::app {

std::optional<int32_t> RunViaAgent(std::span<const std::string_view> words, const std::filesystem::path& executable,
                                   std::ostream& out, std::ostream& err) {
  (void)executable;
  (void)out;
  ExecPlan plan = PlanExec(words);
  if (plan.run_here) {
    err << "note: run here, not on an agent: " << plan.reason << "\n";
    return std::nullopt;
  }
  // The private orchestrator is the in-process cluster host; without it no
  // agent can be started, and the command runs here.
  err << "note: run here, not on an agent: the orchestrator did not start: no cluster host in this build\n";
  return std::nullopt;
}

}  // namespace router::app
