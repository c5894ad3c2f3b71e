#pragma once

// Moving engine copper on and off board records, and the millimetre settings
// turned into nanometres. Shared by the product state's source files and
// tested on their own.

#include <cstdint>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::app {

// Appends the route's segments, arcs and vias to the board, in that order,
// with layer names from the stack-up (empty past its end), net names empty
// and via layer lists empty. Nothing is merged; derived data is not rebuilt.
void AppendRoute(Board& board, const routing::RoutePreview& route, const routing::RoutingStackup& stackup);

// A copy of the board without the items the route's items match (each route
// item removes the first equal board item still present; vias match on
// position, size, drill and net only). The order of what stays is kept;
// derived data is not rebuilt.
Board WithoutCopper(const Board& board, const routing::RoutePreview& route,
                    const routing::RoutingStackup& stackup);

// Millimetres to nanometres, rounded half away from zero. Values past the
// 64-bit range saturate at its ends, and NaN gives 0.
int64_t MillimetresToNanometres(double millimetres);

}  // namespace router::app
