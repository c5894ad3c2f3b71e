// The `.kicad_pro` project file: design-rule minima, net classes, their
// patterns and assignments, read with a small JSON reader of its own that
// keeps numbers as doubles. Every problem is a finding, never an exception.

#include "kicad/kicad_project.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// GCC 12 reports a false maybe-uninitialized inside the standard regex
// compiler's std::function states when optimising with sanitizers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace router::kicad {
namespace {

// ---- JSON values --------------------------------------------------------------

enum class ValueKind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Object = 4, Array = 5 };

struct Value {
  ValueKind kind = ValueKind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Value> items;
};

constexpr int kMaxJsonDepth = 64;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text(text) {}

  std::string_view text;
  size_t position = 0;

  void SkipSpace() {
    while (position < text.size() && IsJsonSpace(text[position])) ++position;
  }

  std::optional<Value> ParseValue(int depth) {
    if (depth > kMaxJsonDepth || position >= text.size()) return std::nullopt;
    const char c = text[position];
    Value value;
    switch (c) {
      case '"': {
        std::optional<std::string> s = ParseString();
        if (!s) return std::nullopt;
        value.kind = ValueKind::String;
        value.text = std::move(*s);
        return value;
      }
      case '[': return ParseArray(depth);
      case '{': return ParseObject(depth);
      case 't': return Literal("true", ValueKind::Bool, true);
      case 'f': return Literal("false", ValueKind::Bool, false);
      case 'n': return Literal("null", ValueKind::Null, false);
      default: return ParseNumber();
    }
  }

  std::optional<std::string> ParseString() {
    if (position >= text.size() || text[position] != '"') return std::nullopt;
    ++position;
    std::string out;
    while (true) {
      if (position >= text.size()) return std::nullopt;
      const char c = text[position++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (position >= text.size()) return std::nullopt;
      const char e = text[position++];
      switch (e) {
        case 'b': out.push_back('\x08'); break;
        case 'f': out.push_back('\x0C'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::optional<uint32_t> unit = HexUnit();
          if (!unit) return std::nullopt;
          uint32_t code_point = *unit;
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            // A high surrogate joins the low surrogate that follows it.
            if (text.substr(position, 2) == "\\u") {
              const size_t saved = position;
              position += 2;
              std::optional<uint32_t> low = HexUnit();
              if (!low) return std::nullopt;
              if (*low >= 0xDC00 && *low <= 0xDFFF) {
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
              } else {
                position = saved;
                code_point = 0xFFFD;
              }
            } else {
              code_point = 0xFFFD;
            }
          } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
            code_point = 0xFFFD;  // a low surrogate on its own
          }
          AppendUtf8(out, code_point);
          break;
        }
        default: out.push_back(e); break;
      }
    }
  }

 private:
  std::optional<uint32_t> HexUnit() {
    if (text.size() - position < 4) return std::nullopt;
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexValue(text[position + static_cast<size_t>(i)]);
      if (digit < 0) return std::nullopt;
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    position += 4;
    return unit;
  }

  std::optional<Value> Literal(std::string_view word, ValueKind kind, bool boolean) {
    if (text.substr(position, word.size()) != word) return std::nullopt;
    position += word.size();
    Value value;
    value.kind = kind;
    value.boolean = boolean;
    return value;
  }

  std::optional<Value> ParseArray(int depth) {
    ++position;
    Value array;
    array.kind = ValueKind::Array;
    SkipSpace();
    if (position < text.size() && text[position] == ']') {
      ++position;
      return array;
    }
    while (true) {
      SkipSpace();
      std::optional<Value> item = ParseValue(depth + 1);
      if (!item) return std::nullopt;
      array.items.push_back(std::move(*item));
      SkipSpace();
      if (position >= text.size()) return std::nullopt;
      const char c = text[position++];
      if (c == ']') return array;
      if (c != ',') return std::nullopt;
    }
  }

  std::optional<Value> ParseObject(int depth) {
    ++position;
    Value object;
    object.kind = ValueKind::Object;
    SkipSpace();
    if (position < text.size() && text[position] == '}') {
      ++position;
      return object;
    }
    while (true) {
      SkipSpace();
      std::optional<std::string> key = ParseString();
      if (!key) return std::nullopt;
      SkipSpace();
      if (position >= text.size() || text[position] != ':') return std::nullopt;
      ++position;
      SkipSpace();
      std::optional<Value> member = ParseValue(depth + 1);
      if (!member) return std::nullopt;
      object.members.emplace_back(std::move(*key), std::move(*member));
      SkipSpace();
      if (position >= text.size()) return std::nullopt;
      const char c = text[position++];
      if (c == '}') return object;
      if (c != ',') return std::nullopt;
    }
  }

  std::optional<Value> ParseNumber() {
    const size_t start = position;
    if (text[position] == '+' || text[position] == '-') {
      ++position;
      if (position >= text.size()) return std::nullopt;
    }
    bool digits = false;
    while (position < text.size() && IsDigit(text[position])) {
      ++position;
      digits = true;
    }
    if (position < text.size() && text[position] == '.') {
      ++position;
      while (position < text.size() && IsDigit(text[position])) {
        ++position;
        digits = true;
      }
    }
    if (!digits) return std::nullopt;
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
      ++position;
      if (position >= text.size()) return std::nullopt;
      if (text[position] == '+' || text[position] == '-') {
        ++position;
        if (position >= text.size()) return std::nullopt;
      }
      if (!IsDigit(text[position])) return std::nullopt;
      while (position < text.size() && IsDigit(text[position])) ++position;
    }
    Value value;
    value.kind = ValueKind::Number;
    try {
      value.number = std::stod(std::string(text.substr(start, position - start)));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    return value;
  }
};

