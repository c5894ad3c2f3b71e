#include "rules/script_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include "app/combined/stage_hooks.h"
#include "rules/builtin_chunks.h"
#include "rules/rule_conditions.h"

#include "lua.hpp"

namespace router::app {

namespace {

using rules::Declaration;
using rules::ParameterValue;
using rules::RuleScope;

ScriptState& StateOf(lua_State* L) { return **static_cast<ScriptState**>(lua_getextraspace(L)); }

// Lua's allocator contract; every block the interpreter holds is counted
// against the state's memory limit.
void* Allocate(void* user, void* block, size_t old_size, size_t new_size) {
  ScriptState::Accounts& accounts = static_cast<ScriptState*>(user)->accounts();
  if (block == nullptr) old_size = 0;  // Lua passes a type code then
  if (new_size == 0) {
    accounts.bytes_in_use -= old_size;
    std::free(block);
    return nullptr;
  }
  if (accounts.memory_limit < accounts.bytes_in_use + new_size - old_size) return nullptr;
  void* moved = std::realloc(block, new_size);
  if (moved != nullptr) accounts.bytes_in_use += new_size - old_size;
  return moved;
}

void CountSteps(lua_State* L, lua_Debug*) {
  ScriptState::Accounts& accounts = StateOf(L).accounts();
  accounts.instructions_counted += 1000;
  if (accounts.past_limit || accounts.instructions_counted > accounts.instruction_limit) {
    // Once past the limit the hook fires on every instruction, so a script
    // that catches the error with pcall and carries on is stopped again at
    // its next instruction instead of 1000 instructions later, forever.
    if (!accounts.past_limit) {
      accounts.past_limit = true;
      lua_sethook(L, CountSteps, LUA_MASKCOUNT, 1);
    }
    luaL_error(L, "the script ran past its instruction limit");
  }
}

int Random(lua_State* L) {
  lua_Integer lower = 1;
  lua_Integer upper = 0;
  if (lua_gettop(L) >= 2) {
    lower = luaL_checkinteger(L, 1);
    upper = luaL_checkinteger(L, 2);
  } else {
    upper = luaL_checkinteger(L, 1);
  }
  if (upper < lower) return luaL_argerror(L, 1, "an empty interval");
  uint64_t& state = StateOf(L).accounts().generator;
  state += 0x9E3779B97F4A7C15ULL;  // SplitMix64
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z = z ^ (z >> 31);
  const uint64_t span = static_cast<uint64_t>(upper) - static_cast<uint64_t>(lower) + 1;
  // A span of all 2^64 integers wraps to 0: every z is then a result.
  const uint64_t offset = span == 0 ? z : z % span;
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint64_t>(lower) + offset));
  return 1;
}

int Print(lua_State* L) {
  ScriptState::Accounts& accounts = StateOf(L).accounts();
  const int count = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  // Printed lines are held for the owner, so they count against the same
  // memory limit as the interpreter's own blocks.
  if (accounts.memory_limit < accounts.bytes_in_use + size) return luaL_error(L, "not enough memory");
  bool stored = false;
  try {
    accounts.printed.emplace_back(text, size);
    stored = true;
  } catch (const std::exception&) {
  }
  if (!stored) return luaL_error(L, "not enough memory");
  accounts.bytes_in_use += size;
  return 0;
}

int DebugLine(lua_State* L) {
  const int level = static_cast<int>(luaL_optinteger(L, 1, 1));
  lua_Debug record;
  if (lua_getstack(L, level, &record) == 0) {
    lua_pushinteger(L, 0);
    return 1;
  }
  lua_getinfo(L, "l", &record);
  lua_pushinteger(L, record.currentline);
  return 1;
}

// Steps 4 to 8 of building the sandbox; run as a protected call, so a
// memory error here leaves a state that its owner reports as not created.
int BuildSandbox(lua_State* L) {
  luaL_requiref(L, "_G", luaopen_base, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
  lua_settop(L, 0);
  for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require", "collectgarbage"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, LUA_MATHLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "random");
  lua_pushnil(L);
  lua_setfield(L, -2, "randomseed");
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_settop(L, 0);
  lua_register(L, "random", Random);
  lua_register(L, "print", Print);
  lua_register(L, "debug_line", DebugLine);
  return 0;
}

// The error value on the top of the stack as text, without allocating in
// the interpreter (the caller is outside any protected call).
std::string ErrorText(lua_State* L, const char* fallback) {
  std::string text;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t size = 0;
    const char* chars = lua_tolstring(L, -1, &size);
    text.assign(chars, size);
  } else if (lua_type(L, -1) == LUA_TNUMBER) {
    text = lua_isinteger(L, -1) ? std::to_string(lua_tointeger(L, -1)) : std::to_string(lua_tonumber(L, -1));
  }
  return text.empty() ? std::string(fallback) : text;
}

