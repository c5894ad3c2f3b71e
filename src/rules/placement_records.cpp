#include "rules/placement_records.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace router::rules {

namespace {

using routing::PlacementRules;
using routing::SwappablePins;

constexpr int64_t kNanometresPerMillimetre = 1000000;

std::string Joined(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// Millimetres with at most six decimals and no trailing zeros, the form
// PartCap reads back exactly.
std::string PartCapText(const std::string& reference, int64_t cap) {
  std::string fraction = std::to_string(cap % kNanometresPerMillimetre);
  fraction.insert(0, 6 - std::min<size_t>(fraction.size(), 6), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = reference + "=" + std::to_string(cap / kNanometresPerMillimetre);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Cut at every separator, spaces removed anywhere in a piece, empty pieces
// dropped. Tabs and line breaks stay.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };
  for (char ch : text) {
    if (ch == separator) {
      flush();
    } else if (ch != ' ') {
      piece += ch;
    }
  }
  flush();
  return pieces;
}

bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// "U4=0.3": a reference and a cap of at least 1 nm, at most six digits on
// either side of the point, so the arithmetic cannot overflow.
std::optional<std::pair<std::string, int64_t>> PartCap(std::string_view text) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> name = Split(text.substr(0, equals), ',');
  const std::vector<std::string> value = Split(text.substr(equals + 1), ',');
  if (name.size() != 1 || value.size() != 1) return std::nullopt;
  const std::string& v = value.front();
  const size_t point = v.find('.');
  const std::string whole = point == std::string::npos ? v : v.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : v.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!AllDigits(whole) || !AllDigits(fraction) || whole.size() > 6 || fraction.size() > 6) return std::nullopt;
  fraction.append(6 - fraction.size(), '0');
  const int64_t cap = (whole.empty() ? 0 : std::stoll(whole)) * kNanometresPerMillimetre + std::stoll(fraction);
  if (cap == 0) return std::nullopt;
  return std::make_pair(name.front(), cap);
}

// "J1:2,3,4": a part and two pins or more.
std::optional<SwappablePins> PinGroup(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> part = Split(text.substr(0, colon), ',');
  SwappablePins group;
  if (!part.empty()) group.part = part.front();
  group.pins = Split(text.substr(colon + 1), ',');
  if (group.part.empty() || group.pins.size() < 2) return std::nullopt;
  return group;
}

const Footprint* PartNamed(const Board& board, const std::string& reference) {
  for (const Footprint& footprint : board.footprints) {
    if (footprint.reference == reference) return &footprint;
  }
  return nullptr;
}

bool HasPin(const Footprint& footprint, const std::string& pin) {
  return std::any_of(footprint.pads.begin(), footprint.pads.end(),
                     [&](const Pad& pad) { return pad.number == pin; });
}

const ParameterValue* Parameter(const Registry& registry, std::string_view id, const char* name) {
  const RuleEntry* entry = registry.FindActive(id);
  if (entry == nullptr) return nullptr;
  auto found = entry->parameters.find(name);
  return found == entry->parameters.end() ? nullptr : &found->second;
}

// The list of texts of an active record's parameter; empty for anything else.
std::vector<std::string> TextList(const Registry& registry, std::string_view id, const char* name) {
  const ParameterValue* value = Parameter(registry, id, name);
  if (value == nullptr) return {};
  const auto* held = std::get_if<std::vector<std::string>>(&value->value);
  return held != nullptr ? *held : std::vector<std::string>();
}

void ReadFlag(const Registry& registry, std::string_view id, const char* name, bool& field) {
  if (const ParameterValue* value = Parameter(registry, id, name)) {
    const bool* held = std::get_if<bool>(&value->value);
    field = held != nullptr && *held;
  }
}

void ReadInteger(const Registry& registry, std::string_view id, const char* name, int64_t lo, int64_t hi,
                 int64_t& field) {
  if (const ParameterValue* value = Parameter(registry, id, name)) {
    const int64_t* held = std::get_if<int64_t>(&value->value);
    field = std::clamp(held != nullptr ? *held : 0, lo, hi);
  }
}

constexpr int64_t kUnbounded = INT64_MAX;

// The placement records' shared design reference.
constexpr const char* kPlacementRef = "Feature 027, F27-FR-010 to F27-FR-014";

}  // namespace

