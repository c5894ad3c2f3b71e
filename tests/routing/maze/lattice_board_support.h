#pragma once

// The synthetic boards the grid router's benchmarks time and its golden
// tests pin down: lattice boards of crossing two-pad nets, and one long
// search across staggered walls. Header-only, so that the benchmark program,
// which links no test sources, builds the very same boards.

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/board.h"
#include "routing/validation/routing_scope.h"

namespace router::routing::maze_testing {

inline constexpr int64_t kLatticePitch = 2540000;

inline Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Line;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

// `connections` two-pad nets in blocks of four front surface pads on a
// 2.54 mm lattice: in each block one net joins the top-left and bottom-right
// pads and the next the top-right and bottom-left ones, so the two cross.
inline Board LatticeBoard(int connections) {
  const int blocks = (connections + 1) / 2;
  int columns = 1;
  while (columns * columns < blocks) ++columns;
  const int rows = (blocks + columns - 1) / columns;
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  const int64_t width = (2 * columns + 1) * kLatticePitch;
  const int64_t height = (2 * rows + 1) * kLatticePitch;
  board.graphics = {EdgeLine({0, 0}, {width, 0}), EdgeLine({width, 0}, {width, height}),
                    EdgeLine({width, height}, {0, height}), EdgeLine({0, height}, {0, 0})};
  auto pad_at = [&board](Point at, int32_t net) {
    Footprint f;
    f.reference = fmt::format("P{}", board.footprints.size() + 1);
    f.layer = "F.Cu";
    f.position = at;
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = Point{600000, 600000};
    pad.layers = {"F.Cu"};
    pad.net = net;
    pad.net_name = board.nets[static_cast<size_t>(net)].name;
    f.pads.push_back(pad);
    board.footprints.push_back(std::move(f));
  };
  int made = 0;
  for (int b = 0; b < blocks && made < connections; ++b) {
    const int64_t x = (1 + 2 * (b % columns)) * kLatticePitch;
    const int64_t y = (1 + 2 * (b / columns)) * kLatticePitch;
    for (int k = 0; k < 2 && made < connections; ++k) {
      const int32_t net = static_cast<int32_t>(board.nets.size());
      board.nets.push_back(Net{net, fmt::format("N{}", net)});
      if (k == 0) {
        pad_at({x, y}, net);
        pad_at({x + kLatticePitch, y + kLatticePitch}, net);
      } else {
        pad_at({x + kLatticePitch, y}, net);
        pad_at({x, y + kLatticePitch}, net);
      }
      ++made;
    }
  }
  board.RebuildDerivedData();
  return board;
}

// One connection (net 1) across a 60 x 60 mm board whose straight way is
// cut by staggered walls of another net on both layers.
inline Board LongSearchBoard() {
  constexpr int64_t kMm = 1000000;
  Board board = LatticeBoard(2);
  board.footprints.resize(2);
  board.footprints[0].position = Point{5 * kMm, 30 * kMm};
  board.footprints[1].position = Point{55 * kMm, 30 * kMm};
  const int64_t side = 60 * kMm;
  board.graphics = {EdgeLine({0, 0}, {side, 0}), EdgeLine({side, 0}, {side, side}), EdgeLine({side, side}, {0, side}),
                    EdgeLine({0, side}, {0, 0})};
  board.nets.resize(2);
  board.nets.push_back(Net{2, "WALL"});
  for (int w = 0; w < 9; ++w) {
    const int64_t x = (10 + 5 * w) * kMm;
    const bool low = w % 2 == 0;
    board.tracks.push_back(
        Track{{x, low ? 0 : 8 * kMm}, {x, low ? 52 * kMm : side}, 250000, w % 3 == 0 ? "B.Cu" : "F.Cu", 2, "WALL"});
  }
  board.RebuildDerivedData();
  return board;
}

// Every net of the board but net 0, ascending.
inline RoutingScope AllNetsOf(const Board& board) {
  RoutingScope scope;
  for (const Net& net : board.nets) {
    if (net.code > 0) scope.nets.push_back(net.code);
  }
  return scope;
}

}  // namespace router::routing::maze_testing
