#include "routing/obstacle_index.h"

#include <algorithm>
#include <array>

namespace router::routing {

namespace {

// Leaves hold at most this many boxes (unless every box of the run is invalid).
constexpr uint64_t kLeafSize = 8;

// The split key of a box on one axis: min + max, twice the centre without
// halving. Two int64 coordinates can sum past the int64 range, so the key is
// formed in 128 bits and never overflows, whatever the coordinates.
struct SplitKeyLess {
  const std::vector<Bounds>* boxes;
  bool along_y;

  __int128 Key(uint64_t i) const {
    const Bounds& b = (*boxes)[i];
    return along_y ? static_cast<__int128>(b.min_y) + b.max_y
                   : static_cast<__int128>(b.min_x) + b.max_x;
  }

  bool operator()(uint64_t a, uint64_t b) const {
    const __int128 ka = Key(a);
    const __int128 kb = Key(b);
    if (ka != kb) return ka < kb;
    return a < b;
  }
};

}  // namespace

bool ObstacleIndex::Overlap(const Bounds& a, const Bounds& b) {
  return a.valid && b.valid && a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y &&
         b.min_y < a.max_y;
}

ObstacleIndex::ObstacleIndex(const std::vector<Bounds>& list) : box_count(list.size()) {
  if (list.empty()) return;
  boxes = list;
  order.resize(list.size());
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  nodes.reserve(2 * (list.size() / kLeafSize + 1));
  Build(0, list.size());
}

uint64_t ObstacleIndex::Build(uint64_t first, uint64_t last) {
  Bounds run;
  for (uint64_t p = first; p < last; ++p) {
    const Bounds& b = boxes[order[p]];
    if (!b.valid) continue;
    if (!run.valid) {
      run = b;
      continue;
    }
    run.min_x = std::min(run.min_x, b.min_x);
    run.min_y = std::min(run.min_y, b.min_y);
    run.max_x = std::max(run.max_x, b.max_x);
    run.max_y = std::max(run.max_y, b.max_y);
  }

  const uint64_t k = nodes.size();
  Node node;
  node.bounds = run;
  node.begin = first;
  node.end = last;
  nodes.push_back(node);
  if (last - first <= kLeafSize || !run.valid) return k;

  // Split across the longer side; a square union splits along x. The extents
  // are compared in 128 bits, where a box spanning the whole int64 range
  // cannot overflow them.
  const __int128 width = static_cast<__int128>(run.max_x) - run.min_x;
  const __int128 height = static_cast<__int128>(run.max_y) - run.min_y;
  const SplitKeyLess less{&boxes, width < height};

  // The selection's arrangement of each half shows in the order of query
  // answers, so it must be the standard introselect, as std::nth_element is.
  const uint64_t mid = first + (last - first) / 2;
  std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(first),
                   order.begin() + static_cast<std::ptrdiff_t>(mid),
                   order.begin() + static_cast<std::ptrdiff_t>(last), less);

  const uint64_t first_half = Build(first, mid);
  const uint64_t second_half = Build(mid, last);
  // Found again by index: appending may have moved the node list.
  nodes[k].leaf = false;
  nodes[k].first_child = first_half;
  nodes[k].second_child = second_half;
  return k;
}

void ObstacleIndex::Overlapping(const Bounds& query, std::vector<uint64_t>& out) const {
  out.clear();
  if (nodes.empty() || !query.valid) return;

  // The median split keeps the depth near log2(n / 8); at most one pending
  // sibling per level waits on the stack, so 64 entries are far more than any
  // tree that fits in memory needs.
  std::array<uint64_t, 64> stack;
  size_t top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node& node = nodes[stack[--top]];
    if (!Overlap(node.bounds, query)) continue;
    if (node.leaf) {
      for (uint64_t p = node.begin; p < node.end; ++p) {
        const uint64_t i = order[p];
        if (Overlap(boxes[i], query)) out.push_back(i);
      }
      continue;
    }
    stack[top++] = node.first_child;
    stack[top++] = node.second_child;
  }
}

}  // namespace router::routing
