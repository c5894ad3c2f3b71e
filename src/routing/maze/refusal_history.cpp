#include "routing/maze/refusal_history.h"

#include <limits>
#include <unordered_set>


namespace router::routing {

uint64_t RefusalHistory::KeyHash::operator()(const Key& key) const noexcept {
  return (static_cast<uint64_t>(key.x) * 0x9e3779b97f4a7c15ULL) ^
         (static_cast<uint64_t>(key.y) * 0xc2b2ae3d27d4eb4fULL) ^ (key.layer * 0x165667b19e3779f9ULL);
}

RefusalHistory::RefusalHistory(uint64_t cost) : cost_per_count(cost) {}

void RefusalHistory::Charge(std::span<const RefusedCell> refused) {
  std::unordered_set<Key, KeyHash> seen;
  seen.reserve(refused.size());
  bool counted = false;
  for (const RefusedCell& cell : refused) {
    const Key key{cell.point.x, cell.point.y, cell.layer};
    if (!seen.insert(key).second) continue;
    uint32_t& count = cells[key];
    // A count that has reached the top stays there rather than wrapping to a
    // cell that costs nothing.
    if (count != std::numeric_limits<uint32_t>::max()) ++count;
    counted = true;
  }
  if (counted) ++charges;
}

uint64_t RefusalHistory::StepCost(Point point, RoutingLayer layer) const {
  if (cost_per_count == 0 || cells.empty()) return 0;
  const auto it = cells.find(Key{point.x, point.y, layer});
  if (it == cells.end()) return 0;
  // Saturate: a cost that wrapped would make the most contested cell cheap.
  const unsigned __int128 cost = static_cast<unsigned __int128>(cost_per_count) * it->second;
  return cost > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                      : static_cast<uint64_t>(cost);
}

uint64_t RefusalHistory::CostPerCount() const { return cost_per_count; }

uint64_t RefusalHistory::Cells() const { return cells.size(); }

uint64_t RefusalHistory::Charges() const { return charges; }

}  // namespace router::routing
