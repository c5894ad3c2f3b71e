#pragma once

// The rule chunks compiled into the program, held precompiled: the
// vocabulary every rule script runs against and the move-order table. Set up
// when the program starts, never changed, read from any thread.

#include <span>
#include <string_view>

namespace router::app {

struct BuiltinRuleChunk {
  std::string_view name;
  std::string_view bytes;  // a precompiled Lua chunk
};

// In order: "vocabulary.lua", "move_order.lua".
std::span<const BuiltinRuleChunk> BuiltinRuleChunks();

}  // namespace router::app
