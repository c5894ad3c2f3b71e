// Fine-pitch fanout of one quad-flat package of 64, 256 and 1,024 pads.

#include <benchmark/benchmark.h>

#include "routing/fanout/fine_pitch_fanout.h"

namespace {

using namespace router;

constexpr int64_t kPitch = 500000;

// A quad package with `pads` / 4 pads a side at 0.5 mm pitch; pad i of the
// north side shares its net with pad i of the south side, west with east.
Board Quad(int64_t pads) {
  const int64_t side = pads / 4;
  const int64_t span = side * kPitch;
  const int64_t board_size = span + 20000000;
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  const Point corners[] = {{0, 0}, {board_size, 0}, {board_size, board_size}, {0, board_size}};
  for (int i = 0; i < 4; ++i) {
    Graphic edge;
    edge.points = {corners[i], corners[(i + 1) % 4]};
    edge.width = 100000;
    edge.layer = "Edge.Cuts";
    board.graphics.push_back(edge);
  }
  Footprint chip;
  chip.reference = "U1";
  chip.layer = "F.Cu";
  chip.position = {board_size / 2, board_size / 2};
  const int64_t row = span / 2 + 1500000;
  for (int64_t s = 0; s < 4; ++s) {
    for (int64_t i = 0; i < side; ++i) {
      const int32_t net = static_cast<int32_t>((s % 2) * side + i + 1);
      if (s < 2) board.nets.push_back(Net{net, "N" + std::to_string(net)});
      const int64_t along = -span / 2 + kPitch / 2 + i * kPitch;
      Pad pad;
      pad.number = std::to_string(s * side + i + 1);
      pad.type = "smd";
      pad.shape = "rect";
      pad.layers = {"F.Cu"};
      pad.net = net;
      pad.net_name = "N" + std::to_string(net);
      const bool vertical = s == 0 || s == 2;  // north and south rows
      pad.offset = vertical ? Point{along, s == 0 ? -row : row} : Point{s == 1 ? -row : row, along};
      pad.size = vertical ? Point{300000, 1200000} : Point{1200000, 300000};
      chip.pads.push_back(pad);
    }
  }
  board.footprints = {chip};
  board.RebuildDerivedData();
  return board;
}

void BM_FanoutFinePitchPackages(benchmark::State& state) {
  const Board board = Quad(state.range(0));
  routing::RoutingConfig config;
  config.stackup = routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = routing::AnglePolicy::any_angle;
  config.trace_width = 150000;
  config.clearance = 100000;
  config.via_diameter = 400000;
  config.via_drill = 200000;
  routing::FinePitchFanoutResult result;
  for (auto _ : state) result = routing::FanoutFinePitchPackages(board, config);
  state.counters["fanouts"] = static_cast<double>(result.fanouts.size());
  state.counters["refused"] = static_cast<double>(result.refused.size());
}
BENCHMARK(BM_FanoutFinePitchPackages)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