const Value* Member(const Value& object, std::string_view key) {
  if (object.kind != ValueKind::Object) return nullptr;
  for (const auto& [name, value] : object.members) {
    if (name == key) return &value;
  }
  return nullptr;
}

// The member at the end of a path of keys, or null.
const Value* MemberPath(const Value& root, std::initializer_list<std::string_view> keys) {
  const Value* at = &root;
  for (std::string_view key : keys) {
    at = Member(*at, key);
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::optional<int64_t> PositiveNanometres(const Value* value) {
  if (value == nullptr || value->kind != ValueKind::Number) return std::nullopt;
  const double x = value->number * 1000000.0;
  if (!std::isfinite(x) || x < 0 || x > 9e15) return std::nullopt;
  const auto n = static_cast<int64_t>(std::round(x));
  if (n <= 0) return std::nullopt;
  return n;
}

const std::string* StringOf(const Value* value) {
  return value != nullptr && value->kind == ValueKind::String ? &value->text : nullptr;
}

// ---- Net-class patterns -----------------------------------------------------------

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t star_end = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p;
      star_end = n;
      ++p;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_end;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Patterns and names come from files. Patterns past this length match
// nothing, and names past it are not matched as expressions: together with
// the polynomial matcher this bounds both the time and the stack a match
// can take.
constexpr size_t kMaxExpressionBytes = 1024;

// Each pattern is compiled once per process, not once per net. A pattern
// that does not compile is remembered as such. Compiling happens under the
// lock: the standard library's regex compiler fills a shared character-class
// cache of the locale without synchronisation.
std::shared_ptr<const std::optional<std::regex>> CompiledPattern(std::string_view pattern) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const std::optional<std::regex>>, std::less<>> cache;
  constexpr size_t kMaxCachedPatterns = 4096;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = cache.find(pattern); it != cache.end()) return it->second;
  std::optional<std::regex> compiled;
  if (pattern.size() <= kMaxExpressionBytes) {
    try {
      // The polynomial engine matches without backtracking; it refuses back
      // references, which net-class patterns do not use.
      compiled.emplace(pattern.begin(), pattern.end(), std::regex::ECMAScript | std::regex_constants::__polynomial);
    } catch (const std::exception&) {
      compiled.reset();
    }
  }
  auto entry = std::make_shared<const std::optional<std::regex>>(std::move(compiled));
  if (cache.size() >= kMaxCachedPatterns) cache.clear();
  cache.emplace(std::string(pattern), entry);
  return entry;
}

// ---- Project rules ------------------------------------------------------------------

void RaiseToMinimum(std::optional<int64_t>& value, const std::optional<int64_t>& minimum, const std::string& label,
                    std::vector<routing::RoutingIssue>& raised) {
  if (!value || !minimum || *value >= *minimum) return;
  raised.push_back(routing::RoutingIssue{
      "PROJECT_MINIMUM_RAISED",
      fmt::format("{} {} nm is under the board setup's minimum {} nm and is raised to it", label, *value, *minimum)});
  value = minimum;
}

uint64_t EntryCount(const Value* value) {
  if (value == nullptr) return 0;
  if (value->kind == ValueKind::Array) return value->items.size();
  if (value->kind == ValueKind::Object) return value->members.size();
  return 0;
}

