#pragma once

// Synthetic boards for the shove's tests and benchmarks. Header-only, so
// that the benchmark program, which links no test sources, builds the very
// same boards.
//
// The chain: a new conductor of net 1 is asked for along the top conductor
// of a stack of horizontal conductors of other nets, packed at the closest
// legal pitch between the board's top edge and free space below. The top
// conductor can only pass below the new one, onto the second's line, which
// can only pass below that, and so on: each re-laid conductor displaces the
// next. Every conductor reaches one step further out than the one above, so
// that a detour never comes near the next one's ends, and the side edges
// close the way around the stack's ends.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/shove/shove_route.h"

namespace router::routing::shove_testing {

inline constexpr int64_t kMm = 1000000;
inline constexpr int64_t kWidth = 200000;
inline constexpr int64_t kClearance = 200000;
// Centre to centre: just legal, and with the free-space path's 1 nm nudges
// a detour crowds the next conductor down but not the one after it.
inline constexpr int64_t kPitch = 2 * (kWidth / 2) + kClearance + 10;
inline constexpr int64_t kStep = 500000;                             // how much further each conductor reaches
inline constexpr int64_t kSpan = 10 * kMm;                           // the top conductor's middle part
inline constexpr int64_t kSide = 350000;                             // the outermost end to the side edge

inline Board OutlinedBoard(int64_t width, int64_t height) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  Graphic edge;
  edge.kind = GraphicKind::Rect;
  edge.points = {Point{0, 0}, Point{width, height}};
  edge.width = 100000;
  edge.layer = "Edge.Cuts";
  board.graphics.push_back(edge);
  return board;
}

inline RoutingConfig AnyAngleConfig(const Board& board) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.clearance = kClearance;
  config.trace_width = kWidth;
  config.angle_policy = AnglePolicy::any_angle;
  return config;
}

inline Track ChainTrack(Point a, Point b, int32_t net, std::string layer = "F.Cu", int64_t width = kWidth) {
  Track t;
  t.start = a;
  t.end = b;
  t.width = width;
  t.layer = std::move(layer);
  t.net = net;
  return t;
}

struct Chain {
  Board board;
  RoutingConfig config;
  ShoveRequest request;
};

// `conductors` conductors of nets 11, 12, ... from the top; the first lies
// 400 µm below the top edge, the request runs along its middle.
inline Chain ChainBoard(int conductors) {
  const int64_t n = conductors;
  const int64_t left = kSide + n * kStep;  // where the middle part of every conductor begins
  const int64_t top = kPitch;  // no room above the top conductor
  Chain chain;
  chain.board = OutlinedBoard(2 * left + kSpan, top + n * kPitch + 3 * kMm);
  for (int64_t k = 1; k <= n; ++k) {
    const int64_t y = top + (k - 1) * kPitch;
    chain.board.nets.push_back(Net{static_cast<int32_t>(10 + k), "C" + std::to_string(k)});
    chain.board.tracks.push_back(
        ChainTrack({left - k * kStep, y}, {left + kSpan + k * kStep, y}, static_cast<int32_t>(10 + k)));
  }
  chain.board.nets.push_back(Net{1, "NEW"});
  chain.board.RebuildDerivedData();
  chain.config = AnyAngleConfig(chain.board);
  chain.request.net = 1;
  chain.request.from = {left + 2 * kMm, top};
  chain.request.to = {left + kSpan - 2 * kMm, top};
  chain.request.layer = "F.Cu";
  chain.request.width = kWidth;
  return chain;
}

// `count` tracks in bends of two tracks of one net (an odd count leaves a
// last single track), each bend at its own place of a square lattice, for
// timing the line walk.
inline Board TrackField(uint64_t count) {
  Board board = OutlinedBoard(1000 * kMm, 1000 * kMm);
  const uint64_t bends = (count + 1) / 2;
  uint64_t side = 1;
  while (side * side < bends) ++side;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t bend = i / 2;
    const int64_t x = static_cast<int64_t>(bend % side) * kMm + kMm;
    const int64_t y = static_cast<int64_t>(bend / side) * kMm + kMm;
    const int32_t net = static_cast<int32_t>(bend + 1);
    if (i % 2 == 0) {
      board.tracks.push_back(ChainTrack({x, y}, {x + kMm / 2, y}, net));
    } else {
      board.tracks.push_back(ChainTrack({x + kMm / 2, y}, {x + kMm / 2, y + kMm / 2}, net));
    }
  }
  return board;
}

}  // namespace router::routing::shove_testing
