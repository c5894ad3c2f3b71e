#pragma once

// A copper sketch: one layer's free space, between the bare copper of every
// pad and via, the keep-outs and the outline, triangulated into a
// constrained partition, with the layer's tracks held as wires (chains of one
// net's pieces) and each wire stored as the sequence of cuts it crosses.
// Nothing is grown by widths or clearances here; a leg judged against the
// sketch applies them (`DiagnoseLeg`).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"
#include "geometry/partition_mesh.h"
#include "geometry/routing_partition.h"
#include "routing/model/routing_model.h"

namespace router::routing {

// Owner codes of partition points besides net codes (0 or more) and the
// board outline (-1).
inline constexpr int32_t kSketchKeepout = -2;
inline constexpr int32_t kSketchUnknown = -3;

// Where a wire crosses an edge: numerator / denominator (denominator
// positive), strictly between 0 and 1, from the edge's first point.
struct SketchCrossing {
  uint64_t edge = 0;
  __int128 numerator = 0;
  __int128 denominator = 1;
};

struct SketchWire {
  int32_t net_id = 0;
  int64_t width = 0;
  std::vector<Point> points;  // a closed chain ends on its first point again
  std::vector<SketchCrossing> crossings;
};

struct CopperSketch {
  RoutingLayer layer = 0;
  std::string layer_name;
  geometry::RoutingPartition partition;
  std::vector<int32_t> point_owner;             // per partition point
  std::vector<geometry::PartitionEdge> edges;   // every triangle side once, ascending
  std::vector<bool> walls;                      // per edge: a side of an obstacle or the outline
  std::vector<SketchWire> wires;
  // Per edge: (wire index, crossing index) of every wire crossing through it.
  std::vector<std::vector<std::pair<uint64_t, uint64_t>>> occupants;
  uint64_t arcs = 0;
  std::vector<std::string> issues;  // "SKETCH_PARTITION_INVALID"

  bool Valid() const { return partition.Valid() && issues.empty(); }
};

// The sketch of one layer. Reads the board's pads, tracks, arcs, vias and
// keep-outs and the configuration's stack-up.
CopperSketch BuildCopperSketch(const Board& board, const RoutingConfig& config, RoutingLayer layer);

enum class RelaxVerdict : int32_t {
  relaxable = 0,
  crosses_wire = 1,
  crosses_obstacle = 2,
  cut_over_capacity = 3,
  no_sketch = 4,
};

// "relaxable", "crosses-wire", "crosses-obstacle", "cut-over-capacity";
// "no-sketch" for anything else.
std::string_view RelaxVerdictName(RelaxVerdict verdict);

struct LegDiagnosis {
  RelaxVerdict verdict = RelaxVerdict::no_sketch;
  int32_t blocker = 0;
  int64_t needed_nm = 0;
  int64_t room_nm = 0;
  uint64_t runs = 0;
  int64_t cuts_crossed = 0;
  std::string explanation;
};

// Whether a leg (one net, one width, one layer's polyline) could stay in its
// channel and merely be re-spaced: it crosses no other net's run, pad, via,
// keep-out or the outline, and every cut it crosses has room for all its runs.
LegDiagnosis DiagnoseLeg(const CopperSketch& sketch, const RoutingConfig& config, int32_t net, int64_t width,
                         const std::vector<Point>& points);

}  // namespace router::routing