// ---------------------------------------------------------------------------
// Reading declarations. Everything below runs inside one protected call.

constexpr int kScopeDepthLimit = 17;

struct ReadJob {
  std::string name;
  std::vector<Declaration> out;
  std::string error;
};

// The positive integer keys of the table at `index` up to its raw length,
// ascending. A script can give a list a raw length of 2^40 while it holds a
// handful of entries; walking the keys it holds keeps every walk bounded by
// what the script could allocate.
std::vector<lua_Integer> HeldPositions(lua_State* L, int index) {
  index = lua_absindex(L, index);
  const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L, index));
  std::vector<lua_Integer> positions;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER && lua_isinteger(L, -1)) {
      const lua_Integer key = lua_tointeger(L, -1);
      if (key >= 1 && key <= length) positions.push_back(key);
    }
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

// Pushes t[key] of the table at `index` without metamethods.
int RawField(lua_State* L, int index, const char* key) {
  index = lua_absindex(L, index);
  lua_pushstring(L, key);
  return lua_rawget(L, index);
}

// The string field `key` of the table on the top of the stack.
std::optional<std::string> Text(lua_State* L, const char* key, std::string& error, const std::string& prefix) {
  const int type = RawField(L, -1, key);
  std::optional<std::string> result;
  if (type == LUA_TSTRING) {
    size_t size = 0;
    const char* chars = lua_tolstring(L, -1, &size);
    result = std::string(chars, size);
  } else if (type != LUA_TNIL) {
    error = prefix + ": " + key + " must be a string";
  }
  lua_pop(L, 1);
  return result;
}

RuleScope ReadScope(lua_State* L, const std::string& prefix, std::string& error, int depth);

std::optional<RuleScope::Kind> ScopeKindNamed(const std::string& text) {
  static const std::vector<std::pair<std::string_view, RuleScope::Kind>> kinds{
      {"everything", RuleScope::Kind::everything}, {"nets", RuleScope::Kind::nets},
      {"net_class", RuleScope::Kind::net_class},   {"area", RuleScope::Kind::inside_area},
      {"courtyard", RuleScope::Kind::inside_courtyard}, {"layers", RuleScope::Kind::layers},
      {"package", RuleScope::Kind::package},       {"footprint", RuleScope::Kind::footprint},
      {"all_of", RuleScope::Kind::all_of},         {"any_of", RuleScope::Kind::any_of},
      {"not", RuleScope::Kind::not_}};
  for (const auto& [name, kind] : kinds) {
    if (name == text) return kind;
  }
  return std::nullopt;
}

