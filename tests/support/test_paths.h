#pragma once

// Paths the tests use: the project's own source tree and the real boards kept
// beside it (../shared/boards), which may be absent on some machines.

#include <filesystem>
#include <string>

namespace router::testing {

inline std::filesystem::path SourceDir() { return std::filesystem::path(ROUTER_SOURCE_DIR); }

// The real-board folder; empty when it is not there.
inline std::filesystem::path BoardsDir() {
  const std::filesystem::path dir = SourceDir() / ".." / "shared" / "boards";
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

}  // namespace router::testing

// Skips the current test with a clear message when the real boards are absent.
#define ROUTER_REQUIRE_BOARDS()                                                   \
  do {                                                                            \
    if (::router::testing::BoardsDir().empty()) {                                 \
      GTEST_SKIP() << "real boards not found at ../shared/boards; skipping";     \
    }                                                                             \
  } while (0)
