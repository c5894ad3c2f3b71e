#pragma once

// A static bounding-box hierarchy over a list of boxes, answering which boxes
// overlap a query box. The tree's shape and the order of its answers are part
// of its contract: the legality classifiers name the first overlapping
// obstacle they meet, so the same box list must always give the same tree and
// the same result order.
//
// Boxes appended after the build (a router laying copper net after net) go
// into a bucket grid beside the tree instead of a rebuild. Which boxes
// overlap a query stays exact; only the order of the answers differs from a
// rebuilt index, so a classifier's legal-or-not answer is the same while the
// obstacle it names when several refuse may differ. Owners that need the
// rebuilt order rebuild the index.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/board.h"

namespace router::routing {

class ObstacleIndex {
 public:
  struct Node {
    Bounds bounds;              // union of the valid boxes of the run
    uint64_t first_child = 0;   // subtree over the first half (0 for a leaf)
    uint64_t second_child = 0;  // subtree over the second half (0 for a leaf)
    uint64_t begin = 0;         // first position of the run in `order`
    uint64_t end = 0;           // one past the last position of the run
    bool leaf = true;

    friend bool operator==(const Node&, const Node&) = default;
  };

  ObstacleIndex() = default;
  // Copies the list; box i of the index is element i of `list`.
  explicit ObstacleIndex(const std::vector<Bounds>& list);

  // Empties `out` (keeping its capacity) and appends every box index whose
  // box overlaps `query` in its interior: boxes that share only an edge or a
  // corner do not overlap, and invalid boxes never do. Each box appears once,
  // second halves of the tree before first halves, within a leaf in `order`;
  // then the appended boxes, by bucket and within a bucket as appended.
  void Overlapping(const Bounds& query, std::vector<uint64_t>& out) const;

  // Adds box `box_count` to the index without rebuilding the tree.
  void Append(const Bounds& box);
  // Boxes appended since the build.
  uint64_t Appended() const { return box_count - built_count; }

  // Strict interior overlap of two valid boxes; the test used for nodes and
  // boxes alike.
  static bool Overlap(const Bounds& a, const Bounds& b);

  // The hierarchy in creation order; node 0 is the root, a node precedes its
  // descendants.
  std::vector<Node> nodes;
  // A permutation of the box indices in which every node's boxes are one run.
  std::vector<uint64_t> order;
  // The index's own copy of the list it was built from.
  std::vector<Bounds> boxes;
  // The number of boxes the index was built over; owners compare it with
  // their own count to tell whether the index is still current.
  uint64_t box_count = 0;
  // The number of boxes the tree was built over.
  uint64_t built_count = 0;

 private:
  // The appended boxes in square buckets of `bucket_side` over the frame
  // the first append fixed; boxes beyond the frame go into its border
  // buckets, and queries are clamped the same way.
  struct AppendedBuckets {
    Point origin;
    int64_t bucket_side = 1;
    int64_t columns = 1;
    int64_t rows = 1;
    std::vector<std::vector<uint64_t>> buckets;  // row-major
    // The first bucket (column, row) of each appended box, by its index less
    // `built_count`, so that a query tells where a box was first reported
    // without dividing again; invalid boxes hold (0, 0) and are never asked.
    std::vector<std::pair<int64_t, int64_t>> first_buckets;
  };
  void BucketRange(const Bounds& box, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) const;

  std::shared_ptr<AppendedBuckets> appended;

  // Builds the subtree over positions first..last of `order` and returns its
  // root. `arranged` is the box list kept in `order`'s arrangement (element p
  // is box order[p]), so that the build reads the boxes of a run in sequence.
  uint64_t Build(uint64_t first, uint64_t last, std::vector<Bounds>& arranged);
};

}  // namespace router::routing
