#include "app/config/app_config.h"

#include <yaml-cpp/yaml.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/config/builtin_config.h"
#include "app/config/settings_folders.h"
#include "app/config/settings_text.h"
#include "cluster/system.h"

namespace router::app {
namespace {

constexpr ChangedDefault kChanged[] = {
    {2, "shove", "true"},
    {2, "fanout_poured", "false"},
    {8, "grid_step_mm", "0.5"},
    {11, "recipe_workers", "2"},
};

// The recipe books earlier versions wrote, rebuilt from their recipes: each
// item opens with a dash at column 0 and its name, other fields indented by
// two spaces, settings by four, a race as a flow sequence.
struct OldRecipe {
  std::string name;
  std::string note;
  std::vector<std::string> settings;  // "key: value"
  std::string race;                   // flow sequence text, or empty
};

std::string BookText(const std::vector<OldRecipe>& recipes) {
  std::string text = "\n";
  for (const auto& r : recipes) {
    text += "- name: " + r.name + "\n  note: " + r.note + "\n";
    if (!r.race.empty()) {
      text += "  race: " + r.race + "\n";
    } else if (!r.settings.empty()) {
      text += "  settings:\n";
      for (const auto& s : r.settings) text += "    " + s + "\n";
    }
  }
  return text;
}

struct OldBook {
  int32_t version;
  std::string text;
};

const std::vector<OldBook>& OldBooks() {
  static const std::vector<OldBook> books = [] {
    const OldRecipe defaults{"defaults", "the settings above", {}, {}};
    const OldRecipe net_copper{"net copper", "a branch may end on its net's copper (faster too)",
                               {"join_net_copper: true"}, {}};
    const OldRecipe net_copper_rip{"net copper + rip-up", "and rip up what blocks an open connection",
                                   {"join_net_copper: true", "rip_up: true"}, {}};
    const OldRecipe deep{"deep rip-up",
                         "a deeper rip-up, four times the search, at most 80 transactions (slow)",
                         {"join_net_copper: true", "rip_up: true", "rip_up_queue_depth: 3",
                          "rip_up_queue_branching: 2", "rip_up_queue_capacity: 8", "maximum_expansions: 1000000",
                          "rip_up_budget: 80"},
                         {}};
    OldRecipe sketch{"sketch + rip-up",
                     "the sketch router first, the grid stages with rip-up, the sketch router on what is left (slow)",
                     {"sketch_first: true", "sketch_last: true", "sketch_reroute: 300", "fanout_fine_pitch: true",
                      "join_net_copper: true", "rip_up: true"},
                     {}};
    std::vector<OldBook> out;
    std::vector<OldRecipe> v2 = {defaults, net_copper, net_copper_rip, deep};
    out.push_back({2, BookText(v2)});
    auto v3 = v2;
    v3.push_back(sketch);
    out.push_back({3, BookText(v3)});
    sketch.note =
        "the sketch router first, the grid stages with rip-up deepened as needed, the sketch router on what is "
        "left (slow)";
    sketch.settings.push_back("rip_up_deepening: 3");
    sketch.settings.push_back("rip_up_budget: 80");
    auto v4 = v2;
    v4.push_back(sketch);
    out.push_back({4, BookText(v4)});
    sketch.note =
        "the sketch router first, negotiating the cuts, the grid stages with rip-up deepened as needed, the sketch "
        "router on what is left (slow)";
    sketch.settings.insert(sketch.settings.begin() + 3, "sketch_negotiate: true");
    auto v5 = v2;
    v5.push_back(sketch);
    out.push_back({5, BookText(v5)});
    sketch.settings.insert(sketch.settings.begin() + 5, "fanout_only_where_needed: true");
    OldRecipe room{"sketch + rip-up by room", "as sketch + rip-up, the connection with least room laid first (slow)",
                   {"sketch_first: true", "sketch_last: true", "sketch_reroute: 300", "sketch_negotiate: true",
                    "sketch_order_by_room: true", "fanout_fine_pitch: true", "fanout_only_where_needed: true",
                    "join_net_copper: true", "rip_up: true", "rip_up_deepening: 3", "rip_up_budget: 80"},
                   {}};
    const OldRecipe race{"sketch + rip-up race", "sketch + rip-up and sketch + rip-up by room side by side, the "
                                                 "better kept (slow)",
                         {},
                         "[sketch + rip-up, sketch + rip-up by room]"};
    auto v6 = v2;
    v6.insert(v6.end(), {sketch, room, race});
    out.push_back({6, BookText(v6)});
    sketch.settings.push_back("relay_worst_nets: true");
    room.settings.push_back("relay_worst_nets: true");
    auto v7 = v2;
    v7.insert(v7.end(), {sketch, room, race});
    out.push_back({7, BookText(v7)});
    std::vector<OldRecipe> v9 = {defaults, sketch, room, race};
    out.push_back({9, BookText(v9)});
    auto v10 = v9;
    v10.push_back({"negotiated",
                   "every net at once by negotiated congestion, the grid stages and the rip-up on what is left",
                   {"negotiate_first: true", "join_net_copper: true", "rip_up: true", "rip_up_deepening: 3",
                    "rip_up_budget: 80"},
                   {}});
    v10.push_back({"negotiated + sketch",
                   "as negotiated, then the sketch router first and last, with the deepened rip-up, on what is left "
                   "(slow)",
                   {"negotiate_first: true", "sketch_first: true", "sketch_last: true", "sketch_reroute: 300",
                    "sketch_negotiate: true", "fanout_fine_pitch: true", "fanout_only_where_needed: true",
                    "join_net_copper: true", "rip_up: true", "rip_up_deepening: 3", "rip_up_budget: 80"},
                   {}});
    out.push_back({10, BookText(v10)});
    return out;
  }();
  return books;
}

// The books as yaml-cpp dumps them, made once: they are constants, and
// loading and dumping eight books on every settle cost more than the rest of
// the settle together.
const std::vector<std::pair<int32_t, std::string>>& OldBookDumps() {
  static const std::vector<std::pair<int32_t, std::string>> dumps = [] {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& book : OldBooks()) out.emplace_back(book.version, YAML::Dump(YAML::Load(book.text)));
    return out;
  }();
  return dumps;
}

struct Bound {
  const char* key;
  int64_t AppConfig::*field;
  int64_t low;
  int64_t high;
};

constexpr Bound kBounds[] = {
    {"heartbeat_ms", &AppConfig::heartbeat_ms, 50, 10000},
    {"checkpoint_ms", &AppConfig::checkpoint_ms, 100, 600000},
    {"longest_queued_ms", &AppConfig::longest_queued_ms, 1000, 600000},
    {"keep_finished_searches", &AppConfig::keep_finished_searches, 0, 100000},
    {"keep_finished_jobs", &AppConfig::keep_finished_jobs, 0, 1000000},
    {"status_timeout_ms", &AppConfig::status_timeout_ms, 500, 60000},
    {"status_hold_ms", &AppConfig::status_hold_ms, 0, 600000},
};

YAML::Node BundledNode() { return YAML::Load(std::string(BundledConfigText())); }

std::string Joined(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += list[i];
  }
  return out;
}

