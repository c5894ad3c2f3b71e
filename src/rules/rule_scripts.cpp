#include "rules/rule_scripts.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "core/sha256.h"
#include "rules/builtin_chunks.h"
#include "rules/script_state.h"

namespace router::app {

namespace {

constexpr ScriptLimits kBuiltinLimits{67108864, 200000000};

rules::RuleRecord RecordFrom(const rules::Declaration& declaration, const std::string& chunk) {
  rules::RuleRecord record;
  record.id = declaration.id;
  record.zone = declaration.zone.value_or(rules::RuleZone::geometry);
  record.kind = declaration.kind.value_or(rules::RuleKind::hard);
  record.weight = declaration.weight;
  record.scope = declaration.scope;
  record.parameters = declaration.parameters;
  record.source = "builtin:" + chunk;
  record.kernel = declaration.kernel.value_or(std::string());
  record.doc = declaration.doc;
  record.ref = declaration.ref;
  return record;
}

// A path as UTF-8 text.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

const BuiltinRuleChunk* ChunkNamed(std::string_view name) {
  for (const BuiltinRuleChunk& chunk : BuiltinRuleChunks()) {
    if (chunk.name == name) return &chunk;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<rules::DeclarationSet> LoadRuleScriptText(std::string_view text, const std::string& name,
                                                          uint64_t seed, std::string& error,
                                                          const ScriptLimits& limits) {
  error.clear();
  ScriptState state(seed, limits);
  if (!state.Valid()) {
    error = "the script state could not be created";
    return nullptr;
  }
  if (!RunVocabulary(state, error)) return nullptr;
  if (!state.Run(text, "@" + name, false, error)) return nullptr;
  std::optional<std::vector<rules::Declaration>> declarations = state.Take(name, error);
  if (!declarations) return nullptr;
  const std::vector<std::pair<std::string, int64_t>> hooks = state.DeclaredHooks(error);
  if (!error.empty()) return nullptr;
  rules::ScriptInfo info;
  info.name = name;
  info.sha256 = Sha256Hexadecimal(text);
  info.declarations = declarations->size();
  info.printed = state.TakePrinted();
  for (const auto& [stage, line] : hooks) info.hooks.push_back(stage + ":" + std::to_string(line));
  info.text = std::string(text);
  auto set = std::make_shared<rules::DeclarationSet>();
  set->declarations = std::move(*declarations);
  set->scripts.push_back(std::move(info));
  return set;
}

std::shared_ptr<rules::DeclarationSet> LoadRuleScripts(const std::vector<std::filesystem::path>& paths,
                                                       uint64_t seed, std::string& error,
                                                       const ScriptLimits& limits) {
  auto set = std::make_shared<rules::DeclarationSet>();
  for (const std::filesystem::path& path : paths) {
    // A folder opens like a file on some systems and then reads as nothing.
    std::error_code ec;
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec)) {
      error = Utf8(path) + ": cannot be read";
      return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      error = Utf8(path) + ": cannot be read";
      return nullptr;
    }
    std::shared_ptr<rules::DeclarationSet> one =
        LoadRuleScriptText(text, Utf8(path.filename()), seed, error, limits);
    if (!one) return nullptr;
    one->scripts.front().name = Utf8(path);
    set->scripts.push_back(std::move(one->scripts.front()));
    for (rules::Declaration& declaration : one->declarations) set->declarations.push_back(std::move(declaration));
  }
  return set;
}

std::vector<rules::RuleRecord> BuiltinRuleRecords(std::string& error) {
  ScriptState state(0, kBuiltinLimits);
  if (!state.Valid()) return {};
  if (!RunVocabulary(state, error)) return {};
  std::vector<rules::RuleRecord> records;
  for (const BuiltinRuleChunk& chunk : BuiltinRuleChunks()) {
    if (chunk.name == "vocabulary.lua" || chunk.name == "move_order.lua") continue;
    const std::string name(chunk.name);
    if (!state.Run(chunk.bytes, "=" + name, true, error)) return {};
    std::optional<std::vector<rules::Declaration>> declarations = state.Take(name, error);
    if (!declarations) return {};
    for (const rules::Declaration& declaration : *declarations) {
      if (!declaration.zone || !declaration.kind || !declaration.kernel) {
        error = name + ": " + declaration.id + " lacks its zone, kind or kernel";
        return {};
      }
      records.push_back(RecordFrom(declaration, name));
    }
  }
  return records;
}

std::optional<rules::RuleRecord> FittedMoveOrderRecord(std::string& error) {
  ScriptState state(0, kBuiltinLimits);
  if (!state.Valid()) return std::nullopt;
  if (!RunVocabulary(state, error)) return std::nullopt;
  const BuiltinRuleChunk* chunk = ChunkNamed("move_order.lua");
  if (chunk == nullptr) {
    error = "the built-in move-order table is missing";
    return std::nullopt;
  }
  if (!state.Run(chunk->bytes, "=move_order.lua", true, error)) return std::nullopt;
  std::optional<std::vector<rules::Declaration>> declarations = state.Take("move_order.lua", error);
  if (!declarations) return std::nullopt;
  if (declarations->size() == 1) {
    const rules::Declaration& only = declarations->front();
    if (only.id == "policy.move_order" && only.kernel == "move_order" && only.zone && only.kind) {
      return RecordFrom(only, "move_order.lua");
    }
  }
  error = "move_order.lua: holds one rule, policy.move_order, with its zone, kind and kernel move_order";
  return std::nullopt;
}

}  // namespace router::app
