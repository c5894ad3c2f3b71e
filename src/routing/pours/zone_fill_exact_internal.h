#pragma once

// The exact fill's working pieces, shared by the fill, its guard and their
// tests: the shapes that turn copper into covering polygons, the records the
// guard retains of every filled zone layer, and the guard's state.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "geometry/polygon_ops.h"
#include "routing/pours/zone_fill_exact.h"

namespace router::routing::pour_exact {

using Polygon = std::vector<Point>;
using PolygonList = std::vector<Polygon>;

// An axis-aligned box; with no points, the inverted box that meets nothing.
struct Box {
  int64_t min_x = INT64_MAX;
  int64_t min_y = INT64_MAX;
  int64_t max_x = INT64_MIN;
  int64_t max_y = INT64_MIN;
};

bool Meets(const Box& a, const Box& b);

// Widths, clearances and gaps come from board files: sums of them saturate
// at the int64 limits instead of overflowing (a polygon operation then
// refuses the out-of-range distance).
int64_t Sum(std::initializer_list<int64_t> terms);
// The box grown by m on every side, saturating.
Box GrownBox(const Box& box, int64_t m);

// Every approximation below covers the true shape, larger by at most the
// tolerance plus 2 nm.
Polygon Placed(const Board& board, const Footprint& footprint, const Pad& pad, const Polygon& points);
Polygon PadCopper(const Board& board, const Footprint& footprint, const Pad& pad, int64_t tolerance);
Polygon SampleArc(const TrackArc& arc, int64_t tolerance);
PolygonList Grown(const Polygon& polygon, int64_t distance, int64_t tolerance);
PolygonList Narrowest(const PolygonList& polygons, int64_t minimum_width, uint8_t join, int64_t tolerance);
PolygonList Rectangle(const Box& box);
Box BoxOf(const PolygonList& polygons);

struct Item {
  uint64_t node = 0;
  PolygonList shape;
  Box box;
};

struct RetainedNet {
  std::string name;
  int32_t net = 0;
  uint64_t nodes = 0;
  std::vector<uint64_t> pad_nodes;
};

struct RetainedPlane {
  uint64_t net_index = 0;
  int32_t net = 0;
  std::string layer;
  int64_t clearance = 0;
  int64_t min_thickness = 0;
  PolygonList unopened;
  PolygonList fill;
  std::vector<geometry::Region> pieces;
  std::vector<std::vector<uint64_t>> piece_nodes;
  std::vector<Item> items;
};

struct Retained {
  std::vector<RetainedNet> nets;
  std::vector<RetainedPlane> planes;
};

// The rings of a piece: its outer ring followed by its holes.
PolygonList RingsOf(const geometry::Region& piece);
// The nodes of the items, in item order, that touch the piece.
std::vector<uint64_t> TouchingNodes(const std::vector<Item>& items, const geometry::Region& piece);

// Where the fill asks whether to stop: before each poured name, zone, zone
// layer, copper item of the obstacle pass (tracks, arcs, vias, footprints)
// and fill piece.
enum class CancelPoint { name, zone, layer, copper, piece };
using CancelPoll = std::function<bool(CancelPoint)>;

// A poll over the caller's flag (null: never).
CancelPoll PollOf(const std::atomic<bool>* cancel);

ExactFillResult BuildExact(const Board& board, const RoutingConfig& config, const std::vector<std::string>& poured_nets,
                           const ExactFillOptions& options, Retained* retained, const CancelPoll& cancelled);

}  // namespace router::routing::pour_exact

namespace router::routing {

struct ExactPourGuard::State : pour_exact::Retained {
  struct Update {
    pour_exact::PolygonList fill;
    std::vector<geometry::Region> pieces;
    std::vector<std::vector<uint64_t>> piece_nodes;
  };

  RoutingConfig config;
  ExactFillOptions options;
  uint64_t missing = 0;
  ExactGuardMeasure measure;

  PourIslandVerdict Apply(const RoutePreview& candidate, bool commit);
  uint64_t Count(const std::vector<std::optional<Update>>& updates) const;
};

}  // namespace router::routing
