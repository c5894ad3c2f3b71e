#pragma once

// Small texts of the combined stages: the notes on what a sketch pass did
// with reserved pad exits, and lists of integers as one word.

#include <string>
#include <string_view>
#include <vector>

#include "routing/sketch/sketch_router.h"
#include "routing/sketch/sketch_session.h"

namespace router::app {

// Appends the summary and at most 60 detail notes of a pass's exit
// reservation; nothing when the reservation is off.
void NoteExitReservation(std::vector<std::string>& notes, std::string_view label,
                         const routing::SketchRouterOptions& options, const routing::SketchRouteResult& result);

// The decimal integers joined by "," without blanks; empty for no values.
std::string Numbers(const std::vector<int32_t>& values);

}  // namespace router::app