void ReadNetClasses(const Value& document, ProjectRules& rules) {
  const Value* settings = Member(document, "net_settings");
  const Value* classes = settings != nullptr ? Member(*settings, "classes") : nullptr;
  if (classes == nullptr || classes->kind != ValueKind::Array) return;

  const Value* default_class = nullptr;
  for (const Value& element : classes->items) {
    const std::string* name = StringOf(Member(element, "name"));
    if (name != nullptr && *name == "Default") {
      default_class = &element;
      break;
    }
  }
  if (default_class == nullptr && !classes->items.empty()) default_class = &classes->items.front();
  if (default_class != nullptr) {
    if (const std::string* name = StringOf(Member(*default_class, "name"))) rules.default_class = *name;
    rules.track_width = PositiveNanometres(Member(*default_class, "track_width"));
    rules.clearance = PositiveNanometres(Member(*default_class, "clearance"));
    rules.via_diameter = PositiveNanometres(Member(*default_class, "via_diameter"));
    rules.via_drill = PositiveNanometres(Member(*default_class, "via_drill"));
  }
  for (const Value& element : classes->items) {
    const std::string* name = StringOf(Member(element, "name"));
    if (name == nullptr) continue;
    rules.net_classes.push_back(NetClassRules{*name, PositiveNanometres(Member(element, "track_width")),
                                              PositiveNanometres(Member(element, "clearance")),
                                              PositiveNanometres(Member(element, "via_diameter")),
                                              PositiveNanometres(Member(element, "via_drill"))});
  }

  const Value* patterns = Member(*settings, "netclass_patterns");
  if (patterns != nullptr && patterns->kind == ValueKind::Array) {
    for (const Value& element : patterns->items) {
      const std::string* pattern = StringOf(Member(element, "pattern"));
      const std::string* net_class = StringOf(Member(element, "netclass"));
      if (pattern != nullptr && net_class != nullptr) rules.patterns.push_back(NetClassPattern{*pattern, *net_class});
    }
  }
  const Value* assignments = Member(*settings, "netclass_assignments");
  if (assignments != nullptr && assignments->kind == ValueKind::Object) {
    for (const auto& [net, value] : assignments->members) {
      if (value.kind == ValueKind::String) {
        rules.assignments.emplace_back(net, value.text);
      } else if (value.kind == ValueKind::Array && !value.items.empty() && value.items.front().kind == ValueKind::String) {
        rules.assignments.emplace_back(net, value.items.front().text);
      }
    }
  }
  // Older projects list a class's nets in the class itself.
  uint64_t class_members = 0;
  for (const Value& element : classes->items) {
    const std::string* name = StringOf(Member(element, "name"));
    const Value* nets = Member(element, "nets");
    if (name == nullptr || nets == nullptr || nets->kind != ValueKind::Array) continue;
    class_members += nets->items.size();
    for (const Value& net : nets->items) {
      if (net.kind == ValueKind::String) rules.assignments.emplace_back(net.text, *name);
    }
  }

  std::string others;
  for (const Value& element : classes->items) {
    if (&element == default_class) continue;
    const std::string* name = StringOf(Member(element, "name"));
    if (name == nullptr) continue;
    if (!others.empty()) others += ", ";
    others += *name;
  }
  const uint64_t count = EntryCount(patterns) + EntryCount(assignments) + class_members;
  if (!others.empty() && count != 0) {
    rules.unsupported.push_back(routing::RoutingIssue{
        "PROJECT_NET_CLASSES_UNSUPPORTED",
        fmt::format("net class(es) {} are assigned to nets ({} pattern(s) or assignment(s)); every net is routed and "
                    "checked by {}'s numbers, so their own widths and clearances are not guaranteed",
                    others, count, rules.default_class.empty() ? "the default" : rules.default_class)});
  }
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[1 << 14];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (file.eof()) break;
  }
  if (file.bad()) return std::nullopt;
  return text;
}

}  // namespace

bool ProjectRules::Any() const {
  return track_width || clearance || via_diameter || via_drill || min_hole_to_hole || min_clearance;
}

