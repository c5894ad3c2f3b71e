#pragma once

// KiCad's own judgement of a board file, for the tests: tests/tools/kicad_check.py
// loads the board through KiCad's Python module (Debian's KiCad 6 package under
// Debian's /usr/bin/python3), refills its zones, runs the design-rule check and
// prints what it found as JSON, read back here. Tests that need it skip, saying
// so, on a machine where the module does not import.
//
// Header-only; a test program that includes it links router_core (JSON reader).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "support/test_paths.h"

extern char** environ;

namespace router::testing {

inline constexpr const char* kKicadPython = "/usr/bin/python3";

// One finding of KiCad's design-rule check.
struct KicadFinding {
  std::string type;                // KiCad's key, e.g. "clearance", "hole_clearance", "track_dangling"
  std::string text;                // its description
  std::string rule;                // "Rule: ..." line, severity included
  std::vector<std::string> items;  // "(x mm, y mm) Track [GND] on F.Cu, length 1.2 mm"
};

struct KicadFootprintView {
  int64_t x = 0;  // nanometres
  int64_t y = 0;
  std::string degrees;  // as KiCad printed it
  std::string pad_net;
};

struct KicadCheckResult {
  bool ran = false;     // the script ran and its JSON was read
  std::string error;    // why not, when it did not
  std::string output;   // everything the script printed, for failure messages
  int64_t tracks = 0;
  int64_t arcs = 0;
  int64_t vias = 0;
  int64_t unconnected = -1;             // by KiCad's connectivity, zone fills as stored
  int64_t unconnected_after_fill = -1;  // by the design-rule check, zones refilled
  std::vector<KicadFinding> violations;
  std::optional<KicadFootprintView> footprint;
};

struct KicadCheckOptions {
  bool design_rule_check = true;
  std::filesystem::path report;  // keep KiCad's text report here (default: a temporary file)
  std::string footprint_reference;  // with a pad number: look the footprint and the pad's net up
  std::string footprint_pad;
};

inline std::filesystem::path KicadCheckScript() { return SourceDir() / "tests" / "tools" / "kicad_check.py"; }

namespace kicad_check_detail {

// Runs the program without a shell and returns its exit status and all it printed.
inline int RunCapturing(const std::vector<std::string>& arguments, std::string& out) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return -1;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Text(const json::Object& object, std::string_view key) {
  return json::TextField(object, key).value_or(std::string());
}

}  // namespace kicad_check_detail

// Whether KiCad's Python module imports here; asked once per test program.
inline bool KicadCheckAvailable() {
  static const bool available = [] {
    std::string out;
    return kicad_check_detail::RunCapturing({kKicadPython, "-c", "import pcbnew"}, out) == 0;
  }();
  return available;
}

inline KicadCheckResult RunKicadCheck(const std::filesystem::path& board, const KicadCheckOptions& options = {}) {
  std::vector<std::string> arguments = {kKicadPython, KicadCheckScript().string(), board.string()};
  if (!options.design_rule_check) arguments.push_back("--no-drc");
  if (!options.report.empty()) {
    arguments.push_back("--report");
    arguments.push_back(options.report.string());
  }
  if (!options.footprint_reference.empty()) {
    arguments.push_back("--footprint");
    arguments.push_back(options.footprint_reference);
    arguments.push_back(options.footprint_pad);
  }
  KicadCheckResult result;
  const int status = kicad_check_detail::RunCapturing(arguments, result.output);
  // The JSON object is the last line printed; KiCad may write warnings before it.
  std::string last = result.output;
  while (!last.empty() && last.back() == '\n') last.pop_back();
  const size_t newline = last.rfind('\n');
  if (newline != std::string::npos) last = last.substr(newline + 1);
  std::string parse_error;
  const std::optional<json::Value> document = json::ParseDocument(last, &parse_error, true);
  if (!document || !document->IsObject()) {
    result.error = "kicad_check.py exited " + std::to_string(status) + " without a JSON result: " + parse_error;
    return result;
  }
  const json::Object& top = document->AsObject();
  if (auto error = json::TextField(top, "error")) {
    result.error = *error;
    return result;
  }
  if (status != 0) {
    result.error = "kicad_check.py exited " + std::to_string(status);
    return result;
  }
  result.ran = true;
  result.tracks = json::IntegerField(top, "tracks").value_or(-1);
  result.arcs = json::IntegerField(top, "arcs").value_or(-1);
  result.vias = json::IntegerField(top, "vias").value_or(-1);
  result.unconnected = json::IntegerField(top, "unconnected").value_or(-1);
  result.unconnected_after_fill = json::IntegerField(top, "unconnected_after_fill").value_or(-1);
  if (const json::Value* violations = json::Find(top, "violations"); violations && violations->IsArray()) {
    for (const json::Value& entry : violations->AsArray()) {
      if (!entry.IsObject()) continue;
      const json::Object& object = entry.AsObject();
      KicadFinding finding{kicad_check_detail::Text(object, "type"), kicad_check_detail::Text(object, "text"),
                           kicad_check_detail::Text(object, "rule"),
                           json::TextsField(object, "items").value_or(std::vector<std::string>())};
      result.violations.push_back(std::move(finding));
    }
  }
  if (const json::Value* footprint = json::Find(top, "footprint"); footprint && footprint->IsObject()) {
    const json::Object& object = footprint->AsObject();
    result.footprint = KicadFootprintView{json::IntegerField(object, "x").value_or(0),
                                          json::IntegerField(object, "y").value_or(0),
                                          kicad_check_detail::Text(object, "degrees"),
                                          kicad_check_detail::Text(object, "pad_net")};
  }
  return result;
}

// Each finding as one line "type: text | item | item", sorted: two checks of the
// same copper compare equal whatever order KiCad reported them in.
inline std::vector<std::string> FindingLines(const KicadCheckResult& check) {
  std::vector<std::string> lines;
  for (const KicadFinding& finding : check.violations) {
    std::string line = finding.type + ": " + finding.text;
    for (const std::string& item : finding.items) line += " | " + item;
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The finding types present, each once, sorted.
inline std::vector<std::string> FindingTypes(const KicadCheckResult& check) {
  std::vector<std::string> types;
  for (const KicadFinding& finding : check.violations) types.push_back(finding.type);
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

}  // namespace router::testing

// Skips the current test, saying so, where KiCad's Python module does not import.
#define ROUTER_REQUIRE_KICAD()                                                                       \
  do {                                                                                               \
    if (!::router::testing::KicadCheckAvailable()) {                                                 \
      GTEST_SKIP() << "KiCad's Python module pcbnew does not import under "                          \
                   << ::router::testing::kKicadPython << "; skipping KiCad's own check of this board"; \
    }                                                                                                \
  } while (0)
