#include "routing/model/obstacle_index.h"

#include <algorithm>
#include <array>
#include <vector>

namespace router::routing {

namespace {

// Leaves hold at most this many boxes (unless every box of the run is invalid).
constexpr uint64_t kLeafSize = 8;

// The split key of a box on one axis: min + max, twice the centre without
// halving. Two int64 coordinates can sum past the int64 range, so the key is
// formed in 128 bits and never overflows, whatever the coordinates.
__int128 SplitKey(const Bounds& b, bool along_y) {
  return along_y ? static_cast<__int128>(b.min_y) + b.max_y : static_cast<__int128>(b.min_x) + b.max_x;
}

// One box of a run being split, with its key and index; the box travels
// with them so that the run can be rearranged without reading the box list
// out of order.
struct KeyedBox {
  __int128 key;
  uint64_t index;
  Bounds box;
};

// Boxes in split order: by key, equal keys by box index.
struct KeyedBoxLess {
  bool operator()(const KeyedBox& a, const KeyedBox& b) const {
    if (a.key != b.key) return a.key < b.key;
    return a.index < b.index;
  }
};

}  // namespace

bool ObstacleIndex::Overlap(const Bounds& a, const Bounds& b) {
  return a.valid && b.valid && a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y &&
         b.min_y < a.max_y;
}

ObstacleIndex::ObstacleIndex(const std::vector<Bounds>& list) : box_count(list.size()), built_count(list.size()) {
  if (list.empty()) return;
  boxes = list;
  order.resize(list.size());
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  nodes.reserve(2 * (list.size() / kLeafSize + 1));
  std::vector<Bounds> arranged = list;
  Build(0, list.size(), arranged);
}

uint64_t ObstacleIndex::Build(uint64_t first, uint64_t last, std::vector<Bounds>& arranged) {
  Bounds run;
  for (uint64_t p = first; p < last; ++p) {
    const Bounds& b = arranged[p];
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
  const bool along_y = width < height;

  // The selection's arrangement of each half shows in the order of query
  // answers, so it must be the standard introselect, as std::nth_element is.
  // It runs on a contiguous copy of (key, box index, box) entries rather than
  // on the indices themselves: the comparisons, and so every swap and the
  // resulting permutation, are the same, but the boxes are read in sequence
  // instead of once per comparison from all over the list.
  const uint64_t mid = first + (last - first) / 2;
  thread_local std::vector<KeyedBox> keyed;
  keyed.resize(last - first);
  for (uint64_t p = first; p < last; ++p) {
    keyed[p - first] = KeyedBox{SplitKey(arranged[p], along_y), order[p], arranged[p]};
  }
  std::nth_element(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(mid - first), keyed.end(),
                   KeyedBoxLess{});
  for (uint64_t p = first; p < last; ++p) {
    order[p] = keyed[p - first].index;
    arranged[p] = keyed[p - first].box;
  }

  const uint64_t first_half = Build(first, mid, arranged);
  const uint64_t second_half = Build(mid, last, arranged);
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
  if (!appended) return;
  // A box spanning several buckets is reported from the first bucket (in
  // row-major order) that it shares with the query, so it appears once.
  int64_t c0, c1, r0, r1;
  BucketRange(query, c0, c1, r0, r1);
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) {
      for (const uint64_t i : appended->buckets[static_cast<size_t>(r * appended->columns + c)]) {
        const Bounds& b = boxes[i];
        if (!Overlap(b, query)) continue;
        const auto [bc0, br0] = appended->first_buckets[static_cast<size_t>(i - built_count)];
        if (std::max(bc0, c0) == c && std::max(br0, r0) == r) out.push_back(i);
      }
    }
  }
}

void ObstacleIndex::BucketRange(const Bounds& box, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) const {
  const AppendedBuckets& a = *appended;
  auto cell = [&](int64_t v, int64_t origin, int64_t count) {
    const __int128 offset = static_cast<__int128>(v) - origin;
    if (offset < 0) return int64_t{0};
    // The quotient in 64 bits where the offset fits, as it does on any board.
    const __int128 k = offset <= INT64_MAX ? static_cast<__int128>(static_cast<uint64_t>(offset) /
                                                                   static_cast<uint64_t>(a.bucket_side))
                                           : offset / a.bucket_side;
    return k >= count ? count - 1 : static_cast<int64_t>(k);
  };
  c0 = cell(box.min_x, a.origin.x, a.columns);
  c1 = cell(box.max_x, a.origin.x, a.columns);
  r0 = cell(box.min_y, a.origin.y, a.rows);
  r1 = cell(box.max_y, a.origin.y, a.rows);
}

void ObstacleIndex::Append(const Bounds& box) {
  const uint64_t i = box_count;
  boxes.push_back(box);
  ++box_count;
  if (!box.valid) return;  // never overlaps anything
  if (!appended) {
    // The frame: the tree's root box (or this first box), in at most
    // 128 x 128 buckets. Copies of the index share the grid until either
    // appends, which then copies it.
    auto made = std::make_shared<AppendedBuckets>();
    Bounds frame = !nodes.empty() && nodes[0].bounds.valid ? nodes[0].bounds : box;
    const __int128 w = static_cast<__int128>(frame.max_x) - frame.min_x;
    const __int128 h = static_cast<__int128>(frame.max_y) - frame.min_y;
    const __int128 side = std::max<__int128>((std::max(w, h) + 127) / 128, 1);
    made->bucket_side = side > INT64_MAX ? INT64_MAX : static_cast<int64_t>(side);
    made->origin = Point{frame.min_x, frame.min_y};
    made->columns = static_cast<int64_t>(std::min<__int128>(w / side + 1, 128));
    made->rows = static_cast<int64_t>(std::min<__int128>(h / side + 1, 128));
    made->buckets.resize(static_cast<size_t>(made->columns * made->rows));
    appended = std::move(made);
  } else if (appended.use_count() > 1) {
    appended = std::make_shared<AppendedBuckets>(*appended);
  }
  int64_t c0, c1, r0, r1;
  BucketRange(box, c0, c1, r0, r1);
  appended->first_buckets.resize(static_cast<size_t>(i - built_count) + 1, {0, 0});
  appended->first_buckets[static_cast<size_t>(i - built_count)] = {c0, r0};
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) appended->buckets[static_cast<size_t>(r * appended->columns + c)].push_back(i);
  }
}

}  // namespace router::routing
