#pragma once

// A static bounding-box hierarchy over a list of boxes, answering which boxes
// overlap a query box. The tree's shape and the order of its answers are part
// of its contract: the legality classifiers name the first overlapping
// obstacle they meet, so the same box list must always give the same tree and
// the same result order.

#include <cstdint>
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
  // second halves of the tree before first halves, within a leaf in `order`.
  void Overlapping(const Bounds& query, std::vector<uint64_t>& out) const;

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

 private:
  // Builds the subtree over positions first..last of `order` and returns its
  // root. `arranged` is the box list kept in `order`'s arrangement (element p
  // is box order[p]), so that the build reads the boxes of a run in sequence.
  uint64_t Build(uint64_t first, uint64_t last, std::vector<Bounds>& arranged);
};

}  // namespace router::routing
