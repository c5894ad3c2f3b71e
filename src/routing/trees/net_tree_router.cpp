#include "routing/trees/net_tree_router.h"

namespace router::routing {

std::optional<TreeNetOrder> TreeNetOrderFromName(std::string_view name) {
  for (int32_t value = 0; value <= static_cast<int32_t>(TreeNetOrder::SeededShuffle); ++value) {
    const auto order = static_cast<TreeNetOrder>(value);
    if (TreeNetOrderName(order) == name) return order;
  }
  return std::nullopt;
}

}  // namespace router::routing
