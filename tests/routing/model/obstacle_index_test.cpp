#include "routing/model/obstacle_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace router::routing {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

Bounds Box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) { return Bounds{x0, y0, x1, y1, true}; }

std::vector<uint64_t> Query(const ObstacleIndex& index, const Bounds& q) {
  std::vector<uint64_t> out;
  index.Overlapping(q, out);
  return out;
}

std::vector<uint64_t> BruteForce(const std::vector<Bounds>& boxes, const Bounds& q) {
  std::vector<uint64_t> out;
  for (uint64_t i = 0; i < boxes.size(); ++i) {
    if (ObstacleIndex::Overlap(boxes[i], q)) out.push_back(i);
  }
  return out;
}

// Every structural promise of the tree: runs partition `order`, inner runs are
// the concatenation of their children's, bounds contain the children's and
// are the union of the valid boxes, leaves hold at most eight boxes unless
// they hold only invalid ones, and children come after their parent.
void ExpectWellFormed(const ObstacleIndex& index) {
  ASSERT_EQ(index.box_count, index.boxes.size());
  if (index.box_count == 0) {
    EXPECT_TRUE(index.nodes.empty());
    return;
  }
  std::vector<uint64_t> sorted = index.order;
  std::sort(sorted.begin(), sorted.end());
  for (uint64_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  std::vector<int> covered(index.box_count, 0);
  for (uint64_t k = 0; k < index.nodes.size(); ++k) {
    const auto& n = index.nodes[k];
    Bounds unite;
    bool any_valid = false;
    for (uint64_t p = n.begin; p < n.end; ++p) {
      const Bounds& b = index.boxes[index.order[p]];
      if (!b.valid) continue;
      if (!any_valid) {
        unite = b;
        any_valid = true;
      } else {
        unite.min_x = std::min(unite.min_x, b.min_x);
        unite.min_y = std::min(unite.min_y, b.min_y);
        unite.max_x = std::max(unite.max_x, b.max_x);
        unite.max_y = std::max(unite.max_y, b.max_y);
      }
    }
    EXPECT_EQ(n.bounds.valid, any_valid) << k;
    if (any_valid) {
      EXPECT_EQ(n.bounds, unite) << k;
    }
    if (n.leaf) {
      EXPECT_TRUE(n.end - n.begin <= 8 || !any_valid) << k;
      for (uint64_t p = n.begin; p < n.end; ++p) ++covered[index.order[p]];
      continue;
    }
    const auto& a = index.nodes[n.first_child];
    const auto& b = index.nodes[n.second_child];
    EXPECT_GT(n.first_child, k);
    EXPECT_GT(n.second_child, n.first_child);
    EXPECT_EQ(a.begin, n.begin);
    EXPECT_EQ(a.end, b.begin);
    EXPECT_EQ(b.end, n.end);
    EXPECT_EQ(a.end, n.begin + (n.end - n.begin) / 2);
  }
  for (uint64_t i = 0; i < covered.size(); ++i) EXPECT_EQ(covered[i], 1) << i;
}

TEST(ObstacleIndexTest, EmptyListHasNoNodesAndAnswersNothing) {
  const ObstacleIndex index(std::vector<Bounds>{});
  EXPECT_TRUE(index.nodes.empty());
  EXPECT_EQ(index.box_count, 0u);
  std::vector<uint64_t> out{7, 8, 9};
  index.Overlapping(Box(-10, -10, 10, 10), out);
  EXPECT_TRUE(out.empty());
  const ObstacleIndex default_index;
  default_index.Overlapping(Box(-10, -10, 10, 10), out);
  EXPECT_TRUE(out.empty());
}

TEST(ObstacleIndexTest, InvalidQueryEmptiesTheOutputList) {
  const ObstacleIndex index({Box(0, 0, 10, 10)});
  std::vector<uint64_t> out{3, 4};
  const size_t capacity = out.capacity();
  Bounds invalid = Box(0, 0, 10, 10);
  invalid.valid = false;
  index.Overlapping(invalid, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(out.capacity(), capacity);
}

TEST(ObstacleIndexTest, TouchingIsNotOverlapping) {
  // One box in the middle and boxes that touch it along each edge and at each
  // corner, plus one that overlaps by a nanometre each way.
  const std::vector<Bounds> boxes = {
      Box(10, 0, 20, 10),   // right edge
      Box(-10, 0, 0, 10),   // left edge
      Box(0, 10, 10, 20),   // top edge
      Box(0, -10, 10, 0),   // bottom edge
      Box(10, 10, 20, 20),  // corner
      Box(-10, -10, 0, 0),  // corner
      Box(9, 9, 20, 20),    // overlaps by 1 nm in x and y
      Box(5, 5, 5, 5),      // a point strictly inside
      Box(3, -5, 3, 15),    // zero width, spanned by the query in y
  };
  const ObstacleIndex index(boxes);
  std::vector<uint64_t> got = Query(index, Box(0, 0, 10, 10));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint64_t>{6, 7, 8}));
}

