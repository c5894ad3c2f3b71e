#pragma once

// The condition analysis behind board rule resolution, open to its tests:
// splitting a custom rule's condition into alternatives, flattening one
// alternative into leaf tests and classifying the leaves into what the
// router can model.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kicad/kicad_project.h"

namespace router::app::board_rules_internal {

enum class SelectionKind : uint8_t {
  every_net = 0,
  one_class = 1,
  in_area = 2,
  footprint_pair = 3,
  track_pad_courtyard = 4,
  class_pair = 5,
  not_modelled = 6,
};

// A text counts as set when it is not empty.
struct Selection {
  SelectionKind kind = SelectionKind::not_modelled;
  std::string class_a;
  std::string class_b;
  std::string area;  // a rule area's name or a footprint reference
  bool area_is_courtyard = false;
  bool front_only = false;
  std::string footprint;  // named by B.memberOfFootprint (the last one)
  bool a_is_via = false;
  bool a_is_track = false;
  bool b_is_via = false;
  bool different_nets = false;
  bool same_net = false;
  bool has_layer_test = false;
  std::vector<std::string> exempt_footprints;
  std::string reason;  // empty unless not modelled
};

bool ContainsOr(const kicad::RuleCondition& condition);
// Empty when an alternative count passes the limit at any level, or a
// negation holds an or.
std::vector<kicad::RuleCondition> Disjuncts(const kicad::RuleCondition& condition, uint64_t limit);
bool FlattenConjunction(const kicad::RuleCondition& condition,
                        std::vector<std::reference_wrapper<const kicad::RuleCondition>>& leaves);
void RequiredClasses(const kicad::RuleCondition& condition, std::vector<std::string>& classes);
Selection Classify(const kicad::CustomRule& rule);

}  // namespace router::app::board_rules_internal
