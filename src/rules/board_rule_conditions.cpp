#include "rules/board_rules_internal.h"

namespace router::app::board_rules_internal {

namespace {

using Kind = kicad::RuleCondition::Kind;
using Condition = kicad::RuleCondition;

// The parser nests and/or as left-leaning pairs; every walk here goes through
// the pairs, so a chain of n operands is one level of n alternatives.
}  // namespace

bool ContainsOr(const Condition& condition) {
  if (condition.kind == Kind::Or) return true;
  for (const Condition& child : condition.children) {
    if (ContainsOr(child)) return true;
  }
  return false;
}

std::vector<Condition> Disjuncts(const Condition& condition, uint64_t limit) {
  if (condition.kind == Kind::Or) {
    std::vector<Condition> result;
    for (const Condition& child : condition.children) {
      std::vector<Condition> alternatives = Disjuncts(child, limit);
      if (alternatives.empty()) return {};
      if (result.size() + alternatives.size() > limit) return {};
      for (Condition& alternative : alternatives) result.push_back(std::move(alternative));
    }
    return result;
  }
  if (condition.kind == Kind::And) {
    std::vector<Condition> current(1);
    current[0].kind = Kind::And;
    for (const Condition& child : condition.children) {
      const std::vector<Condition> alternatives = Disjuncts(child, limit);
      if (alternatives.empty()) return {};
      // Both counts are at most the limit here, so the product cannot wrap.
      if (current.size() * alternatives.size() > limit) return {};
      std::vector<Condition> next;
      next.reserve(current.size() * alternatives.size());
      for (const Condition& conjunction : current) {
        for (const Condition& alternative : alternatives) {
          Condition extended = conjunction;
          if (alternative.kind == Kind::And) {
            extended.children.insert(extended.children.end(), alternative.children.begin(),
                                     alternative.children.end());
          } else {
            extended.children.push_back(alternative);
          }
          next.push_back(std::move(extended));
        }
      }
      current = std::move(next);
    }
    return current;
  }
  if (condition.kind == Kind::Not && ContainsOr(condition)) return {};
  return {condition};
}

bool FlattenConjunction(const Condition& condition, std::vector<std::reference_wrapper<const Condition>>& leaves) {
  switch (condition.kind) {
    case Kind::And:
      for (const Condition& child : condition.children) {
        if (!FlattenConjunction(child, leaves)) return false;
      }
      return true;
    case Kind::Always:
      return true;
    case Kind::Or:
    case Kind::Unsupported:
      return false;
    default:
      leaves.push_back(std::cref(condition));
      return true;
  }
}

void RequiredClasses(const Condition& condition, std::vector<std::string>& classes) {
  if (condition.kind == Kind::NetClass && !condition.negated) classes.push_back(condition.value);
  if (condition.kind != Kind::And) return;
  for (const Condition& child : condition.children) RequiredClasses(child, classes);
}

Selection Classify(const kicad::CustomRule& rule) {
  Selection selection;
  const std::string& text = rule.condition_text;
  const std::string not_modelled = "condition not modelled: " + text;
  std::vector<std::reference_wrapper<const Condition>> leaves;
  if (!FlattenConjunction(rule.condition, leaves)) {
    selection.reason = "condition not read: " + text;
    return selection;
  }
  if (leaves.empty()) {
    selection.kind = SelectionKind::every_net;
    return selection;
  }

  uint64_t a_footprints = 0;
  uint64_t b_footprints = 0;
  for (const Condition& leaf : leaves) {
    const bool side_a = leaf.item == "A";
    switch (leaf.kind) {
      case Kind::NetClass:
        if (!leaf.negated && side_a && selection.class_a.empty()) {
          selection.class_a = leaf.value;
        } else if (!leaf.negated && leaf.item == "B" && selection.class_b.empty()) {
          selection.class_b = leaf.value;
        } else {
          selection.reason = not_modelled;
        }
        break;
      case Kind::Layer:
        if (side_a && !leaf.negated) {
          selection.has_layer_test = true;
        } else {
          selection.reason = not_modelled;
        }
        break;
      case Kind::Type:
        if (leaf.negated) {
          selection.reason = not_modelled;
        } else if (side_a) {
          if (leaf.value == "Via") {
            selection.a_is_via = true;
          } else if (leaf.value == "Track") {
            selection.a_is_track = true;
          } else {
            selection.reason = "condition not modelled (A.Type == '" + leaf.value + "'): " + text;
          }
        } else if (leaf.value == "Via") {
          selection.b_is_via = true;
        } else {
          selection.reason = not_modelled;
        }
        break;
      case Kind::InsideArea:
      case Kind::Courtyard:
      case Kind::FrontCourtyard:
        if (side_a && selection.area.empty()) {
          selection.area = leaf.value;
          selection.area_is_courtyard = leaf.kind != Kind::InsideArea;
          selection.front_only = leaf.kind == Kind::FrontCourtyard;
        } else {
          selection.reason = not_modelled;
        }
        break;
      case Kind::MemberOfFootprint:
        if (side_a) {
          ++a_footprints;
        } else {
          selection.footprint = leaf.value;
          ++b_footprints;
        }
        break;
      case Kind::SameNet:
        if (leaf.negated) {
          selection.different_nets = true;
        } else {
          selection.same_net = true;
        }
        break;
      case Kind::Not:
        if (leaf.children.size() == 1 && leaf.children[0].kind == Kind::MemberOfFootprint &&
            leaf.children[0].item == "A") {
          selection.exempt_footprints.push_back(leaf.children[0].value);
        } else {
          selection.reason = not_modelled;
        }
        break;
      default:
        selection.reason = "condition not read: " + text;
        break;
    }
    if (!selection.reason.empty()) return selection;
  }

  const bool any_footprint = a_footprints + b_footprints > 0;
  const auto modelled_as = [&](SelectionKind kind) {
    selection.kind = kind;
    return selection;
  };
  const auto refused = [&](std::string reason) {
    selection.reason = std::move(reason);
    return selection;
  };

  if (selection.b_is_via || selection.same_net || selection.different_nets) {
    if (!selection.class_a.empty() || !selection.class_b.empty() || any_footprint || !selection.area.empty() ||
        selection.has_layer_test) {
      return refused(not_modelled);
    }
    if (selection.front_only) return refused("front courtyard condition not modelled for this object pair");
    return modelled_as(SelectionKind::every_net);
  }
  if (!selection.class_b.empty()) {
    if (!selection.class_a.empty() && !any_footprint && selection.area.empty() && !selection.has_layer_test &&
        !selection.a_is_via && !selection.a_is_track && selection.exempt_footprints.empty()) {
      return modelled_as(SelectionKind::class_pair);
    }
    return refused(not_modelled);
  }
  if (selection.front_only) {
    if (selection.a_is_track && a_footprints == 0 && b_footprints == 1 && leaves.size() == 3 &&
        !selection.has_layer_test) {
      return modelled_as(SelectionKind::track_pad_courtyard);
    }
    return refused("front courtyard condition not modelled for this object pair");
  }
  if (any_footprint) {
    if (a_footprints > 0 && b_footprints > 0 && a_footprints + b_footprints == leaves.size()) {
      return modelled_as(SelectionKind::footprint_pair);
    }
    return refused(not_modelled);
  }
  if (!selection.area.empty()) {
    if (selection.has_layer_test) return refused("condition not modelled (an area with a layer): " + text);
    return modelled_as(SelectionKind::in_area);
  }
  return modelled_as(selection.class_a.empty() ? SelectionKind::every_net : SelectionKind::one_class);
}

}  // namespace router::app::board_rules_internal
