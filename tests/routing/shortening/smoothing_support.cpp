#include "routing/shortening/smoothing_support.h"

#include <string>

namespace router::routing::smoothing_testing {
namespace {

Point Start(int32_t net) { return {0, 5 * kMm * net}; }

}  // namespace

void AddThroughPad(Board& board, Point at, int32_t net, const std::string& reference) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "thru_hole";
  pad.shape = "circle";
  pad.size = {600000, 600000};
  pad.drill = 300000;
  pad.layers = {"*.Cu"};
  pad.net = net;
  pad.net_name = "N" + std::to_string(net);
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

Board StaircaseBoard(int32_t nets) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}};
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-10 * kMm, -10 * kMm}, {20 * kMm, 5 * kMm * nets + 20 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  for (int32_t net = 1; net <= nets; ++net) {
    board.nets.push_back({net, "N" + std::to_string(net)});
    const Point start = Start(net);
    AddThroughPad(board, start, net, "A" + std::to_string(net));
    AddThroughPad(board, {start.x + 2 * kMm, start.y + 2 * kMm}, net, "B" + std::to_string(net));
  }
  board.RebuildDerivedData();
  return board;
}

std::vector<RouteSegment> Staircase(int32_t net) {
  const Point o = Start(net);
  const auto at = [&](int64_t x, int64_t y) { return Point{o.x + x * kMm, o.y + y * kMm}; };
  const auto segment = [&](Point a, Point b) { return RouteSegment{a, b, 0, 250000, net}; };
  return {segment(at(0, 0), at(1, 0)), segment(at(1, 0), at(1, 1)), segment(at(1, 1), at(2, 1)),
          segment(at(2, 1), at(2, 2))};
}

RouteSegment Diagonal(int32_t net) {
  const Point o = Start(net);
  return RouteSegment{o, {o.x + 2 * kMm, o.y + 2 * kMm}, 0, 250000, net};
}

RoutePreview StaircaseRoute(int32_t nets) {
  RoutePreview route;
  for (int32_t net = 1; net <= nets; ++net) {
    const std::vector<RouteSegment> steps = Staircase(net);
    route.segments.insert(route.segments.end(), steps.begin(), steps.end());
  }
  return route;
}

RoutingConfig OctilinearConfig() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = AnglePolicy::octilinear;
  return config;
}

RoutingScope ScopeOf(int32_t nets) {
  RoutingScope scope;
  for (int32_t net = 1; net <= nets; ++net) scope.nets.push_back(net);
  return scope;
}

cleanup_detail::ShorteningPasses PassesThatChangeNothing() {
  using Inputs = const cleanup_detail::ShorteningPassInputs&;
  using Uncertain = const std::set<int32_t>&;
  cleanup_detail::ShorteningPasses passes;
  passes.tree_chains = [](Inputs, Uncertain, uint64_t&) {};
  passes.chain_subpaths = [](Inputs, Uncertain, uint64_t) {};
  passes.junctions = [](Inputs, Uncertain, uint64_t&) {};
  passes.branches = [](Inputs, Uncertain, uint64_t) {};
  passes.redundant_tracks = [](Inputs, Uncertain) {};
  passes.regions = [](Inputs, Uncertain, uint64_t, uint64_t) {};
  passes.pad_centres = [](Inputs, const PadEntryRepairLimits&) {};
  return passes;
}

cleanup_detail::ShorteningPasses BuiltPassesElseNothing() {
  const cleanup_detail::ShorteningPasses nothing = PassesThatChangeNothing();
  cleanup_detail::ShorteningPasses passes = cleanup_detail::BuiltShorteningPasses();
  if (!passes.tree_chains) passes.tree_chains = nothing.tree_chains;
  if (!passes.chain_subpaths) passes.chain_subpaths = nothing.chain_subpaths;
  if (!passes.junctions) passes.junctions = nothing.junctions;
  if (!passes.branches) passes.branches = nothing.branches;
  if (!passes.redundant_tracks) passes.redundant_tracks = nothing.redundant_tracks;
  if (!passes.regions) passes.regions = nothing.regions;
  if (!passes.pad_centres) passes.pad_centres = nothing.pad_centres;
  return passes;
}

Board OpenBoard(int32_t nets) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}};
  Graphic outline;
  outline.kind = GraphicKind::Rect;
  outline.points = {{-10 * kMm, -10 * kMm}, {20 * kMm, 20 * kMm}};
  outline.width = 100000;
  outline.layer = "Edge.Cuts";
  board.graphics.push_back(outline);
  for (int32_t net = 1; net <= nets; ++net) board.nets.push_back({net, "N" + std::to_string(net)});
  return board;
}

void AddSmdPad(Board& board, Point at, Point size, int32_t net, const std::string& reference) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = "rect";
  pad.size = size;
  pad.layers = {"F.Cu"};
  pad.net = net;
  pad.net_name = "N" + std::to_string(net);
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

}  // namespace router::routing::smoothing_testing
