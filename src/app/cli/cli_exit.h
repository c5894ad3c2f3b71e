#pragma once

// The result of every board and Specctra command: the process exit status,
// and the upper-case word reports and traces close with.

#include <cstdint>
#include <string_view>

namespace router::app {

enum class CliExit : int32_t {
  success = 0,
  usage = 2,
  input_or_parse = 3,
  capability_blocked = 4,
  route_incomplete = 5,
  internal_invalid = 6,
  output_conflict = 7,
  output_failure = 8,
  trace_unpublished = 9,
  internal_error = 10,
};

// "SUCCESS", "USAGE", ... "TRACE_UNPUBLISHED"; "INTERNAL_ERROR" for 1, 10
// and every value outside 0..9. Static words: no allocation, no state.
std::string_view CliExitName(CliExit code);

}  // namespace router::app
