#pragma once

// The conductors the shove moves and the operations it performs on them:
// reading the board's straight tracks as movable lines, taking lines off and
// laying paths as tracks, moving a via that stands in a new path's way, and
// the two distances the shove orders its work by. Included only by this
// folder and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing::shove {

// One movable conductor: a run of straight tracks of one net, one layer and
// one width that can be laid again between its two ends.
struct Line {
  int32_t net = 0;
  std::string layer;
  int64_t width = 0;
  Point start;
  Point end;
  // Indices into the board's track list, from `start` to `end`; valid only
  // until that list changes.
  std::vector<uint64_t> tracks;
  uint64_t pushes = 0;
};

// A board point as a key: x first, then y, both signed.
struct PointKey {
  int64_t x = 0;
  int64_t y = 0;
  explicit PointKey(Point p) : x(p.x), y(p.y) {}
  friend auto operator<=>(const PointKey&, const PointKey&) = default;
};

struct ViaMove {
  std::vector<uint64_t> lines;  // indices into the conductor list; empty on failure
  std::string message;          // empty on success
};

// The stack-up index of a layer name; also empty for a name the stack-up
// holds past the representable 64 layers (which `RoutingStackup::Find` would
// throw for), so an oversized stack-up never stops the shove.
std::optional<RoutingLayer> FindLayer(const RoutingStackup& stackup, const std::string& name);

// The board's movable conductors, in order of each line's seed track.
std::vector<Line> LinesOf(const Board& board, const RoutingConfig& config);
// Removes every track listed by a line; the other tracks keep their order.
// Derived data is not rebuilt.
void RemoveLines(Board& board, const std::vector<Line>& lines);
// Appends one track per consecutive pair of path points. Derived data is not
// rebuilt.
void Emit(Board& board, const std::vector<Point>& path, int32_t net, const std::string& layer, int64_t width);
// A via of another positive net with no pad under its disc.
bool MayPushVia(const Board& board, const Via& via, int32_t net);
// The escape point of the first surface pad of `net` anchored exactly at
// `point` on the layer.
std::optional<Point> SmdEscapeAt(const Board& board, const RoutingConfig& config, Point point, RoutingLayer layer,
                                 int32_t net, int64_t half_width);
// 1e300 for an empty path.
double DistanceToPath(Point point, const std::vector<Point>& path);
// 1e30 for a line without tracks or a path of fewer than two points.
double LineGapToPath(const Board& board, const Line& line, const std::vector<Point>& path);
// Moves via `via` off the path together with the conductors that end at it;
// on failure the board and `lines` are unchanged.
ViaMove MoveViaOffPath(Board& board, const RoutingConfig& config, uint64_t via, const std::vector<Point>& path,
                       int64_t reach, const std::vector<Track>& keep_clear, const std::vector<Track>& laid,
                       std::vector<Line>& lines);

// The margin a conductor keeps for rounding onto the output quantum: the
// quantum's diagonal, rounded up, when the quantum is above 1 nm.
int64_t QuantumMargin(const RoutingConfig& config);

}  // namespace router::routing::shove
