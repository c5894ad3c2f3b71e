#include "board_fixtures.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace router::testing {

Board TwoLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  return board;
}

std::string NetName(int32_t net) { return "N" + std::to_string(net); }

size_t AddSinglePadFootprint(Board& board, std::string reference, Point position, int32_t net, std::string shape,
                             Point size, std::vector<std::string> layers, std::string type) {
  Footprint footprint;
  footprint.name = "Test:" + reference;
  footprint.reference = std::move(reference);
  footprint.layer = "F.Cu";
  footprint.position = position;
  Pad pad;
  pad.number = "1";
  pad.type = std::move(type);
  pad.shape = std::move(shape);
  pad.size = size;
  pad.layers = std::move(layers);
  pad.net = net;
  pad.net_name = net > 0 ? NetName(net) : "";
  footprint.pads.push_back(std::move(pad));
  board.footprints.push_back(std::move(footprint));
  return board.footprints.size() - 1;
}

void AddTrack(Board& board, Point start, Point end, int64_t width, std::string layer, int32_t net) {
  board.tracks.push_back(Track{start, end, width, std::move(layer), net, net > 0 ? NetName(net) : ""});
}

void AddVia(Board& board, Point at, int64_t diameter, int32_t net, std::vector<std::string> layers) {
  board.vias.push_back(Via{at, diameter, diameter / 2, std::move(layers), net, net > 0 ? NetName(net) : ""});
}

