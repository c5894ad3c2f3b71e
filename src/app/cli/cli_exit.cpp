#include "app/cli/cli_exit.h"

namespace router::app {

std::string_view CliExitName(CliExit code) {
  static constexpr std::string_view kWords[10] = {
      "SUCCESS",         "INTERNAL_ERROR",     "USAGE",           "INPUT_OR_PARSE",   "CAPABILITY_BLOCKED",
      "ROUTE_INCOMPLETE", "INTERNAL_INVALID", "OUTPUT_CONFLICT", "OUTPUT_FAILURE", "TRACE_UNPUBLISHED",
  };
  // One unsigned comparison covers negatives too.
  auto value = static_cast<uint32_t>(static_cast<int32_t>(code));
  return value > 9 ? std::string_view("INTERNAL_ERROR") : kWords[value];
}

}  // namespace router::app
