#pragma once

// What a trace event says beyond its name: named values with units, the
// standard cost terms, references to the objects it is about and geometry.
// The identifier builders give every kind of object one stable text, so all
// engines name the same net, branch, layer or search state alike and a reader
// can follow one object across events and compare two traces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace_vocabulary.h"

namespace router::routing {

// One named value of an event. The alternative held decides how a writer
// renders it: signed number, unsigned number, true/false or quoted text.
using TraceFieldValue = std::variant<int64_t, uint64_t, bool, std::string>;

struct TraceField {
  std::string name;  // lower snake case, lengths carry the unit ("clearance_nm")
  TraceFieldValue value = int64_t{0};
  TraceUnit unit = TraceUnit::none;

  friend bool operator==(const TraceField&, const TraceField&) = default;
};

// The standard cost terms of an event; absent terms are not written.
struct TraceCost {
  std::optional<int64_t> g_cost_nm;
  std::optional<int64_t> h_cost_nm;
  std::optional<int64_t> f_cost_nm;
  std::optional<int64_t> via_cost_nm;
  std::optional<int64_t> penalty_cost_nm;
  std::optional<int64_t> length_delta_nm;
  std::optional<int64_t> congestion_cost_units;
  std::optional<int64_t> via_delta;
  std::optional<int64_t> bend_delta;
  std::optional<uint64_t> queue_size_before;
  std::optional<uint64_t> queue_size_after;
  std::optional<uint64_t> budget_used;
  std::optional<uint64_t> budget_limit;

  // True when no term is present (a present term of value 0 counts).
  bool Empty() const;

  friend bool operator==(const TraceCost&, const TraceCost&) = default;
};

// A reference to an object an event is about: what sort ("net", "branch",
// "terminal", ...) and which one (an identifier built below).
struct TraceObjectId {
  std::string kind;
  std::string id;

  friend bool operator==(const TraceObjectId&, const TraceObjectId&) = default;
};

// Geometry. Layers are routing layer indices; nets are board net codes.
struct TracePoint {
  Point point_nm;
  RoutingLayer layer = 0;

  friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

struct TraceSegmentShape {
  Point start_nm;
  Point end_nm;
  int64_t width_nm = 0;
  RoutingLayer layer = 0;
  int32_t net_id = 0;

  friend bool operator==(const TraceSegmentShape&, const TraceSegmentShape&) = default;
};

// The arc through its middle point.
struct TraceArcShape {
  Point start_nm;
  Point mid_nm;
  Point end_nm;
  int64_t width_nm = 0;
  RoutingLayer layer = 0;
  int32_t net_id = 0;

  friend bool operator==(const TraceArcShape&, const TraceArcShape&) = default;
};

struct TraceViaShape {
  Point position_nm;
  int64_t diameter_nm = 0;
  int64_t drill_nm = 0;
  int32_t net_id = 0;
  std::optional<RoutingLayer> top;
  std::optional<RoutingLayer> bottom;

  friend bool operator==(const TraceViaShape&, const TraceViaShape&) = default;
};

struct TracePathShape {
  std::vector<Point> points_nm;
  RoutingLayer layer = 0;

  friend bool operator==(const TracePathShape&, const TracePathShape&) = default;
};

// Two opposite corners.
struct TraceBoundsShape {
  Point minimum_nm;
  Point maximum_nm;

  friend bool operator==(const TraceBoundsShape&, const TraceBoundsShape&) = default;
};

struct TraceConflictShape {
  Point first_nm;
  Point second_nm;
  int64_t required_separation_nm = 0;

  friend bool operator==(const TraceConflictShape&, const TraceConflictShape&) = default;
};

// One piece of geometry. The alternative index is part of the record; the
// writer names them none, "point", "segment", "arc", "via", "path", "bounds"
// and "conflict". A new shape is none.
using TraceShape = std::variant<std::monostate, TracePoint, TraceSegmentShape, TraceArcShape, TraceViaShape,
                                TracePathShape, TraceBoundsShape, TraceConflictShape>;

// Field builders. Fields of other units are made by setting the members.
TraceField TraceNanometres(std::string name, int64_t value);  // signed, "nm"
TraceField TraceCount(std::string name, uint64_t value);      // unsigned, "count"
TraceField TraceFlag(std::string name, bool value);           // boolean, "none"
TraceField TraceText(std::string name, std::string value);    // text, "none"

// Identifier builders; object kinds in brackets.
// [net] "net:12"
std::string TraceNetId(int32_t net);
// [branch] "net:12/edge:3"
std::string TraceBranchId(int32_t net, uint64_t branch);
// [terminal] "net:12/U3.7"
std::string TraceTerminalId(int32_t net, std::string_view reference, std::string_view pad_number);
// [section] "net:12/section:4-9:cbf29ce484222325"
std::string TraceSectionId(int32_t net, uint64_t first, uint64_t last, std::string_view content);
// [layer] "0:F.Cu"; a layer the stack-up lacks gives "5:".
std::string TraceLayerId(const RoutingStackup& stackup, RoutingLayer layer);
// [candidate] "cleanup/candidate:5"
std::string TraceCandidateId(TraceStage stage, uint64_t candidate);
// [search_state] "state:-2500,1000@1#17"
std::string TraceSearchStateId(Point point, RoutingLayer layer, uint64_t index);
// [transition] "a->b#2"
std::string TraceTransitionId(std::string_view from, std::string_view to, uint64_t number);
// [obstacle] "keepout#4"
std::string TraceObstacleOrdinalId(std::string_view kind, uint64_t ordinal);
// [rule] "rule:keepout", or "rule:keepout/north" with a detail
std::string TraceRuleId(std::string_view name, std::string_view detail);
// [partition_edge] "pedge:3-8", whichever end comes first
std::string TracePartitionEdgeId(uint64_t a, uint64_t b);
// "r2#0:cbf29ce484222325"
std::string TracePreviewObjectId(uint64_t first, uint64_t second, std::string_view content);

// Copies of copper records as trace shapes.
TraceShape TraceShapeOf(const RouteSegment& segment);
TraceShape TraceShapeOf(const RouteArc& arc);
TraceShape TraceShapeOf(const RouteVia& via);

}  // namespace router::routing
