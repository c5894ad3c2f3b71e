#pragma once

// Offers one command to an agent of a private in-process orchestrator.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace router::app {

// The agent's exit code when an agent ran the command; none when the caller
// must run it itself, after a line beginning "note: run here, not on an
// agent: " on `err`.
std::optional<int32_t> RunViaAgent(std::span<const std::string_view> words, const std::filesystem::path& executable,
                                   std::ostream& out, std::ostream& err);

}  // namespace router::app
