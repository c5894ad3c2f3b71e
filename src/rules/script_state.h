#pragma once

// The sandboxed Lua state a rule script runs in, and the reader of what it
// declared. Internal to the rule-script sources (and their tests): the rest of
// the system loads scripts through the loaders.
//
// Nothing here throws to the caller: every entry into the interpreter is a
// protected call, and a failure comes back as a false or empty result with
// one sentence in the caller's error text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/rule_scripts.h"
#include "rules/rules_model.h"

struct lua_State;

namespace router::app {

struct StageView;

class ScriptState {
 public:
  ScriptState(uint64_t seed, const ScriptLimits& limits);
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  // False when Lua could not create the interpreter; its owners then report
  // "the script state could not be created" and call nothing else.
  bool Valid() const { return lua_ != nullptr; }

  // Loads the text as one chunk (precompiled bytes only, or source text
  // only) and runs it. On failure the error text is never empty.
  bool Run(std::string_view text, const std::string& chunk_name, bool precompiled, std::string& error);

  // The declarations made since the last read, in call order; nothing, with
  // the error set, when one of them is refused.
  std::optional<std::vector<rules::Declaration>> Take(const std::string& name, std::string& error);

  // The hooks the script declared, in order: (stage, line); a stage or line
  // that is missing reads as empty and 0. Empty with the error set when the
  // list cannot be read.
  std::vector<std::pair<std::string, int64_t>> DeclaredHooks(std::string& error);

  // Calls the hook at `index` (from 1) with a fresh view of the board. False,
  // with the error set, when it fails or declares a hook itself.
  bool CallHook(int64_t index, const StageView& view, std::string& error);

  // The lines the scripts printed so far, taken away.
  std::vector<std::string> TakePrinted();

  lua_State* Lua() const { return lua_; }

  // The allocator, count hook and print function reach the state through
  // the interpreter's extra space; these are their accounts.
  struct Accounts {
    uint64_t bytes_in_use = 0;
    uint64_t memory_limit = 0;
    uint64_t instructions_counted = 0;
    uint64_t instruction_limit = 0;
    uint64_t generator = 0;
    bool past_limit = false;
    std::vector<std::string> printed;
  };
  Accounts& accounts() { return accounts_; }

 private:
  Accounts accounts_;
  lua_State* lua_ = nullptr;
};

// Runs the built-in vocabulary chunk in the state.
bool RunVocabulary(ScriptState& state, std::string& error);

}  // namespace router::app
