#include <cmath>
#include <string>
#include <utility>

#include "rules/kernel_table.h"
#include "rules/rule_texts.h"
#include "rules/rules_model.h"

namespace router::rules {

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

bool IsBuiltin(std::string_view source) { return source.substr(0, kBuiltinPrefix.size()) == kBuiltinPrefix; }

// Ids are compared byte for byte; the length first, so a scan over many ids
// of one family rejects most of them without touching their bytes.
bool SameId(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }


// Whether a hard rule may take the incoming value in place of the held one.
bool Tightens(Strictness strictness, const ParameterValue& held, const ParameterValue& incoming) {
  switch (strictness) {
    case Strictness::LargerIsStricter:
      return NumericReading(incoming) > NumericReading(held);
    case Strictness::SmallerIsStricter:
      return NumericReading(incoming) < NumericReading(held);
    case Strictness::FalseIsStricter:
      return !FlagReading(incoming);
    case Strictness::TrueIsStricter:
      return FlagReading(incoming);
    case Strictness::Preference:
      return true;
    default:
      return false;
  }
}

// A weight that is not a number never equals anything, itself included.
bool SameWeight(const std::optional<double>& held, double incoming) {
  return held.has_value() && !std::isnan(*held) && !std::isnan(incoming) && *held == incoming;
}

// The checks a new rule meets: its kernel must exist and every parameter
// must be one of the kernel's, in the kernel's unit. The first failure in
// name order is the one reported.
void CheckNewEntry(RuleEntry& entry, const RuleRecord& record, const KernelSchema* kernel) {
  if (kernel == nullptr) {
    entry.status = RuleStatus::unsupported;
    entry.reason = "no kernel named " + record.kernel;
    return;
  }
  for (const auto& [name, value] : record.parameters) {
    const ParameterSchema* parameter = FindParameter(*kernel, name);
    if (parameter == nullptr) {
      entry.status = RuleStatus::unsupported;
      entry.reason = "kernel " + record.kernel + " takes no parameter " + name;
      return;
    }
    if (parameter->unit != value.unit) {
      entry.status = RuleStatus::unsupported;
      entry.reason = "parameter " + name + " is in the wrong unit";
      return;
    }
  }
}

void MergeInto(RuleEntry& entry, RuleRecord& record, const KernelSchema& kernel) {
  const std::string& source = record.source;
  bool changed = false;
  for (auto& [name, incoming] : record.parameters) {
    const ParameterSchema* parameter = FindParameter(kernel, name);
    if (parameter == nullptr) {
      entry.notes.push_back("refused from " + source + ": kernel " + record.kernel + " takes no parameter " +
                            name);
      continue;
    }
    auto held = entry.parameters.find(name);
    if (held == entry.parameters.end()) {
      entry.parameters.emplace(name, std::move(incoming));
      changed = true;
      continue;
    }
    if (held->second == incoming) continue;
    if (entry.kind != RuleKind::hard || Tightens(parameter->strictness, held->second, incoming)) {
      held->second = std::move(incoming);
      changed = true;
      continue;
    }
    entry.notes.push_back("refused from " + source + ": " + name + " " + ParameterText(held->second) + " -> " +
                          ParameterText(incoming) + " loosens a hard rule");
  }
  const bool reweighted =
      record.weight.has_value() && entry.kind != RuleKind::hard && !SameWeight(entry.weight, *record.weight);
  if (changed || reweighted) {
    entry.notes.push_back("overridden by " + source);
    entry.source = source;
    if (record.weight.has_value()) entry.weight = record.weight;
  }
}

}  // namespace

ParameterValue LengthValue(int64_t nanometres) { return {ParameterUnit::Length, nanometres}; }
ParameterValue CountValue(int64_t count) { return {ParameterUnit::Count, count}; }
ParameterValue FlagValue(bool flag) { return {ParameterUnit::Flag, flag}; }
ParameterValue NameValue(std::string name) { return {ParameterUnit::Name, std::move(name)}; }
ParameterValue CoordsValue(std::vector<int64_t> numbers) { return {ParameterUnit::Coords, std::move(numbers)}; }
ParameterValue NamesValue(std::vector<std::string> names) { return {ParameterUnit::Names, std::move(names)}; }

