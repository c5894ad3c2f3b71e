#pragma once

// Small boards for the saddle necks: cells of a neck pad with two foreign
// pads beside its way out, a grid array with a ball of the net, and a
// configuration whose neck-down rule is on.

#include <string>
#include <vector>

#include "core/board.h"
#include "routing/fanout/pad_neck_escape.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/model/routing_model.h"

namespace router::routing::saddle_testing {

using testing::AddFootprint;
using testing::MakePad;

inline constexpr int64_t kMm = 1000000;
inline constexpr int32_t kNet = 1;

inline const PadSaddleNeckBounds kRejoinBounds{256, 128, 63, 32, 4, -1};
inline const PadSaddleNeckBounds kOpenBounds{-1, -1, -1, -1, -1, -1};

// A footprint at `at` whose pad "1" of net 1 sits at (1, 0) mm and leaves
// towards +x, with two foreign pads of nets `a` and `b` at (`dx`, ±0.75) mm:
// beyond the neck pad for a positive `dx`, behind it for a negative one.
inline uint64_t AddCell(Board& board, std::string reference, Point at, int64_t dx, int32_t a, int32_t b) {
  return AddFootprint(board, std::move(reference), at,
                      {MakePad("1", "smd", "rect", {kMm, 0}, {600000, 600000}, kNet),
                       MakePad("2", "smd", "rect", {dx, 750000}, {600000, 600000}, a),
                       MakePad("3", "smd", "rect", {dx, -750000}, {600000, 600000}, b)});
}

// A 4 x 4 ball grid whose ball A1 is of net 1, the other balls of net 9.
inline uint64_t AddGridArray(Board& board, Point at) {
  std::vector<Pad> balls;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      balls.push_back(MakePad(std::string(1, static_cast<char>('A' + r)) + std::to_string(c + 1), "smd", "circle",
                              {c * kMm, r * kMm}, {500000, 500000}, r == 0 && c == 0 ? kNet : 9));
    }
  }
  return AddFootprint(board, "U9", at, balls);
}

// Net 1's far end: a through-hole pad that no neck leaves, so every
// candidate leaves its net's connection open.
inline Board BaseBoard() {
  Board board = testing::RectangleBoard(40 * kMm, 40 * kMm);
  board.nets = {{0, ""}, {1, "N1"}, {3, "A"}, {4, "B"}, {5, "C"}, {6, "D"}, {9, "G"}};
  AddFootprint(board, "J1", {35 * kMm, 35 * kMm},
               {MakePad("1", "thru_hole", "circle", {0, 0}, {1700000, 1700000}, kNet, {"*.Cu"})});
  return board;
}

inline RoutingConfig NeckConfig(const Board& board) {
  RoutingConfig config = testing::ConfigWithClearance(board, 100000);
  config.grid_step = 250000;
  config.trace_width = 250000;
  config.neck_down_allowed = true;
  config.neck_down_width = 150000;
  config.angle_policy = AnglePolicy::any_angle;
  return config;
}

// Two cells whose neck pads both have a gap beyond them, and a grid array
// with a ball of the net.
inline Board TwoCellBoard() {
  Board board = BaseBoard();
  AddCell(board, "U1", {10 * kMm, 10 * kMm}, 2500000, 3, 4);
  AddCell(board, "U2", {10 * kMm, 25 * kMm}, 2500000, 5, 6);
  AddGridArray(board, {25 * kMm, 10 * kMm});
  board.RebuildDerivedData();
  return board;
}

}  // namespace router::routing::saddle_testing
