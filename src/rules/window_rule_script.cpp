#include "rules/window_rule_script.h"

namespace router::app {

bool WrittenByTheWindow(std::string_view text) {
  // Both spellings of the window's name have been written; both are 36 bytes.
  constexpr std::string_view kHeader = "-- Written by the Velkanbrook window";
  constexpr std::string_view kOlderHeader = "-- Written by the VelkanBrook window";
  static_assert(kHeader.size() == 36 && kOlderHeader.size() == 36);
  return text.starts_with(kHeader) || text.starts_with(kOlderHeader);
}

}  // namespace router::app