TEST(ObstacleIndexTest, InvalidBoxesAreNeverReportedNorWidenTheirNode) {
  std::vector<Bounds> boxes = {Box(0, 0, 10, 10), Bounds{-1000, -1000, 1000, 1000, false}};
  const ObstacleIndex index(boxes);
  ASSERT_EQ(index.nodes.size(), 1u);
  EXPECT_EQ(index.nodes[0].bounds, Box(0, 0, 10, 10));
  EXPECT_EQ(Query(index, Box(-500, -500, 500, 500)), (std::vector<uint64_t>{0}));
  EXPECT_TRUE(Query(index, Box(-500, -500, -100, -100)).empty());
}

TEST(ObstacleIndexTest, EightBoxesMakeOneLeafAndNineARootWithTwoLeaves) {
  std::vector<Bounds> boxes;
  for (int64_t i = 0; i < 8; ++i) boxes.push_back(Box(i * 100, 0, i * 100 + 50, 50));
  const ObstacleIndex eight(boxes);
  ASSERT_EQ(eight.nodes.size(), 1u);
  EXPECT_TRUE(eight.nodes[0].leaf);
  EXPECT_EQ(eight.nodes[0].begin, 0u);
  EXPECT_EQ(eight.nodes[0].end, 8u);

  // Nine boxes given in reverse x order: the four of least x key make the
  // first half (node 1), the other five the second (node 2).
  std::vector<Bounds> nine;
  for (int64_t i = 8; i >= 0; --i) nine.push_back(Box(i * 100, 0, i * 100 + 50, 50));
  const ObstacleIndex index(nine);
  ExpectWellFormed(index);
  ASSERT_EQ(index.nodes.size(), 3u);
  const auto& root = index.nodes[0];
  EXPECT_FALSE(root.leaf);
  EXPECT_EQ(root.first_child, 1u);
  EXPECT_EQ(root.second_child, 2u);
  EXPECT_EQ(root.bounds, Box(0, 0, 850, 50));
  EXPECT_TRUE(index.nodes[1].leaf);
  EXPECT_TRUE(index.nodes[2].leaf);
  EXPECT_EQ(index.nodes[1].end - index.nodes[1].begin, 4u);
  EXPECT_EQ(index.nodes[2].end - index.nodes[2].begin, 5u);
  std::set<uint64_t> first_half(index.order.begin(), index.order.begin() + 4);
  EXPECT_EQ(first_half, (std::set<uint64_t>{8, 7, 6, 5}));  // x = 0..300
  EXPECT_EQ(index.nodes[1].bounds, Box(0, 0, 350, 50));
  EXPECT_EQ(index.nodes[2].bounds, Box(400, 0, 850, 50));

  // Answers come from the second half before the first.
  const auto got = Query(index, Box(-1, -1, 1000, 1000));
  ASSERT_EQ(got.size(), 9u);
  std::set<uint64_t> first_five(got.begin(), got.begin() + 5);
  EXPECT_EQ(first_five, (std::set<uint64_t>{0, 1, 2, 3, 4}));
}

