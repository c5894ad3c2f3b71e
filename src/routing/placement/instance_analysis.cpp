#include "routing/placement/instance_analysis.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace router::routing {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// One copper pad as the gap search sees it: the axis-aligned box of its turned
// size rectangle and the board layers (indices into board.layers, in board
// order) of the copper layers it lies on.
struct PadBox : PadGapScan::PadBox {
  std::vector<uint32_t> layers;
};

bool PadListsLayer(const Pad& pad, const std::string& name) {
  for (const std::string& listed : pad.layers) {
    if (listed == name || listed == "*.Cu") return true;
  }
  return false;
}

std::vector<PadBox> PadBoxes(const Board& board) {
  std::vector<PadBox> boxes;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p) {
      const Pad& pad = footprint.pads[p];
      PadBox box;
      for (uint32_t l = 0; l < board.layers.size(); ++l) {
        const Layer& layer = board.layers[l];
        if (!layer.copper) continue;
        const bool on = pad.layers.empty() ? layer.name == footprint.layer : PadListsLayer(pad, layer.name);
        if (on) box.layers.push_back(l);
      }
      if (box.layers.empty()) continue;
      const auto corners = board.PadBoardCorners(footprint, pad);
      box.footprint = f;
      box.pad = p;
      box.min_x = box.max_x = corners[0].x;
      box.min_y = box.max_y = corners[0].y;
      for (const Point& corner : corners) {
        box.min_x = std::min(box.min_x, corner.x);
        box.max_x = std::max(box.max_x, corner.x);
        box.min_y = std::min(box.min_y, corner.y);
        box.max_y = std::max(box.max_y, corner.y);
      }
      boxes.push_back(std::move(box));
    }
  }
  return boxes;
}

// The first layer of `a` that `b` also lies on; both lists ascend.
std::optional<uint32_t> CommonLayer(const PadBox& a, const PadBox& b) {
  for (uint32_t layer : a.layers) {
    if (std::binary_search(b.layers.begin(), b.layers.end(), layer)) return layer;
  }
  return std::nullopt;
}

// The gap between two boxes known to overlap strictly along one axis, when
// they lie apart along the other: its width (as 128 bits, so that boxes at
// the ends of the coordinate range cannot wrap) and its corridor.
struct Facing {
  __int128 gap = 0;
  Bounds corridor;
};

std::optional<Facing> FacingAlongY(const PadGapScan::PadBox& a, const PadGapScan::PadBox& b) {
  const PadGapScan::PadBox* lower = nullptr;
  const PadGapScan::PadBox* upper = nullptr;
  if (b.min_y >= a.max_y) {
    lower = &a;
    upper = &b;
  } else if (a.min_y >= b.max_y) {
    lower = &b;
    upper = &a;
  } else {
    return std::nullopt;
  }
  Facing facing;
  facing.gap = static_cast<__int128>(upper->min_y) - lower->max_y;
  facing.corridor.Include(Point{std::max(a.min_x, b.min_x), lower->max_y});
  facing.corridor.Include(Point{std::min(a.max_x, b.max_x), upper->min_y});
  return facing;
}

std::optional<Facing> FacingAlongX(const PadGapScan::PadBox& a, const PadGapScan::PadBox& b) {
  const PadGapScan::PadBox* left = nullptr;
  const PadGapScan::PadBox* right = nullptr;
  if (b.min_x >= a.max_x) {
    left = &a;
    right = &b;
  } else if (a.min_x >= b.max_x) {
    left = &b;
    right = &a;
  } else {
    return std::nullopt;
  }
  Facing facing;
  facing.gap = static_cast<__int128>(right->min_x) - left->max_x;
  facing.corridor.Include(Point{left->max_x, std::max(a.min_y, b.min_y)});
  facing.corridor.Include(Point{right->min_x, std::min(a.max_y, b.max_y)});
  return facing;
}

