#pragma once

// Small hand-made boards with one poured net ("GND", net 1) for the pour
// tests: a zone on F.Cu, single-pad footprints and copper of other nets.

#include <string>
#include <vector>

#include "core/board.h"
#include "routing/model/routing_model.h"

namespace router::routing::pour_testing {

constexpr int64_t kMm = 1000000;

inline std::vector<Point> Rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// No Edge.Cuts drawing: the board outline is not valid, so nothing is clipped.
inline Board PlaneBoard(const std::vector<Point>& outline) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "GND"}, {2, "SIG"}, {3, "PWR"}};
  Zone zone;
  zone.net = 1;
  zone.net_name = "GND";
  zone.layers = {"F.Cu"};
  zone.outline = outline;
  board.zones.push_back(zone);
  return board;
}

inline void AddPad(Board& board, const std::string& reference, Point at, int32_t net,
                   const std::string& shape = "rect", Point size = {400000, 400000},
                   const std::string& type = "smd", std::vector<std::string> layers = {"F.Cu"}) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = type;
  pad.shape = shape;
  pad.size = size;
  pad.layers = std::move(layers);
  pad.net = net;
  pad.net_name = net == 1 ? "GND" : (net == 2 ? "SIG" : (net == 3 ? "PWR" : ""));
  if (type != "smd") pad.drill = size.x / 2;
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

inline void AddTrack(Board& board, Point a, Point b, int64_t width, int32_t net, const std::string& layer = "F.Cu") {
  board.tracks.push_back(Track{a, b, width, layer, net, ""});
}

inline void AddVia(Board& board, Point at, int64_t diameter, int32_t net) {
  board.vias.push_back(Via{at, diameter, diameter / 2, {"F.Cu", "B.Cu"}, net, ""});
}

inline RoutingConfig PlaneConfig() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.clearance = 100000;
  config.poured_nets = {"GND"};
  return config;
}

// The candidate's copper added to a copy of the board, as a router's caller would.
inline Board WithCopper(Board board, const RoutePreview& candidate, const RoutingStackup& stackup) {
  for (const RouteSegment& s : candidate.segments) {
    board.tracks.push_back(Track{s.start, s.end, s.width, std::string(LayerName(stackup, s.layer)), s.net, ""});
  }
  for (const RouteArc& a : candidate.arcs) {
    board.arcs.push_back(TrackArc{a.start, a.mid, a.end, a.width, std::string(LayerName(stackup, a.layer)), a.net, ""});
  }
  for (const RouteVia& v : candidate.vias) board.vias.push_back(Via{v.position, v.diameter, v.drill, stackup.Names(), v.net, ""});
  return board;
}

inline RoutePreview Segment(Point a, Point b, int64_t width, int32_t net, RoutingLayer layer = 0) {
  RoutePreview preview;
  preview.segments.push_back(RouteSegment{a, b, layer, width, net});
  return preview;
}

}  // namespace router::routing::pour_testing
