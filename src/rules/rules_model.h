#pragma once

// The vocabulary every rule is written in, whoever declares it: a rule
// record (dotted id, zone, kind, optional weight, scope, named parameters,
// source, kernel, description, reference), the registry entry that says what
// became of it, and the declarations rule scripts make.
//
// Every type is a plain value: copies are deep, nothing points into anything
// else, so any value may be kept or handed to another thread. Order is part of
// the outside face (listings, traces), so parameters live in a name-ordered
// map and lists keep their order of arrival.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace router::rules {

enum class RuleZone : int32_t {
  geometry = 0,
  connectivity = 1,
  package = 2,
  fabrication = 3,
  policy = 4,
  style = 5,
  report = 6,
  placement = 7,
};

enum class RuleKind : int32_t {
  hard = 0,
  weighted = 1,
};

// overridden and refused are named for listings only: the registry records
// overrides and refusals as notes, never as a status.
enum class RuleStatus : int32_t {
  applied = 0,
  inert = 1,
  unsupported = 2,
  overridden = 3,
  refused = 4,
  violated = 5,
  disabled = 6,
};

// What a parameter's value means; a value fits a kernel parameter only when
// the two units agree.
enum class ParameterUnit : int32_t {
  Length = 0,  // "length": int64 nanometres
  Count = 1,   // "count": int64 (counts, degrees, permille, seeds)
  Flag = 2,    // "flag"
  Name = 3,    // "name": one string
  Coords = 4,  // "coords": int64 list (x, y pairs, or plain integers)
  Names = 5,   // "names": string list
};
// The kernel table's name for the same enumeration.
using ParameterKind = ParameterUnit;

// Which of two values of a kernel parameter is the stricter rule.
enum class Strictness : int32_t {
  Exact = 0,              // "exact"
  LargerIsStricter = 1,   // "larger is stricter"
  SmallerIsStricter = 2,  // "smaller is stricter"
  FalseIsStricter = 3,    // "false is stricter"
  TrueIsStricter = 4,     // "true is stricter"
  Preference = 5,         // "preference": a setting, not a constraint
};

// The alternatives are in this order on purpose: readers ask for them by
// index (0 integer, 1 flag, 2 text, 3 integer list, 4 text list).
using ParameterData =
    std::variant<int64_t, bool, std::string, std::vector<int64_t>, std::vector<std::string>>;

struct ParameterValue {
  ParameterUnit unit = ParameterUnit::Length;
  ParameterData value;

  // Same unit, same alternative, same contents (lists in order).
  friend bool operator==(const ParameterValue&, const ParameterValue&) = default;
};

// The parameter makers every writer uses; each holds the alternative its
// unit implies.
ParameterValue LengthValue(int64_t nanometres);
ParameterValue CountValue(int64_t count);
ParameterValue FlagValue(bool flag);
ParameterValue NameValue(std::string name);
ParameterValue CoordsValue(std::vector<int64_t> numbers);
ParameterValue NamesValue(std::vector<std::string> names);

// The integer held, or 0 for any other alternative.
int64_t NumericReading(const ParameterValue& value);
// True only for the flag alternative holding true.
bool FlagReading(const ParameterValue& value);

using ParameterMap = std::map<std::string, ParameterValue>;

// Where a rule applies (a script's `when`). A scope holds its operands by
// value, so a tree is copied and destroyed whole.
struct RuleScope {
  enum class Kind : int32_t {
    everything = 0,
    nets = 1,
    net_class = 2,
    inside_area = 3,
    inside_courtyard = 4,
    layers = 5,
    package = 6,
    footprint = 7,
    all_of = 8,
    any_of = 9,
    not_ = 10,
  };

  Kind kind = Kind::everything;
  std::vector<std::string> names;
  std::vector<int32_t> net_codes;  // a nets scope selects these as well as its names
  std::vector<RuleScope> parts;    // operands of all_of, any_of, not_

  friend bool operator==(const RuleScope&, const RuleScope&) = default;
};

struct RuleRecord {
  std::string id;
  RuleZone zone = RuleZone::geometry;
  RuleKind kind = RuleKind::hard;
  std::optional<double> weight;
  RuleScope scope;
  ParameterMap parameters;
  std::string source;
  std::string kernel;
  std::string doc;
  std::string ref;
};

// A registry entry: the record and what became of it.
struct RuleEntry : RuleRecord {
  RuleStatus status = RuleStatus::applied;
  std::string reason;
  std::vector<std::string> notes;  // in order of arrival; never sorted or pruned
};

// The rules of one run: one entry per id, in the order the ids first arrived.
// Entries are changed in place and never removed; lookups scan from the front.
// No locks: whoever shares a registry keeps writes apart from reads.
struct Registry {
  std::vector<RuleEntry> entries;

  // Adds a new rule (checked against the kernel table) or merges the record
  // into the entry of its id; returns the status of that entry afterwards.
  RuleStatus Add(RuleRecord record);
  const RuleEntry* Find(std::string_view id) const;
  // As Find, but null also for a disabled entry.
  const RuleEntry* FindActive(std::string_view id) const;
  void Note(std::string_view id, std::string note);
  void Mark(std::string_view id, RuleStatus status, std::string reason);

 private:
  // The position in `entries` of each id, kept by Add, so that a registry of
  // thousands of per-net rules is built in n log n rather than n^2. Only Add
  // grows `entries`; should the list be changed from outside, the lookups see
  // the sizes disagree and scan the list instead (and never trust a position
  // whose entry has another id).
  std::map<std::string, size_t, std::less<>> positions_;
  size_t Position(std::string_view id) const;  // entries.size() when absent
};

// Hard entries the kernel table cannot carry.
uint64_t CountUnsupportedHard(const Registry& registry);

std::string_view RuleZoneName(RuleZone zone);
std::string_view RuleKindName(RuleKind kind);
std::string_view RuleStatusName(RuleStatus status);

// One statement of a rule script: a rule{...} table or a disable statement.
// The optional fields stay absent when the script leaves them out, so that a
// new rule can be told from a change to an existing one.
struct Declaration {
  std::string id;
  std::optional<RuleZone> zone;
  std::optional<RuleKind> kind;
  std::optional<double> weight;
  std::optional<std::string> kernel;
  RuleScope scope;
  ParameterMap parameters;
  std::string doc;
  std::string ref;
  bool disable = false;
  std::string source;  // "script:" + script name + ":" + line
};

struct ScriptInfo {
  std::string name;
  std::string sha256;
  uint64_t declarations = 0;
  std::vector<std::string> printed;
  std::vector<std::string> hooks;  // stage name, ":", line of the hook statement
  std::string text;
};

struct DeclarationSet {
  std::vector<Declaration> declarations;  // file order, file after file
  std::vector<ScriptInfo> scripts;        // load order
  std::map<std::string, std::string> net_classes;  // board net name -> net class name
};

}  // namespace router::rules