// Walks every pair of boxes that overlap strictly along one axis: a sweep over
// the boxes sorted by their minimum on that axis. A pair overlaps strictly
// when each minimum lies below the other's maximum, so once a later box starts
// at or past the current box's maximum no box after it can overlap it. Pairs
// at any distance along the other axis are still found; only pairs that
// cannot face each other along this axis are skipped.
template <typename Visit>
void SweepOverlapping(const std::vector<PadBox>& boxes, bool along_x, Visit&& visit) {
  const auto low = [&](uint64_t i) { return along_x ? boxes[i].min_x : boxes[i].min_y; };
  const auto high = [&](uint64_t i) { return along_x ? boxes[i].max_x : boxes[i].max_y; };
  std::vector<uint64_t> order(boxes.size());
  std::iota(order.begin(), order.end(), uint64_t{0});
  std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
    return low(a) != low(b) ? low(a) < low(b) : a < b;
  });
  for (uint64_t i = 0; i < order.size(); ++i) {
    const uint64_t a = order[i];
    for (uint64_t j = i + 1; j < order.size() && low(order[j]) < high(a); ++j) {
      const uint64_t b = order[j];
      if (low(a) < high(b)) visit(std::min(a, b), std::max(a, b));
    }
  }
}

// Narrowest first, then by the pads: box indices follow board order, so
// (first, second) orders as (first footprint, first pad, second footprint,
// second pad) does.
bool GapBefore(const PadGapScan::Gap& a, const PadGapScan::Gap& b) {
  return std::tie(a.gap_nm, a.first, a.second) < std::tie(b.gap_nm, b.first, b.second);
}

struct Terminal {
  int32_t net = 0;
  Point position;
};

// The row test for one orientation; writes `result` only when it passes.
bool RowTest(std::vector<Terminal> terminals, bool side_by_side, ChannelInstance& result) {
  const auto across = [side_by_side](const Terminal& t) { return side_by_side ? t.position.x : t.position.y; };
  const auto along = [side_by_side](const Terminal& t) { return side_by_side ? t.position.y : t.position.x; };
  // One key each; the stable sort keeps the layout order among equal keys, so
  // the same board always gives the same rows.
  std::stable_sort(terminals.begin(), terminals.end(),
                   [&](const Terminal& a, const Terminal& b) { return across(a) < across(b); });
  const uint64_t n = terminals.size();
  uint64_t split = 0;
  __int128 widest = 0;
  for (uint64_t i = 1; i < n; ++i) {
    const __int128 step = static_cast<__int128>(across(terminals[i])) - across(terminals[i - 1]);
    if (step > widest) {
      widest = step;
      split = i;
    }
  }
  if (widest == 0 || split * 2 != n) return false;
  std::vector<Terminal> first(terminals.begin(), terminals.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<Terminal> second(terminals.begin() + static_cast<std::ptrdiff_t>(split), terminals.end());
  std::map<int32_t, int> in_first;
  std::map<int32_t, int> in_second;
  for (const Terminal& t : first) {
    if (++in_first[t.net] > 1) return false;
  }
  for (const Terminal& t : second) {
    if (++in_second[t.net] > 1) return false;
  }
  for (const auto& [net, count] : in_first) {
    if (in_second.count(net) == 0) return false;
  }
  const auto by_along = [&](const Terminal& a, const Terminal& b) { return along(a) < along(b); };
  std::stable_sort(first.begin(), first.end(), by_along);
  std::stable_sort(second.begin(), second.end(), by_along);
  std::map<int32_t, uint64_t> second_position;
  result.first_row_nets.clear();
  result.second_row_nets.clear();
  result.permutation.clear();
  for (uint64_t i = 0; i < second.size(); ++i) {
    second_position[second[i].net] = i;
    result.second_row_nets.push_back(second[i].net);
  }
  for (const Terminal& t : first) {
    result.first_row_nets.push_back(t.net);
    result.permutation.push_back(second_position.at(t.net));
  }
  result.side_by_side = side_by_side;
  return true;
}

}  // namespace