RuleScope ReadScope(lua_State* L, const std::string& prefix, std::string& error, int depth) {
  RuleScope scope;
  if (depth == kScopeDepthLimit) {
    error = prefix + ": a scope nested too deeply";
    return scope;
  }
  luaL_checkstack(L, 8, "a scope nested too deeply");
  std::string text;
  if (RawField(L, -1, "__scope") == LUA_TSTRING) text = lua_tostring(L, -1);
  lua_pop(L, 1);
  const std::optional<RuleScope::Kind> kind = ScopeKindNamed(text);
  if (!kind) {
    error = prefix + ": when must be a scope, such as net_class'RF'";
    return RuleScope{};
  }
  scope.kind = *kind;
  if (RawField(L, -1, "names") == LUA_TTABLE) {
    for (lua_Integer position : HeldPositions(L, -1)) {
      if (lua_rawgeti(L, -1, position) == LUA_TSTRING) scope.names.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  if (RawField(L, -1, "parts") == LUA_TTABLE) {
    for (lua_Integer position : HeldPositions(L, -1)) {
      if (!error.empty()) break;
      if (lua_rawgeti(L, -1, position) == LUA_TTABLE) scope.parts.push_back(ReadScope(L, prefix, error, depth + 1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return scope;
}

// Nearest integer, halves away from zero; nothing for a length that is not
// finite or does not fit 64 bits.
std::optional<int64_t> Nanometres(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  if (lua_isinteger(L, index)) return lua_tointeger(L, index);
  const double rounded = std::round(lua_tonumber(L, index));
  if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(rounded);
}

std::optional<ParameterValue> ReadValue(lua_State* L, const std::string& q, std::string& error) {
  const std::string list_refusal = q + ": a list holds names (names{...}) or whole coordinates (coords{...})";
  switch (lua_type(L, -1)) {
    case LUA_TBOOLEAN:
      return rules::FlagValue(lua_toboolean(L, -1) != 0);
    case LUA_TNUMBER: {
      if (lua_isinteger(L, -1)) return rules::CountValue(lua_tointeger(L, -1));
      const double x = lua_tonumber(L, -1);
      if (std::isnan(x) || std::floor(x) != x || !(std::fabs(x) < 9e15)) {
        error = q + ": a count must be whole; use mm(), um(), mil() or nm() for a length";
        return std::nullopt;
      }
      return rules::CountValue(static_cast<int64_t>(x));
    }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* chars = lua_tolstring(L, -1, &size);
      return rules::NameValue(std::string(chars, size));
    }
    case LUA_TTABLE:
      break;
    default:
      error = q + ": not a value the router takes";
      return std::nullopt;
  }
  if (RawField(L, -1, "__unit") == LUA_TSTRING) {
    lua_pop(L, 1);
    RawField(L, -1, "value");
    const std::optional<int64_t> length = Nanometres(L, -1);
    lua_pop(L, 1);
    if (!length) {
      error = q + ": a length must be a finite number of nanometres";
      return std::nullopt;
    }
    return rules::LengthValue(*length);
  }
  lua_pop(L, 1);
  std::string kind = "plain";
  bool wrapped = false;
  if (RawField(L, -1, "__list") == LUA_TSTRING) {
    kind = lua_tostring(L, -1);
    wrapped = true;
  }
  lua_pop(L, 1);
  if (wrapped) {
    const int items = RawField(L, -1, "items");
    if (items == LUA_TSTRING) {
      lua_pop(L, 1);
      error = list_refusal;
      return std::nullopt;
    }
    if (items != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
    }
  } else {
    lua_pushvalue(L, -1);
  }
  std::vector<std::string> names;
  std::vector<int64_t> numbers;
  bool refused = false;
  const std::vector<lua_Integer> positions = HeldPositions(L, -1);
  // A hole inside the raw length is an element that is neither a name nor
  // a coordinate.
  if (static_cast<lua_Integer>(positions.size()) != static_cast<lua_Integer>(lua_rawlen(L, -1))) refused = true;
  for (lua_Integer position : positions) {
    const int type = lua_rawgeti(L, -1, position);
    if (type == LUA_TSTRING && kind != "coords") {
      names.emplace_back(lua_tostring(L, -1));
    } else if (type == LUA_TNUMBER && lua_isinteger(L, -1) && kind == "coords") {
      numbers.push_back(lua_tointeger(L, -1));
    } else {
      refused = true;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (refused) {
    error = list_refusal;
    return std::nullopt;
  }
  if (kind == "coords") return rules::CoordsValue(std::move(numbers));
  if (kind == "plain" && names.empty()) {
    error = q + ": an empty list could be names or coordinates; write names{} or coords{}";
    return std::nullopt;
  }
  return rules::NamesValue(std::move(names));
}

// The `set` table on the top of the stack. Its traversal order varies from
// state to state, so names are read in byte order: the first refusal, and so
// the message, never varies.
void ReadSet(lua_State* L, Declaration& declaration, const std::string& p, std::string& error) {
  std::vector<std::string> keys;
  bool other_key = false;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
      keys.emplace_back(lua_tostring(L, -1));
    } else {
      other_key = true;
    }
  }
  if (other_key) {
    error = p + ": parameter names are strings";
    return;
  }
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    if (!error.empty()) return;
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    std::optional<ParameterValue> value = ReadValue(L, p + ": " + key, error);
    lua_pop(L, 1);
    if (value) declaration.parameters[key] = std::move(*value);
  }
}

// A string `when`: a KiCad condition, turned into a scope no deeper than a
// table scope may be.
void ReadCondition(lua_State* L, Declaration& declaration, const std::string& p, std::string& error) {
  size_t size = 0;
  const char* chars = lua_tolstring(L, -1, &size);
  const std::string text(chars, size);
  std::string reason;
  std::optional<RuleScope> scope = rules::ScopeFromCondition(kicad::ParseRuleCondition(text), reason);
  if (!scope) {
    error = p + ": when \"" + text + "\": " + reason;
  } else if (rules::ScopeHeight(*scope) > kScopeDepthLimit) {
    error = p + ": a scope nested too deeply";
  } else {
    declaration.scope = std::move(*scope);
  }
}

void ReadEntry(lua_State* L, ReadJob& job, std::string& error) {
  lua_Integer line = 0;
  if (RawField(L, -1, "__line") == LUA_TNUMBER) {
    int exact = 0;
    const lua_Integer value = lua_tointegerx(L, -1, &exact);
    if (exact) line = value;
  }
  lua_pop(L, 1);
  const std::string p = job.name + ":" + std::to_string(line);
  Declaration declaration;
  declaration.source = "script:" + p;
  declaration.id = Text(L, "id", error, p).value_or(std::string());
  if (RawField(L, -1, "__disable") == LUA_TBOOLEAN) declaration.disable = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (std::optional<std::string> zone = Text(L, "zone", error, p)) {
    bool found = false;
    for (int z = 0; z <= 7; ++z) {
      if (rules::RuleZoneName(static_cast<rules::RuleZone>(z)) == *zone) {
        declaration.zone = static_cast<rules::RuleZone>(z);
        found = true;
      }
    }
    if (!found) error = p + ": no zone " + *zone;
  }
  if (std::optional<std::string> kind = Text(L, "kind", error, p)) {
    if (*kind == "hard") {
      declaration.kind = rules::RuleKind::hard;
    } else if (*kind == "weighted") {
      declaration.kind = rules::RuleKind::weighted;
    } else {
      error = p + ": kind is hard or weighted";
    }
  }
  const int weight = RawField(L, -1, "weight");
  if (weight == LUA_TNUMBER) {
    declaration.weight = lua_tonumber(L, -1);
  } else if (weight != LUA_TNIL) {
    error = p + ": weight must be a number";
  }
  lua_pop(L, 1);
  declaration.kernel = Text(L, "kernel", error, p);
  declaration.doc = Text(L, "doc", error, p).value_or(std::string());
  declaration.ref = Text(L, "ref", error, p).value_or(std::string());
  const int set = RawField(L, -1, "set");
  if (set == LUA_TTABLE) {
    ReadSet(L, declaration, p, error);
  } else if (set != LUA_TNIL) {
    error = p + ": set must be a table";
  }
  lua_pop(L, 1);
  const int when = RawField(L, -1, "when");
  if (when == LUA_TTABLE) {
    declaration.scope = ReadScope(L, p, error, 0);
  } else if (when == LUA_TSTRING) {
    ReadCondition(L, declaration, p, error);
  } else if (when != LUA_TNIL) {
    error = p + ": when must be a scope, such as net_class'RF', or a KiCad condition string";
  }
  lua_pop(L, 1);
  if (error.empty()) job.out.push_back(std::move(declaration));
}

void ReadDeclared(lua_State* L, ReadJob& job) {
  std::string& error = job.error;
  if (lua_getglobal(L, "__declared") != LUA_TTABLE) {
    error = "the vocabulary is not loaded";
    lua_pop(L, 1);
    return;
  }
  const std::vector<lua_Integer> positions = HeldPositions(L, -1);
  const lua_Integer length = static_cast<lua_Integer>(lua_rawlen(L, -1));
  lua_Integer expected = 1;
  for (lua_Integer position : positions) {
    if (!error.empty()) break;
    if (position != expected || lua_rawgeti(L, -1, position) != LUA_TTABLE) {
      if (position == expected) lua_pop(L, 1);
      error = job.name + ": a declaration that is not a table";
      break;
    }
    ReadEntry(L, job, error);
    lua_pop(L, 1);
    ++expected;
  }
  if (error.empty() && expected <= length) error = job.name + ": a declaration that is not a table";
  // Emptied whatever happened, so a later read in this state finds only what
  // was declared since.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    lua_pushnil(L);
    lua_rawseti(L, -2, *it);
  }
  lua_pop(L, 1);
}

int ReadDeclaredProtected(lua_State* L) {
  ReadJob& job = *static_cast<ReadJob*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  bool exhausted = false;
  try {
    ReadDeclared(L, job);
  } catch (const std::exception&) {
    exhausted = true;
  }
  if (exhausted) return luaL_error(L, "not enough memory");
  return 0;
}

// ---------------------------------------------------------------------------
// Stage hooks. Both entries run inside one protected call each.

struct HooksJob {
  std::vector<std::pair<std::string, int64_t>> hooks;
};

int ReadHooksProtected(lua_State* L) {
  HooksJob& job = *static_cast<HooksJob*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (lua_getglobal(L, "__hooks") != LUA_TTABLE) return 0;
  bool holes = false;
  bool exhausted = false;
  try {
    const std::vector<lua_Integer> positions = HeldPositions(L, 1);
    holes = static_cast<lua_Integer>(positions.size()) != static_cast<lua_Integer>(lua_rawlen(L, 1));
    for (lua_Integer position : positions) {
      if (holes) break;
      std::pair<std::string, int64_t> hook{"", 0};
      if (lua_rawgeti(L, 1, position) == LUA_TTABLE) {
        if (RawField(L, -1, "stage") == LUA_TSTRING) hook.first = lua_tostring(L, -1);
        lua_pop(L, 1);
        if (RawField(L, -1, "line") == LUA_TNUMBER) hook.second = lua_tointegerx(L, -1, nullptr);
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
      job.hooks.push_back(std::move(hook));
    }
  } catch (const std::exception&) {
    exhausted = true;
  }
  if (exhausted) return luaL_error(L, "not enough memory");
  // A list with holes has no order of hooks to report.
  if (holes) {
    lua_pushliteral(L, "the hooks could not be read");
    return lua_error(L);
  }
  return 0;
}

struct CallJob {
  int64_t index = 0;
  const StageView* view = nullptr;
};

void PushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

void PushPoint(lua_State* L, const Point& point) {
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, point.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, point.y);
  lua_setfield(L, -2, "y");
}

lua_Integer Integer(uint64_t value) {
  return static_cast<lua_Integer>(std::min<uint64_t>(value, static_cast<uint64_t>(LUA_MAXINTEGER)));
}

void PushParameter(lua_State* L, const ParameterValue& value) {
  switch (value.unit) {
    case rules::ParameterUnit::Length:
    case rules::ParameterUnit::Count:
      lua_pushinteger(L, rules::NumericReading(value));
      return;
    case rules::ParameterUnit::Flag:
      lua_pushboolean(L, rules::FlagReading(value));
      return;
    case rules::ParameterUnit::Name: {
      const std::string* text = std::get_if<std::string>(&value.value);
      PushString(L, text != nullptr ? *text : std::string());
      return;
    }
    case rules::ParameterUnit::Coords: {
      const auto* numbers = std::get_if<std::vector<int64_t>>(&value.value);
      const int count = numbers != nullptr ? static_cast<int>(std::min<size_t>(numbers->size(), INT32_MAX)) : 0;
      lua_createtable(L, count, 0);
      for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, (*numbers)[i]);
        lua_rawseti(L, -2, i + 1);
      }
      return;
    }
    case rules::ParameterUnit::Names: {
      const auto* names = std::get_if<std::vector<std::string>>(&value.value);
      const int count = names != nullptr ? static_cast<int>(std::min<size_t>(names->size(), INT32_MAX)) : 0;
      lua_createtable(L, count, 0);
      for (int i = 0; i < count; ++i) {
        PushString(L, (*names)[i]);
        lua_rawseti(L, -2, i + 1);
      }
      return;
    }
  }
  lua_pushnil(L);
}

void PushRules(lua_State* L, const rules::Registry* registry) {
  const int count = registry != nullptr ? static_cast<int>(std::min<size_t>(registry->entries.size(), INT32_MAX)) : 0;
  lua_createtable(L, 0, count);
  if (registry == nullptr) return;
  for (const rules::RuleEntry& entry : registry->entries) {
    lua_createtable(L, 0, 6);
    lua_pushstring(L, std::string(rules::RuleZoneName(entry.zone)).c_str());
    lua_setfield(L, -2, "zone");
    lua_pushstring(L, std::string(rules::RuleKindName(entry.kind)).c_str());
    lua_setfield(L, -2, "kind");
    PushString(L, entry.kernel);
    lua_setfield(L, -2, "kernel");
    PushString(L, entry.source);
    lua_setfield(L, -2, "source");
    lua_pushstring(L, std::string(rules::RuleStatusName(entry.status)).c_str());
    lua_setfield(L, -2, "status");
    if (entry.weight) {
      lua_pushnumber(L, *entry.weight);
      lua_setfield(L, -2, "weight");
    }
    lua_createtable(L, 0, static_cast<int>(std::min<size_t>(entry.parameters.size(), INT32_MAX)));
    for (const auto& [name, value] : entry.parameters) {
      PushString(L, name);
      PushParameter(L, value);
      lua_rawset(L, -3);
    }
    lua_setfield(L, -2, "set");
    PushString(L, entry.id);
    lua_insert(L, -2);
    lua_rawset(L, -3);
  }
}

// The view a hook receives, built afresh in the script's own state for
// every call: whatever the hook writes into it stays in the script.
void PushView(lua_State* L, const StageView& view) {
  luaL_checkstack(L, 16, "the view could not be built");
  lua_createtable(L, 0, 12);
  lua_pushstring(L, std::string(HookStageName(view.stage)).c_str());
  lua_setfield(L, -2, "stage");
  lua_createtable(L, 0, 3);
  lua_pushinteger(L, Integer(view.wanted));
  lua_setfield(L, -2, "wanted");
  lua_pushinteger(L, Integer(view.joined));
  lua_setfield(L, -2, "joined");
  lua_pushinteger(L, Integer(view.open.size()));
  lua_setfield(L, -2, "open");
  lua_setfield(L, -2, "connections");
  lua_createtable(L, static_cast<int>(std::min<size_t>(view.open.size(), INT32_MAX)), 0);
  lua_Integer position = 1;
  for (const StageViewConnection& link : view.open) {
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, link.net_id);
    lua_setfield(L, -2, "net_id");
    PushString(L, link.net);
    lua_setfield(L, -2, "net");
    PushPoint(L, link.from);
    lua_setfield(L, -2, "from");
    PushPoint(L, link.to);
    lua_setfield(L, -2, "to");
    lua_rawseti(L, -2, position++);
  }
  lua_setfield(L, -2, "open");
  lua_createtable(L, static_cast<int>(std::min<size_t>(view.nets.size(), INT32_MAX)), 0);
  position = 1;
  for (const StageViewNet& net : view.nets) {
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, net.id);
    lua_setfield(L, -2, "id");
    PushString(L, net.name);
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, Integer(net.pads));
    lua_setfield(L, -2, "pads");
    lua_pushinteger(L, Integer(net.open));
    lua_setfield(L, -2, "open");
    lua_rawseti(L, -2, position++);
  }
  lua_setfield(L, -2, "nets");
  lua_pushinteger(L, Integer(view.tracks));
  lua_setfield(L, -2, "tracks");
  lua_pushinteger(L, Integer(view.vias));
  lua_setfield(L, -2, "vias");
  lua_pushinteger(L, Integer(view.dead_terminals));
  lua_setfield(L, -2, "dead_terminals");
  if (!view.hand_off.empty()) {
    PushString(L, view.hand_off);
    lua_setfield(L, -2, "hand_off");
  }
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, Integer(view.rip_up_attempts));
  lua_setfield(L, -2, "attempts");
  lua_pushinteger(L, Integer(view.rip_up_kept));
  lua_setfield(L, -2, "kept");
  lua_setfield(L, -2, "rip_up");
  PushRules(L, view.rules);
  lua_setfield(L, -2, "rules");
}

