#pragma once

// The last family of the command line: a board summary and the
// single-purpose net and tree routines, and the program's usage text.

#include <ostream>
#include <span>
#include <string_view>

namespace router::app {

// The 66 lines printed when words fit no form.
std::string_view LegacyUsageText();

// Returns the process exit code: 0 or 3 as the routine's status says, 2 with
// the usage text, 1 after "error: " when reading or running fails.
int RunLegacyCommand(std::span<const std::string_view> words, std::ostream& out, std::ostream& err);

}  // namespace router::app
