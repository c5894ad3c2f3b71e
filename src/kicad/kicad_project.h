#pragma once

// The KiCad project beside a board: the `.kicad_pro` design rules and net
// classes, and the `.kicad_dru` custom rules with their conditions. Every
// problem with these files is a finding (RoutingIssue, codes "PROJECT_..."),
// never an exception.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "routing/model/routing_model.h"

namespace router::kicad {

// ---- Rule conditions ---------------------------------------------------------

// The tree of a custom rule's condition text, such as
// A.NetClass == 'HV' && A.insideCourtyard('U1'). Text outside the small
// grammar read here is kept whole as Unsupported.
struct RuleCondition {
  enum class Kind : uint8_t {
    Always = 0,
    NetClass = 1,
    Layer = 2,
    Type = 3,
    InsideArea = 4,
    Courtyard = 5,
    FrontCourtyard = 6,
    MemberOfFootprint = 7,
    SameNet = 8,
    Not = 9,
    And = 10,
    Or = 11,
    Unsupported = 12,
  };

  Kind kind = Kind::Always;
  std::string item;   // "A" or "B" for tests; empty otherwise
  std::string value;  // quoted operand, the other object for SameNet, the whole text for Unsupported
  bool negated = false;
  std::vector<RuleCondition> children;  // Not: one; And, Or: left and right
};

// Conditions nested deeper than this (parentheses, negations and chained
// operators alike) are Unsupported, so that no text can exhaust the stack.
inline constexpr int kMaxRuleConditionDepth = 64;

RuleCondition ParseRuleCondition(std::string_view text);

// ---- Custom rules file ---------------------------------------------------------

struct CustomRuleConstraint {
  std::string kind;  // with " (value not read)" once per unread value
  std::optional<int64_t> min;
  std::optional<int64_t> opt;
  std::optional<int64_t> max;
  std::vector<std::string> disallowed;  // kind "disallow" only
};

struct CustomRule {
  std::string name;  // "(unnamed)" when the rule gives none
  std::vector<CustomRuleConstraint> constraints;
  std::string condition_text;
  RuleCondition condition;
  std::string layer;
};

struct CustomRulesResult {
  std::vector<CustomRule> rules;
  std::vector<routing::RoutingIssue> issues;
};

// Reads a `.kicad_dru` text; file_name appears only in messages.
CustomRulesResult ParseCustomRules(std::string_view text, const std::string& file_name);
// The finding that lists the file's rules by name; empty when there are none.
std::optional<routing::RoutingIssue> CustomRulesIssue(std::string_view text, const std::string& file_name);

// ---- Project rules and net classes ----------------------------------------------

struct NetClassRules {
  std::string name;
  std::optional<int64_t> track_width;
  std::optional<int64_t> clearance;
  std::optional<int64_t> via_diameter;
  std::optional<int64_t> via_drill;
};

struct NetClassPattern {
  std::string pattern;
  std::string net_class;
};

// Lengths in nanometres; absent when the project does not state them.
struct ProjectRules {
  std::optional<int64_t> track_width;
  std::optional<int64_t> clearance;
  std::optional<int64_t> via_diameter;
  std::optional<int64_t> via_drill;
  std::optional<int64_t> min_hole_to_hole;
  std::optional<int64_t> min_clearance;
  std::optional<int64_t> min_track_width;
  std::optional<int64_t> min_via_diameter;
  std::vector<routing::RoutingIssue> raised;
  std::optional<int64_t> min_hole_clearance;
  std::optional<int64_t> min_copper_edge_clearance;
  std::optional<int64_t> solder_mask_to_copper_clearance;
  bool solder_mask_bridge_ignored = false;
  std::string default_class;
  std::vector<routing::RoutingIssue> unsupported;
  std::vector<NetClassRules> net_classes;
  std::vector<NetClassPattern> patterns;
  std::vector<std::pair<std::string, std::string>> assignments;  // (net name, class name)
  std::vector<CustomRule> custom_rules;
  std::string custom_rules_file;

  // True when a default-class dimension, min_hole_to_hole or min_clearance is stated.
  bool Any() const;
};

struct ProjectReadResult {
  std::optional<ProjectRules> rules;
  std::filesystem::path project_path;
  std::vector<routing::RoutingIssue> issues;

  bool Found() const { return rules.has_value(); }
};

// Reads the `.kicad_pro` and `.kicad_dru` beside a board file.
ProjectReadResult ReadProjectRules(const std::filesystem::path& board_path);
// Reads one project text.
ProjectReadResult ParseProjectRules(std::string_view text, const std::filesystem::path& project_path);

// KiCad's net-class patterns: a wildcard match (* and ?) or else a regular
// expression over the whole net name.
bool NetClassPatternMatches(std::string_view pattern, std::string_view net_name);
// The class of a net: its explicit assignment, else the first matching
// pattern, else the project's default class.
std::string ResolveNetClass(const ProjectRules& rules, std::string_view net_name);

}  // namespace router::kicad