int64_t TracesThatFit(int64_t gap, int64_t width, int64_t clearance) {
  if (width <= 0 || gap <= 0) return 0;
  // 128 bits so that extreme clearances cannot wrap the sums.
  const __int128 w = width;
  const __int128 c = clearance;
  const __int128 g = gap;
  if (g < w + 2 * c) return 0;
  if (w + c <= 0) return 0;
  const __int128 count = (g - c) / (w + c);
  return count > kInt64Max ? kInt64Max : static_cast<int64_t>(count);
}

PadGapScan ScanPadGaps(const Board& board, const RoutingConfig& config) {
  PadGapScan scan;
  scan.trace_width = config.trace_width;
  scan.clearance = config.clearance;
  if (board.footprints.empty()) return scan;
  const std::vector<PadBox> boxes = PadBoxes(board);
  // Boxes are named by 32-bit indices to keep the sorted list small; no board
  // that fits in memory holds 2^32 pads.
  if (boxes.size() > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many pads for the gap search");
  scan.pads.assign(boxes.begin(), boxes.end());
  const auto emit = [&](uint64_t a, uint64_t b, const Facing& facing) {
    if (facing.gap <= 0) return;  // touching boxes form no gap
    const std::optional<uint32_t> layer = CommonLayer(boxes[a], boxes[b]);
    if (!layer) return;
    // A gap between two int64 coordinates that overflows int64 cannot arise
    // from boxes of a real board; it is held at the largest width.
    const int64_t gap_nm = facing.gap > kInt64Max ? kInt64Max : static_cast<int64_t>(facing.gap);
    scan.gaps.push_back(PadGapScan::Gap{gap_nm, static_cast<uint32_t>(a), static_cast<uint32_t>(b), *layer});
  };
  // Overlapping along x and apart along y: the gap runs along y; and the
  // other way round. A pair overlapping strictly along both axes faces
  // nothing, so no pair is met by both sweeps.
  SweepOverlapping(boxes, true, [&](uint64_t a, uint64_t b) {
    if (auto facing = FacingAlongY(boxes[a], boxes[b])) emit(a, b, *facing);
  });
  SweepOverlapping(boxes, false, [&](uint64_t a, uint64_t b) {
    if (auto facing = FacingAlongX(boxes[a], boxes[b])) emit(a, b, *facing);
  });
  // Sorted in their light form: the texts are copied once, in order, after.
  std::sort(scan.gaps.begin(), scan.gaps.end(), GapBefore);
  return scan;
}

PadGap MakePadGap(const Board& board, const PadGapScan& scan, const PadGapScan::Gap& found) {
  const PadGapScan::PadBox& a = scan.pads[found.first];
  const PadGapScan::PadBox& b = scan.pads[found.second];
  const Footprint& fa = board.footprints[a.footprint];
  const Footprint& fb = board.footprints[b.footprint];
  PadGap gap;
  gap.first_footprint_index = a.footprint;
  gap.first_pad_index = a.pad;
  gap.second_footprint_index = b.footprint;
  gap.second_pad_index = b.pad;
  gap.layer = board.layers[found.layer].name;
  gap.gap_nm = found.gap_nm;
  gap.traces = scan.Traces(found);
  // A facing pair lies apart along exactly one axis.
  std::optional<Facing> facing = FacingAlongY(a, b);
  if (!facing) facing = FacingAlongX(a, b);
  gap.corridor = facing->corridor;
  gap.first_reference = fa.reference;
  gap.first_pad_number = fa.pads[a.pad].number;
  gap.second_reference = fb.reference;
  gap.second_pad_number = fb.pads[b.pad].number;
  return gap;
}

std::vector<PadGap> FindPadGaps(const Board& board, const RoutingConfig& config) {
  const PadGapScan scan = ScanPadGaps(board, config);
  std::vector<PadGap> gaps;
  gaps.reserve(scan.gaps.size());
  for (const PadGapScan::Gap& found : scan.gaps) gaps.push_back(MakePadGap(board, scan, found));
  return gaps;
}

std::vector<uint64_t> LongestIncreasingSubsequence(const std::vector<uint64_t>& values) {
  constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  const uint64_t n = values.size();
  if (n == 0) return {};
  std::vector<uint64_t> predecessor(n, kNone);
  std::vector<uint64_t> piles;  // the index of each pile's top value
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t v = values[i];
    const auto it = std::lower_bound(piles.begin(), piles.end(), v,
                                     [&](uint64_t top, uint64_t value) { return values[top] < value; });
    const auto p = static_cast<uint64_t>(it - piles.begin());
    if (p > 0) predecessor[i] = piles[p - 1];
    if (p == piles.size()) {
      piles.push_back(i);
    } else {
      piles[p] = i;
    }
  }
  std::vector<uint64_t> indices;
  for (uint64_t i = piles.back(); i != kNone; i = predecessor[i]) indices.push_back(i);
  std::reverse(indices.begin(), indices.end());
  return indices;
}

