#pragma once

// Synthetic boards for free-space path tests and benchmarks: a lattice of
// small pads of one net with the goal walled off by four bars in its middle.
// Header-only, so that the benchmark program, which links no test sources,
// builds the very same board.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::routing::freespace_testing {

inline constexpr int64_t kLatticePitch = 1000000;

// Obstacles: side * side - 4 lattice pads (0.3 mm, net 2) plus the four bars
// (net 3) closing a 2 mm square around `WalledGoal(side)` when `walled`. The
// outline is the lattice plus one pitch on every side.
inline Board WalledGoalBoard(int side, bool walled = true) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "L"}, Net{3, "W"}};
  const int64_t extent = (side + 1) * kLatticePitch;
  Graphic edge;
  edge.kind = GraphicKind::Rect;
  edge.points = {Point{0, 0}, Point{extent, extent}};
  edge.width = 100000;
  edge.layer = "Edge.Cuts";
  board.graphics.push_back(edge);
  auto add_pad = [&board](Point at, Point size, int32_t net) {
    Footprint f;
    f.reference = "P" + std::to_string(board.footprints.size() + 1);
    f.layer = "F.Cu";
    f.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = size;
    pad.layers = {"F.Cu"};
    pad.net = net;
    f.pads.push_back(pad);
    board.footprints.push_back(std::move(f));
  };
  const int middle = side / 2;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      // The four lattice pads around the goal give way to the walls.
      if ((row == middle - 1 || row == middle) && (column == middle - 1 || column == middle)) continue;
      add_pad({(column + 1) * kLatticePitch, (row + 1) * kLatticePitch}, {300000, 300000}, 2);
    }
  }
  const Point goal{(middle + 1) * kLatticePitch - kLatticePitch / 2, (middle + 1) * kLatticePitch - kLatticePitch / 2};
  if (walled) {
    const int64_t r = kLatticePitch;
    const int64_t bar = 200000;
    add_pad({goal.x, goal.y - r}, {2 * r + bar, bar}, 3);
    add_pad({goal.x, goal.y + r}, {2 * r + bar, bar}, 3);
    add_pad({goal.x - r, goal.y}, {bar, 2 * r + bar}, 3);
    add_pad({goal.x + r, goal.y}, {bar, 2 * r + bar}, 3);
  }
  return board;
}

// The centre of the walled square.
inline Point WalledGoal(int side) {
  const int middle = side / 2;
  return {(middle + 1) * kLatticePitch - kLatticePitch / 2, (middle + 1) * kLatticePitch - kLatticePitch / 2};
}

// A start near the lower left corner, between lattice pads.
inline Point LatticeStart() { return {kLatticePitch / 2 + kLatticePitch, kLatticePitch / 2 + kLatticePitch}; }

}  // namespace router::routing::freespace_testing
