#pragma once

// Telling the rule script the window program writes from one a person wrote,
// so that the window never saves its rules over a hand-written script.

#include <string_view>

namespace router::app {

// True when the text begins with the window's 36-byte header line opening.
bool WrittenByTheWindow(std::string_view text);

}  // namespace router::app
