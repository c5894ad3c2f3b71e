// The `.kicad_dru` custom rules: every rule with its constraints, condition
// and layer, kept as text with values in nanometres. What they mean on a
// board is decided when the board's rules are resolved.

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "kicad/kicad_project.h"
#include "kicad/sexpr_parser.h"

namespace router::kicad {
namespace {

// A line is a comment when its first byte other than a blank is this mark.
constexpr char kCommentMark = '#';

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsCommentLine(std::string_view line) {
  for (char c : line) {
    if (!IsLineBlank(c)) return c == kCommentMark;
  }
  return false;
}

bool IsNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + 1;
  }
}

// A value such as 0.2mm, 200um, 7.87mil or 0.00787in in nanometres; nothing
// when the word is not such a value or the result does not fit.
std::optional<int64_t> ReadLength(const std::string& word) {
  size_t prefix = 0;
  while (prefix < word.size() && IsNumberCharacter(word[prefix])) ++prefix;
  if (prefix == 0) return std::nullopt;
  const std::string number_text = word.substr(0, prefix);
  errno = 0;
  char* end = nullptr;
  const double number = std::strtod(number_text.c_str(), &end);
  if (end == number_text.c_str() || errno == ERANGE) return std::nullopt;
  const std::string_view unit = std::string_view(word).substr(prefix);
  double factor = 0;
  if (unit.empty() || unit == "mm") {
    factor = 1000000.0;
  } else if (unit == "um") {
    factor = 1000.0;
  } else if (unit == "mil") {
    factor = 25400.0;
  } else if (unit == "in") {
    factor = 25400000.0;
  } else {
    return std::nullopt;
  }
  const double nanometres = std::round(factor * number);
  // Beyond +-2^63 no integer holds the value; it is not read rather than
  // turned into an arbitrary number.
  if (!std::isfinite(nanometres) || nanometres >= 9223372036854775808.0 || nanometres < -9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<int64_t>(nanometres);
}

std::string WordAt(const SExpression& list, uint64_t index) {
  const SExpression* child = list.At(index);
  return child != nullptr && child->atom ? child->text : std::string();
}

CustomRule ReadRule(const SExpression& list, std::vector<routing::RoutingIssue>& issues) {
  CustomRule rule;
  rule.name = WordAt(list, 1);
  if (rule.name.empty()) rule.name = "(unnamed)";
  for (const SExpression* constraint_list : list.FindAll("constraint")) {
    CustomRuleConstraint constraint;
    constraint.kind = WordAt(*constraint_list, 1);
    if (constraint.kind == "disallow") {
      for (size_t i = 2; i < constraint_list->children.size(); ++i) constraint.disallowed.push_back(WordAt(*constraint_list, i));
      rule.constraints.push_back(std::move(constraint));
      continue;
    }
    const std::pair<std::string_view, std::optional<int64_t>*> values[] = {
        {"min", &constraint.min}, {"opt", &constraint.opt}, {"max", &constraint.max}};
    for (const auto& [head, field] : values) {
      const SExpression* value_list = constraint_list->Find(head);
      if (value_list == nullptr) continue;
      const std::string word = WordAt(*value_list, 1);
      std::optional<int64_t> value;
      if (!word.empty()) value = ReadLength(word);
      if (value) {
        *field = value;
        continue;
      }
      issues.push_back(routing::RoutingIssue{
          "PROJECT_CUSTOM_RULE_UNSUPPORTED",
          fmt::format("{}: {} {} value not read: {}", rule.name, constraint.kind, head, word)});
      constraint.kind += " (value not read)";
    }
    rule.constraints.push_back(std::move(constraint));
  }
  if (const SExpression* condition = list.Find("condition")) rule.condition_text = WordAt(*condition, 1);
  rule.condition = ParseRuleCondition(rule.condition_text);
  if (const SExpression* layer = list.Find("layer")) rule.layer = WordAt(*layer, 1);
  return rule;
}

}  // namespace

CustomRulesResult ParseCustomRules(std::string_view text, const std::string& file_name) {
  CustomRulesResult result;
  // One list around the whole file, with comment lines emptied so that the
  // file's lines stay one to one with the parsed text's (shifted by one).
  std::string wrapped = "(dru\n";
  wrapped.reserve(text.size() + 8);
  ForEachLine(text, [&](std::string_view line) {
    if (!IsCommentLine(line)) wrapped.append(line);
    wrapped.push_back('\n');
  });
  wrapped.push_back(')');
  SExpression root;
  try {
    root = ParseSExpression(wrapped);
  } catch (const std::exception& error) {
    result.issues.push_back(routing::RoutingIssue{"PROJECT_CUSTOM_RULE_UNSUPPORTED",
                                                  fmt::format("{} could not be read: {}", file_name, error.what())});
    return result;
  }
  for (const SExpression* rule : root.FindAll("rule")) result.rules.push_back(ReadRule(*rule, result.issues));
  return result;
}

std::optional<routing::RoutingIssue> CustomRulesIssue(std::string_view text, const std::string& file_name) {
  std::vector<std::string> names;
  ForEachLine(text, [&](std::string_view line) {
    // The same comment mark as the reading above, so that a rule commented
    // out there is not listed here.
    size_t first = 0;
    while (first < line.size() && IsLineBlank(line[first])) ++first;
    if (first == line.size() || line[first] == kCommentMark) return;
    for (size_t at = line.find("(rule"); at != std::string_view::npos; at = line.find("(rule", at + 5)) {
      std::string name = "(unnamed)";
      const size_t open = line.find('"', at);
      if (open != std::string_view::npos && open + 1 < line.size()) {
        const size_t close = line.find('"', open + 1);
        if (close != std::string_view::npos) name = std::string(line.substr(open + 1, close - open - 1));
      }
      names.push_back(std::move(name));
    }
  });
  if (names.empty()) return std::nullopt;
  return routing::RoutingIssue{
      "PROJECT_CUSTOM_RULES_UNSUPPORTED",
      fmt::format("{} custom rule(s) in {} are not read ({}); routing cannot guarantee validity against them",
                  names.size(), file_name, fmt::join(names, ", "))};
}

}  // namespace router::kicad
