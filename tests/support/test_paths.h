#pragma once

// Paths the tests use: the project's own source tree and the real boards kept
// beside it (../shared/boards), which may be absent on some machines.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace router::testing {

inline std::filesystem::path SourceDir() { return std::filesystem::path(ROUTER_SOURCE_DIR); }

// The real-board folder; empty when it is not there.
inline std::filesystem::path BoardsDir() {
  const std::filesystem::path dir = SourceDir() / ".." / "shared" / "boards";
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

// The unrouted boards of the real-board folder and its modern/ folder (every
// .kicad_pcb but the routed originals), sorted by path; empty when absent.
inline std::vector<std::filesystem::path> UnroutedBoardPaths() {
  std::vector<std::filesystem::path> paths;
  const std::filesystem::path root = BoardsDir();
  if (root.empty()) return paths;
  for (const std::filesystem::path& folder : {root, root / "modern"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".kicad_pcb" && name.find(".routed.") == std::string::npos) {
        paths.push_back(entry.path());
      }
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace router::testing

// Skips the current test with a clear message when the real boards are absent.
#define ROUTER_REQUIRE_BOARDS()                                                   \
  do {                                                                            \
    if (::router::testing::BoardsDir().empty()) {                                 \
      GTEST_SKIP() << "real boards not found at ../shared/boards; skipping";     \
    }                                                                             \
  } while (0)
