#pragma once

// Whether a command is a routing verb (offered to an agent unless --here),
// and how it would travel: which words name files the agent must receive,
// which name files it writes back, and why it must run here after all.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace router::app {

struct ExecPlan {
  std::vector<std::string> arguments;  // word 0 is the verb
  std::vector<uint64_t> inputs;        // ascending word indices
  std::vector<uint64_t> outputs;       // ascending word indices
  bool run_here = false;
  std::string reason;  // the first reason found; set with run_here
};

bool IsRoutingVerb(std::span<const std::string_view> words);
ExecPlan PlanExec(std::span<const std::string_view> words);

}  // namespace router::app