int CallHookProtected(lua_State* L) {
  const CallJob& job = *static_cast<const CallJob*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (lua_getglobal(L, "__hooks") != LUA_TTABLE) return luaL_error(L, "the script replaced the list of hooks");
  const lua_Integer before = static_cast<lua_Integer>(lua_rawlen(L, 1));
  if (lua_rawgeti(L, 1, job.index) != LUA_TTABLE) return luaL_error(L, "the script replaced a hook");
  if (RawField(L, -1, "run") != LUA_TFUNCTION) return luaL_error(L, "the script replaced a hook's function");
  bool exhausted = false;
  try {
    PushView(L, *job.view);
  } catch (const std::exception&) {
    exhausted = true;
  }
  if (exhausted) return luaL_error(L, "not enough memory");
  lua_call(L, 1, 0);
  const lua_Integer after = static_cast<lua_Integer>(lua_rawlen(L, 1));
  if (after == before) return 0;
  if (after > before) {
    // Take back only what the hook appended: the keys past the old length
    // that the list holds, not every position up to a raw length the
    // script may have pushed far out.
    std::vector<lua_Integer> added;
    try {
      for (lua_Integer position : HeldPositions(L, 1)) {
        if (position > before) added.push_back(position);
      }
    } catch (const std::exception&) {
      exhausted = true;
    }
    if (exhausted) return luaL_error(L, "not enough memory");
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
      lua_pushnil(L);
      lua_rawseti(L, 1, *it);
    }
  }
  return luaL_error(L, "a hook declares no hook");
}

}  // namespace