std::string KeyText(const YAML::Node& key) {
  if (key.IsNull()) return "null";
  if (key.IsScalar()) return key.Scalar();
  return YAML::Dump(key);
}

// Looks up without creating: operator[] on a non-const node would add the key.
YAML::Node Lookup(const YAML::Node& map, const std::string& key) { return map[key]; }

template <typename T>
std::optional<T> ScalarAs(const YAML::Node& node) {
  if (!node.IsDefined() || !node.IsScalar()) return std::nullopt;
  T value{};
  if (!YAML::convert<T>::decode(node, value)) return std::nullopt;
  return value;
}

void FillFrom(YAML::Node user, const YAML::Node& builtin, const std::string& prefix, std::vector<std::string>& filled,
              std::vector<std::string>& ignored) {
  for (auto it = builtin.begin(); it != builtin.end(); ++it) {
    const std::string key = KeyText(it->first);
    const std::string name = prefix.empty() ? key : prefix + "." + key;
    const YAML::Node bv = it->second;
    const YAML::Node uv = Lookup(user, key);
    if (!uv.IsDefined() || uv.IsNull()) {
      user[key] = YAML::Clone(bv);
      filled.push_back(name);
    } else if (bv.IsMap()) {
      if (!uv.IsMap()) {
        user[key] = YAML::Clone(bv);
        filled.push_back(name + " (not a section)");
      } else {
        FillFrom(user[key], bv, name, filled, ignored);
      }
    } else if (bv.IsScalar()) {
      if (uv.IsMap() || uv.IsSequence()) {
        user[key] = YAML::Clone(bv);
        filled.push_back(name + " (a section where a value is due)");
      }
    } else if (bv.IsSequence()) {
      if (!uv.IsSequence()) {
        user[key] = YAML::Clone(bv);
        filled.push_back(name + " (not a list)");
      }
    }
  }
  const YAML::Node& cuser = user;
  for (auto it = cuser.begin(); it != cuser.end(); ++it) {
    const std::string key = KeyText(it->first);
    if (!Lookup(builtin, key).IsDefined()) ignored.push_back(prefix.empty() ? key : prefix + "." + key);
  }
}

