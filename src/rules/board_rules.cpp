#include "rules/board_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "rules/board_routing.h"
#include "rules/board_rules_internal.h"

namespace router::app {

using board_rules_internal::Selection;
using board_rules_internal::SelectionKind;
using Status = CustomRuleOutcome::Status;

namespace {

// The pair clearances the router models at most.
constexpr size_t kMaxPairClearances = 64;

std::string Nanometres(int64_t length) { return std::to_string(length) + " nm"; }

std::string Join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += texts[i];
  }
  return joined;
}

// One resolution's view of the board: every net that takes part in rules,
// with its class resolved once (class patterns may be regular expressions).
struct Resolution {
  const Board& board;
  const kicad::ProjectRules& project;
  const RuleDefaults& defaults;
  std::vector<std::pair<int32_t, std::string>> nets;  // (code, class), board order

  std::vector<int32_t> NetsOfClass(const std::string& name, bool sorted) const {
    std::vector<int32_t> codes;
    for (const auto& [code, net_class] : nets) {
      if (net_class == name) codes.push_back(code);
    }
    if (sorted) std::sort(codes.begin(), codes.end());
    return codes;
  }

  bool ClassMatchesAny(const std::string& name) const {
    return std::any_of(nets.begin(), nets.end(), [&](const auto& net) { return net.second == name; });
  }
};

CustomRuleOutcome Outcome(const kicad::CustomRule& rule, Status status, std::string reason) {
  return CustomRuleOutcome{rule.name, status, std::move(reason)};
}

CustomRuleOutcome Unmodelled(const kicad::CustomRule& rule, const char* heading,
                             const std::vector<std::string>& kinds) {
  std::string reason = heading;
  for (const std::string& kind : kinds) reason += " " + kind;
  return Outcome(rule, Status::unsupported, std::move(reason));
}

CustomRuleOutcome ApplyToNets(const kicad::CustomRule& rule, const std::vector<int32_t>& nets,
                              const std::string& label, const Selection& selection, const RuleDefaults& defaults,
                              BoardRuleSet& set) {
  if (nets.empty()) return Outcome(rule, Status::inert, label + " matches no net");
  const std::string count = std::to_string(nets.size());
  if (selection.has_layer_test) {
    return Outcome(rule, Status::unsupported,
                   "per-layer numbers are not modelled (" + count + " net(s) in " + label + ")");
  }
  const int32_t largest = *std::max_element(nets.begin(), nets.end());
  if (static_cast<size_t>(largest) >= set.net_rules.size()) set.net_rules.resize(static_cast<size_t>(largest) + 1);

  // Raises the current value to the min, then lowers it to the max; an opt
  // replaces it outright.
  const auto adjust = [](int64_t current, const kicad::CustomRuleConstraint& constraint) {
    if (constraint.opt) return *constraint.opt;
    if (constraint.min) current = std::max(current, *constraint.min);
    if (constraint.max) current = std::min(current, *constraint.max);
    return current;
  };
  const auto current_or = [](int64_t value, int64_t fallback) { return value < 1 ? fallback : value; };

  std::vector<std::string> texts;
  std::vector<std::string> unmodelled;
  for (const kicad::CustomRuleConstraint& constraint : rule.constraints) {
    int64_t last = 0;
    if (constraint.kind == "track_width" && !selection.a_is_via) {
      for (int32_t net : nets) {
        routing::NetRule& entry = set.net_rules[static_cast<size_t>(net)];
        entry.width = adjust(current_or(entry.width, defaults.track_width), constraint);
        if (constraint.min) entry.minimum_width = std::max(entry.minimum_width, *constraint.min);
        last = entry.width;
      }
      texts.push_back("width " + Nanometres(last));
    } else if (constraint.kind == "clearance" && !selection.a_is_via && (constraint.opt || constraint.min)) {
      const int64_t value = constraint.opt ? *constraint.opt : *constraint.min;
      for (int32_t net : nets) set.net_rules[static_cast<size_t>(net)].clearance = value;
      texts.push_back("clearance " + Nanometres(value));
    } else if (constraint.kind == "via_diameter" && !selection.a_is_track) {
      for (int32_t net : nets) {
        routing::NetRule& entry = set.net_rules[static_cast<size_t>(net)];
        entry.via_diameter = adjust(current_or(entry.via_diameter, defaults.via_diameter), constraint);
        last = entry.via_diameter;
      }
      texts.push_back("via " + Nanometres(last));
    } else if (constraint.kind == "hole_size" && !selection.a_is_track) {
      for (int32_t net : nets) {
        routing::NetRule& entry = set.net_rules[static_cast<size_t>(net)];
        entry.via_drill = adjust(current_or(entry.via_drill, defaults.via_drill), constraint);
        last = entry.via_drill;
      }
      texts.push_back("drill " + Nanometres(last));
    } else {
      unmodelled.push_back(constraint.kind);
    }
  }
  if (!unmodelled.empty()) return Unmodelled(rule, "constraint(s) not modelled by net:", unmodelled);
  std::string reason = count + " net(s) in " + label + ":";
  for (const std::string& text : texts) reason += " " + text;
  return Outcome(rule, Status::applied, std::move(reason));
}

