#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "core/board.h"

namespace {

using router::Board;
using router::Footprint;
using router::Pad;
using router::Point;

Pad SquarePad(Point offset, int32_t net, const std::string& net_name) {
  return Pad{.number = std::string("1"),
             .type = std::string("thru_hole"),
             .shape = std::string("rect"),
             .offset = offset,
             .size = {1000000, 1000000},
             .layers = {"*.Cu"},
             .net = net,
             .net_name = net_name};
}

Board EmptyTwoLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  return board;
}

// One net spread over the whole board: `scale` / 4 of 300 pads, 10,000
// tracks in wandering chains between them, 500 vias at chain corners and a
// pour whose fills hold 10,000 vertices.
Board OneLargeNet(int scale) {
  std::mt19937_64 random(42);
  Board board = EmptyTwoLayerBoard();
  const int pads = 300 * scale / 4;
  const int tracks = 10000 * scale / 4;
  const int vias = 500 * scale / 4;
  const int fill_vertices = 10000 * scale / 4;
  const int64_t side = 200000000;  // 200 mm
  std::uniform_int_distribution<int64_t> coordinate(0, side);
  std::vector<Point> anchors;
  for (int i = 0; i < pads; ++i) {
    Footprint footprint;
    footprint.reference = "J" + std::to_string(i);
    footprint.layer = "F.Cu";
    footprint.position = {coordinate(random), coordinate(random)};
    footprint.pads.push_back(SquarePad({0, 0}, 1, "GND"));
    anchors.push_back(footprint.position);
    board.footprints.push_back(footprint);
  }
  // Chains of short tracks from pad to pad, turning at random.
  std::uniform_int_distribution<int64_t> step(-2000000, 2000000);
  Point at = anchors[0];
  int placed_vias = 0;
  for (int i = 0; i < tracks; ++i) {
    Point next{at.x + step(random), at.y + step(random)};
    if (i % 40 == 39) next = anchors[static_cast<size_t>(i / 40) % anchors.size()];
    const std::string layer = (i / 20) % 2 == 0 ? "F.Cu" : "B.Cu";
    board.tracks.push_back(router::Track{at, next, 250000, layer, 1, "GND"});
    if (i % 20 == 19 && placed_vias < vias) {
      board.vias.push_back(router::Via{next, 600000, 300000, {"F.Cu", "B.Cu"}, 1, "GND"});
      ++placed_vias;
    }
    at = next;
  }
  router::Zone zone;
  zone.net = 1;
  zone.net_name = "GND";
  zone.layers = {"F.Cu", "B.Cu"};
  // Two ragged fills, one a layer.
  for (int f = 0; f < 2; ++f) {
    std::vector<Point> fill;
    const int n = fill_vertices / 2;
    for (int k = 0; k < n; ++k) {
      const double angle = 2 * 3.141592653589793 * k / n;
      const double radius = side * (0.45 + 0.04 * ((k % 7) / 7.0));
      fill.push_back({side / 2 + static_cast<int64_t>(radius * std::cos(angle)),
                      side / 2 + static_cast<int64_t>(radius * std::sin(angle))});
    }
    zone.fills.push_back(fill);
    zone.fill_layers.push_back(f == 0 ? "F.Cu" : "B.Cu");
  }
  board.zones.push_back(zone);
  return board;
}

// 5,000 two-pad nets, each with a track and a via between its pads.
Board ManySmallNets() {
  Board board = EmptyTwoLayerBoard();
  for (int net = 1; net <= 5000; ++net) {
    const std::string name = "N" + std::to_string(net);
    const int64_t x = (net % 100) * 3000000;
    const int64_t y = (net / 100) * 3000000;
    Footprint footprint;
    footprint.reference = "R" + std::to_string(net);
    footprint.layer = "F.Cu";
    footprint.position = {x, y};
    footprint.pads.push_back(SquarePad({0, 0}, net, name));
    footprint.pads.push_back(SquarePad({0, 2000000}, net, name));
    board.footprints.push_back(footprint);
    board.tracks.push_back(router::Track{{x, y}, {x + 1000000, y + 1000000}, 200000, "F.Cu", net, name});
    board.tracks.push_back(router::Track{{x + 1000000, y + 1000000}, {x, y + 2000000}, 200000, "B.Cu", net, name});
    board.vias.push_back(router::Via{{x + 1000000, y + 1000000}, 600000, 300000, {"F.Cu", "B.Cu"}, net, name});
  }
  return board;
}

void BM_RebuildOneLargeNet(benchmark::State& state) {
  Board board = OneLargeNet(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    board.RebuildDerivedData();
    benchmark::DoNotOptimize(board.joins);
  }
  state.counters["tracks"] = static_cast<double>(board.tracks.size());
  state.counters["airwires"] = static_cast<double>(board.airwires.size());
  state.SetComplexityN(state.range(0));
}
// Sizes 1/4, 1/2 and the full net: time should grow about linearly.
BENCHMARK(BM_RebuildOneLargeNet)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RebuildManySmallNets(benchmark::State& state) {
  Board board = ManySmallNets();
  for (auto _ : state) {
    board.RebuildDerivedData();
    benchmark::DoNotOptimize(board.joins);
  }
  state.counters["nets"] = 5000;
}
BENCHMARK(BM_RebuildManySmallNets)->Unit(benchmark::kMillisecond);

}  // namespace