TEST(ObstacleIndexTest, SplitAxisFollowsTheLongerSideAndSquaresSplitAlongX) {
  // A tall column of boxes: split along y. The same boxes have equal x keys,
  // so a split along x would divide them by index instead.
  std::vector<Bounds> tall;
  for (int64_t i = 0; i < 9; ++i) tall.push_back(Box(0, (8 - i) * 100, 10, (8 - i) * 100 + 10));
  const ObstacleIndex column(tall);
  std::set<uint64_t> low(column.order.begin(), column.order.begin() + 4);
  EXPECT_EQ(low, (std::set<uint64_t>{5, 6, 7, 8}));  // least y

  // A square union of nine boxes: along x. Boxes 0..8 sit at x descending
  // and y ascending, so x and y disagree on which four come first.
  std::vector<Bounds> square;
  for (int64_t i = 0; i < 9; ++i) square.push_back(Box((8 - i) * 100, i * 100, (8 - i) * 100 + 10, i * 100 + 10));
  const ObstacleIndex sq(square);
  ASSERT_EQ(sq.nodes[0].bounds.max_x - sq.nodes[0].bounds.min_x,
            sq.nodes[0].bounds.max_y - sq.nodes[0].bounds.min_y);
  std::set<uint64_t> least_x(sq.order.begin(), sq.order.begin() + 4);
  EXPECT_EQ(least_x, (std::set<uint64_t>{5, 6, 7, 8}));
}

TEST(ObstacleIndexTest, EqualKeysAreDividedByBoxIndex) {
  std::vector<Bounds> same(9, Box(0, 0, 10, 10));
  const ObstacleIndex index(same);
  ExpectWellFormed(index);
  std::set<uint64_t> first_half(index.order.begin(), index.order.begin() + 4);
  EXPECT_EQ(first_half, (std::set<uint64_t>{0, 1, 2, 3}));
}

TEST(ObstacleIndexTest, AllInvalidBoxesStayOneLeaf) {
  std::vector<Bounds> invalid(20, Bounds{0, 0, 10, 10, false});
  const ObstacleIndex index(invalid);
  ASSERT_EQ(index.nodes.size(), 1u);
  EXPECT_TRUE(index.nodes[0].leaf);
  EXPECT_FALSE(index.nodes[0].bounds.valid);
  EXPECT_EQ(index.nodes[0].end, 20u);
  EXPECT_TRUE(Query(index, Box(-100, -100, 100, 100)).empty());
}

TEST(ObstacleIndexTest, KeysNearTheInt64LimitsDoNotOverflow) {
  // Boxes hugging both ends of the coordinate range: their min + max keys
  // leave int64, and the split must still put the four least keys first.
  std::vector<Bounds> boxes;
  for (int64_t i = 0; i < 5; ++i) boxes.push_back(Box(kMax - 1000 + i * 100, 0, kMax - 950 + i * 100, 10));
  for (int64_t i = 0; i < 4; ++i) boxes.push_back(Box(kMin + i * 100, 0, kMin + 50 + i * 100, 10));
  const ObstacleIndex index(boxes);
  ExpectWellFormed(index);
  ASSERT_EQ(index.nodes.size(), 3u);
  std::set<uint64_t> first_half(index.order.begin(), index.order.begin() + 4);
  EXPECT_EQ(first_half, (std::set<uint64_t>{5, 6, 7, 8}));
  auto got = Query(index, Box(kMin, -1, kMax, 11));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got.size(), 9u);
}

// The build written out plainly: the standard selection run directly on the
// box indices with the key order. The index must arrange `order` and its
// nodes exactly like this.
struct ReferenceBuild {
  const std::vector<Bounds>& boxes;
  std::vector<uint64_t> order;
  std::vector<ObstacleIndex::Node> nodes;

