// Custom-rule conditions: a small subset of KiCad's condition language,
// read into a tree. Text outside the subset is not an error; it is kept
// whole as an Unsupported condition for later stages to report.

#include <algorithm>

#include "kicad/kicad_project.h"

namespace router::kicad {
namespace {

using Kind = RuleCondition::Kind;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsIdentifier(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// The number of levels of a tree. Trees here never pass the depth limit, so
// the recursion is bounded.
int Depth(const RuleCondition& node) {
  int deepest = 0;
  for (const RuleCondition& child : node.children) deepest = std::max(deepest, Depth(child));
  return deepest + 1;
}

class ConditionParser {
 public:
  explicit ConditionParser(std::string_view text) : text(text) {}

  std::string_view text;
  size_t position = 0;
  bool failed = false;

  void SkipSpace() {
    while (position < text.size() && IsSpace(text[position])) ++position;
  }

  bool Take(std::string_view token) {
    SkipSpace();
    if (text.substr(position, token.size()) != token) return false;
    position += token.size();
    return true;
  }

  std::optional<std::string> TakeString() {
    SkipSpace();
    if (position + 1 >= text.size() || text[position] != '\'') return std::nullopt;
    const size_t close = text.find('\'', position + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string value(text.substr(position + 1, close - position - 1));
    position = close + 1;
    return value;
  }

  RuleCondition ParseOr() { return ParseBinary(Kind::Or, "||", [this] { return ParseAnd(); }); }
  RuleCondition ParseAnd() { return ParseBinary(Kind::And, "&&", [this] { return ParseUnary(); }); }

  RuleCondition ParseUnary() {
    SkipSpace();
    if (position >= text.size()) return Refuse();
    // Each "!" and "(" recurses once; the count bounds the recursion itself,
    // before any node is built.
    if (text[position] == '!' || text[position] == '(') {
      if (nesting_ >= kMaxRuleConditionDepth) return Refuse();
      const bool negation = text[position] == '!';
      ++position;
      ++nesting_;
      RuleCondition inner = negation ? ParseUnary() : ParseOr();
      --nesting_;
      if (failed) return inner;
      if (negation) return Wrap(Kind::Not, std::move(inner));
      if (!Take(")")) return Refuse();
      return inner;
    }
    return ParseTest();
  }

 private:
  RuleCondition Refuse() {
    failed = true;
    return RuleCondition{};
  }

  // Every node is one level deeper than its deepest child; a tree past the
  // limit is refused before it is built, so copying and destroying it can
  // never recurse without bound.
  RuleCondition Wrap(Kind kind, RuleCondition child) {
    if (Depth(child) + 1 > kMaxRuleConditionDepth) return Refuse();
    RuleCondition out;
    out.kind = kind;
    out.children.push_back(std::move(child));
    return out;
  }

  template <typename Operand>
  RuleCondition ParseBinary(Kind kind, std::string_view op, Operand operand) {
    RuleCondition built = operand();
    while (!failed) {
      SkipSpace();
      if (text.size() - position < 2 || text.substr(position, 2) != op) return built;
      position += 2;
      RuleCondition right = operand();
      if (failed) return right;
      if (std::max(Depth(built), Depth(right)) + 1 > kMaxRuleConditionDepth) return Refuse();
      RuleCondition joined;
      joined.kind = kind;
      joined.children.push_back(std::move(built));
      joined.children.push_back(std::move(right));
      built = std::move(joined);
    }
    return built;
  }

  std::string_view TakeIdentifier() {
    SkipSpace();
    const size_t start = position;
    while (position < text.size() && IsIdentifier(text[position])) ++position;
    return text.substr(start, position - start);
  }

  // Reads "==" or "!="; false when neither follows.
  bool TakeComparison(bool& negated) {
    if (Take("==")) {
      negated = false;
      return true;
    }
    if (Take("!=")) {
      negated = true;
      return true;
    }
    return false;
  }

  RuleCondition ParseTest() {
    const std::string_view identifier = TakeIdentifier();
    const size_t dot = identifier.find('.');
    if (identifier.empty() || dot == std::string_view::npos) return Refuse();
    const std::string_view object = identifier.substr(0, dot);
    const std::string_view property = identifier.substr(dot + 1);
    if (object != "A" && object != "B") return Refuse();
    RuleCondition out;
    out.item = std::string(object);
    if (property == "NetClass" || property == "Layer" || property == "Type") {
      out.kind = property == "NetClass" ? Kind::NetClass : (property == "Layer" ? Kind::Layer : Kind::Type);
      if (!TakeComparison(out.negated)) return Refuse();
      std::optional<std::string> value = TakeString();
      if (!value) return Refuse();
      out.value = std::move(*value);
      return out;
    }
    if (property == "Net") {
      out.kind = Kind::SameNet;
      if (!TakeComparison(out.negated)) return Refuse();
      const std::string_view other = TakeIdentifier();
      if (other != "A.Net" && other != "B.Net") return Refuse();
      if (other.substr(0, 1) == object) return Refuse();
      out.value = std::string(other.substr(0, 1));
      return out;
    }
    if (property == "insideArea") {
      out.kind = Kind::InsideArea;
    } else if (property == "insideCourtyard" || property == "intersectsCourtyard") {
      out.kind = Kind::Courtyard;
    } else if (property == "intersectsFrontCourtyard") {
      out.kind = Kind::FrontCourtyard;
    } else if (property == "memberOfFootprint") {
      out.kind = Kind::MemberOfFootprint;
    } else {
      return Refuse();
    }
    if (!Take("(")) return Refuse();
    std::optional<std::string> value = TakeString();
    if (!value || !Take(")")) return Refuse();
    out.value = std::move(*value);
    return out;
  }

  int nesting_ = 0;
};

}  // namespace

RuleCondition ParseRuleCondition(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), IsSpace)) return RuleCondition{};
  ConditionParser parser(text);
  RuleCondition parsed = parser.ParseOr();
  parser.SkipSpace();
  if (parser.failed || parser.position != text.size()) {
    RuleCondition unsupported;
    unsupported.kind = Kind::Unsupported;
    unsupported.value = std::string(text);
    return unsupported;
  }
  return parsed;
}

}  // namespace router::kicad
