// Copper tidy on boards of many small nets and on single long nets.

#include <benchmark/benchmark.h>

#include <string>

#include "routing/rejoin/copper_tidy.h"

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;

void AddPad(Board& board, Point at, int32_t net) {
  Footprint footprint;
  footprint.reference = "P" + std::to_string(board.footprints.size());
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
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

// `nets` nets, each a chain of `length` tracks between two pads with a stub
// hanging off every fourth joint: about 1.25 x nets x length tracks.
Board ChainBoard(int nets, int length) {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}};
  board.nets.push_back({0, ""});
  for (int n = 1; n <= nets; ++n) {
    board.nets.push_back({n, "N" + std::to_string(n)});
    const int64_t y = n * kMm;
    AddPad(board, {0, y}, n);
    AddPad(board, {length * 200000, y}, n);
    for (int i = 0; i < length; ++i) {
      board.tracks.push_back(Track{{i * 200000, y}, {(i + 1) * 200000, y}, 100000, "F.Cu", n, ""});
      if (i % 4 == 1) board.tracks.push_back(Track{{i * 200000, y}, {i * 200000, y + 400000}, 100000, "F.Cu", n, ""});
    }
  }
  board.RebuildDerivedData();
  return board;
}

void BM_TidyManyNets(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const Board board = ChainBoard(tracks / 10, 8);
  for (auto _ : state) {
    state.PauseTiming();
    Board copy = board;
    state.ResumeTiming();
    benchmark::DoNotOptimize(TidyCopper(copy, {}, FixedCopper{}));
  }
  state.counters["tracks"] = static_cast<double>(board.tracks.size());
}
BENCHMARK(BM_TidyManyNets)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TidyOneLongNet(benchmark::State& state) {
  const Board board = ChainBoard(1, static_cast<int>(state.range(0)) * 4 / 5);
  for (auto _ : state) {
    state.PauseTiming();
    Board copy = board;
    state.ResumeTiming();
    benchmark::DoNotOptimize(TidyCopper(copy, {}, FixedCopper{}));
  }
  state.counters["tracks"] = static_cast<double>(board.tracks.size());
}
BENCHMARK(BM_TidyOneLongNet)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
