#include "rules/rule_texts.h"

#include <fmt/format.h>

#include <type_traits>

namespace router::rules {

namespace {

void AppendJoined(std::string& out, const std::vector<std::string>& names, char separator) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
}

// A scope says something to print when it holds a name or a part; a leaf
// holding only net codes prints nothing.
bool ScopePrints(const RuleScope& scope) { return !scope.names.empty() || !scope.parts.empty(); }

const char* LeafPrefix(RuleScope::Kind kind) {
  switch (kind) {
    case RuleScope::Kind::nets:
      return "nets:";
    case RuleScope::Kind::net_class:
      return "net_class:";
    case RuleScope::Kind::inside_area:
      return "area:";
    case RuleScope::Kind::inside_courtyard:
      return "courtyard:";
    case RuleScope::Kind::layers:
      return "layers:";
    case RuleScope::Kind::package:
      return "package:";
    case RuleScope::Kind::footprint:
      return "footprint:";
    default:
      return nullptr;
  }
}

const char* CombinerPrefix(RuleScope::Kind kind) {
  switch (kind) {
    case RuleScope::Kind::all_of:
      return "all_of(";
    case RuleScope::Kind::any_of:
      return "any_of(";
    case RuleScope::Kind::not_:
      return "not(";
    default:
      return nullptr;
  }
}

void AppendScope(std::string& out, const RuleScope& scope) {
  if (const char* prefix = LeafPrefix(scope.kind)) {
    out += prefix;
    AppendJoined(out, scope.names, ',');
    return;
  }
  if (const char* prefix = CombinerPrefix(scope.kind)) {
    out += prefix;
    for (size_t i = 0; i < scope.parts.size(); ++i) {
      if (i > 0) out += ';';
      AppendScope(out, scope.parts[i]);
    }
    out += ')';
  }
}

}  // namespace

std::string ParameterText(const ParameterValue& value) {
  if (value.value.valueless_by_exception()) return {};
  return std::visit(
      [](const auto& held) -> std::string {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, int64_t>) {
          return fmt::format("{}", held);
        } else if constexpr (std::is_same_v<T, bool>) {
          return held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return held;
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          return fmt::format("[{} point(s)]", static_cast<uint64_t>(held.size() / 2));
        } else {
          std::string out = "[";
          AppendJoined(out, held, ',');
          out += ']';
          return out;
        }
      },
      value.value);
}

std::string RuleScopeText(const RuleScope& scope) {
  std::string out;
  AppendScope(out, scope);
  return out;
}

std::string WeightText(double weight) {
  // fmt's general form is printf's %g without the locale: six significant
  // digits, trailing zeros dropped, exponent form below 1e-4 and from 1e6.
  return fmt::format("{:g}", weight);
}

std::vector<std::string> ListRules(const Registry& registry) {
  std::vector<std::string> lines;
  for (const RuleEntry& entry : registry.entries) {
    std::string line = "rule: ";
    line += entry.id;
    line += " zone=";
    line += RuleZoneName(entry.zone);
    line += " kind=";
    line += RuleKindName(entry.kind);
    if (entry.weight.has_value()) {
      line += " weight=";
      line += WeightText(*entry.weight);
    }
    line += " source=";
    line += entry.source;
    line += " status=";
    line += RuleStatusName(entry.status);
    if (ScopePrints(entry.scope)) {
      line += " scope=";
      line += RuleScopeText(entry.scope);
    }
    for (const auto& [name, value] : entry.parameters) {
      line += ' ';
      line += name;
      line += '=';
      line += ParameterText(value);
    }
    if (!entry.reason.empty()) {
      line += " (";
      line += entry.reason;
      line += ')';
    }
    lines.push_back(std::move(line));
    for (const std::string& note : entry.notes) lines.push_back("rule: " + entry.id + " " + note);
  }
  return lines;
}

}  // namespace router::rules
