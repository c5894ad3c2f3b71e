// The copper text of a board: ordered and canonical forms, and reading back.

#include <benchmark/benchmark.h>

#include "app/product/copper_text.h"

namespace {

using namespace router;

Board Copper(int64_t items) {
  Board board;
  board.nets = {Net{0, ""}, Net{1, "A"}};
  for (int64_t i = 0; i < items; ++i) {
    board.tracks.push_back(Track{{(i * 7919) % 1000003, i}, {i, (i * 104729) % 999983}, 200000, "F.Cu", 1, "A"});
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

}  // namespace
