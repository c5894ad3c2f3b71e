#pragma once

// The runs of rip-out and reroute, reachable from tests: chains of straight
// tracks of one net and one layer between stop points.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::routing::roar_detail {

// A point used as a key: ordered by x, then y.
struct PointKey {
  int64_t x = 0;
  int64_t y = 0;

  friend auto operator<=>(const PointKey&, const PointKey&) = default;
};

struct Run {
  int32_t net = 0;
  std::string layer;
  int64_t width = 0;  // of the track the run grew from, its lowest-numbered one
  Point start;        // the free end before its first track
  Point end;          // the free end after its last track
  std::vector<uint64_t> tracks;  // board track indices, from start to end

  friend bool operator==(const Run&, const Run&) = default;
};

// Every track of the board in exactly one run, runs in the order of their
// lowest-numbered tracks. A run continues through a point only where exactly
// two tracks of its net and layer end and the point is no stop point.
std::vector<Run> RunsOf(const Board& board, const std::set<PointKey>& stops);

// Where no run continues: every pad's position, every via's, and every point
// where more than two track ends meet, whatever their nets and layers.
std::set<PointKey> StopPoints(const Board& board);

}  // namespace router::routing::roar_detail