ScriptState::ScriptState(uint64_t seed, const ScriptLimits& limits) {
  accounts_.memory_limit = limits.memory;
  accounts_.instruction_limit = limits.instructions;
  accounts_.generator = seed;
  lua_State* L = lua_newstate(Allocate, this);
  if (L == nullptr) return;
  *static_cast<ScriptState**>(lua_getextraspace(L)) = this;
  lua_pushcfunction(L, BuildSandbox);
  if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
    lua_close(L);
    return;
  }
  lua_sethook(L, CountSteps, LUA_MASKCOUNT, 1000);
  lua_ = L;
}

ScriptState::~ScriptState() {
  if (lua_ != nullptr) lua_close(lua_);
}

bool ScriptState::Run(std::string_view text, const std::string& chunk_name, bool precompiled, std::string& error) {
  lua_State* L = lua_;
  const int loaded = luaL_loadbufferx(L, text.data(), text.size(), chunk_name.c_str(), precompiled ? "b" : "t");
  if (loaded != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
    error = ErrorText(L, "an error without a message");
    lua_settop(L, 0);
    return false;
  }
  lua_settop(L, 0);
  return true;
}

std::optional<std::vector<Declaration>> ScriptState::Take(const std::string& name, std::string& error) {
  lua_State* L = lua_;
  ReadJob job;
  job.name = name;
  lua_pushcfunction(L, ReadDeclaredProtected);
  lua_pushlightuserdata(L, &job);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    error = ErrorText(L, "the declarations could not be read");
    lua_settop(L, 0);
    return std::nullopt;
  }
  lua_settop(L, 0);
  if (!job.error.empty()) {
    error = job.error;
    return std::nullopt;
  }
  return std::move(job.out);
}

