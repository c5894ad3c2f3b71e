#include "app/combined/combined_fixture_support.h"

#include <string>

namespace router::app::testing {

namespace {

Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Line;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

Footprint Part(const std::string& reference, int64_t x) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = {x, 0};
  const char* names[] = {"", "A", "B", "C"};
  for (int32_t net = 1; net <= 3; ++net) {
    Pad pad;
    pad.number = std::to_string(net);
    pad.type = "smd";
    pad.shape = "rect";
    pad.offset = {0, 5 * net * kMm};
    pad.size = {kMm, kMm};
    pad.layers = {"F.Cu"};
    pad.net = net;
    pad.net_name = names[net];
    footprint.pads.push_back(pad);
  }
  return footprint;
}

}  // namespace

Board PairBoard() {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "B"}, Net{3, "C"}};
  const Point a{0, 0}, b{20 * kMm, 0}, c{20 * kMm, 20 * kMm}, d{0, 20 * kMm};
  board.graphics = {EdgeLine(a, b), EdgeLine(b, c), EdgeLine(c, d), EdgeLine(d, a)};
  board.footprints = {Part("U1", 2 * kMm), Part("U2", 18 * kMm)};
  board.RebuildDerivedData();
  return board;
}

routing::RoutingConfig PairConfig() {
  routing::RoutingConfig config;
  config.stackup = routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = routing::AnglePolicy::any_angle;
  return config;
}

Track FrontTrack(Point a, Point b, int32_t net) {
  const char* names[] = {"", "A", "B", "C"};
  return Track{a, b, 250000, "F.Cu", net, net >= 0 && net <= 3 ? names[net] : ""};
}

Track StraightTrack(int32_t net) { return FrontTrack({2 * kMm, 5 * net * kMm}, {18 * kMm, 5 * net * kMm}, net); }

}  // namespace router::app::testing
