#include "routing/maze/maze_router_support.h"

#include <algorithm>
#include <map>

#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::maze_testing {

using routing::testing::AddFootprint;
using routing::testing::AddSmdPad;
using routing::testing::FixtureBoard;

namespace {

void AddPadAt(Board& board, const std::string& reference, Point at, int32_t net) {
  const uint64_t f = AddFootprint(board, reference, at);
  AddSmdPad(board, f, "1", Point{0, 0}, Point{kMm, kMm}, net);
}

}  // namespace

Board TwoPadBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "WALL"});
  AddPadAt(board, "R1", Point{2 * kMm, 5 * kMm}, 1);
  AddPadAt(board, "R2", Point{18 * kMm, 5 * kMm}, 1);
  board.RebuildDerivedData();
  return board;
}

Board WallBoard() {
  Board board = TwoPadBoard();
  board.tracks.push_back(Track{Point{10 * kMm, -1 * kMm}, Point{10 * kMm, 11 * kMm}, 250000, "F.Cu", 2, "WALL"});
  board.RebuildDerivedData();
  return board;
}

Board CrossingBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"A", "B"});
  AddPadAt(board, "R1", Point{1 * kMm, 5 * kMm}, 1);
  AddPadAt(board, "R2", Point{19 * kMm, 5 * kMm}, 1);
  AddPadAt(board, "R3", Point{10 * kMm, 1 * kMm + 500000}, 2);
  AddPadAt(board, "R4", Point{10 * kMm, 9 * kMm - 500000}, 2);
  board.RebuildDerivedData();
  return board;
}

RoutingScope ScopeOf(std::vector<int32_t> nets) {
  RoutingScope scope;
  scope.nets = std::move(nets);
  return scope;
}

MazeRouteResult Route(const Board& board, int32_t net, const RoutingConfig& config, const RoutingTraceContext& trace) {
  return RouteTwoTerminalNet(board, ScopeOf({net}), config, trace, nullptr, {}, {}, {}, {});
}

Board WithCopper(const Board& board, const RoutePreview& preview, const RoutingConfig& config) {
  Board copy = board;
  for (const RouteSegment& s : preview.segments) {
    copy.tracks.push_back(
        Track{s.start, s.end, s.width, std::string(LayerName(config.stackup, s.layer)), s.net, ""});
  }
  for (const RouteVia& v : preview.vias) {
    copy.vias.push_back(Via{v.position, v.diameter, v.drill, config.stackup.Names(), v.net, ""});
  }
  copy.RebuildDerivedData();
  return copy;
}

RoutingConfig ConfigFromProjectRules(const Board& board, const std::filesystem::path& board_path) {
  return ::router::testing::ProjectRoutingConfig(board, board_path);
}

std::vector<std::filesystem::path> UnroutedRealBoards() {
  return ::router::testing::UnroutedBoardPaths();
}

std::vector<int32_t> TwoPadNets(const Board& board) {
  std::map<int32_t, int> pads;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0) ++pads[pad.net];
    }
  }
  std::vector<int32_t> nets;
  for (const auto& [net, count] : pads) {
    if (count == 2) nets.push_back(net);
  }
  return nets;
}

}  // namespace router::routing::maze_testing