std::vector<std::pair<std::string, int64_t>> ScriptState::DeclaredHooks(std::string& error) {
  lua_State* L = lua_;
  HooksJob job;
  lua_pushcfunction(L, ReadHooksProtected);
  lua_pushlightuserdata(L, &job);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    error = ErrorText(L, "the hooks could not be read");
    lua_settop(L, 0);
    return {};
  }
  lua_settop(L, 0);
  return std::move(job.hooks);
}

bool ScriptState::CallHook(int64_t index, const StageView& view, std::string& error) {
  lua_State* L = lua_;
  CallJob job{index, &view};
  lua_pushcfunction(L, CallHookProtected);
  lua_pushlightuserdata(L, &job);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    error = ErrorText(L, "the hook failed without a message");
    lua_settop(L, 0);
    return false;
  }
  lua_settop(L, 0);
  return true;
}

std::vector<std::string> ScriptState::TakePrinted() {
  for (const std::string& line : accounts_.printed) accounts_.bytes_in_use -= line.size();
  return std::exchange(accounts_.printed, {});
}

bool RunVocabulary(ScriptState& state, std::string& error) {
  for (const BuiltinRuleChunk& chunk : BuiltinRuleChunks()) {
    if (chunk.name == "vocabulary.lua") return state.Run(chunk.bytes, "=vocabulary.lua", true, error);
  }
  error = "the built-in vocabulary is missing";
  return false;
}

}  // namespace router::app
