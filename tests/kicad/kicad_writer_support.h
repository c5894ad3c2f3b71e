#pragma once

// Helpers shared by the KiCad writer tests: a scratch folder that cleans up
// after itself and whole-file reads and writes without line-end translation.

#include <filesystem>
#include <string>
#include <string_view>

namespace router::kicad::writer_testing {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

// The names directly in a folder, sorted.
std::string Listing(const std::filesystem::path& folder);

}  // namespace router::kicad::writer_testing
