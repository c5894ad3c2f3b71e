#include "rules/rule_conditions.h"

#include <algorithm>
#include <utility>

namespace router::rules {

namespace {

using Condition = kicad::RuleCondition;

std::optional<RuleScope> Combined(const Condition& condition, RuleScope::Kind kind, std::string& reason) {
  RuleScope scope;
  scope.kind = kind;
  for (const Condition& child : condition.children) {
    std::optional<RuleScope> part = ScopeFromCondition(child, reason);
    if (!part) return std::nullopt;
    scope.parts.push_back(std::move(*part));
  }
  return scope;
}

std::optional<RuleScope> Named(const Condition& condition, RuleScope::Kind kind) {
  RuleScope scope{kind, {condition.value}, {}, {}};
  if (!condition.negated) return scope;
  return RuleScope{RuleScope::Kind::not_, {}, {}, {std::move(scope)}};
}

}  // namespace

std::optional<RuleScope> ScopeFromCondition(const Condition& condition, std::string& reason) {
  if (!condition.item.empty() && condition.item != "A") {
    reason = "a condition on " + condition.item + " names the other item of a pair; a rule in a script is about one item";
    return std::nullopt;
  }
  switch (condition.kind) {
    case Condition::Kind::Always:
      return RuleScope{};
    case Condition::Kind::NetClass:
      return Named(condition, RuleScope::Kind::net_class);
    case Condition::Kind::Layer:
      return Named(condition, RuleScope::Kind::layers);
    case Condition::Kind::Type:
      reason = "A.Type selects an item kind, which no script scope expresses";
      return std::nullopt;
    case Condition::Kind::InsideArea:
      return Named(condition, RuleScope::Kind::inside_area);
    case Condition::Kind::Courtyard:
      return Named(condition, RuleScope::Kind::inside_courtyard);
    case Condition::Kind::FrontCourtyard:
      reason = "front courtyard intersection requires the native track/pad pair kernel";
      return std::nullopt;
    case Condition::Kind::MemberOfFootprint:
      return Named(condition, RuleScope::Kind::footprint);
    case Condition::Kind::SameNet:
      reason = "A.Net against B.Net compares two items, which no script scope expresses";
      return std::nullopt;
    case Condition::Kind::Not:
      return Combined(condition, RuleScope::Kind::not_, reason);
    case Condition::Kind::And:
      return Combined(condition, RuleScope::Kind::all_of, reason);
    case Condition::Kind::Or:
      return Combined(condition, RuleScope::Kind::any_of, reason);
    default:
      reason = "a condition outside the subset the router reads";
      return std::nullopt;
  }
}

int ScopeHeight(const RuleScope& scope) {
  int deepest = 0;
  for (const RuleScope& part : scope.parts) deepest = std::max(deepest, ScopeHeight(part));
  return deepest + 1;
}

}  // namespace router::rules
