#include "app/cli/exec_plan.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace router::app {
namespace {

const std::set<std::string_view>& RoutingVerbs() {
  static const std::set<std::string_view> verbs = {
      "--route-board",   "--route-combined", "--route-topological", "--route-dsn",      "--route-beam",
      "--optimise-board", "--optimize-board", "--mitigate-board",    "--finish-board",   "--route",
      "--topology",      "--compare",        "--challenge",         "--tree-challenge", "--optimize-tree",
      "--cleanup-tree",
  };
  return verbs;
}

const std::set<std::string_view>& OutputFlags() {
  static const std::set<std::string_view> flags = {
      "--output",      "--placement-changes", "--density-map",   "--record-out",       "--hotspots",
      "--profile",     "--write-board",       "--summary-output", "--finish-report",   "--frontier-output",
      "--optimise-report", "--report-html",
  };
  return flags;
}

bool StartsWith(std::string_view word, std::string_view prefix) { return word.substr(0, prefix.size()) == prefix; }

// A status that cannot be read counts as nothing being there.
bool Exists(std::string_view word) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(std::string(word)), ec);
}

void Record(ExecPlan& plan, std::string_view reason) {
  if (plan.run_here) return;
  plan.run_here = true;
  plan.reason = std::string(reason);
}

}  // namespace

bool IsRoutingVerb(std::span<const std::string_view> words) {
  return !words.empty() && RoutingVerbs().count(words.front()) > 0;
}

ExecPlan PlanExec(std::span<const std::string_view> words) {
  ExecPlan plan;
  for (auto w : words) plan.arguments.emplace_back(w);
  if (words.empty()) return plan;
  const std::string_view verb = words.front();
  const bool specctra = verb == "--route-dsn" || verb == "--check-session" || verb == "--inspect-dsn";
  const bool specctra_route = verb == "--route-dsn";
  const bool beam = verb == "--route-beam";
  bool create_folders = false;
  for (auto w : words) create_folders = create_folders || w == "--create-output-directory";

  size_t i = 0;
  while (i < words.size()) {
    const std::string_view word = words[i];
    const bool has_next = i + 1 < words.size();
    if (word == "--trace" || word == "--trace-output") {
      Record(plan, "a trace is written here");
    } else if (StartsWith(word, "--cluster") || StartsWith(word, "--server") || word == "--state-dir") {
      Record(plan, "it names a cluster or a cluster's folder");
    }
    bool new_session = false;
    if (beam && word == "--session" && has_next) {
      new_session = !Exists(words[i + 1]);  // the agent creates it, so it travels back
      if (!new_session) Record(plan, "a routing session is kept here");
    } else if (!specctra && (word == "--session" || word == "--resume")) {
      Record(plan, "a routing session is kept here");
    }
    const bool output_flag = OutputFlags().count(word) > 0 || new_session ||
                             (specctra_route && (word == "--session" || word == "--report"));
    if (output_flag && has_next) {
      plan.outputs.push_back(i + 1);
      if (!create_folders) {
        auto folder = std::filesystem::path(std::string(words[i + 1])).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
          Record(plan, "an output's folder is not there");
        }
      }
      i += 2;
      continue;
    }
    if (!(word.size() >= 2 && StartsWith(word, "--"))) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::path(std::string(word)), ec)) plan.inputs.push_back(i);
    }
    ++i;
  }
  if (verb == "--serve" || verb == "--server" || StartsWith(verb, "--submit") || StartsWith(verb, "--cluster")) {
    Record(plan, "a cluster verb");
  }
  return plan;
}

}  // namespace router::app
