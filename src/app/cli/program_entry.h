#pragma once

// The steps of the command-line program's main: leading options, the
// configuration, the agent hand-off, main-level words and the families.

#include <ostream>
#include <span>
#include <string_view>

namespace router::app {

// `words` are the process arguments after the program's name.
int RunProgram(std::span<const std::string_view> words, std::ostream& out, std::ostream& err);

}  // namespace router::app
