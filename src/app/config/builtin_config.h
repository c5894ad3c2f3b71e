#pragma once

// The config.yml this build carries: written to disk where none exists or a
// file is damaged, and the reference every file on disk is settled against.

#include <cstddef>
#include <span>
#include <string_view>

namespace router::app {

struct BuiltInFile {
  std::string_view name;
  const char* bytes = nullptr;
  size_t length = 0;
};

std::span<const BuiltInFile> BundledConfigFiles();
// The bytes of the first built-in file; empty when there is none.
std::string_view BundledConfigText();

}  // namespace router::app
