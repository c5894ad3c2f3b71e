#pragma once

// The follow-up operations on a loaded board. The value travels as an integer
// between processes, so the numbers are fixed.

#include <cstdint>

namespace router::app {

enum class RoutingStep : int32_t {
  ReduceVias = 0,
  ShortenTraces = 1,
  RemoveIdleCopper = 2,
  FinishCorners = 3,
  Relieve = 4,
  PlayRecord = 5,
  DeadEnd = 6,
  RelayWanderingNets = 7,
  RerouteMovedParts = 8,
};

}  // namespace router::app
