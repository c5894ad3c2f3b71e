#pragma once

// Pad gaps: the free strips between copper pads that face each other on a
// common copper layer, and how many traces fit through each. Instance
// analysis: how tight those gaps are before any copper is laid, and whether
// the board is a crossing channel (two rows of pads joined net by net in
// crossed order).

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// One gap between two facing pads. The first pad comes before the second in
// board order (footprint, then pad); both may belong to one footprint.
struct PadGap {
  uint64_t first_footprint_index = 0;
  uint64_t first_pad_index = 0;
  uint64_t second_footprint_index = 0;
  uint64_t second_pad_index = 0;
  std::string layer;     // copper layer the gap is measured on
  int64_t gap_nm = 0;    // distance between the facing sides of the two pad boxes
  int64_t traces = 0;    // traces that fit through the gap; 0 closed, 1 single-trace
  Bounds corridor;       // the free rectangle between the two pads
  std::string first_reference;
  std::string first_pad_number;
  std::string second_reference;
  std::string second_pad_number;
};

// The most traces of `width` that pass through an opening of `gap` with
// `clearance` to both sides and between neighbours: the largest N with
// N * width + (N + 1) * clearance <= gap; 0 when the width, the gap or
// width + clearance is not positive, or the gap is below width + 2 * clearance.
int64_t TracesThatFit(int64_t gap, int64_t width, int64_t clearance);

// Every pair of copper pads that face each other on a common copper layer,
// at any distance, whatever their nets or footprints; narrowest first, equal
// widths by (first footprint, first pad, second footprint, second pad).
// Pads are measured by the axis-aligned box of their turned size rectangle.
// Of the configuration only the trace width and clearance are read.
std::vector<PadGap> FindPadGaps(const Board& board, const RoutingConfig& config);

// The pad gaps of a board before their texts are copied: what the gap
// search sorts, and what the density map and the instance analysis walk when
// they keep only some of the gaps.
struct PadGapScan {
  // A copper pad by its indices, with the box of its turned size rectangle.
  struct PadBox {
    uint64_t footprint = 0;
    uint64_t pad = 0;
    int64_t min_x = 0;
    int64_t min_y = 0;
    int64_t max_x = 0;
    int64_t max_y = 0;
  };
  // `first` and `second` index `pads`, whose order is board order; `layer`
  // indexes the board's layer list.
  struct Gap {
    int64_t gap_nm = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t layer = 0;
  };

  std::vector<PadBox> pads;
  std::vector<Gap> gaps;  // in `FindPadGaps` order
  int64_t trace_width = 0;
  int64_t clearance = 0;

  int64_t Traces(const Gap& gap) const { return TracesThatFit(gap.gap_nm, trace_width, clearance); }
};

// Every pad gap `FindPadGaps` finds, in its order, without the texts.
PadGapScan ScanPadGaps(const Board& board, const RoutingConfig& config);
// The whole record of one gap of a scan of the same board.
PadGap MakePadGap(const Board& board, const PadGapScan& scan, const PadGapScan::Gap& gap);

// Two rows of two-pin nets, one pad of each net in each row.
struct ChannelInstance {
  bool found = false;
  // True: the rows stand side by side (split along x, each running along y).
  bool side_by_side = false;
  std::vector<int32_t> first_row_nets;   // the row of smaller split coordinate, along the row
  std::vector<int32_t> second_row_nets;  // the other row, ordered the same way
  // Entry i: the position in `second_row_nets` of `first_row_nets[i]`.
  std::vector<uint64_t> permutation;
  uint64_t planar_one_layer = 0;   // longest increasing subsequence of `permutation`
  uint64_t planar_all_layers = 0;  // taken by peeling over `layer_count` layers
  uint64_t layer_count = 1;        // never 0
};

struct InstanceAnalysis {
  int64_t required_nm = 0;         // trace width plus twice the clearance
  std::vector<PadGap> gaps;        // the first `max_gaps` gaps, narrowest first
  uint64_t closed_gaps = 0;        // over every gap found, not only those kept
  uint64_t single_trace_gaps = 0;  // likewise
  ChannelInstance channel;
};

// Pad gaps and crossing channel together; the channel is peeled over every
// layer of the configuration's stack-up.
InstanceAnalysis AnalyseInstance(const Board& board, const RoutingConfig& config, uint64_t max_gaps);

// The board's crossing channel, if it has one. A `layer_count` of 0 counts as 1.
ChannelInstance DetectCrossingChannel(const Board& board, uint64_t layer_count);

// Indices, ascending, of one longest strictly increasing subsequence, found
// by patience piles; of several, the one the piles' predecessor links give
// (for 1, 0, 3, 2: indices 1 and 3).
std::vector<uint64_t> LongestIncreasingSubsequence(const std::vector<uint64_t>& values);

}  // namespace router::routing
