#pragma once

// A small complete design that reads without a blocking record, and edits of
// its text, so that each test shows one construct and what it does.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace router::specctra::testing {

// Two signal layers F.Cu and B.Cu, in um; R1 on the front at (1000, -2000),
// R2 on the back at (5000, -2000) rotated 90; pins 1 and 2 of image R at
// (-500, 0) and (500, 0) with the rect padstack "Rect"; the via "Via600"; the
// nets VCC and GND, each joining the same pins of R1 and R2.
extern const char* const kFixtureDesign;

// The text with each `from` replaced once by its `to`; an edit whose `from`
// is missing raises a test failure.
std::string Edited(std::string_view text, const std::vector<std::pair<std::string, std::string>>& edits);

}  // namespace router::specctra::testing
