// The copper text of a board: ordered and canonical forms, and reading back.

#include <benchmark/benchmark.h>

#include "app/product/copper_text.h"

namespace {

using namespace router;

// Short tracks on a 1 mm lattice over a thousand nets, in scrambled order
// so that the canonical text has sorting to do.
Board Copper(int64_t items) {
  constexpr int64_t kMm = 1000000;
  constexpr int32_t kNets = 997;
  Board board;
  board.nets.push_back(Net{0, ""});
  for (int32_t n = 1; n <= kNets; ++n) board.nets.push_back(Net{n, "N" + std::to_string(n)});
  for (int64_t i = 0; i < items; ++i) {
    const int64_t k = (i * 7919) % items;
    const Point at{(k % 1000) * kMm, (k / 1000) * kMm};
    board.tracks.push_back(Track{at, {at.x + kMm / 2, at.y}, 200000, "F.Cu", 1 + static_cast<int32_t>(k % kNets), ""});
  }
  return board;
}

void BM_OrderedCopper(benchmark::State& state) {
  const Board board = Copper(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(app::OrderedCopper(board));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderedCopper)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CanonicalCopper(benchmark::State& state) {
  const Board board = Copper(state.range(0));
  const Board empty;
  for (auto _ : state) benchmark::DoNotOptimize(app::CanonicalCopper(board, empty));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CanonicalCopper)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BoardWithOrderedCopper(benchmark::State& state) {
  const Board board = Copper(state.range(0));
  const std::string text = app::OrderedCopper(board);
  Board base;
  base.nets = board.nets;
  for (auto _ : state) benchmark::DoNotOptimize(app::BoardWithOrderedCopper(base, text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoardWithOrderedCopper)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The board over a base holding every other of its tracks: half the items
// are matched, half added.
void BM_AddedCopper(benchmark::State& state) {
  const Board board = Copper(state.range(0));
  Board base = board;
  base.tracks.clear();
  for (size_t i = 0; i < board.tracks.size(); i += 2) base.tracks.push_back(board.tracks[i]);
  const routing::RoutingStackup stackup({"F.Cu", "B.Cu"}, {true, true});
  for (auto _ : state) benchmark::DoNotOptimize(app::AddedCopper(board, base, stackup));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddedCopper)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Visiting a board's position, then asking for it again.
void BM_PositionMemory(benchmark::State& state) {
  const Board board = Copper(state.range(0));
  const std::string text = app::CanonicalCopper(board, Board{});
  for (auto _ : state) {
    app::PositionMemory memory;
    benchmark::DoNotOptimize(memory.VisitCanonical(text));
    benchmark::DoNotOptimize(memory.Contains(text));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PositionMemory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