ProjectReadResult ParseProjectRules(std::string_view text, const std::filesystem::path& project_path) {
  ProjectReadResult result;
  result.project_path = project_path;
  Parser parser(text);
  parser.SkipSpace();
  std::optional<Value> document = parser.ParseValue(0);
  parser.SkipSpace();
  if (!document || parser.position != text.size()) {
    result.issues.push_back(routing::RoutingIssue{"PROJECT_MALFORMED", "the project file is not valid JSON"});
    return result;
  }

  ProjectRules rules;
  auto board_rule = [&](std::string_view key) {
    return PositiveNanometres(MemberPath(*document, {"board", "design_settings", "rules", key}));
  };
  rules.min_clearance = board_rule("min_clearance");
  rules.min_track_width = board_rule("min_track_width");
  rules.min_via_diameter = board_rule("min_via_diameter");
  rules.min_hole_to_hole = board_rule("min_hole_to_hole");
  rules.min_hole_clearance = board_rule("min_hole_clearance");
  rules.min_copper_edge_clearance = board_rule("min_copper_edge_clearance");
  rules.solder_mask_to_copper_clearance = board_rule("solder_mask_to_copper_clearance");
  const std::string* bridge =
      StringOf(MemberPath(*document, {"board", "design_settings", "rule_severities", "solder_mask_bridge"}));
  rules.solder_mask_bridge_ignored = bridge != nullptr && *bridge == "ignore";

  ReadNetClasses(*document, rules);

  // The default class's numbers never go below the board's minima.
  auto silently_raise = [](std::optional<int64_t>& value, const std::optional<int64_t>& minimum) {
    if (value && minimum && *minimum > *value) value = minimum;
  };
  silently_raise(rules.track_width, rules.min_track_width);
  silently_raise(rules.clearance, rules.min_clearance);
  silently_raise(rules.via_diameter, rules.min_via_diameter);
  for (NetClassRules& net_class : rules.net_classes) {
    const std::string label = "class " + net_class.name + "'s ";
    RaiseToMinimum(net_class.track_width, rules.min_track_width, label + "track width", rules.raised);
    RaiseToMinimum(net_class.clearance, rules.min_clearance, label + "clearance", rules.raised);
    RaiseToMinimum(net_class.via_diameter, rules.min_via_diameter, label + "via diameter", rules.raised);
  }

  if (!rules.Any()) {
    result.issues.push_back(routing::RoutingIssue{
        "PROJECT_NO_RULES", "the project file states no track width, clearance or via dimensions"});
    return result;
  }
  result.rules = std::move(rules);
  return result;
}

ProjectReadResult ReadProjectRules(const std::filesystem::path& board_path) {
  std::filesystem::path project = board_path;
  project.replace_extension(".kicad_pro");
  ProjectReadResult result;
  result.project_path = project;
  std::error_code ec;
  if (!std::filesystem::exists(project, ec) || ec) {
    result.issues.push_back(routing::RoutingIssue{
        "PROJECT_NOT_FOUND", fmt::format("no {} beside the board", project.filename().string())});
    return result;
  }
  std::optional<std::string> text = ReadWholeFile(project);
  if (!text) {
    result.issues.push_back(routing::RoutingIssue{"PROJECT_UNREADABLE", "the project file could not be opened"});
    return result;
  }
  result = ParseProjectRules(*text, project);

  std::filesystem::path custom = board_path;
  custom.replace_extension(".kicad_dru");
  const std::optional<std::string> rules_text = ReadWholeFile(custom);
  if (!rules_text) return result;
  const std::string file_name = custom.filename().string();
  if (std::optional<routing::RoutingIssue> issue = CustomRulesIssue(*rules_text, file_name)) {
    (result.rules ? result.rules->unsupported : result.issues).push_back(std::move(*issue));
  }
  if (result.rules) {
    CustomRulesResult parsed = ParseCustomRules(*rules_text, file_name);
    result.rules->custom_rules = std::move(parsed.rules);
    result.rules->custom_rules_file = file_name;
    for (routing::RoutingIssue& issue : parsed.issues) result.rules->unsupported.push_back(std::move(issue));
  }
  return result;
}

bool NetClassPatternMatches(std::string_view pattern, std::string_view net_name) {
  // A wildcard match costs the product of the two lengths.
  if (pattern.size() > kMaxExpressionBytes) return false;
  if (WildcardMatches(pattern, net_name)) return true;
  if (net_name.size() > kMaxExpressionBytes) return false;
  const std::shared_ptr<const std::optional<std::regex>> compiled = CompiledPattern(pattern);
  if (!compiled->has_value()) return false;
  try {
    return std::regex_match(net_name.begin(), net_name.end(), **compiled);
  } catch (const std::exception&) {
    return false;
  }
}

std::string ResolveNetClass(const ProjectRules& rules, std::string_view net_name) {
  for (const auto& [net, net_class] : rules.assignments) {
    if (net == net_name) return net_class;
  }
  for (const NetClassPattern& pattern : rules.patterns) {
    if (NetClassPatternMatches(pattern.pattern, net_name)) return pattern.net_class;
  }
  return rules.default_class.empty() ? "Default" : rules.default_class;
}

}  // namespace router::kicad