ChannelInstance DetectCrossingChannel(const Board& board, uint64_t layer_count) {
  ChannelInstance result;
  result.layer_count = layer_count == 0 ? 1 : layer_count;
  std::map<int32_t, std::vector<Terminal>> by_net;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net <= 0) continue;
      by_net[pad.net].push_back(Terminal{pad.net, board.PadBoardPosition(footprint, pad)});
    }
  }
  std::vector<Terminal> terminals;
  for (const auto& [net, pads] : by_net) {
    if (pads.size() != 2) return result;
    terminals.insert(terminals.end(), pads.begin(), pads.end());
  }
  if (terminals.size() < 4) return result;
  if (!RowTest(terminals, true, result) && !RowTest(terminals, false, result)) return result;
  result.found = true;
  result.planar_one_layer = LongestIncreasingSubsequence(result.permutation).size();
  // Peel: each further layer takes a largest crossing-free set of the
  // connections the layers before it left.
  std::vector<uint64_t> remaining = result.permutation;
  uint64_t total = 0;
  for (uint64_t peels = 0; !remaining.empty() && peels < result.layer_count; ++peels) {
    const std::vector<uint64_t> taken = LongestIncreasingSubsequence(remaining);
    std::vector<uint64_t> rest;
    rest.reserve(remaining.size() - taken.size());
    uint64_t next = 0;
    for (uint64_t i = 0; i < remaining.size(); ++i) {
      if (next < taken.size() && taken[next] == i) {
        ++next;
      } else {
        rest.push_back(remaining[i]);
      }
    }
    total += taken.size();
    remaining = std::move(rest);
  }
  result.planar_all_layers = total;
  return result;
}

InstanceAnalysis AnalyseInstance(const Board& board, const RoutingConfig& config, uint64_t max_gaps) {
  InstanceAnalysis analysis;
  const __int128 required = static_cast<__int128>(config.trace_width) + 2 * static_cast<__int128>(config.clearance);
  analysis.required_nm = required > kInt64Max                                    ? kInt64Max
                         : required < std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::min()
                                                                           : static_cast<int64_t>(required);
  // Every gap is counted; only the kept ones are made whole.
  const PadGapScan scan = ScanPadGaps(board, config);
  for (const PadGapScan::Gap& found : scan.gaps) {
    const int64_t traces = scan.Traces(found);
    if (traces == 0) ++analysis.closed_gaps;
    if (traces == 1) ++analysis.single_trace_gaps;
  }
  for (uint64_t i = 0; i < scan.gaps.size() && i < max_gaps; ++i) {
    analysis.gaps.push_back(MakePadGap(board, scan, scan.gaps[i]));
  }
  analysis.channel = DetectCrossingChannel(board, config.stackup.Count());
  return analysis;
}

}  // namespace router::routing