  explicit ReferenceBuild(const std::vector<Bounds>& list) : boxes(list) {
    order.resize(list.size());
    for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!list.empty()) Build(0, list.size());
  }

  uint64_t Build(uint64_t first, uint64_t last) {
    Bounds run;
    for (uint64_t p = first; p < last; ++p) {
      const Bounds& b = boxes[order[p]];
      if (!b.valid) continue;
      if (!run.valid) {
        run = b;
      } else {
        run = Bounds{std::min(run.min_x, b.min_x), std::min(run.min_y, b.min_y), std::max(run.max_x, b.max_x),
                     std::max(run.max_y, b.max_y), true};
      }
    }
    const uint64_t k = nodes.size();
    nodes.push_back(ObstacleIndex::Node{run, 0, 0, first, last, true});
    if (last - first <= 8 || !run.valid) return k;
    const bool along_y = static_cast<__int128>(run.max_x) - run.min_x < static_cast<__int128>(run.max_y) - run.min_y;
    auto key = [&](uint64_t i) {
      const Bounds& b = boxes[i];
      return along_y ? static_cast<__int128>(b.min_y) + b.max_y : static_cast<__int128>(b.min_x) + b.max_x;
    };
    const uint64_t mid = first + (last - first) / 2;
    std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(first), order.begin() + static_cast<std::ptrdiff_t>(mid),
                     order.begin() + static_cast<std::ptrdiff_t>(last), [&](uint64_t a, uint64_t b) {
                       const __int128 ka = key(a), kb = key(b);
                       return ka != kb ? ka < kb : a < b;
                     });
    const uint64_t a = Build(first, mid);
    const uint64_t b = Build(mid, last);
    nodes[k].leaf = false;
    nodes[k].first_child = a;
    nodes[k].second_child = b;
    return k;
  }
};

TEST(ObstacleIndexTest, ArrangesBoxesExactlyAsTheStandardSelectionDoes) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 30; ++round) {
    const int count = 1 + static_cast<int>(rng() % 3000);
    // Few distinct positions in some rounds, so that many keys tie.
    const int64_t spread = round % 3 == 0 ? 20 : 1000000;
    std::uniform_int_distribution<int64_t> pos(-spread, spread);
    std::vector<Bounds> boxes;
    for (int i = 0; i < count; ++i) {
      const int64_t x = pos(rng), y = pos(rng);
      Bounds b = Box(x, y, x + static_cast<int64_t>(rng() % 5000), y + static_cast<int64_t>(rng() % 9000));
      b.valid = rng() % 23 != 0;
      boxes.push_back(b);
    }
    const ObstacleIndex index(boxes);
    const ReferenceBuild reference(boxes);
    ASSERT_EQ(index.order, reference.order) << round;
    ASSERT_EQ(index.nodes, reference.nodes) << round;
  }
}

TEST(ObstacleIndexTest, RandomBoxesGiveTheBruteForceSetInAStableOrder) {
  std::mt19937_64 rng(20240611);
  for (int round = 0; round < 20; ++round) {
    const int count = 1 + static_cast<int>(rng() % 600);
    std::uniform_int_distribution<int64_t> pos(-1000000, 1000000);
    std::uniform_int_distribution<int64_t> size(0, 60000);
    std::vector<Bounds> boxes;
    for (int i = 0; i < count; ++i) {
      const int64_t x = pos(rng), y = pos(rng);
      Bounds b = Box(x, y, x + size(rng), y + size(rng));
      b.valid = rng() % 17 != 0;  // a few invalid boxes
      boxes.push_back(b);
    }
    const ObstacleIndex index(boxes);
    ExpectWellFormed(index);
    const ObstacleIndex again(boxes);
    EXPECT_EQ(again.nodes, index.nodes);
    EXPECT_EQ(again.order, index.order);
    std::vector<uint64_t> out;
    for (int q = 0; q < 50; ++q) {
      const int64_t x = pos(rng), y = pos(rng);
      const Bounds query = Box(x, y, x + size(rng) * 4, y + size(rng) * 4);
      index.Overlapping(query, out);
      std::vector<uint64_t> sorted = out;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
      EXPECT_EQ(sorted, BruteForce(boxes, query));
      std::vector<uint64_t> repeat;
      again.Overlapping(query, repeat);
      EXPECT_EQ(repeat, out);
    }
  }
}

}  // namespace
}  // namespace router::routing