Board RandomBoard(const RandomBoardOptions& options) {
  std::mt19937_64 random(options.seed);
  const auto uniform = [&random](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  const auto pick = [&](const auto& list) { return list[static_cast<size_t>(uniform(0, static_cast<int64_t>(list.size()) - 1))]; };

  Board board;
  board.layers = {{0, "F.Cu", true}, {1, "In1.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  const std::vector<std::string> copper = {"F.Cu", "In1.Cu", "B.Cu"};
  const std::vector<std::string> shapes = {"rect", "circle", "oval", "roundrect", "custom"};
  const std::vector<int64_t> angles = {0, 90000, 45000, 180000, -90000, 30000};
  const int64_t area = 12000000;

  const auto random_net = [&]() { return static_cast<int32_t>(uniform(0, 12) == 0 ? 0 : uniform(1, options.nets)); };

  std::vector<std::pair<Point, int32_t>> anchors;  // pad anchors with their nets
  for (int f = 0; f < options.footprints; ++f) {
    Footprint footprint;
    footprint.reference = "U" + std::to_string(f);
    footprint.layer = uniform(0, 3) == 0 ? "B.Cu" : "F.Cu";
    footprint.position = {uniform(-area, area), uniform(-area, area)};
    footprint.rotation = pick(angles);
    footprint.duplicate_pad_numbers_are_jumpers = uniform(0, 4) == 0;
    if (uniform(0, 4) == 0) footprint.jumper_pad_groups = {{"1", "3"}};
    for (int p = 0; p < options.pads_per_footprint; ++p) {
      Pad pad;
      pad.number = std::to_string(uniform(1, options.pads_per_footprint));
      pad.shape = pick(shapes);
      pad.size = {uniform(200000, 1500000), uniform(200000, 1500000)};
      pad.offset = {uniform(-3000000, 3000000), uniform(-3000000, 3000000)};
      pad.rotation = pick(angles);
      const int64_t kind = uniform(0, 5);
      if (kind == 0) {
        pad.type = "thru_hole";
        pad.layers = {"*.Cu", "*.Mask"};
      } else if (kind == 1) {
        pad.type = "np_thru_hole";
        pad.layers = {"*.Cu"};
      } else if (kind == 2) {
        pad.type = "smd";
      } else {
        pad.type = "smd";
        pad.layers = {pick(copper)};
      }
      if (pad.shape == "roundrect" && uniform(0, 1) == 0) pad.roundrect_ratio = static_cast<uint32_t>(uniform(0, 500000));
      if (pad.shape == "custom" && uniform(0, 3) != 0) {
        pad.outline = {{-200000, -200000}, {uniform(100000, 900000), -200000}, {200000, uniform(100000, 900000)}};
      }
      if (uniform(0, 5) == 0) pad.drill_offset = {uniform(-100000, 100000), 0};
      pad.net = random_net();
      pad.net_name = pad.net > 0 ? NetName(pad.net) : "";
      footprint.pads.push_back(pad);
    }
    board.footprints.push_back(footprint);
  }
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) anchors.push_back({board.FootprintBoardPosition(footprint, pad.offset), pad.net});
  }

  std::vector<std::pair<Point, int32_t>> ends;
  const auto endpoint = [&](int32_t& net) -> Point {
    const int64_t kind = uniform(0, 9);
    if (kind <= 3 && !anchors.empty()) {
      const auto [p, n] = pick(anchors);
      net = n > 0 ? n : net;
      return kind == 3 ? Point{p.x + uniform(-400000, 400000), p.y + uniform(-400000, 400000)} : p;
    }
    if (kind <= 6 && !board.tracks.empty()) {
      const Track& t = pick(board.tracks);
      net = t.net;
      // A lattice point exactly on the track, or one close beside it:
      // T-junctions of both kinds.
      const int64_t dx = t.end.x - t.start.x;
      const int64_t dy = t.end.y - t.start.y;
      const int64_t steps = std::max<int64_t>(std::gcd(dx, dy), 1);
      const int64_t along = uniform(0, steps);
      Point p{t.start.x + dx / steps * along, t.start.y + dy / steps * along};
      if (kind == 6) p.x += uniform(-300000, 300000);
      return p;
    }
    return {uniform(-area / 1000, area / 1000) * 1000, uniform(-area / 1000, area / 1000) * 1000};
  };
  for (int t = 0; t < options.tracks; ++t) {
    int32_t net = random_net();
    const Point a = endpoint(net);
    const Point b = endpoint(net);
    const std::string layer = uniform(0, 30) == 0 ? "F.SilkS" : pick(copper);
    AddTrack(board, a, b, uniform(0, 20) == 0 ? 0 : uniform(100000, 400000), layer, net);
    ends.push_back({a, net});
    ends.push_back({b, net});
  }
  for (int a = 0; a < options.arcs; ++a) {
    int32_t net = random_net();
    const Point start = endpoint(net);
    const Point end = endpoint(net);
    const Point mid{(start.x + end.x) / 2 + uniform(-500000, 500000), (start.y + end.y) / 2 + uniform(-500000, 500000)};
    board.arcs.push_back(TrackArc{start, mid, end, uniform(100000, 300000), pick(copper), net, NetName(net)});
    ends.push_back({start, net});
    ends.push_back({end, net});
  }
  for (int v = 0; v < options.vias; ++v) {
    Point at{uniform(-area, area), uniform(-area, area)};
    int32_t net = random_net();
    if (uniform(0, 2) != 0 && !ends.empty()) {
      const auto [p, n] = pick(ends);
      at = {p.x + uniform(-300000, 300000) * uniform(0, 1), p.y};
      net = n;
    }
    std::vector<std::string> layers = uniform(0, 3) == 0 ? std::vector<std::string>{"In1.Cu", "B.Cu"}
                                                         : std::vector<std::string>{"F.Cu", "B.Cu"};
    AddVia(board, at, uniform(0, 15) == 0 ? 0 : uniform(300000, 900000), net, layers);
  }
  for (int z = 0; z < options.zones; ++z) {
    Zone zone;
    const int32_t net = static_cast<int32_t>(uniform(1, options.nets));
    zone.net = net;
    zone.net_name = NetName(net);
    zone.layers = {pick(copper), pick(copper)};
    const int64_t x = uniform(-area, area / 2);
    const int64_t y = uniform(-area, area / 2);
    const int64_t w = uniform(1000000, area);
    zone.outline = {{x, y}, {x + w, y}, {x + w, y + w}, {x, y + w}};
    zone.fills.push_back(zone.outline);
    // A ragged second fill with many vertices.
    std::vector<Point> ragged;
    for (int k = 0; k < 40; ++k) {
      const double angle = 2 * 3.141592653589793 * k / 40;
      const int64_t r = uniform(area / 8, area / 3);
      ragged.push_back({static_cast<int64_t>(r * std::cos(angle)), static_cast<int64_t>(r * std::sin(angle))});
    }
    zone.fills.push_back(ragged);
    zone.fill_layers = {uniform(0, 1) == 0 ? "" : pick(copper)};
    board.zones.push_back(zone);
  }
  return board;
}

}  // namespace router::testing