std::vector<Point> OnBoard(const Board& board, const Footprint& footprint, const std::vector<Point>& outline) {
  std::vector<Point> points;
  points.reserve(outline.size());
  for (const Point& point : outline) points.push_back(board.FootprintBoardPosition(footprint, point));
  return points;
}

const Footprint* FootprintNamed(const Board& board, const std::string& reference) {
  const auto found = std::find_if(board.footprints.begin(), board.footprints.end(),
                                  [&](const Footprint& footprint) { return footprint.reference == reference; });
  return found == board.footprints.end() ? nullptr : &*found;
}

CustomRuleOutcome ApplyToArea(const kicad::CustomRule& rule, const Resolution& resolution,
                              const Selection& selection, BoardRuleSet& set) {
  const Board& board = resolution.board;
  routing::AreaRule area;
  area.name = rule.name;
  std::vector<std::vector<Point>> outlines;  // every polygon the area covers, the area rule's first
  std::vector<std::string> layers;
  if (selection.area_is_courtyard) {
    const Footprint* footprint = FootprintNamed(board, selection.area);
    if (footprint == nullptr || footprint->courtyard_points.size() <= 2) {
      return Outcome(rule, Status::unsupported, "courtyard of " + selection.area + " not found");
    }
    if (footprint->courtyard_polygons.empty()) {
      return Outcome(rule, Status::unsupported, "courtyard of " + selection.area + " is not a closed outline");
    }
    for (const std::vector<Point>& outline : footprint->courtyard_polygons) {
      outlines.push_back(OnBoard(board, *footprint, outline));
    }
    layers.push_back(footprint->layer);
  } else {
    const auto found = std::find_if(board.keepouts.begin(), board.keepouts.end(),
                                    [&](const Keepout& keepout) { return keepout.name == selection.area; });
    if (found == board.keepouts.end() || found->polygon.size() <= 2) {
      return Outcome(rule, Status::unsupported, "rule area " + selection.area + " not found");
    }
    outlines.push_back(found->polygon);
    layers = found->layers;
    if (layers.empty()) {
      for (const Layer& layer : board.layers) {
        if (layer.copper) layers.push_back(layer.name);
      }
    }
  }
  area.polygon = outlines.front();

  std::vector<std::string> texts;
  std::vector<std::string> unmodelled;
  for (const kicad::CustomRuleConstraint& constraint : rule.constraints) {
    if (constraint.kind == "clearance" && !selection.a_is_via && (constraint.opt || constraint.min)) {
      area.clearance = constraint.opt ? *constraint.opt : *constraint.min;
      texts.push_back("clearance " + Nanometres(*area.clearance));
    } else if (constraint.kind == "track_width" && !selection.a_is_via && constraint.min && !constraint.opt &&
               !constraint.max) {
      area.track_width_min = *constraint.min;
      texts.push_back("width at least " + Nanometres(*constraint.min));
    } else if (constraint.kind == "via_diameter" && !selection.a_is_track && constraint.max && !constraint.min &&
               !constraint.opt) {
      area.via_diameter_max = *constraint.max;
      texts.push_back("via at most " + Nanometres(*constraint.max));
    } else if (constraint.kind == "disallow" && selection.class_a.empty()) {
      const auto holds = [&](std::initializer_list<std::string_view> items) {
        return std::any_of(constraint.disallowed.begin(), constraint.disallowed.end(), [&](const std::string& item) {
          return std::find(items.begin(), items.end(), item) != items.end();
        });
      };
      const bool tracks = holds({"track"});
      const bool vias = holds({"via", "micro_via", "buried_via"});
      if (tracks || vias) {
        // Every outline of a courtyard is kept clear, not only the first.
        for (const std::vector<Point>& outline : outlines) {
          set.keepouts.push_back(Keepout{layers, outline, "rule " + rule.name, rule.name, tracks, vias, false, ""});
        }
      }
      texts.push_back("no " + Join(constraint.disallowed, ",") + " inside");
    } else {
      unmodelled.push_back(constraint.kind);
    }
  }
  if (!unmodelled.empty()) return Unmodelled(rule, "constraint(s) not modelled by area:", unmodelled);

  if (!selection.class_a.empty()) area.nets = resolution.NetsOfClass(selection.class_a, true);
  if (area.clearance || area.track_width_min || area.via_diameter_max) {
    if (selection.area_is_courtyard) area.layers = layers;
    for (size_t i = 1; i < outlines.size(); ++i) {
      routing::AreaRule copy = area;
      copy.polygon = outlines[i];
      set.area_rules.push_back(std::move(copy));
    }
    set.area_rules.push_back(std::move(area));
  }

  std::string reason;
  if (!selection.class_a.empty()) reason += "class " + selection.class_a + " ";
  reason += selection.area_is_courtyard ? "inside the courtyard of " : "inside ";
  reason += selection.area + ":";
  for (const std::string& text : texts) reason += " " + text;
  for (const std::string& exempt : selection.exempt_footprints) {
    reason += "; " + exempt + "'s own copper exempt, none of which this router lays";
  }
  return Outcome(rule, Status::applied, std::move(reason));
}

