#pragma once

// Loading rule scripts: files and texts into declaration sets, and the
// records of the chunks compiled into the program. Every load runs in a
// sandboxed script state of its own, closed again before it returns; loads
// share nothing and may run on several threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rules_model.h"

namespace router::app {

// The limits of one script state. Every caller passes 64 MiB and 200000000.
struct ScriptLimits {
  uint64_t memory = 67108864;         // bytes the interpreter may hold at once
  uint64_t instructions = 200000000;  // instructions over the state's whole life
};

// One script given as text; null with the error set when it fails. The name
// is used in messages and in each declaration's source.
std::shared_ptr<rules::DeclarationSet> LoadRuleScriptText(std::string_view text, const std::string& name,
                                                          uint64_t seed, std::string& error,
                                                          const ScriptLimits& limits);

// The files in order into one set (no files: an empty set); null with the
// error set at the first failure. Messages name a file by its file name, its
// script entry by its whole path.
std::shared_ptr<rules::DeclarationSet> LoadRuleScripts(const std::vector<std::filesystem::path>& paths,
                                                       uint64_t seed, std::string& error,
                                                       const ScriptLimits& limits);

// The records the built-in record chunks declare, chunk by chunk.
std::vector<rules::RuleRecord> BuiltinRuleRecords(std::string& error);

// The one record of the move-order chunk, policy.move_order.
std::optional<rules::RuleRecord> FittedMoveOrderRecord(std::string& error);

}  // namespace router::app
