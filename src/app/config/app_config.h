#pragma once

// config.yml: found, read with yaml-cpp, settled against the built-in copy
// (missing keys filled, old defaults migrated, cluster values held to their
// bounds), set aside and replaced when damaged, and kept as the process's
// current configuration.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config/product_settings.h"

namespace router::app {

struct AppConfig {
  std::filesystem::path path;  // empty while the built-in copy is used without a file
  std::string text;            // the settled document as YAML, the recipe book included
  std::string routing_defaults;  // the routing section as settings text
  int64_t heartbeat_ms = 500;
  int64_t checkpoint_ms = 2000;
  int64_t longest_queued_ms = 20000;
  int64_t keep_finished_searches = 20;
  int64_t keep_finished_jobs = 200;
  int64_t status_timeout_ms = 3000;
  int64_t status_hold_ms = 30000;
  std::string window_recipe;
  std::vector<std::string> notes;  // what loading and settling did, in order
  int32_t version = 0;
  std::vector<std::pair<std::string, std::string>> changed_defaults;
};

// A routing default a version changed: the rows the migration replaces.
struct ChangedDefault {
  int32_t version = 0;
  std::string_view key;
  std::string_view old_value;
};

AppConfig LoadAppConfig(const std::filesystem::path& path, bool write);
bool AppConfigFromText(std::string_view text, AppConfig& config, std::string& error);
void SetAppConfig(AppConfig config);
AppConfig CurrentAppConfig();
std::filesystem::path DefaultConfigPath();
std::span<const ChangedDefault> ChangedDefaults();

ProductSettings ProductSettingsFromDefaults(std::string_view defaults);
ProductSettings DefaultProductSettings(const AppConfig& config);
ProductSettings BuiltInProductSettings();
std::string BuiltInWindowRecipe();

// The whole file under a temporary name, then renamed into place.
bool WriteAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace router::app