std::vector<RuleRecord> PlacementRecords(const PlacementRules& rules, const std::string& source) {
  std::vector<RuleRecord> records;
  records.reserve(9);
  auto make = [&](const char* id, const char* kernel, std::string doc) -> RuleRecord& {
    RuleRecord record;
    record.id = id;
    record.zone = RuleZone::placement;
    record.kind = RuleKind::weighted;
    record.weight = 1.0;
    record.source = source;
    record.kernel = kernel;
    record.doc = std::move(doc);
    record.ref = kPlacementRef;
    records.push_back(std::move(record));
    return records.back();
  };
  std::vector<std::string> caps;
  for (const auto& [reference, cap] : rules.part_caps) caps.push_back(PartCapText(reference, cap));
  make("placement.nudge", "placement_nudge",
       "The router may move an unlocked part within the cap; a cap of 0 is one body length (the longer side of its "
       "courtyard, or of its pads without one). part_caps gives single parts their own, in millimetres: "
       "\"U4=0.3\".")
      .parameters = {{"enabled", FlagValue(rules.nudge)},
                     {"cap", LengthValue(rules.cap)},
                     {"part_caps", NamesValue(std::move(caps))}};
  make("placement.rotate", "placement_rotate",
       "The router may rotate an unlocked part about its centre in steps of 45 or 90 degrees, or by any angle.")
      .parameters = {{"enabled", FlagValue(rules.rotate)},
                     {"step", NameValue(std::string(routing::RotationStepName(rules.rotation_step)))}};
  make("placement.flip", "placement_flip", "The router may move an unlocked part to the other side of the board.")
      .parameters = {{"enabled", FlagValue(rules.flip)}};
  make("placement.swap", "placement_swap",
       "The router may exchange the places of two parts declared equal (placement.equivalent); capped: whether the "
       "swap is held to placement.nudge's cap. Overlap, the outline and keepouts judge it either way.")
      .parameters = {{"enabled", FlagValue(rules.swap)}, {"capped", FlagValue(rules.swap_capped)}};
  make("placement.reassign", "placement_reassign",
       "The router may exchange nets among pins declared swappable (placement.swappable_pins); the board is then "
       "ahead of its schematic until the change list is applied.")
      .parameters = {{"enabled", FlagValue(rules.reassign)}};
  make("placement.lock", "placement_lock",
       "Parts the router never moves, by reference, besides those KiCad locks and those the designer's copper "
       "reaches.")
      .parameters = {{"parts", NamesValue(rules.locked_parts)}};
  std::vector<std::string> groups;
  for (const auto& group : rules.equivalent_groups) groups.push_back(Joined(group, ','));
  make("placement.equivalent", "placement_equivalent",
       "Parts the designer declares equal, one group to an entry: \"R3,R7\". The router never decides it.")
      .parameters = {{"groups", NamesValue(std::move(groups))}};
  std::vector<std::string> pins;
  for (const SwappablePins& group : rules.swappable_pins) pins.push_back(group.part + ":" + Joined(group.pins, ','));
  make("placement.swappable_pins", "placement_swappable_pins",
       "Pins of one part among which nets may be exchanged, one group to an entry: \"J1:2,3,4\". The router never "
       "decides it.")
      .parameters = {{"groups", NamesValue(std::move(pins))}};
  make("placement.dead_end", "placement_dead_end",
       "Where a dead end looks for parts to move: a blocking net's pads within near of where an open connection's "
       "search was turned back, the search a diagnosis makes in a corridor this wide about the connection; and how "
       "many transactions it may run.")
      .parameters = {{"near", LengthValue(rules.dead_end_near)},
                     {"corridor", LengthValue(rules.dead_end_corridor)},
                     {"budget", CountValue(rules.dead_end_budget)}};
  return records;
}

