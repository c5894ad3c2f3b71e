#pragma once

// What the rest of the system sees of the rule-script machinery.

#include <cstdint>

namespace router::app {

// The limits of one script state. Every caller passes 64 MiB and 200000000.
struct ScriptLimits {
  uint64_t memory = 67108864;        // bytes the interpreter may hold at once
  uint64_t instructions = 200000000; // instructions over the state's whole life
};

}  // namespace router::app
