// Salvage by net: one board copy, one whole-board validation and one grid
// check per offered net that closes something.

#include <benchmark/benchmark.h>

#include "app/combined/net_salvage.h"

namespace {

using namespace router;

constexpr int64_t kMm = 1000000;

// `nets` rows of two pads 6 mm apart, 1 mm between rows, each row one net.
Board Rows(int64_t nets) {
  Board board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  board.nets.push_back(Net{0, ""});
  const int64_t height = (nets + 2) * kMm;
  const Point corners[] = {{0, 0}, {10 * kMm, 0}, {10 * kMm, height}, {0, height}};
  for (int i = 0; i < 4; ++i) {
    Graphic edge;
    edge.points = {corners[i], corners[(i + 1) % 4]};
    edge.width = 100000;
    edge.layer = "Edge.Cuts";
    board.graphics.push_back(edge);
  }
  for (int32_t n = 1; n <= nets; ++n) {
    board.nets.push_back(Net{n, "N" + std::to_string(n)});
    for (const int64_t x : {2 * kMm, 8 * kMm}) {
      Footprint footprint;
      footprint.reference = "R" + std::to_string(n) + (x == 2 * kMm ? "a" : "b");
      footprint.layer = "F.Cu";
      footprint.position = {x, n * kMm};
      Pad pad;
      pad.number = "1";
      pad.type = "smd";
      pad.shape = "rect";
      pad.size = {400000, 400000};
      pad.layers = {"F.Cu"};
      pad.net = n;
      pad.net_name = board.nets.back().name;
      footprint.pads = {pad};
      board.footprints.push_back(footprint);
    }
  }
  board.RebuildDerivedData();
  return board;
}

void BM_SalvageByNet(benchmark::State& state) {
  const int64_t nets = state.range(0);
  const Board board = Rows(nets);
  routing::RoutingConfig config;
  config.stackup = routing::RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  config.angle_policy = routing::AnglePolicy::any_angle;
  config.trace_width = 200000;
  config.clearance = 200000;
  routing::RoutePreview proposal;
  for (int32_t n = 1; n <= nets; ++n) {
    proposal.segments.push_back(routing::RouteSegment{{2 * kMm, n * kMm}, {8 * kMm, n * kMm}, 0, 200000, n});
  }
  uint64_t kept = 0;
  for (auto _ : state) kept = app::SalvageByNet(board, proposal, config).kept;
  state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_SalvageByNet)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