PlacementRules DerivePlacementRules(const Registry& registry, const Board* board) {
  PlacementRules rules;
  ReadFlag(registry, "placement.nudge", "enabled", rules.nudge);
  ReadFlag(registry, "placement.rotate", "enabled", rules.rotate);
  ReadFlag(registry, "placement.flip", "enabled", rules.flip);
  ReadFlag(registry, "placement.swap", "enabled", rules.swap);
  ReadFlag(registry, "placement.reassign", "enabled", rules.reassign);
  ReadInteger(registry, "placement.nudge", "cap", 0, kUnbounded, rules.cap);
  ReadFlag(registry, "placement.swap", "capped", rules.swap_capped);
  ReadInteger(registry, "placement.dead_end", "near", 0, kUnbounded, rules.dead_end_near);
  ReadInteger(registry, "placement.dead_end", "corridor", 0, kUnbounded, rules.dead_end_corridor);
  ReadInteger(registry, "placement.dead_end", "budget", 0, 1000000, rules.dead_end_budget);

  for (const std::string& item : TextList(registry, "placement.nudge", "part_caps")) {
    std::optional<std::pair<std::string, int64_t>> cap = PartCap(item);
    if (!cap) continue;
    if (board != nullptr && PartNamed(*board, cap->first) == nullptr) continue;
    rules.part_caps[cap->first] = cap->second;
  }
  if (const ParameterValue* step = Parameter(registry, "placement.rotate", "step")) {
    const std::string* text = std::get_if<std::string>(&step->value);
    if (text != nullptr) {
      if (std::optional<routing::RotationStep> named = routing::RotationStepFromName(*text)) {
        rules.rotation_step = *named;
      }
    }
  }
  for (const std::string& item : TextList(registry, "placement.lock", "parts")) {
    if (board != nullptr && PartNamed(*board, item) == nullptr) continue;
    rules.locked_parts.push_back(item);
  }
  for (const std::string& item : TextList(registry, "placement.equivalent", "groups")) {
    std::vector<std::string> group = Split(item, ',');
    if (board != nullptr) {
      std::erase_if(group, [&](const std::string& name) { return PartNamed(*board, name) == nullptr; });
    }
    if (group.size() >= 2) rules.equivalent_groups.push_back(std::move(group));
  }
  for (const std::string& item : TextList(registry, "placement.swappable_pins", "groups")) {
    std::optional<SwappablePins> group = PinGroup(item);
    if (!group) continue;
    if (board != nullptr) {
      const Footprint* footprint = PartNamed(*board, group->part);
      if (footprint == nullptr) continue;
      std::erase_if(group->pins, [&](const std::string& pin) { return !HasPin(*footprint, pin); });
      if (group->pins.size() < 2) continue;
    }
    rules.swappable_pins.push_back(std::move(*group));
  }
  return rules;
}

uint64_t CheckPlacementRecords(Registry& registry, const Board& board) {
  uint64_t notes = 0;
  auto note = [&](std::string_view id, std::string message) {
    registry.Note(id, "refused: " + message);
    ++notes;
  };
  auto no_part = [](const std::string& name) { return "no part " + name + " on this board"; };

  for (const std::string& item : TextList(registry, "placement.lock", "parts")) {
    if (PartNamed(board, item) == nullptr) note("placement.lock", no_part(item));
  }
  for (const std::string& item : TextList(registry, "placement.nudge", "part_caps")) {
    std::optional<std::pair<std::string, int64_t>> cap = PartCap(item);
    if (!cap) {
      note("placement.nudge", "not a part and a cap in millimetres: \"" + item + "\"");
    } else if (PartNamed(board, cap->first) == nullptr) {
      note("placement.nudge", no_part(cap->first));
    }
  }
  for (const std::string& item : TextList(registry, "placement.equivalent", "groups")) {
    const std::vector<std::string> names = Split(item, ',');
    for (const std::string& name : names) {
      if (PartNamed(board, name) == nullptr) {
        note("placement.equivalent", "no part " + name + " on this board (group " + item + ")");
      }
    }
    if (names.size() < 2) note("placement.equivalent", "a group of fewer than two parts: \"" + item + "\"");
  }
  for (const std::string& item : TextList(registry, "placement.swappable_pins", "groups")) {
    std::optional<SwappablePins> group = PinGroup(item);
    if (!group) {
      note("placement.swappable_pins", "not a part and two pins or more: \"" + item + "\"");
      continue;
    }
    const Footprint* footprint = PartNamed(board, group->part);
    if (footprint == nullptr) {
      note("placement.swappable_pins", no_part(group->part));
      continue;
    }
    for (const std::string& pin : group->pins) {
      if (!HasPin(*footprint, pin)) {
        note("placement.swappable_pins", "no pin " + group->part + ":" + pin + " on this board");
      }
    }
  }
  if (const ParameterValue* step = Parameter(registry, "placement.rotate", "step")) {
    const std::string* held = std::get_if<std::string>(&step->value);
    const std::string text = held != nullptr ? *held : std::string();
    if (!routing::RotationStepFromName(text)) {
      note("placement.rotate", "step " + text + " is none of 45, 90, any; 90 applies");
    }
  }
  return notes;
}

}  // namespace router::rules
