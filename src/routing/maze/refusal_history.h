#pragma once

// The run's record of refused lattice cells. Stages that route the same board
// again and again charge each attempt's refused cells to one history; the
// grid search, which reaches it through the configuration's non-owning
// pointer, adds its step cost to every step so that later searches steer
// away from contested cells.
//
// The routing model includes this header for its pointer, so it may rely on
// nothing of the routing model beyond the layer index type.

#include <cstdint>
#include <span>
#include <unordered_map>

#include "core/board.h"

namespace router::routing {

// Index into a stack-up, 0 = front (the routing model's own alias).
using RoutingLayer = uint8_t;

// A grid cell that another net's copper kept a search from entering.
struct RefusedCell {
  Point point;
  RoutingLayer layer = 0;

  friend bool operator==(const RefusedCell&, const RefusedCell&) = default;
};

class RefusalHistory {
 public:
  // A grid cell on a layer.
  struct Key {
    int64_t x = 0;
    int64_t y = 0;
    uint64_t layer = 0;

    friend bool operator==(const Key&, const Key&) = default;
  };

  // (x * 0x9e3779b97f4a7c15) ^ (y * 0xc2b2ae3d27d4eb4f) ^
  // (layer * 0x165667b19e3779f9), each product modulo 2^64.
  struct KeyHash {
    uint64_t operator()(const Key& key) const noexcept;
  };

  // An empty history charging `cost_per_count` per recorded refusal.
  explicit RefusalHistory(uint64_t cost_per_count);

  // Counts each distinct cell of the span once; a call that counted at
  // least one cell adds one charge. Must not overlap any other call.
  void Charge(std::span<const RefusedCell> cells);
  // The extra cost of stepping onto the cell: cost per count times its
  // refusals; 0 for a cell never refused or a history that costs nothing.
  // Several searches may ask at once while nobody charges.
  uint64_t StepCost(Point point, RoutingLayer layer) const;
  uint64_t CostPerCount() const;
  uint64_t Cells() const;
  uint64_t Charges() const;

 private:
  uint64_t cost_per_count;
  std::unordered_map<Key, uint32_t, KeyHash> cells;
  uint64_t charges = 0;
};

}  // namespace router::routing
