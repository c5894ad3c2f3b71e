#pragma once

// The board outline derived from the Edge.Cuts drawing, and the polygon tests
// many areas use on their own.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::geometry {

enum class OutlineIssue : int32_t {
  None = 0,
  NoGraphics = 1,
  UnsupportedGraphic = 2,
  InvalidGeometry = 3,
  NotOneLoop = 4,
  SelfIntersecting = 5,
};

struct BoardOutline {
  // The outer loop, open (first vertex not repeated), in the direction it was
  // chained; at least three vertices when valid.
  std::vector<Point> polygon;
  // Every other closed loop, each inside `polygon` (touching allowed), open.
  std::vector<std::vector<Point>> cutouts;
  // How far `polygon` and `cutouts` may stray from the drawn geometry; the
  // margin to use when testing that a shape lies inside the outline.
  int64_t deviation_nm = 0;
  OutlineIssue issue = OutlineIssue::None;
  std::string message;  // empty when `issue` is None

  bool Valid() const { return issue == OutlineIssue::None && polygon.size() > 2; }
};

// Builds the outline from the board's own graphics on "Edge.Cuts" (footprint
// drawings are not consulted), flattening arcs and circles within the chord
// error. Never throws: problems come back as `issue` and `message`.
BoardOutline BuildBoardOutline(const Board& board, int64_t chord_error_nm);

// A counter-clockwise polygon that contains the circle and stays within the
// maximum error (plus nearest-nanometre rounding) of it; empty when the
// arguments are unusable (error below 1, radius not finite or below 1).
std::vector<Point> CirclePolygon(Point centre, double radius, int64_t maximum_error_nm);

// Non-zero winding test, exact; a point on an edge or vertex is inside.
// False for an empty polygon.
bool PointInOrOnPolygon(Point point, const std::vector<Point>& polygon);

// The inner polygon lies inside the outer one (shared boundary allowed with
// margin 0) and, for a positive margin, at least that far from its boundary.
// False when either has fewer than three points or the margin is negative.
bool PolygonContainsPolygon(const std::vector<Point>& outer, const std::vector<Point>& inner, int64_t margin_nm);

}  // namespace router::geometry
