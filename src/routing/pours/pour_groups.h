#pragma once

// What the raster estimate and the exact fill share once their copper nodes
// are joined: the disjoint set over nodes and fill pieces, and the grouping of
// a poured net's pads by root into a PouredNetGroups record.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "routing/pours/zone_fill_estimate.h"

namespace router::routing::pours {

// Roots are found with path halving, and when two roots differ the larger is
// linked under the smaller: a set's root is its smallest member, so a set
// that holds a copper node (numbered below every fill entry) has one as root.
struct NodeSet {
  std::vector<uint64_t> parent;

  explicit NodeSet(uint64_t count);
  uint64_t Add();  // a new entry, its own parent
  uint64_t Find(uint64_t element);
  void Join(uint64_t a, uint64_t b);
};

struct PadKey {
  uint64_t footprint = 0;
  uint64_t pad = 0;
  uint64_t node = 0;
  std::string label;  // "U3:12"
};

// Groups the pads by the root of their node: groups in ascending root order,
// the one with most pads (the first on a tie) moved to the front.
PouredNetGroups GroupPads(const std::string& name, const std::vector<PadKey>& pads, NodeSet& set);

// "reference:number".
std::string PadLabel(const Footprint& footprint, const Pad& pad);

}  // namespace router::routing::pours