bool Settle(YAML::Node document, AppConfig& config) {
  if (!document.IsMap()) return false;
  const YAML::Node builtin = BundledNode();
  std::vector<std::string> filled, ignored;
  FillFrom(document, builtin, "", filled, ignored);
  if (!filled.empty()) config.notes.push_back("taken from the built-in copy: " + Joined(filled));
  if (!ignored.empty()) config.notes.push_back("not known, ignored: " + Joined(ignored));

  const YAML::Node& doc = document;
  const int32_t file_version = ScalarAs<int32_t>(doc["version"]).value_or(0);
  const int32_t builtin_version = ScalarAs<int32_t>(builtin["version"]).value_or(0);
  if (builtin_version < file_version) {
    config.notes.push_back("written by a later version (" + std::to_string(file_version) + ", this one reads " +
                           std::to_string(builtin_version) + "); what it does not know is ignored");
  }
  config.version = file_version;

  for (const auto& row : kChanged) {
    const std::string key(row.key);
    const YAML::Node entry = Lookup(doc["routing"], key);
    if (file_version < row.version && entry.IsDefined() && entry.IsScalar() && entry.Scalar() == row.old_value) {
      const std::string now = builtin["routing"][key].Scalar();
      document["routing"][key] = now;
      config.changed_defaults.emplace_back(key, now);
      config.notes.push_back("default changed in version " + std::to_string(row.version) + ": " + key + " " +
                             std::string(row.old_value) + " -> " + now);
    }
  }

  if (doc["recipes"].IsDefined()) {
    // Dumped text compares content, order and flow or block style, and
    // ignores comments and spacing.
    const std::string mine = YAML::Dump(doc["recipes"]);
    for (const auto& [version, dump] : OldBookDumps()) {
      if (dump == mine) {
        document["recipes"] = YAML::Clone(builtin["recipes"]);
        config.notes.push_back("the recipe book was version " + std::to_string(version) +
                               "'s own; this version's is read");
        break;
      }
    }
  }

  const std::string builtin_recipe = builtin["window"]["recipe"].Scalar();
  auto recipe_is = [&doc](std::initializer_list<std::string_view> names) -> std::optional<std::string> {
    const YAML::Node r = Lookup(doc["window"], "recipe");
    if (!r.IsDefined() || !r.IsScalar()) return std::nullopt;
    for (auto n : names) {
      if (r.Scalar() == n) return r.Scalar();
    }
    return std::nullopt;
  };
  if (file_version <= 5 && recipe_is({"sketch + rip-up"})) {
    document["window"]["recipe"] = builtin_recipe;
    config.notes.push_back("default changed in version 6: window recipe sketch + rip-up -> " + builtin_recipe);
  }
  if (file_version <= 8) {
    if (auto old = recipe_is({"net copper", "net copper + rip-up", "deep rip-up"})) {
      document["window"]["recipe"] = builtin_recipe;
      config.notes.push_back("default changed in version 9: window recipe " + *old + " -> " + builtin_recipe);
    }
  }
  if (file_version <= 10) {
    if (auto old = recipe_is({"defaults", "sketch + rip-up race", "negotiated + sketch", "sketch + rip-up",
                              "sketch + rip-up by room", "negotiated"})) {
      document["window"]["recipe"] = builtin_recipe;
      config.notes.push_back("default changed in version 11: window recipe " + *old + " -> " + builtin_recipe);
    }
  }
  if (const YAML::Node r = Lookup(doc["window"], "recipe"); r.IsDefined() && r.IsScalar()) {
    config.window_recipe = r.Scalar();
  }

  config.routing_defaults = "defaults_version = " + std::to_string(ProductSettingsDefaultsVersion()) + "\n";
  const YAML::Node routing = doc["routing"];
  for (auto it = routing.begin(); it != routing.end(); ++it) {
    if (!it->second.IsScalar()) continue;
    config.routing_defaults += KeyText(it->first) + " = " + it->second.Scalar() + "\n";
  }

  for (const auto& b : kBounds) {
    int64_t value = ScalarAs<int64_t>(Lookup(doc["cluster"], b.key)).value_or(config.*b.field);
    if (value < b.low || value > b.high) {
      config.notes.push_back("cluster." + std::string(b.key) + " " + std::to_string(value) + " is outside " +
                             std::to_string(b.low) + ".." + std::to_string(b.high) + "; held to it");
      value = value < b.low ? b.low : b.high;
    }
    config.*b.field = value;
  }

  ProductSettings probe;
  auto report = ReadProductSettingsText(config.routing_defaults, probe);
  if (!report.unreadable_lines.empty()) {
    config.notes.push_back("routing values not understood (the built-in default stands): " +
                           Joined(report.unreadable_lines));
  }

  YAML::Emitter emitter;
  emitter << document;
  config.text = emitter.c_str();
  return true;
}

