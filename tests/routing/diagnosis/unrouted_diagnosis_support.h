#pragma once

// Small boards for the diagnosis tests: single-pad parts on two copper layers
// inside a rectangular outline.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/maze/lattice_board_support.h"

namespace router::routing::diagnosis_testing {

inline constexpr int64_t kMm = 1000000;

using maze_testing::EdgeLine;

// An empty board with the outline (x0, y0)-(x1, y1) and net 0.
inline Board OutlinedBoard(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  board.graphics = {EdgeLine({x0, y0}, {x1, y0}), EdgeLine({x1, y0}, {x1, y1}), EdgeLine({x1, y1}, {x0, y1}),
                    EdgeLine({x0, y1}, {x0, y0})};
  return board;
}

// The net's code, made when the board does not have it yet.
inline int32_t NetNamed(Board& board, const std::string& name) {
  for (const Net& net : board.nets) {
    if (net.name == name) return net.code;
  }
  const auto code = static_cast<int32_t>(board.nets.size());
  board.nets.push_back(Net{code, name});
  return code;
}

// A part of one surface pad "1" on F.Cu, centred at `at`.
inline void AddPart(Board& board, const std::string& reference, Point at, Point size, const std::string& net,
                    const std::string& type = "smd") {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = type;
  pad.shape = "rect";
  pad.size = size;
  pad.layers = type == "smd" ? std::vector<std::string>{"F.Cu"} : std::vector<std::string>{"*.Cu"};
  if (type != "smd") pad.drill = std::min(size.x, size.y) / 2;
  pad.net = net.empty() ? 0 : NetNamed(board, net);
  pad.net_name = net;
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

inline void AddTrack(Board& board, Point a, Point b, int64_t width, const std::string& net) {
  Track track;
  track.start = a;
  track.end = b;
  track.width = width;
  track.layer = "F.Cu";
  track.net = NetNamed(board, net);
  track.net_name = net;
  board.tracks.push_back(track);
}

inline Keepout TrackKeepout(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Keepout keepout;
  keepout.layers = {"F.Cu"};
  keepout.polygon = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  keepout.no_tracks = true;
  keepout.no_vias = true;
  return keepout;
}

// Pad T1 of net SIG (0.5 mm square at the origin), joined to T2 far to the
// right, in a square room of track keep-outs whose inner edges lie `room`
// from T1's centre: a track leaves T1 only where its half width and the
// clearance fit in `room`. With `neighbour_gap` above 0, a pad of net X
// stands that far (box to box) right of T1.
inline Board WalledTerminal(int64_t room, int64_t neighbour_gap = 0) {
  Board board = OutlinedBoard(-10 * kMm, -10 * kMm, 20 * kMm, 10 * kMm);
  AddPart(board, "T1", {0, 0}, {500000, 500000}, "SIG");
  if (neighbour_gap > 0) AddPart(board, "X1", {250000 + neighbour_gap + 250000, 0}, {500000, 500000}, "X");
  AddPart(board, "T2", {15 * kMm, 0}, {500000, 500000}, "SIG");
  const int64_t d = room;
  const int64_t t = kMm;
  board.keepouts = {TrackKeepout(-d - t, -d - t, d + t, -d), TrackKeepout(-d - t, d, d + t, d + t),
                    TrackKeepout(-d - t, -d, -d, d), TrackKeepout(d, -d, d + t, d)};
  board.RebuildDerivedData();
  return board;
}

// A walled, dead T1 of net SIG and a narrow pad N1 of net SIG as well.
inline Board PreflightBoard() {
  Board board = WalledTerminal(370000);
  AddPart(board, "N1", {15 * kMm, 5 * kMm}, {150000, 600000}, "SIG");
  board.RebuildDerivedData();
  return board;
}

}  // namespace router::routing::diagnosis_testing
