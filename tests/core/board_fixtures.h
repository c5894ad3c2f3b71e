#pragma once

// Small builders for board fixtures shared by the board-model tests.

#include <cstdint>
#include <string>
#include <vector>

#include "core/board.h"

namespace router::testing {

// A board with "F.Cu", "B.Cu" and "Edge.Cuts".
Board TwoLayerBoard();

// Appends a footprint with one pad at its origin and returns its index.
// The pad is a 1 mm square on "F.Cu" unless told otherwise.
size_t AddSinglePadFootprint(Board& board, std::string reference, Point position, int32_t net,
                             std::string shape = "rect", Point size = {1000000, 1000000},
                             std::vector<std::string> layers = {"F.Cu"}, std::string type = "smd");

void AddTrack(Board& board, Point start, Point end, int64_t width, std::string layer, int32_t net);

void AddVia(Board& board, Point at, int64_t diameter, int32_t net,
            std::vector<std::string> layers = {"F.Cu", "B.Cu"});

std::string NetName(int32_t net);

// A seeded random board for properties that must hold on any board: several
// footprints of mixed pad shapes and angles, tracks that meet at pads, at
// ends and mid-track, arcs, vias and zone fills, on `nets` nets.
struct RandomBoardOptions {
  uint32_t seed = 1;
  int footprints = 6;
  int pads_per_footprint = 8;
  int nets = 4;
  int tracks = 80;
  int arcs = 10;
  int vias = 30;
  int zones = 2;
};
Board RandomBoard(const RandomBoardOptions& options);

}  // namespace router::testing
