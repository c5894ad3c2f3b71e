#pragma once

// Helpers shared by the KiCad writer tests: the scratch folder and whole-file
// reads and writes without line-end translation.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch_folder.h"

namespace router::kicad::writer_testing {

using ::router::testing::ScratchFolder;

// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The names directly in a folder, sorted.
std::string Listing(const std::filesystem::path& folder);

}  // namespace router::kicad::writer_testing
