#pragma once

// Where a user's settings live, and how the running program was deployed.

#include <filesystem>

namespace router::app {

// <configuration folder>/Velkanbrook/settings.txt, the configuration folder
// being APPDATA, else XDG_CONFIG_HOME, else HOME/.config; empty when none is set.
std::filesystem::path DefaultSettingsPath();
std::filesystem::path SettingsFolderUnder(const std::filesystem::path& config_folder, bool take_over);
// The current folder when it exists; else the earlier one, renamed to the
// current name when `take_over`.
std::filesystem::path TakenOverFolder(const std::filesystem::path& current, const std::filesystem::path& earlier,
                                      bool take_over);
// The marker ".velkanbrook-build-tree", respectively ".velkanbrook-installed",
// stands beside the running program.
bool RunsFromBuildTree();
bool InstalledProgram();

}  // namespace router::app
