#include "routing/model/routing_geometry_support.h"

#include <utility>

namespace router::routing::testing {

Board RectangleBoard(int64_t width, int64_t height) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  Graphic edge;
  edge.kind = GraphicKind::Rect;
  edge.points = {Point{0, 0}, Point{width, height}};
  edge.width = 100000;
  edge.layer = "Edge.Cuts";
  board.graphics.push_back(edge);
  return board;
}

Pad MakePad(std::string number, std::string type, std::string shape, Point offset, Point size, int32_t net,
            std::vector<std::string> layers) {
  Pad pad;
  pad.number = std::move(number);
  pad.type = std::move(type);
  pad.shape = std::move(shape);
  pad.offset = offset;
  pad.size = size;
  pad.net = net;
  pad.layers = std::move(layers);
  return pad;
}

uint64_t AddFootprint(Board& board, std::string reference, Point position, std::vector<Pad> pads,
                      std::string layer) {
  Footprint footprint;
  footprint.reference = std::move(reference);
  footprint.position = position;
  footprint.layer = std::move(layer);
  footprint.pads = std::move(pads);
  board.footprints.push_back(std::move(footprint));
  return board.footprints.size() - 1;
}

Track MakeTrack(Point start, Point end, int64_t width, std::string layer, int32_t net) {
  Track track;
  track.start = start;
  track.end = end;
  track.width = width;
  track.layer = std::move(layer);
  track.net = net;
  return track;
}

Via MakeVia(Point at, int64_t diameter, int64_t drill, int32_t net) {
  Via via;
  via.at = at;
  via.diameter = diameter;
  via.drill = drill;
  via.net = net;
  via.layers = {"F.Cu", "B.Cu"};
  return via;
}

RoutingConfig ConfigWithClearance(const Board& board, int64_t clearance) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.clearance = clearance;
  return config;
}

}  // namespace router::routing::testing