CustomRuleOutcome ApplyTrackPadCourtyard(const kicad::CustomRule& rule, const Board& board,
                                         const Selection& selection, BoardRuleSet& set) {
  const Footprint* courtyard = FootprintNamed(board, selection.area);
  const Footprint* pads = FootprintNamed(board, selection.footprint);
  if (courtyard == nullptr || pads == nullptr) {
    return Outcome(rule, Status::unsupported, "named footprint not found");
  }
  if (rule.constraints.size() != 1 || rule.constraints[0].kind != "clearance" || !rule.constraints[0].min ||
      rule.constraints[0].opt || rule.constraints[0].max) {
    return Outcome(rule, Status::unsupported, "track/pad courtyard supports a clearance minimum only");
  }
  const int64_t minimum = *rule.constraints[0].min;
  const std::string layer = courtyard->layer == "B.Cu" ? "B.CrtYd" : "F.CrtYd";
  const std::vector<std::string>& unreadable = courtyard->courtyard_inexact_layers;
  const std::vector<std::string>& named = courtyard->courtyard_polygon_layers;
  const bool layers_named = std::any_of(named.begin(), named.end(), [](const std::string& n) { return !n.empty(); });
  if (std::find(unreadable.begin(), unreadable.end(), layer) != unreadable.end() ||
      (!courtyard->courtyard_closed && !layers_named)) {
    return Outcome(rule, Status::unsupported, "front courtyard is incomplete or its shape is unsupported");
  }
  std::vector<routing::AreaRule> rules;
  for (size_t i = 0; i < courtyard->courtyard_polygons.size(); ++i) {
    if (!named.empty() && (i >= named.size() || named[i] != layer)) continue;
    routing::AreaRule area;
    area.name = rule.name;
    area.polygon = OnBoard(board, *courtyard, courtyard->courtyard_polygons[i]);
    area.clearance = minimum;
    area.pad_footprint = pads->reference;
    rules.push_back(std::move(area));
  }
  if (rules.empty()) return Outcome(rule, Status::inert, "footprint has no front courtyard");
  for (routing::AreaRule& area : rules) set.area_rules.push_back(std::move(area));
  return Outcome(rule, Status::applied,
                 "track to pads of " + pads->reference + " when copper intersects its " + layer + ": clearance " +
                     Nanometres(minimum));
}

