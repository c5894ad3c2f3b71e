#pragma once

// The raster pour model behind the estimate and the raster guard: one grid
// of square cells per zone layer of each poured net, the cells the fill can
// reach, their connected pieces and the net's copper that touches them.
// Internal to the pours; reached from tests through this header.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/pours/zone_fill_estimate.h"

namespace router::routing::pour_raster {

// One piece of copper geometry: a quadrilateral, a segment or a three-point arc.
struct Shape {
  uint8_t kind = 0;  // 0 quadrilateral, 1 segment, 2 arc
  Bounds bounds;
  std::array<Point, 4> corners{};
  Point from;
  Point to;
  Point start;
  Point mid;
  Point end;
  bool circular = false;
  double centre_x = 0;
  double centre_y = 0;
  double radius = 0;
  double direction = 0;
  double start_angle = 0;
  double sweep = 0;

  static Shape Curve(const TrackArc& arc);
  static Shape Segment(Point from, Point to);
  static Shape Quadrilateral(const std::array<Point, 4>& corners);
};

struct PadRef {
  uint64_t footprint = 0;
  uint64_t pad = 0;
  uint64_t node = 0;
  std::string label;
};

struct PouredNet {
  std::string name;
  int32_t net = 0;
  std::vector<PadRef> pads;
  uint64_t nodes = 0;
};

struct PlaneContact {
  uint64_t node = 0;
  double reach = 0;
  Shape shape;
};

struct Plane {
  uint64_t net_index = 0;
  int32_t net = 0;
  std::string layer;
  int64_t clearance = 0;
  double half_min_thickness = 0;
  int64_t origin_x = 0;
  int64_t origin_y = 0;
  int64_t cell = 0;
  uint64_t columns = 0;
  uint64_t rows = 0;
  std::vector<uint32_t> labels;
  std::vector<bool> filled;
  uint32_t count = 0;
  std::vector<PlaneContact> contacts;
  std::vector<std::vector<uint32_t>> touches;
};

struct PlaneView {
  uint32_t count = 0;
  std::vector<std::vector<uint32_t>> touches;
};

// One piece of a candidate's copper as the guard sees it.
struct Blocker {
  int32_t net = 0;
  std::string layer;  // empty for a via: every layer
  double half_width = 0;
  Shape shape;
};

// The cells of a plane near a box: rows r0..r1 and columns c0..c1, inclusive.
struct CellWindow {
  uint64_t r0 = 0;
  uint64_t r1 = 0;
  uint64_t c0 = 0;
  uint64_t c1 = 0;
};

// Cells whose centre may lie within `distance` of the box, clamped to the
// grid; none when the range is empty or not a number.
std::optional<CellWindow> WindowOf(const Plane& plane, const Bounds& box, double distance);

double CellCentreX(const Plane& plane, uint64_t column);
// The centre of a cell along one axis, rounded half away from zero, exactly.
int64_t RoundedCentre(int64_t origin, uint64_t index, int64_t cell);
double CellCentreY(const Plane& plane, uint64_t row);

double SegmentDistance(double x, double y, Point a, Point b);
double PolygonDistance(double x, double y, const Point& c0, const Point& c1, const Point& c2, const Point& c3);
double ShapeDistance(double x, double y, const Shape& shape);

// The ascending, repeat-free labels (0 excluded) of the cells within the
// contact's reach, leaving out the cells of `cleared` (ascending; may be null).
std::vector<uint32_t> TouchList(const Plane& plane, const PlaneContact& contact, const std::vector<uint32_t>& labels,
                                const std::vector<uint64_t>* cleared);

// The largest number of cells one plane may have: labels are 32-bit, so a
// plane of more cells could not number its pieces.
inline constexpr uint64_t kMaximumPlaneCells = 0xFFFFFFFFull;

}  // namespace router::routing::pour_raster

namespace router::routing {

struct PourIslandGuard::State {
  struct Outcome {
    uint32_t count = 0;
    std::vector<std::vector<uint32_t>> touches;
    std::optional<std::vector<uint32_t>> labels;
  };

  RoutingConfig config;
  std::vector<pour_raster::PouredNet> nets;
  std::vector<pour_raster::Plane> planes;
  uint64_t cells = 0;
  uint64_t missing = 0;
  PourGuardMeasure measure;

  // Entry i stands for plane i; an empty entry means the plane as stored.
  ZoneFillEstimate Count(const std::vector<std::optional<pour_raster::PlaneView>>& views) const;
  PourIslandVerdict Apply(const RoutePreview& candidate, bool commit);
  // `cleared`: ascending, repeat-free indices of currently filled cells.
  Outcome Assess(const pour_raster::Plane& plane, const std::vector<uint64_t>& cleared);
};

namespace pour_raster {

std::unique_ptr<PourIslandGuard::State> Prepare(const Board& board, const RoutingConfig& config,
                                                const std::vector<std::string>& poured_nets,
                                                const ZoneFillParameters& parameters);

}  // namespace pour_raster

}  // namespace router::routing
