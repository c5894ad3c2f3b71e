// The obstacle model's records: the verdict memo and the geometry's copy and
// move semantics (which never carry the memo along), and the pair-rule table.

#include <bit>
#include <mutex>

#include "routing/model/routing_geometry.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Verdict memo

UnaryVerdictMemo& UnaryVerdictMemo::operator=(const UnaryVerdictMemo& other) {
  if (this != &other) Clear();
  return *this;
}

UnaryVerdictMemo& UnaryVerdictMemo::operator=(UnaryVerdictMemo&& other) noexcept {
  if (this != &other) {
    std::unique_lock guard(lock);
    entries.clear();
  }
  return *this;
}

std::optional<uint16_t> UnaryVerdictMemo::Find(const Key& key) const {
  std::shared_lock guard(lock);
  const auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

void UnaryVerdictMemo::Store(const Key& key, uint16_t value) const {
  std::unique_lock guard(lock);
  if (entries.size() >= kCapacity) return;
  entries.emplace(key, value);  // keeps the first value stored under a key
}

void UnaryVerdictMemo::Clear() const {
  std::unique_lock guard(lock);
  entries.clear();
}

uint64_t UnaryVerdictMemo::KeyHash(const Key& key) {
  uint64_t h = 0x14650fb0739d0383ULL;
  for (int64_t v : key) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ULL;
  return h;
}

uint64_t UnaryVerdictMemo::Size() const {
  std::shared_lock guard(lock);
  return entries.size();
}

// ---------------------------------------------------------------------------
// Labels

ObstacleLabel::ObstacleLabel(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))) {}

ObstacleLabel::ObstacleLabel(const char* text)
    : text_(std::make_shared<const std::string>(text == nullptr ? "" : text)) {}

ObstacleLabel::ObstacleLabel(std::string_view text)
    : text_(std::make_shared<const std::string>(text)) {}

// ---------------------------------------------------------------------------
// Geometry

RoutingGeometry::RoutingGeometry() = default;
RoutingGeometry::~RoutingGeometry() = default;

// The memo's own copy and move members start or leave it empty, so the
// member-wise forms below never carry verdicts from one geometry to another.
RoutingGeometry::RoutingGeometry(const RoutingGeometry& other) = default;
RoutingGeometry::RoutingGeometry(RoutingGeometry&& other) noexcept = default;
RoutingGeometry& RoutingGeometry::operator=(const RoutingGeometry& other) = default;
RoutingGeometry& RoutingGeometry::operator=(RoutingGeometry&& other) noexcept = default;

bool RoutingGeometry::Valid() const { return issues.empty() && outline.size() >= 3; }

int64_t RoutingGeometry::PairClearanceOf(int32_t a, int32_t b) const {
  if (pair_rule_clearances.empty() || a <= 0 || b <= 0 || a == b) return 0;
  auto bits = [](const std::vector<uint64_t>& table, int32_t net) -> uint64_t {
    const auto i = static_cast<size_t>(net);
    return i < table.size() ? table[i] : 0;
  };
  uint64_t matching = (bits(pair_first_nets, a) & bits(pair_second_nets, b)) |
                      (bits(pair_first_nets, b) & bits(pair_second_nets, a));
  const uint64_t rules = pair_rule_clearances.size();
  int64_t result = 0;
  while (matching != 0) {
    const auto i = static_cast<uint64_t>(std::countr_zero(matching));
    if (i >= rules) break;
    if (pair_rule_clearances[i] > result) result = pair_rule_clearances[i];
    matching &= matching - 1;
  }
  return result;
}

}  // namespace router::routing