CustomRuleOutcome ApplyClassPair(const kicad::CustomRule& rule, const Resolution& resolution,
                                 const Selection& selection, BoardRuleSet& set) {
  std::vector<int32_t> first = resolution.NetsOfClass(selection.class_a, true);
  std::vector<int32_t> second = resolution.NetsOfClass(selection.class_b, true);
  int64_t value = 0;
  std::vector<std::string> unmodelled;
  for (const kicad::CustomRuleConstraint& constraint : rule.constraints) {
    if (constraint.kind == "clearance" && constraint.opt) {
      value = *constraint.opt;
    } else if (constraint.kind == "clearance" && constraint.min) {
      value = *constraint.min;
    } else {
      unmodelled.push_back(constraint.kind);
    }
  }
  if (!unmodelled.empty() || value <= 0) {
    return Unmodelled(rule, "constraint(s) not modelled between two classes:", unmodelled);
  }
  if (set.pair_clearances.size() >= kMaxPairClearances) {
    return Outcome(rule, Status::unsupported, "more than 64 rules between classes are not modelled");
  }
  std::string reason = "between class " + selection.class_a + " (" + std::to_string(first.size()) +
                       " net(s)) and class " + selection.class_b + " (" + std::to_string(second.size()) +
                       " net(s)): clearance " + Nanometres(value);
  set.pair_clearances.push_back(routing::NetPairClearance{rule.name, std::move(first), std::move(second), value});
  return Outcome(rule, Status::applied, std::move(reason));
}

CustomRuleOutcome EvaluateConjunction(const kicad::CustomRule& rule, const Resolution& resolution, BoardRuleSet& set) {
  std::vector<std::string> required;
  board_rules_internal::RequiredClasses(rule.condition, required);
  for (const std::string& name : required) {
    if (!resolution.ClassMatchesAny(name)) return Outcome(rule, Status::inert, "class " + name + " matches no net");
  }
  const Selection selection = board_rules_internal::Classify(rule);
  if (selection.kind == SelectionKind::not_modelled) return Outcome(rule, Status::unsupported, selection.reason);

  const bool hole_rule = !rule.constraints.empty() &&
                         std::all_of(rule.constraints.begin(), rule.constraints.end(),
                                     [](const kicad::CustomRuleConstraint& c) { return c.kind == "hole_to_hole"; });
  if (hole_rule) {
    if (selection.kind != SelectionKind::every_net || selection.a_is_track || selection.same_net ||
        selection.a_is_via != selection.b_is_via) {
      return Outcome(rule, Status::unsupported, "hole spacing not modelled for: " + rule.condition_text);
    }
    int64_t minimum = 0;
    for (const kicad::CustomRuleConstraint& constraint : rule.constraints) {
      if (!constraint.min) return Outcome(rule, Status::unsupported, "hole_to_hole without a minimum");
      minimum = std::max(minimum, *constraint.min);
    }
    set.hole_spacings.push_back(routing::HoleSpacing{selection.a_is_via, selection.different_nets, minimum});
    std::string reason = selection.a_is_via ? "via holes" : "holes";
    if (selection.different_nets) reason += " of different nets";
    return Outcome(rule, Status::applied, reason + " at least " + Nanometres(minimum) + " apart, drill to drill");
  }
  if (selection.b_is_via || selection.same_net) {
    return Outcome(rule, Status::unsupported, "condition not modelled: " + rule.condition_text);
  }
  if (!rule.layer.empty()) {
    return Outcome(rule, Status::unsupported, "rule scoped to layer " + rule.layer + " is not modelled");
  }
  switch (selection.kind) {
    case SelectionKind::in_area:
      return ApplyToArea(rule, resolution, selection, set);
    case SelectionKind::footprint_pair:
      return Outcome(rule, Status::inert, "between a footprint's own copper, none of which this router lays");
    case SelectionKind::track_pad_courtyard:
      return ApplyTrackPadCourtyard(rule, resolution.board, selection, set);
    case SelectionKind::class_pair:
      return ApplyClassPair(rule, resolution, selection, set);
    default:
      break;
  }
  std::vector<int32_t> nets;
  std::string label;
  if (selection.kind == SelectionKind::one_class) {
    nets = resolution.NetsOfClass(selection.class_a, false);
    label = "class " + selection.class_a;
  } else {
    for (const auto& net : resolution.nets) nets.push_back(net.first);
    label = "every net";
  }
  return ApplyToNets(rule, nets, label, selection, resolution.defaults, set);
}

