#include "routing/validation/routing_validator_support.h"

namespace router::routing::testing {

namespace {

Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Line;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

}  // namespace

Board FixtureBoard(int64_t width, int64_t height, const std::vector<std::string>& net_names) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  for (size_t i = 0; i < net_names.size(); ++i) {
    board.nets.push_back(Net{static_cast<int32_t>(i + 1), net_names[i]});
  }
  const Point a{0, 0};
  const Point b{width, 0};
  const Point c{width, height};
  const Point d{0, height};
  board.graphics = {EdgeLine(a, b), EdgeLine(b, c), EdgeLine(c, d), EdgeLine(d, a)};
  return board;
}

uint64_t AddFootprint(Board& board, const std::string& reference, Point position, int64_t rotation) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = position;
  footprint.rotation = rotation;
  board.footprints.push_back(footprint);
  return board.footprints.size() - 1;
}

Pad& AddSmdPad(Board& board, uint64_t footprint, const std::string& number, Point offset, Point size,
               int32_t net, const std::string& shape) {
  Pad pad;
  pad.number = number;
  pad.type = "smd";
  pad.shape = shape;
  pad.offset = offset;
  pad.size = size;
  pad.layers = {"F.Cu"};
  pad.net = net;
  if (net > 0 && static_cast<size_t>(net) < board.nets.size()) pad.net_name = board.nets[net].name;
  auto& pads = board.footprints[footprint].pads;
  pads.push_back(pad);
  return pads.back();
}

Pad& AddThroughPad(Board& board, uint64_t footprint, const std::string& number, Point offset,
                   int64_t diameter, int64_t drill, int32_t net) {
  Pad pad;
  pad.number = number;
  pad.type = "thru_hole";
  pad.shape = "circle";
  pad.offset = offset;
  pad.size = {diameter, diameter};
  pad.drill = drill;
  pad.layers = {"*.Cu"};
  pad.net = net;
  if (net > 0 && static_cast<size_t>(net) < board.nets.size()) pad.net_name = board.nets[net].name;
  auto& pads = board.footprints[footprint].pads;
  pads.push_back(pad);
  return pads.back();
}

RoutingConfig FixtureConfig() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return config;
}

RouteSegment Segment(Point a, Point b, int32_t net, int64_t width, RoutingLayer layer) {
  return RouteSegment{a, b, layer, width, net};
}

RouteVia ThroughVia(Point at, int32_t net, int64_t diameter, int64_t drill) {
  return RouteVia{at, diameter, drill, net, 0, 1};
}

std::vector<std::string> Codes(const std::vector<RoutingIssue>& issues) {
  std::vector<std::string> codes;
  for (const auto& issue : issues) codes.push_back(issue.code);
  return codes;
}

}  // namespace router::routing::testing