AppConfig BuiltIn() {
  AppConfig config;
  Settle(BundledNode(), config);
  return config;
}

std::optional<AppConfig>& Current() {
  static std::optional<AppConfig> current;
  return current;
}

std::mutex& CurrentMutex() {
  static std::mutex mutex;
  return mutex;
}

// The whole file as bytes; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

bool WriteAtomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  auto temporary = path;
  temporary += ".tmp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool AppConfigFromText(std::string_view text, AppConfig& config, std::string& error) {
  AppConfig fresh;
  try {
    YAML::Node document = YAML::Load(std::string(text));
    if (!Settle(document, fresh)) {
      error = "not a YAML map";
      return false;
    }
  } catch (const YAML::Exception& e) {
    error = e.what();
    return false;
  }
  config = std::move(fresh);
  error.clear();
  return true;
}

AppConfig LoadAppConfig(const std::filesystem::path& path, bool write) {
  if (path.empty()) {
    AppConfig config = BuiltIn();
    config.notes.push_back("no place for a configuration file; the built-in copy is used");
    return config;
  }
  const std::string shown = path.string();
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    AppConfig config = BuiltIn();
    if (!write) {
      config.notes.push_back(shown + " is not there; the built-in copy is used");
    } else if (WriteAtomically(path, BundledConfigText())) {
      config.path = path;
      config.notes.push_back("written from the built-in copy: " + shown);
    } else {
      config.notes.push_back("could not write " + shown + "; the built-in copy is used");
    }
    return config;
  }
  auto bytes = ReadWhole(path);
  if (!bytes) {
    // A file that exists but cannot be read (a folder, no permission) is not
    // damaged: it is left exactly where and as it is.
    AppConfig config = BuiltIn();
    config.notes.push_back(shown + " did not read (cannot be opened); the built-in copy is used");
    return config;
  }
  AppConfig config;
  std::string error;
  if (AppConfigFromText(*bytes, config, error)) {
    config.path = path;
    return config;
  }
  config = BuiltIn();
  auto seconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count() /
                 1000000000;
  auto damaged = path;
  damaged += ".damaged-" + std::to_string(seconds);
  std::filesystem::rename(path, damaged, ec);
  if (!ec && WriteAtomically(path, BundledConfigText())) {
    config.path = path;
    config.notes.push_back(shown + " did not read (" + error + "); kept as " + damaged.filename().string() +
                           " and written again from the built-in copy");
  } else {
    config.notes.push_back(shown + " did not read (" + error + "); the built-in copy is used");
  }
  return config;
}

void SetAppConfig(AppConfig config) {
  std::lock_guard lock(CurrentMutex());
  Current() = std::move(config);
}

AppConfig CurrentAppConfig() {
  std::lock_guard lock(CurrentMutex());
  if (!Current()) Current() = BuiltIn();
  return *Current();
}

std::filesystem::path DefaultConfigPath() {
  if (RunsFromBuildTree()) return net::ExecutablePath().parent_path() / "config.yml";
  auto settings = DefaultSettingsPath();
  if (!settings.empty()) return settings.parent_path() / "config.yml";
  return {};
}

std::span<const ChangedDefault> ChangedDefaults() { return kChanged; }

ProductSettings ProductSettingsFromDefaults(std::string_view defaults) {
  ProductSettings settings;
  ReadProductSettingsText(defaults, settings);
  return settings;
}

ProductSettings DefaultProductSettings(const AppConfig& config) {
  return ProductSettingsFromDefaults(config.routing_defaults);
}

ProductSettings BuiltInProductSettings() { return ProductSettingsFromDefaults(BuiltIn().routing_defaults); }

std::string BuiltInWindowRecipe() { return BuiltIn().window_recipe; }

}  // namespace router::app