// Alternatives of a split rule, each evaluated as a rule of its own.
CustomRuleOutcome EvaluateAlternatives(const kicad::CustomRule& rule, const Resolution& resolution,
                                       BoardRuleSet& set) {
  const std::vector<kicad::RuleCondition> alternatives = board_rules_internal::Disjuncts(rule.condition, 64);
  if (alternatives.empty()) {
    return Outcome(rule, Status::unsupported, "condition not read: " + rule.condition_text);
  }
  std::vector<CustomRuleOutcome> outcomes;
  for (const kicad::RuleCondition& alternative : alternatives) {
    kicad::CustomRule part = rule;
    part.condition = alternative;
    outcomes.push_back(EvaluateConjunction(part, resolution, set));
  }
  std::vector<std::string> reasons;
  const bool all_inert = std::all_of(outcomes.begin(), outcomes.end(),
                                     [](const CustomRuleOutcome& o) { return o.status == Status::inert; });
  bool unsupported = false;
  for (const CustomRuleOutcome& outcome : outcomes) {
    if (!all_inert && outcome.status == Status::inert) continue;
    reasons.push_back(outcome.reason);
    unsupported = unsupported || outcome.status == Status::unsupported;
  }
  const Status status = all_inert ? Status::inert : unsupported ? Status::unsupported : Status::applied;
  return Outcome(rule, status, Join(reasons, "; "));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string_view StatusName(CustomRuleOutcome::Status status) {
  switch (status) {
    case Status::applied:
      return "applied";
    case Status::inert:
      return "inert";
    default:
      return "unsupported";
  }
}

void BoardRuleSet::ApplyTo(routing::RoutingConfig& config) const {
  config.net_rules = net_rules;
  config.pair_clearances = pair_clearances;
  config.spacing_rules = hole_spacings;
  config.area_rules = area_rules;
  config.keepouts = keepouts;
  // The set builds its net lists ascending already; the engine's lookups
  // search them by lower bound, so they are held to that order here too.
  routing::SortRuleNetLists(config);
}

int64_t BoardRuleSet::UnsupportedCount() const {
  return static_cast<int64_t>(std::count_if(outcomes.begin(), outcomes.end(), [](const CustomRuleOutcome& outcome) {
    return outcome.status != Status::applied && outcome.status != Status::inert;
  }));
}

BoardRuleSet ResolveBoardRules(const Board& board, const kicad::ProjectRules& rules, const RuleDefaults& defaults,
                               bool ignore_net_classes, bool ignore_custom_rules) {
  BoardRuleSet set;
  if (!ignore_net_classes) set.net_rules = NetRulesFromClasses(board, rules);
  if (rules.min_hole_to_hole && *rules.min_hole_to_hole > 0) {
    set.hole_spacings.push_back(routing::HoleSpacing{false, false, *rules.min_hole_to_hole});
  }
  if (ignore_custom_rules) return set;

  Resolution resolution{board, rules, defaults, {}};
  if (!rules.custom_rules.empty()) {
    for (const Net& net : board.nets) {
      if (net.code > 0 && !net.name.empty()) {
        resolution.nets.emplace_back(net.code, kicad::ResolveNetClass(rules, net.name));
      }
    }
  }

  // later_clearance[i]: a rule after i classifies as anything but a
  // track-to-pad courtyard rule and has a clearance constraint.
  const size_t count = rules.custom_rules.size();
  std::vector<SelectionKind> kinds(count);
  std::vector<bool> later_clearance(count, false);
  for (size_t i = 0; i < count; ++i) kinds[i] = board_rules_internal::Classify(rules.custom_rules[i]).kind;
  for (size_t i = count; i-- > 1;) {
    const kicad::CustomRule& later = rules.custom_rules[i];
    const bool clearance = std::any_of(later.constraints.begin(), later.constraints.end(),
                                       [](const kicad::CustomRuleConstraint& c) { return c.kind == "clearance"; });
    later_clearance[i - 1] =
        later_clearance[i] || (kinds[i] != SelectionKind::track_pad_courtyard && clearance);
  }

  for (size_t i = 0; i < count; ++i) {
    const kicad::CustomRule& rule = rules.custom_rules[i];
    CustomRuleOutcome outcome;
    if (kinds[i] == SelectionKind::track_pad_courtyard && later_clearance[i]) {
      outcome = Outcome(rule, Status::unsupported,
                        "later clearance rule precedence is not modelled for this track/pad pair");
    } else if (board_rules_internal::ContainsOr(rule.condition)) {
      outcome = EvaluateAlternatives(rule, resolution, set);
    } else {
      outcome = EvaluateConjunction(rule, resolution, set);
    }
    if (ignore_net_classes && outcome.status == Status::applied &&
        (outcome.reason.find(" net(s) in ") != std::string::npos || StartsWith(outcome.reason, "between class "))) {
      outcome.status = Status::unsupported;
      outcome.reason = "dropped with the net classes (--ignore-net-classes)";
    }
    set.outcomes.push_back(std::move(outcome));
  }
  if (ignore_net_classes) {
    set.net_rules.clear();
    set.pair_clearances.clear();
  }
  return set;
}

}  // namespace router::app
