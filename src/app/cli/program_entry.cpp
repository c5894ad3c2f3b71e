#include "app/cli/program_entry.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/exec_plan.h"
#include "app/cli/legacy_commands.h"
#include "app/cli/product_dispatch.h"
#include "app/cli/run_via_agent.h"
#include "app/config/app_config.h"
#include "cluster/system.h"

namespace router::app {
namespace {

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// First words of command families whose code this build does not hold yet
// (trace, cluster, Specctra and board commands, synthetic verbs, the
// development server, the rule tools). Each is refused with the usage text
// rather than read as a board path by the legacy commands.
bool FamilyNotInThisBuild(std::span<const std::string_view> words) {
  static const std::set<std::string_view> kWords = {
      "--trace-validate", "--trace-inspect",   "--trace-summary",  "--trace-compare",       "--trace-replay",
      "--route-board",    "--route-combined",  "--route-topological", "--route-global",     "--route-global-only",
      "--route-beam",     "--optimise-board",  "--optimize-board", "--mitigate-board",      "--finish-board",
      "--auto-place",     "--route-dsn",       "--check-session",  "--inspect-dsn",         "--serve",
      "--server",         "--mcp",             "--rules-grammar",  "--write-builtin-rules", "--write-rule-grammar",
      "--rules-check",    "--rules-from-trace",
  };
  if (words.empty()) return false;
  return kWords.count(words.front()) > 0 || BeginsWith(words.front(), "--submit") ||
         BeginsWith(words.front(), "--cluster") || BeginsWith(words.front(), "--synthetic");
}

}  // namespace

int RunProgram(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
  std::vector<std::string_view> words(arguments.begin(), arguments.end());
  std::optional<std::string_view> config_path;
  bool run_here = false;
  bool hand_off_forced = false;
  while (!words.empty()) {
    if (words[0] == "--config" && words.size() >= 2) {
      config_path = words[1];
      words.erase(words.begin(), words.begin() + 2);
    } else if (words[0] == "--here") {
      run_here = true;
      hand_off_forced = false;
      words.erase(words.begin());
    } else if (words[0] == "--via-agent") {
      run_here = false;
      hand_off_forced = true;
      words.erase(words.begin());
    } else {
      break;
    }
  }

  AppConfig config;
  if (config_path) {
    std::filesystem::path path{std::string(*config_path)};
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
      err << "error: CONFIG_NOT_FOUND: " << *config_path << "\n";
      return 2;
    }
    config = LoadAppConfig(path, false);
  } else {
    config = LoadAppConfig(DefaultConfigPath(), true);
  }
  for (const auto& note : config.notes) {
    if (BeginsWith(note, "taken from the built-in copy") || BeginsWith(note, "default changed")) continue;
    err << "config: " << note << "\n";
  }
  SetAppConfig(std::move(config));

  // Owns the extra word --auto-place gets, for the views that follow.
  static const std::string kHere = "--here";
  if (!run_here) {
    if (hand_off_forced || IsRoutingVerb(words)) {
      if (auto code = RunViaAgent(words, net::ExecutablePath(), out, err)) return *code;
    }
  } else if (!words.empty() && words[0] == "--auto-place") {
    words.push_back(kHere);
  }

  // Synthetic verbs, the development server and the rule tools are
  // main-level words that join here with their families.
  auto entry = ProductEntryPoints();
  if (auto code = DispatchProductCommand(words, out, err, entry)) return *code;
  if (FamilyNotInThisBuild(words)) {
    err << LegacyUsageText();
    return 2;
  }
  return RunLegacyCommand(words, out, err);
}

}  // namespace router::app