int64_t NumericReading(const ParameterValue& value) {
  const int64_t* number = std::get_if<int64_t>(&value.value);
  return number != nullptr ? *number : 0;
}

bool FlagReading(const ParameterValue& value) {
  const bool* flag = std::get_if<bool>(&value.value);
  return flag != nullptr && *flag;
}

size_t Registry::Position(std::string_view id) const {
  if (positions_.size() == entries.size()) {
    const auto found = positions_.find(id);
    if (found == positions_.end()) return entries.size();
    if (found->second < entries.size() && SameId(entries[found->second].id, id)) return found->second;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (SameId(entries[i].id, id)) return i;
  }
  return entries.size();
}

RuleStatus Registry::Add(RuleRecord record) {
  const KernelSchema* kernel = FindKernel(record.kernel);
  const size_t at = Position(record.id);
  if (at == entries.size()) {
    // Bring the positions up to date first if the list was changed from outside.
    if (positions_.size() != entries.size()) {
      positions_.clear();
      for (size_t i = 0; i < entries.size(); ++i) positions_.emplace(entries[i].id, i);
    }
    RuleEntry entry;
    CheckNewEntry(entry, record, kernel);
    static_cast<RuleRecord&>(entry) = std::move(record);
    positions_.emplace(entry.id, entries.size());
    entries.push_back(std::move(entry));
    return entries.back().status;
  }
  RuleEntry& entry = entries[at];
  if (IsBuiltin(entry.source) && !IsBuiltin(record.source) && record.kernel == entry.kernel) {
    // A built-in rule restated by its run is replaced whole: the run's own
    // values are the rule, not a change to be judged.
    static_cast<RuleRecord&>(entry) = std::move(record);
    return entry.status;
  }
  if (kernel == nullptr || record.kernel != entry.kernel) {
    entry.notes.push_back("refused from " + record.source + ": it names kernel " + record.kernel + ", not " +
                          entry.kernel);
    return entry.status;
  }
  MergeInto(entry, record, *kernel);
  return entry.status;
}

const RuleEntry* Registry::Find(std::string_view id) const {
  const size_t at = Position(id);
  return at == entries.size() ? nullptr : &entries[at];
}

const RuleEntry* Registry::FindActive(std::string_view id) const {
  const RuleEntry* entry = Find(id);
  return entry != nullptr && entry->status == RuleStatus::disabled ? nullptr : entry;
}

void Registry::Note(std::string_view id, std::string note) {
  if (const size_t at = Position(id); at < entries.size()) entries[at].notes.push_back(std::move(note));
}

void Registry::Mark(std::string_view id, RuleStatus status, std::string reason) {
  if (const size_t at = Position(id); at < entries.size()) {
    entries[at].status = status;
    entries[at].reason = std::move(reason);
  }
}

uint64_t CountUnsupportedHard(const Registry& registry) {
  uint64_t count = 0;
  for (const RuleEntry& entry : registry.entries) {
    if (entry.kind == RuleKind::hard && entry.status == RuleStatus::unsupported) ++count;
  }
  return count;
}

std::string_view RuleZoneName(RuleZone zone) {
  switch (zone) {
    case RuleZone::geometry:
      return "geometry";
    case RuleZone::connectivity:
      return "connectivity";
    case RuleZone::package:
      return "package";
    case RuleZone::fabrication:
      return "fabrication";
    case RuleZone::policy:
      return "policy";
    case RuleZone::style:
      return "style";
    case RuleZone::report:
      return "report";
    case RuleZone::placement:
      return "placement";
  }
  return "unknown";
}

std::string_view RuleKindName(RuleKind kind) { return kind == RuleKind::hard ? "hard" : "weighted"; }

std::string_view RuleStatusName(RuleStatus status) {
  switch (status) {
    case RuleStatus::applied:
      return "applied";
    case RuleStatus::inert:
      return "inert";
    case RuleStatus::unsupported:
      return "unsupported";
    case RuleStatus::overridden:
      return "overridden";
    case RuleStatus::refused:
      return "refused";
    case RuleStatus::violated:
      return "violated";
    case RuleStatus::disabled:
      return "disabled";
  }
  return "unknown";
}

}  // namespace router::rules
