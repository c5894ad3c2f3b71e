#include "app/config/settings_folders.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "cluster/system.h"

namespace router::app {
namespace {

bool BesideTheProgram(const char* name) {
  auto program = net::ExecutablePath();
  if (program.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(program.parent_path() / name, ec);
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path DefaultSettingsPath() {
  std::filesystem::path folder;
  if (const char* appdata = Variable("APPDATA")) {
    folder = appdata;
  } else if (const char* xdg = Variable("XDG_CONFIG_HOME")) {
    folder = xdg;
  } else if (const char* home = Variable("HOME")) {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return SettingsFolderUnder(folder, InstalledProgram()) / "settings.txt";
}

std::filesystem::path SettingsFolderUnder(const std::filesystem::path& config_folder, bool take_over) {
  return TakenOverFolder(config_folder / "Velkanbrook", config_folder / "Ostrevaline", take_over);
}

std::filesystem::path TakenOverFolder(const std::filesystem::path& current, const std::filesystem::path& earlier,
                                      bool take_over) {
  std::error_code ec;
  if (std::filesystem::exists(current, ec)) return current;
  ec.clear();
  if (!std::filesystem::is_directory(earlier, ec)) return current;
  if (!take_over) return earlier;
  std::filesystem::rename(earlier, current, ec);
  return ec ? earlier : current;
}

bool RunsFromBuildTree() { return BesideTheProgram(".velkanbrook-build-tree"); }
bool InstalledProgram() { return BesideTheProgram(".velkanbrook-installed"); }

}  // namespace router::app
